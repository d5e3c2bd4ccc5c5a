// Runs the real program on small data folders and checks its status, its
// messages and its log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "image/image_file.h"
#include "sound_measure.h"
#include "test_util.h"
#include "vfs/vfs.h"

extern char** environ;

struct RunResult {
  int status = -1;   // exit status
  std::string err;   // standard error
  std::string out;   // standard output
};

struct RunOptions {
  std::string stop_when_logged;  // once the log holds this text, send SIGTERM
  std::string log_path;          // the log to watch
  int timeout_seconds = 60;      // then the program is killed
  double stop_after_seconds = 0; // the signal waits this long after the text shows
};

static RunResult run_loamrun(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             const RunOptions& opt = RunOptions()) {
  TempDir out;
  std::string err_path = out / "stderr.txt", out_path = out / "stdout.bin";
  std::vector<std::string> argv_s{LOAMRUN_BIN};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    std::string key = v.substr(0, v.find('='));
    bool overridden = false;
    for (auto& o : env)
      if (o.substr(0, o.find('=')) == key) overridden = true;
    // No display unless a test asks for one: a message box would wait for a click.
    static const char* const dropped[] = {"KELP_LOGFILE", "KELP_LOGFILE_FLAGS", "KELP_OPTIONS", "LR_CHECK_ALLOC",
                                          "LR_HOME", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* d : dropped)
      if (key == d) overridden = true;
    if (!overridden) env_s.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  RunResult r;
  if (posix_spawn(&pid, LOAMRUN_BIN, &fa, nullptr, argv.data(), envp.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  bool signalled = false;
  double seen = -1;  // when the stop text showed
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > opt.timeout_seconds) {
      ADD_FAILURE() << "loamrun did not stop; killed";
      kill(pid, SIGKILL);
    } else if (!signalled && !opt.stop_when_logged.empty() && seen < 0 &&
               read_file(opt.log_path).find(opt.stop_when_logged) != std::string::npos) {
      seen = elapsed;
    }
    if (!signalled && seen >= 0 && elapsed >= seen + opt.stop_after_seconds) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = read_file(err_path);
  r.out = read_file(out_path);
  return r;
}

static bool have_display() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

// An archive image: header lines "size name", "-", then the data in order.
static std::string make_saf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string header, data;
  for (auto& [name, bytes] : files) {
    header += std::to_string(bytes.size()) + " " + name + "\n";
    data += bytes;
  }
  return header + "-\n" + data;
}

struct ProgramFixture : ::testing::Test {
  TempDir dir;
  std::string game() { return dir / "game"; }
  std::string xdg() { return dir / "xdg"; }
  std::string home() { return dir / "xdg/Loamrun/"; }
  std::vector<std::string> env() { return {"LR_HOME=" + game(), "XDG_DATA_HOME=" + xdg()}; }
  // The environment of a run that opens the window: the display is passed on.
  std::vector<std::string> window_env() {
    std::vector<std::string> e = env();
    e.push_back(std::string("DISPLAY=") + getenv("DISPLAY"));
    return e;
  }
  // Runs with the window until start-up has reached the main loop, then
  // asks the program to stop as a desktop session would (SIGTERM).
  RunResult run_windowed(const std::vector<std::string>& args) {
    RunOptions opt;
    opt.stop_when_logged = "GL_EXTENSIONS";
    opt.log_path = home() + "lastlog.txt";
    unlink(opt.log_path.c_str());  // the stop signal waits for this run's own log
    return run_loamrun(args, window_env(), opt);
  }
  void make_game_data(bool with_tracks) {
    std::vector<std::pair<std::string, std::string>> files = {{"readme.txt", "hello"}};
    if (with_tracks) {
      files.push_back({"tracks/hill/terrain.hf", "1 2.0 0 0\n"});
      files.push_back({"tracks/hill/desc", "Hill Climb\nmore\n"});
    }
    write_file(game() + "/zzzz.saf", make_saf(files));
    if (with_tracks) write_file(game() + "/tracks/flat/terrain.hf.gz", gzip_bytes("1 2.0 0 0\n"));
    write_file(game() + "/demos/first race.lrdemo", "");
  }
  std::string log() { return read_file(home() + "lastlog.txt"); }
};

static std::string unstamped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\[\d+:\d\d:\d\d\.\d\d\] )"), "");
}

// True when the lines appear in the text in this order.
static bool in_order(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& l : lines) {
    size_t found = text.find(l, at);
    if (found == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << l;
      return false;
    }
    at = found + l.size();
  }
  return true;
}

