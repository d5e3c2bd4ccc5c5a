/*
 * Fits mip chains to power-of-two sizes and trims their levels. image_resample resizes level 0 and
 * rebuilds the smaller levels, mip_chain_drop_first removes whole top levels, and
 * texture_level_predictable decides whether level 0 adds detail beyond an upsampled level 1.
 * texture_fit applies the power-of-two fit, then detail reduction, then the removal of predictable
 * levels. tile_image_fit and anim_frame_fit use the non-strict fit and their own pixel limits.
 */
#include "image/texture_fit.h"

#include <cstdlib>
#include <cstring>

#include "platform/messages.h"

// Doubles p while the double still fits: side 100 gives 64, and side 64 gives 64, or 32 when
// strictly. The 1 << 30 bound keeps p * 2 from overflowing int.
int pow2_floor(int side, bool strictly) {
  if (side <= 1) return 1;
  int p = 1;
  while (p * 2 <= side && p < (1 << 30)) p *= 2;
  if (strictly && p == side) p /= 2;
  return p > 0 ? p : 1;
}

void image_resample(MipChain& chain, int new_width, int new_height, int mip_flags) {
  MipChain out;
  // A size the chain cannot have leaves the chain unchanged.
  if (!mip_chain_make(out, new_width, new_height, chain.bpp)) return;
  int bpp = chain.bpp;
  const uint8_t* src = chain.data.data();
  uint8_t* dst = out.data.data();
  for (int y = 0; y < new_height; ++y) {
    // Integer scaling in 64 bits: shrinking 100 rows to 64, row 10 reads source row 1000 / 64 =
    // 15.
    size_t sy = size_t(int64_t(y) * chain.height / new_height);
    for (int x = 0; x < new_width; ++x) {
      size_t sx = size_t(int64_t(x) * chain.width / new_width);
      memcpy(dst + (size_t(y) * size_t(new_width) + size_t(x)) * size_t(bpp),
             src + (sy * size_t(chain.width) + sx) * size_t(bpp), size_t(bpp));
    }
  }
  mipmaps_build(out, mip_flags);
  // Replaced only after the loops, because src points into the old data.
  chain = std::move(out);
}

// Near and far source index for index i of a level predicted from one of
// `next` texels: the nearer half-size texel and its other neighbour.
static void predict_pair(int i, int next, int& near, int& far) {
  // Texel i lies over coarse texel i / 2; an odd i leans toward the next coarse texel and an even
  // i toward the previous, both clamped. With next 4, i = 5 gives near 2 and far 3; i = 0 gives 0
  // and 0.
  near = i >> 1;
  if (near > next - 1) near = next - 1;
  far = (i & 1) ? near + 1 : near - 1;
  if (far < 0) far = 0;
  if (far > next - 1) far = next - 1;
}

bool texture_level_predictable(const MipChain& chain, int level) {
  int w, h, nw, nh;
  const uint8_t* a = mip_level(chain, level, &w, &h);
  const uint8_t* b = mip_level(chain, level + 1, &nw, &nh);
  int bpp = chain.bpp;
  for (int y = 0; y < h; ++y) {
    int nr, fr;
    predict_pair(y, nh, nr, fr);
    for (int x = 0; x < w; ++x) {
      int nc, fc;
      predict_pair(x, nw, nc, fc);
      const uint8_t* p_nn = b + (size_t(nr) * size_t(nw) + size_t(nc)) * size_t(bpp);
      const uint8_t* p_nf = b + (size_t(nr) * size_t(nw) + size_t(fc)) * size_t(bpp);
      const uint8_t* p_fn = b + (size_t(fr) * size_t(nw) + size_t(nc)) * size_t(bpp);
      const uint8_t* p_ff = b + (size_t(fr) * size_t(nw) + size_t(fc)) * size_t(bpp);
      const uint8_t* actual = a + (size_t(y) * size_t(w) + size_t(x)) * size_t(bpp);
      for (int c = 0; c < bpp; ++c) {
        // Weights of 3/4 and 1/4 in each direction, truncated by the shifts: near 100 and far 60
        // give (300 + 60) >> 2 = 90.
        int near_row = (3 * p_nn[c] + p_nf[c]) >> 2;
        int far_row = (3 * p_fn[c] + p_ff[c]) >> 2;
        int predicted = (3 * near_row + far_row) >> 2;
        // One channel off by more than 4 makes the whole level unpredictable.
        if (std::abs(int(actual[c]) - predicted) > 4) return false;
      }
    }
  }
  return true;
}

