/*
 * Works out and writes the track's script. gd_script_plan finds the lipped bump with the longest
 * run from its lip to the next bump and samples that jump every 8 feet. It takes the checkpoints
 * after the jump's start and after its landing, and places the crowd and the lap board with room
 * around them. It also puts one horn over the start gates and one over the board. gd_script_text
 * reads only that plan and the track's name, so it expects a plan for which gd_script_plan
 * returned true.
 */
#include "gamedata/track_script.h"

#include <cmath>

#include "gamedata/art_names.h"
#include "gamedata/art_scenery.h"
#include "gamedata/gd_engine_sounds.h"

namespace {

// Returns the point off the centreline at distance s, along (-t.z, t.x) when side is 1 and the
// opposite way when it is -1. The point lies past the half width, 1.25 shoulders and `out` more
// feet.
GdPoint beside(const GdTrack& track, const GdLoop& loop, double s, double side, double out) {
  GdPoint at, t;
  gd_loop_frame(loop, s, at, t);
  double o = side * (gd_track_half_width(track, loop, s) + 1.25 * track.shoulder + out);
  return {at.x - t.z * o, at.z + t.x * o};
}

// A spot counts only if it keeps `gap` feet from the track, from every statue and billboard, and
// from every flagger.
bool room(const GdTrack& track, const GdTerrain& terrain, const GdScenery& sc, GdPoint p, double gap) {
  if (!gd_clear_of_track(track, terrain, p.x, p.z, gap) || !gd_scenery_room_at(sc, p.x, p.z, gap)) return false;
  for (const GdFlagger& f : sc.flaggers)
    if (std::hypot(f.x - p.x, f.z - p.z) < gap) return false;
  return true;
}

// The first place beside distance s, either side, a little farther out each
// try, with room around it.
bool place_beside(const GdTrack& track, const GdTerrain& terrain, const GdScenery& sc, double s, double first_side,
                  double gap, GdPoint& out) {
  // Tries 4, 7, … 40 feet out, 13 distances, each on first_side before the other side. So a near
  // spot on the far side beats a farther one on the preferred side.
  for (double away = 4; away <= 40; away += 3)
    for (double side : {first_side, -first_side}) {
      GdPoint p = beside(track, terrain.loop, s, side, away);
      if (room(track, terrain, sc, p, gap)) {
        out = p;
        return true;
      }
    }
  return false;
}

// A bump's distance along the lap: where it is anchored plus its offset.
double bump_start(const GdLoop& loop, const GdBump& b) { return gd_loop_along(loop, b.at) + b.offset; }

// Text as a single-quoted script string.
std::string quoted(const char* text) {
  std::string out = "'";
  for (const char* c = text; *c; ++c) {
    // Escapes quotes and backslashes and drops bytes below 32, so it's becomes 'it\'s'.
    if (*c == '\'' || *c == '\\') out += '\\';
    if ((unsigned char)*c >= 32) out += *c;
  }
  return out + "'";
}

}  // namespace

bool gd_script_plan(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course,
                    const GdScenery& scenery, GdScriptPlan& plan) {
  const GdLoop& loop = terrain.loop;
  // The biggest double: the kicker with the longest way from its lip to
  // the next bump (its landing).
  double best_gap = -1, kicker = 0, landing = 0, landing_top = 0;
  for (int i = 0; i < track.bump_count; ++i) {
    const GdBump& b = track.bumps[i];
    if (!b.lip) continue;
    // The lip lies rise + top feet past the bump's start, so rise and top serve as lengths along
    // the lap here.
    double lip = bump_start(loop, b) + b.rise + b.top;
    double next = -1, next_top = 0;
    for (int j = 0; j < track.bump_count; ++j) {
      // Wrapped distance from this lip to every other bump's start. The nearest one ahead is the
      // landing, and its rise is the length up its face.
      double gap = gd_loop_wrap(loop, bump_start(loop, track.bumps[j]) - lip);
      if (j != i && gap > 0 && (next < 0 || gap < next)) next = gap, next_top = track.bumps[j].rise;
    }
    // A kicker with no bump ahead keeps next at -1 and never wins; on a tie the earlier bump
    // stays.
    if (next > best_gap) best_gap = next, kicker = bump_start(loop, b), landing = lip + next, landing_top = next_top;
  }
  // best_gap stays -1 when no lipped bump has another bump ahead of it.
  if (best_gap <= 0) return false;
  // Over the jump: from the kicker's foot to the top of the landing.
  plan.jump.clear();
  // s runs unwrapped, so a jump across the lap's end still samples in order; each point is wrapped
  // before lookup. A kicker at 100 with its landing top at 130 gives points at 100, 108, 116 and
  // 124.
  for (double s = kicker; s <= landing + landing_top; s += 8) {
    GdPoint at, t;
    gd_loop_frame(loop, gd_loop_wrap(loop, s), at, t);
    plan.jump.push_back(at);
  }
  plan.jump_reach = gd_track_half_width(track, loop, landing) + 3;
  int before, after;
  // The checkpoints after the kicker and after the landing's top; a rider over the jump is riding
  // for one of these two.
  gd_checkpoints_around(course, loop, gd_loop_wrap(loop, kicker), before, after);
  plan.jump_gates[0] = after;
  gd_checkpoints_around(course, loop, gd_loop_wrap(loop, landing + landing_top), before, after);
  plan.jump_gates[1] = after;
  // The crowd on the outside of the landing, the board beside the finish.
  GdPoint crowd, board;
  // The crowd goes on the side away from the landing's turn, so a positive turn puts it on side
  // -1.
  double outside = gd_loop_turn(loop, landing) > 0 ? -1 : 1;
  // If either placement fails, the whole plan fails.
  if (!place_beside(track, terrain, scenery, gd_loop_wrap(loop, landing + landing_top), outside, 14, crowd) ||
      !place_beside(track, terrain, scenery, course.finish_along, 1, 10, board))
    return false;
  plan.crowd[0] = crowd.x, plan.crowd[1] = crowd.z;
  plan.board[0] = board.x, plan.board[1] = 3, plan.board[2] = board.z;
  double sx = 0, sz = 0;
  for (const GdStartGate& g : course.gates) sx += g.x, sz += g.z;
  // The start horn sits over the mean of the gates' positions, 8 feet above the terrain there.
  sx /= double(course.gates.size()), sz /= double(course.gates.size());
  plan.start_horn[0] = sx, plan.start_horn[1] = gd_terrain_height(terrain, sx, sz) + 8, plan.start_horn[2] = sz;
  plan.finish_horn[0] = board.x, plan.finish_horn[2] = board.z;
  plan.finish_horn[1] = gd_terrain_height(terrain, board.x, board.z) + 8;
  return true;
}

