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

struct OptionRow {
  const char* name;       // the exact word
  bool takes_value;       // value from the next argument or after "="
  OptionHandler handler;  // false: "Bad arg for <name>"
};

bool scan_int(const char* v, int& out) { return sscanf(v, "%d", &out) == 1; }
bool scan_float(const char* v, float& out) { return sscanf(v, "%f", &out) == 1; }

#define SWITCH(field) [](ParseState& p, const char*) { p.field; return true; }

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
       if (!scan_float(v, f) || f != f) return false;
       p.g.erode_strength = int(std::floor(std::clamp(f, 0.0f, 100.0f) * 1024));
       return true;
     }},
    {"--timedemo", true,
     [](ParseState& p, const char* v) {
       float f;
       if (!scan_float(v, f) || !(f > 0)) return false;
       p.cl.timedemo = f;
       return true;
     }},
    {"--lock-fps", true,
     [](ParseState& p, const char* v) {
       // 0 switches the lock off; otherwise a frame rate the loop can keep:
       // one frame a second at the least, a thousand at the most.
       float f;
       if (!scan_float(v, f) || !(f == 0 || (f >= CMDLINE_LOCK_FPS_MIN && f <= CMDLINE_LOCK_FPS_MAX))) return false;
       p.cl.lock_fps = f;
       return true;
     }},
    {"--fake-lag", true,
     [](ParseState& p, const char* v) {
       float f;
       if (!scan_float(v, f) || f != f) return false;
       p.cl.fake_lag = std::clamp(f / 1000, 0.0f, 1.0f);
       return true;
     }},
    {"--fake-loss", true,
     [](ParseState& p, const char* v) {
       int n;
       if (!scan_int(v, n)) return false;
       p.cl.fake_loss = std::clamp(n, 0, 100);
       return true;
     }},
    {"--record-audio", true, [](ParseState& p, const char* v) { p.cl.record_audio = v; return true; }},
    {"--rotate-lineup", true, [](ParseState& p, const char* v) { scan_int(v, p.cl.rotate_lineup); return true; }},
    {"--bikes", true,
     [](ParseState& p, const char*) {
       if (p.err) fprintf(p.err, "--bikes doesn't do anything anymore\n");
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
       if (n == 0 || n > 64) return false;
       for (size_t i = 0; i < n; ++i)
         if (!isalnum(static_cast<unsigned char>(v[i])) && v[i] != '-' && v[i] != '_') return false;
       p.cl.new_track = v;
       return true;
     }},
    {"--connect", true,
     [](ParseState& p, const char* v) {
       if (strncmp(v, "loamrun:", 8) == 0) v += 8;
       p.cl.connect = v;
       p.s.server_name.text = std::string(v).substr(0, 127);
       return true;
     }},
    {"--password", true, [](ParseState& p, const char* v) { p.cl.password = v; return true; }},
    {"--chase-center", true,
     [](ParseState& p, const char* v) {
       float c[3];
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

const char* cmdline_usage() {
  return "usage: loamrun [options] [demo file]\n"
         "  Plays the demo file when one is given (on its own track), else opens on the main menu.\n"
         "  An option's value follows it (--track tracks/claypit) or comes after '=' (--track=tracks/claypit);\n"
         "  '--' ends the options.\n"
         "  --help, -h                 this text\n"
         "  --version                  the program's version\n"
         "  --track FOLDER             load this track before the first frame (tracks/claypit)\n"
         "  --practice                 the robots ride the tester's line\n"
         "  --connect HOST[:PORT]      race on this race server (loamrun:HOST also works)\n"
         "  --password TEXT            the server's password\n"
         "  --record-video             write each frame to standard output as a binary PPM picture\n"
         "  --record-audio FILE        write the mixed sound to FILE as raw samples\n"
         "  --lock-fps N               a fixed frame rate of N frames a second (1..1000; 0 off)\n"
         "  --timedemo S               ride S seconds of game time as fast as frames come, print the rate\n"
         "  --editor                   the track editor is available\n"
         "  --new NAME                 a new track NAME made from the field template, then loaded\n"
         "  --learn, --nolearn         the robots learn from this race's riding, or not\n"
         "  --warp                     offline, a hundred tics a frame\n"
         "  --erode S                  how deep the wheels dig (0..100)\n"
         "  --nosound                  open no sound output\n"
         "  --width N, --height N      the window's size\n"
         "  --depth N, --zdepth N      colour and depth-buffer bits\n"
         "  --draw-fps N, --draw-time N, --draw-ping N, --draw-speed N, --draw-render-stats N\n"
         "                             1 shows that display from the start\n"
         "  --hidden-hud, --hidden-pause  no HUD; no pause picture\n"
         "  --chase-center X,Y,Z       where the chase camera looks, in the bike's frame\n"
         "  --rotate-lineup N          slots to turn the line-up by before each restart\n"
         "  --accurate-skip            skipping in a demo replays every tic\n"
         "  --fake-lag MS, --fake-loss PERCENT   online: delay and lose packets on purpose\n"
         "  --texture-detail N, --ground-texture-detail N   textures halved N times (0..4)\n"
         "  --detail X, --max-detail-distance FT, --lod-scale X, --lod-bias X   terrain and model detail\n"
         "  --roostfrequency N         roost particles (0..1000)\n"
         "  --fugly, --novertexarrays  flat shading; no vertex arrays\n"
         "  --glfinish, --print-orientation   wait for each frame; log the bike's orientation\n"
         "  --open-home                open the home folder in the file manager and end\n"
         "  --debug, --super-debug     more lines in the log\n"
         "  LR_HOME names the game-data folder; the home folder is $XDG_DATA_HOME/Loamrun/.\n";
}

bool cmdline_asks_version(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) return false;
    if (strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

CmdlineResult cmdline_parse(int argc, char** argv, CommandLine& cl, GlobalOptions& g, Settings& s, FILE* err) {
  ParseState p{cl, g, s, err};
  bool options_ended = false;
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_ended && strcmp(arg, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (options_ended || arg[0] != '-') {
      if (have_file) {
        if (err) fprintf(err, "Too many files!\n");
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
      if (r.takes_value && strncmp(arg, r.name, n) == 0 && arg[n] == '=') {
        row = &r;
        value = arg + n + 1;
        break;
      }
    }
    // The rendering detail switches belong to the global options.
    const GlobalOptionSwitch* global = nullptr;
    if (!row) {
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
      if (err) fprintf(err, "bad option '%s'\n", arg);
      return CMDLINE_ERROR;
    }
    const char* name = row ? row->name : global->name;
    if ((row ? row->takes_value : global->takes_value) && !value) {
      if (i + 1 >= argc) {
        if (err) fprintf(err, "Missing value for %s\n", name);
        return CMDLINE_ERROR;
      }
      value = argv[++i];
    }
    if (!(row ? row->handler(p, value) : global->apply(g, value))) {
      if (err) fprintf(err, "Bad arg for %s\n", name);
      return CMDLINE_ERROR;
    }
    // Showing the home folder ends the program: nothing after it matters.
    if (cl.open_home) return CMDLINE_OPEN_HOME;
  }
  return CMDLINE_OK;
}
