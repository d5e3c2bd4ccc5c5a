/*
 * Renders the server's web pages and JSON answers, both from races read out of the results store
 * and from the live race snapshot. Every text from a rider leaves through web_html_escape for HTML
 * or web_json_string for JSON; both walk the text with utf8_length and put U+FFFD in place of each
 * byte that does not start a valid sequence. JSON objects are built with Json, which writes fields
 * in call order, and race_head_json's closing brace is popped so that results or a winner can be
 * added to it. Every HTML page goes through page(), which wraps a body in the shared style and
 * header links; the live page holds no data of its own and fills itself by polling /live.json from
 * the script that web_live_script returns.
 */
#include "server_web.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/tic.h"
#include "race/race_control.h"

namespace {

// The length of the UTF-8 sequence at text[i], 0 when it is not one (bad
// lead byte, missing or bad continuation, overlong, surrogate, past U+10FFFF).
size_t utf8_length(const std::string& text, size_t i) {
  uint8_t c = uint8_t(text[i]);
  if (c < 0x80) return 1;
  // The lead byte fixes the length: 0xf0 and up four bytes, 0xe0 and up three, 0xc2 and up two.
  // Bytes 0x80 to 0xbf are continuation bytes, and 0xc0 and 0xc1 could only encode values below
  // 0x80 (overlong), so all of these give 0.
  size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
  // A lead above 0xf4 would start a code point past U+10FFFF. A sequence that would run past the
  // end of the text is refused here, so the loop below never reads out of bounds.
  if (n == 0 || c > 0xf4 || i + n > text.size()) return 0;
  // Keeps the lead byte's payload bits: 0x7f >> n is 0x1f for two bytes, 0x0f for three and 0x07
  // for four. For example, 0xe2 keeps 0x2.
  uint32_t cp = c & (0x7f >> n);
  for (size_t k = 1; k < n; ++k) {
    uint8_t b = uint8_t(text[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    // Traced for e2 80 a8: 0x2, then 0x80, then 0x2028.
    cp = cp << 6 | (b & 0x3f);
  }
  // A two-byte overlong was already refused by the 0xc2 floor. Three bytes below 0x800 and four
  // below 0x10000 are overlong, and the surrogates D800 to DFFF are not allowed in UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// The attribute lets the compiler check the arguments against the format.
std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Output longer than 255 bytes is cut; the callers format numbers and short escapes only.
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Seconds of a time in tics as the results file would show them (whole ms, cut).
std::string seconds(int64_t tics) {
  if (tics < 0) tics = 0;
  // Integer division drops any part below a millisecond. With 128 tics a second, 200 tics give
  // 200*1000/128 = 1562, shown as "1.562". Negative times show as 0.
  return printf_text("%.3f", double(tics * 1000 / TICS_PER_SECOND) / 1000);
}
// A negative value means absent and comes out as JSON null.
std::string number(double v, const char* format = "%.3f") { return v < 0 ? "null" : printf_text(format, v); }
// Zero or a negative time shows as a dash.
std::string time_or_dash(int64_t tics) { return tics > 0 ? race_time_text(tics) : "-"; }
std::string date_text(int64_t unix_seconds) {
  time_t t = time_t(unix_seconds);
  tm parts{};
  // gmtime_r breaks the time down in UTC, so the " UTC" in the format holds whatever zone the
  // server runs in.
  gmtime_r(&t, &parts);
  char out[40];
  strftime(out, sizeof out, "%Y-%m-%d %H:%M UTC", &parts);
  return out;
}
// A link's query value: every byte but letters and digits as %XX.
std::string url_value(const std::string& text) {
  // Every byte but a letter or digit becomes %XX, including each byte of a UTF-8 sequence. For
  // example, "Jo B" gives "Jo%20B".
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c)) out += char(c);
    else out += printf_text("%%%02X", c);
  }
  return out;
}

// A JSON object built field by field.
struct Json {
  // out starts as "{", so a size above 1 means a field is already written and the next one needs a
  // comma.
  std::string out = "{";
  // The value goes in as given and the key is not escaped, so callers pass literal keys and values
  // that are already JSON.
  Json& raw(const char* key, const std::string& value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
    return *this;
  }
  Json& text(const char* key, const std::string& value) { return raw(key, web_json_string(value)); }
  Json& integer(const char* key, int64_t value) { return raw(key, std::to_string(value)); }
  Json& flag(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
  std::string done() { return out + "}"; }
};

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  // The items are already JSON texts and are only joined with commas.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// Each time goes out twice: as seconds (a JSON number) and as race_time_text for display. Lap
// times go out as a list of seconds.
std::string rider_json(const StoredRider& r) {
  std::vector<std::string> laps;
  for (int64_t t : r.lap_times) laps.push_back(seconds(t));
  return Json()
      .integer("place", r.place)
      .text("number", r.number)
      .text("name", r.name)
      .text("bike", r.bike)
      .flag("robot", r.robot)
      .flag("finished", r.finished)
      .integer("laps", r.laps)
      .raw("total", seconds(r.total))
      .text("total_text", race_time_text(r.total))
      .integer("best_lap", r.best_lap)
      .raw("best", seconds(r.best))
      .text("best_text", race_time_text(r.best))
      .raw("penalty", seconds(r.penalty))
      .integer("laps_removed", r.laps_removed)
      .integer("falls", r.falls)
      .raw("lap_times", json_list(laps))
      .done();
}

std::string race_head_json(const StoredRace& r) {
  // A time_limit of 0 gives "0.00" minutes; 15*60*128 = 115200 tics gives "15.00". The rider count
  // uses rider_count when it is set, because store_recent_races reads back the winner alone;
  // otherwise it is the size of the rider list.
  return Json()
      .integer("id", r.id)
      .integer("server_race", r.server_race)
      .text("track", r.track)
      .text("digest", r.digest)
      .integer("started", r.started)
      .integer("ended", r.ended)
      .integer("laps", r.laps)
      .raw("minutes", number(double(r.time_limit) / (60.0 * TICS_PER_SECOND), "%.2f"))
      .flag("final", r.final)
      .integer("riders", r.rider_count ? r.rider_count : int(r.riders.size()))
      .done();
}

std::string best_json(const StoredBestLap& b) {
  return Json()
      .text("track", b.track)
      .text("name", b.name)
      .text("number", b.number)
      .text("bike", b.bike)
      .raw("best", seconds(b.best))
      .text("best_text", race_time_text(b.best))
      .integer("race", b.race)
      .integer("ended", b.ended)
      .done();
}

// --- Pages ----------------------------------------------------------------------

const char* style =
    "body{font-family:system-ui,sans-serif;margin:0;background:#1d1b18;color:#eee}"
    "header{background:#6b4a2b;padding:.5em 1em}header a{color:#fff;margin-right:1em;text-decoration:none}"
    "h1{font-size:1.3em;margin:.4em 0}main{padding:.5em 1em}"
    "table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}"
    "th,td{padding:.3em .5em;text-align:left;border-bottom:1px solid #444;white-space:nowrap}"
    "th{color:#cba}td.n{text-align:right}a{color:#fc6}"
    ".no{font-weight:bold;font-size:1.1em}.off{color:#888}.down{color:#f66}"
    "#status{font-size:1.1em;margin:.3em 0}"
    ".scroll{overflow-x:auto}"
    "@media (max-width:600px){.wide{display:none}th,td{padding:.2em .25em}body{font-size:14px}main{padding:.3em}}";

// The title is escaped here, but the body and script go in as given, so callers escape their own
// text. The script comes after main, so the page elements exist when it runs.
std::string page(const std::string& title, const std::string& body, const std::string& script = "") {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
         "<title>" +
         web_html_escape(title) + "</title><style>" + style +
         "</style></head><body><header><a href=\"/\">Live</a><a href=\"/races\">Races</a>"
         "<a href=\"/best\">Best laps</a></header><main>" +
         body + "</main>" + script + "</body></html>";
}

std::string rider_link(const std::string& name) {
  // The name is URL-encoded inside the link and HTML-escaped as the link text.
  return "<a href=\"/rider?name=" + url_value(name) + "\">" + web_html_escape(name) + "</a>";
}

std::string race_title(const StoredRace& r) {
  // The track goes in unescaped; the callers escape the whole title.
  return "Race " + std::to_string(r.id) + " on " + r.track + ", " + race_length_text(r.time_limit, r.laps);
}

}  // namespace

// Each invalid byte becomes one U+FFFD. Control bytes below 0x20 become spaces, and the five HTML
// specials become entities.
std::string web_html_escape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_length(text, i);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      // Moving on by one byte lets a valid sequence that follows stray bytes still be recognised.
      ++i;
      continue;
    }
    // The uint8_t cast below is needed because char may be signed, and then bytes of 0x80 and up
    // would be negative and pass the < 0x20 test.
    char c = text[i];
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&#39;";
    else if (uint8_t(c) < 0x20) out += ' ';
    else out.append(text, i, n);
    i += n;
  }
  return out;
}

