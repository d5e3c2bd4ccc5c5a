// Decals: picking, moving and turning the current decal with its
// selection, painting trails of copies, selecting, deleting and drawing the
// selection together. The list's order is the order decals are painted in,
// so where a copy is inserted ("Level") decides what it covers.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "render/terrain_render.h"
#include "track/track_load.h"

namespace {

constexpr float pi = 3.14159265358979f;

// Brings an angle into [-pi, pi): for 4, the floor of (4 + pi) / 2pi is 1, so the result is 4 -
// 2pi, about -2.28. The last check turns a result that rounds to pi into -pi.
float wrap(float a) {
  float w = a - 2 * pi * std::floor((a + pi) / (2 * pi));
  return w >= pi ? w - 2 * pi : w;
}

// Compares squared distances, so no square root is taken; a point exactly radius away counts as
// near.
bool near(float ax, float az, float bx, float bz, float radius) {
  float dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz <= radius * radius;
}

// handle_of, decal_place and move_selection read the cached sine and cosine, so every turn of a
// decal goes through here to keep all three in step.
void set_angle(Decal& d, float angle) {
  d.angle = angle;
  d.sin_angle = std::sin(angle);
  d.cos_angle = std::cos(angle);
}

// The ground under a decal is drawn again (before and after a change).
void redraw(EditorState& e, const Decal& d) {
  float c[4][2];
  scenery_decal_corners(d, c);
  // The box starts at the first corner and widens over all four, so a turned decal is covered
  // whole.
  float x0 = c[0][0], x1 = c[0][0], z0 = c[0][1], z1 = c[0][1];
  for (auto& p : c) {
    x0 = std::min(x0, p[0]);
    x1 = std::max(x1, p[0]);
    z0 = std::min(z0, p[1]);
    z1 = std::max(z1, p[1]);
  }
  terrain_decals_changed(e.track->terrain, x0, z0, x1, z1);
}

void mark_modified(EditorState& e) { e.track->terrain.modified = TERRAIN_MODIFIED_ALL; }

// Decals of one kind share a name; visibility, the Level choice and the choice of a new current
// decal all go by it.
bool same_kind(const Decal& a, const Decal& b) { return a.name == b.name; }

bool selected(const EditorState& e, int i) { return std::find(e.selection.begin(), e.selection.end(), i) != e.selection.end(); }

// The handle of a decal: 4 marker units behind it.
void handle_of(const EditorState& e, const Decal& d, float& x, float& z) {
  // Facing is (sin, cos) in (x, z), so angle 0 faces +z: with a unit of 1, a decal at (10, 10)
  // with angle 0 has its handle at (10, 6).
  float u = editor_marker_unit(e);
  x = d.x - 4 * u * d.sin_angle;
  z = d.z - 4 * u * d.cos_angle;
}

// Every stored index at or after p moves up by one (a decal was inserted at p).
void shift_up(EditorState& e, int p) {
  // Called after an insertion so that the current index and the selection keep naming the same
  // decals as before.
  if (e.decal >= p) ++e.decal;
  for (int& s : e.selection)
    if (s >= p) ++s;
}

// Inserts a decal at p; false when the list is full.
bool insert_at(EditorState& e, std::vector<Decal>& list, int p, const Decal& d) {
  // A full list refuses before anything changes; p is clamped to 0..size, so size appends at the
  // end.
  if (list.size() >= SCENERY_MAX_DECALS) return false;
  p = std::clamp(p, 0, int(list.size()));
  list.insert(list.begin() + p, d);
  shift_up(e, p);
  redraw(e, d);
  return true;
}

// Moves the selection from one placement of the current decal to another,
// turning and scaling it about the decal.
void move_selection(EditorState& e, const Decal& from, const Decal& to, float scale) {
  std::vector<Decal>* list = editor_decals(e);
  if (!list) return;
  // Each selected offset turns by the change of angle in the same (sin, cos) sense as the facing:
  // going from angle 0 to pi/2, an offset of (0, 1) straight ahead becomes (1, 0), still straight
  // ahead. Scale 1 keeps distances; the '{' and '}' keys pass one placement with another scale.
  float delta = to.angle - from.angle;
  float c = std::cos(delta), s = std::sin(delta);
  for (int i : e.selection) {
    if (i < 0 || i >= int(list->size())) continue;
    Decal& q = (*list)[size_t(i)];
    // The ground is redrawn at the old footprint and again at the new one, so neither place keeps
    // a stale image.
    redraw(e, q);
    float a = q.x - from.x, b = q.z - from.z;
    q.x = to.x + scale * (a * c + b * s);
    q.z = to.z + scale * (b * c - a * s);
    // Each decal keeps its angle relative to the current decal, wrapped into [-pi, pi).
    set_angle(q, wrap(q.angle - from.angle + to.angle));
    redraw(e, q);
  }
}

// Removes decal i from the list, the selection and the index.
void remove_decal(EditorState& e, std::vector<Decal>& list, int i) {
  // A copy, because the element is erased below and its name is still needed to choose a new
  // current decal.
  Decal gone = list[size_t(i)];
  redraw(e, gone);
  list.erase(list.begin() + i);
  // The index leaves the selection, and every selected index above it drops by one to follow the
  // erase.
  e.selection.erase(std::remove(e.selection.begin(), e.selection.end(), i), e.selection.end());
  for (int& s : e.selection)
    if (s > i) --s;
  // Removing the current decal clears the selection and makes the last remaining decal of the same
  // name current, or -1 when none is left.
  if (e.decal == i) {
    e.selection.clear();
    e.decal = -1;
    for (int k = int(list.size()) - 1; k >= 0 && e.decal < 0; --k)
      if (same_kind(list[size_t(k)], gone)) e.decal = k;
  } else if (e.decal > i) {
    --e.decal;
  }
  mark_modified(e);
}

float random_angle(EditorState& e) {
  // Without a generator r is 0 and the angle is -pi; otherwise 0..32767 maps onto [-pi, pi).
  int r = e.random ? int((*e.random)() % 32768) : 0;
  return 2 * pi * float(r) / 32768 - pi;
}

// A multiple of the decal's size: callers take size times this as the step between copies.
float decal_spacing(const EditorState& e) { return float(e.panel->value[EDITOR_ROW_DECAL_SPACING]); }

}  // namespace