#define NEEDS_DISPLAY() \
  if (!have_display()) GTEST_SKIP() << "no display"

TEST_F(ProgramFixture, StartsLogsAndShutsDownInOrder) {
  NEEDS_DISPLAY();
  make_game_data(true);
  RunResult r = run_windowed({"--debug"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = unstamped(log());
  EXPECT_TRUE(std::regex_search(log(), std::regex(R"(^\[\d+:\d\d:\d\d\.\d\d\] Logfile ")")));
  EXPECT_TRUE(in_order(text, {"Logfile \"" + home() + "lastlog.txt\" opened\n", "KELP 0.31\n",
                              "Loamrun version 2021-03-15-1561 snapshot\n", "Listing directories\n",
                              "Listing archives\n", "Creating file list\n", "File index complete\n",
                              "tracks/hill -> Hill Climb\n", "tracks/flat -> tracks/flat\n",
                              "demos/first race.lrdemo -> first race\n", "Deallocating bikes\n",
                              "Finished deallocating bikes\n", "Freeing memory (1)\n", "Closing input devices\n",
                              "Closing audio\n", "Writing config files\n", "Freeing memory (2)\n",
                              "Freeing memory (3)\n", "Freeing file list\n", "Freeing memory (4)\n",
                              "Deleting textures\n", "Deleting models\n", "Deleting OpenGL context\n",
                              "Destroying window\n", "Window shutdown complete\n"}));
  EXPECT_TRUE(in_order(text, {"Creating OpenGL context\n", "Listing directories\n", "GL_VENDOR: ", "GL_RENDERER: ",
                              "GL_VERSION: ", "GL_EXTENSIONS: "}));
  EXPECT_EQ(r.out, "");  // no video frames without --record-video
}

TEST_F(ProgramFixture, RunsOnTheGeneratedGameData) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunResult r = run_windowed({"--debug", "--nosound"});
  EXPECT_EQ(r.status, 0) << r.err;

  EXPECT_TRUE(in_order(unstamped(log()), {"File index complete\n", "tracks/claypit -> Clay Pit MX\n",
                                          "tracks/sandhill -> Sand Hill MX\n", "Deleting models\n"}));
  // The settings are written at shut-down and read back at the next start.
  std::string config = read_file(home() + "config");
  EXPECT_EQ(config.substr(0, 18), "xres=640\nyres=480\n");
  EXPECT_NE(config.find("\ntrack=tracks/claypit\n"), std::string::npos);
  RunResult again = run_windowed({"--nosound"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(home() + "config"), config);
}

// The renderer's set-up in the log: texture units, the driver lines and the
// seven programs; with fragment shaders switched off in the driver the game
// still starts, on the fixed-function path, with no error.
TEST_F(ProgramFixture, ShaderProgramsOrTheFixedFunctionPath) {
  NEEDS_DISPLAY();
  make_game_data(true);
  RunResult r = run_windowed({"--nosound"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = unstamped(log());
  EXPECT_TRUE(std::regex_search(text, std::regex("\n[0-9]+ texture units\n"))) << text;
  EXPECT_TRUE(in_order(text, {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: ",
                              "Shader program lit built\n", "Shader program env built\n",
                              "Shader program norm_lit built\n", "Shader program norm_env built\n",
                              "Shader program norm_spec_lit built\n", "Shader program terrain_normals built\n",
                              "Shader program terrain built\n", "Shader programs in use\n"}));

  std::vector<std::string> e = window_env();
  e.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader");
  RunOptions opt;
  opt.stop_when_logged = "Shader programs";
  opt.log_path = home() + "lastlog.txt";
  unlink(opt.log_path.c_str());
  RunResult fixed = run_loamrun({"--nosound"}, e, opt);
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  text = unstamped(log());
  EXPECT_NE(text.find("Shader programs not used\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Shader program lit"), std::string::npos);
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("Couldn't create OpenGL context"), std::string::npos);
  EXPECT_NE(text.find("Window shutdown complete\n"), std::string::npos);
}

TEST_F(ProgramFixture, MissingGameDataIsAFailure) {
  test_mkdirs(game() + "/");
  RunResult r = run_loamrun({}, env());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Problem starting Loamrun"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Can't find game data\n"), std::string::npos) << r.err;
}

TEST_F(ProgramFixture, GameDataWithoutTracksIsAFailure) {
  NEEDS_DISPLAY();
  make_game_data(false);
  RunResult r = run_loamrun({}, window_env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No tracks found\n");
}

TEST_F(ProgramFixture, CommandLineErrorsEndWithStatusOne) {
  make_game_data(true);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-x"}, "bad option '-x'\n"},
      {{"a", "b"}, "Too many files!\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_loamrun(c.args, env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(ProgramFixture, NoDisplayMeansNoWindowAndStatusOne) {
  make_game_data(true);
  RunResult r = run_loamrun({}, env());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't open the game window"), std::string::npos) << r.err;
  EXPECT_NE(log().find("Error: Can't create window!"), std::string::npos);
}

TEST_F(ProgramFixture, OpenHomeAloneShowsTheFolderWithoutALog) {
  make_game_data(true);
  // A stand-in for the desktop's opener records what it was asked to show.
  std::string bin = dir / "bin";
  std::string opened = dir / "opened.txt";
  write_file(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::vector<std::string> e = env();
  e.push_back("PATH=" + bin + ":/usr/bin:/bin");
  RunResult r = run_loamrun({"--open-home"}, e);
  EXPECT_EQ(r.status, 0) << r.err;
  for (int i = 0; i < 100 && !file_exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(opened), home().substr(0, home().size() - 1) + "\n");
  EXPECT_FALSE(file_exists(home() + "lastlog.txt"));
  EXPECT_TRUE(file_exists(home()));
}

TEST_F(ProgramFixture, UnwritableAudioRecordingIsReported) {
  NEEDS_DISPLAY();
  make_game_data(true);
  RunResult r = run_windowed({"--record-audio", dir / "no/such/folder/out.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Can't open '" + (dir / "no/such/folder/out.raw") + "' for writing"), std::string::npos)
      << r.err;
}

// With a track loaded the race view is drawn: --record-video writes one
// binary PPM frame per drawn frame, and the screenshot key saves the next
// free number.
TEST_F(ProgramFixture, ARaceRecordsFramesAndTakesScreenshots) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  write_file(game() + "/screenshot011.ppm", "P6\n1 1\n255\nabc");  // an earlier shot: the next one is 12
  RunOptions opt;
  opt.stop_when_logged = "Saved \"screenshot013.png\"";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 90;
  unlink(opt.log_path.c_str());
  std::thread keys([&] {
    // Once the riders are on the grid: close the menu and press the screenshot key.
    for (int i = 0; i < 600 && read_file(opt.log_path).find("Loading bikes") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Drawing the scene takes a while on a software renderer: leave time for some frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i) {
      id = xdotool_window_id("^Loamrun$");
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) return;
    system(("timeout 10 xdotool windowfocus " + id + " key Escape").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    system("timeout 10 xdotool key s");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    system("timeout 10 xdotool key s");
  });
  RunResult r = run_loamrun({"--track", "tracks/claypit", "--lock-fps", "30", "--record-video"}, window_env(), opt);
  keys.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(in_order(unstamped(log()), {"Resetting\n", "Loading terrain\n", "Loading statues\n", "Loading bikes\n",
                                          "Max loading delay was ",
                                          "Saved \"screenshot012.png\"\n", "Saved \"screenshot013.png\"\n",
                                          "Deallocating bikes\n",
                                          "Deallocating track\n", "Finished deallocating track\n"}));
  EXPECT_TRUE(std::regex_search(unstamped(log()), std::regex("Max loading delay was [0-9]+\\.[0-9]{6} \\([^)\\n]*\\)\n")))
      << log();
  std::string shot = read_file(home() + "screenshot012.png");
  EXPECT_EQ(shot.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The video: whole frames of one size back to back.
  size_t at = 0, frames = 0, last = 0;
  int width = 0, height = 0;
  while (at < r.out.size()) {
    int w = 0, h = 0, n = 0;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "P6\n%d %d\n255\n%n", &w, &h, &n), 2) << "frame " << frames;
    ASSERT_GT(n, 0);
    if (frames == 0) width = w, height = h;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    last = at + size_t(n);
    at += size_t(n) + size_t(w) * size_t(h) * 3;
    ++frames;
  }
  EXPECT_EQ(at, r.out.size());
  EXPECT_GT(frames, 5u);
  // The frames are the drawn scene, seen from the rider at the gate: sky
  // above (bluer than red), ground below (redder than blue), looked at
  // between the rider's arms and above his bike's front plate, whose livery
  // may be any colour.
  auto band = [&](int y0, int y1, int channel) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = width / 4; x < width * 3 / 4; ++x)
        sum += (unsigned char)r.out[last + (size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)];
    return sum / double((y1 - y0) * (width * 3 / 4 - width / 4));
  };
  if (frames > 0) {
    EXPECT_GT(band(0, height / 10, 2), band(0, height / 10, 0) + 20);
    EXPECT_GT(band(height * 6 / 10, height * 3 / 4, 0), band(height * 6 / 10, height * 3 / 4, 2) + 10);
  }
  // Of the window's size, as the window reported it.
  std::smatch size;
  std::string text = log();
  ASSERT_TRUE(std::regex_search(text, size, std::regex("WM_SIZE message (\\d+)x(\\d+)"))) << text;
  EXPECT_EQ(width, std::stoi(size[1]));
  EXPECT_EQ(height, std::stoi(size[2]));
}

// A close request (here SIGTERM) while a track loads is not forgotten: the
// program stops once the load is done and still writes its settings.
TEST_F(ProgramFixture, AQuitWhileLoadingEndsTheProgram) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunOptions opt;
  opt.stop_when_logged = "Loading terrain";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 30;
  RunResult r = run_loamrun({"--track", "tracks/claypit", "--nosound"}, window_env(), opt);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(in_order(unstamped(log()), {"Loading terrain\n", "Writing config files\n", "Window shutdown complete\n"}));
  EXPECT_NE(read_file(home() + "config").find("\ntrack=tracks/claypit\n"), std::string::npos);
}

// A track named on the command line that is not there ends the program
// with status 1, naming it, with the tracks there are in the log.
TEST_F(ProgramFixture, AnUnknownTrackIsAnError) {
  NEEDS_DISPLAY();
  make_game_data(true);
  RunResult r = run_loamrun({"--track", "tracks/nowhere"}, window_env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No track 'tracks/nowhere'\n");
  std::string text = unstamped(log());
  EXPECT_TRUE(in_order(text, {"No track 'tracks/nowhere'\n", "tracks/hill (Hill Climb)", "tracks/flat"}));
  EXPECT_EQ(text.find("Resetting"), std::string::npos) << "no track is loaded";
  EXPECT_FALSE(file_exists(home() + "config"));
}

// Sound without a sound card: SDL's dummy driver is opened and named in the
// log; a driver that cannot open leaves the game silent, not stopped.
TEST_F(ProgramFixture, AudioDeviceOpensOrTheGameRunsSilent) {
  NEEDS_DISPLAY();
  make_game_data(true);
  struct Case {
    const char* driver;
    const char* options;
    std::vector<std::string> lines;
  } cases[] = {
      {"dummy", "", {"Opening waveOut audio...\n", "Audio driver: dummy\n", "Waveout rate: 22050\n",
                 "Waveout channels: 16\n", "Waveout mixahead: 125\n", "Audio opened!\n", "Audio thread begin\n",
                 "Closing audio\n", "Audio thread end\n"}},
      {"no-such-driver", "", {"Opening waveOut audio...\n", "No audio device\n", "No audio output: running silent\n"}},
      // Out of range: a rate too low for a fragment, a budget below none.
      {"dummy", "[sound-rate:63][sound-channels:-4][sound-mixahead:600]",
       {"sound-channels -4 is out of range: using 16\n", "sound-rate 63 is out of range (8000..192000): using 22050\n",
        "Waveout rate: 22050\n", "Waveout channels: 16\n", "Waveout mixahead: 500\n", "Audio opened!\n"}},
      {"dummy", "[waveout:off][dsnd:off]", {"No audio output: dsnd and waveout are both off\n"}},
  };
  for (const Case& c : cases) {
    RunOptions opt;
    opt.stop_when_logged = "GL_EXTENSIONS";
    opt.log_path = home() + "lastlog.txt";
    unlink(opt.log_path.c_str());
    std::vector<std::string> e = window_env();
    e.push_back(std::string("SDL_AUDIODRIVER=") + c.driver);
    e.push_back(std::string("KELP_OPTIONS=") + c.options);
    RunResult r = run_loamrun({}, e, opt);
    EXPECT_EQ(r.status, 0) << c.driver << r.err;
    EXPECT_TRUE(in_order(unstamped(log()), c.lines)) << c.driver << "\n" << log();
  }
  // --nosound opens nothing and logs nothing about sound, as the README says.
  RunOptions opt;
  opt.stop_when_logged = "GL_EXTENSIONS";
  opt.log_path = home() + "lastlog.txt";
  unlink(opt.log_path.c_str());
  std::vector<std::string> e = window_env();
  e.push_back("SDL_AUDIODRIVER=dummy");
  RunResult r = run_loamrun({"--nosound"}, e, opt);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = log();
  ASSERT_NE(text.find("GL_EXTENSIONS"), std::string::npos) << text;
  for (const char* line : {"Opening waveOut audio", "Audio opened", "No audio"})
    EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
  std::string readme = read_file(LR_SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("`--nosound` runs it silent without opening any audio output, and logs nothing about sound"),
            std::string::npos);
}

// --record-audio on the generated track: a robot holds its engine at full
// throttle at the gate from five seconds after the load until the gate drops,
// and the file holds one tic of mixed audio (690 stereo samples at 88320 a
// second) per simulated tic, not silence, repeating at the firing frequency
// of the engine speed the game logs.
TEST_F(ProgramFixture, RecordedAudioFollowsTheViewedEngine) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  std::string raw = dir / "race.raw";
  RunOptions opt;
  opt.stop_when_logged = " ft/s, 0 gates";  // the robots' places, logged as the gate drops
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 90;
  unlink(opt.log_path.c_str());
  RunResult r = run_loamrun({"--track", "tracks/claypit", "--super-debug", "--record-audio", raw}, window_env(), opt);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = log();
  std::smatch used;
  ASSERT_TRUE(std::regex_search(text, used, std::regex("Engine sound of slot 0: @default(\\w+)\\.braap"))) << text;
  std::string engine_class = used[1];
  double factor = engine_class.back() == 'f' ? 0.5 : 1.0;
  // The engine speeds of the last seconds: steady.
  std::vector<double> rpm;
  std::regex line("Viewed engine: (\\d+) rpm");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    rpm.push_back(std::stod((*it)[1]));
  ASSERT_GE(rpm.size(), 4u) << text;
  double last = rpm.back();
  for (size_t i = rpm.size() - 3; i < rpm.size(); ++i) ASSERT_NEAR(rpm[i], last, last * 0.02) << "steady";
  double firing = last * factor / 60;

  std::string bytes = read_file(raw);
  ASSERT_EQ(bytes.size() % 1380, 0u);
  ASSERT_GT(bytes.size(), 1380u * 128 * 3) << "seconds of race";
  // The two seconds before the last half second (the robot may be leaving
  // the gate at the very end), left channel, as heard.
  bytes.resize(bytes.size() - 1380 * 64);
  const double rate = 88320;
  size_t frames = bytes.size() / 2;
  std::vector<float> left = sound_from_u8(bytes, 2, 0, frames - size_t(2 * rate));
  EXPECT_GT(sound_rms(left), 0.001) << "not silence";
  // Pulse envelope, every 8th sample: enough for rates up to a few hundred Hz.
  std::vector<float> envelope = sound_envelope(left, rate, 1), coarse;
  for (size_t i = 0; i < envelope.size(); i += 8) coarse.push_back(envelope[i]);
  double f = sound_fundamental(coarse, rate / 8, 5, 400);
  EXPECT_NEAR(f, firing, firing * 0.05) << engine_class << " at " << last << " rpm";
}

// The frame-rate measurement on the generated track: frames drawn as fast
// as they come for a second of game time, the rate printed; with each of
// the three ground texture methods the settings offer.
TEST_F(ProgramFixture, TimedemoPrintsTheRateWithEachGroundTextureMethod) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  struct Case {
    const char* method;
    const char* message;
  } cases[] = {{"Hardware/Direct", "Terrain texture rendering with framebuffer objects\n"},
               {"Hardware/Copy", "Terrain texture rendering with CopyTexSubImage\n"},
               {"Software", "Terrain texture rendering with TexSubImage\n"}};
  for (const Case& c : cases) {
    write_file(home() + "config", std::string("render_texture=") + c.method + "\n");
    unlink((home() + "lastlog.txt").c_str());
    RunOptions opt;
    opt.timeout_seconds = 120;
    RunResult r = run_loamrun({"--nosound", "--track", "tracks/claypit", "--timedemo", "1"}, window_env(), opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^timedemo: [0-9]+ frames in [0-9.]+ s = [0-9.]+ frames per second\n$")))
        << r.out;
    std::string text = unstamped(log());
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(text.find("Framebuffer error"), std::string::npos);
  }
}

namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Mean of a channel over rows y0..y1 (fractions of the height).
  // Mean of one channel over rows y0..y1 and columns x0..x1 (fractions).
  double band(double y0, double y1, int channel, double x0 = 0, double x1 = 1) const {
    double sum = 0;
    int r0 = int(y0 * height), r1 = int(y1 * height), c0 = int(x0 * width), c1 = int(x1 * width);
    for (int y = r0; y < r1; ++y)
      for (int x = c0; x < c1; ++x) sum += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)];
    return sum / double((r1 - r0) * (c1 - c0));
  }
  double spread() const {
    double mean = 0, sq = 0;
    for (uint8_t v : rgb) mean += v;
    mean /= double(rgb.size());
    for (uint8_t v : rgb) sq += (v - mean) * (v - mean);
    return std::sqrt(sq / double(rgb.size()));
  }
};

