// The HUD's texts and arithmetic on hand-made crossing lists: a first lap of
// two gates (index 1 ends lap 1) and a normal lap of two (3 ends lap 2, 5
// lap 3). Tics are 1/128 s; the gate drops at tic 0.
#include "render/hud.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gamedata/art_fonts.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "render/font.h"
#include "render/renderer.h"

namespace {

constexpr int64_t S = 128;

struct Hud : ::testing::Test {
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  std::unique_ptr<RaceControl> rc = std::make_unique<RaceControl>();
  bool present[LAPS_SLOTS] = {};

  void SetUp() override {
    laps->gates.resize(4);
    laps->first_lap = 2;
    laps->normal_lap = 2;
    laps->timing = true;
  }
  void ride(int slot, const char* name, const std::vector<int64_t>& tics) {
    present[slot] = true;
    rc->entrants[slot].name = name;
    laps_reset_rider(*laps, slot);
    for (size_t k = 0; k < tics.size(); ++k) laps_set_crossing(*laps, slot, int(k), tics[k]);
    laps->riders[slot].gates = int(tics.size());
    laps_running_order(*laps, present);
  }
};

TEST_F(Hud, PitBoardShowsLapPositionGapAndLapTimes) {
  // Laps of 60 s, 50.5 s and 52.25 s; the second rider 1.5 s behind at gate 4.
  ride(3, "Sam Leader", {30 * S, 60 * S, 85 * S, 110 * S + 64, 140 * S, 162 * S + 96});
  ride(7, "Kim", {31 * S, 62 * S, 87 * S, 112 * S, 141 * S + 64});
  PitBoardText lead = hud_pit_board(*laps, *rc, 3, false);
  EXPECT_EQ(lead.name, "Sam Leader");
  EXPECT_EQ(lead.lines, (std::vector<std::string>{"L4 P1", "+1.5 ", "Last - 0:52.2 ", "Best - 0:50.5"}));
  PitBoardText second = hud_pit_board(*laps, *rc, 7, false);
  EXPECT_EQ(second.lines, (std::vector<std::string>{"L3 P2", "-1.5 ", "Last - 0:50.0 ", "Best - 0:50.0"}));

  // One completed lap: neither last nor best. Alone: no gap. Time trial: no lap.
  ride(3, "Sam Leader", {30 * S, 60 * S, 85 * S});
  present[7] = false;
  laps_running_order(*laps, present);
  EXPECT_EQ(hud_pit_board(*laps, *rc, 3, false).lines, (std::vector<std::string>{"L2 P1"}));
  EXPECT_EQ(hud_pit_board(*laps, *rc, 3, true).lines, (std::vector<std::string>{"P1"}));

  // Three laps: the best is the better of laps 2 and 3, never lap 1.
  ride(3, "Sam Leader", {30 * S, 40 * S, 85 * S, 100 * S, 130 * S, 155 * S});
  EXPECT_EQ(hud_pit_board(*laps, *rc, 3, false).lines.back(), "Best - 0:55.0");
  EXPECT_EQ(hud_minutes_tenths(125.96), "2:05.9");
  EXPECT_EQ(hud_minutes_tenths(-3), "0:00.0");
}

TEST_F(Hud, CloseRidersAheadAreNamedOnOneLineOfAnyLength) {
  ride(0, "Alexander", {10 * S, 20 * S, 30 * S});
  ride(1, "Bo", {10 * S + 64, 20 * S + 128});       // 1 s behind at gate 1
  ride(2, "Chris", {11 * S, 22 * S});                // 2 s behind Alexander, 1 s behind Bo
  ride(3, "Dana", {16 * S, 26 * S});                 // more than 3 s behind everyone
  EXPECT_EQ(hud_close_riders(*laps, *rc, 2, 25 * S), " Alexa (2.0)  Bo (1.0) ");
  EXPECT_EQ(hud_close_riders(*laps, *rc, 2, 40 * S), "");  // they passed too long ago
  EXPECT_EQ(hud_close_riders(*laps, *rc, 3, 27 * S), "");
  EXPECT_EQ(hud_close_riders(*laps, *rc, 0, 25 * S), "");  // nobody ahead of the leader

  // A whole grid close together: every name, however long the line gets.
  for (int s = 0; s < 150; ++s) ride(s, "Rider", {1000 * S + s});
  std::string line = hud_close_riders(*laps, *rc, 149, 1002 * S);
  EXPECT_EQ(line.size(), 149 * std::string(" Rider (0.0) ").size());
}

TEST(HudGauges, NeedleShifterLeanAndCaption) {
  EXPECT_DOUBLE_EQ(hud_needle_degrees(0), -135);
  EXPECT_DOUBLE_EQ(hud_needle_degrees(8000), 0);
  EXPECT_DOUBLE_EQ(hud_needle_degrees(16000), 135);
  EXPECT_NEAR(hud_needle_degrees(12000), 67.5, 1e-9);
  struct Cell {
    int gear, column, row;
  } cells[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 0, 1}, {5, 2, 1}, {7, 1, 2}, {9, 0, 0}, {-1, 2, 0}};
  for (const Cell& c : cells) {
    int column = -9, row = -9;
    hud_shifter_cell(c.gear, column, row);
    EXPECT_EQ(column, c.column) << c.gear;
    EXPECT_EQ(row, c.row) << c.gear;
  }
  LeanSector right = hud_lean_sector(0.5);
  EXPECT_NEAR(right.theta0, 0.5 - M_PI / 2, 1e-12);
  EXPECT_NEAR(right.theta1, -M_PI / 2, 1e-12);
  EXPECT_EQ(right.steps, 6);  // floor(0.5 x 9.87) + 2
  EXPECT_FALSE(right.red);
  LeanSector left = hud_lean_sector(-0.7);
  EXPECT_NEAR(left.theta0, M_PI / 2, 1e-12);
  EXPECT_NEAR(left.theta1, -0.7 + M_PI / 2, 1e-12);
  EXPECT_TRUE(left.red);
  EXPECT_EQ(hud_lean_sector(0).steps, 2);
  EXPECT_DOUBLE_EQ(hud_caption_opacity(1), 1);
  EXPECT_DOUBLE_EQ(hud_caption_opacity(2.5), 0.5);
  EXPECT_DOUBLE_EQ(hud_caption_opacity(4), 0);
}

