// The editor's life with a track, its view arithmetic, and the commits and
// undo ring of the heights.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "render/terrain_render.h"
#include "track/track_load.h"

namespace {

// Grid points as size x size, computed in size_t so a large side cannot overflow int; a side of
// 1025 gives 1,050,625 points.
size_t point_count(const Terrain& t) { return size_t(t.size) * size_t(t.size); }

// Snapshots the undo ring can afford for this terrain.
int undo_levels_for(const Terrain& t) {
  // Bytes per snapshot: each point stores a float height and 3 more bytes, plus 3 more again when
  // the terrain keeps packed normals.
  size_t bytes = point_count(t) * (sizeof(float) + 3 + (t.packed_normals.empty() ? 0 : 3));
  // An empty grid would divide by zero below, so it gets the full level count.
  if (bytes == 0) return EDITOR_UNDO_LEVELS;
  size_t levels = EDITOR_UNDO_BUDGET / bytes;
  // At least 2 levels are kept, because editor_undo refuses to act unless two snapshots exist: the
  // current state and the one before it.
  return int(std::clamp<size_t>(levels, 2, EDITOR_UNDO_LEVELS));
}

void recompute_range(Terrain& t) {
  // minmax_element on an empty range returns end(), so an empty grid keeps its old range.
  if (t.heights.empty()) return;
  auto range = std::minmax_element(t.heights.begin(), t.heights.end());
  t.min_height = *range.first;
  t.max_height = *range.second;
}

}  // namespace

void editor_init(EditorState& e, CurrentTrack& track, Vfs& vfs, EditorPanel& panel, std::mt19937& random) {
  // Hooks, shapes, keys and the two buttons survive the reset below; every other field returns to
  // its default.
  EditorHooks hooks = e.hooks;
  const ShapeCache* shapes = e.shapes;
  UiKeys keys = e.keys;
  uint32_t click = e.click, pan = e.pan_button;
  editor_free(e);
  e = EditorState();
  e.hooks = hooks;
  e.shapes = shapes;
  e.keys = keys;
  e.click = click;
  e.pan_button = pan;
  e.track = &track;
  e.vfs = &vfs;
  e.panel = &panel;
  e.random = &random;
  Terrain& t = track.terrain;
  float w = editor_field_width(e);
  e.cx = e.cz = w / 2;
  e.undo_levels = undo_levels_for(t);
  // Forcing this flag makes editor_commit store the loaded heights as the committed copy and as
  // the first undo snapshot, which gives undo its baseline.
  e.uncommitted = true;
  editor_commit(e);
  e.tile_max = tile_row_maximum(track);
  double& tile = panel.value[EDITOR_ROW_TILE];
  // The tile row may exceed this track's tile_max if it was set for another track, so it is
  // clamped.
  tile = std::clamp(tile, 0.0, double(e.tile_max));
  edinfo_read(e);
  // Cleared last, so nothing done during setup counts as an edit.
  t.modified = 0;
  e.status = "OK";
  e.ready = true;
}

void editor_free(EditorState& e) {
  e.ready = false;
  e.committed.clear();
  e.committed.shrink_to_fit();
  e.undo.clear();
  e.undo.shrink_to_fit();
  e.undo_count = e.undo_position = 0;
  e.gradients.clear();
  // -1 means no gradient or point is chosen.
  e.gradient = e.point = -1;
  e.selection.clear();
  // With no track, editor_unsaved returns false and commit and undo do nothing.
  e.track = nullptr;
}

bool editor_unsaved(const EditorState& e) {
  return e.ready && e.track && (e.track->terrain.modified & TERRAIN_MODIFIED_UNSAVED) != 0;
}

// --- Derived quantities ------------------------------------------------------------

float editor_field_width(const EditorState& e) {
  // A missing track or a one-point grid gives width 1, which keeps the view arithmetic finite.
  return e.track && e.track->terrain.size > 1 ? e.track->terrain.extent : 1.0f;
}

float editor_view_span(const EditorState& e) {
  double zoom = e.panel ? e.panel->value[EDITOR_ROW_ZOOM] : 1;
  // Each zoom step halves the visible span: an extent of 1024 at zoom 2 shows 256 units. Without a
  // panel, zoom is 1.
  return float(double(editor_field_width(e)) / std::exp2(zoom));
}

float editor_world_per_pixel(const EditorState& e) { return editor_view_span(e) / float(std::max(e.height, 1)); }

