// The console in the running program: its key opens it, typed characters go
// to its line and Enter runs the line, with the program's own records behind
// the commands.
#include <gtest/gtest.h>

#include <memory>

#include "core/app.h"
#include "platform/messages.h"
#include "test_util.h"

namespace {

struct ConsoleInProgram : ::testing::Test {
  TempDir dir;
  std::unique_ptr<App> app = std::make_unique<App>();
  LoopHooks hooks;

  void SetUp() override {
    vfs_set_folders(app->vfs, dir / "home", dir / "game");
    settings_defaults(app->settings);
    loop_init(app->loop);
    app->messages.message_lines = &app->settings.message_lines;
    app->messages.clock = &app->loop.game_clock;
    message_log_attach(app->messages);
    hooks.context = app.get();
    hooks.menu_key = app_menu_key;
    app->loop.menu_screen = MENU_NONE;
    app->loop.game_clock = 50;
  }
  void TearDown() override { message_log_detach(); }
  // The events of one frame, as the main loop hands them on.
  void frame(const std::vector<std::pair<uint32_t, bool>>& events) {
    MainLoop& L = app->loop;
    L.menu_at_frame_start = L.menu_screen;
    L.menu_shut_off = false;
    for (auto [code, pressed] : events) loop_dispatch(L, hooks, InputEvent{code, pressed, ClockTime{0, 0}});
  }
  void typed(const char* text) {
    std::vector<std::pair<uint32_t, bool>> events;
    for (const char* s = text; *s; ++s) events.push_back({uint32_t((unsigned char)*s), true});
    frame(events);
  }
};

TEST_F(ConsoleInProgram, TheChatKeyOpensTheConsoleAndEnterRunsTheLine) {
  MainLoop& L = app->loop;
  const uint32_t t_key = L.console_key;
  // The key opens the console; its own character in the same frame is not typed.
  frame({{t_key, true}, {'t', true}, {t_key, false}});
  EXPECT_EQ(L.menu_screen, MENU_CONSOLE);
  EXPECT_EQ(app->console.line.text, "");

  typed("/togglefps");
  EXPECT_EQ(app->console.line.text, "/togglefps");
  frame({{app->ui_keys.enter, true}, {13, true}, {app->ui_keys.enter, false}});
  EXPECT_STREQ(message_log_entry(app->messages, 0), "FPS display ON");
  EXPECT_EQ(app->settings.draw_fps, 1);
  EXPECT_EQ(app->console.line.text, "");
  EXPECT_EQ(L.menu_screen, MENU_CONSOLE);  // it stays open

  // The camera keys and the trackinfo file without a track: nothing shown.
  typed("/savetrackinfo");
  int next = app->messages.next;
  frame({{app->ui_keys.keypad_enter, true}});
  EXPECT_EQ(app->messages.next, next);

  typed("/fovea");
  frame({{app->ui_keys.enter, true}});
  EXPECT_STREQ(message_log_entry(app->messages, 0), "Usage: fov <degrees>");

  // A chat line has no server to go to.
  typed("hi all");
  frame({{app->ui_keys.enter, true}});
  EXPECT_STREQ(message_log_entry(app->messages, 0), "Not connected to server");

  // The console's spam switch hides the setup-change reports.
  typed("/togglespam");
  frame({{app->ui_keys.enter, true}});
  EXPECT_EQ(app->messages.hide_spam, 1);

  frame({{L.esc_code, true}});
  EXPECT_EQ(L.menu_screen, MENU_NONE);
}

TEST_F(ConsoleInProgram, CommandsReachTheLoopAndTheLoader) {
  ConsoleContext c = app_console_context(*app);
  app->loop.histogram[0] = 3;
  app->loop.histogram[7] = 1;
  ASSERT_TRUE(console_run_line(app->console, c, "/fpshist"));
  EXPECT_STREQ(message_log_entry(app->messages, 0), "128=3 64=0 32=0 16=0 8=0 4=0 2=0 1=1 ");
  EXPECT_EQ(app->loop.histogram[0], 0u);
  console_run_line(app->console, c, "/reportstutter 0.5");
  EXPECT_DOUBLE_EQ(app->loop.stutter_threshold, 0.5);
  console_run_line(app->console, c, "/forcereload");
  EXPECT_TRUE(app->loader.force_reload);
  console_run_line(app->console, c, "/log e 4");
  EXPECT_EQ(app->session.erosion.log.flags, 1);
  EXPECT_FLOAT_EQ(app->session.erosion.log.spacing, 4);
  app->session.erosion.log.entries.resize(3);
  console_run_line(app->console, c, "/clearlog");
  EXPECT_TRUE(app->session.erosion.log.entries.empty());
  // Naming a recording asks the demo recorder, which records nothing yet.
  ASSERT_NE(c.hooks.name_demo, nullptr);
  console_run_line(app->console, c, "/namedemo race");
  EXPECT_STREQ(message_log_entry(app->messages, 0), "Not currently recording a demo");
  // No bike in the viewed slot: the camera cannot be aimed and the line stays.
  EXPECT_FALSE(console_run_line(app->console, c, "/camangle 10 20"));
  // The pipe command reaches the viewed slot's engine sound.
  ASSERT_NE(c.hooks.pipe, nullptr);
  c.hooks.pipe(c.hooks.context, ConsolePipe{2, 1, -0.5f, 3, 3});
  const EnginePipeTap& tap = app->audio.engines[0].sound.taps[3];
  EXPECT_FLOAT_EQ(tap.gain, -0.5f);
  EXPECT_EQ(tap.offset, 32768 - 154);
  app->loop.free_camera.position[0] = 7;
  console_run_line(app->console, c, "/addkey");
  ASSERT_EQ(app->console.keys.size(), 1u);
  EXPECT_EQ(app->console.keys[0].position[0], 7);
}

// Keycam mode: the trackside view flies the keyframes (at tic 64 half way
// between keyframes at tics 0 and 128, each looking as the free camera
// looked when it was added); switched off, the free camera again.
TEST_F(ConsoleInProgram, TheTracksideViewFliesTheKeyframesInKeycamMode) {
  ConsoleContext c = app_console_context(*app);
  MainLoop& L = app->loop;
  L.view_mode = VIEW_TRACKSIDE;
  FreeCamera& f = L.free_camera;
  f.yaw = 0.5f, f.pitch = -0.25f;
  app->session.world.tic = 0;
  c = app_console_context(*app);
  ASSERT_TRUE(console_run_line(app->console, c, "/addkey"));
  f.position[0] = 10;
  app->session.world.tic = 128;
  c = app_console_context(*app);
  ASSERT_TRUE(console_run_line(app->console, c, "/addkey"));
  f.position[0] = 40, f.position[1] = 7, f.yaw = 2, f.pitch = 0.4f;
  app->settings.fov.value = 60;

  Camera free_view, keyed;
  app->session.world.tic = 64;
  ASSERT_TRUE(app_view_camera(*app, free_view));
  EXPECT_FLOAT_EQ(free_view.position[0], 40);  // keycam mode is off
  ASSERT_TRUE(console_run_line(app->console, c, "/togglekeycam"));
  ASSERT_TRUE(app_view_camera(*app, keyed));
  EXPECT_NEAR(keyed.position[0], 5, 1e-5);
  EXPECT_NEAR(keyed.position[1], 0, 1e-5);
  EXPECT_NEAR(keyed.position[2], 0, 1e-5);
  EXPECT_NEAR(keyed.fov, 110, 1e-4);  // the field of view when the keys were added
  // Both keyframes look the same way: the way the free camera looked.
  f.yaw = 0.5f, f.pitch = -0.25f, f.roll = 0;
  Camera was;
  free_camera_view(was, FreeCameraPose{f.position, &f.yaw, &f.pitch, &f.roll}, 60);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(keyed.rotation[i], was.rotation[i], 1e-5) << i;
  ASSERT_TRUE(console_run_line(app->console, c, "/togglekeycam"));
  ASSERT_TRUE(app_view_camera(*app, keyed));
  EXPECT_FLOAT_EQ(keyed.position[0], 40);
}

}  // namespace
