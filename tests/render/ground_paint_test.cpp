// Composing ground textures on the CPU: the inner 7/8 of each tile, decals
// with their alpha, the shading doubling the product; the decal index.
#include <gtest/gtest.h>

#include "image/mip_chain.h"
#include "render/ground_paint.h"
#include "track/scenery.h"
#include "terrain_fixture.h"

namespace {

// A tile image whose outer sixteenth is red and whose inside is `inside`.
MipChain tile(int side, const uint8_t inside[3]) {
  std::vector<uint8_t> px(size_t(side) * size_t(side) * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      bool rim = x < side / 16 || y < side / 16 || x >= side - side / 16 || y >= side - side / 16;
      uint8_t* p = &px[(size_t(y) * size_t(side) + size_t(x)) * 4];
      p[0] = rim ? 255 : inside[0];
      p[1] = rim ? 0 : inside[1];
      p[2] = rim ? 0 : inside[2];
      p[3] = 255;
    }
  MipChain c;
  mip_chain_from_pixels(c, px.data(), side, side, 4, 0);
  return c;
}

}  // namespace

TEST(GroundPaint, TilesDecalsAndShadingMakeTheTexels) {
  Terrain t = terrain_fixture(3, 1);
  t.tile_count = 2;
  for (size_t j = 0; j < t.tiles.size(); ++j) t.tiles[j] = uint8_t(j % 2);  // alternating columns (side 8)
  const uint8_t grey[3] = {100, 100, 100}, green[3] = {20, 160, 40};
  MipChain a = tile(64, grey), b = tile(64, green);
  GroundPaint p;
  p.terrain = &t;
  p.tiles = {&a, &b};
  const int dim = 64, cells = 4;  // 16 texels per cell
  std::vector<uint8_t> rgb(size_t(dim) * dim * 3);
  // Shading 128 everywhere leaves the colour as it is; the rim never shows.
  ground_paint(p, 0, 0, cells, dim, rgb.data());
  for (int y = 0; y < dim; ++y)
    for (int x = 0; x < dim; ++x) {
      const uint8_t* px = &rgb[(size_t(y) * dim + size_t(x)) * 3];
      const uint8_t* want = (x / 16) % 2 ? green : grey;
      // Shading 128 is 128/255 of white: twice that is a hair over 1.
      ASSERT_NEAR(px[0], want[0], 1) << x << "," << y;
      ASSERT_NEAR(px[1], want[1], 1);
    }
  // Brighter shading doubles the product, clamped.
  for (uint8_t& s : t.shading) s = 255;
  ground_paint(p, 0, 0, cells, dim, rgb.data());
  EXPECT_EQ(rgb[0], 200);                     // grey: 100 x 2
  EXPECT_EQ(rgb[(size_t(0) * dim + 20) * 3 + 1], 255);  // green: 160 x 2, clamped
  for (uint8_t& s : t.shading) s = 128;
  // A half-transparent white decal 4 ft wide (one tile cell) centred on cell (1, 1).
  std::vector<uint8_t> white(16 * 16 * 4, 255);
  for (size_t j = 3; j < white.size(); j += 4) white[j] = 128;
  MipChain w;
  mip_chain_from_pixels(w, white.data(), 16, 16, 4, 0);
  Decal d;
  d.x = 1.5f * t.tile_size;
  d.z = 1.5f * t.tile_size;
  d.size = t.tile_size;
  p.decals.push_back({&d, &w});
  ground_paint(p, 0, 0, cells, dim, rgb.data());
  const uint8_t* mid = &rgb[(size_t(24) * dim + 24) * 3];
  // Green cell under half white, then the shading's 256/255.
  EXPECT_NEAR(mid[0], (20 * 127 + 255 * 128) / 255.0 * 256 / 255, 1);
  const uint8_t* outside = &rgb[(size_t(40) * dim + 40) * 3];
  EXPECT_NEAR(outside[0], 100, 1);
}

TEST(GroundPaint, TheDecalIndexFindsEachOverlappingDecalOnce) {
  std::vector<Decal> decals(3);
  decals[0].x = 10, decals[0].z = 10, decals[0].size = 4;                     // small, near the corner
  decals[1].x = 200, decals[1].z = 200, decals[1].size = 300;                 // large, over many buckets
  decals[2].x = 500, decals[2].z = 60, decals[2].size = 10, decals[2].aspect = 3;
  decals[2].angle = 0.7f, decals[2].sin_angle = std::sin(0.7f), decals[2].cos_angle = std::cos(0.7f);
  GroundDecalIndex index;
  ground_decal_index_build(index, decals, 256, 4);
  EXPECT_EQ(ground_decals_over(index, decals, 4, 0, 0, 64), (std::vector<int>{0, 1}));
  EXPECT_EQ(ground_decals_over(index, decals, 4, 120, 10, 8), (std::vector<int>{2}));
  EXPECT_EQ(ground_decals_over(index, decals, 4, 200, 200, 32), (std::vector<int>{}));
  EXPECT_EQ(ground_decals_over(index, decals, 4, 0, 0, 256), (std::vector<int>{0, 1, 2}));
}
