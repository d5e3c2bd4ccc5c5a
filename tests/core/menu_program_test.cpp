// The game driven from its menus by real X input (keys and the mouse sent
// through XTest by xdotool), as a player would drive it: a new player's
// first race against robots and its playback, a suspension slider, a
// control rebound by pressing a key, a bike and its looks picked from their
// lists before a time trial, and a points series entered event by event to
// its final standings. What the player changed is read back from the files
// the program writes (settings, demo, standings); screens are looked at
// through screenshots of the X display. Needs a display: runs under xvfb-run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <thread>

#include "race/series.h"
#include "settings/settings.h"
#include "test_util.h"
#include "track/track_list.h"
#include "ui/menu.h"

extern char** environ;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool have_display() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

// The generated game data, made once for every test here.
struct MenuProgram : ::testing::Test {
  static TempDir* data;
  static void SetUpTestSuite() {
    if (!have_display()) return;
    data = new TempDir;
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, data->path));
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }

  TempDir work;
  std::string game;       // the game data started on ("" the shared generated folder)
  pid_t pid = -1;
  std::string window;     // X window id
  int width = 0, height = 0;  // its size
  int left = 0, top = 0;      // where it sits on the screen

  std::string home() { return work / "xdg/Loamrun/"; }
  std::string log() { return read_file(home() + "lastlog.txt"); }
  std::string config() { return read_file(home() + "config"); }

  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the game (a settings file first when given, and more options)
  // and waits until it shows its first screen.
  void start(const std::string& settings = "", const std::string& option = "") {
    if (!settings.empty()) write_file(home() + "config", settings);
    // The log of an earlier run must not answer for this one.
    unlink((home() + "lastlog.txt").c_str());
    window.clear();
    // Mesa's software renderer leaves allocations made by code it compiled
    // at run time, which no suppression can name: a sanitizer build of the
    // game keeps its address and undefined-behaviour checks, not the leak check.
    std::vector<std::string> env_s = {"LR_HOME=" + (game.empty() ? data->path : game), "XDG_DATA_HOME=" + work / "xdg",
                                      std::string("DISPLAY=") + getenv("DISPLAY"),
                                      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      std::string key = v.substr(0, v.find('='));
      if (key != "LR_HOME" && key != "XDG_DATA_HOME" && key != "DISPLAY" && key != "ASAN_OPTIONS" &&
          key.rfind("KELP_", 0) != 0)
        env_s.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = LOAMRUN_BIN, nosound = "--nosound", extra = option, out = work / "out.txt";
    char* argv[] = {bin.data(), nosound.data(), extra.empty() ? nullptr : extra.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_TRUE(wait_logged("Shader programs in use", 60)) << log();
    pause_ms(2000);  // the fonts, the title and the first frames
    XWindowPlace place;
    ASSERT_TRUE(xdotool_window_place("^Loamrun$", place)) << place.id;
    window = place.id;
    width = place.width;
    height = place.height;
    left = place.left;
    top = place.top;
    xdo("windowfocus --sync " + window);
  }

  bool wait_logged(const std::string& text, int seconds, int times = 1) {
    for (int i = 0; i < seconds * 10; ++i, pause_ms(100))
      if (count_logged(text) >= times) return true;
    return false;
  }
  int count_logged(const std::string& text) {
    std::string l = log();
    int n = 0;
    for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
    return n;
  }

  void xdo(const std::string& args) {
    ASSERT_EQ(system(("timeout 20 xdotool " + args).c_str()), 0) << args;
  }
  // Keys pressed one after the other, each given time to reach the menus.
  void keys(const std::string& names) {
    xdo("key --delay 150 " + names);
    pause_ms(400);
  }
  void repeat(const char* name, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += std::string(name) + " ";
    keys(all);
  }
  // The pointer to a window pixel, then (after the menus have seen it move) a click.
  void click_at(int x, int y) {
    xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    pause_ms(400);
    xdo("click 1");
    pause_ms(400);
  }

  // Where the menus put a row of a screen in this window. The lists hold
  // entries enough for the rows clicked here: five in the choice list (the
  // choices of a gate), a demo, a series.
  MenuRowBox row_box(int screen, int row) {
    static Settings settings;
    settings_defaults(settings);
    TrackList tracks;
    tracks.tracks = {{"tracks/claypit", "Clay Pit MX"}, {"tracks/sandhill", "Sand Hill MX"}};
    SeriesBook series;
    series.list.resize(1);
    std::vector<std::string> demos = {"default", "second"};
    MenuState m;
    m.list_screen = MENU_SCREEN_NEW_RACE;
    m.list_row = 7;  // "Gate 1"
    int s = screen, cursor = 0;
    MenuContext c;
    c.screen = &s;
    c.cursor = &cursor;
    c.settings = &settings;
    c.tracks = &tracks;
    c.series = &series;
    c.demo_names = &demos;
    c.width = width;
    c.height = height;
    MenuRowBox box = menu_layout(m, c).rows[size_t(row)];
    EXPECT_TRUE(box.shown) << screen << " " << row;
    return box;
  }
  void click_row(int screen, int row) {
    MenuRect r = row_box(screen, row).rect;
    click_at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // A screenshot of the display, kept in LR_TEST_SHOTS when that names a folder.
  std::string shot(const std::string& name) {
    std::string path = work / (name + ".png");
    EXPECT_EQ(system(("import -window root '" + path + "'").c_str()), 0);
    if (const char* keep = getenv("LR_TEST_SHOTS"))
      if (system(("cp '" + path + "' '" + keep + "/" + name + ".png'").c_str()) != 0) ADD_FAILURE() << keep;
    return path;
  }
  // Mean and spread of the grey level, 0..1, over a window rectangle of a screenshot.
  std::pair<double, double> look(const std::string& png, const MenuRect& r) {
    std::string cmd = "convert '" + png + "' -crop " + std::to_string(r.right - r.left) + "x" +
                      std::to_string(r.bottom - r.top) + "+" + std::to_string(left + r.left) + "+" +
                      std::to_string(top + r.top) +
                      " -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info:";
    CommandRun c = run_command(cmd);
    double mean = -1, spread = -1;
    sscanf(c.out.c_str(), "%lf %lf", &mean, &spread);
    return {mean, spread};
  }
  // How many pixels of a window rectangle of a screenshot are strongly red.
  int red_pixels(const std::string& png, const MenuRect& r) {
    std::string cmd = "convert '" + png + "' -crop " + std::to_string(r.right - r.left) + "x" +
                      std::to_string(r.bottom - r.top) + "+" + std::to_string(left + r.left) + "+" +
                      std::to_string(top + r.top) +
                      " +repage -fx '(r>0.5&&g<0.3&&b<0.3)?1:0' -format '%[fx:round(mean*w*h)]' info:";
    return atoi(run_command(cmd).out.c_str());
  }
  // The row under the cursor is lit, the next one not; both hold text.
  void expect_focus(const std::string& png, int screen, int focused, int other) {
    auto [lit, lit_text] = look(png, row_box(screen, focused).rect);
    auto [dim, dim_text] = look(png, row_box(screen, other).rect);
    EXPECT_GT(lit, 0.6) << png;
    EXPECT_GT(lit, dim + 0.2) << png;
    EXPECT_GT(lit_text, 0.05) << png;  // dark letters on the light box
    EXPECT_GT(dim_text, 0.03) << png;  // light letters on the dark one
  }

  // From a menu screen (Esc closes it) or while riding: Esc opens the main
  // menu, "Quit", any key. The program ends on its own with status 0.
  void quit(bool riding = false) {
    if (!riding) keys("Escape");
    keys("Escape");
    repeat("Down", 8);
    keys("Return");
    keys("x");
    int status = -1;
    for (int i = 0; i < 300; ++i, pause_ms(100))
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
    ASSERT_EQ(pid, -1) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
};
TempDir* MenuProgram::data = nullptr;

TEST_F(MenuProgram, ANewPlayerRacesThreeRobotsOnTheSecondTrack) {
  start();  // no settings file: the first run of a new player
  std::string title = shot("menu_main");
  expect_focus(title, MENU_SCREEN_MAIN, 0, 1);

  keys("Return");  // "New Race"
  std::string race = shot("menu_new_race");
  expect_focus(race, MENU_SCREEN_NEW_RACE, 0, 1);
  repeat("Down", 2);
  keys("Return");  // "Track" opens the list
  shot("menu_choose_track");
  click_row(MENU_SCREEN_CHOICE_LIST, 3);  // the second track
  // Record Demo, so that the ride can be looked at afterwards.
  repeat("Down", 3);
  keys("Right");
  // Of the five robots of the default line-up, gates 18 and 19 are emptied.
  repeat("Down", 21);
  keys("Left Left Down Left Left");
  shot("menu_new_race_set");
  click_row(MENU_SCREEN_NEW_RACE, 1);  // "Start"
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  // The gate drops 13 to 15 s after the load; the robots ride for some seconds.
  pause_ms(24000);
  shot("race_running");
  keys("Escape");  // the main menu over the race
  shot("race_menu");
  quit();
  std::string cfg = config();
  EXPECT_NE(cfg.find("track=tracks/sandhill\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("record=Yes\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("slot17=Empty\nslot18=Empty\nslot19=Human\nslot20=Robot\nslot21=Robot\nslot22=Robot\n"),
            std::string::npos)
      << cfg;

  // The recorded race: three robots and the player at the gate; the robots
  // ride away from it (once the program has its auto pilot), the player (no
  // keys pressed) stays.
  std::string demo = home() + "demos/default.lrdemo";
  ASSERT_TRUE(file_exists(demo));
  CommandRun play = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                                "' " LR_SIM_BIN " --play '" + demo + "' 2>&1");
  ASSERT_EQ(play.status, 0) << play.out;
  std::map<int, std::pair<double, double>> grid;
  std::regex grid_line("grid (\\d+): ([-0-9.]+) ([-0-9.]+)");
  for (std::sregex_iterator i(play.out.begin(), play.out.end(), grid_line), end; i != end; ++i)
    grid[std::stoi((*i)[1])] = {std::stod((*i)[2]), std::stod((*i)[3])};
  EXPECT_EQ(grid.size(), 4u) << play.out;
  // The race's random start differs run to run: now and then a robot is
  // knocked down in the first turn and is still finding its way back, so
  // most robots must be well away and every one must have left its gate.
  int rode = 0, left = 0;
  std::regex rider_line("rider (\\d+) [^:]*: at ([-0-9.]+) [-0-9.]+ ([-0-9.]+)");
  for (std::sregex_iterator i(play.out.begin(), play.out.end(), rider_line), end; i != end; ++i) {
    auto at = grid.find(std::stoi((*i)[1]));
    if (at == grid.end()) continue;
    double moved = std::hypot(std::stod((*i)[2]) - at->second.first, std::stod((*i)[3]) - at->second.second);
    rode += moved > 50;
    left += moved > 5;
  }
#ifdef LR_ROBOTS_RIDE
  EXPECT_GE(rode, 2) << play.out;
  EXPECT_GE(left, 3) << play.out;
#else
  EXPECT_EQ(rode, 0) << play.out;  // no auto pilot yet: the robots wait at the gate
#endif

  // The next start offers the recording on the Playback Race screen; a
  // click on it plays it back.
  start();
  keys("Down Return");  // "Playback Race"
  std::string playback = shot("menu_playback");
  expect_focus(playback, MENU_SCREEN_PLAYBACK, 0, 1);
  click_row(MENU_SCREEN_PLAYBACK, 3);
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  EXPECT_EQ(log().find("Can't play demo"), std::string::npos) << log();
  pause_ms(3000);
  shot("playback_running");
  quit(true);
}

// A race of robots recorded by lr-sim, played back in the game from the
// command line and skipped towards its end with the skip key: once the
// winner is home the results table stands in the middle of the screen,
// white text on a dark backdrop.
TEST_F(MenuProgram, ARecordedRaceSkippedToItsEndShowsTheResults) {
  CommandRun race = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                                "' " LR_SIM_BIN " --riders 4 --laps 1 --record tracks/claypit 2>&1");
  ASSERT_EQ(race.status, 0) << race.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(race.out, m, std::regex("(\\d+) tics in"))) << race.out;
  int seconds = std::stoi(m[1]) / 128;
  std::string demo = work / "race.lrdemo";
  ASSERT_EQ(rename((home() + "demos/default.lrdemo").c_str(), demo.c_str()), 0);

  start("video_mode=Windowed\nxres=800\nyres=600\n", demo);
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  EXPECT_EQ(log().find("Can't play demo"), std::string::npos) << log();
  keys("Escape");  // the menu shown over the playback
  std::string early = shot("playback_start");
  // A second a press; the last seconds play at their own pace.
  for (int done = 0; done < seconds - 4; done += 25) repeat("slash", std::min(25, seconds - 4 - done));
  pause_ms(6000);
  std::string end = shot("playback_results");
  quit(true);

  // The table's middle rows: a dark backdrop (the scene under 60% black)
  // with white letters on it, darker than the same place at the start (the
  // sky and the caption over the track).
  auto box = [&](double x0, double y0, double x1, double y1) {
    auto px = [&](double x) { return int(width / 2 + x * height / 2); };
    auto py = [&](double y) { return int(height / 2 - y * height / 2); };
    return MenuRect{px(x0), py(y1), px(x1), py(y0)};
  };
  MenuRect table = box(-0.6, -0.15, 0.6, 0.2);
  auto white_share = [&](const std::string& png) {
    std::string cmd = "convert '" + png + "' -crop " + std::to_string(table.right - table.left) + "x" +
                      std::to_string(table.bottom - table.top) + "+" + std::to_string(left + table.left) + "+" +
                      std::to_string(top + table.top) +
                      " -colorspace gray -threshold 85% -format '%[fx:mean]' info:";
    return std::stod(run_command(cmd).out);
  };
  auto [dark, spread] = look(end, table);
  auto [light, early_spread] = look(early, table);
  EXPECT_LT(dark, 0.4) << end;
  EXPECT_LT(dark, light - 0.1) << end << " " << early;
  EXPECT_GT(white_share(end), 0.005) << end;
  EXPECT_GT(spread, 0.1) << end;
}

TEST_F(MenuProgram, SuspensionSlidersReachTheSettingsFile) {
  start("video_mode=Windowed\nxres=800\nyres=600\n");
  repeat("Down", 5);
  keys("Return");  // "Bike Setup"
  shot("menu_bike_setup");
  keys("Down Return");  // "Suspension and Gearing"
  std::string suspension = shot("menu_suspension");
  expect_focus(suspension, MENU_SCREEN_SUSPENSION, 0, 1);
  repeat("Down", 6);  // "Fork Preload"
  keys("Right Right Right");
  // "Fork Spring Rate" clicked at its bar's left end: the minimum.
  MenuRowBox spring = row_box(MENU_SCREEN_SUSPENSION, 5);
  click_at(spring.bar_left, (spring.rect.top + spring.rect.bottom) / 2);
  // "Rider Mass Distribution" dragged to its bar's right end: the maximum.
  MenuRowBox mass = row_box(MENU_SCREEN_SUSPENSION, 20);
  int y = (mass.rect.top + mass.rect.bottom) / 2;
  xdo("mousemove --window " + window + " " + std::to_string(mass.bar_left + 2) + " " + std::to_string(y));
  pause_ms(300);
  xdo("mousedown 1");
  pause_ms(300);
  xdo("mousemove --window " + window + " " + std::to_string(mass.bar_right + 5) + " " + std::to_string(y));
  pause_ms(400);
  xdo("mouseup 1");
  pause_ms(300);
  shot("menu_suspension_changed");
  quit();
  std::string cfg = config();
  EXPECT_NE(cfg.find("fork_preload_adjustment=53.000000\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("fork_spring_rate_adjustment=0.000000\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("rider_mass_distribution=0.500000\n"), std::string::npos) << cfg;
}

TEST_F(MenuProgram, ThrottleIsReboundByPressingAKey) {
  start("video_mode=Windowed\nxres=800\nyres=600\n");
  repeat("Down", 7);
  keys("Return");  // "Customize Controls"
  keys("Down Return");  // "Throttle": press a key
  std::string capturing = shot("menu_controls_capture");
  expect_focus(capturing, MENU_SCREEN_CONTROLS, 1, 2);
  keys("q");
  pause_ms(600);  // the key is bound once nothing else moved for a quarter second
  shot("menu_controls_bound");
  quit();
  std::string cfg = config();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cfg, m, std::regex("\nthrottle_key=\\(k\\)([^\n]*)\n"))) << cfg;
  EXPECT_TRUE(m[1] == "q" || m[1] == "Q") << m[1];
}

