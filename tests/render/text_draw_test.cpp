// Text and the HUD on a real GL context (needs a display; the test command
// runs the suite under xvfb-run), with the generated fonts and HUD images
// read as the game reads them: glyphs land where the layout puts them, in
// the colours their escapes ask for, the same with and without vertex
// arrays; the HUD's pit board and results table show on a race.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gamedata/art_fonts.h"
#include "gamedata/gd_image.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "render/frame_capture.h"
#include "render/hud_draw.h"
#include "render/renderer.h"
#include "render/text_draw.h"
#include "settings/global_options.h"
#include "test_util.h"
#include "race/series.h"
#include "settings/settings.h"
#include "track/track_list.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"
#include "ui/message_log.h"
#include "ui/screens.h"
#include "vfs/vfs.h"

namespace {

struct TextOnScreen : ::testing::Test {
  Window* w = nullptr;
  Drawable d;
  TempDir dir;
  Vfs vfs;
  GlobalOptions options;
  std::unique_ptr<Renderer> r = std::make_unique<Renderer>();

  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    w = window_open("Loamrun text test", 400, 300, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 100 && !frame_begin(w, d); ++i) clock_sleep(0, 10000);
    ASSERT_EQ(d.width, 400);
    struct Made {
      const char* name;
      GdImage image;
    } made[] = {{"font.png", gd_main_font()},       {"tach.png", gd_tach_image()},
                {"shifter.png", gd_shifter_image()}, {"pitboard.png", gd_pitboard_image()},
                {"title.png", gd_title_image()},     {"numbers.png", gd_numbers_font(false)},
                {"numbers-condensed.png", gd_numbers_font(true)}};
    for (Made& m : made) {
      GdBytes png;
      ASSERT_TRUE(gd_image_png(m.image, png));
      write_file(dir / (std::string("game/") + m.name), std::string(png.begin(), png.end()));
    }
    vfs_set_folders(vfs, dir / "home", dir / "game");
    vfs_file_list(vfs);
    message_set_sink([](void*, const char*) {}, nullptr);
    render_init(*r, vfs, options, 0);
    render_load_startup_images(*r);
  }
  void TearDown() override {
    message_set_sink(nullptr, nullptr);
    if (!w) return;
    render_shutdown(*r);
    frame_end(w);
    window_close(w);
    vfs_shutdown(vfs);
  }
  void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Pixels (RGB, top row first).
  std::vector<unsigned char> picture() {
    std::vector<unsigned char> up = frame_read_pixels(d.width, d.height), out(up.size());
    size_t row = size_t(d.width) * 3;
    for (int y = 0; y < d.height; ++y) memcpy(&out[size_t(y) * row], &up[size_t(d.height - 1 - y) * row], row);
    return out;
  }
  const unsigned char* at(const std::vector<unsigned char>& p, int x, int y) {
    return &p[(size_t(y) * size_t(d.width) + size_t(x)) * 3];
  }
  // Lit pixels (any channel above 64) inside and outside a box of pixels.
  void count_lit(const std::vector<unsigned char>& p, int x0, int y0, int x1, int y1, int& inside, int& outside) {
    inside = outside = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const unsigned char* c = at(p, x, y);
        if (std::max({c[0], c[1], c[2]}) <= 64) continue;
        (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside)++;
      }
  }
  void save(const std::vector<unsigned char>& top_first, const char* name) {
    // Kept for looking at when a test is run by hand: LR_TEST_PICTURES=folder.
    const char* folder = getenv("LR_TEST_PICTURES");
    if (!folder) return;
    std::string ppm = "P6\n" + std::to_string(d.width) + " " + std::to_string(d.height) + "\n255\n";
    ppm.append(reinterpret_cast<const char*>(top_first.data()), top_first.size());
    write_file(std::string(folder) + "/" + name, ppm);
  }
};