TextureFitResult texture_fit(MipChain& chain, int reduction, const char* name, int mip_flags) {
  TextureFitResult r;
  if (chain.width < 1 || chain.height < 1) return r;
  // 1. Power-of-two sides: each non-power-of-two side becomes the largest
  // power of two strictly below it, and so does the other side.
  if (!is_pow2(chain.width) || !is_pow2(chain.height))
    image_resample(chain, pow2_floor(chain.width, true), pow2_floor(chain.height, true), mip_flags);
  // Recorded after the power-of-two fit, so the message reports the fitted size as the original.
  r.before_width = chain.width;
  r.before_height = chain.height;
  // 2. Detail reduction, never below 128 on a side.
  if (reduction > 0 && chain.width > TEXTURE_FIT_KEEP_SIDE && chain.height > TEXTURE_FIT_KEEP_SIDE) {
    // Once entered, the loop drops at least one level. 1024x512 with reduction 3 gives 512x256,
    // then 256x128, and stops there because a side reached 128.
    int dropped = 0;
    do {
      if (!mip_chain_drop_first(chain)) break;
      ++dropped;
    } while (dropped < reduction && chain.width > TEXTURE_FIT_KEEP_SIDE && chain.height > TEXTURE_FIT_KEEP_SIDE);
  }
  // 3. Levels their smaller neighbour predicts.
  while (!(chain.width <= 16 && chain.height <= 16) && mip_level_count(chain.width, chain.height) > 1 &&
         texture_level_predictable(chain, 0)) {
    // Once both sides are within 32, one more drop ends the loop: 32x32 may become 16x16 and stop.
    bool small = chain.width <= 32 && chain.height <= 32;
    mip_chain_drop_first(chain);
    r.flat_dropped = true;
    if (small) break;
  }
  // Posted only when predictable levels went, not after the power-of-two fit or detail reduction
  // alone.
  if (r.flat_dropped && name)
    message_post("%.64s reduced to %dx%d (originally %dx%d)", name, chain.width, chain.height, r.before_width,
                 r.before_height);
  return r;
}

// Sides fitted to powers of two not above them.
static void fit_pow2_not_above(MipChain& chain, int mip_flags) {
  if (!is_pow2(chain.width) || !is_pow2(chain.height))
    image_resample(chain, pow2_floor(chain.width, false), pow2_floor(chain.height, false), mip_flags);
}

void tile_image_fit(MipChain& chain, int reduction) {
  if (chain.width < 1 || chain.height < 1) return;
  fit_pow2_not_above(chain, 0);
  // 512x512 with reduction 2 gives 256x256, then 128x128 (16384 pixels).
  for (int k = 0; k < reduction && size_t(chain.width) * size_t(chain.height) > TILE_IMAGE_MAX_PIXELS; ++k)
    if (!mip_chain_drop_first(chain)) break;
  if (chain.bpp == 3) {
    MipChain rgba;
    if (!mip_chain_make(rgba, chain.width, chain.height, 4)) return;
    // Counts every texel in data, so all levels gain alpha 255 without a rebuild.
    size_t texels = chain.data.size() / 3;
    for (size_t i = 0; i < texels; ++i) {
      memcpy(&rgba.data[4 * i], &chain.data[3 * i], 3);
      rgba.data[4 * i + 3] = 255;
    }
    chain = std::move(rgba);
  }
}

void anim_frame_fit(MipChain& chain, int mip_flags) {
  if (chain.width < 1 || chain.height < 1) return;
  fit_pow2_not_above(chain, mip_flags);
  // 1024x512 halves to 512x256, then to 256x128 (32768 pixels), and stops.
  while (size_t(chain.width) * size_t(chain.height) > ANIM_FRAME_MAX_PIXELS)
    if (!mip_chain_drop_first(chain)) break;
}