std::vector<Decal>* editor_decals(EditorState& e) { return e.track ? scenery_terrain_decals(e.track->terrain) : nullptr; }

// False for an index outside the list. With Hide different off, or with no valid current decal,
// every decal shows; otherwise only those sharing the current decal's name show.
bool decal_visible(const EditorState& e, int i) {
  if (!e.track) return false;
  const std::vector<Decal>* list = scenery_terrain_decals(static_cast<const Terrain&>(e.track->terrain));
  if (!list || i < 0 || i >= int(list->size())) return false;
  if (editor_choice(*e.panel, EDITOR_ROW_HIDE_DIFFERENT) == 0) return true;
  if (e.decal < 0 || e.decal >= int(list->size())) return true;
  return same_kind((*list)[size_t(i)], (*list)[size_t(e.decal)]);
}

// Where a copy of decal i goes in the paint order. Top appends, Bottom puts it first, Under goes
// before the run of same-named decals around i, and the default goes after that run. With names A,
// B, B, C and i = 2, Under gives 1 and the default gives 3. An index outside the list is clamped
// instead.
int decal_insert_index(const EditorState& e, int i) {
  const std::vector<Decal>* list = e.track ? scenery_terrain_decals(static_cast<const Terrain&>(e.track->terrain)) : nullptr;
  int n = list ? int(list->size()) : 0;
  bool valid = i >= 0 && i < n;
  switch (editor_choice(*e.panel, EDITOR_ROW_LEVEL)) {
    case EDITOR_LEVEL_TOP: return n;
    case EDITOR_LEVEL_BOTTOM: return 0;
    case EDITOR_LEVEL_UNDER: {
      if (i < 0) return 0;
      if (!valid) return std::clamp(i, 0, n);
      int j = i;
      while (j > 0 && same_kind((*list)[size_t(j) - 1], (*list)[size_t(i)])) --j;
      return j;
    }
    default: {
      if (!valid) return std::clamp(i + 1, 0, n);
      int j = i + 1;
      while (j < n && same_kind((*list)[size_t(j)], (*list)[size_t(i)])) ++j;
      return j;
    }
  }
}

