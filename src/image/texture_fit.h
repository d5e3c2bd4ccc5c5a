// The size policy of textures and tile images: sides made powers of two,
// detail reduction, and the removal of levels that their smaller neighbour
// predicts (flat images shrink on their own). Works on mip chains only; the
// renderer uploads what comes out.
#pragma once
#include "image/mip_chain.h"

enum {
  TILE_IMAGE_MAX_PIXELS = 16384,  // tile images are halved by the reduction only while larger
  ANIM_FRAME_MAX_PIXELS = 65536,  // animation frames are halved while larger (max_anim_frame_pixels)
  TEXTURE_FIT_KEEP_SIDE = 128,    // detail reduction never takes a side below this
};

// The largest power of two not above side (strictly below it with
// `strictly`, but never below 1).
int pow2_floor(int side, bool strictly);
// Whether side is 1, 2, 4, 8, ...
inline bool is_pow2(int side) { return side > 0 && (side & (side - 1)) == 0; }

// Resamples level 0 by nearest neighbour to new_w x new_h (source column
// x * w / new_w, row y * h / new_h) and rebuilds the levels.
void image_resample(MipChain& chain, int new_width, int new_height, int mip_flags);

// What texture_fit did.
struct TextureFitResult {
  bool flat_dropped = false;  // levels were removed as predictable (the "reduced to" message was due)
  int before_width = 0;       // size before detail reduction and flat-level removal
  int before_height = 0;
};

// Fits a chain for upload: a non-power-of-two image is resampled so that
// each side becomes the largest power of two strictly below it (a side of 1
// stays 1); `reduction` whole levels are dropped while both sides exceed 128;
// then, unless both sides are 16 or less, levels that their half-size
// neighbour predicts within +-4 per channel are dropped (never below 16 x 16
// this way). With a name, removed levels post "%.64s reduced to %dx%d
// (originally %dx%d)". mip_flags are those the chain was built with.
TextureFitResult texture_fit(MipChain& chain, int reduction, const char* name, int mip_flags = 0);
// Whether level `level` lies within +-4 of its prediction from the next level.
bool texture_level_predictable(const MipChain& chain, int level);

// Tile images: sides fitted down to powers of two not above them, halved
// `reduction` times but only while above 16384 pixels, RGB turned into RGBA
// with alpha 255 in every level.
void tile_image_fit(MipChain& chain, int reduction);
// Animation frames: sides fitted as for tile images, then halved while above
// 65536 pixels.
void anim_frame_fit(MipChain& chain, int mip_flags);
