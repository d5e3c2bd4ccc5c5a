// The program and demos: a demo named on the command line is played back
// on its own track to the same results, a race is recorded with its
// backups when the settings ask, and the README's line turns a demo into a
// video file through ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <map>
#include <regex>
#include <vector>
#include <string>

#include "demo/demo_play.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

bool have_display() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

std::string sh_word(const std::string& s) { return "'" + s + "'"; }

struct DemoProgram : ::testing::Test {
  static TempDir* data;
  static std::string game, demo;
  static void SetUpTestSuite() {
    data = new TempDir;
    game = data->path + "/game";
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game));
    // Two riders for a lap, recorded by lr-sim through the game's recorder.
    CommandRun r = run_command("env -u KELP_LOGFILE LR_HOME=" + sh_word(game) + " XDG_DATA_HOME=" +
                               sh_word(data->path + "/rec") + " " LR_SIM_BIN " --riders 2 --laps 1 --seed 5 --record --quiet");
    ASSERT_EQ(r.status, 0) << r.out;
    demo = data->path + "/race.lrdemo";
    ASSERT_EQ(rename((data->path + "/rec/Loamrun/demos/default.lrdemo").c_str(), demo.c_str()), 0);
  }
  static void TearDownTestSuite() { delete data; }

  TempDir dir;
  std::string home() const { return dir / "xdg/Loamrun/"; }
  // Runs loamrun with its own home folder until the shell condition holds
  // (checked every 0.1 s, at most 60 s), then asks it to stop as a desktop
  // session would. Returns its exit status.
  int run_until(const std::string& args, const std::string& condition) {
    unlink((home() + "lastlog.txt").c_str());  // the conditions read this run's own log
    return script("env -u KELP_LOGFILE LR_HOME=" + sh_word(game) + " XDG_DATA_HOME=" + sh_word(dir / "xdg") + " " +
                  LOAMRUN_BIN + " " + args + " > /dev/null 2>" + sh_word(dir / "err.txt") +
                  " &\npid=$!\nfor i in $(seq 600); do\n  if " + condition +
                  "; then break; fi\n  kill -0 $pid 2>/dev/null || break\n  sleep 0.1\ndone\n"
                  "kill -TERM $pid 2>/dev/null\nwait $pid\n")
        .status;
  }
  // Runs a bash script.
  CommandRun script(const std::string& text) {
    write_file(dir / "run.sh", text);
    return run_command("bash " + sh_word(dir / "run.sh") + " 2>&1");
  }
  std::string log() const { return read_file(home() + "lastlog.txt"); }
};
TempDir* DemoProgram::data = nullptr;
std::string DemoProgram::game, DemoProgram::demo;

std::string results_table(const std::string& text) {
  std::string rows;
  std::regex row(" *[0-9]+ \\| +[^|]+ \\| +[0-9]+ \\| +[0-9]+:[0-9]{2}\\.[0-9]{3} \\|[^\r\n]*");
  for (std::sregex_iterator i(text.begin(), text.end(), row), end; i != end; ++i) rows += (*i)[0].str() + "\n";
  return rows;
}

// loamrun FILE.lrdemo loads the demo's track, places its riders and runs
// the race to results that are final: the same as lr-sim's playback.
TEST_F(DemoProgram, PlaysADemoNamedOnTheCommandLine) {
  if (!have_display()) GTEST_SKIP() << "no display";
  int status = run_until("--warp " + sh_word(demo), "grep -q 'Results are final' " + sh_word(home() + "lastlog.txt"));
  EXPECT_EQ(status, 0) << read_file(dir / "err.txt");
  std::string text = log();
  EXPECT_NE(text.find("Loading bikes"), std::string::npos) << text;
  ASSERT_NE(text.find("Results are final"), std::string::npos) << text;
  CommandRun played = run_command("env -u KELP_LOGFILE LR_HOME=" + sh_word(game) + " XDG_DATA_HOME=" +
                                  sh_word(dir / "sim") + " " LR_SIM_BIN " --quiet --play " + sh_word(demo));
  ASSERT_EQ(played.status, 0) << played.out;
  std::string want = results_table(played.out);
  EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 2) << played.out;
  EXPECT_EQ(results_table(read_file(home() + "results.txt")), want);
  // No recording is made of a playback.
  EXPECT_FALSE(file_exists(home() + "demos/default.lrdemo"));

  // A file that is no demo: said so, and the program runs on without a race.
  write_file(dir / "bad.lrdemo", "LR07 1 0 3 1700\ntracks/claypit\n");
  status = run_until(sh_word(dir / "bad.lrdemo"), "grep -q GL_EXTENSIONS " + sh_word(home() + "lastlog.txt"));
  EXPECT_EQ(status, 0);
  EXPECT_NE(read_file(dir / "err.txt").find("Can't play demo"), std::string::npos) << read_file(dir / "err.txt");
}

