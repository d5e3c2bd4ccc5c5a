// The series files: the ".series" reader, the standings file and the list
// of series found at start-up.
#include "race/series.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/mem.h"
#include "race/race_control.h"
#include "track/track_list.h"
#include "vfs/vfs.h"

namespace {

// Whitespace-separated tokens; a text token may be a double-quoted string.
struct SeriesTokens {
  // The read cursor moves past each token read, and it stops at the text's terminating nul.
  const char* p;
  // Set by the first read that fails; series_parse hands it out through *why.
  std::string why;  // what failed to read
};

// Only the six C whitespace characters count as space, with no dependence on locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skip_space(SeriesTokens& t) {
  while (*t.p && is_space(*t.p)) ++t.p;
}

// A text: a quoted string (without its quotes) or a single word, at most
// SERIES_TEXT_MAX characters.
bool read_text(SeriesTokens& t, std::string& out, const char* what) {
  skip_space(t);
  if (!*t.p) {
    t.why = race_text("the file ends before the %s", what);
    return false;
  }
  const char* start = t.p;
  if (*t.p == '"') {
    // A quoted text runs to the next quote, across spaces and newlines. There is no escape, so a
    // quoted name cannot hold a quote.
    const char* end = strchr(start + 1, '"');
    if (!end) {
      t.why = race_text("the %s has no closing quote", what);
      return false;
    }
    out.assign(start + 1, end);
    t.p = end + 1;
  } else {
    while (*t.p && !is_space(*t.p)) ++t.p;
    out.assign(start, t.p);
  }
  // The length is checked after the cursor has moved, so an overlong token is consumed even though
  // the read fails.
  if (out.size() > SERIES_TEXT_MAX) {
    t.why = race_text("the %s is longer than %d characters", what, SERIES_TEXT_MAX);
    return false;
  }
  return true;
}

bool read_int(SeriesTokens& t, int& out, const char* what) {
  std::string word;
  if (!read_text(t, word, what)) return false;
  char* end = nullptr;
  errno = 0;
  // Rejects an empty token (a quoted ""), trailing characters such as "12x", and anything outside
  // the int range. For example, "3000000000" fails through ERANGE where long is 32 bits and
  // through the bounds check where it is 64.
  long v = strtol(word.c_str(), &end, 10);
  if (word.empty() || *end || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) {
    t.why = race_text("the %s '%.40s' is not a whole number", what, word.c_str());
    return false;
  }
  out = int(v);
  return true;
}

// Each event takes 84 tokens in this order: name, track, minutes, laps, 40 moto points and 40 race
// day points. Error texts name the event from 1, as in "event 3 laps".
bool read_event(SeriesTokens& t, SeriesEvent& e, const TrackList& tracks, int index) {
  std::string track;
  std::string what = race_text("event %d", index + 1);
  if (!read_text(t, e.name, (what + " name").c_str()) || !read_text(t, track, (what + " track").c_str())) return false;
  // The track is resolved as soon as it is read, so an uninstalled track fails the whole series.
  e.track = series_track_index(tracks, track);
  if (e.track < 0) {
    t.why = race_text("%s: track '%.200s' is not installed", what.c_str(), track.c_str());
    return false;
  }
  if (!read_int(t, e.minutes, (what + " minutes").c_str()) || !read_int(t, e.laps, (what + " laps").c_str()))
    return false;
  for (int& p : e.moto_points)
    if (!read_int(t, p, (what + " moto points").c_str())) return false;
  for (int& p : e.day_points)
    if (!read_int(t, p, (what + " race day points").c_str())) return false;
  return true;
}

bool ends_with_ci(const char* s, const char* suffix) {
  // Only the last m characters of s are compared, using vfs_name_compare.
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && vfs_name_compare(s + n - m, suffix) == 0;
}

}  // namespace

int series_track_index(const TrackList& tracks, const std::string& name) {
  if (name.empty()) return -1;
  // The short name is the folder's part after the last '/', so "tracks/clay" gives "clay". The
  // first match in list order wins. If nothing matches, tracks_find is tried with the whole name.
  for (size_t i = 0; i < tracks.tracks.size(); ++i) {
    const std::string& folder = tracks.tracks[i].folder;
    size_t cut = folder.rfind('/');
    std::string short_name = cut == std::string::npos ? folder : folder.substr(cut + 1);
    if (vfs_name_compare(short_name.c_str(), name.c_str()) == 0) return int(i);
  }
  return tracks_find(tracks, name);
}