TEST_F(TextOnScreen, GlyphsLandOnTheirLineInTheirColours) {
  ASSERT_TRUE(texture_is_valid(*r, font_main(*r).texture));
  EXPECT_TRUE(r->fonts[RENDER_FONT_MAIN].pixels.empty());        // uploaded, then freed
  EXPECT_FALSE(r->fonts[RENDER_FONT_NUMBERS].pixels.empty());    // kept for the plates
  clear();
  screen_begin(*r, d.width, d.height);
  float a = screen_aspect(d.width, d.height);
  screen_text_line(10, 2, -a);  // the third of ten lines: rows 60..90 from the top
  text_draw(*r, TextColour{1, 1, 1, 1}, "Lap 3 \033[1;31mP1");
  screen_end(*r);
  std::vector<unsigned char> p = picture();
  save(p, "text.ppm");
  int inside, outside;
  count_lit(p, 0, 60, 200, 90, inside, outside);
  EXPECT_GT(inside, 150);
  EXPECT_EQ(outside, 0);
  // "Lap 3" white, "P1" full red; the text is about 5.6 line heights wide.
  int white = 0, red = 0;
  for (int y = 60; y < 90; ++y)
    for (int x = 0; x < 200; ++x) {
      const unsigned char* c = at(p, x, y);
      if (c[0] > 200 && c[1] > 200 && c[2] > 200) ++white;
      if (c[0] > 200 && c[1] < 40 && c[2] < 40) ++red;
    }
  EXPECT_GT(white, 40);
  EXPECT_GT(red, 20);
  float width_px = text_width(font_main(*r), "Lap 3 P1") * 30;
  int rightmost = 0;
  for (int y = 60; y < 90; ++y)
    for (int x = 0; x < 200; ++x)
      if (at(p, x, y)[0] > 64) rightmost = std::max(rightmost, x);
  EXPECT_LE(rightmost, width_px + 1);
  EXPECT_GT(rightmost, width_px - 10);
}

TEST_F(TextOnScreen, LongTextsDrawAlikeWithAndWithoutVertexArrays) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "abcdefghijklm\n";  // 260 glyphs: two batches
  text += "\033[32mxyzxyzxyz";
  auto draw = [&] {
    clear();
    screen_begin(*r, d.width, d.height);
    screen_text_line(24, 0, -screen_aspect(d.width, d.height));
    text_draw_shadowed(*r, TextColour{1, 1, 1, 1}, text.c_str());
    screen_end(*r);
    return picture();
  };
  std::vector<unsigned char> arrays = draw();
  options.no_vertex_arrays = true;
  std::vector<unsigned char> immediate = draw();
  EXPECT_TRUE(arrays == immediate);
  int green = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (at(arrays, x, y)[1] > 100 && at(arrays, x, y)[0] < 50) ++green;
  EXPECT_GT(green, 10) << "the escape after the first batch still counts";
}

TEST_F(TextOnScreen, ThePitBoardAndTheResultsShowOnARace) {
  auto laps = std::make_unique<LapRace>();
  auto rc = std::make_unique<RaceControl>();
  laps->gates.resize(4);
  laps->first_lap = 2;
  laps->normal_lap = 2;
  laps->timing = true;
  laps->finish_laps = 2;
  bool present[LAPS_SLOTS] = {};
  const char* names[3] = {"Kim Fast", "Lee Steady", "Sam Late"};
  for (int s = 0; s < 3; ++s) {
    present[s] = true;
    rc->entrants[s] = RaceEntrant{std::to_string(10 + s), "yz250f", names[s]};
    for (int k = 0; k < 4; ++k) laps_set_crossing(*laps, s, k, 1000 + 128 * (k + 1) * (10 + s));
    laps->riders[s].gates = 4;
    laps->riders[s].finished = true;
  }
  laps_running_order(*laps, present);
  rc->results_final = true;
  race_results_order(*rc, *laps, -1);
  HudRace hud;
  hud.laps = laps.get();
  hud.control = rc.get();
  hud.viewed_slot = 1;
  hud.corner_lines = {"FPS display ON"};
  clear();
  hud_draw_gauges(*r, hud, d.width, d.height);
  hud_draw_overlay(*r, hud, d.width, d.height);
  std::vector<unsigned char> p = picture();
  save(p, "hud.ppm");
  // The board at the lower left: its light writing area with dark text.
  int light = 0, ink = 0;
  for (int y = 232; y < 284; ++y)
    for (int x = 38; x < 86; ++x) (at(p, x, y)[0] > 200 ? light : ink)++;
  EXPECT_GT(light, ink) << "writing board";
  EXPECT_GT(ink, 100) << "its lines";
  // The table in the middle: a dark panel with light text on it.
  int lit = 0, dark = 0;
  for (int y = 100; y < 200; ++y)
    for (int x = 120; x < 280; ++x) {
      const unsigned char* c = at(p, x, y);
      if (c[0] > 150) ++lit;
      if (c[0] < 40) ++dark;
    }
  EXPECT_GT(lit, 100);
  EXPECT_GT(dark, 2000);
}

