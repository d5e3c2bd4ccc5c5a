// Feeds arbitrary bytes to the ".series" reader and, split at the first NUL,
// to the standings reader of what was read; a series that reads is then run
// through its line-ups, standings and table.
#include <cstdint>
#include <cstring>
#include <string>

#include "race/series.h"
#include "track/track_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t cut = bytes.find('\0');
  std::string series_text = bytes.substr(0, cut);
  std::string standings = cut == std::string::npos ? "" : bytes.substr(cut + 1);
  standings = standings.substr(0, standings.find('\0'));
  TrackList tracks;
  tracks.tracks = {{"tracks/claypit", "Clay Pit"}, {"tracks/sandhill", "Sand Hill"}};
  Series s;
  if (!series_parse(s, series_text.c_str(), tracks, nullptr)) return 0;
  series_read_standings(s, standings.c_str(), nullptr);
  int lineup[SERIES_LINEUP_SLOTS];
  series_next_lineup(s, lineup);
  for (int k = 0; k <= int(s.robots.size()); ++k) series_total(s, k);
  series_table(s, "999");
  series_next_event_line(s);
  series_standings_text(s);
  return 0;
}
