// Timing Gate, Billboards and Statues: picking, dragging, copying and
// deleting the track's checkpoints, billboards and scenery objects.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "track/track_load.h"

namespace {

// Both constants are float, so every angle below is worked in float precision.
constexpr float pi = 3.14159265358979f;
// Below this a checkpoint's size or a copy's spacing means nothing.
constexpr float tiny = 1.0f / 16;

// Compares squared distances, so no square root is taken; a point exactly on the circle counts as
// near.
bool near(float ax, float az, float bx, float bz, float radius) {
  float dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz <= radius * radius;
}

// An angle wrapped into [-pi, pi).
float wrap(float a) {
  // Shifts by whole turns so that a + pi lands in [0, 2pi); for example a = 4 gives floor(7.14 /
  // 6.28) = 1 and w = 4 - 6.28 = -2.28.
  float w = a - 2 * pi * std::floor((a + pi) / (2 * pi));
  // In case rounding leaves w at pi, this takes it down one more turn to keep the upper bound
  // open.
  return w >= pi ? w - 2 * pi : w;
}

// Every object edit overwrites the flags with the full set; editor_save later clears only
// TERRAIN_MODIFIED_UNSAVED.
void mark_modified(EditorState& e) { e.track->terrain.modified = TERRAIN_MODIFIED_ALL; }

void objects_changed(EditorState& e) {
  // The hook is optional and gets the context stored beside it.
  if (e.hooks.objects_changed) e.hooks.objects_changed(e.hooks.context);
}

bool locked(const EditorState& e) { return e.track->terrain.edit_lock != 0; }

// The counted entries of each lap follow the entries.
void recount(GateSet& g) {
  // Both counts are rebuilt from the sequence on each call. A counted entry at an index below
  // first_lap_length belongs to the first lap; for example, with [counted, counted, uncounted,
  // counted] and first_lap_length 2, the counts are 2 and 1.
  g.first_lap_counted = g.normal_lap_counted = 0;
  for (int i = 0; i < int(g.sequence.size()); ++i) {
    if (!gates_entry_counted(g.sequence[size_t(i)])) continue;
    if (i < g.first_lap_length)
      ++g.first_lap_counted;
    else
      ++g.normal_lap_counted;
  }
}

// A checkpoint's handle: its position plus its size along its horizontal direction.
void checkpoint_handle(const Checkpoint& c, float& x, float& z) {
  // The direction is made unit-length in the horizontal plane, so the handle sits exactly size
  // away. For example, position (10, 5), direction (3, 0, 4) and size 2 give len 5 and a handle at
  // (11.2, 6.6). A zero direction leaves the handle on the position.
  float len = std::hypot(c.direction[0], c.direction[2]);
  x = c.position[0];
  z = c.position[2];
  if (len > 0) {
    x += c.size * c.direction[0] / len;
    z += c.size * c.direction[2] / len;
  }
}

// An object's handle: 4 marker units behind it.
void object_handle(const EditorState& e, float x, float z, float angle, float& hx, float& hz) {
  // Angle 0 puts the handle at (x, z - 4u), so the object faces +z and the handle trails behind
  // it.
  float u = editor_marker_unit(e);
  hx = x - 4 * u * std::sin(angle);
  hz = z - 4 * u * std::cos(angle);
}

// An object's new angle from a turn, keeping an untilted object untilted.
float turned_angle(float old, float angle) {
  // An old angle at or below -2pi keeps that offset: the wrapped result is moved down by 4pi, into
  // [-5pi, -3pi). For example, old -10 with turn 1 gives 1 - 12.57 = -11.57. Any other old angle
  // gives a result in [-pi, pi).
  float a = wrap(angle);
  return old <= -2 * pi ? a - 4 * pi : a;
}

SceneryObject* current_object(EditorState& e) {
  std::vector<SceneryObject>& o = e.track->scenery.objects;
  // A stale index, or -1, yields null rather than a reference past the end.
  return e.statue >= 0 && e.statue < int(o.size()) ? &o[size_t(e.statue)] : nullptr;
}

// The first billboard from the one after the current one, wrapping once,
// whose base lies within the radius of (x, z); -1 none.
int billboard_near(const EditorState& e, float x, float z, float radius) {
  const std::vector<Billboard>& b = e.track->scenery.billboards;
  int n = int(b.size());
  for (int step = 0; step < n; ++step) {
    // The search starts just after the current billboard, so repeated clicks on overlapping
    // billboards step through them. The double modulo keeps a current index of -1 in range. For
    // example, n = 5 and current 3 check 4, 0, 1, 2, 3. With n = 0 the loop never runs, so no
    // modulo by zero happens.
    int i = ((e.billboard + 1 + step) % n + n) % n;
    if (near(b[size_t(i)].x, b[size_t(i)].z, x, z, radius)) return i;
  }
  return -1;
}

// A copy of the current billboard at (x, z); returns its index or -1.
int billboard_copy(EditorState& e, float x, float z) {
  Scenery& s = e.track->scenery;
  if (e.billboard < 0 || e.billboard >= int(s.billboards.size())) return -1;
  // A copy rather than a reference, so the template's fields can still be read after the add, even
  // if the vector grows.
  Billboard t = s.billboards[size_t(e.billboard)];
  int i = scenery_add_billboard(s, x, t.height, z, t.size, t.aspect, t.name.c_str());
  if (i < 0) return -1;
  Billboard& b = s.billboards[size_t(i)];
  // Colour is not among the add's parameters, so it is copied onto the new billboard afterwards.
  b.r = t.r;
  b.g = t.g;
  b.b = t.b;
  mark_modified(e);
  return i;
}

}  // namespace

