/*
 * Draws the race HUD over the scene with fixed-function OpenGL in screen units, where y runs from
 * -1 at the bottom to 1 at the top and x from -aspect to aspect. Each of the three public
 * functions wraps its drawing in screen_begin and screen_end. hud_draw_gauges finds the viewed
 * bike in the world's slots and, when there is one, draws the suspension panels, the tachometer
 * and the lean indicator. It then draws the pit board, the close riders, the map and the opening
 * caption, and each of these returns early when the HudRace pointers it needs are null.
 * hud_draw_overlay draws the ticker, lap flag and results built by race_overlay, then the corner
 * lines and the caption. It keeps the ticker and the flag clear of the map's side and places the
 * results around the corner text box.
 */
#include "render/hud_draw.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "bike/drivetrain.h"
#include "bike/sim_tic.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "race/race_overlay.h"
#include "render/hud.h"
#include "render/renderer.h"
#include "render/text_draw.h"
#include "track/track_load.h"

namespace {

// Fractions of the screen's half-height: each gauge is built as a unit shape and then scaled by
// its constant.
constexpr float TACH_SCALE = 0.23340251f;      // the tachometer's unit, of the vertical half-extent
constexpr float PIT_BOARD_SCALE = 0.6227179f;  // the pit board's width
constexpr float LEAN_SCALE = 0.93361008f;      // the lean indicator's outer radius
constexpr float MAP_SCALE = 0.46680503f;       // the map's side at map_scale 1
// The ticker takes y from 1-BAND to 1 and the close riders the band below it, so at 1/15 each band
// is 1/30 of the screen's height.
constexpr float BAND = 1.0f / 15;              // the ticker's and close riders' line height

const TextColour white{1, 1, 1, 1}, black{0, 0, 0, 1};

// Null when there is no world, when the slot lies outside 0..SIM_SLOTS-1 or when the slot holds no
// bike; the callers then skip the rider's gauges.
const BikeSim* viewed_bike(const HudRace& h) {
  if (!h.world || h.viewed_slot < 0 || h.viewed_slot >= SIM_SLOTS) return nullptr;
  return h.world->slots[size_t(h.viewed_slot)].bike.get();
}

// --- gauges -------------------------------------------------------------------

// The fork and shock panels left of the tachometer, in its frame (the
// tachometer covers x -2..0, y 0..2).
void draw_suspension_graph(Renderer& r, const SimSuspensionGraph& g) {
  // Unbinds the texture and turns texturing off so the boxes and curves take only the glColor
  // values.
  texture_bind(r, 0);
  glDisable(GL_TEXTURE_2D);
  // Each panel is a 2×2 box centred at (cx, 1). cx -4 gives x -5..-3 and -7 gives -8..-6, one unit
  // apart and one unit left of the tachometer. ring points at three sample rows: position, speed,
  // and a 0..1 share that colours the speed curve.
  struct Panel {
    float cx;
    const float (*ring)[SIM_GRAPH_SAMPLES];
    float speed_scale;
    const char* legend[3];
  } panels[2] = {{-4, g.shock, 1, {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"}},
                 {-7, g.fork, 0.25f, {" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"}}};
  // Oldest sample first: the ring's next write is its oldest entry.
  int start = g.index >= SIM_GRAPH_SAMPLES ? 0 : g.index;
  for (const Panel& p : panels) {
    glPushMatrix();
    // A y of 1 centres the box's -1..1 on the tachometer's 0..2.
    glTranslatef(p.cx, 1, 0);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
    glEnd();
    glBegin(GL_LINES);
    glVertex2f(-1, 0), glVertex2f(1, 0);
    glEnd();
    glBegin(GL_LINE_STRIP);
    // x steps by 2/SIM_GRAPH_SAMPLES, so the newest sample sits one step short of the right edge.
    // Positions are clamped so the curve never leaves the box.
    for (int k = 0; k < SIM_GRAPH_SAMPLES; ++k)
      glVertex2f(-1 + 2.0f * float(k) / float(SIM_GRAPH_SAMPLES), std::clamp(p.ring[0][(start + k) % SIM_GRAPH_SAMPLES], -1.0f, 1.0f));
    glEnd();
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < SIM_GRAPH_SAMPLES; ++k) {
      int i = (start + k) % SIM_GRAPH_SAMPLES;
      // A share of 0 draws green, 1 draws red and 0.5 draws (0.5, 0.5, 0). Speed is negated, so
      // positive speeds go down, after speed_scale; a fork speed of 2 plots at -0.5.
      float share = std::clamp(p.ring[2][i], 0.0f, 1.0f);
      glColor4f(share, 1 - share, 0, 1);
      glVertex2f(-1 + 2.0f * float(k) / float(SIM_GRAPH_SAMPLES), std::clamp(-p.ring[1][i] * p.speed_scale, -1.0f, 1.0f));
    }
    glEnd();
    // The legend colours: white for position, then the green and red ends of the speed curve's
    // ramp.
    const TextColour colours[3] = {white, {0, 1, 0, 1}, {1, 0, 0, 1}};
    for (int line = 0; line < 3; ++line) {
      glPushMatrix();
      // The legend lines are 1/12 of a unit high and start at the box's right edge, one line
      // height apart going down from its top.
      glTranslatef(1, 1 - float(line + 1) / 12, 0);
      glScalef(1.0f / 12, 1.0f / 12, 1);
      text_draw(r, colours[line], p.legend[line]);
      glPopMatrix();
    }
    glPopMatrix();
  }
}

// The tachometer with its needle and the gear over its middle, at the
// lower-right corner.
void draw_tachometer(Renderer& r, const BikeSim& bike, float aspect) {
  // Builds its own frame from identity. The corner (aspect, -1) is scaled, then the frame moves
  // one unit up and left, so the dial's -1..1 square puts its lower-right corner at the screen's
  // corner.
  glLoadIdentity();
  glTranslatef(aspect, -1, 0);
  glScalef(TACH_SCALE, TACH_SCALE, 1);
  glTranslatef(-1, 1, 0);
  screen_image(r, r.hud[RENDER_HUD_TACH], -1, -1, 1, 1, 0, 0, 1, 1);
  int column, row;
  // The shifter picture is a 3×3 sheet of gear cells, and a cell is drawn 2/3 wide over the dial's
  // middle. Column 1, row 2 samples u 1/3..2/3 and v 2/3..1.
  hud_shifter_cell(bike.drive.gear, column, row);
  float third = 1.0f / 3;
  screen_image(r, r.hud[RENDER_HUD_SHIFTER], -third, -third, third, third, column * third, row * third,
               (column + 1) * third, (row + 1) * third);
  glPushMatrix();
  // The needle is a triangle pointing up (+y) from 0.25 to 0.75 of the radius. The negative angle
  // turns it clockwise as the degrees grow.
  glRotatef(-float(hud_needle_degrees(drivetrain_rpm(bike.drive))), 0, 0, 1);
  texture_bind(r, 0);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0.75f, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f), glVertex2f(-0.1f, 0.25f), glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();
}

void draw_pit_board(Renderer& r, const HudRace& h, float aspect) {
  // The board needs both the lap state and race control; without either it is not drawn at all.
  if (!h.laps || !h.control) return;
  PitBoardText board = hud_pit_board(*h.laps, *h.control, h.viewed_slot, h.time_trial);
  glLoadIdentity();
  glTranslatef(-aspect, -1, 0);
  glScalef(PIT_BOARD_SCALE, PIT_BOARD_SCALE, 1);
  // The quad spans 0.125..0.8125 of the board's height and samples v 0.1875..0.875, the same
  // 0.6875, so the picture keeps its height.
  screen_image(r, r.hud[RENDER_HUD_PITBOARD], 0, 0.125f, 1, 0.8125f, 0, 0.1875f, 1, 0.875f);
  glTranslatef(0.37109375f, 0.6796875f, 0);
  glScalef(0.0703125f, 0.0703125f, 1);
  text_draw(r, black, board.name.c_str());
  glScalef(1.25f, 1.25f, 1);
  for (size_t i = 0; i < board.lines.size(); ++i) {
    glPushMatrix();
    glTranslatef(0, -float(i + 1), 0);
    text_draw(r, black, board.lines[i].c_str());
    glPopMatrix();
  }
}

// Who is close ahead, on a band under the ticker.
void draw_close_riders(Renderer& r, const HudRace& h, float aspect) {
  if (!h.laps || !h.control || !h.world) return;
  // An empty line means nobody is close, and then not even the grey band is drawn.
  std::string line = hud_close_riders(*h.laps, *h.control, h.viewed_slot, h.world->tic);
  if (line.empty()) return;
  glLoadIdentity();
  screen_rect(r, -aspect, 1 - 2 * BAND, aspect, 1 - BAND, TextColour{0.5f, 0.5f, 0.5f, 0.25f});
  glTranslatef(0, 1 - 2 * BAND, 0);
  // After this scale a text unit is one band height, so the screen's ±aspect becomes ±aspect/BAND
  // for centring; an aspect of 4/3 gives ±20.
  glScalef(BAND, BAND, 1);
  text_draw_centred(r, white, -aspect / BAND, aspect / BAND, line.c_str(), false);
}

void draw_lean_indicator(Renderer& r, const HudRace& h, const BikeSim& bike) {
  // terrain_normal samples the height field, so the indicator needs one.
  if (!h.track || h.track->terrain.heights.empty()) return;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  const dReal* m = dBodyGetRotation(bike.body[BIKE_FRAME]);
  // Takes the ground's normal under the frame at its x and z, where y is up.
  TerrainVec n = terrain_normal(h.track->terrain, float(p[0]), float(p[2]));
  // The ground's normal in the frame's own axes.
  double x = m[0] * n.x + m[4] * n.y + m[8] * n.z, y = m[1] * n.x + m[5] * n.y + m[9] * n.z;
  // The angle of the normal from the frame's y axis towards its x axis, 0 when the frame stands
  // square to the ground. hud_lean_sector turns this into the arc to draw and whether it is red.
  LeanSector s = hud_lean_sector(std::atan2(x, y));
  glLoadIdentity();
  glScalef(LEAN_SCALE, LEAN_SCALE, 1);
  texture_bind(r, 0);
  glDisable(GL_TEXTURE_2D);
  float c = s.red ? 1 : 0;
  // Draws a ring from radius 0.5 to 1 with steps+1 vertex pairs. Angles are measured clockwise
  // from +y because x uses sin. The inner edge has alpha 0 and the outer edge 0.25.
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= s.steps; ++i) {
    double t = s.theta0 + (s.theta1 - s.theta0) * i / s.steps;
    float sx = float(std::sin(t)), cy = float(std::cos(t));
    glColor4f(c, 0, 0, 0);
    glVertex2f(0.5f * sx, 0.5f * cy);
    glColor4f(c, 0, 0, 0.25f);
    glVertex2f(sx, cy);
  }
  glEnd();
}