void editor_cursor(const EditorState& e, float& x, float& z) {
  int h = std::max(e.height, 1);
  float span = editor_view_span(e);
  // Both axes scale by span per window height, so pixels are square. With height 512 and span 256,
  // a pointer 100 px right of centre gives x = cx + 50.
  x = e.cx + float(e.pointer_x - e.width / 2) / float(h) * span;
  z = e.cz + float(e.pointer_y - h / 2) / float(h) * span;
}

float editor_marker_unit(const EditorState& e) { return std::max(editor_view_span(e) / 100, 1.0f); }
float editor_pick_radius(const EditorState& e) { return editor_marker_unit(e) / 2; }

float editor_brush_radius(const EditorState& e) {
  return float(e.panel->value[EDITOR_ROW_RADIUS]) * editor_world_per_pixel(e);
}

float editor_brush_focus(const EditorState& e) {
  return float(e.panel->value[EDITOR_ROW_FOCUS]) * editor_brush_radius(e);
}

float editor_strength(const EditorState& e) { return float(std::exp2(e.panel->value[EDITOR_ROW_STRENGTH])); }

void editor_pointer(EditorState& e, int width, int height, int x, int y) {
  // Raw arguments are compared before clamping. Sizes are kept at least 1 because the view
  // arithmetic divides by height.
  if (x != e.pointer_x || y != e.pointer_y || width != e.width || height != e.height) e.pointer_moved = true;
  e.width = std::max(width, 1);
  e.height = std::max(height, 1);
  e.pointer_x = x;
  e.pointer_y = y;
}

// --- Commit and undo ---------------------------------------------------------------

void editor_commit(EditorState& e) {
  e.status = "OK";
  if (!e.uncommitted || !e.track) return;
  Terrain& t = e.track->terrain;
  e.uncommitted = false;
  e.committed = t.heights;
  // Bit 4 is cleared here. The reshade flush runs before the copy below, so the snapshot takes the
  // shading as it stands after the flush.
  t.modified &= ~4;
  terrain_flush_reshade(t);
  // The ring is grown once, to undo_levels. After that, its slots are overwritten in turn, oldest
  // first.
  if (e.undo.size() < size_t(e.undo_levels)) e.undo.resize(size_t(e.undo_levels));
  EditorSnapshot& s = e.undo[size_t(e.undo_position)];
  s.heights = t.heights;
  s.shading = t.shading;
  if (!t.packed_normals.empty())
    s.normals = t.packed_normals;
  else
    s.normals.clear();
  // undo_position is the slot the next commit fills, and the count stops at the level count. With
  // 4 levels, 5 commits leave position 1 and count 4.
  e.undo_position = (e.undo_position + 1) % e.undo_levels;
  e.undo_count = std::min(e.undo_count + 1, e.undo_levels);
}

void editor_undo(EditorState& e) {
  if (!e.track) return;
  Terrain& t = e.track->terrain;
  if (t.edit_lock) return;
  // Pending edits are committed first, so the newest snapshot is the current state.
  editor_commit(e);
  if (e.undo_count < 2) {
    e.status = "No more undo levels!";
    return;
  }
  --e.undo_count;
  // The newest slot is given back, so the next commit overwrites it, and the slot before it is
  // restored. With 4 levels and position 2, position becomes 1 and slot 0 is restored.
  e.undo_position = (e.undo_position - 1 + e.undo_levels) % e.undo_levels;
  const EditorSnapshot& s = e.undo[size_t((e.undo_position - 1 + e.undo_levels) % e.undo_levels)];
  // A snapshot whose size differs from the grid is not restored.
  if (s.heights.size() != point_count(t)) return;
  e.committed = s.heights;
  t.heights = s.heights;
  if (s.shading.size() == t.shading.size()) t.shading = s.shading;
  if (!t.packed_normals.empty() && s.normals.size() == t.packed_normals.size()) t.packed_normals = s.normals;
  // Pending reshade and normal marks are dropped, because the restored shading and normals were
  // stored along with these heights.
  std::fill(t.reshade.begin(), t.reshade.end(), 0);
  std::fill(t.normal_dirty.begin(), t.normal_dirty.end(), 0);
  // Every cached triangle normal is recomputed before a rider or a query
  // reads it again: they were worked out for the heights just replaced.
  std::fill(t.triangle_dirty.begin(), t.triangle_dirty.end(), ~uint32_t(0));
  recompute_range(t);
  t.modified = TERRAIN_MODIFIED_ALL & ~4;
  e.uncommitted = false;
  // The heights now equal the committed copy, and the whole grid is reported changed.
  terrain_region_changed(t, 0, 0, t.size - 1, t.size - 1);
  e.status = "Undo!";
}
