// The CPU composition of ground textures and the decal index.
#include "render/ground_paint.h"

#include <algorithm>
#include <cmath>

#include "image/mip_chain.h"
#include "track/scenery.h"
#include "track/terrain.h"

namespace {

// The smallest level whose texels, across `span` texels of level 0, are no
// smaller than one of `pixels` ground texels: its width w_L x span is at
// most pixels.
int level_for(const MipChain& image, float span, float pixels) {
  int levels = mip_level_count(image.width, image.height);
  // The first level from 0 up that qualifies; if none does, the last one.
  for (int L = 0; L < levels; ++L)
    if (float(mip_side(image.width, L)) * span <= pixels) return L;
  return std::max(levels - 1, 0);
}

struct Level {
  const uint8_t* texels = nullptr;
  int w = 0, h = 0;
};

Level level_of(const MipChain& image, int L) {
  Level l;
  // mip_level gives the level's texels, four bytes each as read below, and its size.
  l.texels = mip_level(image, L, &l.w, &l.h);
  return l;
}

}  // namespace

void ground_paint(const GroundPaint& p, int cell_x, int cell_z, int cells, int dim, uint8_t* rgb) {
  const Terrain& t = *p.terrain;
  int side = std::max(t.tile_side, 1);
  // Example: 4 cells over 64 texels is 1/16 cell per texel, so tiles pick a level for 16 output
  // texels per cell.
  float per_texel = float(cells) / float(dim);  // tile cells per texel
  // Tiles: the inner 7/8 of each cell's image.
  std::vector<Level> tile_level(p.tiles.size());
  for (size_t s = 0; s < p.tiles.size(); ++s)
    if (p.tiles[s] && !p.tiles[s]->data.empty())
      tile_level[s] = level_of(*p.tiles[s], level_for(*p.tiles[s], 0.875f, 1.0f / per_texel));
  for (int pz = 0; pz < dim; ++pz) {
    // Each texel samples at its centre; cells past the field edge clamp to the edge tile.
    float v = float(cell_z) + (float(pz) + 0.5f) * per_texel;
    int cz = std::clamp(int(std::floor(v)), 0, side - 1);
    float fv = std::clamp(v - float(cz), 0.0f, 1.0f);
    for (int px = 0; px < dim; ++px) {
      float u = float(cell_x) + (float(px) + 0.5f) * per_texel;
      int cx = std::clamp(int(std::floor(u)), 0, side - 1);
      float fu = std::clamp(u - float(cx), 0.0f, 1.0f);
      uint8_t* out = rgb + (size_t(pz) * size_t(dim) + size_t(px)) * 3;
      out[0] = out[1] = out[2] = 0;
      // Tile numbers are stored row by row, z then x; with no tile table every cell uses tile 0.
      size_t tile = t.tiles.empty() ? 0 : t.tiles[size_t(cz) * size_t(side) + size_t(cx)];
      // A cell whose tile has no image stays black.
      if (tile >= tile_level.size() || !tile_level[tile].texels) continue;
      const Level& l = tile_level[tile];
      // Maps the cell's 0..1 into 1/16..15/16 of the image, taking the nearest texel: fu 0 on a
      // 64-wide level is texel 4.
      int tx = std::clamp(int((0.0625f + fu * 0.875f) * float(l.w)), 0, l.w - 1);
      int ty = std::clamp(int((0.0625f + fv * 0.875f) * float(l.h)), 0, l.h - 1);
      const uint8_t* c = l.texels + (size_t(ty) * size_t(l.w) + size_t(tx)) * 4;
      out[0] = c[0];
      out[1] = c[1];
      out[2] = c[2];
    }
  }
  // Decals, each over the texels its bounds cover.
  float texel_world = per_texel * t.tile_size;
  for (const GroundPaintDecal& gd : p.decals) {
    if (!gd.decal || !gd.image || gd.image->data.empty()) continue;
    const Decal& d = *gd.decal;
    float length = d.size * d.aspect;
    // Also rejects a size or aspect that is zero, negative or not a number, since the size and
    // length are divisors below.
    if (!(d.size > 0) || !(length > 0)) continue;
    // Picks the level with at most one decal texel per output texel.
    Level l = level_of(*gd.image, level_for(*gd.image, texel_world / d.size, 1.0f));
    float b[4];
    ground_decal_bounds(d, b);
    float origin_x = float(cell_x) * t.tile_size, origin_z = float(cell_z) * t.tile_size;
    // The box in output texels, clamped to the patch; a decal outside the patch leaves an empty
    // range.
    int px0 = std::max(int(std::floor((b[0] - origin_x) / texel_world)), 0);
    int px1 = std::min(int(std::ceil((b[2] - origin_x) / texel_world)), dim - 1);
    int pz0 = std::max(int(std::floor((b[1] - origin_z) / texel_world)), 0);
    int pz1 = std::min(int(std::ceil((b[3] - origin_z) / texel_world)), dim - 1);
    for (int pz = pz0; pz <= pz1; ++pz)
      for (int px = px0; px <= px1; ++px) {
        float dx = origin_x + (float(px) + 0.5f) * texel_world - d.x;
        float dz = origin_z + (float(pz) + 0.5f) * texel_world - d.z;
        // Rotates the texel centre into the decal's frame: du runs across its size and dv along
        // its length, with 0.5 at its centre.
        float du = (dx * d.cos_angle - dz * d.sin_angle) / d.size + 0.5f;
        float dv = (dx * d.sin_angle + dz * d.cos_angle) / length + 0.5f;
        // Corners of the box that fall outside the rotated rectangle are skipped.
        if (du < 0 || dv < 0 || du >= 1 || dv >= 1) continue;
        int tx = std::min(int(du * float(l.w)), l.w - 1), ty = std::min(int(dv * float(l.h)), l.h - 1);
        const uint8_t* c = l.texels + (size_t(ty) * size_t(l.w) + size_t(tx)) * 4;
        uint8_t* out = rgb + (size_t(pz) * size_t(dim) + size_t(px)) * 3;
        int a = c[3];
        // Alpha blend with rounding: over 100, colour 200 at alpha 128 gives (12700 + 25600 + 127)
        // / 255 = 150. Later decals cover earlier ones.
        for (int k = 0; k < 3; ++k) out[k] = uint8_t((out[k] * (255 - a) + c[k] * a + 127) / 255);
      }
  }
  if (!p.shading || t.shading.empty()) return;
  // Shading: twice the product with the interpolated sample colour.
  int n = t.size;
  // Shading samples sit n to a side, stored row k (z) then column i (x), clamped to the edge.
  auto shade = [&](int i, int k, int c) {
    i = std::clamp(i, 0, n - 1);
    k = std::clamp(k, 0, n - 1);
    return float(t.shading[(size_t(k) * size_t(n) + size_t(i)) * 3 + size_t(c)]);
  };
  for (int pz = 0; pz < dim; ++pz) {
    // Samples are two per tile cell, hence the doubling.
    float sz = 2 * (float(cell_z) + (float(pz) + 0.5f) * per_texel);
    int k0 = int(std::floor(sz));
    float fz = sz - float(k0);
    for (int px = 0; px < dim; ++px) {
      float sx = 2 * (float(cell_x) + (float(px) + 0.5f) * per_texel);
      int i0 = int(std::floor(sx));
      float fx = sx - float(i0);
      uint8_t* out = rgb + (size_t(pz) * size_t(dim) + size_t(px)) * 3;
      for (int c = 0; c < 3; ++c) {
        float s = (shade(i0, k0, c) * (1 - fx) + shade(i0 + 1, k0, c) * fx) * (1 - fz) +
                  (shade(i0, k0 + 1, c) * (1 - fx) + shade(i0 + 1, k0 + 1, c) * fx) * fz;
        // A shade of 127.5 leaves the colour as it is and 255 doubles it, up to the cap; the + 0.5
        // rounds.
        out[c] = uint8_t(std::min(255.0f, float(out[c]) * s * 2 / 255 + 0.5f));
      }
    }
  }
}

