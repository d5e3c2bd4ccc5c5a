// The console's commands, one handler per row of the table at the end.
#include "ui/console_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/setup.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "settings/settings.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "ui/console.h"
#include "ui/message_log.h"
#include "vfs/vfs.h"

namespace {

// Converts the degrees typed to camangle into the radians the camera fields hold; for example, 90
// becomes about 1.5708.
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180;

// Only space and tab count as blanks, so a newline or carriage return stays part of a word or file
// name.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Stops at the terminating NUL because it is not a blank, so an all-blank argument yields an empty
// string rather than running past the end.
const char* skip_blanks(const char* s) {
  while (is_blank(*s)) ++s;
  return s;
}

// The numbers of an argument, read as scanf's "%d" and "%f" read them (blanks
// first, then as much as converts). A number that does not convert, does not
// fit or is not finite reads as nothing, leaving *s where it was.
bool read_int(const char*& s, int& out) {
  // strtol skips leading whitespace itself, so " 12" reads as 12 with *s moved past the digits.
  char* end = nullptr;
  // errno must be cleared first because strtol only sets it on overflow and would otherwise keep a
  // stale ERANGE.
  errno = 0;
  long v = strtol(s, &end, 10);
  // The explicit bounds matter where long is wider than int: "3000000000" converts as a long but
  // is refused here, and *s stays put.
  if (end == s || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
  out = int(v);
  s = end;
  return true;
}

// strtod accepts "inf", "nan" and "1e999" (which overflows to infinity); isfinite turns all of
// these into a failed read.
bool read_double(const char*& s, double& out) {
  char* end = nullptr;
  double v = strtod(s, &end);
  if (end == s || !std::isfinite(v)) return false;
  out = v;
  s = end;
  return true;
}

// Parsing through a local pointer means a value that is finite as a double but not as a float,
// such as 1e39, fails without consuming any text.
bool read_float(const char*& s, float& out) {
  double v;
  const char* at = s;
  if (!read_double(at, v) || !std::isfinite(float(v))) return false;
  out = float(v);
  s = at;
  return true;
}

// A file name argument: blanks around it removed.
std::string trimmed(const char* s) {
  // Copying from skip_blanks removes the leading blanks; the loop below then trims the trailing
  // ones.
  std::string t = skip_blanks(s);
  while (!t.empty() && is_blank(t.back())) t.pop_back();
  return t;
}

// A null flag posts nothing and changes nothing; "%.60s" caps the name shown in the message at 60
// characters.
void toggle(int* flag, const char* name) {
  if (!flag) return;
  *flag = !*flag;
  message_post(*flag ? "%.60s ON" : "%.60s OFF", name);
}

// The last part of a track folder ("tracks/claypit" -> "claypit").
std::string short_name(const std::string& folder) {
  // Both '/' and '\\' separate parts; a folder with neither comes back whole.
  size_t slash = folder.find_last_of("/\\");
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// A track counts only when the pointer is set and its loaded flag is on.
bool has_track(const ConsoleContext& c) { return c.track && c.track->loaded; }

// --- the commands ----------------------------------------------------------

bool cmd_savetrackinfo(Console&, ConsoleContext& c, const char*) {
  // Without a loaded track the line is still accepted, but nothing is written and nothing is
  // shown.
  if (!has_track(c)) return true;
  const CurrentTrack& t = *c.track;
  std::string dir = short_name(t.folder);
  // The long name falls back to the folder's last part and is replaced by the display name of the
  // first listed track whose folder ends the same way.
  std::string longname = dir;
  if (c.tracks) {
    for (const TrackInfo& info : c.tracks->tracks)
      if (short_name(info.folder) == dir) {
        longname = info.display_name;
        break;
      }
  }
  std::string name = "@" + dir + ".trackinfo";
  VfsFile* f = vfs_open(*c.vfs, name.c_str(), "wb");
  if (!f) return true;
  // A write counts only if vfs_printf reports more than zero characters.
  bool ok = vfs_printf(f, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=%s\n", dir.c_str(),
                       longname.c_str(), t.gates.first_lap_length, t.gates.normal_lap_length,
                       int(t.gates.checkpoints.size()), track_hash_hex(t.hash).c_str()) > 0;
  // vfs_flush is called before ok is tested, so the flush runs even after a failed print; the
  // success message needs both steps to succeed.
  ok = vfs_flush(f) == 0 && ok;
  // The file is closed whether or not the write succeeded.
  vfs_close(f);
  if (ok) message_post("Track info saved to %s.trackinfo", dir.c_str());
  return true;
}

bool cmd_renderstats(Console& console, ConsoleContext& c, const char*) {
  console.render_stats = 1;
  // The reset hook is optional; the flag is set either way.
  if (c.hooks.render_stats_reset) c.hooks.render_stats_reset(c.hooks.context);
  return true;
}

bool cmd_togglespy(Console&, ConsoleContext& c, const char*) {
  toggle(&c.settings->spy, "Spy mode");
  return true;
}

bool cmd_togglegraph(Console& console, ConsoleContext&, const char*) {
  toggle(&console.suspension_graph, "Suspension graph");
  return true;
}

bool cmd_bbopt(Console&, ConsoleContext& c, const char* args) {
  // If the argument does not convert, the setting keeps its old value, and the message then
  // reports that unchanged value; no range is enforced.
  read_int(args, c.settings->billboard_optimize_lookahead);
  message_post("Billboard optimization window is now %d", c.settings->billboard_optimize_lookahead);
  return true;
}

bool cmd_pipe(Console&, ConsoleContext& c, const char* args) {
  // Returning false without a viewed engine class means the line is not accepted.
  if (!c.viewed_engine_class) return false;
  // Only "250f" and "450f" get the first set of defaults; every other class gets the second.
  bool four_stroke = strcmp(c.viewed_engine_class, "250f") == 0 || strcmp(c.viewed_engine_class, "450f") == 0;
  // For example, "pipe 4 0.5" sets length 4 and span 0.5, keeps gain -0.85 or -0.75, and keeps
  // taps 0 and 15.
  ConsolePipe p = four_stroke ? ConsolePipe{5, 0.918207f, -0.85f, 0, 15} : ConsolePipe{1.75f, 0.3f, -0.75f, 0, 15};
  // Values given replace the defaults in order, up to the first that does not convert.
  (void)(read_float(args, p.length) && read_float(args, p.span) && read_float(args, p.gain) &&
         read_int(args, p.first_tap) && read_int(args, p.last_tap));
  // The message appears only when the hook exists to take the values.
  if (c.hooks.pipe) {
    c.hooks.pipe(c.hooks.context, p);
    message_post("Pipe updated");
  }
  return true;
}

bool cmd_namedemo(Console&, ConsoleContext& c, const char* args) {
  // The raw argument, including any leading blank, goes to the hook; a null reply and a missing
  // hook both show the same message.
  const char* reply = c.hooks.name_demo ? c.hooks.name_demo(c.hooks.context, args) : nullptr;
  message_post("%s", reply ? reply : "Not currently recording a demo");
  return true;
}

bool cmd_camangle(Console&, ConsoleContext& c, const char* args) {
  if (!c.viewed_engine_class) return false;
  float yaw, pitch;
  // Both angles must convert; a single number gives the usage text, and the line is still
  // accepted.
  if (!(read_float(args, yaw) && read_float(args, pitch))) {
    message_post("Usage: camangle <yaw> <pitch>");
    return true;
  }
  // Each camera field is optional and set only when its pointer is present; roll is always zeroed
  // so the view is level.
  if (c.camera_yaw) *c.camera_yaw = yaw * DEGREES_TO_RADIANS;
  if (c.camera_pitch) *c.camera_pitch = pitch * DEGREES_TO_RADIANS;
  if (c.camera_roll) *c.camera_roll = 0;
  message_post("Camera aimed");
  return true;
}

bool cmd_fov(Console&, ConsoleContext& c, const char* args) {
  double v;
  if (!read_double(args, v)) {
    message_post("Usage: fov <degrees>");
    return true;
  }
  // The value is clamped to 10..170 degrees, so "fov 200" stores 170; the message does not echo
  // the number.
  c.settings->fov.value = std::fmin(std::fmax(v, 10.0), 170.0);
  message_post("fov set");
  return true;
}

bool cmd_fpshist(Console&, ConsoleContext& c, const char*) {
  if (!c.frame_histogram) return true;
  std::string line;
  char part[32];
  // There are eight buckets labelled 128, 64, ..., 1 (128 shifted right by i); each is zeroed
  // after it is printed, so the next call counts from scratch.
  for (int i = 0; i < 8; ++i) {
    snprintf(part, sizeof part, "%d=%d ", 128 >> i, int(c.frame_histogram[i]));
    line += part;
    c.frame_histogram[i] = 0;
  }
  message_post("%s", line.c_str());
  return true;
}

bool cmd_forcereload(Console&, ConsoleContext& c, const char*) {
  if (c.force_reload) *c.force_reload = true;
  message_post("Track will be reloaded on next restart");
  return true;
}

bool cmd_readsetup(Console&, ConsoleContext& c, const char* args) {
  // The argument is passed through untouched, and the hook learns whether reading succeeded.
  bool read = setup_file_read(c.settings->setup, *c.vfs, args);
  if (c.hooks.setup_read) c.hooks.setup_read(c.hooks.context, read);
  return true;
}

bool cmd_writesetup(Console&, ConsoleContext& c, const char* args) {
  setup_file_write(c.settings->setup, *c.vfs, args);
  return true;
}

// This line is accepted and does nothing.
bool cmd_randdump(Console&, ConsoleContext&, const char*) { return true; }

bool cmd_addkey(Console& console, ConsoleContext& c, const char*) {
  // The origin is static so the pointer passed to keycam_add stays valid whenever no camera
  // position is supplied.
  static const float origin[3] = {0, 0, 0};
  // A missing yaw or pitch counts as 0, and the current tic is narrowed to int to become the
  // keyframe's time.
  keycam_add(console.keys, c.camera_position ? c.camera_position : origin, c.camera_yaw ? *c.camera_yaw : 0,
             c.camera_pitch ? *c.camera_pitch : 0, float(c.settings->fov.value), int(c.tic));
  message_post("Keyframe added");
  return true;
}

bool cmd_deletekey(Console& console, ConsoleContext& c, const char*) {
  keycam_delete(console.keys, c.tic);
  message_post("Keyframe deleted");
  return true;
}

bool cmd_clearkeys(Console& console, ConsoleContext&, const char*) {
  console.keys.clear();
  message_post("Keyframes cleared");
  return true;
}

bool cmd_listkeys(Console& console, ConsoleContext&, const char*) {
  for (const CameraKey& k : console.keys)
    message_post("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.position[0],
                 k.position[1], k.position[2], k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3],
                 k.tic * TIC_SECONDS);
  return true;
}

bool cmd_readkeys(Console& console, ConsoleContext& c, const char* args) {
  message_post(keycam_read(console.keys, *c.vfs, args) ? "Camera keys updated" : "Error reading camera keys");
  return true;
}

bool cmd_writekeys(Console& console, ConsoleContext& c, const char* args) {
  message_post(keycam_write(console.keys, *c.vfs, args) ? "Camera keys saved" : "Error saving camera keys");
  return true;
}

bool cmd_togglekeycam(Console& console, ConsoleContext&, const char*) {
  toggle(&console.keycam_mode, "Keycam mode");
  return true;
}

bool cmd_togglefps(Console&, ConsoleContext& c, const char*) {
  toggle(&c.settings->draw_fps, "FPS display");
  return true;
}

bool cmd_toggletime(Console&, ConsoleContext& c, const char*) {
  toggle(&c.settings->draw_time, "Time display");
  return true;
}

bool cmd_toggleping(Console&, ConsoleContext& c, const char*) {
  toggle(&c.settings->draw_ping, "Ping display");
  return true;
}

bool cmd_togglespam(Console&, ConsoleContext& c, const char*) {
  toggle(&c.log->hide_spam, "Hide spam");
  return true;
}

bool cmd_togglespeed(Console&, ConsoleContext& c, const char*) {
  toggle(&c.settings->draw_speed, "Speed display");
  return true;
}

bool cmd_sendfile(Console&, ConsoleContext& c, const char* args) {
  // Without the network nothing can be offered: no server is ever connected.
  if (c.hooks.send_file)
    c.hooks.send_file(c.hooks.context, skip_blanks(args));
  else
    message_post("Not connected to server");
  return true;
}

// This is a case-insensitive substring test. An empty pattern matches everything, and "CLAY"
// matches "tracks/claypit".
bool contains_folded(const char* text, const std::string& pattern) {
  if (pattern.empty()) return true;
  size_t n = strlen(text);
  // The bound i + size <= n keeps every comparison inside the text; a pattern longer than the text
  // never matches.
  for (size_t i = 0; i + pattern.size() <= n; ++i) {
    size_t j = 0;
    while (j < pattern.size() && tolower((unsigned char)text[i + j]) == tolower((unsigned char)pattern[j])) ++j;
    if (j == pattern.size()) return true;
  }
  return false;
}

bool cmd_listfiles(Console&, ConsoleContext& c, const char* args) {
  std::string pattern = trimmed(args);
  // The file list is rebuilt before describing, so the entries reflect the current files.
  vfs_file_list(*c.vfs);
  char text[MESSAGE_LINE_BYTES];
  // Entries are walked by index until vfs_describe reports no more; each one is filtered by the
  // trimmed pattern.
  for (int i = 0; vfs_describe(*c.vfs, i, text, sizeof text); ++i)
    if (contains_folded(text, pattern)) message_post("%s", text);
  return true;
}

bool cmd_messagelines(Console&, ConsoleContext& c, const char* args) {
  // As with bbopt, an argument that does not convert leaves the count as it was, and the message
  // reports that value.
  read_int(args, c.settings->message_lines);
  message_post("Maximum showing messages is now %d", c.settings->message_lines);
  return true;
}

bool cmd_demobackups(Console&, ConsoleContext& c, const char* args) {
  int v;
  // The recorder keeps at most 100 older recordings; more would be a
  // runaway count of files to rename.
  if (read_int(args, v)) c.settings->demo_backups = v < 0 ? 0 : v > 100 ? 100 : v;
  message_post("Now keeping %d demo backups", c.settings->demo_backups);
  return true;
}

bool cmd_mapscale(Console&, ConsoleContext& c, const char* args) {
  float v;
  // The value is clamped to 0.125..8, so "mapscale 20" stores 8.
  if (read_float(args, v)) c.settings->map_scale = std::fmin(std::fmax(v, 0.125f), 8.0f);
  message_post("Map scale set to %f", c.settings->map_scale);
  return true;
}

bool cmd_hfvol(Console&, ConsoleContext& c, const char*) {
  // The heights are summed as a double; without a loaded track the sum is 0.
  double sum = 0;
  if (has_track(c))
    for (float h : c.track->terrain.heights) sum += h;
  message_post("%f\n", sum);
  return true;
}

bool cmd_toggledecals(Console&, ConsoleContext& c, const char*) {
  toggle(c.hide_decals, "Hide decals");
  // The redraw hook is called only when the flag pointer exists, because only then did the toggle
  // change anything.
  if (c.hide_decals && c.hooks.ground_redraw) c.hooks.ground_redraw(c.hooks.context);
  return true;
}

bool cmd_clearlog(Console&, ConsoleContext& c, const char*) {
  if (c.hooks.erosion_log_clear) c.hooks.erosion_log_clear(c.hooks.context);
  return true;
}

// "log [letters] [spacing]": each "e" of the word switches erosion logging on.
bool cmd_log(Console&, ConsoleContext& c, const char* args) {
  int flags = 0;
  // The spacing defaults to 10 when no number follows the letters.
  double spacing = 10;
  const char* s = skip_blanks(args);
  // The whole first word is consumed as letters, and letters other than 'e' are ignored. So "log
  // ex 5" gives flags 1 and spacing 5, while "log 5" consumes the 5 as a letter and keeps spacing
  // 10.
  for (; *s && !is_blank(*s); ++s)
    if (*s == 'e') flags |= 1;
  read_double(s, spacing);
  if (c.erosion_log_flags) *c.erosion_log_flags = flags;
  if (c.erosion_log_spacing) *c.erosion_log_spacing = float(spacing);
  message_post("Logging 0x%x, spacing %f", flags, spacing);
  return true;
}

bool cmd_reportstutter(Console&, ConsoleContext& c, const char* args) {
  // Without a threshold to set, the line is accepted silently.
  if (!c.stutter_threshold) return true;
  // A failed read leaves the threshold unchanged, and that value is what the message shows.
  read_double(args, *c.stutter_threshold);
  message_post("Stutter threshold set to %f", *c.stutter_threshold);
  return true;
}

// Rows are tried in this order and the first match wins. A PREFIX row also takes any longer text
// beginning with its name, such as "pipeline" for "pipe", so it would hide any later row whose
// name starts the same way.
const ConsoleCommand commands[] = {
    {"savetrackinfo", CONSOLE_EXACT, cmd_savetrackinfo},
    {"renderstats", CONSOLE_EXACT, cmd_renderstats},
    {"togglespy", CONSOLE_EXACT, cmd_togglespy},
    {"togglegraph", CONSOLE_EXACT, cmd_togglegraph},
    {"bbopt", CONSOLE_PREFIX, cmd_bbopt},
    {"pipe", CONSOLE_PREFIX, cmd_pipe},
    {"namedemo", CONSOLE_PREFIX, cmd_namedemo},
    {"camangle", CONSOLE_PREFIX, cmd_camangle},
    {"fov", CONSOLE_PREFIX, cmd_fov},
    {"fpshist", CONSOLE_PREFIX, cmd_fpshist},
    {"forcereload", CONSOLE_EXACT, cmd_forcereload},
    {"readsetup", CONSOLE_PREFIX, cmd_readsetup},
    {"writesetup", CONSOLE_PREFIX, cmd_writesetup},
    {"randdump", CONSOLE_EXACT, cmd_randdump},
    {"addkey", CONSOLE_EXACT, cmd_addkey},
    {"deletekey", CONSOLE_EXACT, cmd_deletekey},
    {"rmkey", CONSOLE_EXACT, cmd_deletekey},
    {"clearkeys", CONSOLE_EXACT, cmd_clearkeys},
    {"listkeys", CONSOLE_EXACT, cmd_listkeys},
    {"readkeys", CONSOLE_PREFIX, cmd_readkeys},
    {"writekeys", CONSOLE_PREFIX, cmd_writekeys},
    {"togglekeycam", CONSOLE_EXACT, cmd_togglekeycam},
    {"togglefps", CONSOLE_EXACT, cmd_togglefps},
    {"toggletime", CONSOLE_EXACT, cmd_toggletime},
    {"toggleping", CONSOLE_EXACT, cmd_toggleping},
    {"togglespam", CONSOLE_EXACT, cmd_togglespam},
    {"togglespeed", CONSOLE_EXACT, cmd_togglespeed},
    {"sendfile", CONSOLE_WORD, cmd_sendfile},
    {"listfiles", CONSOLE_WORD, cmd_listfiles},
    {"messagelines", CONSOLE_WORD, cmd_messagelines},
    {"demobackups", CONSOLE_WORD, cmd_demobackups},
    {"mapscale", CONSOLE_WORD, cmd_mapscale},
    {"hfvol", CONSOLE_EXACT, cmd_hfvol},
    {"toggledecals", CONSOLE_EXACT, cmd_toggledecals},
    {"clearlog", CONSOLE_WORD, cmd_clearlog},
    {"log", CONSOLE_WORD, cmd_log},
    {"reportstutter", CONSOLE_WORD, cmd_reportstutter},
};
// This ties the row count to 37, so adding or removing a row means updating this number too.
static_assert(sizeof commands / sizeof commands[0] == 37);

// Whether the row takes the text; *args then points after the name.
bool console_matches(const ConsoleCommand& row, const char* text, const char** args) {
  size_t n = strlen(row.name);
  switch (row.match) {
    case CONSOLE_EXACT:
      *args = text + strlen(text);
      return strcmp(text, row.name) == 0;
    case CONSOLE_PREFIX:
      *args = text + n;
      return strncmp(text, row.name, n) == 0;
    // Leading blanks are skipped, and the name must then end the text or be followed by a blank,
    // so "log5" does not match "log".
    case CONSOLE_WORD: {
      const char* s = skip_blanks(text);
      *args = s + n;
      return strncmp(s, row.name, n) == 0 && (s[n] == 0 || is_blank(s[n]));
    }
  }
  // This return is reached only for a match value outside the three the switch handles.
  return false;
}

}  // namespace

const ConsoleCommand* console_commands(int* count) {
  *count = int(sizeof commands / sizeof commands[0]);
  return commands;
}

const ConsoleCommand* console_command_find(const char* text, const char** args) {
  // The search is a linear scan in table order, so the earliest row whose rule passes is returned.
  for (const ConsoleCommand& row : commands)
    if (console_matches(row, text, args)) return &row;
  return nullptr;
}

bool console_command(Console& console, ConsoleContext& context, const char* text) {
  // args starts at an empty string so it is a valid pointer even before any row writes it.
  const char* args = "";
  // A null text is treated as empty. No row matches "", so the result is false.
  const ConsoleCommand* row = console_command_find(text ? text : "", &args);
  // The row's own verdict is returned, so a handler that returns false makes the line count as not
  // accepted.
  return row && row->run(console, context, args);
}