bool series_parse(Series& out, const char* text, const TrackList& tracks, std::string* why) {
  // The series is built in a local, so out is left untouched when any read fails.
  Series s;
  // Null text reads as empty, which fails on the series name.
  SeriesTokens t{text ? text : "", {}};
  int n = 0, m = 0;
  std::string skill;
  bool ok = read_text(t, s.name, "series name") && read_int(t, n, "robot count") &&
            read_text(t, skill, "robot skill");
  if (ok && (n < 0 || n > SERIES_ROBOTS_MAX)) {
    t.why = race_text("%d robots: a series has 0 to %d", n, SERIES_ROBOTS_MAX);
    ok = false;
  }
  if (ok) {
    // Only the exact words "Novice" and "Amateur" are recognised; any other word gives skill 2.
    s.skill = skill == "Novice" ? 0 : skill == "Amateur" ? 1 : 2;
    s.robots.assign(size_t(n), 0);
    for (int& r : s.robots)
      if (!(ok = read_int(t, r, "robot number"))) break;
  }
  if (ok && (ok = read_int(t, m, "event count")) && (m < 1 || m > SERIES_EVENTS_MAX)) {
    t.why = race_text("%d events: a series has 1 to %d", m, SERIES_EVENTS_MAX);
    ok = false;
  }
  if (ok) {
    s.events.resize(size_t(m));
    for (int i = 0; i < m && ok; ++i) {
      ok = read_event(t, s.events[size_t(i)], tracks, i);
      // Every event read gets n + 1 entries of n (not placed) for both positions and race day
      // placings.
      s.events[size_t(i)].positions.assign(size_t(n) + 1, n);
      s.events[size_t(i)].day_placing.assign(size_t(n) + 1, n);
    }
  }
  if (!ok) {
    if (why) *why = t.why;
    return false;
  }
  out = std::move(s);
  return true;
}

void series_read_standings(Series& s, const char* text, std::string* why) {
  // The robots plus the player.
  const int riders = int(s.robots.size()) + 1;
  const char* p = text ? text : "";
  int run = 0;
  bool stop = false;
  // An event is any run of riders numbers, so line breaks carry no meaning: the numbers of one
  // event may span lines.
  while (!stop && run < int(s.events.size())) {
    std::vector<int> group;
    while (int(group.size()) < riders) {
      while (*p && is_space(*p)) ++p;
      char* end = nullptr;
      errno = 0;
      long v = strtol(p, &end, 10);
      // When no number is left, the incomplete group is dropped quietly, with no reason given.
      if (end == p) {
        stop = true;
        break;
      }
      p = end;
      // Positions index the points tables: a number the writer never writes
      // ends the standings at the event that holds it.
      if (errno == ERANGE || v < 1 || v > riders) {
        if (why) *why = race_text("event %d holds %ld, not 1..%d", run + 1, v, riders);
        stop = true;
        break;
      }
      group.push_back(int(v) - 1);
    }
    if (stop) break;
    // Example with 2 robots: the text "2 1 3\n1 3" gives the first event positions {1, 0, 2}. The
    // second group is incomplete, so events_run becomes 1.
    s.events[size_t(run)].positions = group;
    ++run;
  }
  s.events_run = run;
  series_compute_standings(s);
}

std::string series_standings_text(const Series& s) {
  std::string out;
  for (int e = 0; e < s.events_run && e < int(s.events.size()); ++e) {
    // Writing position + 1 keeps every value inside the reader's 1..n + 1 range. A rider not
    // placed (n) is written as n + 1.
    for (int pos : s.events[size_t(e)].positions) out += race_text("%d ", pos + 1);
    out += "\n";
  }
  return out;
}

bool series_write_standings(const Series& s, Vfs& vfs) {
  // "wb" replaces any earlier standings file.
  VfsFile* f = vfs_open(vfs, s.standings_file.c_str(), "wb");
  if (!f) return false;
  std::string text = series_standings_text(s);
  // A short write reports false, and the file is still closed.
  bool ok = vfs_write(f, text.data(), int(text.size())) == int(text.size());
  vfs_close(f);
  return ok;
}

void series_list_load(SeriesBook& book, Vfs& vfs, const TrackList& tracks, int verbosity) {
  // Resetting the book also clears selected and pending.
  book = SeriesBook{};
  for (const char* const* name = vfs_file_list(vfs); *name; ++name) {
    if (!ends_with_ci(*name, ".series")) continue;
    std::string at = std::string("@") + *name;
    char* text = file_to_string(vfs, at.c_str());
    Series s;
    std::string why;
    bool ok = text && series_parse(s, text, tracks, &why);
    if (text) mem_free(text);
    if (!ok) {
      // A null text means the file could not be read; otherwise the parser's reason is logged.
      log_message("Series '%s' left out: %s\n", *name, text ? why.c_str() : "can't read it");
      continue;
    }
    s.file = *name;
    s.standings_file = at + "_standings";
    if (verbosity >= 1) {
      log_message("series %s (%s)\n", *name, s.name.c_str());
      for (const SeriesEvent& e : s.events)
        log_message("  event %s (%s)\n", tracks.tracks[size_t(e.track)].folder.c_str(), e.name.c_str());
    }
    char* standings = file_to_string(vfs, s.standings_file.c_str());
    why.clear();
    // A missing standings file reads as empty text, which gives zero events run.
    series_read_standings(s, standings ? standings : "", &why);
    if (standings) mem_free(standings);
    // The series is still kept, with the events that were complete before the bad number.
    if (!why.empty()) log_message("Standings of series '%s' stop at a bad number: %s\n", *name, why.c_str());
    book.list.push_back(std::move(s));
  }
}