// --- Timing Gate ----------------------------------------------------------------------------

void gate_press(EditorState& e) {
  std::vector<Checkpoint>& c = e.track->gates.checkpoints;
  float x, z;
  editor_cursor(e, x, z);
  float radius = editor_pick_radius(e);
  // Checkpoints are tried in order. For each one the centre is tested before its handle, so the
  // first checkpoint with either point in the pick radius wins. pick 1 means move and pick 2 means
  // resize and turn.
  for (int i = 0; i < int(c.size()); ++i) {
    const Checkpoint& p = c[size_t(i)];
    if (near(p.position[0], p.position[2], x, z, radius)) {
      e.checkpoint = i;
      e.pick = 1;
      return;
    }
    float hx, hz;
    checkpoint_handle(p, hx, hz);
    if (near(hx, hz, x, z, radius)) {
      e.checkpoint = i;
      e.pick = 2;
      return;
    }
  }
  // pick 0 makes gate_drag do nothing, so this fallback only selects.
  e.pick = 0;
  for (int i = 0; i < int(c.size()); ++i) {
    const Checkpoint& p = c[size_t(i)];
    float dx = x - p.position[0], dz = z - p.position[2];
    // The cursor must be within the checkpoint's own size and on the side its direction points to,
    // which is a half disc. For position (0, 0), direction (1, 0, 0) and size 4, the cursor (2, 1)
    // selects it but (-2, 1) does not.
    if (near(p.position[0], p.position[2], x, z, p.size) && p.direction[0] * dx + p.direction[2] * dz > 0) {
      e.checkpoint = i;
      return;
    }
  }
  e.checkpoint = -1;
}

void gate_drag(EditorState& e) {
  std::vector<Checkpoint>& c = e.track->gates.checkpoints;
  // A locked terrain or a stale selection makes dragging a no-op.
  if (locked(e) || e.checkpoint < 0 || e.checkpoint >= int(c.size())) return;
  Checkpoint& p = c[size_t(e.checkpoint)];
  float x, z;
  editor_cursor(e, x, z);
  // A non-finite cursor is ignored, so no NaN reaches the checkpoint.
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  if (e.pick == 1) {
    p.position[0] = x;
    p.position[1] = 0;
    p.position[2] = z;
    mark_modified(e);
  } else if (e.pick == 2) {
    // The unnormalised offset becomes the direction and its length becomes the size. For example,
    // a cursor at (3, 4) from the centre gives direction (3, 0, 4) and size 5, so
    // checkpoint_handle puts the handle back under the cursor.
    float dx = x - p.position[0], dz = z - p.position[2];
    float len = std::sqrt(dx * dx + dz * dz);
    // A handle dragged onto the checkpoint would leave it no size and no side.
    if (!(len >= tiny)) return;
    p.direction[0] = dx;
    p.direction[1] = 0;
    p.direction[2] = dz;
    p.size = len;
    mark_modified(e);
  }
}

