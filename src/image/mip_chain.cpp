/*
 * Lays out and fills mip chains held in one contiguous buffer. The byte offset of each level is
 * the sum of the sizes of the levels before it, with sides taken from mip_side, so mip_chain_make,
 * mip_level and mip_chain_bytes all agree on one layout. mip_chain_make first sizes and zeroes a
 * chain. It is then filled in one of two ways: from a level-0 image through mipmaps_build, which
 * derives each level from the one before it, or level by level from an atlas.
 */
#include "image/mip_chain.h"

#include <algorithm>
#include <cstring>

#include "image/image_file.h"

// Each side halves on its own and stops at 1, adding one level per step: 5 x 3 gives 5 x 3, then 2
// x 1, then 1 x 1, so 3 levels.
int mip_level_count(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  int n = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++n;
  }
  return n;
}

// Sums whole levels, so for 4 x 2 at 4 bytes per pixel, level 2 starts at 4*2*4 + 2*1*4 = 40.
size_t mip_level_offset(int width, int height, int bpp, int level) {
  size_t at = 0;
  for (int k = 0; k < level; ++k) at += size_t(mip_side(width, k)) * size_t(mip_side(height, k)) * size_t(bpp);
  return at;
}

bool mip_chain_make(MipChain& chain, int width, int height, int bpp) {
  chain = MipChain();
  if (width < 1 || height < 1 || width > IMAGE_SIDE_MAX || height > IMAGE_SIDE_MAX || bpp < 1 || bpp > 4)
    return false;
  chain.width = width;
  chain.height = height;
  chain.bpp = bpp;
  chain.data.assign(mip_chain_bytes(width, height, bpp), 0);
  return true;
}

// The level is not checked against the level count here, so it must be below mip_level_count.
uint8_t* mip_level(MipChain& chain, int level, int* width, int* height) {
  if (width) *width = mip_side(chain.width, level);
  if (height) *height = mip_side(chain.height, level);
  return chain.data.data() + mip_level_offset(chain.width, chain.height, chain.bpp, level);
}

const uint8_t* mip_level(const MipChain& chain, int level, int* width, int* height) {
  return mip_level(const_cast<MipChain&>(chain), level, width, height);
}

// One texel of the next level from n (2 or 4) source texels.
static void mip_texel(const uint8_t* const* src, int n, int bpp, bool max_alpha, uint8_t* out) {
  // Grey and RGB take the truncated mean of each channel: 10, 11, 11, 11 sum to 43, and 43 >> 2
  // gives 10.
  if (bpp != 4) {
    for (int c = 0; c < bpp; ++c) {
      unsigned sum = 0;
      for (int i = 0; i < n; ++i) sum += src[i][c];
      out[c] = uint8_t(n == 4 ? sum >> 2 : sum >> 1);
    }
    return;
  }
  // For RGBA, u sums the alphas and top keeps the largest alpha; the alpha choice below needs
  // both.
  unsigned u = 0, top = 0;
  for (int i = 0; i < n; ++i) {
    u += src[i][3];
    top = std::max<unsigned>(top, src[i][3]);
  }
  unsigned full = 255u * unsigned(n);
  for (int c = 0; c < 3; ++c) {
    unsigned sum = 0, weighted = 0;
    for (int i = 0; i < n; ++i) {
      sum += src[i][c];
      weighted += unsigned(src[i][c]) * src[i][3];
    }
    // Colour is weighted by alpha only in a partly transparent block. For the pair (200, alpha
    // 255) and (0, alpha 0): u = 255 < 510, so colour is 51000 / 255 = 200, and alpha is 255 >> 1
    // = 127, or 255 with max_alpha. When u is 0 or full, the plain mean is used.
    out[c] = uint8_t(u > 0 && u < full ? weighted / u : (n == 4 ? sum >> 2 : sum >> 1));
  }
  out[3] = uint8_t(max_alpha ? top : (n == 4 ? u >> 2 : u >> 1));
}

