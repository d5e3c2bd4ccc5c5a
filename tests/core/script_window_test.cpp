// The generated track's script in a race on Clay Pit, through the whole
// program path (needs a display: the test command runs under xvfb-run):
// robots ride two laps; the lap board beside the finish line, seen from a
// camera standing on the line, shows the green flag on lap 1, the white
// flag on the last lap and the chequered flag at the end; the horn is
// heard in the recording when the gate drops; the crowd at the biggest
// double turns gold while a robot flies over it; and the script's lines
// reach the log. Set LR_TEST_SHOTS to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "image/png_write.h"
#include "platform/log.h"
#include "render/frame_capture.h"
#include "render/scene.h"
#include "script/duk.h"
#include "sound_measure.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

constexpr int W = 480, H = 360;

struct Pixels {
  int green = 0, white = 0, dark = 0;  // flag green, flag white, the board's dark field
};

struct ScriptRace : ::testing::Test {
  TempDir dir;
  App* app = nullptr;
  std::vector<std::string> logged;

  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, dir / "game"));
    log_set_listener([](void* c, const char* t) { static_cast<ScriptRace*>(c)->logged.push_back(t); }, this);
    app = new App;
    vfs_set_folders(app->vfs, dir / "home", dir / "game");
    vfs_file_list(app->vfs);
    settings_defaults(app->settings);
    ASSERT_GT(tracks_scan(app->tracks, app->vfs, 0), 0);
    ASSERT_TRUE(physics_world_create(app->physics));
    shape_cache_init(app->shapes, app->vfs);
    app->window = window_open("Loamrun script test", W, H, 24, 0, 16, 0, 0);
    ASSERT_NE(app->window, nullptr);
    Drawable d;
    ASSERT_TRUE(frame_begin(app->window, d));
    render_init(app->render, app->vfs, app->options, 0);
    app->views.bikes = bike_drawing_hooks(app->bikes);
    frame_end(app->window);
    app->record_audio = fopen((dir / "race.raw").c_str(), "wb");
    ASSERT_NE(app->record_audio, nullptr);
    app_audio_open(*app);
    ASSERT_NE(app->audio.output, nullptr);
    loop_init(app->loop);
    // The player waits at the gate (he is heard at full level); robots race.
    int lineup[SLOT_COUNT] = {LINEUP_HUMAN, LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT};
    TrackLoadRequest r;
    r.folder = "tracks/claypit";
    r.lineup = lineup;
    r.laps = 2;
    ASSERT_TRUE(app_track_load(*app, r));
    MainLoop& L = app->loop;
    L.menu_screen = MENU_NONE;
    L.view_mode = VIEW_BODY;
    ASSERT_TRUE(loop_riding(L));
  }
  void TearDown() override {
    log_set_listener(nullptr, nullptr);
    if (!app) return;
    physics_contacts_destroy(app->physics);
    app_race_free(*app);
    app_audio_close(*app);
    physics_world_destroy(app->physics);
    window_close(app->window);
    vfs_shutdown(app->vfs);
    delete app;
  }
  int logged_with(const std::string& part) const {
    int n = 0;
    for (const std::string& l : logged) n += l.find(part) != std::string::npos;
    return n;
  }
  Billboard& script_billboard(int k) {
    return app->loader.track.scenery.billboards[app->script_game.billboards_before + size_t(k)];
  }
  // The free camera beyond the board, looking at it across the finish line.
  void look_at_board() {
    const LapRace& laps = app->session.laps;
    ASSERT_TRUE(laps.timing);
    const LapGate& finish = laps.gates[size_t(laps.first_lap - 1)];
    const Billboard& board = script_billboard(0);
    FreeCamera& f = app->loop.free_camera;
    float dx = board.x - float(finish.x), dz = board.z - float(finish.z), d = std::hypot(dx, dz);
    f.position[0] = board.x + dx / d * 16;
    f.position[2] = board.z + dz / d * 16;
    f.position[1] = board.y + board.size / 2 + 4;
    const float centre[3] = {board.x, board.y + board.size / 2, board.z};
    free_camera_aim(FreeCameraPose{f.position, &f.yaw, &f.pitch, &f.roll}, centre);
  }
  // Where a point of the world shows in the picture (pixels, y down), and
  // how many pixels a foot across is there.
  void project(const float p[3], float& x, float& y, float& per_foot) {
    const Camera& c = app->views.camera;
    float d[3] = {p[0] - c.position[0], p[1] - c.position[1], p[2] - c.position[2]}, e[3];
    for (int k = 0; k < 3; ++k) e[k] = c.rotation[k] * d[0] + c.rotation[3 + k] * d[1] + c.rotation[6 + k] * d[2];
    float hx, hy;
    projection_extents(W, H, c.fov, hx, hy);
    x = (0.5f + 0.5f * e[0] / (-e[2] * hx)) * W;
    y = (0.5f - 0.5f * e[1] / (-e[2] * hy)) * H;
    per_foot = 0.5f * W / (-e[2] * hx);
  }
  // Draws a frame and counts the colours of the flag's end of the board.
  Pixels draw(const char* name) {
    look_at_board();
    Drawable d;
    EXPECT_TRUE(frame_begin(app->window, d));
    app_view_draw(*app, W, H);
    std::vector<unsigned char> rgb = frame_read_pixels(W, H);
    frame_end(app->window);
    EXPECT_EQ(rgb.size(), size_t(W) * H * 3);
    if (rgb.size() != size_t(W) * H * 3) return Pixels();
    if (const char* shots = getenv("LR_TEST_SHOTS"))
      if (VfsFile* f = vfs_open_path((std::string(shots) + "/" + name).c_str(), "wb")) {
        png_write_rgb(f, W, H, rgb.data());
        vfs_close(f);
      }
    const Billboard& board = script_billboard(0);
    const float centre[3] = {board.x, board.y + board.size / 2, board.z};
    float cx, cy, per_foot;
    project(centre, cx, cy, per_foot);
    float half_w = board.size * board.aspect / 2 * per_foot, half_h = board.size / 2 * per_foot;
    // The flag's end: from 176/256 of the board's width, inset a little.
    int x0 = int(cx - half_w + 2 * half_w * 0.72f), x1 = int(cx + half_w * 0.92f);
    int y0 = int(cy - half_h * 0.8f), y1 = int(cy + half_h * 0.8f);
    EXPECT_GT(x1 - x0, 20) << "the board is in sight";
    Pixels p;
    for (int y = std::max(y0, 0); y < std::min(y1, int(H)); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, int(W)); ++x) {
        const unsigned char* c = &rgb[(size_t(H - 1 - y) * W + size_t(x)) * 3];
        p.green += c[1] > 100 && c[0] < 80 && c[2] < 90;
        p.white += c[0] > 200 && c[1] > 200 && c[2] > 190;
        p.dark += c[0] < 40 && c[1] < 45 && c[2] < 55;
      }
    return p;
  }
  int leader_laps() {
    const LapRace& laps = app->session.laps;
    return laps.order_count > 0 ? laps_completed(laps, laps.order[0].slot) : 0;
  }
};

