/*
 * Turns GdImage pixel buffers into file bytes: PNG through libpng (8-bit, palette or 16-bit),
 * binary and ASCII PNM, and the predictive J form. Each PNG writer builds a vector of row pointers
 * into a byte buffer it holds and hands it to png_encode, which streams libpng's output into the
 * caller's GdBytes through a write callback. Every writer clears out before checking its input, so
 * a false return leaves out empty.
 */
#include "gamedata/gd_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// Negative sizes clamp to zero and channels is stored unchecked, so a zero size gives an empty
// pixel vector that image_sound later refuses.
void gd_image_make(GdImage& image, int width, int height, int channels, unsigned char fill) {
  image.width = width > 0 ? width : 0;
  image.height = height > 0 ? height : 0;
  image.channels = channels;
  image.pixels.assign(size_t(image.width) * image.height * channels, fill);
}

// No bounds check: the offset is (y * width + x) * channels, so pixel (2, 1) of a 4-wide RGB image
// starts at byte (1 * 4 + 2) * 3 = 18.
unsigned char* gd_image_pixel(GdImage& image, int x, int y) {
  return image.pixels.data() + (size_t(y) * image.width + x) * image.channels;
}

const unsigned char* gd_image_pixel(const GdImage& image, int x, int y) {
  return image.pixels.data() + (size_t(y) * image.width + x) * image.channels;
}

// libpng's write callback: appends each chunk of encoded bytes to the GdBytes registered as the io
// pointer by png_set_write_fn.
static void png_to_bytes(png_structp png, png_bytep data, png_size_t length) {
  GdBytes* out = (GdBytes*)png_get_io_ptr(png);
  out->insert(out->end(), data, data + length);
}

// The output is a memory buffer, so a flush has nothing to do.
static void png_no_flush(png_structp) {}

// Indexed by channel count; entry 0 is never used because image_sound and gd_image_png16 both
// refuse zero channels.
static const int png_colour_types[5] = {-1, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};