// The map at the upper-right corner with a marker per rider.
void draw_map(Renderer& r, const HudRace& h, float aspect) {
  // No map picture or no world means no map.
  if (!h.track || !h.world || h.track->scenery.map_texture == 0) return;
  float extent = h.track->terrain.extent;
  // This test also rejects NaN, and dividing by extent below needs it positive.
  if (!(extent > 0)) return;
  // The same clamp as hud_draw_overlay, so the ticker and flag leave this side free. A scale of 2
  // gives a side of about 0.93.
  float scale = std::clamp(h.map_scale, 0.125f, 8.0f);
  float side = scale * MAP_SCALE;
  glLoadIdentity();
  glTranslatef(aspect - side, 1, 0);
  glScalef(side, -side, 1);  // map units: x right, z down from the top edge
  // Under the negative y scale, map y 0 is the top edge, so the picture goes from y 1 to 0 with v
  // from 0 to 1.
  screen_image(r, h.track->scenery.map_texture, 0, 1, 1, 0, 0, 0, 1, 1);
  auto square = [&](double x, double z, float half, TextColour c) {
    // World x and z divided by extent give 0..1 map units. The half size is divided by scale so
    // markers keep one screen size at any zoom: 1/64 at scale 2 is 1/128 map units of a map twice
    // as large.
    float u = float(x / extent), v = float(z / extent);
    screen_rect(r, u - half, v - half, u + half, v + half, c);
  };
  const SimWorld& w = *h.world;
  // First pass: a black square of half 1/64 for every visible bike. The coloured squares of half
  // 1/128 drawn over them in the next pass get a black border from it.
  for (int slot = 0; slot < SIM_SLOTS; ++slot) {
    const BikeSim* b = w.slots[size_t(slot)].bike.get();
    if (!b || sim_hidden(w, slot)) continue;
    const dReal* p = dBodyGetPosition(b->body[BIKE_FRAME]);
    square(p[0], p[2], (1.0f / 64) / scale, black);
  }
  if (h.laps) {
    int count = std::clamp(h.laps->order_count, 0, int(LAPS_SLOTS));
    // Walks the order backwards so order[0], the leader, is drawn last and on top. Finished riders
    // are grey, the leader green and the others white.
    for (int i = count - 1; i >= 0; --i) {
      int slot = h.laps->order[i].slot;
      if (slot < 0 || slot >= SIM_SLOTS) continue;
      const BikeSim* b = w.slots[size_t(slot)].bike.get();
      if (!b || sim_hidden(w, slot)) continue;
      const dReal* p = dBodyGetPosition(b->body[BIKE_FRAME]);
      TextColour c = h.laps->riders[slot].finished ? TextColour{0.25f, 0.25f, 0.25f, 1}
                     : i == 0                       ? TextColour{0, 1, 0, 1}
                                                    : white;
      square(p[0], p[2], (1.0f / 128) / scale, c);
    }
  }
  // The viewed rider's arrow is drawn after all squares so it stays visible.
  if (const BikeSim* b = viewed_bike(h)) {
    const dReal* p = dBodyGetPosition(b->body[BIKE_FRAME]);
    const dReal* m = dBodyGetRotation(b->body[BIKE_FRAME]);
    // Forward is the frame's -z axis, seen from above.
    double fx = -m[2], fz = -m[10], len = std::hypot(fx, fz);
    // When the forward axis is vertical its length is 0, and fx and fz are left as they are.
    if (len > 0) fx /= len, fz /= len;
    float u = float(p[0] / extent), v = float(p[2] / extent);
    // A black triangle of size 4/64 and then a red one of 3/64 over it, which gives a black
    // outline.
    for (int pass = 0; pass < 2; ++pass) {
      float size = (pass == 0 ? 4.0f : 3.0f) / 64 / scale;
      glColor4f(pass == 0 ? 0.0f : 1.0f, 0, 0, 1);
      glBegin(GL_TRIANGLES);
      // The tip lies size ahead. The back corners lie 0.6·size along minus forward, minus and plus
      // the sideways vector (fz, -fx).
      glVertex2f(u + float(fx) * size, v + float(fz) * size);
      glVertex2f(u - float(fx + fz) * size * 0.6f, v - float(fz - fx) * size * 0.6f);
      glVertex2f(u - float(fx - fz) * size * 0.6f, v - float(fz + fx) * size * 0.6f);
      glEnd();
    }
  }
}

