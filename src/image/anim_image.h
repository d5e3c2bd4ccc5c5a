// ".seq" animations ("ANIM1"): a sequence of frame indices played at a
// number of tics per frame, once or looping, over frames stored inline as
// J6/J7 images or named PNG files; and the drawing arithmetic of the
// drawable textures scripts paint on. No GL: the texture cache uploads the
// frames.
#pragma once
#include <cstdint>
#include <vector>

#include "image/mip_chain.h"

struct Vfs;
struct VfsFile;

enum {
  ANIM_SEQUENCE_MAX = 65536,  // sequence entries accepted from a file
  ANIM_FRAMES_MAX = 1024,     // frames accepted from a file
};

struct AnimImage {
  int ticks_per_frame = 1;      // tics each sequence entry shows, >= 1
  bool loop = false;            // start again after the last entry (else stay on it)
  std::vector<int> sequence;    // frame index of each entry, each 0..frames.size()-1; never empty
  std::vector<MipChain> frames; // all of one size and bytes per pixel, every level built
};

// Reads the rest of a ".seq" file after its "ANIM1" token: sequence length
// S, frame count F, tics per frame, loop flag, S frame indices, then F frames
// ("J6"/"J7" with the image inline, or "PNG" and on the next line the "@"
// name of a file, see image_data_name_ok). Each frame is fitted by
// anim_frame_fit. The frames together may decode to at most
// IMAGE_PIXELS_MAX pixels; a frame past that fails as unreadable. Errors post one of "Bad
// .seq header", "Bad .seq frame index %d", "Error reading .seq frame %d",
// "EOF while reading .seq", "Can't read %.900s", "Width/height mismatch
// reading .seq", "Depth mismatch reading .seq" and return false.
bool anim_image_read(Vfs& vfs, VfsFile* f, AnimImage& out);

// The sequence entry shown at `tick` for an animation started at `start`:
// elapsed = max(tick - start, 0), i = elapsed / tics per frame, wrapped
// when looping, else held at the last entry.
int anim_sequence_entry(const AnimImage& anim, int64_t start, int64_t tick);

// Drawable textures. Copies a rectangle of frame `frame` into buffer (a
// chain of the frame's size and depth); positions and size are fractions of
// the frame: each position ceil(f x side - 0.5), the size floor(f x side),
// clipped to both images. RGB frames are copied, RGBA frames composited
// with straight alpha. Only level 0 of the buffer changes. False when the
// frame does not exist or the buffer does not match it.
bool anim_blit(const AnimImage& anim, MipChain& buffer, int frame, float src_x, float src_y, float dst_x,
               float dst_y, float width, float height);
// One RGBA texel `src` drawn over `dst` (straight alpha, integer arithmetic).
void anim_composite(const uint8_t* src, uint8_t* dst);