TEST_F(TextOnScreen, TheConsoleAndTheStatusScreenShowTheirText) {
  // The console over a light picture: darkened, the newest log line at the
  // bottom of the log, the command line under it in dark text on a light box.
  auto log = std::make_unique<MessageLog>();
  message_log_attach(*log);
  message_post("Track info saved to claypit.trackinfo");
  message_log_detach();
  Console console;
  text_field_set(console.line, "/fov 90");
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  console_draw(*r, console, *log, d.width, d.height);
  std::vector<unsigned char> p = picture();
  save(p, "console.ppm");
  EXPECT_NEAR(at(p, 390, 20)[0], 64, 3) << "white darkened by black at 0.75";
  // Grid of 53 lines over 300 pixels: log line 49 is rows 277..283, the
  // command line 51 rows 288..294.
  int text = 0, box = 0;
  for (int y = 276; y < 284; ++y)
    for (int x = 0; x < 200; ++x) text += at(p, x, y)[0] > 110 ? 1 : 0;
  for (int y = 288; y < 295; ++y)
    for (int x = 0; x < 80; ++x) box += at(p, x, y)[0] > 180 ? 1 : 0;
  EXPECT_GT(text, 20) << "the newest log line";
  EXPECT_GT(box, 80) << "the command line's light box";

  // The status screen: black, the title picture, the text on the first line
  // of a 25-line grid in white.
  title_screen_draw(*r, d.width, d.height, "Loading terrain...done", "2021-03-15-1561 snapshot");
  p = picture();
  save(p, "status.ppm");
  int white = 0;
  for (int y = 12; y < 24; ++y)
    for (int x = 0; x < 200; ++x) {
      const unsigned char* c = at(p, x, y);
      white += c[0] > 170 && c[1] > 170 && c[2] > 170 ? 1 : 0;
    }
  EXPECT_GT(white, 30);
}

// Every menu screen, the quit screen too, darkens the whole window under it
// (grey 0.2 at half opacity); the quit screen's lines stand on a dark band
// of their own, so they read over a bright picture.
TEST_F(TextOnScreen, MenusDarkenWhatIsUnderThemAndTheQuitScreenReads) {
  auto settings = std::make_unique<Settings>();
  settings_defaults(*settings);
  TrackList tracks;
  tracks.tracks = {{"tracks/claypit", "Clay Pit MX"}};
  settings->track.choices = {"tracks/claypit"};
  SeriesBook series;
  std::vector<std::string> demos = {"race"};
  MenuState m;
  m.list_screen = MENU_SCREEN_NEW_RACE;
  m.list_row = 2;
  int screen = 0, cursor = 0;
  MenuContext c;
  c.screen = &screen;
  c.cursor = &cursor;
  c.settings = settings.get();
  c.tracks = &tracks;
  c.series = &series;
  c.demo_names = &demos;
  c.demo_files = &demos;
  c.clock = 20;
  c.width = d.width;
  c.height = d.height;
  std::vector<int> screens;
  for (int s = 0; s < MENU_SCREENS; ++s) screens.push_back(s);
  screens.push_back(MENU_SCREEN_QUIT);
  for (int s : screens) {
    SCOPED_TRACE(s);
    screen = s;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    menu_draw(*r, m, c, "2021-03-15-1561 snapshot");
    std::vector<unsigned char> p = picture();
    if (s == MENU_SCREEN_QUIT) save(p, "quit.ppm");
    // The top right corner is free on every screen.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(at(p, d.width - 3, 3)[ch], 153, 2);
  }
  // "Press any key to exit or ESC to keep playing": line 15 of the 32-unit
  // grid, 1.25 lines high (the 4:3 window's 300 rows: 9.375 a unit).
  std::vector<unsigned char> p = picture();
  int dark = 0, lit = 0, n = 0;
  for (int y = 141; y < 152; ++y)
    for (int x = 40; x < 360; ++x, ++n) {
      int v = at(p, x, y)[0];
      dark += v < 100;
      lit += v > 180;
    }
  EXPECT_GT(dark, n / 2) << "the words stand on a dark band";
  EXPECT_GT(lit, n / 40) << "in white";
}

}  // namespace
