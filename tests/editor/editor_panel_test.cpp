// The panel and the map keys: which row the pointer is on, what keys and
// clicks do to rows, the view keys, modes and the status line.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "platform/event_queue.h"

namespace {

// The pixel row of panel row r (rows 0..21 are always first), in a 768-pixel window.
int row_y(int r) { return int((0.25f + 1.5f * float(r) + 0.75f) * 12); }

TEST(EditorPanel, ThePointerFindsRowsAndTheMapIsSafeUnderThePanel) {
  EditorFixture f;
  struct Case {
    int x, y, row;
  } cases[] = {{100, row_y(0), EDITOR_RAISE},
               {100, row_y(13), EDITOR_STATUES},
               {100, row_y(EDITOR_ROW_ZOOM), EDITOR_ROW_ZOOM},
               {20 * 12 + 6, row_y(13), -1},  // beyond the rows' width, still the panel
               {100, 700, -1},                // under the last line
               {600, row_y(13), -1}};         // the map
  for (const Case& c : cases) EXPECT_EQ(editor_hit_row(f.e, c.x, c.y), c.row) << c.x << " " << c.y;
  EXPECT_FALSE(editor_row_shown(f.e, EDITOR_ROW_BILLBOARD_SPACING));
  editor_set_mode(f.e, EDITOR_BILLBOARDS);
  EXPECT_TRUE(editor_row_shown(f.e, EDITOR_ROW_BILLBOARD_SPACING));
  EXPECT_EQ(editor_hit_row(f.e, 100, row_y(24)), EDITOR_ROW_BILLBOARD_SPACING);  // after the two information lines
  // A press on the panel's background does nothing to the ground.
  editor_set_mode(f.e, EDITOR_RAISE);
  editor_pointer(f.e, 1024, 768, 100, 700);
  f.press();
  f.tics(40);
  f.release();
  for (float h : f.terrain().heights) ASSERT_EQ(h, 0);
}

TEST(EditorPanel, RowsTakeKeysAndClicks) {
  EditorFixture f;
  auto hover = [&](int row, int x = 100) { editor_pointer(f.e, 1024, 768, x, row_y(row)); };
  // A mode row selects its mode.
  hover(EDITOR_DECALS);
  f.press();
  f.release();
  EXPECT_EQ(f.e.mode, EDITOR_DECALS);
  // A slider takes a click along its bar, and left and right as steps.
  hover(EDITOR_ROW_ZOOM, 132);  // the bar's left end
  f.press();
  f.release();
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_ZOOM], -3);
  hover(EDITOR_ROW_ZOOM, 234);
  f.press();
  f.release();
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_ZOOM], 8);
  f.key(f.e.keys.left);
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_ZOOM], 7.875);
  hover(EDITOR_ROW_ZOOM, 40);  // on the label: no change
  f.press();
  f.release();
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_ZOOM], 7.875);
  // Dragging along the bar follows the pointer every tic.
  hover(EDITOR_ROW_RADIUS, 132);
  f.press();
  hover(EDITOR_ROW_RADIUS, 183);
  f.tics(1);
  f.release();
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_RADIUS], 1 + std::floor(127.0 * 51 / 102 + 0.5));
  // A choice steps with enter, space, right and a click, back with left, and searches by typing.
  hover(EDITOR_ROW_SUBMODE);
  f.key(f.e.keys.enter);
  EXPECT_EQ(editor_choice(f.panel, EDITOR_ROW_SUBMODE), EDITOR_RAISE_ONLY);
  f.key(f.e.keys.left);
  EXPECT_EQ(editor_choice(f.panel, EDITOR_ROW_SUBMODE), EDITOR_ASSIGN);
  f.key('l');
  f.key('o');
  EXPECT_EQ(editor_choice(f.panel, EDITOR_ROW_SUBMODE), EDITOR_LOWER_ONLY);
  f.key('z');  // matches nothing: taken back
  EXPECT_EQ(f.e.search, "lo");
  f.key(' ');
  EXPECT_EQ(editor_choice(f.panel, EDITOR_ROW_SUBMODE), EDITOR_ASSIGN);
}

