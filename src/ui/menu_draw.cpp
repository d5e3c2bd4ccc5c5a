/*
 * Draws the menus with immediate-mode OpenGL over the scene. menu_draw darkens the window and asks
 * menu_layout where the rows go. It then draws the title, each shown row and some screen-specific
 * extras, or the quit screen instead. Grid turns layout units (x right, y down, one unit per text
 * line) into the screen units that the text and rectangle helpers take, and resets the modelview
 * before each draw. series_table_draw builds its own Grid from menu_area and draws one block of
 * race-day columns per call, so a caller can loop until it returns false.
 */
#include "ui/menu_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bike/bike_spec.h"
#include "bike/rider_params.h"
#include "bike/setup.h"
#include "race/series.h"
#include "render/renderer.h"
#include "render/text_draw.h"
#include "ui/menu.h"
#include "ui/menu_values.h"
#include "ui/screens.h"

namespace {

constexpr float BORDER = 0.125f;  // box border, layout units

const TextColour row_box = {0.5f, 0.5f, 0.5f, 0.25f};
const TextColour focus_box = {0.9f, 0.9f, 0.9f, 0.8f};
const TextColour row_text = {0.9f, 0.9f, 0.9f, 0.8f};
const TextColour focus_text = {0, 0, 0, 1};
const TextColour label_box = {0, 0, 0, 0.25f};
// Unfocused entry rows alternate between these two by the parity of their index, so neighbouring
// list entries can be told apart.
const TextColour entry_boxes[2] = {{0.2f, 0.2f, 0.2f, 0.25f}, {0.3f, 0.3f, 0.3f, 0.25f}};
const TextColour white = {1, 1, 1, 1};
const TextColour red = {1, 0.2f, 0.2f, 1};
const TextColour green = {0.3f, 1, 0.3f, 1};
const TextColour grey = {0.75f, 0.75f, 0.75f, 1};

// Drawing in layout units: x right and y down from the 4:3 area's top left,
// one unit a text line.
struct Grid {
  Renderer* r;
  float x0, y0, unit;  // the area's corner and a unit, pixels
  int width, height;   // window, pixels
  // Screen units (y up, the window's half height 1) of a point in layout units.
  float sx(float x) const { return (x0 + x * unit - width * 0.5f) * 2 / height; }
  float sy(float y) const { return (height * 0.5f - (y0 + y * unit)) * 2 / height; }
  // Pixels per layout unit in screen units; the text is scaled by this factor.
  float scale() const { return unit * 2 / height; }

