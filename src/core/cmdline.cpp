/*
 * Reads the program's arguments into three records at once: the command line, the global rendering
 * options and the player's settings, which a ParseState bundles with the error stream for the
 * handlers. A fixed table gives each option word, whether it takes a value, and a handler that
 * writes it. Words the table lacks are looked up among the global options' detail switches.
 * cmdline_parse matches each argument, takes its value from after "=" or from the next argument,
 * runs the handler, and stops at the first failure. Arguments not starting with "-", or any after
 * "--", name the one demo file.
 */
#include "core/cmdline.h"

#include "settings/global_options.h"
#include "settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ParseState {
  CommandLine& cl;
  GlobalOptions& g;
  Settings& s;
  FILE* err;
};

using OptionHandler = bool (*)(ParseState& p, const char* value);

// A row of the option table; a plain switch's handler is called with a null value and ignores it.
struct OptionRow {
  const char* name;       // the exact word
  bool takes_value;       // value from the next argument or after "="
  OptionHandler handler;  // false: "Bad arg for <name>"
};

// Each succeeds when sscanf reads one number at the start, so trailing text is ignored: "12abc"
// still gives 12.
bool scan_int(const char* v, int& out) { return sscanf(v, "%d", &out) == 1; }
bool scan_float(const char* v, float& out) { return sscanf(v, "%f", &out) == 1; }

// Builds a handler that runs one assignment on the parse state, for example SWITCH(cl.warp = true)
// sets p.cl.warp and always reports success.
#define SWITCH(field) [](ParseState& p, const char*) { p.field; return true; }

// The first matching row wins, and a row matches only its exact word, or, for a value-taking row,
// that word followed by "=" and the value.
const OptionRow option_table[] = {
    {"--open-home", false, SWITCH(cl.open_home = true)},
    {"--nosound", false, SWITCH(cl.nosound = true)},
    {"--learn", false, SWITCH(cl.learn = 1)},
    {"--nolearn", false, SWITCH(cl.learn = 0)},
    {"--debug", false, SWITCH(cl.verbosity = 1)},
    {"--super-debug", false, SWITCH(cl.verbosity = 2)},
    {"--practice", false, SWITCH(cl.practice = true)},
    {"--warp", false, SWITCH(cl.warp = true)},
    {"--record-video", false, SWITCH(cl.record_video = true)},
    {"--editor", false, SWITCH(cl.editor = true)},
    {"--hidden-pause", false, SWITCH(cl.hidden_pause = true)},
    {"--hidden-hud", false, SWITCH(cl.hidden_hud = true)},
    {"--accurate-skip", false, SWITCH(cl.accurate_skip = true)},
    {"--glfinish", false, SWITCH(cl.glfinish = true)},
    {"--print-orientation", false, SWITCH(cl.print_orientation = true)},
    {"--erode", true,
     [](ParseState& p, const char* v) {
       float f;
       // f != f holds only for NaN, which clamp cannot order, so NaN is refused here.
       if (!scan_float(v, f) || f != f) return false;
       // Clamped to 0..100, scaled by 1024 and floored: 2.5 gives 2560, 200 gives 102400, -3 gives
       // 0.
       p.g.erode_strength = int(std::floor(std::clamp(f, 0.0f, 100.0f) * 1024));
       return true;
     }},
    {"--timedemo", true,
     [](ParseState& p, const char* v) {
       float f;
       // The negated test refuses zero, negatives and NaN alike.
       if (!scan_float(v, f) || !(f > 0)) return false;
       p.cl.timedemo = f;
       return true;
     }},
    {"--lock-fps", true,
     [](ParseState& p, const char* v) {
       // 0 switches the lock off; otherwise a frame rate the loop can keep:
       // one frame a second at the least, a thousand at the most.
       float f;
       // The range test is negated so that NaN, failing every comparison, is refused; 0.5 and 1500
       // are refused too.
       if (!scan_float(v, f) || !(f == 0 || (f >= CMDLINE_LOCK_FPS_MIN && f <= CMDLINE_LOCK_FPS_MAX))) return false;
       p.cl.lock_fps = f;
       return true;
     }},
    {"--fake-lag", true,
     [](ParseState& p, const char* v) {
       float f;
       if (!scan_float(v, f) || f != f) return false;
       // Milliseconds become seconds kept to 0..1: 250 gives 0.25, 5000 gives 1.
       p.cl.fake_lag = std::clamp(f / 1000, 0.0f, 1.0f);
       return true;
     }},
    {"--fake-loss", true,
     [](ParseState& p, const char* v) {
       int n;
       if (!scan_int(v, n)) return false;
       // The percent is kept to 0..100, so -5 gives 0 and 150 gives 100.
       p.cl.fake_loss = std::clamp(n, 0, 100);
       return true;
     }},
    {"--record-audio", true, [](ParseState& p, const char* v) { p.cl.record_audio = v; return true; }},
    {"--rotate-lineup", true, [](ParseState& p, const char* v) { scan_int(v, p.cl.rotate_lineup); return true; }},
    {"--bikes", true,
     [](ParseState& p, const char*) {
       // The value is still consumed and the parse goes on; only the note is printed.
       fprintf(p.err, "--bikes doesn't do anything anymore\n");
       return true;
     }},
    {"--width", true, [](ParseState& p, const char* v) { scan_int(v, p.s.xres); return true; }},
    {"--height", true, [](ParseState& p, const char* v) { scan_int(v, p.s.yres); return true; }},
    {"--depth", true, [](ParseState& p, const char* v) { p.cl.depth = atoi(v); return true; }},
    {"--zdepth", true, [](ParseState& p, const char* v) { p.cl.zdepth = atoi(v); return true; }},
    {"--draw-fps", true, [](ParseState& p, const char* v) { p.cl.draw_fps = atoi(v); return true; }},
    {"--draw-time", true, [](ParseState& p, const char* v) { p.cl.draw_time = atoi(v); return true; }},
    {"--draw-ping", true, [](ParseState& p, const char* v) { p.cl.draw_ping = atoi(v); return true; }},
    {"--draw-speed", true, [](ParseState& p, const char* v) { p.cl.draw_speed = atoi(v); return true; }},
    {"--draw-render-stats", true,
     [](ParseState& p, const char* v) { p.cl.draw_render_stats = atoi(v); return true; }},
    {"--track", true, [](ParseState& p, const char* v) { p.cl.start_track = v; return true; }},
    {"--new", true,
     [](ParseState& p, const char* v) {
       // A folder name of its own under "tracks/": letters, digits, "-" and "_".
       size_t n = strlen(v);
       // A name that is empty or longer than 64 characters is refused.
       if (n == 0 || n > 64) return false;
       // Each character must be a letter, digit, '-' or '_', so no slash or dot reaches the folder
       // name; the cast keeps isalnum defined for bytes above 127.
       for (size_t i = 0; i < n; ++i)
         if (!isalnum(static_cast<unsigned char>(v[i])) && v[i] != '-' && v[i] != '_') return false;
       p.cl.new_track = v;
       return true;
     }},
    {"--connect", true,
     [](ParseState& p, const char* v) {
       // An optional "loamrun:" prefix is stripped, so "loamrun:host" and "host" give the same
       // target.
       if (strncmp(v, "loamrun:", 8) == 0) v += 8;
       p.cl.connect = v;
       // The settings keep at most the first 127 characters as the server name, while cl.connect
       // keeps the whole text.
       p.s.server_name.text = std::string(v).substr(0, 127);
       return true;
     }},
    {"--password", true, [](ParseState& p, const char* v) { p.cl.password = v; return true; }},
    {"--chase-center", true,
     [](ParseState& p, const char* v) {
       float c[3];
       // Exactly three comma-separated numbers are needed; nothing is stored unless all three are
       // read and none is NaN.
       if (sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return false;
       for (int i = 0; i < 3; ++i)
         if (c[i] != c[i]) return false;
       std::copy(c, c + 3, p.cl.chase_center);
       p.cl.chase_center_set = true;
       return true;
     }},
};

#undef SWITCH

}  // namespace