void decal_place(EditorState& e, bool at_spacing) {
  std::vector<Decal>* list = editor_decals(e);
  if (!list || e.decal < 0 || e.decal >= int(list->size())) return;
  Decal old = (*list)[size_t(e.decal)];
  Decal d = old;
  float x, z;
  editor_cursor(e, x, z);
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  // Step between copies: with size 2 and spacing 1.5, a copy lands 3 units away.
  float step = old.size * decal_spacing(e);
  float dx = x - old.x, dz = z - old.z, len = std::sqrt(dx * dx + dz * dz);
  if (at_spacing) {
    // Towards the cursor; a cursor on the decal itself goes the decal's way.
    float ux = old.sin_angle, uz = old.cos_angle;
    if (len > 0) {
      ux = dx / len;
      uz = dz / len;
    }
    d.x = old.x + ux * step;
    d.z = old.z + uz * step;
  } else {
    d.x = x;
    d.z = z;
  }
  // Copy keeps the old angle; Flow faces from the cursor towards the old decal.
  switch (editor_choice(*e.panel, EDITOR_ROW_ORIENTATION)) {
    case EDITOR_ORIENT_COPY: break;
    case EDITOR_ORIENT_RANDOM: set_angle(d, random_angle(e)); break;
    case EDITOR_ORIENT_FLOW: set_angle(d, std::atan2(old.x - x, old.z - z)); break;
    case EDITOR_ORIENT_FLOW2: {
      // (px, pz) is half a step behind the old decal. The copy faces from the cursor towards it,
      // and its centre is set half a step from that joint, so successive copies meet end to end.
      float px = old.x - old.sin_angle * step / 2, pz = old.z - old.cos_angle * step / 2;
      set_angle(d, std::atan2(px - x, pz - z));
      if (at_spacing) {
        d.x = px - d.sin_angle * step / 2;
        d.z = pz - d.cos_angle * step / 2;
      } else {
        d.x = x + d.sin_angle * step / 2;
        d.z = z + d.cos_angle * step / 2;
      }
      break;
    }
    case EDITOR_ORIENT_UPHILL: {
      // Faces along the horizontal part of the ground normal at the new place. Where that part's
      // squared length is under 1/1024, the ground counts as flat and the angle is random.
      TerrainVec n = terrain_normal(e.track->terrain, d.x, d.z);
      if (n.x * n.x + n.z * n.z < 1.0f / 1024)
        set_angle(d, random_angle(e));
      else
        set_angle(d, std::atan2(n.x, n.z));
      break;
    }
  }
  // Checked before the insertion, so a bad cursor or angle leaves the list untouched.
  if (!std::isfinite(d.x) || !std::isfinite(d.z) || !std::isfinite(d.angle)) return;
  int p = std::clamp(decal_insert_index(e, e.decal), 0, int(list->size()));
  if (!insert_at(e, *list, p, d)) return;
  // The copy becomes the current decal, so a trail continues from the newest copy.
  e.decal = p;
  // Each selected decal is copied into its own Level place, and its selection entry is pointed at
  // the copy; insert_at has already shifted the later entries. A full list stops the loop.
  for (size_t s = 0; s < e.selection.size(); ++s) {
    int i = e.selection[s];
    if (i < 0 || i >= int(list->size())) continue;
    Decal copy = (*list)[size_t(i)];
    int at = std::clamp(decal_insert_index(e, i), 0, int(list->size()));
    if (!insert_at(e, *list, at, copy)) break;
    e.selection[s] = at;
  }
  mark_modified(e);
  // The copies, now the selection, are carried from the old decal's placement to the new one's,
  // keeping their offsets and relative angles.
  move_selection(e, old, d, 1);
}

// Centres are tried before handles, each in list order, and only visible decals can be picked.
// Pick state 1 moves, 2 turns and 0 paints a new copy at the cursor; picking another decal empties
// the selection.
void decal_press(EditorState& e) {
  std::vector<Decal>* list = editor_decals(e);
  if (!list) return;
  float x, z;
  editor_cursor(e, x, z);
  float radius = editor_pick_radius(e);
  auto pick = [&](int i, int state) {
    if (i != e.decal) e.selection.clear();
    e.decal = i;
    e.pick = state;
  };
  for (int i = 0; i < int(list->size()); ++i)
    if (decal_visible(e, i) && near((*list)[size_t(i)].x, (*list)[size_t(i)].z, x, z, radius)) {
      pick(i, 1);
      return;
    }
  for (int i = 0; i < int(list->size()); ++i) {
    float hx, hz;
    handle_of(e, (*list)[size_t(i)], hx, hz);
    if (decal_visible(e, i) && near(hx, hz, x, z, radius)) {
      pick(i, 2);
      return;
    }
  }
  e.pick = 0;
  decal_place(e, false);
}