std::string web_json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    uint8_t c = uint8_t(text[i]);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == '<' || c == '>' || c == '&') out += printf_text("\\u%04x", c);
    else if (n == 3 && text.compare(i, 3, "\xe2\x80\xa8") == 0) out += "\\u2028";
    else if (n == 3 && text.compare(i, 3, "\xe2\x80\xa9") == 0) out += "\\u2029";
    else out.append(text, i, n);
    i += n;
  }
  return out + "\"";
}

std::string web_live_json(const LiveSnapshot& b) {
  // A phase outside 0 to 3 is shown as "idle".
  static const char* phases[] = {"idle", "grid", "racing", "finished"};
  std::vector<std::string> riders;
  for (const LiveRider& r : b.riders)
    riders.push_back(Json()
                         .integer("place", r.place)
                         .integer("slot", r.slot)
                         .text("number", r.number)
                         .text("name", r.name)
                         .text("bike", r.bike)
                         .flag("robot", r.robot)
                         .integer("lap", r.lap)
                         .integer("gates", r.gates)
                         .raw("gap", number(r.gap))
                         .raw("interval", number(r.interval))
                         .integer("laps_down", r.laps_down)
                         .raw("last_lap", r.last_lap > 0 ? number(r.last_lap) : "null")
                         .raw("best_lap", r.best_lap > 0 ? number(r.best_lap) : "null")
                         .flag("on_track", r.on_track)
                         .flag("down", r.down)
                         .flag("finished", r.finished)
                         .done());
  // The clock is written even when it is negative; before the gate drop the script shows that as a
  // countdown.
  return Json()
      .integer("sequence", int64_t(b.sequence))
      .text("phase", phases[b.phase >= 0 && b.phase <= 3 ? b.phase : 0])
      .integer("race", b.race)
      .text("track", b.track)
      .integer("laps", b.laps)
      .raw("minutes", number(b.minutes, "%.2f"))
      .raw("clock", printf_text("%.2f", b.clock))
      .integer("lap", b.leader_lap)
      .raw("riders", json_list(riders))
      .done();
}