void gate_switch_point(EditorState& e, bool set) {
  GateSet& g = e.track->gates;
  if (e.checkpoint < 0 || e.checkpoint >= int(g.checkpoints.size())) return;
  // A sequence entry names a checkpoint either by its plain index or by that index plus
  // GATES_UNCOUNTED. Setting turns every offset reference to this checkpoint into a plain one, and
  // clearing does the reverse.
  int plain = e.checkpoint, timing = e.checkpoint + GATES_UNCOUNTED;
  for (int& entry : g.sequence) {
    if (set && entry == timing) entry = plain;
    else if (!set && entry == plain) entry = timing;
  }
  // The per-lap counts depend on which form each entry has, so they must be rebuilt after every
  // switch.
  recount(g);
  mark_modified(e);
}

std::string gate_switch_status(const EditorState& e) {
  const GateSet& g = e.track->gates;
  bool plain = false, timing = false;
  // Both forms are looked for across the whole sequence; "Mixed" means the checkpoint appears in
  // both. With no checkpoint selected neither form is found.
  if (e.checkpoint >= 0)
    for (int entry : g.sequence) {
      plain = plain || entry == e.checkpoint;
      timing = timing || entry == e.checkpoint + GATES_UNCOUNTED;
    }
  if (plain && timing) return "Switch Point: Mixed";
  if (plain) return "Switch Point: Yes";
  if (timing) return "Switch Point: No";
  return "Gate not referenced";
}

// --- Billboards ------------------------------------------------------------------------------

void billboard_press(EditorState& e) {
  Scenery& s = e.track->scenery;
  float x, z;
  editor_cursor(e, x, z);
  // A hit selects that billboard and ends any copy chain. A miss stamps a copy of the current
  // billboard at the cursor and starts a chain from it.
  int i = billboard_near(e, x, z, editor_pick_radius(e));
  if (i >= 0) {
    e.billboard = i;
    e.last_billboard = -1;
    const EditorRowDef& row = editor_row_def(EDITOR_ROW_BILLBOARD_HEIGHT);
    // The height is clamped to the slider's range, because the row cannot show a value outside it.
    // Writing the panel value directly skips row_changed, so the billboard itself keeps its stored
    // height.
    e.panel->value[EDITOR_ROW_BILLBOARD_HEIGHT] = std::clamp(double(s.billboards[size_t(i)].height), row.min, row.max);
    return;
  }
  if (e.billboard >= 0 && e.billboard < int(s.billboards.size())) e.last_billboard = billboard_copy(e, x, z);
}

void billboard_drag(EditorState& e) {
  Scenery& s = e.track->scenery;
  int n = int(s.billboards.size());
  // Dragging only lays copies after a press has made one, so last_billboard must be valid.
  if (e.last_billboard < 0 || e.last_billboard >= n || e.billboard < 0 || e.billboard >= n) return;
  const Billboard& t = s.billboards[size_t(e.billboard)];
  // The template's width times the Spacing slider. For example, size 2, aspect 1.5 and a slider
  // value of 1 give 3 units between copies.
  float spacing = t.size * t.aspect * float(e.panel->value[EDITOR_ROW_BILLBOARD_SPACING]);
  // A template without width would lay a copy on every tic.
  if (!(spacing >= tiny) || !std::isfinite(spacing)) return;
  float x, z;
  editor_cursor(e, x, z);
  const Billboard& last = s.billboards[size_t(e.last_billboard)];
  // A new copy is laid only once the cursor is at least one spacing from the last copy. No copy is
  // laid where any billboard is already within that spacing, so dragging back over a row adds
  // nothing.
  if (!(std::hypot(last.x - x, last.z - z) >= spacing)) return;
  if (billboard_near(e, x, z, spacing) >= 0) return;
  int i = billboard_copy(e, x, z);
  // A failed add leaves the chain on its previous copy.
  if (i >= 0) e.last_billboard = i;
}

void billboard_delete(EditorState& e) {
  Scenery& s = e.track->scenery;
  float x, z;
  editor_cursor(e, x, z);
  int i = billboard_near(e, x, z, editor_pick_radius(e));
  // Billboards below first_plain_billboard cannot be deleted here.
  if (i < 0 || i < s.first_plain_billboard) return;
  s.billboards.erase(s.billboards.begin() + i);
  // billboard_sort loses two entries for each deleted billboard, and never goes below empty.
  if (s.billboard_sort.size() >= 2) s.billboard_sort.resize(s.billboard_sort.size() - 2);
  // The current billboard stays the same billboard, and always names one.
  if (e.billboard > i) --e.billboard;
  // For example, deleting index 2 moves current 5 to 4. Deleting the current billboard when it is
  // last clamps the selection to the new last index.
  e.billboard = std::clamp(e.billboard, 0, std::max(int(s.billboards.size()) - 1, 0));
  // The chain index follows the same shift; deleting the chain's last copy ends the chain.
  if (e.last_billboard == i) e.last_billboard = -1;
  else if (e.last_billboard > i) --e.last_billboard;
  mark_modified(e);
}