TEST_F(MenuProgram, ABikeAndItsLooksArePickedFromTheirListsBeforeATimeTrial) {
  start("video_mode=Windowed\nxres=800\nyres=600\n");
  repeat("Down", 5);
  keys("Return");  // "Bike Setup"
  repeat("Down", 3);
  keys("c r f");  // "Bike": typing picks the next bike whose name holds "crf"
  shot("menu_bike_typed");
  // "Bike Graphics": the list of the new bike's liveries, its third entry clicked.
  repeat("Down", 5);
  keys("Return");
  std::string liveries = shot("menu_choose_bike_graphics");
  expect_focus(liveries, MENU_SCREEN_CHOICE_LIST, 0, 1);
  click_row(MENU_SCREEN_CHOICE_LIST, 4);
  // "Riding Gear": a click anywhere on the row opens its list.
  click_row(MENU_SCREEN_BIKE_SETUP, 6);
  shot("menu_choose_riding_gear");
  click_row(MENU_SCREEN_CHOICE_LIST, 3);
  std::string bike = shot("menu_bike_chosen");
  expect_focus(bike, MENU_SCREEN_BIKE_SETUP, 0, 1);  // back on the first row

  // Esc leaves the menus, Esc brings the main menu: "Time Trial", "Start".
  keys("Escape Escape");
  repeat("Down", 3);
  keys("Return");
  shot("menu_time_trial");
  click_row(MENU_SCREEN_TIME_TRIAL, 1);
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  pause_ms(2000);
  shot("time_trial_running");
  quit(true);
  std::string cfg = config();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cfg, m, std::regex("\nbike=([^\n]*)\n"))) << cfg;
  EXPECT_NE(m[1].str().find("crf"), std::string::npos) << m[1];
  EXPECT_NE(cfg.find("\nbike_texture=team\n"), std::string::npos) << cfg;  // default, black, team, vintage
  EXPECT_NE(cfg.find("\nrider_texture=blaze\n"), std::string::npos) << cfg;   // default, blaze, forest, navy
}