// The track's name and the race's length for the first seconds.
void draw_race_length(Renderer& r, const HudRace& h) {
  if (!h.world || !h.track) return;
  // Seconds since the world's first tic. hud_caption_opacity gives the fade, and at 0 or below
  // nothing is drawn.
  double t = double(h.world->tic) * TIC_SECONDS;
  float alpha = float(hud_caption_opacity(t));
  if (alpha <= 0) return;
  glLoadIdentity();
  // Text is 0.1 high, so centring over -10..10 text units covers x -1..1 on screen.
  glScalef(0.1f, 0.1f, 1);
  TextColour c{1, 1, 1, alpha};
  // In a series, race_length holds the event's title and is shown alone in place of the track's
  // name.
  if (h.series) {
    text_draw_centred(r, c, -10, 10, h.race_length.c_str(), true);
    return;
  }
  text_draw_centred(r, c, -10, 10, h.track->display_name.c_str(), true);
  glTranslatef(0, -1, 0);
  text_draw_centred(r, c, -10, 10, h.race_length.c_str(), true);
}

// --- overlay ------------------------------------------------------------------

// Where the corner text lines are drawn, empty when none.
HudBox corner_box(const Renderer& r, const HudRace& h, float aspect) {
  // The widest corner line in font_main widths, which hud_corner_box turns, with the line count,
  // into the box the results panel must avoid.
  float widest = 0;
  for (const std::string& t : h.corner_lines) widest = std::max(widest, text_width(font_main(r), t.c_str()));
  return hud_corner_box(aspect, widest, int(h.corner_lines.size()));
}