// The head ends with '}' from done(). Popping it leaves the object open for the "results" list,
// and the brace is added back after it.
std::string web_race_json(const StoredRace& race) {
  std::vector<std::string> riders;
  for (const StoredRider& r : race.riders) riders.push_back(rider_json(r));
  std::string head = race_head_json(race);
  head.pop_back();
  return head + ",\"results\":" + json_list(riders) + "}";
}

std::string web_races_json(const std::vector<StoredRace>& races) {
  std::vector<std::string> items;
  for (const StoredRace& r : races) {
    std::string head = race_head_json(r);
    head.pop_back();
    // riders[0] is the winner, the only rider that store_recent_races reads back. A race with no
    // riders gets a null winner.
    head += ",\"winner\":" + (r.riders.empty() ? std::string("null") : rider_json(r.riders[0])) + "}";
    items.push_back(head);
  }
  return json_list(items);
}

std::string web_rider_json(const std::string& name, const std::vector<StoredRiderRace>& races,
                           const std::vector<StoredBestLap>& best) {
  std::vector<std::string> list, laps;
  // Each race of the rider becomes one object. The best laps become a second list next to it.
  for (const StoredRiderRace& r : races)
    list.push_back(Json()
                       .integer("race", r.race)
                       .text("track", r.track)
                       .integer("ended", r.ended)
                       .integer("place", r.place)
                       .integer("riders", r.riders)
                       .integer("laps", r.laps)
                       .flag("finished", r.finished)
                       .raw("total", seconds(r.total))
                       .raw("best", seconds(r.best))
                       .text("number", r.number)
                       .text("bike", r.bike)
                       .done());
  for (const StoredBestLap& b : best) laps.push_back(best_json(b));
  return Json().text("name", name).raw("races", json_list(list)).raw("best_laps", json_list(laps)).done();
}

