// Feeds arbitrary bytes as a rider's name, plate and bike to lr-server's
// web pages and JSON: what comes out must be UTF-8 throughout, the JSON
// must hold no raw <, >, & or control character, and the HTML no raw <, >
// or quote, whatever the rider sent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server_web.h"

static bool utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    uint8_t c = uint8_t(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string json = web_json_string(text);
  if (!utf8(json) || json.size() < 2 || json.front() != '"' || json.back() != '"') abort();
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    char c = json[i];
    if (c == '<' || c == '>' || c == '&' || uint8_t(c) < 0x20) abort();
    if (c == '"' && json[i - 1] != '\\') abort();
  }
  std::string html = web_html_escape(text);
  if (!utf8(html) || html.find_first_of("<>\"'") != std::string::npos) abort();

  LiveSnapshot board;
  board.track = text;
  LiveRider r;
  r.name = text;
  r.number = text.substr(0, 3);
  r.bike = text;
  board.riders.push_back(r);
  std::string live = web_live_json(board);
  if (!utf8(live) || live.find('<') != std::string::npos) abort();
  StoredRace race;
  race.track = text;
  StoredRider w;
  w.name = text;
  race.riders.push_back(w);
  std::string page = web_race_page(race);
  if (!utf8(page)) abort();
  return 0;
}
