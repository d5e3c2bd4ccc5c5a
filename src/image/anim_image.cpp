// ".seq" animations and the drawing arithmetic of drawable textures.
#include "image/anim_image.h"

#include <cmath>
#include <cstring>
#include <string>

#include "image/image_file.h"
#include "image/texture_fit.h"
#include "image/texture_image.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

// The name on the line after a "PNG" frame token, white space trimmed.
static bool anim_png_name(VfsFile* f, std::string& name) {
  char line[1024];
  vfs_skip_space(f);
  // Skipping space first passes the newline after "PNG". A name longer than 1023 characters
  // arrives cut short.
  if (!vfs_gets(f, line, sizeof line)) return false;
  name = line;
  size_t a = name.find_first_not_of(" \t\r\n"), b = name.find_last_not_of(" \t\r\n");
  // A blank or all-space line becomes empty and returns false.
  name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
  return !name.empty();
}

// One frame of the file, fitted; false after posting why. The frame may
// decode to at most *budget pixels, which it then uses up.
static bool anim_read_frame(Vfs& vfs, VfsFile* f, int index, MipChain& chain, int64_t* budget) {
  char token[16];
  // %15s fits token[16] with its terminator.
  if (vfs_scanf(f, "%15s", token) != 1) {
    message_post("EOF while reading .seq");
    return false;
  }
  ImageFile image;
  if (strcmp(token, "J6") == 0 || strcmp(token, "J7") == 0) {
    if (!j_read_body(f, token[1] == '7' ? 4 : 3, image, *budget)) {
      message_post("EOF while reading .seq");
      return false;
    }
  } else if (strcmp(token, "PNG") == 0) {
    std::string name;
    if (!anim_png_name(f, name)) {
      message_post("EOF while reading .seq");
      return false;
    }
    // A name refused by image_data_name_ok is never opened and is reported as "Can't read".
    VfsFile* png = image_data_name_ok(name) ? vfs_open(vfs, name.c_str(), "rb") : nullptr;
    bool ok = png && png_read_rgb(png, image, *budget);
    if (png) vfs_close(png);
    if (!ok) {
      message_post("Can't read %.900s", name.c_str());
      return false;
    }
  } else {
    message_post("Error reading .seq frame %d", index);
    return false;
  }
  *budget -= int64_t(image.width) * image.height;
  if (!mip_chain_from_pixels(chain, image.pixels.data(), image.width, image.height, image.channels, 0)) {
    message_post("Error reading .seq frame %d", index);
    return false;
  }
  anim_frame_fit(chain, 0);
  return true;
}

bool anim_image_read(Vfs& vfs, VfsFile* f, AnimImage& out) {
  // out stays empty on every failure; the animation is built in a and moved in only on success.
  out = AnimImage();
  int length = 0, frames = 0, ticks = 0, loop = 0;
  if (!f || vfs_scanf(f, "%d %d %d %d", &length, &frames, &ticks, &loop) != 4) {
    message_post("EOF while reading .seq");
    return false;
  }
  // Zero ticks would divide by zero when playing; zero or huge counts hold
  // no animation.
  if (length < 1 || length > ANIM_SEQUENCE_MAX || frames < 1 || frames > ANIM_FRAMES_MAX || ticks < 1) {
    message_post("Bad .seq header");
    return false;
  }
  AnimImage a;
  a.ticks_per_frame = ticks;
  a.loop = loop != 0;
  for (int i = 0; i < length; ++i) {
    int index = 0;
    if (vfs_scanf(f, "%d", &index) != 1) {
      message_post("EOF while reading .seq");
      return false;
    }
    if (index < 0 || index >= frames) {
      message_post("Bad .seq frame index %d", index);
      return false;
    }
    a.sequence.push_back(index);
  }
  // Every frame decodes from one budget: an animation holds no more
  // pixels than the largest single image.
  int64_t budget = IMAGE_PIXELS_MAX;
  for (int k = 0; k < frames; ++k) {
    MipChain chain;
    if (!anim_read_frame(vfs, f, k, chain, &budget)) return false;
    // Every frame must match frame 0 in size and depth.
    if (k > 0 && (chain.width != a.frames[0].width || chain.height != a.frames[0].height)) {
      message_post("Width/height mismatch reading .seq");
      return false;
    }
    if (k > 0 && chain.bpp != a.frames[0].bpp) {
      message_post("Depth mismatch reading .seq");
      return false;
    }
    a.frames.push_back(std::move(chain));
  }
  out = std::move(a);
  return true;
}