// The step after the generator: eight robots race two laps on every track
// and the recordings land in the data's demos folder, where the game lists
// them. Each plays back to its final results, from the loose file and from
// an archive alike.
TEST_F(DemoProgram, TheRobotsRacesOfEveryTrackPlayToTheirResults) {
  std::string made = dir / "made";
  ASSERT_EQ(run_command("cp -a " + sh_word(game) + " " + sh_word(made)).status, 0);
  CommandRun r = run_command("bash " LR_SOURCE_DIR "/scripts/make-demos.sh " + sh_word(made) + " " LR_SIM_BIN " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string env = "env -u KELP_LOGFILE LR_HOME=" + sh_word(made) + " XDG_DATA_HOME=" + sh_word(dir / "sim") + " ";
  CommandRun listed = run_command(env + LR_SIM_BIN " --tracks");
  std::vector<std::string> names;
  std::regex track_line("tracks/([^ \n]+) [^\n]*\n");
  for (std::sregex_iterator i(listed.out.begin(), listed.out.end(), track_line), end; i != end; ++i)
    names.push_back((*i)[1].str() + "_robots.lrdemo");
  ASSERT_EQ(names.size(), 2u) << listed.out;
  std::map<std::string, std::string> tables;
  for (const std::string& name : names) {
    EXPECT_NE(r.out.find("demos/" + name + ": "), std::string::npos) << r.out;
    CommandRun played = run_command(env + LR_SIM_BIN " --quiet --play @demos/" + name);
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("2 laps: results final"), std::string::npos) << played.out;
    tables[name] = results_table(played.out);
    EXPECT_EQ(std::count(tables[name].begin(), tables[name].end(), '\n'), 8) << played.out;
  }
  // Packed into an archive of the data instead of lying loose.
  const std::string& packed = names[1];
  std::string bytes = read_file(made + "/demos/" + packed);
  write_file(made + "/more.saf", std::to_string(bytes.size()) + " demos/" + packed + "\n-\n" + bytes);
  ASSERT_EQ(unlink((made + "/demos/" + packed).c_str()), 0);
  CommandRun from_archive = run_command(env + LR_SIM_BIN " --quiet --play @demos/" + packed);
  ASSERT_EQ(from_archive.status, 0) << from_archive.out;
  EXPECT_EQ(results_table(from_archive.out), tables[packed]);
}

// --timedemo with a demo named on the command line plays the demo (no
// robots, no rider of this machine) as fast as frames come for the game
// time asked, and prints the rate.
TEST_F(DemoProgram, TimedemoPlaysADemoNamedOnTheCommandLine) {
  if (!have_display()) GTEST_SKIP() << "no display";
  write_file(dir / "run.sh", "env -u KELP_LOGFILE LR_HOME=" + sh_word(game) + " XDG_DATA_HOME=" + sh_word(dir / "xdg") +
                                 " timeout 120 " LOAMRUN_BIN " --nosound --debug --timedemo 2 " + sh_word(demo) + "\n");
  CommandRun r = run_command("bash " + sh_word(dir / "run.sh") + " 2>" + sh_word(dir / "err.txt"));
  EXPECT_EQ(r.status, 0) << read_file(dir / "err.txt");
  EXPECT_TRUE(std::regex_match(r.out, std::regex("timedemo: [0-9]+ frames in [0-9.]+ s = [0-9.]+ frames per second\n")))
      << r.out << read_file(dir / "err.txt");
  std::string text = log();
  EXPECT_EQ(text.find("Can't play demo"), std::string::npos) << text;
  EXPECT_NE(text.find("Playing demo '" + demo + "': tracks/claypit, 2 riders\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Loading '@tracks/claypit'"), std::string::npos) << text;
}

