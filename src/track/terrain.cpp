// Height edits, reshading and freeing of the terrain.
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

// Rounds up to whole 32-bit words, so 33 bits take 2 words; when set is true the padding bits past
// count are set too, which is why the readers below skip any index at or beyond count.
void terrain_bits_init(std::vector<uint32_t>& bits, size_t count, bool set) {
  bits.assign((count + 31) / 32, set ? ~uint32_t(0) : 0);
}

void terrain_free(Terrain& terrain) {
  if (terrain.render.release) terrain.render.release(terrain.render.context, terrain);
  if (terrain.decals && terrain.decal_hooks.release) terrain.decal_hooks.release(terrain.decal_hooks.context, terrain);
  // The renderer and decal hooks run first, while the terrain still holds render_data and decals;
  // the reset then drops every array and the hooks, so freeing twice calls no hook the second
  // time.
  terrain = Terrain();
}

void terrain_set_point(Terrain& t, int i, int k, float height) {
  int n = t.size;
  // A rejected edit leaves everything untouched, modified included.
  if (i < 0 || k < 0 || i >= n || k >= n || t.edit_lock || !std::isfinite(height)) return;
  t.modified = TERRAIN_MODIFIED_ALL;
  t.max_height = std::max(t.max_height, height);
  t.min_height = std::min(t.min_height, height);
  t.heights[size_t(k) * size_t(n) + size_t(i)] = height;
  // The shading and vertex normals of the point and its neighbours change.
  bool packed = !t.normal_dirty.empty();
  if (!t.reshade.empty())
    for (int dk = -1; dk <= 1; ++dk)
      for (int di = -1; di <= 1; ++di) {
        // Clamping at the edges repeats indices, e.g. i = 0 gives columns 0, 0, 1; setting a bit
        // twice is harmless.
        int pi = std::clamp(i + di, 0, n - 1), pk = std::clamp(k + dk, 0, n - 1);
        size_t j = size_t(pk) * size_t(n) + size_t(pi);
        terrain_bit_set(t.reshade, j);
        if (packed) terrain_bit_set(t.normal_dirty, j);
      }
  // The tiles whose cells hold the point or a neighbour whose shading changes.
  if (!t.changed_tiles.empty() && t.tile_side > 0) {
    int last = t.tile_side - 1;
    // Tile c covers columns 2c to 2c + 2, so for i = 5 this gives tiles 1 to 3, all tiles holding
    // points 4 to 6; for i < 2 the shift yields a negative value that the clamp lifts to 0.
    int c0 = std::clamp((i - 2) >> 1, 0, last), c1 = std::clamp((i + 1) >> 1, 0, last);
    int r0 = std::clamp((k - 2) >> 1, 0, last), r1 = std::clamp((k + 1) >> 1, 0, last);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) terrain_bit_set(t.changed_tiles, size_t(r) * size_t(t.tile_side) + size_t(c));
  }
  // The triangles of the four cells that share the point.
  if (!t.triangle_dirty.empty()) {
    int per_row = 2 * (n - 1);
    // Point i lies in cells i - 1 and i of rows k - 1 and k, whose triangles are 2i - 2 to 2i + 1;
    // at i = 0, k = 0 only triangles 0 and 1 are marked.
    int c0 = std::max(2 * i - 2, 0), c1 = std::min(2 * i + 1, per_row - 1);
    for (int row = std::max(k - 1, 0); row <= std::min(k, n - 2); ++row)
      for (int c = c0; c <= c1; ++c) terrain_bit_set(t.triangle_dirty, size_t(row) * size_t(per_row) + size_t(c));
  }
}

int terrain_take_changed_tiles(Terrain& t, std::vector<int>& tiles) {
  int taken = 0;
  size_t count = size_t(t.tile_side) * size_t(t.tile_side);
  for (size_t w = 0; w < t.changed_tiles.size(); ++w) {
    uint32_t word = t.changed_tiles[w];
    if (!word) continue;
    // The word is cleared before its bits are read from the saved copy; tiles is appended to,
    // never emptied.
    t.changed_tiles[w] = 0;
    for (int b = 0; b < 32; ++b) {
      size_t j = w * 32 + size_t(b);
      if (!(word >> b & 1) || j >= count) continue;
      tiles.push_back(int(j));
      ++taken;
    }
  }
  return taken;
}

void terrain_flush_reshade(Terrain& t) {
  int n = t.size;
  size_t count = size_t(n) * size_t(n);
  for (size_t w = 0; w < t.reshade.size(); ++w) {
    uint32_t word = t.reshade[w];
    if (!word) continue;
    t.reshade[w] = 0;
    // Without the hook the bits are still cleared, so they never build up.
    if (!t.render.reshade_point) continue;
    for (int b = 0; b < 32; ++b) {
      size_t j = w * 32 + size_t(b);
      if (!(word >> b & 1) || j >= count) continue;
      t.render.reshade_point(t.render.context, t, int(j % size_t(n)), int(j / size_t(n)));
    }
  }
}

void terrain_pack_normal(Terrain& t, int i, int k) {
  int n = t.size;
  if (t.packed_normals.empty() || i < 0 || k < 0 || i >= n || k >= n) return;
  TerrainVec v = terrain_vertex_normal(t, i, k);
  size_t j = size_t(k) * size_t(n) + size_t(i);
  // Maps -1..1 to bytes 1..255 with 0 at 128, truncating: 0.5 becomes 63 + 128 = 191. The middle
  // byte holds light (255 unshadowed), not the y component.
  auto pack = [](float c) { return uint8_t(std::clamp(int(std::trunc(c * 127)), -127, 127) + 128); };
  t.packed_normals[3 * j] = pack(v.x);
  t.packed_normals[3 * j + 1] = uint8_t(255 - (t.shadows.empty() ? 0 : t.shadows[j]));
  t.packed_normals[3 * j + 2] = pack(v.z);
}
