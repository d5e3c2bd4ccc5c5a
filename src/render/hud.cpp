/*
 * Turns lap records, the running order and screen geometry into HUD text and placements. The rider
 * lines compare two riders at the latest gate that both have crossing tics for, and they read the
 * running order through a clamped count. The needle, gear cell, lean sector, caption fade and
 * corner box are closed formulas. hud_results_place tries a centred table and, when that meets the
 * corner box, takes the larger of two placements: beside the box or below it.
 */
#include "render/hud.h"

#include <algorithm>
#include <cmath>

#include "race/lap_timing.h"
#include "platform/tic.h"
#include "race/race_control.h"
#include "render/renderer.h"

namespace {

constexpr double CLOSE_GAP_SECONDS = 3;       // a rider this close ahead is named
constexpr double CLOSE_RECENT_SECONDS = 15;   // ... if he passed the gate this recently

bool slot_ok(int slot) { return slot >= 0 && slot < LAPS_SLOTS; }

// The place of a slot in the running order, or -1.
int order_index(const LapRace& laps, int slot) {
  // A count outside 0..LAPS_SLOTS cannot read past the order array.
  int n = std::clamp(laps.order_count, 0, int(LAPS_SLOTS));
  for (int i = 0; i < n; ++i)
    if (laps.order[i].slot == slot) return i;
  return -1;
}

// The crossing tics of two riders at the last gate both passed; false
// when they have none in common.
bool last_common_gate(const LapRace& laps, int a, int b, int64_t& tic_a, int64_t& tic_b) {
  // Gate counters 12 and 10 try gate 9 first; a negative tic means that rider has no crossing
  // recorded there, so earlier gates are tried.
  int k = std::min(laps_gate_counter(laps, a), laps_gate_counter(laps, b)) - 1;
  for (; k >= 0; --k) {
    tic_a = laps_crossing_tic(laps, a, k);
    tic_b = laps_crossing_tic(laps, b, k);
    if (tic_a >= 0 && tic_b >= 0) return true;
  }
  return false;
}

}  // namespace

std::string hud_minutes_tenths(double seconds) {
  // Truncates to tenths, and the tiny nudge stops float error from dropping one: 83.47 s gives 834
  // tenths, "1:23.4"; zero or negative gives "0:00.0".
  int64_t tenths = seconds > 0 ? int64_t(seconds * 10 + 1e-9) : 0;
  return race_text("%d:%02d.%d", int(tenths / 600), int(tenths / 10 % 60), int(tenths % 10));
}

PitBoardText hud_pit_board(const LapRace& laps, const RaceControl& rc, int slot, bool time_trial) {
  PitBoardText out;
  if (!slot_ok(slot)) return out;
  out.name = rc.entrants[slot].name;
  int place = order_index(laps, slot);
  // A slot missing from the order has place -1 and shows P0.
  int position = place + 1;
  out.lines.push_back(time_trial ? race_text("P%d", position)
                                 : race_text("L%d P%d", laps_completed(laps, slot) + 1, position));
  // The gap to the rider ahead, or for the leader to the second.
  int other = place > 0 ? laps.order[place - 1].slot : place == 0 && laps.order_count > 1 ? laps.order[1].slot : -1;
  int64_t mine, theirs;
  if (slot_ok(other) && last_common_gate(laps, slot, other, mine, theirs))
    out.lines.push_back(race_text("%+.1f ", double(theirs - mine) * TIC_SECONDS));
  if (laps_completed(laps, slot) >= 2) out.lines.push_back("Last - " + hud_minutes_tenths(laps_lap_time(laps, slot, -1)) + " ");
  double best = 0;
  if (laps_best_lap(laps, slot, &best) > 0 && best > 0) out.lines.push_back("Best - " + hud_minutes_tenths(best));
  return out;
}

std::string hud_close_riders(const LapRace& laps, const RaceControl& rc, int slot, int64_t now) {
  std::string line;
  int place = order_index(laps, slot);
  // Riders ahead reached the common gate first, so gap = mine - theirs; it must be 0..3 s, and
  // their crossing must be within 15 s of now.
  for (int i = 0; i < place; ++i) {
    int ahead = laps.order[i].slot;
    int64_t mine, theirs;
    if (!slot_ok(ahead) || !last_common_gate(laps, slot, ahead, mine, theirs)) continue;
    double gap = double(mine - theirs) * TIC_SECONDS;
    if (gap < 0 || gap > CLOSE_GAP_SECONDS || double(now - theirs) * TIC_SECONDS > CLOSE_RECENT_SECONDS) continue;
    line += race_text(" %.5s (%.1f) ", rc.entrants[ahead].name.c_str(), gap);
  }
  return line;
}

// In turns: 0 rpm gives -0.375 (-135 degrees), 8000 rpm gives 0, 16000 rpm gives 0.375 (135
// degrees).
double hud_needle_degrees(double rpm) { return (rpm * 4.6875e-5 - 0.375) * 360; }

void hud_shifter_cell(int gear, int& column, int& row) {
  // % keeps the dividend's sign, so adding 3 folds negatives into 0..2: gear -1 gives column 2,
  // row 0; gear 4 gives column 1, row 1.
  column = (gear % 3 + 3) % 3;
  row = (gear / 3 % 3 + 3) % 3;
}