void mipmaps_build(MipChain& chain, int flags) {
  int levels = mip_level_count(chain.width, chain.height);
  // A chain with no image, or with data shorter than its whole chain, is left as it is.
  if (levels == 0 || chain.data.size() < mip_chain_bytes(chain.width, chain.height, chain.bpp)) return;
  bool max_alpha = (flags & MIP_MAX_ALPHA) != 0;
  int bpp = chain.bpp;
  for (int k = 0; k + 1 < levels; ++k) {
    int w, h, nw, nh;
    const uint8_t* src = mip_level(chain, k, &w, &h);
    uint8_t* dst = mip_level(chain, k + 1, &nw, &nh);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        const uint8_t* texels[4];
        int n;
        // When both sides are above 1, a 2 x 2 block is averaged. A 1-high level averages pairs
        // along the row, and a 1-wide level averages pairs down the column (index 2y). With an odd
        // side the last column or row is never read: width 5 gives 2 texels built from columns 0
        // to 3.
        if (w > 1 && h > 1) {
          const uint8_t* row0 = src + (size_t(2 * y) * size_t(w) + size_t(2 * x)) * size_t(bpp);
          const uint8_t* row1 = row0 + size_t(w) * size_t(bpp);
          texels[0] = row0, texels[1] = row0 + bpp, texels[2] = row1, texels[3] = row1 + bpp;
          n = 4;
        } else if (w > 1) {
          texels[0] = src + size_t(2 * x) * size_t(bpp);
          texels[1] = texels[0] + bpp;
          n = 2;
        } else {
          texels[0] = src + size_t(2 * y) * size_t(bpp);
          texels[1] = texels[0] + bpp;
          n = 2;
        }
        mip_texel(texels, n, bpp, max_alpha, dst + (size_t(y) * size_t(nw) + size_t(x)) * size_t(bpp));
      }
  }
}

// Example with an 8 x 12 atlas: level 0 is 8 x 8 at (0,0). The 4 x 4 level fits below at y 8,
// since 8 + 4 = 12. The 2 x 2 level would reach 14, so it moves right to (4, 8). The 1 x 1 level
// fits below it at (4, 10).
bool custom_mipmaps_unpack(const uint8_t* atlas, int width, int height, int bpp, MipChain& out) {
  if (!atlas || width < 1 || height < 3 || height % 3 != 0) return false;
  int h0 = height / 3 * 2;
  MipChain chain;
  // The chain is built in a local, so every failure return leaves out as it was.
  if (!mip_chain_make(chain, width, h0, bpp)) return false;
  int levels = mip_level_count(width, h0);
  int x = 0, y = 0, pw = 0, ph = 0;
  for (int k = 0; k < levels; ++k) {
    int lw, lh;
    uint8_t* dst = mip_level(chain, k, &lw, &lh);
    if (k > 0) {
      // Below the previous level, or to its right when that would reach past the bottom.
      if (y + ph + lh <= height) {
        y += ph;
      } else {
        x += pw;
      }
    }
    // A single level outside the atlas abandons the whole unpack.
    if (x + lw > width || y + lh > height) return false;
    for (int r = 0; r < lh; ++r)
      memcpy(dst + size_t(r) * size_t(lw) * size_t(bpp), atlas + (size_t(y + r) * size_t(width) + size_t(x)) * size_t(bpp),
             size_t(lw) * size_t(bpp));
    pw = lw;
    ph = lh;
  }
  out = std::move(chain);
  return true;
}

// Level k + 1 of the old chain has the sides of level k of the halved one, so erasing the bytes of
// level 0 leaves a valid chain. For example, 4 x 4 at 4 bytes drops 64 bytes and becomes 2 x 2.
bool mip_chain_drop_first(MipChain& chain) {
  if (mip_level_count(chain.width, chain.height) < 2) return false;
  size_t first = size_t(chain.width) * size_t(chain.height) * size_t(chain.bpp);
  chain.data.erase(chain.data.begin(), chain.data.begin() + ptrdiff_t(first));
  chain.width = mip_side(chain.width, 1);
  chain.height = mip_side(chain.height, 1);
  return true;
}

// pixels must hold width * height * bpp bytes. Only level 0 is copied; the other levels are built
// from it.
bool mip_chain_from_pixels(MipChain& chain, const uint8_t* pixels, int width, int height, int bpp, int flags) {
  if (!pixels || !mip_chain_make(chain, width, height, bpp)) return false;
  memcpy(chain.data.data(), pixels, size_t(width) * size_t(height) * size_t(bpp));
  mipmaps_build(chain, flags);
  return true;
}