// Entered events count the race as it stood when another track is loaded
// or the game ends: nobody rides here, so the robots are placed in running
// order and the player not at all. Three events over two starts of the game
// run the series to its final standings.
TEST_F(MenuProgram, APointsSeriesRunsEventByEventToItsStandings) {
  start("video_mode=Windowed\nxres=800\nyres=600\n", "--debug");
  keys("Down Down Return");  // "Points Series"
  std::string list = shot("menu_series");
  expect_focus(list, MENU_SCREEN_SERIES, 0, 2);
  click_row(MENU_SCREEN_SERIES, 2);  // "Loam Cup"
  std::string event = shot("menu_series_event");
  expect_focus(event, MENU_SCREEN_SERIES_EVENT, 0, 1);
  keys("Down Return");  // "Enter Next Event"
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  EXPECT_TRUE(wait_logged("Loading '@tracks/claypit'", 1)) << log();
  pause_ms(2000);
  // A new race ends the entered event.
  keys("Escape Return");  // "New Race"
  keys("Down Return");    // "Start"
  ASSERT_TRUE(wait_logged("Max loading delay", 60, 2)) << log();
  std::string standings_file = home() + "series/loam_cup.series_standings";
  std::string after_one = read_file(standings_file);
  std::regex event_line("([1-5]) ([1-5]) ([1-5]) ([1-5]) ([1-5]) 6 \n");
  EXPECT_TRUE(std::regex_match(after_one, event_line)) << after_one;

  keys("Escape Down Down Return");  // "Points Series"
  keys("Down Return");              // the series: "Prev Page" is skipped on the first page
  shot("menu_series_event_run");
  keys("Down Return");              // the second moto
  ASSERT_TRUE(wait_logged("Max loading delay", 60, 3)) << log();
  pause_ms(2000);
  quit(true);  // the game's end ends the event
  std::string after_two = read_file(standings_file);
  EXPECT_EQ(after_two.substr(0, after_one.size()), after_one);
  EXPECT_TRUE(std::regex_match(after_two.substr(after_one.size()), event_line)) << after_two;

  // The next start reads the standings: the next event is the final at
  // Sand Hill, and the game's end closes the series.
  start("", "--debug");
  keys("Down Down Return Down Return");
  std::string standings = shot("menu_series_standings");
  expect_focus(standings, MENU_SCREEN_SERIES_EVENT, 0, 1);
  keys("Down Return");
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  EXPECT_TRUE(wait_logged("Loading '@tracks/sandhill'", 1)) << log();
  pause_ms(2000);
  quit(true);
  std::string after_three = read_file(standings_file);
  EXPECT_EQ(after_three.substr(0, after_two.size()), after_two);
  EXPECT_TRUE(std::regex_match(after_three.substr(after_two.size()), event_line)) << after_three;

  // All three run: the event screen shows the final standings and entering
  // another event does nothing.
  start("", "--debug");
  keys("Down Down Return Down Return");
  shot("menu_series_final");
  keys("Down Return");
  pause_ms(1500);
  EXPECT_EQ(count_logged("Max loading delay"), 0) << log();
  quit();
  EXPECT_EQ(read_file(standings_file), after_three);
}