void ground_decal_bounds(const Decal& decal, float out[4]) {
  float corners[4][2];
  scenery_decal_corners(decal, corners);
  // Starting from corner 0 lets the min/max begin from a real point; out is min x, min z, max x,
  // max z.
  out[0] = out[2] = corners[0][0];
  out[1] = out[3] = corners[0][1];
  for (const auto& c : corners) {
    out[0] = std::min(out[0], c[0]);
    out[2] = std::max(out[2], c[0]);
    out[1] = std::min(out[1], c[1]);
    out[3] = std::max(out[3], c[1]);
  }
}

void ground_decal_index_build(GroundDecalIndex& index, const std::vector<Decal>& decals, int tile_side,
                              float tile_size) {
  index = GroundDecalIndex();
  // Buckets are GROUND_DECAL_BUCKET cells square, rounded up to cover the field, with at least
  // one.
  index.side = std::max((tile_side + GROUND_DECAL_BUCKET - 1) / GROUND_DECAL_BUCKET, 1);
  index.buckets.assign(size_t(index.side) * size_t(index.side), {});
  index.decal_count = decals.size();
  float bucket = float(GROUND_DECAL_BUCKET) * tile_size;
  // A zero, negative or NaN tile size leaves every bucket empty.
  if (!(bucket > 0)) return;
  for (size_t i = 0; i < decals.size(); ++i) {
    float b[4];
    ground_decal_bounds(decals[i], b);
    if (!(b[2] >= 0 && b[3] >= 0)) continue;  // wholly off the field (or not a number)
    // Boxes that reach past the far edges or start below 0 are clamped into the edge buckets.
    int x0 = std::clamp(int(std::floor(b[0] / bucket)), 0, index.side - 1);
    int x1 = std::clamp(int(std::floor(b[2] / bucket)), 0, index.side - 1);
    int z0 = std::clamp(int(std::floor(b[1] / bucket)), 0, index.side - 1);
    int z1 = std::clamp(int(std::floor(b[3] / bucket)), 0, index.side - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) index.buckets[size_t(z) * size_t(index.side) + size_t(x)].push_back(int(i));
  }
}