std::string web_best_json(const std::vector<StoredBestLap>& board) {
  std::vector<std::string> items;
  for (const StoredBestLap& b : board) items.push_back(best_json(b));
  return json_list(items);
}

std::string web_live_page() {
  return page("Live timing",
              "<h1 id=\"title\">Live timing</h1><div id=\"status\">Waiting for the server&hellip;</div>"
              "<div class=\"scroll\"><table><thead><tr><th>Pos</th><th>No.</th><th>Rider</th><th class=\"n\">Laps</th>"
              "<th class=\"n\">Gap</th><th class=\"n wide\">Int.</th><th class=\"n\">Last</th><th class=\"n\">Best</th>"
              "<th class=\"wide\">Bike</th><th></th></tr></thead><tbody id=\"board\"></tbody></table></div>",
              "<script src=\"/live.js\"></script>");
}

// The script asks for the next board only after the last answer has come (setTimeout after await),
// so requests never overlap. It puts rider text in with textContent alone, so that text is never
// read as HTML. Each answer builds a new tbody that replaces the old one whole. Answers that are
// not ok are dropped without a word, and a failed fetch shows a message but keeps polling.
const char* web_live_script() {
  // Asks for the board twice a second and fills the table in with text only.
  return R"JS('use strict';
function cell(row, text, cls) {
  const td = document.createElement('td');
  td.textContent = text;
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}
function time(s) {
  if (s === null || s <= 0) return '-';
  const m = Math.floor(s / 60), r = s - 60 * m;
  return m + ':' + (r < 10 ? '0' : '') + r.toFixed(3);
}
function gap(r) {
  if (r.place === 1) return 'Leader';
  if (r.laps_down > 0) return '+' + r.laps_down + (r.laps_down === 1 ? ' lap' : ' laps');
  return r.gap === null ? '-' : '+' + r.gap.toFixed(3);
}
function interval(r) {
  if (r.place === 1 || r.interval === null) return '';
  return '+' + r.interval.toFixed(3);
}
function status(r) {
  if (r.finished) return 'Finished';
  if (r.down) return 'Down';
  return r.on_track ? 'On track' : 'Off track';
}
function show(b) {
  const title = document.getElementById('title');
  const line = document.getElementById('status');
  if (b.phase === 'idle') {
    title.textContent = 'Live timing';
    line.textContent = 'No race right now';
  } else {
    title.textContent = 'Race ' + b.race + ' on ' + b.track;
    const length = b.minutes !== null && b.minutes > 0 ? b.minutes + ' min + ' + b.laps + ' laps' : b.laps + ' laps';
    let clock = b.clock < 0 ? 'gate drop in ' + Math.ceil(-b.clock) + ' s' : time(b.clock);
    if (b.phase === 'finished') clock = 'Results stand';
    line.textContent = length + ' \u00b7 Lap ' + Math.max(b.lap, 1) + ' \u00b7 ' + clock;
  }
  const body = document.createElement('tbody');
  body.id = 'board';
  for (const r of b.riders) {
    const row = document.createElement('tr');
    if (!r.on_track && !r.finished) row.className = 'off';
    cell(row, r.place, 'n');
    cell(row, r.number, 'no');
    const name = cell(row, '');
    const link = document.createElement('a');
    link.href = '/rider?name=' + encodeURIComponent(r.name);
    link.textContent = r.name;
    name.appendChild(link);
    cell(row, r.lap, 'n');
    cell(row, gap(r), 'n');
    cell(row, interval(r), 'n wide');
    cell(row, time(r.last_lap), 'n');
    cell(row, time(r.best_lap), 'n');
    cell(row, r.bike, 'wide');
    cell(row, status(r), r.down ? 'down' : '');
    body.appendChild(row);
  }
  document.getElementById('board').replaceWith(body);
}
async function poll() {
  try {
    const answer = await fetch('/live.json', {cache: 'no-store'});
    if (answer.ok) show(await answer.json());
  } catch (e) {
    document.getElementById('status').textContent = 'The server does not answer';
  }
  setTimeout(poll, 500);
}
poll();
)JS";
}