  void box(float x, float y, float w, float h, TextColour c) const {
    glLoadIdentity();
    // sy(y + h) is the lower edge, because layout y grows downward while screen y grows upward.
    screen_rect(*r, sx(x), sy(y + h), sx(x + w), sy(y), c);
  }
  // A text on a line `size` units high whose top is y, at most w wide
  // (shrunk to fit, centred on the line); returns the width drawn.
  float text(float x, float y, float w, const std::string& t, TextColour c, bool shadowed = false,
             float size = 1) const {
    if (t.empty()) return 0;
    float tw = text_width(font_main(*r), t.c_str());
    // The text shrinks only when it is wider than w at its size: a text 20 wide with w 16 draws at
    // scale 0.8. A zero width keeps the size.
    float s = tw * size > w && tw > 0 ? w / tw : size;
    glLoadIdentity();
    // Puts the text's base at the line's bottom raised by half of what was shrunk: size 1 and s
    // 0.8 give y + 0.9, centring the text on the line.
    glTranslatef(sx(x), sy(y + size - (size - s) * 0.5f), 0);
    glScalef(scale() * s, scale() * s, 1);
    if (shadowed)
      text_draw_shadowed(*r, c, t.c_str());
    else
      text_draw(*r, c, t.c_str());
    return tw * s;
  }
  float width_of(const std::string& t) const { return text_width(font_main(*r), t.c_str()); }
  // Centred between x0 and x1.
  void centred(float x0, float x1, float y, const std::string& t, TextColour c, float size) const {
    // A text wider than the span gets the full span and starts at x0, leaving text to shrink it.
    float w = std::min(width_of(t) * size, x1 - x0);
    text((x0 + x1 - w) * 0.5f, y, x1 - x0, t, c, true, size);
  }
};

// One row: its box, its label and, for settings, the label's own box, the
// value, a slider's bar or a text's cursor.
void draw_row(const Grid& g, const MenuState& m, const MenuContext& c, int screen, int row, const MenuRowBox& b,
              int entry_index) {
  // The row must exist, because menu_row's result is dereferenced.
  const MenuRow& r = *menu_row(screen, row);
  bool focused = *c.cursor == row;
  TextColour box = focused ? focus_box : row_box;
  if (!focused && r.widget == MENU_ENTRY) box = entry_boxes[entry_index & 1];
  TextColour ink = focused ? focus_text : row_text;
  // The box is one unit high, with BORDER added on every side.
  g.box(b.x - BORDER, b.y - BORDER, b.w + 2 * BORDER, 1 + 2 * BORDER, box);
  std::string label = menu_row_label(m, c, screen, row);
  // Buttons and entries show only their label, across the whole row.
  if (r.widget == MENU_BUTTON || r.widget == MENU_ENTRY) {
    g.text(b.x + 0.25f, b.y, b.w - 0.5f, label, ink);
    return;
  }
  float label_w = b.label_w;
  g.box(b.x, b.y, label_w, 1, label_box);
  g.text(b.x + 0.25f, b.y, label_w - 0.5f, label, ink);
  float vx = b.x + label_w + 0.25f;
  std::string value = menu_row_value(m, c, screen, row);
  if (r.widget == MENU_SLIDER) {
    float value_w = b.value_w;
    g.box(b.x + label_w, b.y, value_w, 1, label_box);
    g.text(vx, b.y, value_w - 0.5f, value, ink);
    // The bar: its groove, then the filled part.
    float bar_x0 = (float(b.bar_left) - g.x0) / g.unit, bar_x1 = (float(b.bar_right) - g.x0) / g.unit;
    double fill = menu_slider_fill(c, screen, row);
    g.box(bar_x0, b.y + 0.3f, bar_x1 - bar_x0, 0.4f, label_box);
    // The filled part is the groove's width times the fill, so 0.5 covers half of it.
    g.box(bar_x0, b.y + 0.3f, float((bar_x1 - bar_x0) * fill), 0.4f, ink);
    return;
  }
  // Choice and text rows give the value the rest of the row, less half a unit.
  float value_w = b.w - label_w - 0.5f;
  if (r.widget == MENU_TEXT && focused) {
    // A grey block over the character at the cursor (a blank's width at the end).
    int at = menu_text_cursor(m, c, screen, row);
    // cx is the width of the text before the cursor. cw is the width of the glyph under it, or the
    // font's space width for a blank or for the end of the text.
    float cx = g.width_of(value.substr(0, size_t(at)));
    float cw = size_t(at) < value.size() && value[size_t(at)] != ' '
                   ? font_main(*g.r).glyphs[(unsigned char)value[size_t(at)]].aspect
                   : font_main(*g.r).space;
    // The block is drawn only when it fits inside the value's width; past that, the text itself is
    // shrunk.
    if (cx + cw <= value_w) g.box(vx + cx, b.y, cw, 1, TextColour{0.5f, 0.5f, 0.5f, 1});
  }
  g.text(vx, b.y, value_w, value, ink);
}

// The lines beside and below the rows that some screens show.
void draw_extras(const Grid& g, const MenuState&, const MenuContext& c, const MenuLayout& l) {
  const Settings& s = *c.settings;
  switch (*c.screen) {
    case MENU_SCREEN_MAIN: {
      // The notice fades out during the tenth second.
      float a = float(std::clamp(10 - c.clock, 0.0, 1.0));
      if (a <= 0) break;
      g.text(1, l.below + 1, 40, "Although this software depicts real objects and places, it is not",
             TextColour{1, 1, 1, a}, true);
      g.text(1, l.below + 2, 40, "endorsed by or affiliated with any of the subjects depicted.",
             TextColour{1, 1, 1, a}, true);
      break;
    }
    case MENU_SCREEN_SERIES_EVENT: {
      if (!c.series || c.series->selected < 0 || c.series->selected >= int(c.series->list.size())) break;
      const Series& series = c.series->list[size_t(c.series->selected)];
      float y = l.below + 0.75f;
      g.text(1, y, 40, series_next_event_line(series), white, true);
      y += 1.5f;
      // Rows shrink to fit the riders of a large field under the buttons.
      int rows = int(series.robots.size()) + 2;
      // Example: 20 race days with 8 per block give 3 blocks. With 10 robots there are 12 rows per
      // block plus a gap, 39 row heights in all, fitted below y. The row height never exceeds 1.
      int blocks = std::max(1, (series_race_days(series) + SERIES_TABLE_DAYS - 1) / SERIES_TABLE_DAYS);
      float row = std::min(1.0f, (MENU_GRID_UNITS - 1 - y) / float(rows * blocks + blocks));
      // Blocks are drawn one under another until series_table_draw reports that no race days
      // remain.
      for (int b = 0;; ++b) {
        bool more = series_table_draw(*g.r, c, series, b, 1, 41.5f, y, row);
        y += row * float(rows + 1);
        if (!more) break;
      }
      break;
    }
    case MENU_SCREEN_SUSPENSION: {
      const BikeSpec* bike = bike_catalogue_find(setup_choice(s.setup, "bike"));
      // A bike outside the catalogue gets no suspension texts.
      if (!bike) break;
      // Row 0 is skipped. Each other row gets its converted value to the right of its box when
      // suspension_display_text succeeds.
      for (int row = 1; row < int(l.rows.size()); ++row) {
        const MenuRow& r = *menu_row(MENU_SCREEN_SUSPENSION, row);
        char text[64];
        if (suspension_display_text(*bike, r.key, setup_number(s.setup, r.key), text, sizeof text))
          g.text(l.rows[size_t(row)].x + l.rows[size_t(row)].w + 0.75f, l.rows[size_t(row)].y, 10, text, white, true);
      }
      break;
    }
    case MENU_SCREEN_GRAPHICS: {
      const MenuRowBox& presets = l.rows[2];
      g.text(presets.x + presets.w + 0.75f, presets.y, 17, settings_preset_label(s), white, true);
      float x = l.right + 0.75f, y = l.rows[7].y;
      // The notice, broken where the room ends.
      const float room = 41.5f - x;
      std::string notice = "Some settings will not take effect until next restart", line;
      // Greedy wrapping: words are added while the line fits in room. A word that would overflow
      // flushes the line and starts the next one. A single word wider than room stays on its own
      // line and is shrunk by text. Setting at to end, followed by ++at, skips the space.
      for (size_t at = 0; at <= notice.size(); ++at) {
        size_t end = notice.find(' ', at);
        std::string word = notice.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && g.width_of(longer) > room) {
          g.text(x, y, room, line, red, true);
          y += 1;
          longer = word;
        }
        line = longer;
        if (end == std::string::npos) break;
        at = end;
      }
      // The last, unflushed line is drawn after the loop.
      g.text(x, y, room, line, red, true);
      g.text(x, y + 1.5f, room, "Driver info:", white, true);
      const GlCaps& caps = g.r->caps;
      const std::string* lines[3] = {&caps.vendor, &caps.renderer, &caps.version};
      for (int i = 0; i < 3; ++i) g.text(x, y + 2.5f + float(i), room, *lines[i], grey, true);
      break;
    }
    case MENU_SCREEN_ADVANCED_GRAPHICS: {
      const GlCaps& caps = g.r->caps;
      bool direct = std::string(s.render_texture.text()) == "Hardware/Direct";
      // Only the Hardware/Direct method needs framebuffer objects; any other choice counts as
      // available.
      bool fbo_ok = !direct || caps.has_fbo;
      const MenuRowBox& method = l.rows[6];
      const MenuRowBox& programs = l.rows[7];
      g.text(method.x + method.w + 0.75f, method.y, 10, fbo_ok ? "Available" : "Not Available", fbo_ok ? green : red,
             true);
      g.text(programs.x + programs.w + 0.75f, programs.y, 10, caps.shader_capable ? "Available" : "Not Available",
             caps.shader_capable ? green : red, true);
      break;
    }
    default:
      break;
  }
}