int anim_sequence_entry(const AnimImage& anim, int64_t start, int64_t tick) {
  int64_t s = int64_t(anim.sequence.size());
  if (s == 0) return 0;
  // A tick before start counts as 0. With 4 tics per frame, 3 entries and 14 elapsed, i = 3, which
  // wraps to 0 when looping and is held at 2 otherwise.
  int64_t elapsed = tick - start > 0 ? tick - start : 0;
  int64_t i = elapsed / (anim.ticks_per_frame > 0 ? anim.ticks_per_frame : 1);
  i = anim.loop ? i % s : (i < s - 1 ? i : s - 1);
  return int(i);
}

void anim_composite(const uint8_t* src, uint8_t* dst) {
  int a = src[3], da = dst[3];
  // A fully transparent src changes dst only when dst is also fully transparent.
  if (a == 0) {
    if (da == 0) memcpy(dst, src, 4);
    return;
  }
  if (a == 255 || da == 0) {
    memcpy(dst, src, 4);
    return;
  }
  // Over an opaque dst, colours are a plain blend by src alpha.
  if (da == 255) {
    for (int c = 0; c < 3; ++c) dst[c] = uint8_t((src[c] * a + dst[c] * (255 - a)) / 255);
    dst[3] = 255;
    return;
  }
  // n is 255 times the unrounded result alpha. With a = da = 128, n = 48896 and the stored alpha
  // is 128 + 63 = 191.
  int n = da * (255 - a) + 255 * a;
  for (int c = 0; c < 3; ++c) dst[c] = uint8_t((src[c] * a * 255 + dst[c] * da * (255 - a)) / n);
  dst[3] = uint8_t(a + da * (255 - a) / 255);
}

// A fraction of a side as a position and as a length. Values far outside
// the image are held where they cannot overflow.
static int blit_position(float f, int side) {
  // This rounds to nearest, with halves going down: 0.25 of side 10 gives 2, and 0.3 gives 3. NaN
  // becomes 0, and results are held to plus or minus 1e6.
  double v = std::ceil(double(f) * side - 0.5);
  return v != v ? 0 : int(v < -1e6 ? -1e6 : (v > 1e6 ? 1e6 : v));
}
static int blit_length(float f, int side) {
  // A negative size becomes 0.
  double v = std::floor(double(f) * side);
  return v != v ? 0 : int(v < 0 ? 0 : (v > 1e6 ? 1e6 : v));
}

bool anim_blit(const AnimImage& anim, MipChain& buffer, int frame, float src_x, float src_y, float dst_x,
               float dst_y, float width, float height) {
  if (frame < 0 || size_t(frame) >= anim.frames.size()) return false;
  const MipChain& from = anim.frames[size_t(frame)];
  if (buffer.width != from.width || buffer.height != from.height || buffer.bpp != from.bpp) return false;
  int W = from.width, H = from.height, bpp = from.bpp;
  int sx = blit_position(src_x, W), sy = blit_position(src_y, H);
  int dx = blit_position(dst_x, W), dy = blit_position(dst_y, H);
  int w = blit_length(width, W), h = blit_length(height, H);
  // Clip against both images: a cut on one side moves both rectangles.
  for (int* lo : {&sx, &dx})
    if (*lo < 0) {
      int cut = -*lo;
      // A negative position moves both rectangles and shrinks the width: sx = -3, dx = 5, w = 10
      // become 0, 8 and 7.
      sx += cut, dx += cut, w -= cut;
    }
  for (int* lo : {&sy, &dy})
    if (*lo < 0) {
      int cut = -*lo;
      sy += cut, dy += cut, h -= cut;
    }
  // The right and bottom edges clip against both images.
  if (sx + w > W) w = W - sx;
  if (dx + w > W) w = W - dx;
  if (sy + h > H) h = H - sy;
  if (dy + h > H) h = H - dy;
  // An empty rectangle after clipping still counts as success.
  if (w <= 0 || h <= 0) return true;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = from.data.data() + (size_t(sy + y) * size_t(W) + size_t(sx)) * size_t(bpp);
    uint8_t* d = buffer.data.data() + (size_t(dy + y) * size_t(W) + size_t(dx)) * size_t(bpp);
    // Non-RGBA rows are copied as bytes; RGBA texels are composited one at a time.
    if (bpp != 4) {
      memcpy(d, s, size_t(w) * size_t(bpp));
    } else {
      for (int x = 0; x < w; ++x) anim_composite(s + 4 * x, d + 4 * x);
    }
  }
  return true;
}