std::string web_race_page(const StoredRace& race) {
  std::string rows;
  for (const StoredRider& r : race.riders) {
    std::string laps;
    // Lap times are joined with spaces, lap 1 first.
    for (size_t i = 0; i < r.lap_times.size(); ++i) laps += (i ? " " : "") + race_time_text(r.lap_times[i]);
    rows += "<tr><td class=\"n\">" + std::to_string(r.place) + "</td><td class=\"no\">" + web_html_escape(r.number) +
            "</td><td>" + rider_link(r.name) + "</td><td class=\"wide\">" + web_html_escape(r.bike) +
            "</td><td class=\"n\">" + std::to_string(r.laps) + "</td><td class=\"n\">" +
            (r.finished ? race_time_text(r.total) : std::string("DNF")) + "</td><td class=\"n\">" +
            (r.best_lap ? std::to_string(r.best_lap) : std::string("-")) + "</td><td class=\"n\">" +
            time_or_dash(r.best) + "</td><td class=\"n wide\">" +
            (r.penalty > 0 || r.laps_removed > 0
                 ? web_html_escape((r.laps_removed ? "-" + std::to_string(r.laps_removed) + " lap " : "") + "+" +
                                   race_time_text(r.penalty))
                 : std::string("")) +
            "</td><td class=\"n wide\">" + std::to_string(r.falls) + "</td><td class=\"wide\">" + laps +
            "</td></tr>";
  }
  // A race that is not final is marked as results as they stood.
  std::string body = "<h1>" + web_html_escape(race_title(race)) + "</h1><p>" + date_text(race.started) + " to " +
                     date_text(race.ended) + (race.final ? "" : " (results as they stood)") +
                     " &middot; <a href=\"/race/" + std::to_string(race.id) +
                     ".json\">JSON</a></p><table><thead><tr><th>Pos</th><th>No.</th><th>Rider</th>"
                     "<th class=\"wide\">Bike</th><th class=\"n\">Laps</th><th class=\"n\">Total</th>"
                     "<th class=\"n\">BLap</th><th class=\"n\">Best</th><th class=\"n wide\">Penalty</th>"
                     "<th class=\"n wide\">Falls</th><th class=\"wide\">Laps</th></tr></thead><tbody>" +
                     rows + "</tbody></table>";
  return page(race_title(race), body);
}

std::string web_races_page(const std::vector<StoredRace>& races, bool kept) {
  // When the server keeps no results there is no list to show, only a message.
  if (!kept) return web_message_page("Races", "This server keeps no results.");
  std::string rows;
  for (const StoredRace& r : races) {
    // The rider count comes from rider_count and not from riders, because a race from the recent
    // list holds its winner alone.
    std::string winner = r.riders.empty() ? "-" : web_html_escape(r.riders[0].number) + " " + rider_link(r.riders[0].name);
    rows += "<tr><td><a href=\"/race/" + std::to_string(r.id) + "\">" + std::to_string(r.id) + "</a></td><td>" +
            date_text(r.ended) + "</td><td>" + web_html_escape(r.track) + "</td><td class=\"wide\">" +
            web_html_escape(race_length_text(r.time_limit, r.laps)) + "</td><td class=\"n\">" +
            std::to_string(r.rider_count) + "</td><td>" + winner + "</td></tr>";
  }
  // The colspan of 6 matches the six header columns.
  if (races.empty()) rows = "<tr><td colspan=\"6\">No race has finished yet.</td></tr>";
  return page("Races", "<h1>Races</h1><p><a href=\"/races.json\">JSON</a></p><table><thead><tr><th>Race</th>"
                       "<th>Ended</th><th>Track</th><th class=\"wide\">Length</th><th class=\"n\">Riders</th>"
                       "<th>Winner</th></tr></thead><tbody>" +
                           rows + "</tbody></table>");
}