// The game data as scripts/run.sh leaves it, with a race of robots on
// each track: the Playback Race screen offers them by name, and a click on
// the second plays Sand Hill's.
TEST_F(MenuProgram, ThePlaybackScreenOffersTheRobotsRaceOfEveryTrack) {
  game = work / "game";
  ASSERT_EQ(run_command("cp -a '" + data->path + "' '" + game + "'").status, 0);
  CommandRun made = run_command("bash " LR_SOURCE_DIR "/scripts/make-demos.sh '" + game + "' " LR_SIM_BIN " 2>&1");
  ASSERT_EQ(made.status, 0) << made.out;
  start("video_mode=Windowed\nxres=800\nyres=600\n", "--debug");
  EXPECT_TRUE(wait_logged("demos/claypit_robots.lrdemo -> claypit_robots\n", 1)) << log();
  EXPECT_TRUE(wait_logged("demos/sandhill_robots.lrdemo -> sandhill_robots\n", 1)) << log();
  keys("Down Return");  // "Playback Race"
  std::string playback = shot("menu_playback_robots");
  expect_focus(playback, MENU_SCREEN_PLAYBACK, 0, 1);
  // Two names, one a row.
  EXPECT_GT(look(playback, row_box(MENU_SCREEN_PLAYBACK, 3).rect).second, 0.03) << playback;
  EXPECT_GT(look(playback, row_box(MENU_SCREEN_PLAYBACK, 4).rect).second, 0.03) << playback;
  click_row(MENU_SCREEN_PLAYBACK, 4);
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  EXPECT_TRUE(wait_logged("Playing demo '@demos/sandhill_robots.lrdemo': tracks/sandhill, 8 riders\n", 1)) << log();
  EXPECT_TRUE(wait_logged("Loading '@tracks/sandhill'", 1)) << log();
  pause_ms(3000);
  shot("playback_robots_running");
  quit(true);
}