bool read_shot(const std::string& folder, const char* name, Shot& out) {
  Vfs vfs;
  vfs_set_folders(vfs, folder, folder);
  VfsFile* f = vfs_open(vfs, name, "rb");
  ImageFile im;
  bool ok = f && png_read_rgb(f, im) && im.channels == 3;
  vfs_close(f);
  out.width = im.width;
  out.height = im.height;
  out.rgb = std::move(im.pixels);
  return ok;
}

}  // namespace

// Tab walks the views on the generated track, the screenshot key takes each
// (kept in shots/ beside the test program): the rider's eye with sky above
// the horizon and ground below, the orbit, the free camera over the viewed
// rider, and the first trackside camera; each a different picture.
TEST_F(ProgramFixture, EveryViewDrawsTheTrack) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunOptions opt;
  opt.stop_when_logged = "Saved \"screenshot004.png\"";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 150;
  unlink(opt.log_path.c_str());
  std::thread keys([&] {
    for (int i = 0; i < 1200 && read_file(opt.log_path).find("Max loading delay") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i) {
      id = xdotool_window_id("^Loamrun$");
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) return;
    // Each key waits for the screenshot before it: frames are slow on a software renderer.
    auto press = [&](const char* key, int shots) {
      system(("timeout 10 xdotool windowfocus " + id + " key " + key).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      system(("timeout 10 xdotool windowfocus " + id + " key s").c_str());
      char saved[64];
      snprintf(saved, sizeof saved, "Saved \"screenshot%03d.png\"", shots);
      for (int i = 0; i < 400 && read_file(opt.log_path).find(saved) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    press("Escape", 1);  // the menu closes: the rider's eye
    press("Tab", 2);     // orbit
    press("Tab", 3);     // trackside, the free camera
    press("1", 4);       // the first trackside camera
  });
  RunResult r = run_loamrun({"--nosound", "--track", "tracks/claypit"}, window_env(), opt);
  keys.join();
  EXPECT_EQ(r.status, 0) << r.err;
  const char* names[4] = {"rider", "orbit", "trackside_free", "trackside_1"};
  Shot shots[4];
  mkdir("shots", 0755);
  for (int i = 0; i < 4; ++i) {
    char name[32];
    snprintf(name, sizeof name, "@screenshot%03d.png", i + 1);
    ASSERT_TRUE(read_shot(home(), name, shots[i])) << name << "\n" << log();
    write_file(std::string("shots/view_") + names[i] + ".png", read_file(home() + (name + 1)));
    EXPECT_GT(shots[i].spread(), 20) << names[i] << ": a picture, not a cleared screen";
  }
  // From the rider at the gate: the sky (bluer than red) above, brown ground
  // below, looked at between his arms and above his front plate, whose
  // livery may be any colour.
  EXPECT_GT(shots[0].band(0, 0.15, 2), shots[0].band(0, 0.15, 0) + 30);
  EXPECT_GT(shots[0].band(0.6, 0.75, 0, 0.25, 0.75), shots[0].band(0.6, 0.75, 2, 0.25, 0.75) + 15);
  // The views differ from one another.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      ASSERT_EQ(shots[i].rgb.size(), shots[j].rgb.size());
      double diff = 0;
      for (size_t k = 0; k < shots[i].rgb.size(); ++k) diff += std::abs(int(shots[i].rgb[k]) - int(shots[j].rgb[k]));
      EXPECT_GT(diff / double(shots[i].rgb.size()), 10) << names[i] << " and " << names[j];
    }
}

// The console driven with real keys during a race: its key opens it, typed
// lines run its commands (a display switch, the track summary file, a
// command with a bad argument), a line that is no command stays in the
// console line to be edited, and a chat line finds no server.
TEST_F(ProgramFixture, TheConsoleRunsTypedCommands) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunOptions opt;
  opt.stop_when_logged = "Not connected to server";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 90;
  unlink(opt.log_path.c_str());
  std::thread keys([&] {
    for (int i = 0; i < 600 && read_file(opt.log_path).find("Loading bikes") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i) {
      id = xdotool_window_id("^Loamrun$");
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) return;
    auto x = [](const std::string& args) {
      system(("timeout 10 xdotool " + args).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    x("windowfocus " + id + " key Escape");  // the menu start-up opens
    x("key t");                              // the chat key: the console
    // ("type" takes every word after it as text: Return goes on its own.)
    for (const char* line : {"/togglefps", "/savetrackinfo", "/fovea", "/togglefpsx"}) {
      x(std::string("type --delay 40 '") + line + "'");
      x("key Return");
    }
    x("key BackSpace Return");  // "/togglefpsx" is still there: now "/togglefps"
    x("type --delay 40 'hello there'");
    x("key Return");
  });
  RunResult r = run_loamrun({"--track", "tracks/claypit", "--lock-fps", "30"}, window_env(), opt);
  keys.join();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = unstamped(log());
  EXPECT_TRUE(in_order(text, {"FPS display ON\n", "Track info saved to claypit.trackinfo\n", "Usage: fov <degrees>\n",
                              "FPS display OFF\n", "Not connected to server\n"}))
      << text;
  std::string info = read_file(home() + "claypit.trackinfo");
  EXPECT_TRUE(std::regex_match(info, std::regex("dir=claypit\nlongname=Clay Pit MX\nfirstlap=\\d+\nnormallap=\\d+\n"
                                                "gatecount=\\d+\nhash=[0-9a-f]{40}\n")))
      << info;
}

// The race HUD during a race on the generated track, in a screenshot taken
// with the game's own key: the viewed rider's speed line and a posted
// message in the corner, the tachometer with the gear at the lower right,
// the pit board with lap and position at the lower left, the lap flag.
TEST_F(ProgramFixture, TheRaceHudShowsInAScreenshot) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunOptions opt;
  opt.stop_when_logged = "Saved \"screenshot001.png\"";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 90;
  unlink(opt.log_path.c_str());
  std::thread keys([&] {
    for (int i = 0; i < 600 && read_file(opt.log_path).find("Loading bikes") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i) {
      id = xdotool_window_id("^Loamrun$");
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) return;
    auto x = [](const std::string& args) {
      system(("timeout 10 xdotool " + args).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    x("windowfocus " + id + " key Escape");
    x("key t");
    x("type --delay 40 '/togglefps'");
    x("key Return");
    x("key Escape");  // the console closes; the message stays on screen
    x("key s");
  });
  RunResult r = run_loamrun({"--track", "tracks/claypit", "--lock-fps", "30", "--draw-speed", "1"}, window_env(), opt);
  keys.join();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string shot = home() + "screenshot001.png", ppm = dir / "shot.ppm";
  ASSERT_EQ(system(("convert '" + shot + "' '" + ppm + "'").c_str()), 0) << log();
  std::string bytes = read_file(ppm);
  int w = 0, h = 0, n = 0;
  ASSERT_EQ(sscanf(bytes.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &n), 2);
  ASSERT_GT(h, 200);
  auto px = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(bytes.data() + n + (size_t(y) * w + x) * 3); };
  // Screen units: the window's vertical half-extent is 1, x runs -aspect..aspect, y up.
  double half = h / 2.0, aspect = double(w) / h;
  auto count = [&](double x0, double y0, double x1, double y1, auto test) {
    int c = 0;
    for (int y = int((1 - y1) * half); y < int((1 - y0) * half); ++y)
      for (int x = int((x0 + aspect) * half); x < int((x1 + aspect) * half); ++x) c += test(px(x, y)) ? 1 : 0;
    return c;
  };
  auto area = [&](double dx, double dy) { return dx * dy * half * half; };
  auto grey_text = [](const unsigned char* c) { return c[0] > 150 && std::abs(c[0] - c[2]) < 30; };
  // The corner lines: "Speed - 0.00" and "FPS display ON", light grey on the sky.
  EXPECT_GT(count(-aspect, 0.3, -aspect + 0.8, 0.8, grey_text), area(0.8, 0.5) * 0.02);
  // The tachometer at the lower right (0.2334 units from its middle to its
  // edges): its dark face, and the gear in amber over its middle.
  double t = 0.2334, cx = aspect - t, cy = -1 + t;
  auto dark = [](const unsigned char* c) { return c[0] < 40 && c[1] < 40 && c[2] < 40; };
  EXPECT_GT(count(cx - t / 2, cy - t / 2, cx + t / 2, cy + t / 2, dark), area(t, t) * 0.4);
  auto amber = [](const unsigned char* c) { return c[0] > 200 && c[1] > 140 && c[2] < 90; };
  EXPECT_GT(count(cx - t / 3, cy - t / 3, cx + t / 3, cy + t / 3, amber), area(t, t) * 0.02);
  // The pit board (0.62 units wide from the lower-left corner): its orange
  // panel, and dark text on its writing area (name, lap and position).
  double b = 0.6227;
  auto orange = [](const unsigned char* c) { return c[0] > 200 && c[1] < 150 && c[2] < 60; };
  EXPECT_GT(count(-aspect + 0.05 * b, -1 + 0.2 * b, -aspect + 0.3 * b, -1 + 0.75 * b, orange), area(0.25 * b, 0.55 * b) * 0.5);
  auto ink = [](const unsigned char* c) { return c[0] < 80 && c[1] < 80 && c[2] < 80; };
  EXPECT_GT(count(-aspect + 0.37 * b, -1 + 0.55 * b, -aspect + 0.95 * b, -1 + 0.76 * b, ink), area(0.58 * b, 0.21 * b) * 0.02);
  // The lap flag: a green box under the map at the upper right.
  double map = 0.4668;
  auto green = [](const unsigned char* c) { return c[1] > 120 && c[0] < 60 && c[2] < 100; };
  EXPECT_GT(count(aspect - 0.3, 1 - map - 0.12, aspect - 0.02, 1 - map - 0.02, green), area(0.28, 0.1) * 0.3);
}

// A race on the generated track with robots on the grid: from the rider's
// eyes his arms reach down both sides of the view to the bars (the bike
// drawing's first-person body, not stand-in boxes), and every rider's bike,
// livery, gear and helmet loads. The rider's view and the line-up seen
// from behind are kept in shots/ beside the test program.
TEST_F(ProgramFixture, TheLineUpRidesDrawnBikes) {
  NEEDS_DISPLAY();
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, game()));
  RunOptions opt;
  opt.stop_when_logged = "Saved \"screenshot002.png\"";
  opt.log_path = home() + "lastlog.txt";
  opt.timeout_seconds = 150;
  unlink(opt.log_path.c_str());
  std::thread keys([&] {
    for (int i = 0; i < 1200 && read_file(opt.log_path).find("Max loading delay") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i) {
      id = xdotool_window_id("^Loamrun$");
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) return;
    auto shoot = [&](int shots) {
      system(("timeout 10 xdotool windowfocus " + id + " key s").c_str());
      char saved[64];
      snprintf(saved, sizeof saved, "Saved \"screenshot%03d.png\"", shots);
      for (int i = 0; i < 400 && read_file(opt.log_path).find(saved) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    shoot(1);  // the rider's eye, at the gate
    system(("timeout 10 xdotool windowfocus " + id + " key Tab").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    shoot(2);  // the orbit: behind him, the line-up beside him
  });
  // --timedemo closes the menu and puts seven robots beside the rider.
  RunResult r = run_loamrun({"--nosound", "--track", "tracks/claypit", "--timedemo", "60"}, window_env(), opt);
  keys.join();
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = unstamped(log());
  EXPECT_EQ(text.find("Can't load"), std::string::npos) << text;
  Shot eyes, lineup;
  ASSERT_TRUE(read_shot(home(), "@screenshot001.png", eyes)) << text;
  ASSERT_TRUE(read_shot(home(), "@screenshot002.png", lineup)) << text;
  mkdir("shots", 0755);
  write_file("shots/lineup_rider.png", read_file(home() + "screenshot001.png"));
  write_file("shots/lineup_orbit.png", read_file(home() + "screenshot002.png"));
  // Share of dark grey pixels (his gear) in a window of the picture.
  auto gear = [](const Shot& s, double x0, double x1, double y0, double y1) {
    int n = 0, hit = 0;
    for (int y = int(y0 * s.height); y < int(y1 * s.height); ++y)
      for (int x = int(x0 * s.width); x < int(x1 * s.width); ++x) {
        const uint8_t* c = &s.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3];
        int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
        ++n;
        hit += hi < 110 && hi - lo < 30;
      }
    return n ? double(hit) / n : 0;
  };
  EXPECT_GT(gear(eyes, 0, 0.04, 0.35, 0.65), 0.5);
  EXPECT_GT(gear(eyes, 0.96, 1, 0.35, 0.65), 0.5);
  EXPECT_LT(gear(eyes, 0.3, 0.7, 0.35, 0.65), 0.2);  // the way ahead is open
  EXPECT_GT(lineup.spread(), 20);
}
