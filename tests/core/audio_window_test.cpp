// The player's engine heard through the whole program path: real X key
// events rev the engine of the player's bike (clutch pulled, throttle held,
// then let go), the main loop's audio step synthesises and places it every
// frame, and the audio recorder takes one tic of the memory sink per tic.
// The recording repeats at the engine's firing frequency at both engine
// speeds (needs a display: the test command runs under xvfb-run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/setup.h"
#include "core/app.h"
#include "sound_measure.h"
#include "test_util.h"

namespace {

struct HeardRide : ::testing::Test {
  TempDir dir;
  App* app = nullptr;
  LoopHooks hooks;
  std::vector<double> rpm;  // the engine's speed at every tic

  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, dir / "game"));
    app = new App;
    vfs_set_folders(app->vfs, dir / "home", dir / "game");
    vfs_file_list(app->vfs);
    settings_defaults(app->settings);
    setup_read(app->settings.setup, "bike", "cr125");
    ASSERT_GT(tracks_scan(app->tracks, app->vfs, 0), 0);
    ASSERT_TRUE(physics_world_create(app->physics));
    shape_cache_init(app->shapes, app->vfs);
    app->window = window_open("Loamrun sound test", 320, 240, 24, 0, 16, 0, 0);
    ASSERT_NE(app->window, nullptr);
    app->record_audio = fopen((dir / "ride.raw").c_str(), "wb");
    ASSERT_NE(app->record_audio, nullptr);
    app_audio_open(*app);
    ASSERT_NE(app->audio.output, nullptr);
    loop_init(app->loop);
    app_bind_controls(*app);
    hooks.context = this;
    hooks.sim_tic = [](void* c) {
      HeardRide& t = *static_cast<HeardRide*>(c);
      app_race_tic(*t.app);
      app_audio_record_tic(*t.app);
      t.rpm.push_back(drivetrain_rpm(t.app->session.world.slots[0].bike->drive));
    };
    hooks.rider_input = [](void* c, const RiderInput& in) { app_race_input(*static_cast<HeardRide*>(c)->app, in); };
    int lineup[SLOT_COUNT] = {};
    lineup[0] = LINEUP_HUMAN;
    TrackLoadRequest r;
    r.folder = "tracks/claypit";
    r.lineup = lineup;
    r.laps = 3;
    ASSERT_TRUE(app_track_load(*app, r));
    MainLoop& L = app->loop;
    L.menu_screen = MENU_NONE;
    L.view_mode = VIEW_RIDER;
    ASSERT_TRUE(loop_riding(L));
  }
  void TearDown() override {
    if (!app) return;
    system("timeout 10 xdotool keyup x z 2>/dev/null");
    app_release_controls(*app);
    physics_contacts_destroy(app->physics);
    app_race_free(*app);
    app_audio_close(*app);
    physics_world_destroy(app->physics);
    window_close(app->window);
    vfs_shutdown(app->vfs);
    delete app;
  }
  // Frames of four tics: events, the tics, then the frame's audio.
  void ride(int tics) {
    MainLoop& L = app->loop;
    for (int t = 0; t < tics; t += 4) {
      InputEvent e;
      while (event_poll(app->window, e)) loop_dispatch(L, hooks, e);
      for (int k = 0; k < 4; ++k) {
        loop_sum_controls(L);
        loop_tic_body(L, hooks);
      }
      app_audio_frame(*app);
      if (t % 16 == 0) clock_sleep(0, 1000);
    }
  }
  void keys(const std::string& args) { ASSERT_EQ(system(("timeout 10 xdotool " + args).c_str()), 0); }

  // The firing frequency the engine had over the second before tic end, and
  // the repetition rate of what was recorded in that second.
  void measure(const std::string& bytes, size_t end, double factor, double& firing, double& heard) {
    double sum = 0, low = 1e9, high = 0;
    for (size_t i = end - 166; i < end; ++i) {  // the second, and the 0.3 s the sound runs behind
      sum += rpm[i];
      low = std::min(low, rpm[i]);
      high = std::max(high, rpm[i]);
    }
    double mean = sum / 166;
    EXPECT_LT(high - low, mean * 0.03) << "a steady engine";
    firing = mean * factor / 60;
    std::vector<float> left = sound_from_u8(bytes, 2, 0, (end - 128) * 690, 128 * 690);
    EXPECT_GT(sound_rms(left), 0.01) << "heard at " << mean << " rpm";
    std::vector<float> envelope = sound_envelope(left, 88320, 1), coarse;
    for (size_t i = 0; i < envelope.size(); i += 8) coarse.push_back(envelope[i]);
    heard = sound_fundamental(coarse, 88320 / 8.0, 5, 400);
  }
};

TEST_F(HeardRide, TheRecordingFollowsTheEngineSpeed) {
  std::string id = xdotool_window_id("Loamrun sound test");
  ASSERT_NE(id, "");
  keys("windowfocus " + id);
  ride(64);
  // Clutch pulled: the engine runs free, up to where full throttle gives
  // no more torque, and back down to its idle when the throttle shuts.
  keys("keydown z");
  ride(32);
  keys("keydown x");
  ride(128 * 3);
  size_t revved = rpm.size();
  keys("keyup x");
  ride(128 * 5);
  size_t idle = rpm.size();
  keys("keyup z");
  fclose(app->record_audio);
  app->record_audio = nullptr;
  std::string bytes = read_file(dir / "ride.raw");
  ASSERT_EQ(bytes.size(), rpm.size() * 1380);
  const double factor = app->audio.engines[0].sound.firing_factor;
  EXPECT_EQ(factor, 1.0f) << "a 125 is a two-stroke";
  double firing_high = 0, heard_high = 0, firing_low = 0, heard_low = 0;
  measure(bytes, revved, factor, firing_high, heard_high);
  measure(bytes, idle, factor, firing_low, heard_low);
  EXPECT_GT(firing_high, 3 * firing_low);
  EXPECT_NEAR(heard_high, firing_high, firing_high * 0.05);
  EXPECT_NEAR(heard_low, firing_low, firing_low * 0.05);
  printf("revved: %.1f Hz firing, %.1f Hz heard; idle: %.1f Hz firing, %.1f Hz heard\n", firing_high, heard_high,
         firing_low, heard_low);
}

}  // namespace