std::string gd_script_text(const GdTrack& track, const GdScriptPlan& p) {
  std::string s;
  gd_append(s, "// %s: the lap board by the finish, the crowd at the biggest double and\n", track.name);
  s += "// the horn at the start and the finish. Written by the game-data generator.\n\n";
  gd_append(s, "var W = %d, H = %d;\n", GD_LAPBOARD_W, GD_LAPBOARD_H);
  // The board is size 7 with aspect 2. The crowd below is size 6 with aspect 4, set at height 0,
  // and only the tic handler lifts it, while cheering.
  gd_append(s, "var board = lr.add_billboard(%.2f, %.2f, %.2f, 7, 2, %s);\n", p.board[0], p.board[1], p.board[2],
         quoted(GD_ART_LAPBOARD).c_str());
  gd_append(s, "var board_texture = lr.read_texture(%s);\n", quoted(GD_ART_LAPBOARD).c_str());
  gd_append(s, "var crowd_x = %.2f, crowd_z = %.2f;\n", p.crowd[0], p.crowd[1]);
  gd_append(s, "var crowd = lr.add_billboard(crowd_x, 0, crowd_z, 6, 4, %s);\n", quoted(GD_ART_CROWD).c_str());
  s += "var jump = [";
  for (size_t i = 0; i < p.jump.size(); ++i) gd_append(s, "%s[%.1f, %.1f]", i ? ", " : "", p.jump[i].x, p.jump[i].z);
  s += "];\n";
  gd_append(s, "var jump_reach = %.1f, jump_gates = [%d, %d];\n\n", p.jump_reach, p.jump_gates[0], p.jump_gates[1]);
  s += "function horn(x, y, z) {\n"
       "  var n = lr.add_sound(" + quoted(GD_SOUND_HORN) + ");\n"
       "  lr.set_sound_freq(n, 44100);\n"
       "  lr.set_sound_vol(n, 3);  // loud enough across the start area\n"
       "  lr.set_sound_pos(n, x, y, z);\n"
       "  return n;\n"
       "}\n";
  gd_append(s, "var start_horn = horn(%.2f, %.2f, %.2f);\n", p.start_horn[0], p.start_horn[1], p.start_horn[2]);
  gd_append(s, "var finish_horn = horn(%.2f, %.2f, %.2f);\n\n", p.finish_horn[0], p.finish_horn[1], p.finish_horn[2]);
  // dropped and finished make the start and finish events fire once. laps_done starts at -1, so
  // the first tic always sees a change. painted holds the last board text and flag, so the board
  // repaints only when they change.
  s += R"js(var race = { dropped: false, laps_done: -1, finished: false, cheer_until: 0, cheering: false, painted: '' };
var where = [0, 0, 0];

// Laps the leader has completed.
function leader_laps() {
  return lr.get_running_count() > 0 ? lr.index_to_lap(lr.get_running_order_position(0)) : 0;
}

// A rider on the jump's stretch of the lap, off the ground on both wheels.
function flying(slot) {
  var next = lr.gate_from_timing_position(lr.get_timing_position(slot));
  if (next != jump_gates[0] && next != jump_gates[1]) return false;
  if (lr.get_front_contact_depth(slot) > 0 || lr.get_rear_contact_depth(slot) > 0 || lr.get_rider_down(slot))
    return false;
  if (!lr.get_position_(slot, where)) return false;
  for (var i = 0; i < jump.length; i++) {
    var dx = where[0] - jump[i][0], dz = where[2] - jump[i][1];
    if (dx * dx + dz * dz < jump_reach * jump_reach) return true;
  }
  return false;
}

lr.tic_handler = function (seconds) {
  if (!race.dropped && lr.get_gate_drop_time() >= 0) {
    race.dropped = true;
    lr.start_sound(start_horn);
)js";
  gd_append(s, "    lr.message(%s);\n", quoted((std::string(track.name) + ": the gate is down").c_str()).c_str());
  // The finish horn and message fire once, when the leader's laps reach the race's laps. Before
  // that, each new lap after the first gets a message, with "White flag" for the last one. Any
  // rider in the air then extends the cheer by 0.75 s. When cheering starts or stops, the crowd is
  // tinted gold or reset; while it lasts, the crowd bounces up to 0.9 feet.
  s += R"js(  }
  var laps = lr.get_finish_laps(), done = leader_laps();
  if (done != race.laps_done) {
    race.laps_done = done;
    if (laps > 0 && done >= laps) {
      if (!race.finished) {
        race.finished = true;
        var winner = lr.get_running_order_slot(0);
        lr.start_sound(finish_horn);
        lr.message('Chequered flag: #' + lr.get_rider_number(winner) + ' ' + lr.get_rider_name(winner) + ' wins');
      }
    } else if (done > 0 && laps < 1000) {
      lr.message(done + 1 == laps ? 'White flag: last lap' : 'Leader on lap ' + (done + 1) + ' of ' + laps);
    }
  }
  var any = false, n = lr.get_running_count();
  for (var i = 0; i < n && !any; i++) any = flying(lr.get_running_order_slot(i));
  if (any) race.cheer_until = seconds + 0.75;
  var cheering = seconds < race.cheer_until;
  if (cheering != race.cheering) {
    race.cheering = cheering;
    lr.color_billboard(crowd, 1, cheering ? 0.78 : 1, cheering ? 0.2 : 1, 1);
    if (!cheering) lr.move_billboard(crowd, crowd_x, 0, crowd_z);
  }
  if (cheering) lr.move_billboard(crowd, crowd_x, 0.9 * Math.abs(Math.sin(seconds * 14)), crowd_z);
};

// The board: the leader's lap of the race's laps, and the flag.
function paste_glyph(code, x) {
  var g = code == 47 ? 10 : code - 48;
)js";
  // Code 47 ('/') maps to glyph 10 and digits to glyphs 0–9. A glyph's source column is g times
  // the glyph width, pasted at pixel x, and all positions are divided by W or H into fractions.
  gd_append(s, "  lr.paste_custom_frame(board_texture, %d, x / W, %d / H, g * %d / W, 0, %d / W, %d / H);\n",
         GD_LAPBOARD_GLYPHS, GD_LAPBOARD_TEXT_Y, GD_LAPBOARD_GLYPH_W, GD_LAPBOARD_GLYPH_W, GD_LAPBOARD_GLYPH_H);
  s += "}\n\n";
  // The lap shown is the leader's next lap, capped at the race's laps: with 5 laps and 4 done, it
  // shows 5/5 with the white flag.
  s += R"js(lr.frame_handler = function (seconds) {
  var laps = lr.get_finish_laps(), done = Math.max(race.laps_done, 0);
  var lap = laps > 0 ? Math.min(done + 1, laps) : done + 1;
)js";
  gd_append(s, "  var flag = race.finished ? %d : (laps > 0 && lap == laps ? %d : %d);\n", GD_LAPBOARD_CHEQUERED,
         GD_LAPBOARD_WHITE, GD_LAPBOARD_GREEN);
  // With no lap count or 100 and over, only the lap mod 1000 is shown. If begin_custom_frame
  // fails, painted stays unchanged and the next frame tries again.
  s += R"js(  var text = laps > 0 && laps < 100 ? lap + '/' + laps : String(lap % 1000);
  if (text + ' ' + flag == race.painted || !lr.begin_custom_frame(board_texture)) return;
  race.painted = text + ' ' + flag;
)js";
  // Draws the panel first, then a glyph every glyph width + 4 pixels, then the flag over the strip
  // from FLAG_X to the board's right edge.
  gd_append(s, "  lr.paste_custom_frame(board_texture, %d, 0, 0, 0, 0, 1, 1);\n", GD_LAPBOARD_PANEL);
  gd_append(s, "  for (var i = 0; i < text.length; i++) paste_glyph(text.charCodeAt(i), %d + i * %d);\n",
         GD_LAPBOARD_TEXT_X, GD_LAPBOARD_GLYPH_W + 4);
  gd_append(s, "  lr.paste_custom_frame(board_texture, flag, %d / W, 0, %d / W, 0, %d / W, 1);\n", GD_LAPBOARD_FLAG_X,
         GD_LAPBOARD_FLAG_X, GD_LAPBOARD_W - GD_LAPBOARD_FLAG_X);
  s += "  lr.end_custom_frame(board_texture);\n};\n";
  return s;
}