void decal_drag(EditorState& e) {
  std::vector<Decal>* list = editor_decals(e);
  if (!list || e.decal < 0 || e.decal >= int(list->size())) return;
  Decal& d = (*list)[size_t(e.decal)];
  float x, z;
  editor_cursor(e, x, z);
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  if (e.pick == 1) {
    // Movements under 0.001 on both axes are ignored, so a still cursor marks nothing as modified.
    if (std::fabs(x - d.x) < 0.001f && std::fabs(z - d.z) < 0.001f) return;
    Decal old = d;
    redraw(e, d);
    d.x = x;
    d.z = z;
    redraw(e, d);
    move_selection(e, old, d, 1);
    mark_modified(e);
  } else if (e.pick == 2) {
    if (x == d.x && z == d.z) return;
    // The decal turns to face from the cursor towards itself, which puts its handle on the
    // cursor's side.
    float a = std::atan2(d.x - x, d.z - z);
    // Written negated so that a NaN angle is also rejected.
    if (!(std::fabs(a - d.angle) >= 0.001f)) return;
    Decal old = d;
    redraw(e, d);
    set_angle(d, a);
    redraw(e, d);
    move_selection(e, old, d, 1);
    mark_modified(e);
  } else {
    float step = d.size * decal_spacing(e);
    // A decal without size would lay a copy on every tic.
    if (!(step >= 1.0f / 16) || !std::isfinite(step)) return;
    float dist = std::hypot(x - d.x, z - d.z);
    // With Flow 2, the distance is also taken from the half-step joint behind the decal, where the
    // next copy attaches.
    if (editor_choice(*e.panel, EDITOR_ROW_ORIENTATION) == EDITOR_ORIENT_FLOW2)
      dist = std::min(dist, std::hypot(x - (d.x - d.sin_angle * step / 2), z - (d.z - d.cos_angle * step / 2)));
    // More than one step away lays the next copy; since that copy becomes current, a drag leaves a
    // trail.
    if (dist > step) decal_place(e, false);
  }
}

// Returns true when the key belongs to this mode, even when nothing could be done.
bool decal_key(EditorState& e, uint32_t code) {
  std::vector<Decal>* list = editor_decals(e);
  float x, z;
  editor_cursor(e, x, z);
  float radius = editor_pick_radius(e);
  auto touches = [&](int i, float r) {
    const Decal& d = (*list)[size_t(i)];
    float hx, hz;
    handle_of(e, d, hx, hz);
    return near(d.x, d.z, x, z, r) || near(hx, hz, x, z, r);
  };
  switch (code) {
    case 'm':
      if (!list) return true;
      // 'm' toggles the first visible decal whose centre or handle is within reach; when that
      // decal is the current one, nothing changes.
      for (int i = 0; i < int(list->size()); ++i) {
        if (!decal_visible(e, i) || !touches(i, radius)) continue;
        if (i == e.decal) break;
        auto at = std::find(e.selection.begin(), e.selection.end(), i);
        if (at != e.selection.end())
          e.selection.erase(at);
        else
          e.selection.push_back(i);
        break;
      }
      return true;
    case 'M': {
      if (!list) return true;
      // 'M' adds every visible, unselected decal within the larger of the pick and brush radii.
      float r = std::max(radius, editor_brush_radius(e));
      for (int i = 0; i < int(list->size()); ++i)
        if (i != e.decal && decal_visible(e, i) && touches(i, r) && !selected(e, i)) e.selection.push_back(i);
      return true;
    }
    case 'x':
    case 127:
    case 'X': {
      if (!list) return true;
      // The delete keys remove visible decals whose centre is in reach, 'X' using the brush
      // radius. Going from the end keeps the indices not yet visited valid while removal shifts
      // the rest.
      float r = code == 'X' ? editor_brush_radius(e) : radius;
      for (int i = int(list->size()) - 1; i >= 0; --i) {
        const Decal& d = (*list)[size_t(i)];
        if (decal_visible(e, i) && near(d.x, d.z, x, z, r)) remove_decal(e, *list, i);
      }
      return true;
    }
    case 'd': decal_place(e, true); return true;
    case '{':
    case '}': {
      if (!list || e.decal < 0 || e.decal >= int(list->size())) return true;
      const Decal& d = (*list)[size_t(e.decal)];
      // Both ends are the same placement, so only scaling about the current decal happens: 0.9375
      // is 15/16 and 1.0666667 is about 16/15, so one press of each nearly restores the distances.
      move_selection(e, d, d, code == '{' ? 0.9375f : 1.0666667f);
      if (!e.selection.empty()) mark_modified(e);
      return true;
    }
    default: return false;
  }
}
