// Mip chains: one block holding an image and every smaller level of it,
// the form in which images are fitted, cached and uploaded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Level 0 (width x height pixels, rows top first, each row right after the
// previous one), followed directly by every smaller level down to 1 x 1;
// level k + 1 is max(1, w / 2) x max(1, h / 2) pixels of level k.
struct MipChain {
  int width = 0;              // level 0 pixels per row
  int height = 0;             // level 0 rows
  int bpp = 0;                // bytes per pixel: 3 (RGB) or 4 (RGBA); 1 for grey images without levels
  std::vector<uint8_t> data;  // every level, level 0 first
};

// mipmaps_build flags.
enum {
  MIP_MAX_ALPHA = 1,  // "[mip_max_alpha]": a smaller level's alpha is the largest of its four texels
};

// Levels from w x h down to 1 x 1 (1 for a 1 x 1 image, 0 for no image).
int mip_level_count(int width, int height);
// Side of level `level` of a side.
inline int mip_side(int side, int level) {
  int s = side >> level;
  return s > 0 ? s : 1;
}
// Bytes of the levels before `level` (level 0 starts at 0; level_count gives the whole chain).
size_t mip_level_offset(int width, int height, int bpp, int level);
// Bytes of a whole chain of w x h at bpp bytes per pixel.
inline size_t mip_chain_bytes(int width, int height, int bpp) {
  return mip_level_offset(width, height, bpp, mip_level_count(width, height));
}
// Makes a zeroed chain with every level; false (chain emptied) for a side
// below 1 or above 16384, or bpp outside 1..4.
bool mip_chain_make(MipChain& chain, int width, int height, int bpp);
// First byte of a level, with its size; level must lie in the chain.
uint8_t* mip_level(MipChain& chain, int level, int* width = nullptr, int* height = nullptr);
const uint8_t* mip_level(const MipChain& chain, int level, int* width = nullptr, int* height = nullptr);

// Fills every level after level 0 from the one before. RGB: truncated mean
// of each 2 x 2 block ((a+b+c+d) >> 2; pairs (a+b) >> 1 in a 1-wide or
// 1-high level). RGBA: alpha u >> 2 of the sum u (or the largest alpha with
// MIP_MAX_ALPHA), colour weighted by alpha when 0 < u < 1020, else the plain mean.
void mipmaps_build(MipChain& chain, int flags);
// A "[mip_custom]" atlas: level 0 is the top w x (2h/3) of the image; each
// next level sits directly below the previous one, or to its right when it
// would reach past the bottom edge. False when h is not a multiple of 3 (or
// a level would leave the atlas); out is then untouched.
bool custom_mipmaps_unpack(const uint8_t* atlas, int width, int height, int bpp, MipChain& out);
// Drops level 0, so that level 1 becomes the first (halving the image);
// false when the chain has one level only.
bool mip_chain_drop_first(MipChain& chain);
// A chain built from one level-0 image (levels filled by mipmaps_build).
bool mip_chain_from_pixels(MipChain& chain, const uint8_t* pixels, int width, int height, int bpp, int flags);