void draw_results(Renderer& r, const OverlayResults& res, float aspect, const HudBox& corner) {
  if (!res.shown) return;
  // The six widths add up to 19.5 line heights.
  const float widths[6] = {2.5f, 2.5f, 2.5f, 4.5f, 5.0f, 2.5f};  // columns, in line heights
  float total = 0;
  for (float w : widths) total += w;
  // The result rows plus the title and the column headings, one line for the total time when there
  // is one, and one per penalty. Ten riders, a total and one penalty make 14.
  size_t rows = res.rows.size() + 2 + (res.total_time.empty() ? 0 : 1) + res.penalties.size();
  HudResultsPlace place = hud_results_place(aspect, total, int(rows), corner);
  const float line = place.line;  // row height
  // Half a line of margin inside the panel on each side and at the top.
  float x0 = place.panel.x0 + line / 2, x1 = place.panel.x1 - line / 2;
  float top = place.panel.y1 - line / 2;
  glLoadIdentity();
  screen_rect(r, place.panel.x0, place.panel.y0, place.panel.x1, place.panel.y1, TextColour{0, 0, 0, 0.6f});
  auto row_at = [&](size_t i) {
    glLoadIdentity();
    // Row i's baseline is 0.1 line above the bottom of its slot. The scale makes text units line
    // heights, the units of widths.
    glTranslatef(x0, top - float(i + 1) * line + line * 0.1f, 0);
    glScalef(line, line, 1);
  };
  row_at(0);
  text_draw_centred(r, white, 0, total, res.title.c_str(), true);
  auto columns = [&](const std::vector<std::string>& cells, TextColour c) {
    float x = 0;
    // Only the first six cells are drawn. Each is right-aligned 0.3 short of its column's right
    // edge.
    for (size_t k = 0; k < cells.size() && k < 6; ++k) {
      text_draw_right(r, c, x + widths[k] - 0.3f, cells[k].c_str());
      x += widths[k];
    }
  };
  row_at(1);
  columns(res.columns, TextColour{0.75f, 0.75f, 0.75f, 1});
  size_t i = 2;
  for (const OverlayResultRow& row : res.rows) {
    if (row.shaded) {
      glLoadIdentity();
      // The shade covers exactly row i's slot, from top-(i+1)·line to top-i·line.
      screen_rect(r, x0, top - float(i + 1) * line, x1, top - float(i) * line, TextColour{1, 1, 1, 0.12f});
    }
    row_at(i++);
    // The viewed rider's row is drawn in gold.
    columns({row.position, row.number, row.laps, row.gap, row.best_time, row.best_lap},
            row.viewed ? TextColour{1, 0.85f, 0.2f, 1} : white);
  }
  if (!res.total_time.empty()) {
    row_at(i++);
    text_draw_shadowed(r, white, res.total_time.c_str());
  }
  for (const std::string& p : res.penalties) {
    row_at(i++);
    text_draw_shadowed(r, TextColour{1, 0.2f, 0.2f, 1}, p.c_str());
  }
}