void billboard_height_changed(EditorState& e) {
  Scenery& s = e.track->scenery;
  if (e.billboard < 0 || e.billboard >= int(s.billboards.size())) return;
  Billboard& b = s.billboards[size_t(e.billboard)];
  b.height = float(e.panel->value[EDITOR_ROW_BILLBOARD_HEIGHT]);
  // y is stored as an absolute height. For example, terrain height 10 at the base and a slider
  // height of 2.5 give y = 12.5.
  b.y = b.height + terrain_height(e.track->terrain, b.x, b.z);
  mark_modified(e);
}

// --- Statues -----------------------------------------------------------------------------------

void statue_press(EditorState& e) {
  const std::vector<SceneryObject>& o = e.track->scenery.objects;
  float x, z;
  editor_cursor(e, x, z);
  float radius = editor_pick_radius(e);
  // Every object's centre is tested before any handle, so a centre wins over a nearer object's
  // handle.
  for (int i = 0; i < int(o.size()); ++i)
    if (near(o[size_t(i)].x, o[size_t(i)].z, x, z, radius)) {
      e.statue = i;
      e.pick = 1;
      return;
    }
  for (int i = 0; i < int(o.size()); ++i) {
    float hx, hz;
    object_handle(e, o[size_t(i)].x, o[size_t(i)].z, o[size_t(i)].angle, hx, hz);
    if (near(hx, hz, x, z, radius)) {
      e.statue = i;
      e.pick = 2;
      return;
    }
  }
  // A miss clears both the selection and the drag kind.
  e.statue = -1;
  e.pick = 0;
}

void statue_drag(EditorState& e) {
  SceneryObject* o = current_object(e);
  if (!o || locked(e)) return;
  float x, z;
  editor_cursor(e, x, z);
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  if (e.pick == 1) {
    o->x = x;
    o->z = z;
    // The object is re-placed after every change of position or angle, and the changed-objects
    // hook is run.
    scenery_place_object(e.track->scenery, e.statue);
    mark_modified(e);
    objects_changed(e);
  } else if (e.pick == 2) {
    // Objects whose angle is at or above SCENERY_FACING_ANGLE are not turned by their handle.
    if (o->angle >= SCENERY_FACING_ANGLE) return;
    // With a = atan2(dx, dz), the handle at (x - 4u sin a, z - 4u cos a) lies on the line from the
    // object towards the cursor. A cursor exactly on the object has no direction, so the turn is
    // skipped.
    float dx = o->x - x, dz = o->z - z;
    if (dx == 0 && dz == 0) return;
    o->angle = turned_angle(o->angle, std::atan2(dx, dz));
    scenery_place_object(e.track->scenery, e.statue);
    mark_modified(e);
    objects_changed(e);
  }
}