// Each argument is "--", a file name or an option. An option's value comes from after "=" or from
// the next argument, which is then consumed whatever it looks like: "--track -x" takes "-x" as the
// track.
CmdlineResult cmdline_parse(int argc, char** argv, CommandLine& cl, GlobalOptions& g, Settings& s, FILE* err) {
  ParseState p{cl, g, s, err};
  bool options_ended = false;
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Only the first "--" ends the options; a later "--" is taken as a file name.
    if (!options_ended && strcmp(arg, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (options_ended || arg[0] != '-') {
      // Only one demo file is allowed, so a second file argument ends the parse with an error.
      if (have_file) {
        fprintf(err, "Too many files!\n");
        return CMDLINE_ERROR;
      }
      cl.demo_file = arg;
      have_file = true;
      continue;
    }
    const OptionRow* row = nullptr;
    const char* value = nullptr;
    for (const OptionRow& r : option_table) {
      size_t n = strlen(r.name);
      if (strcmp(arg, r.name) == 0) {
        row = &r;
        break;
      }
      // Only value-taking rows accept NAME=VALUE; "--warp=1" matches no row and goes on to the
      // global switches.
      if (r.takes_value && strncmp(arg, r.name, n) == 0 && arg[n] == '=') {
        row = &r;
        value = arg + n + 1;
        break;
      }
    }
    // The rendering detail switches belong to the global options.
    const GlobalOptionSwitch* global = nullptr;
    if (!row) {
      // The word before any "=" is looked up among the global switches; a plain switch given
      // "=value" is dropped, so it is reported as a bad option.
      size_t n = strcspn(arg, "=");
      global = global_options_switch(std::string(arg, n).c_str());
      if (global && arg[n] == '=') {
        if (global->takes_value)
          value = arg + n + 1;
        else
          global = nullptr;  // a plain switch takes no value
      }
    }
    if (!row && !global) {
      fprintf(err, "bad option '%s'\n", arg);
      return CMDLINE_ERROR;
    }
    const char* name = row ? row->name : global->name;
    // A value not given after "=" is taken from the next argument, and the loop then skips that
    // argument.
    if ((row ? row->takes_value : global->takes_value) && !value) {
      if (i + 1 >= argc) {
        fprintf(err, "Missing value for %s\n", name);
        return CMDLINE_ERROR;
      }
      value = argv[++i];
    }
    // The handler or the global switch's apply decides whether the value is good; for plain
    // switches the value is null.
    if (!(row ? row->handler(p, value) : global->apply(g, value))) {
      fprintf(err, "Bad arg for %s\n", name);
      return CMDLINE_ERROR;
    }
    // Showing the home folder ends the program: nothing after it matters.
    if (cl.open_home) return CMDLINE_OPEN_HOME;
  }
  return CMDLINE_OK;
}