std::string web_rider_page(const std::string& name, const std::vector<StoredRiderRace>& races,
                           const std::vector<StoredBestLap>& best) {
  std::string laps, rows;
  // One row for each track's best lap, linked to the race it was set in.
  for (const StoredBestLap& b : best)
    laps += "<tr><td>" + web_html_escape(b.track) + "</td><td class=\"n\">" + race_time_text(b.best) +
            "</td><td><a href=\"/race/" + std::to_string(b.race) + "\">" + std::to_string(b.race) + "</a></td></tr>";
  for (const StoredRiderRace& r : races)
    rows += "<tr><td><a href=\"/race/" + std::to_string(r.race) + "\">" + std::to_string(r.race) + "</a></td><td>" +
            date_text(r.ended) + "</td><td>" + web_html_escape(r.track) + "</td><td class=\"n\">" +
            std::to_string(r.place) + " of " + std::to_string(r.riders) + "</td><td class=\"n\">" +
            std::to_string(r.laps) + "</td><td class=\"n\">" +
            (r.finished ? race_time_text(r.total) : std::string("DNF")) + "</td><td class=\"n\">" +
            time_or_dash(r.best) + "</td></tr>";
  // The colspan of 7 matches the seven columns of the races table.
  if (races.empty()) rows = "<tr><td colspan=\"7\">No races kept.</td></tr>";
  std::string body = "<h1>" + web_html_escape(name) + "</h1><p><a href=\"/rider.json?name=" + url_value(name) +
                     "\">JSON</a></p><h2>Best laps</h2><table><thead><tr><th>Track</th><th class=\"n\">Best</th>"
                     "<th>Race</th></tr></thead><tbody>" +
                     laps +
                     "</tbody></table><h2>Races</h2><table><thead><tr><th>Race</th><th>Ended</th><th>Track</th>"
                     "<th class=\"n\">Place</th><th class=\"n\">Laps</th><th class=\"n\">Total</th>"
                     "<th class=\"n\">Best</th></tr></thead><tbody>" +
                     rows + "</tbody></table>";
  return page(name, body);
}

// The board comes in grouped by track, fastest first within each track. A new table starts
// whenever the track changes, so rows of one track must sit next to each other.
std::string web_best_page(const std::vector<StoredBestLap>& board, bool kept) {
  if (!kept) return web_message_page("Best laps", "This server keeps no results.");
  std::string body = "<h1>Best laps</h1><p><a href=\"/best.json\">JSON</a></p>";
  std::string track;
  int place = 0;
  for (const StoredBestLap& b : board) {
    // The first table has nothing before it to close. Each later track change closes the table
    // before it.
    if (b.track != track) {
      if (!track.empty()) body += "</tbody></table>";
      track = b.track;
      place = 0;
      body += "<h2>" + web_html_escape(track) +
              "</h2><table><thead><tr><th>Pos</th><th>No.</th><th>Rider</th><th class=\"wide\">Bike</th>"
              "<th class=\"n\">Best</th><th>Race</th></tr></thead><tbody>";
    }
    // The place counts from 1 within each track, so it is only right when the board is fastest
    // first.
    body += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td class=\"no\">" + web_html_escape(b.number) +
            "</td><td>" + rider_link(b.name) + "</td><td class=\"wide\">" + web_html_escape(b.bike) +
            "</td><td class=\"n\">" + race_time_text(b.best) + "</td><td><a href=\"/race/" + std::to_string(b.race) +
            "\">" + std::to_string(b.race) + "</a></td></tr>";
  }
  // An empty track here means no table was opened, so a note takes the place of the tables.
  if (!track.empty()) body += "</tbody></table>";
  else body += "<p>No best laps yet: a best lap counts from the second lap on.</p>";
  return page("Best laps", body);
}

std::string web_message_page(const std::string& title, const std::string& text) {
  // Both the title and the text are escaped here, and page escapes the title again for the tab.
  return page(title, "<h1>" + web_html_escape(title) + "</h1><p>" + web_html_escape(text) + "</p>");
}