void draw_quit(const Grid& g, const MenuContext& c) {
  const float left = 1, right = 41.67f;
  // Its lines stand on a dark band across the window, so they read over
  // whatever the race shows there (the results table, bright sky).
  float a = screen_aspect(g.width, g.height);
  glLoadIdentity();
  // A band from layout y 9 to 19.25 spans the whole window, from −aspect to aspect.
  screen_rect(*g.r, -a, g.sy(19.25f), a, g.sy(9), TextColour{0, 0, 0, 0.6f});
  g.centred(left, right, 10, "Loamrun", white, 3);
  g.centred(left, right, 15, "Press any key to exit or ESC to keep playing", white, 1.25f);
  // Blinking: shown while the fraction of 2 x GameClock passes one half.
  double twice = 2 * c.clock;
  // Example: clock 0.3 gives a fraction of 0.6, so the warning shows; clock 0.2 gives 0.4, so it
  // is hidden.
  if (c.track_modified && twice - std::floor(twice) > 0.5)
    g.centred(left, right, 17.5f, "Track has been modified since last save!  Think about it!!!", red, 1);
}

}  // namespace

bool series_table_draw(Renderer& r, const MenuContext& c, const Series& s, int block, float x0, float x1, float y,
                       float row) {
  Grid g{&r, 0, 0, 1, c.width, c.height};
  // The unit of 1 above is only a placeholder until menu_area writes the area's corner and unit.
  menu_area(c.width, c.height, g.x0, g.y0, g.unit);
  SeriesTable t = series_table(s, setup_text(c.settings->setup, "number"));
  // The header's first two columns are number and total, so the race days are the rest.
  int days = int(t.header.size()) - 2;
  // Example: block 1 of 11 days with 8 per block covers days 8 to 10, and last is 11.
  int first = block * SERIES_TABLE_DAYS, last = std::min(days, first + SERIES_TABLE_DAYS);
  // Number and total, then the race days of the block ("25 (3-1)" takes the most room).
  float first_w = 3, day_w = (x1 - x0 - 2 * first_w) / float(SERIES_TABLE_DAYS);
  auto column_x = [&](int i) { return x0 + (i < 2 ? float(i) * first_w : 2 * first_w + float(i - 2) * day_w); };
  auto column_w = [&](int i) { return (i < 2 ? first_w : day_w) - 0.25f; };
  std::vector<std::string> header = {t.header[0], t.header[1]};
  for (int d = first; d < last; ++d) header.push_back(t.header[size_t(d) + 2]);
  for (size_t i = 0; i < header.size(); ++i)
    g.text(column_x(int(i)), y, column_w(int(i)), header[i], white, true, row);
  for (size_t k = 0; k < t.rows.size(); ++k) {
    const SeriesTableRow& rr = t.rows[k];
    float top = y + row * float(k + 1);
    // Odd rows get a faint stripe; rows flagged as the player's are drawn grey.
    if (k % 2) g.box(x0, top, x1 - x0, row, TextColour{1, 1, 1, 0.12f});
    TextColour ink = rr.player ? grey : white;
    g.text(column_x(0), top, column_w(0), rr.number, ink, true, row);
    g.text(column_x(1), top, column_w(1), std::to_string(rr.total), ink, true, row);
    for (int d = first; d < last; ++d)
      g.text(column_x(2 + d - first), top, column_w(2 + d - first), rr.days[size_t(d)], ink, true, row);
  }
  // True while race days remain beyond this block.
  return last < days;
}