// A time trial rides against the ghost of the fastest lap kept in the
// track's folder of the home folder: the attempt begins with a run-up to
// the line, and as the rider crosses it the ghost sets off from there, a
// second rider in the standings across the top. The run-up is made short
// and straight here (two checkpoints on the approach to the line, in the
// home folder's copy of the gates), so that the throttle brings the rider
// over the line, and a checkpoint straight on past the line keeps the lap's
// rider (and so the ghost) riding ahead before it turns off for the rest of
// the lap. The rider creeps over the line and brakes: the ghost, a red bike
// where the rider's own is blue, rides away in front of him. The run-up
// must not take the kept lap's place.
TEST_F(MenuProgram, ATimeTrialRidesAgainstTheGhostOfTheFastestLap) {
  std::string gates = read_file(data->path + "/tracks/claypit/timing_gates");
  size_t first = gates.find("firstlap:");
  ASSERT_NE(first, std::string::npos) << gates;
  gates = gates.substr(0, first) +
          "19.0 [115.3 11.6 379.7] [0.22 0.0 -0.975]\n19.0 [124.1 14.0 339.5] [0.17 0.0 -0.985]\n"
          "19.0 [139.0 9.0 200.0] [0.0 0.0 -1.0]\n"
          "firstlap:\n0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 18 19 17\n"
          "normallap:\n20 " + gates.substr(gates.find("normallap:") + 11);
  write_file(home() + "tracks/claypit/timing_gates", gates);
  // The fastest lap, ridden in a time trial by lr-sim's helper through the
  // game's recorder: the run-up is kept first, then the first whole lap.
  CommandRun lap = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                               "' " LR_SIM_BIN " --time-trial --seconds 700 --quiet tracks/claypit 2>&1");
  ASSERT_EQ(lap.status, 0) << lap.out;
  std::string fastlap = home() + "tracks/claypit/fastlap.lrdemo";
  std::string kept = read_file(fastlap);
  ASSERT_GT(kept.size(), 200000u) << lap.out;  // a whole lap, not the run-up
  unlink((home() + "tracks/claypit/lastlap.lrdemo").c_str());

  start("video_mode=Windowed\nxres=800\nyres=600\ntrack=tracks/claypit\n", "--hidden-pause");
  repeat("Down", 3);
  keys("Return");  // "Time Trial"
  keys("Down Return");  // "Start"
  ASSERT_TRUE(wait_logged("Max loading delay", 60)) << log();
  pause_ms(1500);
  std::string run_up = shot("time_trial_run_up");
  // The standings' second place: empty on the run-up, the ghost's entry
  // once over the line.
  MenuRect second{220, 2, 420, 18};
  EXPECT_LT(look(run_up, second).second, 0.05) << run_up;

  // From here the race goes on tic by tic under the step key, so what the
  // pictures show follows the race's time, not how busy the machine is
  // (the ghost rides off at its own speed while a screenshot is taken).
  xdo("key Pause");
  auto step = [&](int tics) {
    std::string presses = "key --delay 2";
    for (int i = 0; i < tics; ++i) presses += " period";
    xdo(presses);
    pause_ms(200);
  };
  // Under way, then short bursts of throttle, each followed by a second of
  // rolling, until the ghost is there: over the line slowly, so that the
  // ghost (as fast as it crossed the line) sets off ahead.
  xdo("keydown x");
  step(256);
  xdo("keyup x");
  std::string over;
  for (int i = 0; i < 60; ++i) {
    over = shot("time_trial_over");
    if (look(over, second).second > 0.1) break;
    xdo("keydown x");
    step(32);
    xdo("keyup x");
    step(128);
  }
  EXPECT_GT(look(over, second).second, 0.1) << over;
  xdo("keydown c v");
  // The ghost in the view ahead, above the tank and between the grips'
  // red ends: close at first, soon small as it rides off.
  std::vector<std::string> riding_off = {over};
  for (int i = 0; i < 10; ++i) {
    step(8);
    riding_off.push_back(shot("time_trial_ghost_" + std::to_string(i)));
  }
  MenuRect ahead{210, 100, 590, 470};
  int most = 0;
  std::string closest;
  for (const std::string& s : riding_off)
    if (int n = red_pixels(s, ahead); n > most) most = n, closest = s;
  step(384);
  std::string gone = shot("time_trial_ghost_gone");
  xdo("keyup c v");
  xdo("key Pause");
  EXPECT_GT(most, 150) << closest;
  EXPECT_LT(red_pixels(gone, ahead), 60) << gone;  // the red was the ghost's, not the track's
  keys("Tab");
  shot("time_trial_ghost_behind");
  EXPECT_EQ(read_file(fastlap), kept);
  quit(true);
}

}  // namespace