TEST(EditorPanel, MapKeys) {
  EditorFixture f;
  EditorPanel& p = f.panel;
  for (int i = 0; i < 30; ++i) f.key('=');
  EXPECT_DOUBLE_EQ(p.value[EDITOR_ROW_ZOOM], 16);  // no upper limit
  for (int i = 0; i < 60; ++i) f.key('-');
  EXPECT_DOUBLE_EQ(p.value[EDITOR_ROW_ZOOM], -3);
  f.key('=');
  f.key('=');
  f.key('=');
  f.key('=');
  f.key('=');
  f.key('=');
  f.key('=');
  f.key('=');  // back to 1
  for (int i = 0; i < 30; ++i) f.key(']');
  EXPECT_DOUBLE_EQ(p.value[EDITOR_ROW_STRENGTH], 5);
  f.key('[');
  EXPECT_DOUBLE_EQ(p.value[EDITOR_ROW_STRENGTH], 4.75);
  float cx = f.e.cx, cz = f.e.cz, quarter = editor_view_span(f.e) / 4;
  f.key(f.e.keys.right);
  f.key(f.e.keys.up);
  EXPECT_FLOAT_EQ(f.e.cx, cx + quarter);
  EXPECT_FLOAT_EQ(f.e.cz, cz - quarter);
  // The digits pick modes; a change of mode commits first.
  const int modes[9] = {EDITOR_SMOOTH,       EDITOR_SNAP,       EDITOR_LINEAR_PAINT,       EDITOR_LINEAR_ADD,
                        EDITOR_RADIAL_PAINT, EDITOR_RADIAL_ADD, EDITOR_GRADIENT_PLACEMENT, EDITOR_GRADIENT_EDIT,
                        EDITOR_TIMING_GATE};
  for (int d = 0; d < 9; ++d) {
    f.e.uncommitted = true;
    f.key('1' + uint32_t(d));
    EXPECT_EQ(f.e.mode, modes[d]);
    EXPECT_FALSE(f.e.uncommitted);
  }
  // "l" sets and unsets the anchor where a stroke can use one.
  editor_set_mode(f.e, EDITOR_RAISE);
  f.point_at(600, 400);
  f.key('l');
  EXPECT_TRUE(editor_anchor_set(f.e));
  f.key('l');
  EXPECT_FALSE(editor_anchor_set(f.e));
  editor_set_mode(f.e, EDITOR_SNAP);
  f.key('l');
  EXPECT_FALSE(editor_anchor_set(f.e));
  // Every character shows itself; one the editor has no use for is not used.
  EXPECT_FALSE(editor_key(f.e, 'q', true));
  EXPECT_EQ(f.e.status, "Pressed 0x71 ('q')");
  EXPECT_FALSE(editor_key(f.e, 1, true));
  EXPECT_EQ(f.e.status, "Pressed 0x01");
  EXPECT_FALSE(editor_key(f.e, 9, true));  // Tab is the main loop's
  EXPECT_FALSE(editor_key(f.e, EVENT_KEY_BASE + 0x1F, false));
}

TEST(EditorPanel, TheRightButtonPansTheView) {
  EditorFixture f;
  editor_pointer(f.e, 1024, 768, 600, 400);
  editor_key(f.e, f.e.pan_button, true);
  editor_pointer(f.e, 1024, 768, 700, 430);
  f.tics(1);
  editor_key(f.e, f.e.pan_button, false);
  float b = editor_world_per_pixel(f.e);
  EXPECT_FLOAT_EQ(f.e.cx, 512 - 100 * b);
  EXPECT_FLOAT_EQ(f.e.cz, 512 - 30 * b);
}

TEST(EditorPanel, LinesShowTheBrushCursorAndStatus) {
  EditorFixture f;
  f.point_at(600, 400);
  std::vector<EditorPanelLine> lines = editor_panel_lines(f.e);
  ASSERT_GE(lines.size(), 26u);
  EXPECT_EQ(lines[22].text, "Actual Radius: 42.67 (21.33)");
  EXPECT_EQ(lines[23].text, "Actual Strength: 8.000");
  EXPECT_EQ(lines[lines.size() - 2].text, "600.00 0.00 400.00");
  EXPECT_EQ(lines.back().text, "OK");
  editor_set_mode(f.e, EDITOR_GRADIENT_EDIT);
  lines = editor_panel_lines(f.e);
  // Rows 26 and 27, a gap, rows 28 and 29.
  EXPECT_EQ(lines[24].row, EDITOR_ROW_SEGMENT_TYPE);
  EXPECT_EQ(lines[26].row, EDITOR_ROW_SET_FROM_TERRAIN);
  EXPECT_FLOAT_EQ(lines[26].y - lines[25].y, 4.5f);
}

}  // namespace