// The running order along the top, moving half a place a second.
void draw_ticker(Renderer& r, const std::vector<OverlayTickerEntry>& entries, double seconds, float left, float right,
                 int width, int height) {
  if (entries.empty()) return;
  glLoadIdentity();
  screen_rect(r, left, 1 - BAND, right, 1, TextColour{0, 0, 0, 0.45f});
  // Clips to the strip so entries that scroll past its ends are cut off.
  screen_clip(width, height, left, 1 - BAND, right, 1);
  const float entry = 0.75f;  // width of one place, screen units
  int count = int(entries.size());
  // A field that fits the strip stands still; a longer one moves along by
  // half a place a second, starting over after the last.
  bool moving = float(count) * entry > right - left;
  // Five seconds give 2.5 places: the strip starts at entry 2, drawn 0.375 screen units left of
  // the edge.
  double places = moving ? seconds * 0.5 : 0;
  double first = std::floor(places);
  float offset = float(places - first) * entry;
  // While moving, the visible places plus two cover the partial entries at both ends. A 2.4-wide
  // strip shows 3+2=5, and the modulo wraps back to the first entry.
  int shown = moving ? int((right - left) / entry) + 2 : count;
  for (int k = 0; k < shown; ++k) {
    const OverlayTickerEntry& e = entries[size_t((int64_t(first) + k) % count)];
    float x = left + k * entry - offset;
    if (x > right) break;
    std::string text = e.position + ". " + e.number + " " + e.name;
    if (!e.gap.empty()) text += " " + e.gap;
    glLoadIdentity();
    glTranslatef(x + 0.02f, 1 - BAND + BAND * 0.1f, 0);
    glScalef(BAND * 0.85f, BAND * 0.85f, 1);
    // The entry whose position text is "1" is drawn green.
    text_draw_shadowed(r, e.position == "1" ? TextColour{0.4f, 1, 0.4f, 1} : white, text.c_str());
  }
  screen_clip_off();
}