// With "Record Demo" on, the race is recorded into demos/default.lrdemo
// from its loading, the previous recording kept as default00.
TEST_F(DemoProgram, RecordsTheRaceWithItsBackups) {
  if (!have_display()) GTEST_SKIP() << "no display";
  write_file(home() + "config", "record=Yes\ndemo_backups=2\n");
  std::string recording = home() + "demos/default.lrdemo";
  std::string grown = "grep -q 'Max loading delay' " + sh_word(home() + "lastlog.txt") + " && [ $(stat -c %s " +
                      sh_word(recording) + ") -gt 30000 ]";
  ASSERT_EQ(run_until("--track tracks/claypit --warp", grown), 0) << read_file(dir / "err.txt");
  std::string first = read_file(recording);
  ASSERT_GT(first.size(), 30000u);
  ASSERT_EQ(run_until("--track tracks/claypit --warp", grown), 0) << read_file(dir / "err.txt");
  EXPECT_EQ(read_file(home() + "demos/default00.lrdemo"), first);
  // A whole demo: the header rewritten in place, one robot, blocks to the end.
  Vfs vfs;
  DemoReader r;
  std::string why;
  ASSERT_TRUE(demo_open(r, vfs, recording, &why)) << why;
  EXPECT_EQ(r.header.riders.size(), 1u);
  EXPECT_EQ(r.header.track, "tracks/claypit");
  EXPECT_EQ(r.header.lap_count, 1000);
  DemoBlock b;
  int blocks = 0;
  while (demo_block_next(r, b) == 1) ++blocks;
  EXPECT_EQ(r.position, int64_t(read_file(recording).size()));
  EXPECT_GT(blocks, 30);
  demo_close(r);
}

// The README's line: the demo played at a locked frame rate, its frames
// piped into ffmpeg, makes a video file.
TEST_F(DemoProgram, TheReadmeLineMakesAVideo) {
  if (!have_display()) GTEST_SKIP() << "no display";
  // scripts/deps.sh installs ffmpeg: without it the README's line is broken.
  ASSERT_EQ(system("command -v ffmpeg > /dev/null 2>&1"), 0) << "no ffmpeg: bash scripts/deps.sh installs it";
  std::string readme = read_file(LR_SOURCE_DIR "/README.md");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(readme, m, std::regex("\n    (LR_HOME=build/gamedata build/loamrun [^\n]*\\| ffmpeg [^\n]*)\n")));
  std::string line = m[1];
  // This run's folders and files. loamrun stops by itself after 3 s of game
  // time (--timedemo keeps the locked rate and writes its line to standard
  // error while the frames own standard output), however loaded the machine
  // is; the timeout only guards against a hang.
  auto put = [&](const std::string& from, const std::string& to) {
    size_t at = line.find(from);
    ASSERT_NE(at, std::string::npos) << line;
    line.replace(at, from.size(), to);
  };
  put("LR_HOME=build/gamedata build/loamrun",
      "LR_HOME=" + sh_word(game) + " XDG_DATA_HOME=" + sh_word(dir / "xdg") + " timeout -s TERM 600 " LOAMRUN_BIN
      " --timedemo 3");
  put("race.lrdemo", sh_word(demo));
  put("ffmpeg ", "ffmpeg -loglevel error -y ");
  put("race.mp4", sh_word(dir / "race.mp4"));
  CommandRun r = script("env -u KELP_LOGFILE " + line + "\n");
  ASSERT_TRUE(file_exists(dir / "race.mp4")) << line << "\n" << r.out;
  CommandRun probe = run_command("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=width,height,nb_read_frames -of csv=p=0 " + sh_word(dir / "race.mp4"));
  int width = 0, height = 0, frames = 0;
  ASSERT_EQ(sscanf(probe.out.c_str(), "%d,%d,%d", &width, &height, &frames), 3) << probe.out;
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  EXPECT_GE(frames, 85);  // 3 s at 30 frames a second
}

}  // namespace
