// Images the generator writes: 8-bit grey, grey and alpha, RGB or RGBA
// pixels, rows from the top, stored as PNG (8-bit, palette or 16-bit), as
// binary or ASCII PGM/PPM, or in the predictive J6/J7 form.
#pragma once
#include <cstdint>
#include <vector>

#include "gamedata/gd_codec.h"

struct GdImage {
  int width = 0, height = 0;          // pixels
  int channels = 0;                   // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  std::vector<unsigned char> pixels;  // rows from the top, channels interleaved
};

// A width x height image of the given channel count, every byte set to fill.
void gd_image_make(GdImage& image, int width, int height, int channels, unsigned char fill);
// The first byte of pixel (x, y); x and y must lie inside the image.
unsigned char* gd_image_pixel(GdImage& image, int x, int y);
const unsigned char* gd_image_pixel(const GdImage& image, int x, int y);
// 8-bit PNG (grey, RGB or RGBA by the channel count), no time or text
// chunks, so the same pixels always give the same bytes. False for an empty
// image or when libpng fails.
bool gd_image_png(const GdImage& image, GdBytes& out);
// Binary PGM ("P5", grey) or PPM ("P6", RGB) with maximum 255. False for
// other channel counts.
bool gd_image_pnm(const GdImage& image, GdBytes& out);
// ASCII PPM ("P3"), RGB images only, twelve samples a line.
bool gd_image_ppm_ascii(const GdImage& image, GdBytes& out);
// A palette PNG holding every distinct colour of an RGB or RGBA image
// (alpha through a tRNS chunk when any colour is not opaque). False when the
// image has more than 256 colours.
bool gd_image_png_palette(const GdImage& image, GdBytes& out);
// A 16-bit PNG of 1 to 4 channels from samples 0..65535, rows from the top.
bool gd_image_png16(int width, int height, int channels, const std::vector<uint16_t>& samples, GdBytes& out);
// J6 (RGB) or J7 (RGBA): "J6\n%d %d\n", then every byte minus its prediction
// (the left neighbour in the first row, the pixel above in the first column,
// else left + above - above-left clamped to 0..255; 0 for the first pixel).
bool gd_image_j(const GdImage& image, GdBytes& out);