// The results table keeps clear of the corner text lines (the render
// statistics, the displays, the messages) in the generated font, on
// screens from 5:4 to 16:9 and fields from four riders to forty, and stays
// on the window under the ticker.
TEST(HudLayout, TheResultsTableNeverMeetsTheCornerLines) {
  GdImage im = gd_main_font();
  Font font;
  ASSERT_TRUE(font_from_image(font, im.width, im.height, im.pixels, font_main_characters));
  RenderStats big;
  big.ground_polygons = big.model_polygons = 123456;
  big.billboards = big.decals = big.texture_changes = big.shader_changes = 9999;
  std::vector<std::string> stats = hud_render_stat_lines(big, big, 120, 3, 1500);
  stats.insert(stats.begin(), {"FPS - 60", "Time - 1:02.5 ", "Speed - 35.20"});
  std::vector<std::string> chatty = stats;
  chatty.push_back(std::string(200, 'm'));  // a message wider than the window
  struct Lines {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {{"none", {}}, {"fps", {"FPS - 60"}}, {"statistics", stats}, {"a long message", chatty}};
  const float columns = 19.5f;  // the table's width in rows
  for (float aspect : {1.25f, 4.0f / 3, 16.0f / 9})
    for (int riders : {4, 12, 40})
      for (const Lines& c : cases) {
        SCOPED_TRACE(testing::Message() << aspect << ", " << riders << " riders, " << c.what);
        float widest = 0;
        for (const std::string& t : c.lines) widest = std::max(widest, text_width(font, t.c_str()));
        HudBox corner = hud_corner_box(aspect, widest, int(c.lines.size()));
        int rows = riders + 3;  // title, headings, total time
        HudResultsPlace p = hud_results_place(aspect, columns, rows, corner);
        const HudBox& b = p.panel;
        EXPECT_GE(p.line, 0.015f);
        EXPECT_LE(p.line, 0.075f);
        EXPECT_NEAR(b.x1 - b.x0, (columns + 1) * p.line, 1e-5);
        EXPECT_NEAR(b.y1 - b.y0, (float(rows) + 1.5f) * p.line, 1e-5);
        EXPECT_GE(b.x0, -aspect);
        EXPECT_LE(b.x1, aspect);
        EXPECT_GE(b.y0, -1.0f);
        EXPECT_LE(b.y1, 1 - 1.0f / 15 + 1e-6f);
        if (!c.lines.empty()) {
          bool apart = b.x0 >= corner.x1 || b.x1 <= corner.x0 || b.y0 >= corner.y1 || b.y1 <= corner.y0;
          EXPECT_TRUE(apart) << "table " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1 << ", lines "
                             << corner.x0 << " " << corner.y0 << " " << corner.x1 << " " << corner.y1;
        }
        if (c.lines.empty() && riders == 4) {
          // Nothing in the way: full size, in the middle.
          EXPECT_FLOAT_EQ(p.line, 0.075f);
          EXPECT_NEAR(b.x0 + b.x1, 0, 1e-5);
        }
      }
}

}  // namespace
