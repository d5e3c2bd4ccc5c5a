// Mip chains and the size policy of textures, tile images and animation frames.
#include <gtest/gtest.h>

#include <cstring>

#include "image/mip_chain.h"
#include "image/texture_fit.h"
#include "image_fixture.h"

namespace {

MipChain chain_of(int w, int h, int bpp, const std::vector<uint8_t>& level0, int flags = 0) {
  MipChain c;
  EXPECT_TRUE(mip_chain_from_pixels(c, level0.data(), w, h, bpp, flags));
  return c;
}

std::vector<uint8_t> level_bytes(const MipChain& c, int level) {
  int w, h;
  const uint8_t* p = mip_level(c, level, &w, &h);
  return std::vector<uint8_t>(p, p + size_t(w) * size_t(h) * size_t(c.bpp));
}

// A w x h image of one colour with a smooth ramp of `slope` per texel added.
MipChain ramp(int w, int h, int bpp, int slope) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(bpp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bpp; ++c) px[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp) + size_t(c)] = uint8_t(100 + (x * slope) % 100);
  return chain_of(w, h, bpp, px);
}

TEST(MipChain, LevelsHalveDownToOneByOne) {
  EXPECT_EQ(mip_level_count(8, 2), 4);  // 8x2 4x1 2x1 1x1
  EXPECT_EQ(mip_chain_bytes(8, 2, 3), size_t((16 + 4 + 2 + 1) * 3));
  EXPECT_EQ(mip_level_offset(8, 2, 4, 2), size_t((16 + 4) * 4));
  MipChain c;
  EXPECT_FALSE(mip_chain_make(c, 0, 4, 3));
  EXPECT_FALSE(mip_chain_make(c, 16385, 1, 3));
  EXPECT_TRUE(c.data.empty());
}

