// The main loop on a real window (needs a display: the test command runs
// under xvfb-run): key presses keep the time they happened at, posted lines
// reach the message log in every frame, screenshots are announced to the
// player and a resized window keeps its size in the settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "platform/messages.h"
#include "test_util.h"

namespace {

struct MainLoopWindow : ::testing::Test {
  TempDir dir;
  App* app = nullptr;
  const char* title = "Loamrun loop test";

  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    app = new App;
    vfs_set_folders(app->vfs, dir / "home", dir / "game");
    test_mkdirs(dir / "game/");
    settings_defaults(app->settings);
    app->window = window_open(title, 320, 240, 24, 0, 16, 0, 0);
    ASSERT_NE(app->window, nullptr);
    loop_init(app->loop);
    app_bind_controls(*app);
  }
  void TearDown() override {
    if (!app) return;
    system("timeout 10 xdotool keyup x 2>/dev/null");
    app_release_controls(*app);
    window_close(app->window);
    vfs_shutdown(app->vfs);
    delete app;
  }
  bool posted(const std::string& line) {
    for (const char* l : app->messages.lines)
      if (l == line) return true;
    return false;
  }
};

// Taps of 20 ms at 20 frames a second hold the throttle for the tics they
// cover (2 or 3 of 7.8 ms, 4 at most with the server's coarse clock), not
// for a frame's worth or none. Each frame spends most of its time drawing,
// when the program does not look at its events; the rest it sleeps.
TEST_F(MainLoopWindow, KeyTapsHoldTheirControlForTheTicsTheyLasted) {
  MainLoop& L = app->loop;
  L.lock_fps = 20;
  L.track_loaded = true;
  L.viewed_has_bike = true;
  L.slot_not_local[0] = 0;
  L.view_mode = VIEW_RIDER;
  L.menu_screen = MENU_NONE;
  LoopPlatform P;
  app_loop_platform(*app, P);
  struct Record {
    MainLoop* loop;
    std::vector<bool> throttle;  // per simulation tic
  } record{&L, {}};
  LoopHooks H;
  H.context = &record;
  H.sim_tic = [](void* c) {
    Record& r = *(Record*)c;
    r.throttle.push_back(r.loop->controls[CONTROL_THROTTLE] > 0.5f);
  };

  std::string id = xdotool_window_id(title);
  ASSERT_NE(id, "");
  ASSERT_EQ(system(("timeout 10 xdotool windowfocus --sync " + id).c_str()), 0);
  const int taps = 6;
  std::string script = "timeout 20 xdotool";
  for (int i = 0; i < taps; ++i)
    script += " keydown --delay 0 x sleep 0.02 keyup --delay 0 x sleep 0." + std::to_string(281 + 37 * i);
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    system(script.c_str());
  });
  L.previous_frame = clock_now();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300 + taps * 600);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(35));  // drawing: no events taken
    double step = loop_frame_step(L, P);
    L.real_time += step;
    L.game_clock += step;
    loop_run_tics(L, P, H);
    L.previous_frame = L.frame_now;
  }
  presser.join();

  std::vector<int> held;  // lengths of the runs of tics with the throttle on
  for (size_t i = 0; i < record.throttle.size(); ++i) {
    if (!record.throttle[i]) continue;
    if (i == 0 || !record.throttle[i - 1]) held.push_back(0);
    ++held.back();
  }
  std::string runs;
  for (int n : held) runs += std::to_string(n) + " ";
  ASSERT_EQ(int(held.size()), taps) << "every tap is seen once; tics held: " << runs;
  // The X server stamps a key when it takes it from xdotool: on a starved
  // machine a keydown and its keyup can be taken together, so one tap of
  // the six may come out a tic short. None is held for a whole frame.
  int short_taps = 0;
  for (int n : held) {
    short_taps += n < 2;
    EXPECT_GE(n, 1) << runs;
    EXPECT_LE(n, 4) << runs;
  }
  EXPECT_LE(short_taps, 1) << runs;
}

// Lines posted after the first frame still reach the player's message log
// (and the log file).
TEST_F(MainLoopWindow, LinesPostedInLaterFramesReachTheMessageLog) {
  app_loop_enter(*app);
  for (int frame = 1; frame <= 3; ++frame) {
    message_post("posted in frame %d", frame);
    ASSERT_TRUE(app_loop_frame(*app));
  }
  app_loop_leave(*app);
  for (int frame = 1; frame <= 3; ++frame)
    EXPECT_TRUE(posted("posted in frame " + std::to_string(frame))) << frame;
}

// The screenshot key's result is told to the player; a windowed game
// remembers the window's size as it is now.
TEST_F(MainLoopWindow, ScreenshotsAreAnnouncedAndTheWindowSizeIsKept) {
  app->settings.video_mode.selected = 1;  // "Windowed"
  ASSERT_STREQ(app->settings.video_mode.text(), "Windowed");
  app->settings.xres = 640;
  app->settings.yres = 480;
  app_loop_enter(*app);
  app->screenshot_pending = true;
  ASSERT_TRUE(app_loop_frame(*app));
  app_loop_leave(*app);
  EXPECT_TRUE(posted("Saved \"screenshot001.png\""));
  EXPECT_TRUE(file_exists(dir / "home/screenshot001.png"));
  EXPECT_EQ(app->settings.xres, 320);
  EXPECT_EQ(app->settings.yres, 240);
}

}  // namespace
