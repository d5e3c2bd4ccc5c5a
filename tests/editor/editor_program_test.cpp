// The track editor driven by real X input (keys and the mouse sent through
// XTest by xdotool) as a track maker would: on a copy of Clay Pit, Escape
// closes the menu, Tab shows the Editor view, a hill is raised on the main
// straight, a billboard copied, a tile painted, a gradient drawn, shaped
// and painted, and the track saved. lr-trackcheck then finds the changes
// and no warnings, and lr-sim's helper rides over the new hill. Screenshots
// of the modes in use are kept in LR_TEST_SHOTS when that names a folder.
// Needs a display: runs under xvfb-run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "editor/editor.h"
#include "test_util.h"
#include "track/terrain.h"
#include "vfs/vfs.h"

extern char** environ;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool have_display() {
  const char* d = getenv("DISPLAY");
  return d && *d;
}

// Where things are on Clay Pit (world feet).
constexpr float hill_x = 340, hill_z = 128;       // on the way from the first start gate to checkpoint 0
constexpr float flag_x = 311.767938f, flag_z = 105.221878f;  // a feather flag's billboard
constexpr float copy_x = 330, copy_z = 200;       // grass, clear of other billboards
constexpr float tile_x = 400, tile_z = 220;       // a grass tile
constexpr int dirt = 1;                           // Clay Pit's plain dirt surface

struct EditorProgram : ::testing::Test {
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
  pid_t pid = -1;
  std::string window;
  int width = 0, height = 0;
  int left = 0, top = 0;  // where the window sits on the screen
  // The Editor view's centre and span as the keys leave them.
  float cx = 512, cz = 512, span = 512;