// Returns true for every key it handles, even when nothing changes, and false only for keys it
// does not handle.
bool statue_key(EditorState& e, uint32_t code) {
  Scenery& s = e.track->scenery;
  float x, z;
  editor_cursor(e, x, z);
  if (code == 'd') {
    SceneryObject* o = current_object(e);
    if (!o || locked(e)) return true;
    // The duplicate takes the current object's height, angle, model, texture and shape, and goes
    // at the cursor.
    SceneryObject t = *o;
    if (scenery_add_object(s, x, t.height, z, t.angle, t.model_name.c_str(), t.texture_name.c_str(),
                           t.shape_name.c_str()) < 0)
      return true;
    objects_changed(e);
    mark_modified(e);
  } else if (code == 'x' || code == 127) {
    if (locked(e)) return true;
    float radius = editor_pick_radius(e);
    // Only the first object at or after first_statue near the cursor is removed per key press;
    // earlier objects are protected.
    for (int i = std::max(s.first_statue, 0); i < int(s.objects.size()); ++i) {
      if (!near(s.objects[size_t(i)].x, s.objects[size_t(i)].z, x, z, radius)) continue;
      s.objects.erase(s.objects.begin() + i);
      // For example, current 3 with index 1 removed becomes 2. If the current object itself is
      // removed, the index stays and names the next object, or falls to the new last index, or to
      // -1 when none remain.
      if (e.statue > i) --e.statue;
      if (e.statue >= int(s.objects.size())) e.statue = int(s.objects.size()) - 1;
      objects_changed(e);
      mark_modified(e);
      break;
    }
  } else if (code == 'i') {
    int c = e.statue, count = int(s.objects.size());
    // Needs the current object plus at least two after it, so c <= count - 3.
    if (locked(e) || c < 0 || c > count - 3) return true;
    const SceneryObject& first = s.objects[size_t(c)];
    // Every object after the current one, up to the last, must share its model and texture.
    for (int k = c + 1; k < count; ++k)
      if (s.objects[size_t(k)].model_name != first.model_name ||
          s.objects[size_t(k)].texture_name != first.texture_name) {
        e.status = "Bad match for interpolate!";
        return true;
      }
    const SceneryObject& last = s.objects[size_t(count) - 1];
    for (int k = c + 1; k <= count - 2; ++k) {
      // Objects strictly between the current and the last are spaced evenly along the straight
      // line, with only x and z changed. For example, c = 2 and count = 6 give w = 1/3 and 2/3 for
      // objects 3 and 4.
      float w = float(k - c) / float(count - c - 1);
      SceneryObject& o = s.objects[size_t(k)];
      o.x = first.x + (last.x - first.x) * w;
      o.z = first.z + (last.z - first.z) * w;
      scenery_place_object(s, k);
    }
    mark_modified(e);
    objects_changed(e);
  } else {
    return false;
  }
  return true;
}

void statue_snap_to_gradient(EditorState& e) {
  SceneryObject* o = current_object(e);
  if (!o || locked(e) || e.gradient < 0 || e.gradient >= int(e.gradients.size())) return;
  const Gradient& g = e.gradients[size_t(e.gradient)];
  if (!gradient_paintable(g)) return;
  float L = gradient_length(g);
  // A unit vector from the gradient's start to its end; r is the object's offset from the start.
  float ux = (g.x1 - g.x0) / L, uz = (g.z1 - g.z0) / L;
  float rx = o->x - g.x0, rz = o->z - g.z0;
  float dist = std::sqrt(rx * rx + rz * rz);
  // The profile point nearest in distance, 0 counting as one.
  float l = 0;
  for (float s : g.distance)
    if (std::fabs(s - dist) < std::fabs(l - dist)) l = s;
  float along = rx * ux + rz * uz;
  // The foot of the perpendicular from the object to the gradient's line; off is the distance to
  // it.
  float px = g.x0 + ux * along, pz = g.z0 + uz * along;
  float off = std::hypot(o->x - px, o->z - pz);
  // The smaller correction is chosen. With start (0, 0), end (10, 0) and distances {4, 8}: an
  // object at (5, 0.2) has dist 5.00, l = 4 and an error of 1.00, which exceeds off = 0.2, so it
  // moves onto the line at (5, 0). An object at (3, 1) has an error of 0.84, which is not above
  // off = 1, so it moves out along the radius to (3.79, 1.26).
  if (std::fabs(l - dist) > off) {
    o->x = px;
    o->z = pz;
    // The object is turned to face the start; when the foot is the start itself there is no
    // direction, so the turn is skipped.
    if (o->angle < SCENERY_FACING_ANGLE && (g.x0 != px || g.z0 != pz))
      o->angle = turned_angle(o->angle, std::atan2(g.x0 - px, g.z0 - pz));
  } else {
    // Along the ray from the start through the object; an object on the
    // start itself goes along the line.
    float dx = ux, dz = uz;
    if (dist > 0) {
      dx = rx / dist;
      dz = rz / dist;
    }
    o->x = g.x0 + dx * l;
    o->z = g.z0 + dz * l;
    // The object is turned to lie along the circle around the start, at right angles to the
    // radius.
    if (o->angle < SCENERY_FACING_ANGLE) o->angle = turned_angle(o->angle, std::atan2(g.z0 - o->z, o->x - g.x0));
  }
  scenery_place_object(e.track->scenery, e.statue);
  mark_modified(e);
  objects_changed(e);
}