// Writes rows with libpng; the palette (with its alphas) only for palette images.
static bool png_encode(int width, int height, int depth, int colour, const std::vector<png_bytep>& rows,
                       const std::vector<png_color>& palette, const std::vector<png_byte>& alphas, GdBytes& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by jumping back here; nothing with a destructor is
  // made between this point and the calls that may jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  png_set_write_fn(png, &out, png_to_bytes, png_no_flush);
  // A fixed level, so the compressed bytes do not depend on libpng's default.
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PLTE and tRNS are written only when given; gd_image_png and gd_image_png16 pass empty vectors
  // and so write neither.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  png_write_info(png, info);
  // The const_cast only matches the parameter type png_write_image declares.
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The pixel vector must hold exactly width * height * channels bytes, so an image whose pixels
// were replaced with a vector of another length is refused.
static bool image_sound(const GdImage& image) {
  return image.channels >= 1 && image.channels <= 4 && image.width > 0 && image.height > 0 &&
         image.pixels.size() == size_t(image.width) * image.height * image.channels;
}

bool gd_image_png(const GdImage& image, GdBytes& out) {
  out.clear();
  if (!image_sound(image)) return false;
  std::vector<png_bytep> rows(size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[size_t(y)] = (png_bytep)(image.pixels.data() + size_t(y) * image.width * image.channels);
  return png_encode(image.width, image.height, 8, png_colour_types[image.channels], rows, {}, {}, out);
}

bool gd_image_png_palette(const GdImage& image, GdBytes& out) {
  out.clear();
  if (!image_sound(image) || image.channels < 3) return false;
  // Each pixel does a linear search of the colours seen so far, at most 256 entries.
  std::vector<uint32_t> colours;  // RGBA packed, in order of first use
  std::vector<unsigned char> indices(size_t(image.width) * image.height);
  for (size_t i = 0; i < indices.size(); ++i) {
    const unsigned char* p = image.pixels.data() + i * size_t(image.channels);
    // An RGB pixel gets alpha 255, so an RGB image and an opaque RGBA image of the same colours
    // give the same keys.
    uint32_t c = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | (image.channels == 4 ? p[3] : 255);
    size_t k = 0;
    while (k < colours.size() && colours[k] != c) ++k;
    if (k == colours.size()) {
      // A 257th distinct colour fails the whole image; nothing is quantised.
      if (colours.size() == 256) return false;
      colours.push_back(c);
    }
    indices[i] = (unsigned char)k;
  }
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  bool translucent = false;
  for (uint32_t c : colours) {
    palette.push_back({png_byte(c >> 24), png_byte(c >> 16), png_byte(c >> 8)});
    alphas.push_back(png_byte(c));
    translucent = translucent || (c & 255) != 255;
  }
  // All colours opaque: no tRNS chunk is written.
  if (!translucent) alphas.clear();
  std::vector<png_bytep> rows(size_t(image.height));
  for (int y = 0; y < image.height; ++y) rows[size_t(y)] = indices.data() + size_t(y) * image.width;
  return png_encode(image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, rows, palette, alphas, out);
}

bool gd_image_png16(int width, int height, int channels, const std::vector<uint16_t>& samples, GdBytes& out) {
  out.clear();
  if (channels < 1 || channels > 4 || width <= 0 || height <= 0 ||
      samples.size() != size_t(width) * height * channels)
    return false;
  // PNG holds 16-bit samples high byte first.
  std::vector<png_byte> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // PNG wants the high byte first: sample 0x1234 becomes bytes 0x12 then 0x34.
    bytes[2 * i] = png_byte(samples[i] >> 8);
    bytes[2 * i + 1] = png_byte(samples[i]);
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // Each row is width * channels samples of two bytes each.
  for (int y = 0; y < height; ++y) rows[size_t(y)] = bytes.data() + size_t(y) * width * channels * 2;
  return png_encode(width, height, 16, png_colour_types[channels], rows, {}, {}, out);
}

bool gd_image_ppm_ascii(const GdImage& image, GdBytes& out) {
  out.clear();
  if (!image_sound(image) || image.channels != 3) return false;
  std::string text = "P3\n# made by lr-gamedata\n" + std::to_string(image.width) + " " + std::to_string(image.height) +
                     "\n255\n";
  // A newline after every twelfth sample and after the last one: a 2x2 RGB image has 12 samples
  // and so exactly one line.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    text += std::to_string(image.pixels[i]) + ((i + 1) % 12 == 0 || i + 1 == image.pixels.size() ? "\n" : " ");
  out.assign(text.begin(), text.end());
  return true;
}

bool gd_image_j(const GdImage& image, GdBytes& out) {
  out.clear();
  if (!image_sound(image) || image.channels < 3) return false;
  std::string header = std::string(image.channels == 4 ? "J7" : "J6") + "\n" + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n";
  out.assign(header.begin(), header.end());
  const size_t n = size_t(image.channels), row = size_t(image.width) * n;
  const unsigned char* p = image.pixels.data();
  for (size_t j = 0; j < image.pixels.size(); ++j) {
    // y is the row and x a byte offset within the row, so x < n marks the first pixel's channels
    // and j - n is the same channel one pixel left.
    size_t y = j / row, x = j % row;
    int predicted;
    if (y == 0) {
      predicted = x >= n ? p[j - n] : 0;
    } else if (x < n) {
      predicted = p[j - row];
    } else {
      // Worked example: left 100, above 120, above-left 90 predicts 130; a byte of 125 stores
      // (unsigned char)(125 - 130) = 251, the subtraction wrapping modulo 256.
      predicted = int(p[j - n]) + int(p[j - row]) - int(p[j - row - n]);
      predicted = predicted < 0 ? 0 : (predicted > 255 ? 255 : predicted);
    }
    out.push_back((unsigned char)(p[j] - predicted));
  }
  return true;
}

bool gd_image_pnm(const GdImage& image, GdBytes& out) {
  out.clear();
  // Only the channel count and sizes are checked; the pixel bytes are appended after the header as
  // they stand.
  if ((image.channels != 1 && image.channels != 3) || image.width <= 0 || image.height <= 0) return false;
  char header[64];
  int len = snprintf(header, sizeof header, "%s\n%d %d\n255\n", image.channels == 1 ? "P5" : "P6", image.width,
                     image.height);
  out.assign(header, header + len);
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return true;
}