  std::string home() { return work / "xdg/Loamrun/"; }
  std::string track(const std::string& file) { return home() + "tracks/claycopy/" + file; }
  std::string log() { return read_file(home() + "lastlog.txt"); }

  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  bool wait_logged(const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 10; ++i, pause_ms(100))
      if (log().find(text) != std::string::npos) return true;
    return false;
  }
  void xdo(const std::string& args) { ASSERT_EQ(system(("timeout 20 xdotool " + args).c_str()), 0) << args; }
  void keys(const std::string& names) {
    xdo("key --delay 150 " + names);
    pause_ms(400);
  }
  std::string shot(const std::string& name) {
    std::string path = work / (name + ".png");
    EXPECT_EQ(system(("import -window root '" + path + "'").c_str()), 0);
    if (const char* keep = getenv("LR_TEST_SHOTS"))
      if (system(("cp '" + path + "' '" + keep + "/" + name + ".png'").c_str()) != 0) ADD_FAILURE() << keep;
    return path;
  }

  void start(const std::vector<std::string>& args) {
    unlink((home() + "lastlog.txt").c_str());
    std::vector<std::string> env_s = {"LR_HOME=" + data->path, "XDG_DATA_HOME=" + work / "xdg",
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
    std::vector<std::string> words = {LOAMRUN_BIN, "--nosound"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string out = work / "out.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_EQ(posix_spawn(&pid, words[0].c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_TRUE(wait_logged("Max loading delay", 120)) << log();
    pause_ms(2000);
    XWindowPlace place;
    ASSERT_TRUE(xdotool_window_place("^Loamrun$", place)) << place.id;
    window = place.id;
    width = place.width;
    height = place.height;
    left = place.left;
    top = place.top;
    xdo("windowfocus --sync " + window);
  }

  // The window pixel over a world position in the Editor view.
  void pixel(float x, float z, int& px, int& py) {
    px = width / 2 + int(std::lround((x - cx) / span * float(height)));
    py = height / 2 + int(std::lround((z - cz) / span * float(height)));
  }
  void move_to(float x, float z) {
    int px, py;
    pixel(x, z, px, py);
    xdo("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
    pause_ms(300);
  }
  // A press held for a while: the tic after a press paints, a press and
  // release inside one tic would not.
  void hold_at(float x, float z, int ms) {
    move_to(x, z);
    xdo("mousedown 1");
    pause_ms(ms);
    xdo("mouseup 1");
    pause_ms(300);
  }
  void click_at(float x, float z) { hold_at(x, z, 150); }
  // The middle of a panel line (its index among the panel's lines).
  void click_panel_line(int line) {
    float unit = float(height) / EDITOR_PANEL_UNITS;
    int px = int(5 * unit), py = int((0.25f + 1.5f * float(line) + 0.75f) * unit);
    xdo("mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py));
    pause_ms(300);
    xdo("click 1");
    pause_ms(300);
  }
  // Mean grey level (0..1) of a panel line's box in a screenshot.
  double line_grey(const std::string& png, int line) {
    float unit = float(height) / EDITOR_PANEL_UNITS;
    int x0 = int(1 * unit), x1 = int(19 * unit);
    int y0 = int((0.25f + 1.5f * float(line) + 0.3f) * unit), y1 = int((0.25f + 1.5f * float(line) + 1.2f) * unit);
    std::string cmd = "convert '" + png + "' -crop " + std::to_string(x1 - x0) + "x" + std::to_string(y1 - y0) + "+" +
                      std::to_string(left + x0) + "+" + std::to_string(top + y0) +
                      " -colorspace gray -format '%[fx:mean]' info:";
    return atof(run_command(cmd).out.c_str());
  }
  // The lit row is the current mode's; the next row is not lit.
  void expect_mode_lit(const std::string& png, int mode) {
    double lit = line_grey(png, mode), other = line_grey(png, mode == EDITOR_DECALS ? mode - 1 : mode + 1);
    EXPECT_GT(lit, 0.55) << png;
    EXPECT_GT(lit, other + 0.25) << png;
  }
  // White pixels (the brush outline) in a square about a world position.
  int white_pixels(const std::string& png, float x, float z, int half) {
    int px, py;
    pixel(x, z, px, py);
    std::string cmd = "convert '" + png + "' -crop " + std::to_string(2 * half) + "x" + std::to_string(2 * half) + "+" +
                      std::to_string(left + px - half) + "+" + std::to_string(top + py - half) +
                      " +repage -fx '(r>0.9&&g>0.9&&b>0.9)?1:0' -format '%[fx:round(mean*w*h)]' info:";
    return atoi(run_command(cmd).out.c_str());
  }
  void key_over_map(const std::string& names) {
    move_to(cx + span / 4, cz);
    keys(names);
  }

  void quit() {
    keys("Escape");
    for (int i = 0; i < 8; ++i) keys("Down");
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
TempDir* EditorProgram::data = nullptr;

bool load_terrain(Terrain& t, const std::string& home, const std::string& game, const std::string& folder) {
  Vfs vfs;
  vfs_set_folders(vfs, home, game);
  vfs_file_list(vfs);
  TerrainLoadParams p;
  p.folder = folder;
  bool ok = terrain_load(t, vfs, p);
  vfs_shutdown(vfs);
  return ok;
}

TEST_F(EditorProgram, ATrackMakerShapesSavesAndRidesACopyOfClayPit) {
  // The copy: Clay Pit's files under a name of its own in the home folder.
  ASSERT_EQ(system(("mkdir -p '" + home() + "tracks/claycopy' && cp -a '" + data->path + "/tracks/claypit/.' '" +
                    home() + "tracks/claycopy/'")
                       .c_str()),
            0);
  write_file(track("desc"), "Clay Copy\n");
  start({"--editor", "--track", "tracks/claycopy"});
  keys("Escape");  // the menu closes
  keys("Tab");     // the rider's view becomes the Editor view
  key_over_map("Left Up Up");
  cx = 384;
  cz = 256;

  // Raise (mode 0 after a load): a hill on the main straight.
  hold_at(hill_x, hill_z, 1200);
  std::string raise = shot("editor_raise");
  expect_mode_lit(raise, EDITOR_RAISE);
  // The brush's two circles about the pointer, none far from it.
  float outer = 64.0f / float(height) * span;  // Radius 64 pixels
  EXPECT_GT(white_pixels(raise, hill_x, hill_z, 64 + 4), 200);
  EXPECT_EQ(white_pixels(raise, hill_x + 2 * outer, hill_z, 10), 0);

  // Billboards: pick a flag, then a press on an empty spot places its copy.
  click_panel_line(EDITOR_BILLBOARDS);
  click_at(flag_x, flag_z);
  click_at(copy_x, copy_z);
  expect_mode_lit(shot("editor_billboards"), EDITOR_BILLBOARDS);

  // Tilemap Edit: dirt painted onto a grass tile.
  click_panel_line(EDITOR_TILEMAP);
  {
    float unit = float(height) / EDITOR_PANEL_UNITS;
    int py = int((0.25f + 1.5f * 24 + 0.75f) * unit);  // the "Tile" row, after the two information lines
    xdo("mousemove --window " + window + " " + std::to_string(int(5 * unit)) + " " + std::to_string(py));
    pause_ms(300);
    keys("Right");
  }
  hold_at(tile_x, tile_z, 400);
  expect_mode_lit(shot("editor_tilemap"), EDITOR_TILEMAP);

  // A gradient: made, its end dragged, a point raised in its profile, then painted.
  key_over_map("7");
  click_panel_line(24);  // "New Gradient": from the view's centre, 50 long
  move_to(cx + 50, cz);
  xdo("mousedown 1");
  pause_ms(200);
  move_to(cx + 60, cz + 30);
  pause_ms(200);
  xdo("mouseup 1");
  pause_ms(300);
  shot("editor_gradient_placement");
  key_over_map("8");
  move_to(cx + 30, cz - 5);
  xdo("mousedown 1");
  pause_ms(200);
  move_to(cx + 30, cz - 12);
  pause_ms(300);
  xdo("mouseup 1");
  pause_ms(300);
  expect_mode_lit(shot("editor_gradient_edit"), EDITOR_GRADIENT_EDIT);
  key_over_map("3");
  hold_at(cx + 30, cz + 60, 500);
  shot("editor_gradient_paint");

  // The other modes, looked at.
  key_over_map("9");
  shot("editor_timing_gate");
  click_panel_line(EDITOR_STATUES);
  move_to(cx, cz);
  shot("editor_statues");
  click_panel_line(EDITOR_DECALS);
  move_to(cx + 40, cz - 100);
  pause_ms(1000);
  shot("editor_decals");
  click_panel_line(EDITOR_SNAP);
  move_to(cx + 40, cz);
  shot("editor_snap");

  key_over_map("s");
  ASSERT_TRUE(wait_logged("Saved track 'tracks/claycopy'", 20)) << log();
  shot("editor_saved");
  quit();

  // The checker reads the changes and finds nothing to warn about.
  CommandRun check = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                                 "' " LR_TRACKCHECK_BIN " tracks/claycopy 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No warnings"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("31 billboards"), std::string::npos) << check.out;
  std::string billboards = read_file(track("billboards"));
  EXPECT_NE(billboards.find("[330."), std::string::npos) << billboards;
  EXPECT_NE(read_file(track("edinfo")).find("add_point 0 30.0"), std::string::npos) << read_file(track("edinfo"));

  Terrain before, after;
  ASSERT_TRUE(load_terrain(before, work / "none", data->path, "tracks/claypit"));
  ASSERT_TRUE(load_terrain(after, home(), data->path, "tracks/claycopy"));
  EXPECT_NEAR(terrain_height(after, hill_x, hill_z) - terrain_height(before, hill_x, hill_z), 8, 0.05);
  int tile = after.tiles[size_t(tile_z / after.tile_size) * size_t(after.tile_side) + size_t(tile_x / after.tile_size)];
  std::string tileinfo = read_file(track("tileinfo"));
  EXPECT_NE(before.tiles[size_t(tile_z / 4) * 256 + size_t(tile_x / 4)], dirt);
  EXPECT_TRUE(tile == dirt || (tile >= 10 && tile < 15)) << tile;  // dirt or one of its other looks

  // The helper rides over the hill: the frame goes up with the ground.
  std::string trace = work / "helper.trace";
  CommandRun sim = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                               "' " LR_SIM_BIN " --helper --seconds 24 --trace '" + trace + "' tracks/claycopy 2>&1");
  ASSERT_EQ(sim.status, 0) << sim.out;
  std::string bytes = read_file(trace);
  size_t body = bytes.find('\n') + 1;
  int riders = 0;
  ASSERT_EQ(sscanf(bytes.c_str(), "lr-sim trace: %d riders", &riders), 1);
  ASSERT_GT(riders, 0);
  auto u24 = [&](size_t at) {
    return double(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16) / 16777215;
  };
  double lift_on_hill = -1e9, lift_before = 1e9;
  for (size_t at = body; at + 39 <= bytes.size(); at += 39 * size_t(riders)) {
    double x = u24(at) * after.extent, z = u24(at + 6) * after.extent, y = after.min_height + u24(at + 3) * after.extent;
    double above_old = y - terrain_height(before, float(x), float(z));
    if (std::hypot(x - hill_x, z - hill_z) < 15) lift_on_hill = std::max(lift_on_hill, above_old);
    if (x > 285 && x < 300) lift_before = std::min(lift_before, above_old);
  }
  EXPECT_LT(lift_before, 4) << "the frame rides about 2.5 ft over the old ground before the hill";
  EXPECT_GT(lift_on_hill, lift_before + 6) << "on the hill it is 8 ft higher";
}

}  // namespace