void draw_lap_flag(Renderer& r, const OverlayLapFlag& flag, float x1, float y1) {
  if (!flag.shown) return;
  // The flag is 0.3 by 0.11 with its top-right corner at (x1, y1).
  const float w = 0.3f, h = 0.11f;
  float x0 = x1 - w, y0 = y1 - h;
  glLoadIdentity();
  if (flag.chequered) {
    const int cols = 6, rows = 3;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        // 6×3 squares alternate, dark where i+j is odd; the chequered flag carries no text.
        bool dark = (i + j) % 2;
        screen_rect(r, x0 + w * i / cols, y0 + h * j / rows, x0 + w * (i + 1) / cols, y0 + h * (j + 1) / rows,
                    dark ? TextColour{0.05f, 0.05f, 0.05f, 1} : TextColour{0.95f, 0.95f, 0.95f, 1});
      }
    return;
  }
  // The last lap is white with black text; other laps are green with white text.
  screen_rect(r, x0, y0, x1, y1, flag.last_lap ? TextColour{0.95f, 0.95f, 0.95f, 0.9f} : TextColour{0.1f, 0.6f, 0.15f, 0.9f});
  glTranslatef(x0, y0 + h * 0.2f, 0);
  glScalef(h * 0.7f, h * 0.7f, 1);
  // Text is 0.7 of the flag's height; w is converted to text units for centring.
  text_draw_centred(r, flag.last_lap ? black : white, 0, w / (h * 0.7f), flag.text.c_str(), false);
}

}  // namespace

void hud_draw_gauges(Renderer& r, const HudRace& h, int width, int height) {
  const BikeSim* bike = viewed_bike(h);
  screen_begin(r, width, height);
  float aspect = screen_aspect(width, height);
  if (bike) {
    // This frame lacks draw_tachometer's final shift, so the tachometer covers x -2..0, y 0..2 in
    // the panels' frame. h.world is set here because viewed_bike found a bike.
    if (h.suspension_graph) {
      glLoadIdentity();
      glTranslatef(aspect, -1, 0);
      glScalef(TACH_SCALE, TACH_SCALE, 1);
      draw_suspension_graph(r, h.world->graph);
    }
    draw_tachometer(r, *bike, aspect);
    if (h.lean_indicator) draw_lean_indicator(r, h, *bike);
  }
  draw_pit_board(r, h, aspect);
  draw_close_riders(r, h, aspect);
  draw_map(r, h, aspect);
  draw_race_length(r, h);
  screen_end(r);
}

void hud_draw_overlay(Renderer& r, const HudRace& h, int width, int height) {
  screen_begin(r, width, height);
  float aspect = screen_aspect(width, height);
  // The map's side is taken as 0 without a map picture, so the ticker then spans the full width.
  float map_side = h.track && h.track->scenery.map_texture ? std::clamp(h.map_scale, 0.125f, 8.0f) * MAP_SCALE : 0;
  if (h.laps && h.control) {
    if (h.world)
      draw_ticker(r, overlay_ticker(*h.control, *h.laps, race_riders(*h.world)), h.race_seconds, -aspect,
                  aspect - map_side, width, height);
    // The flag sits 0.02 in from the right edge and 0.02 below the map.
    draw_lap_flag(r, overlay_lap_flag(*h.laps), aspect - 0.02f, 1 - map_side - 0.02f);
    draw_results(r, overlay_results(*h.control, *h.laps, h.viewed_slot), aspect, corner_box(r, h, aspect));
  }
  // The text lines at the left, under the ticker and the close riders.
  for (size_t i = 0; i < h.corner_lines.size(); ++i) {
    // The corner lines go on successive grid lines starting at HUD_CORNER_FIRST_LINE.
    screen_text_line(HUD_GRID_LINES, int(i) + HUD_CORNER_FIRST_LINE, -aspect + HUD_CORNER_LEFT);
    text_draw_grey(r, h.corner_lines[i].c_str());
  }
  if (!h.caption.empty()) {
    screen_text_line(HUD_GRID_LINES, 28, 0);
    text_draw_centred(r, white, -aspect * HUD_GRID_LINES / 2, aspect * HUD_GRID_LINES / 2, h.caption.c_str(), true);
  }
  screen_end(r);
}

// Has its own screen_begin and screen_end, so it can be called without either HUD pass.
void hud_draw_grid_line(Renderer& r, int line, const char* text, int width, int height) {
  screen_begin(r, width, height);
  float aspect = screen_aspect(width, height);
  screen_text_line(HUD_GRID_LINES, line, 0);
  text_draw_centred(r, white, -aspect * HUD_GRID_LINES / 2, aspect * HUD_GRID_LINES / 2, text, true);
  screen_end(r);
}