LeanSector hud_lean_sector(double a) {
  const double half_pi = 1.5707963267948966;
  LeanSector s;
  if (a >= 0) {
    s.theta0 = a - half_pi;
    s.theta1 = -half_pi;
  } else {
    s.theta0 = half_pi;
    s.theta1 = a + half_pi;
  }
  // The sector always spans |a| radians, and the steps grow with it: a = 0.5 gives floor(4.93) + 2
  // = 6.
  s.steps = int(std::floor(std::fabs(a) * 9.8676065)) + 2;
  s.red = std::fabs(a) > 0.62831853;
  return s;
}

HudResultsPlace hud_results_place(float aspect, float columns, int rows, const HudBox& corner) {
  const float full = 0.075f, top_most = 1 - 1.0f / 15, bottom_most = -0.98f, gap = 0.03f;
  const float margin = 0.02f;  // from the window's sides
  // The panel measured in row heights: the columns plus half a row on each side, and the rows plus
  // 1.5.
  float wide = columns + 1, high = float(std::max(rows, 1)) + 1.5f;  // the panel, in rows
  // Gives the largest row height, up to full, with which the panel fits the room both across and
  // down.
  auto fit = [&](float line, float room_x, float room_y) {
    return std::max(0.0f, std::min({line, room_x / wide, room_y / high}));
  };
  // Centred: its text's top half the table's height above the middle, at
  // most a little under the ticker.
  auto centred = [&](float line, float x_middle, float top_limit) {
    HudResultsPlace p;
    p.line = line;
    float half = wide * line / 2;
    p.panel.x0 = x_middle - half;
    p.panel.x1 = x_middle + half;
    // Aspect 1.6, 20 columns, 10 rows: the line stays 0.075, text top = min(0.896, 0.45) = 0.45,
    // and the panel runs from -0.375 to 0.4875.
    float text_top = std::min(top_limit - line / 2, float(rows) * line / 2 + line);
    p.panel.y1 = text_top + line / 2;
    p.panel.y0 = p.panel.y1 - high * line;
    if (p.panel.y0 < bottom_most) {  // kept on the window, its top lower than the limit
      p.panel.y0 = bottom_most;
      p.panel.y1 = bottom_most + high * line;
    }
    return p;
  };
  HudResultsPlace plain = centred(fit(full, 2 * (aspect - margin), top_most - bottom_most), 0, top_most);
  auto meets = [&](const HudBox& a) {
    // The panel meets the corner when the corner box is non-empty and overlaps the panel after
    // being grown by gap on every side.
    return corner.x1 > corner.x0 && a.x0 < corner.x1 + gap && corner.x0 - gap < a.x1 && a.y0 < corner.y1 + gap &&
           corner.y0 - gap < a.y1;
  };
  if (!meets(plain.panel)) return plain;
  // Right of the corner lines ...
  float left = corner.x1 + gap, right = aspect - margin;
  float line = fit(full, right - left, top_most - bottom_most);
  // The panel stays centred at 0 when that already clears the corner, else its left edge sits at
  // left; a centred panel that overruns the right margin is moved so its left edge sits at left.
  HudResultsPlace beside = centred(line, std::max(left + wide * line / 2, 0.0f), top_most);
  if (beside.panel.x1 > right) beside = centred(line, left + wide * line / 2, top_most);
  // ... or below them.
  float below_top = corner.y0 - gap;
  HudResultsPlace under = centred(fit(full, 2 * (aspect - margin), below_top - bottom_most), 0, below_top);
  HudResultsPlace best = beside.line >= under.line ? beside : under;
  // With no room left that a table could be read in, it stays where it was.
  return best.line >= 0.015f ? best : plain;
}

HudBox hud_corner_box(float aspect, float widest, int count) {
  HudBox b;
  if (count <= 0) return b;
  const float line = 2.0f / HUD_GRID_LINES, shadow = 1.0f / 16;
  b.x0 = -aspect;
  // One grid line is 2/30 units. Aspect 1.6, widest 10, 4 lines: x1 = -1.6 + 0.033 + 10.0625 x
  // 0.0667 = -0.896, y1 = 0.8, y0 = 0.529.
  b.x1 = -aspect + HUD_CORNER_LEFT + (std::max(widest, 0.0f) + shadow) * line;
  b.y1 = 1 - float(HUD_CORNER_FIRST_LINE) * line;
  b.y0 = b.y1 - (float(count) + shadow) * line;
  return b;
}

// Stays at 1 up to t = 2, then falls linearly to 0 at t = 3.
double hud_caption_opacity(double t) { return std::clamp(3 - t, 0.0, 1.0); }

std::vector<std::string> hud_render_stat_lines(const RenderStats& now, const RenderStats& max, int texture_age,
                                               int reshades, int erode_buffered) {
  return {race_text("Ground polygons - %d max=%d", now.ground_polygons, max.ground_polygons),
          race_text("Model polygons - %d max=%d", now.model_polygons, max.model_polygons),
          race_text("Billboards - %d max=%d", now.billboards, max.billboards),
          race_text("Decals - %d max=%d", now.decals, max.decals),
          race_text("Texture Changes - %d max=%d", now.texture_changes, max.texture_changes),
          race_text("Shader Changes - %d max=%d", now.shader_changes, max.shader_changes),
          race_text("Terrain texture age - %d", texture_age),
          race_text("Reshades pending - %d", reshades),
          race_text("Erode buffered - %d", erode_buffered)};
}