TEST_F(ScriptRace, TheBoardCountsLapsTheCrowdCheersAndTheHornSounds) {
  ASSERT_TRUE(script_running(app->script));
  SimWorld& w = app->session.world;
  // Before the gate drops: lap 1 of 2 under a green flag.
  Pixels first = draw("script_lap1.png");
  EXPECT_GT(first.green, 150) << "the green flag";
  EXPECT_LT(first.white, 20);
  // The gate drop, heard beside the player at the gate: one frame of sound
  // every four tics, one tic of the recorder every tic.
  const dReal* gate = dBodyGetPosition(w.slots[0].bike->body[BIKE_FRAME]);
  FreeCamera& f = app->loop.free_camera;
  f.position[0] = float(gate[0]) + 6, f.position[1] = float(gate[1]) + 4, f.position[2] = float(gate[2]);
  Drawable d;
  ASSERT_TRUE(frame_begin(app->window, d));
  app_view_draw(*app, W, H);  // the listener is where the frame is drawn from
  frame_end(app->window);
  int64_t drop = w.start_tic;
  while (w.tic < drop + 3 * 128) {
    for (int k = 0; k < 4; ++k) {
      app_race_tic(*app);
      app_audio_record_tic(*app);
    }
    app_audio_frame(*app);
  }
  EXPECT_EQ(logged_with(": the gate is down"), 1);
  // On through lap 1, watching the crowd.
  bool cheered = false;
  const Billboard& crowd = script_billboard(1);
  while (leader_laps() < 1 && w.tic < drop + 400 * 128) {
    app_race_tic(*app);
    cheered = cheered || crowd.b < 255;
  }
  ASSERT_EQ(leader_laps(), 1);
  EXPECT_TRUE(cheered) << "a robot flew over the biggest double";
  for (int k = 0; k < 64; ++k) app_race_tic(*app);  // the script sees the lap in the next tic
  EXPECT_EQ(logged_with("White flag: last lap"), 1);
  Pixels last = draw("script_lap2.png");
  EXPECT_LT(last.green, 20) << "the green flag is gone";
  EXPECT_GT(last.white, 150) << "the white flag is out";
  while (leader_laps() < 2 && w.tic < drop + 800 * 128) app_race_tic(*app);
  ASSERT_EQ(leader_laps(), 2);
  for (int k = 0; k < 64; ++k) app_race_tic(*app);
  Pixels end = draw("script_finish.png");
  EXPECT_GT(end.white, last.white / 5) << "the chequered flag's white squares";
  EXPECT_LT(end.white, last.white * 4 / 5);
  EXPECT_GT(end.dark, last.dark + 50) << "and its black ones";
  EXPECT_EQ(logged_with("Chequered flag: #"), 1);
  EXPECT_EQ(logged_with("javascript error"), 0);
  ASSERT_TRUE(script_running(app->script));

  // A message from the race server reaches the script's message handler.
  duk_context* ctx = static_cast<duk_context*>(app->script.heap);
  ASSERT_EQ(duk_peval_string(ctx, "lr.script_message_handler = function (m) { lr.heard = m; };"), 0);
  duk_pop(ctx);
  app_script_message_in(*app, "12 board to lap 9");
  ASSERT_EQ(duk_peval_string(ctx, "lr.heard"), 0);
  EXPECT_STREQ(duk_get_string(ctx, -1), "12 board to lap 9");
  duk_pop(ctx);

  // The horn's two reeds (311 and 392 Hz) in the second after the drop,
  // against the second before it; the recording is 88320 samples a second.
  fclose(app->record_audio);
  app->record_audio = nullptr;
  std::string bytes = read_file(dir / "race.raw");
  const size_t rate = 88320, at = size_t(drop) * 690;
  ASSERT_GT(bytes.size(), 2 * (at + rate));
  std::vector<float> before = sound_from_u8(bytes, 2, 0, at - rate, rate);
  std::vector<float> after = sound_from_u8(bytes, 2, 0, at + rate / 10, rate);
  for (double hz : {311.1, 392.0}) {
    double quiet = sound_tone_level(before, rate, hz), loud = sound_tone_level(after, rate, hz);
    printf("%.0f Hz: %.4f in the second before the drop, %.4f after it\n", hz, quiet, loud);
    EXPECT_GT(loud, 0.02) << hz << " Hz";
    EXPECT_GT(loud, 4 * quiet) << hz << " Hz";
  }
}

}  // namespace