std::vector<int> ground_decals_over(const GroundDecalIndex& index, const std::vector<Decal>& decals, float tile_size,
                                    int x, int z, int cells) {
  std::vector<int> found;
  if (index.side == 0) return found;
  int bx0 = std::clamp(x / GROUND_DECAL_BUCKET, 0, index.side - 1);
  int bx1 = std::clamp((x + cells - 1) / GROUND_DECAL_BUCKET, 0, index.side - 1);
  int bz0 = std::clamp(z / GROUND_DECAL_BUCKET, 0, index.side - 1);
  int bz1 = std::clamp((z + cells - 1) / GROUND_DECAL_BUCKET, 0, index.side - 1);
  float ax0 = float(x) * tile_size, az0 = float(z) * tile_size;
  float ax1 = float(x + cells) * tile_size, az1 = float(z + cells) * tile_size;
  for (int bz = bz0; bz <= bz1; ++bz)
    for (int bx = bx0; bx <= bx1; ++bx)
      for (int i : index.buckets[size_t(bz) * size_t(index.side) + size_t(bx)]) {
        if (size_t(i) >= decals.size()) continue;
        float b[4];
        ground_decal_bounds(decals[size_t(i)], b);
        // Exact box test with open edges: a decal that only touches the area is not counted.
        if (b[0] >= ax1 || b[2] <= ax0 || b[1] >= az1 || b[3] <= az0) continue;
        found.push_back(i);
      }
  // A decal in several buckets is found more than once; sort and unique leave each index once, in
  // ascending order.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}
