/*
 * Checks the command-line parser by running argument lists through it and comparing three things:
 * the result code, the exact text it writes to its error stream, and the values it leaves in the
 * command line, global options and settings. A helper builds the argv, captures the error stream
 * in memory and returns everything in one bundle. Each test then walks a table of cases through
 * that helper. A rejected argument must give CMDLINE_ERROR with exactly one message, an accepted
 * one must leave the stream empty, and --open-home ends the parse at once with its own result.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <functional>

#include "settings/global_options.h"
#include "settings/settings.h"

// One parse's outputs together; cl, g and s start freshly constructed, so a case that checks an
// untouched field (such as xres staying 640 after "--width wide") reads the value these defaults
// give.
struct Parsed {
  CommandLine cl;
  GlobalOptions g;
  Settings s;
  CmdlineResult result;
  std::string err;
};

// args is taken by value so its strings stay alive and writable for the whole call, which lets
// data() stand in for argv's non-const char pointers; the leading "loamrun" fills the program-name
// slot, so the parser's real arguments start at index 1.
static Parsed parse(std::vector<std::string> args) {
  Parsed p;
  std::vector<char*> argv{const_cast<char*>("loamrun")};
  for (std::string& a : args) argv.push_back(a.data());
  char* text = nullptr;
  size_t size = 0;
  // Everything the parser prints lands in a growing memory buffer; text and size only hold the
  // final contents after fclose flushes the stream, which is why the copy into err comes after the
  // close and the free after the copy.
  FILE* err = open_memstream(&text, &size);
  p.result = cmdline_parse(int(argv.size()), argv.data(), p.cl, p.g, p.s, err);
  fclose(err);
  p.err.assign(text, size);
  free(text);
  return p;
}

// Each case must fail with CMDLINE_ERROR and produce exactly its one message, so an extra warning
// or a second line also fails the comparison.
TEST(Cmdline, ErrorsGiveTheirMessageAndStop) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-x"}, "bad option '-x'\n"},
      {{"--debugger"}, "bad option '--debugger'\n"},  // only the exact word matches
      {{"--debug=1"}, "bad option '--debug=1'\n"},    // switches take no value
      {{"a.lrdemo", "b.lrdemo"}, "Too many files!\n"},
      {{"--texture-detail", "high"}, "Bad arg for --texture-detail\n"},
      {{"--ground-texture-detail=x"}, "Bad arg for --ground-texture-detail\n"},
      {{"--roostfrequency", "lots"}, "Bad arg for --roostfrequency\n"},
      {{"--erode", "deep"}, "Bad arg for --erode\n"},
      {{"--detail", "?"}, "Bad arg for --detail\n"},
      {{"--max-detail-distance", "far"}, "Bad arg for --max-detail-distance\n"},
      {{"--lod-scale", "big"}, "Bad arg for --lod-scale\n"},
      {{"--lod-bias", "-"}, "Bad arg for --lod-bias\n"},
      {{"--lock-fps", "fast"}, "Bad arg for --lock-fps\n"},
      {{"--fake-lag", "slow"}, "Bad arg for --fake-lag\n"},
      {{"--fake-loss", "some"}, "Bad arg for --fake-loss\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
      {{"--lock-fps", "nan"}, "Bad arg for --lock-fps\n"},  // NaN would reach the frame timing
      // Frame rates the loop cannot keep: a frame lasting ages, or none at all.
      {{"--lock-fps", "1e-30"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps", "0.5"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps", "-30"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps", "inf"}, "Bad arg for --lock-fps\n"},
      {{"--lock-fps", "1e30"}, "Bad arg for --lock-fps\n"},
      {{"--track"}, "Missing value for --track\n"},
      // A new track's name becomes a folder: nothing that could climb out of "tracks/".
      {{"--new", "../x"}, "Bad arg for --new\n"},
      {{"--new", "a/b"}, "Bad arg for --new\n"},
      {{"--new", ""}, "Bad arg for --new\n"},
      {{"--new", std::string(65, 'a')}, "Bad arg for --new\n"},
      {{"--fugly=1"}, "bad option '--fugly=1'\n"},
      {{"--detail"}, "Missing value for --detail\n"},
  };
  // The first argument labels a failing expectation, since several cases share a message and the
  // table index is not printed.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, CMDLINE_ERROR) << c.args[0];
    EXPECT_EQ(p.err, c.message) << c.args[0];
  }
}

// Each case must parse cleanly and then pass its own check; the expected numbers show the
// clamping, e.g. --fake-lag 250 becomes 0.25 and 2500 stops at 1.0, --erode 0.5 becomes 0.5 × 1024
// = 512 while 500 stops at 102400, and --max-detail-distance 40 also moves the fade distance to
// 45.
TEST(Cmdline, ValuesAreClampedAndStored) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const Parsed&)> check;
  } cases[] = {
      {{"--texture-detail=7"},
       [](const Parsed& p) {
         EXPECT_EQ(p.g.ground_texture_reduction, 4);
         EXPECT_EQ(p.g.model_texture_reduction, 4);
       }},
      {{"--texture-detail", "-3"},  // a value may start with "-"
       [](const Parsed& p) {
         EXPECT_EQ(p.g.ground_texture_reduction, 0);
         EXPECT_EQ(p.g.model_texture_reduction, 0);
       }},
      {{"--ground-texture-detail", "3"}, [](const Parsed& p) { EXPECT_EQ(p.g.ground_texture_reduction, 3); }},
      {{"--fake-lag", "2500"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.cl.fake_lag, 1.0f); }},
      {{"--fake-lag=250"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.cl.fake_lag, 0.25f); }},
      {{"--fake-loss", "150"}, [](const Parsed& p) { EXPECT_EQ(p.cl.fake_loss, 100); }},
      {{"--roostfrequency", "5000"}, [](const Parsed& p) { EXPECT_EQ(p.g.roost_density, 1000); }},
      {{"--erode", "0.5"}, [](const Parsed& p) { EXPECT_EQ(p.g.erode_strength, 512); }},
      {{"--erode", "500"}, [](const Parsed& p) { EXPECT_EQ(p.g.erode_strength, 102400); }},
      {{"--lod-scale", "0"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.g.lod_scale, 1e-6f); }},
      // The terrain divides by the detail threshold: 0 asks for the finest terrain.
      {{"--detail", "0"}, [](const Parsed& p) { EXPECT_GT(p.g.terrain_error, 0); }},
      {{"--detail=0.5", "--lod-bias=12"},
       [](const Parsed& p) {
         EXPECT_FLOAT_EQ(p.g.terrain_error, 0.5f);
         EXPECT_FLOAT_EQ(p.g.lod_bias, 12);
       }},
      {{"--max-detail-distance", "40"},
       [](const Parsed& p) {
         EXPECT_FLOAT_EQ(p.g.max_detail_distance, 40);
         EXPECT_FLOAT_EQ(p.g.fade_distance, 45);
       }},
      {{"--width", "800", "--height=600"},
       [](const Parsed& p) {
         EXPECT_EQ(p.s.xres, 800);
         EXPECT_EQ(p.s.yres, 600);
       }},
      {{"--width", "wide", "--rotate-lineup", "many"},  // not a number: unchanged
       [](const Parsed& p) {
         EXPECT_EQ(p.s.xres, 640);
         EXPECT_EQ(p.cl.rotate_lineup, 0);
       }},
      {{"--depth", "32", "--zdepth", "junk", "--draw-fps", "1"},  // never rejected
       [](const Parsed& p) {
         EXPECT_EQ(p.cl.depth, 32);
         EXPECT_EQ(p.cl.zdepth, 0);
         EXPECT_EQ(p.cl.draw_fps, 1);
       }},
      {{"--connect", "loamrun:race.example:19800"},
       [](const Parsed& p) {
         EXPECT_EQ(p.cl.connect, "race.example:19800");
         EXPECT_EQ(p.s.server_name.text, "race.example:19800");
       }},
      {{"--chase-center=1,2.5,-3"},
       [](const Parsed& p) {
         EXPECT_TRUE(p.cl.chase_center_set);
         EXPECT_FLOAT_EQ(p.cl.chase_center[1], 2.5f);
         EXPECT_FLOAT_EQ(p.cl.chase_center[2], -3);
       }},
      {{"--", "-demo"}, [](const Parsed& p) { EXPECT_EQ(p.cl.demo_file, "-demo"); }},
      {{"race.lrdemo", "--debug"},
       [](const Parsed& p) {
         EXPECT_EQ(p.cl.demo_file, "race.lrdemo");
         EXPECT_EQ(p.cl.verbosity, 1);
       }},
      {{"--debug", "--super-debug", "--learn", "--nolearn"},
       [](const Parsed& p) {
         EXPECT_EQ(p.cl.verbosity, 2);
         EXPECT_EQ(p.cl.learn, 0);
       }},
      {{"--fugly", "--novertexarrays", "--warp", "--editor", "--practice", "--record-video", "--nosound"},
       [](const Parsed& p) {
         EXPECT_TRUE(p.g.flat_shading && p.g.no_vertex_arrays && p.cl.warp && p.cl.editor && p.cl.practice &&
                     p.cl.record_video && p.cl.nosound);
       }},
      {{"--track", "tracks/claypit", "--password=pw", "--record-audio", "out.raw", "--lock-fps", "30"},
       [](const Parsed& p) {
         EXPECT_EQ(p.cl.start_track, "tracks/claypit");
         EXPECT_EQ(p.cl.password, "pw");
         EXPECT_EQ(p.cl.record_audio, "out.raw");
         EXPECT_FLOAT_EQ(p.cl.lock_fps, 30);
       }},
      {{"--editor", "--new", "my_track-2"}, [](const Parsed& p) { EXPECT_EQ(p.cl.new_track, "my_track-2"); }},
      {{"--lock-fps", "0"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.cl.lock_fps, 0); }},  // off
      {{"--lock-fps", "1"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.cl.lock_fps, 1); }},
      {{"--lock-fps=1000"}, [](const Parsed& p) { EXPECT_FLOAT_EQ(p.cl.lock_fps, 1000); }},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // ASSERT rather than EXPECT ends the test at the first rejected case and prints the parser's
    // message, so no check runs against the fields of a failed parse.
    ASSERT_EQ(p.result, CMDLINE_OK) << c.args[0] << ": " << p.err;
    EXPECT_EQ(p.err, "") << c.args[0];
    c.check(p);
  }
}

// A retired option is still accepted with a one-line note on the error stream, and --open-home
// gives CMDLINE_OPEN_HOME even after other valid options.
TEST(Cmdline, NotesAndOpenHome) {
  Parsed p = parse({"--bikes", "3", "--debug"});
  EXPECT_EQ(p.result, CMDLINE_OK);
  EXPECT_EQ(p.err, "--bikes doesn't do anything anymore\n");
  EXPECT_EQ(p.cl.verbosity, 1);
  EXPECT_EQ(parse({"--debug", "--open-home"}).result, CMDLINE_OPEN_HOME);
  // It ends the parse at once: what follows is never looked at.
  Parsed home = parse({"--open-home", "-x", "--lock-fps", "1e-30", "a", "b"});
  EXPECT_EQ(home.result, CMDLINE_OPEN_HOME);
  EXPECT_EQ(home.err, "");
  // After "--" every argument is taken as a file name, so even the --open-home word becomes the
  // demo file instead of ending the parse.
  EXPECT_EQ(parse({"--", "--open-home"}).cl.demo_file, "--open-home");
}
