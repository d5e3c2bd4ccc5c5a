// Track scripts in the running program (needs a display: the test command
// runs under xvfb-run). On Clay Pit the generated script's lines reach
// "lastlog.txt" and its horn is in --record-audio when the gate drops. Copies
// of Clay Pit whose script has a syntax error, throws in every handler,
// loops for ever in its tic handler or allocates without end each load, log
// their error once, and ride on: the game's clock keeps pace with the wall
// clock as it does on a track with a good script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "sound_measure.h"
#include "test_util.h"

namespace {

bool have_display() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

struct ScriptProgram : ::testing::Test {
  static TempDir* data;
  static std::string game;
  static void SetUpTestSuite() {
    data = new TempDir;
    game = data->path + "/game";
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game));
    // Clay Pit's files are loose: each copy gets a script of its own.
    const char* scripts[][2] = {
        {"syntax", "lr.tic_handler = function ( {\n"},
        {"throws", "lr.tic_handler = function () { throw new Error('every tic'); };\n"
                   "lr.frame_handler = function () { throw new Error('every frame'); };\n"},
        {"loops", "lr.tic_handler = function () { for (;;) {} };\n"},
        {"hoards", "var keep = [];\n"
                   "lr.tic_handler = function () { for (;;) keep.push(new Uint8Array(1 << 20)); };\n"},
    };
    for (auto& s : scripts) {
      std::string dir = game + "/tracks/" + s[0];
      ASSERT_EQ(run_command("cp -a " + shell_quote(game + "/tracks/claypit") + " " + shell_quote(dir)).status, 0);
      write_file(dir + "/desc", std::string("Bad Script ") + s[0] + "\n");
      write_file(dir + "/nofrills.js", s[1]);
    }
  }
  static void TearDownTestSuite() { delete data; }

  TempDir dir;
  std::string log() const { return read_file(dir / "xdg/Loamrun/lastlog.txt"); }
  // Runs loamrun until its log holds `text` (at most 90 s), then `after`
  // seconds more, then asks it to stop as a desktop session would.
  int run_until(const std::string& args, const std::string& text, double after) {
    std::string log_path = dir / "xdg/Loamrun/lastlog.txt";
    unlink(log_path.c_str());
    // Mesa's software renderer leaves allocations made by code it compiled
    // at run time, which no suppression can name: a sanitizer build of the
    // game keeps its address and undefined-behaviour checks, not the leak check.
    std::string script = "env -u KELP_LOGFILE ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 LR_HOME=" + shell_quote(game) + " XDG_DATA_HOME=" +
                         shell_quote(dir / "xdg") + " " LOAMRUN_BIN " --width 320 --height 240 " + args +
                         " > /dev/null 2>&1 &\npid=$!\nfor i in $(seq 900); do\n  if grep -qF " + shell_quote(text) +
                         " " + shell_quote(log_path) + " 2>/dev/null; then sleep " + std::to_string(after) +
                         "; break; fi\n  kill -0 $pid 2>/dev/null || break\n  sleep 0.1\ndone\n"
                         "kill -TERM $pid 2>/dev/null\nwait $pid\n";
    write_file(dir / "run.sh", script);
    return run_command("bash " + shell_quote(dir / "run.sh")).status;
  }
  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Wall-clock seconds between the robots' first two reports (5 s of race
  // apart, logged with --debug): in warp mode a frame is 100 tics, so the
  // race runs far ahead of the wall clock unless something holds its tics up.
  static double wall_seconds_for_five_race_seconds(const std::string& text) {
    std::regex line(R"(\[(\d+):(\d+):(\d+)\.(\d+)\] robot \S+ at )");
    std::vector<double> stamps;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
      double t = std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]) +
                 std::stod((*it)[4]) / 100;
      if (stamps.empty() || t != stamps.back()) stamps.push_back(t);
    }
    return stamps.size() >= 2 ? stamps[1] - stamps[0] : -1;
  }
};

TempDir* ScriptProgram::data = nullptr;
std::string ScriptProgram::game;

// The generated script on Clay Pit: its message in the log when the gate
// drops, and its horn (two reeds, 311 and 392 Hz) in the recording.
TEST_F(ScriptProgram, ClayPitsScriptIsLoggedAndHeard) {
  if (!have_display()) GTEST_SKIP() << "no display";
  std::string raw = dir / "race.raw";
  EXPECT_EQ(run_until("--track tracks/claypit --record-audio " + shell_quote(raw), ": the gate is down", 1.5), 0);
  std::string text = log();
  EXPECT_EQ(count(text, "Clay Pit MX: the gate is down"), 1) << text;
  EXPECT_EQ(count(text, "javascript error"), 0) << text;
  std::string bytes = read_file(raw);
  const size_t rate = 88320, frames = bytes.size() / 2;
  ASSERT_GT(frames, 6 * rate) << "seconds of race";
  // The horn sounds for 1.4 s from the drop, which the sound follows a
  // little behind: about from 1.3 s before the end. The horn stands at the
  // middle of the gates, to one side of the rider: the louder channel.
  for (double hz : {311.1, 392.0}) {
    double quiet = 0, loud = 0;
    for (int channel = 0; channel < 2; ++channel) {
      std::vector<float> horn = sound_from_u8(bytes, 2, channel, frames - rate * 11 / 10, rate * 8 / 10);
      std::vector<float> before = sound_from_u8(bytes, 2, channel, frames - rate * 45 / 10, rate);
      quiet = std::max(quiet, sound_tone_level(before, rate, hz));
      loud = std::max(loud, sound_tone_level(horn, rate, hz));
    }
    printf("%.0f Hz: %.4f before the drop, %.4f after it\n", hz, quiet, loud);
    EXPECT_GT(loud, 0.004) << hz << " Hz";
    EXPECT_GT(loud, 4 * quiet) << hz << " Hz";
  }
}

// Bad scripts: each track loads, its error is logged once, and the race
// rides on at the pace of a good script's.
TEST_F(ScriptProgram, BadScriptsAreLoggedOnceAndTheRaceRidesOn) {
  if (!have_display()) GTEST_SKIP() << "no display";
  struct Case {
    const char* track;
    const char* error;
  } cases[] = {
      {"claypit", nullptr},
      {"syntax", "javascript error: SyntaxError"},
      {"throws", "javascript error: Error: every "},
      {"loops", "javascript error: RangeError: execution timeout"},
      {"hoards", "javascript error: "},
  };
  double good = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    // Until the robots' second report: 5 s of race after the gate drop.
    EXPECT_EQ(run_until(std::string("--warp --debug --track tracks/") + c.track, " ft/s, 0 gates", 1.5), 0);
    std::string text = log();
    EXPECT_EQ(count(text, "javascript error"), c.error ? 1 : 0) << text;
    if (c.error) {
      EXPECT_EQ(count(text, c.error), 1) << text;
    }
    double wall = wall_seconds_for_five_race_seconds(text);
    ASSERT_GE(wall, 0) << "the race rode on\n" << text;
    size_t error = text.find("javascript error");
    printf("%s: 5 s of race in %.2f s; %s", c.track, wall,
           error == std::string::npos ? "no error\n" : text.substr(error, text.find('\n', error) - error + 1).c_str());
    if (!c.error) good = wall;
    // A handler held up for its budget every tic would take over 30 s.
    EXPECT_LT(wall, good + 3) << text;
  }
}

}  // namespace