TEST(MipChain, RgbMeansAndRgbaAlphaWeighting) {
  // RGB 2x2: truncated mean of the block.
  MipChain rgb = chain_of(2, 2, 3, {10, 0, 0, 11, 0, 0, 12, 0, 0, 14, 0, 3});
  EXPECT_EQ(level_bytes(rgb, 1), (std::vector<uint8_t>{11, 0, 0}));  // 47 >> 2, 3 >> 2
  // RGBA: a transparent texel's colour does not bleed into the mean.
  MipChain rgba = chain_of(2, 2, 4, {255, 0, 0, 0, 0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255});
  EXPECT_EQ(level_bytes(rgba, 1), (std::vector<uint8_t>{0, 0, 200, 191}));
  // Fully opaque (u = 1020): the plain mean.
  MipChain opaque = chain_of(2, 2, 4, {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  EXPECT_EQ(level_bytes(opaque, 1), (std::vector<uint8_t>{63, 0, 0, 255}));
  // "[mip_max_alpha]": the largest alpha.
  MipChain maxed = chain_of(2, 2, 4, {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 40}, MIP_MAX_ALPHA);
  EXPECT_EQ(level_bytes(maxed, 1)[3], 40);
  // A 1-high level averages pairs.
  MipChain row = chain_of(4, 1, 3, {0, 0, 0, 9, 0, 0, 100, 0, 0, 101, 0, 0});
  EXPECT_EQ(level_bytes(row, 1), (std::vector<uint8_t>{4, 0, 0, 100, 0, 0}));
}

TEST(MipChain, CustomAtlasUnpacksLevelsBelowThenRight) {
  // 4 wide, 6 high: level 0 is the top 4x4, level 1 (2x2) below it at the
  // left, level 2 (1x1) to the right of level 1.
  const int w = 4, h = 6;
  std::vector<uint8_t> atlas(size_t(w * h), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) atlas[size_t(y * w + x)] = 1;
  for (int y = 4; y < 6; ++y)
    for (int x = 0; x < 2; ++x) atlas[size_t(y * w + x)] = 2;
  atlas[size_t(4 * w + 2)] = 3;
  MipChain c;
  ASSERT_TRUE(custom_mipmaps_unpack(atlas.data(), w, h, 1, c));
  EXPECT_EQ(c.width, 4);
  EXPECT_EQ(c.height, 4);
  EXPECT_EQ(level_bytes(c, 0), std::vector<uint8_t>(16, 1));
  EXPECT_EQ(level_bytes(c, 1), std::vector<uint8_t>(4, 2));
  EXPECT_EQ(level_bytes(c, 2), std::vector<uint8_t>(1, 3));
  EXPECT_FALSE(custom_mipmaps_unpack(atlas.data(), 4, 5, 1, c));  // height not a multiple of 3
}

TEST(TextureFit, SizesAfterFitting) {
  struct Case {
    const char* what;
    int w, h, reduction;
    int want_w, want_h;
  } cases[] = {
      {"100x64 is not a power of two", 100, 64, 0, 64, 32},
      {"3x1 keeps a side of 1", 3, 1, 0, 2, 1},
      {"1x5", 1, 5, 0, 1, 4},
      {"reduction 3 stops at 128", 256, 256, 3, 128, 128},
      {"reduction 3 on 1024x512", 1024, 512, 3, 256, 128},
      {"reduction 1 on 1024x512", 1024, 512, 1, 512, 256},
      {"reduction leaves 128 alone", 128, 512, 4, 128, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Noisy content, so that no level is predictable.
    std::vector<uint8_t> px(size_t(c.w) * size_t(c.h) * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 13);
    MipChain m = chain_of(c.w, c.h, 3, px);
    texture_fit(m, c.reduction, nullptr);
    EXPECT_EQ(m.width, c.want_w);
    EXPECT_EQ(m.height, c.want_h);
    EXPECT_EQ(m.data.size(), mip_chain_bytes(m.width, m.height, 3));
  }
}

TEST_F(ImageFixture, FlatLevelsAreDroppedDownTo16) {
  // One colour: every level predicts the one above it.
  MipChain flat = chain_of(1024, 1024, 3, std::vector<uint8_t>(1024 * 1024 * 3, 77));
  TextureFitResult r = texture_fit(flat, 0, "@flat.png");
  EXPECT_TRUE(r.flat_dropped);
  EXPECT_EQ(flat.width, 16);
  EXPECT_EQ(flat.height, 16);
  EXPECT_TRUE(was_posted("@flat.png reduced to 16x16 (originally 1024x1024)"));
  // A smooth ramp within the +-4 rule shrinks too; a small one is never looked at.
  MipChain small = chain_of(16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 5));
  EXPECT_FALSE(texture_fit(small, 0, "@small.png").flat_dropped);
  EXPECT_EQ(small.width, 16);
  // Strong detail keeps every level.
  MipChain stripes = ramp(64, 64, 3, 50);
  EXPECT_FALSE(texture_fit(stripes, 0, "@stripes.png").flat_dropped);
  EXPECT_EQ(stripes.width, 64);
  EXPECT_EQ(posted.size(), 1u);
}

TEST(TextureFit, PredictionUsesThreeQuartersOfTheNearerTexel) {
  // Level 1 is 2x1 (0 and 100); level 0 texels predicted: x=0 -> near 0, far
  // 0 (clamped) = 0; x=1 -> (3*0 + 100) >> 2 = 25; x=2 -> 75; x=3 -> 100.
  MipChain c;
  ASSERT_TRUE(mip_chain_make(c, 4, 1, 3));
  const uint8_t level0[12] = {0, 0, 0, 25, 25, 25, 75, 75, 75, 100, 100, 100};
  memcpy(c.data.data(), level0, 12);
  uint8_t* l1 = mip_level(c, 1);
  const uint8_t level1[6] = {0, 0, 0, 100, 100, 100};
  memcpy(l1, level1, 6);
  EXPECT_TRUE(texture_level_predictable(c, 0));
  c.data[3] = 30;  // 5 off
  EXPECT_FALSE(texture_level_predictable(c, 0));
}

TEST(TextureFit, TileImagesAndAnimationFrames) {
  std::vector<uint8_t> px(size_t(100 * 64 * 3), 40);
  MipChain tile = chain_of(100, 64, 3, px);
  tile_image_fit(tile, 0);
  EXPECT_EQ(tile.width, 64);
  EXPECT_EQ(tile.height, 64);
  EXPECT_EQ(tile.bpp, 4);
  EXPECT_EQ(level_bytes(tile, 2)[3], 255);  // alpha in every level
  // The reduction halves only while above 16384 pixels.
  MipChain big = chain_of(512, 512, 3, std::vector<uint8_t>(512 * 512 * 3, 1));
  tile_image_fit(big, 5);
  EXPECT_EQ(big.width, 128);
  MipChain frame = chain_of(1024, 300, 4, std::vector<uint8_t>(1024 * 300 * 4, 1));
  anim_frame_fit(frame, 0);
  EXPECT_EQ(frame.width, 512);  // 1024x256, then halved once to 65536 pixels
  EXPECT_EQ(frame.height, 128);
}

}  // namespace