void menu_draw(Renderer& r, const MenuState& m, const MenuContext& c, const char* build_label) {
  screen_begin(r, c.width, c.height);
  float a = screen_aspect(c.width, c.height);
  glLoadIdentity();
  // The whole window is darkened, not only the 4:3 area.
  screen_rect(r, -a, -1, a, 1, TextColour{0.2f, 0.2f, 0.2f, 0.5f});
  MenuLayout l = menu_layout(m, c);
  Grid g{&r, l.x0, l.y0, l.unit, c.width, c.height};
  // The quit screen is tested before the range check. Any other screen outside 0..MENU_SCREENS
  // draws only the backdrop and build label.
  if (*c.screen == MENU_SCREEN_QUIT) {
    draw_quit(g, c);
  } else if (*c.screen >= 0 && *c.screen < MENU_SCREENS) {
    std::string title = menu_title(m, c);
    if (!title.empty()) {
      // The title's box width is capped at 40 units, matching the text's maximum width.
      float w = std::min(g.width_of(title), 40.0f);
      g.box(1 - BORDER, 0.5f - BORDER, w + 0.5f + 2 * BORDER, 1 + 2 * BORDER, row_box);
      g.text(1.25f, 0.5f, 40, title, white);
    }
    for (int row = 0; row < int(l.rows.size()); ++row) {
      const MenuRowBox& b = l.rows[size_t(row)];
      if (!b.shown) continue;
      // The row number also picks the entry's shade.
      draw_row(g, m, c, *c.screen, row, b, row);
    }
    draw_extras(g, m, c, l);
  }
  if (build_label) screen_build_label(r, c.width, c.height, build_label);
  screen_end(r);
}
