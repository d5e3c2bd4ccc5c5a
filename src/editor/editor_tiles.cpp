// Tilemap Edit: painting a plain surface onto the tile map. A painted tile
// takes the surface (or one of its other looks, at random), and each of its
// eight neighbours takes the blend whose corners show the new surface where
// they touch it, when the track has one.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "render/terrain_render.h"
#include "track/track_load.h"

namespace {

// Corner bits of a blend code: 8 top left, 4 top right, 2 bottom left, 1
// bottom right (top is the smaller z). The corners of a surface, in that
// order, or false for a code that names no surface.
bool corners_of(const SurfaceTable& table, int index, int out[4]) {
  if (index < 0 || index >= int(table.surfaces.size())) return false;
  int code = table.surfaces[size_t(index)].blend_code;
  if (code < 0) return false;
  int a = (code >> 16) & 0xff, b = (code >> 8) & 0xff;
  static const int bits[4] = {8, 4, 2, 1};
  for (int c = 0; c < 4; ++c) out[c] = (code & bits[c]) ? b : a;
  return true;
}

int corner_slot(int bit) { return bit == 8 ? 0 : bit == 4 ? 1 : bit == 2 ? 2 : 3; }

void set_tile(EditorState& e, int ti, int tk, int surface) {
  Terrain& t = e.track->terrain;
  if (ti < 0 || tk < 0 || ti >= t.tile_side || tk >= t.tile_side || t.edit_lock) return;
  if (surface < 0 || surface >= std::max(t.tile_count, 1) || surface > 255) return;
  uint8_t& cell = t.tiles[size_t(tk) * size_t(t.tile_side) + size_t(ti)];
  t.modified = TERRAIN_MODIFIED_ALL;
  if (cell == surface) return;
  cell = uint8_t(surface);
  terrain_ground_changed(t, ti, tk, ti, tk);
}

// Matches a neighbour's corners to surface k where they touch the painted tile.
void match_neighbour(EditorState& e, int ti, int tk, const int* shared, int shared_count, int k) {
  Terrain& t = e.track->terrain;
  const SurfaceTable& table = e.track->surfaces;
  if (ti < 0 || tk < 0 || ti >= t.tile_side || tk >= t.tile_side) return;
  int current = t.tiles[size_t(tk) * size_t(t.tile_side) + size_t(ti)];
  int wanted[4];
  if (!corners_of(table, current, wanted))
    for (int& c : wanted) c = current;
  bool done = true;
  for (int s = 0; s < shared_count; ++s) {
    int& c = wanted[corner_slot(shared[s])];
    if (c != k) done = false;
    c = k;
  }
  if (done) return;
  for (int i = 0; i < int(table.surfaces.size()); ++i) {
    int have[4];
    if (corners_of(table, i, have) && std::equal(have, have + 4, wanted)) {
      set_tile(e, ti, tk, i);
      return;
    }
  }
}

}  // namespace

int tile_row_maximum(const CurrentTrack& track) {
  const std::vector<Surface>& s = track.surfaces.surfaces;
  int n = int(s.size());
  for (int i = 0; i < n; ++i)
    if (s[size_t(i)].blend_code != ((i << 16) | (i << 8))) return std::max(i - 1, 0);
  return std::clamp(n - 1, 0, 255);
}

void tile_paint(EditorState& e, float x0, float z0, float x1, float z1, float radius) {
  Terrain& t = e.track->terrain;
  const SurfaceTable& table = e.track->surfaces;
  if (t.tile_side <= 0 || t.tiles.size() != size_t(t.tile_side) * size_t(t.tile_side)) return;
  if (!(radius > 0) || !std::isfinite(x0) || !std::isfinite(z0) || !std::isfinite(x1) || !std::isfinite(z1)) return;
  int k = int(e.panel->value[EDITOR_ROW_TILE]);
  if (k < 0 || k >= int(table.surfaces.size()) || k > e.tile_max) return;
  // The other looks of the surface.
  std::vector<int> looks;
  int code = table.surfaces[size_t(k)].blend_code;
  for (int i = 0; i < int(table.surfaces.size()); ++i)
    if (table.surfaces[size_t(i)].blend_code == code) looks.push_back(i);
  if (looks.empty()) looks.push_back(k);
  float d = t.spacing;
  // Tile (i, j) has its centre at grid point (2i + 1, 2j + 1).
  auto first = [&](float w) { return int(std::clamp(std::ceil((double(w) / d - 1) / 2), 0.0, double(t.tile_side - 1))); };
  auto last = [&](float w) { return int(std::clamp(std::floor((double(w) / d - 1) / 2), -1.0, double(t.tile_side - 1))); };
  int i0 = first(std::min(x0, x1) - radius), i1 = last(std::max(x0, x1) + radius);
  int j0 = first(std::min(z0, z1) - radius), j1 = last(std::max(z0, z1) + radius);
  float dx = x1 - x0, dz = z1 - z0, len2 = dx * dx + dz * dz;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      float cx = float(2 * i + 1) * d, cz = float(2 * j + 1) * d;
      float u = len2 > 0 ? std::clamp(((cx - x0) * dx + (cz - z0) * dz) / len2, 0.0f, 1.0f) : 0;
      if (!(std::hypot(x0 + u * dx - cx, z0 + u * dz - cz) < radius)) continue;
      int look = looks.size() > 1 && e.random ? looks[(*e.random)() % looks.size()] : looks[0];
      set_tile(e, i, j, look);
      static const struct {
        int di, dj;
        int shared[2];
        int count;
      } neighbours[8] = {{0, -1, {1, 2}, 2},  {0, 1, {8, 4}, 2}, {-1, 0, {4, 1}, 2}, {1, 0, {8, 2}, 2},
                         {-1, -1, {1, 0}, 1}, {1, -1, {2, 0}, 1}, {-1, 1, {4, 0}, 1}, {1, 1, {8, 0}, 1}};
      for (const auto& n : neighbours) match_neighbour(e, i + n.di, j + n.dj, n.shared, n.count, k);
    }
}
