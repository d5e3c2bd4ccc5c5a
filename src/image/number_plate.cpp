/*
 * Cuts a font image into glyph cells, measures and composites text into an RGBA mip chain, and
 * builds a number plate from both. glyph_grid_cut finds the separator runs once and stores cell
 * rectangles and a pointer to the font image; glyph_text_width and image_draw_text then read that
 * grid, so it must be cut first and the font image must stay alive. number_plate_image clears a
 * chain, draws the number with the chosen grid, clears the border again, and maps each colour
 * value linearly between foreground and background. Only then are the smaller levels built, so
 * they see the final colours.
 */
#include "image/number_plate.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "image/image_file.h"

namespace {

struct Run {
  int first, last;  // pixels, inclusive
};

// Runs of non-separator pixels closed by a separator along a line; a run
// the image's edge cuts off is not a cell.
std::vector<Run> glyph_runs(const ImageFile& im, bool across, const uint8_t* separator) {
  std::vector<Run> runs;
  int n = across ? im.width : im.height;
  int start = -1;
  for (int i = 0; i < n; ++i) {
    // across walks the top row, 4 bytes per pixel; otherwise it walks the left column, one row of
    // width x 4 bytes per step (width 10: pixel i sits at byte 40 i).
    size_t at = across ? size_t(i) * 4 : size_t(i) * size_t(im.width) * 4;
    bool sep = memcmp(&im.pixels[at], separator, 4) == 0;
    if (!sep && start < 0) start = i;
    if (sep && start >= 0) {
      // A run closes only on a separator, so one still open when the loop ends is dropped. Pixel 0
      // is the separator itself, so every run starts at index 1 or later.
      runs.push_back({start, i - 1});
      start = -1;
    }
  }
  return runs;
}

// Clamps to 0..255 and rounds to nearest: 254.6 gives 255, -3 gives 0.
uint8_t to_byte(double v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return uint8_t(v + 0.5);
}

}  // namespace

bool glyph_grid_cut(GlyphGrid& grid, const ImageFile& image, const char* characters) {
  // Reset first so that a failed cut leaves the grid empty and not loaded.
  grid = GlyphGrid{};
  // The size check keeps every index computed below from width and height inside pixels.
  if (image.channels != 4 || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
    return false;
  const uint8_t* separator = image.pixels.data();
  std::vector<Run> columns = glyph_runs(image, true, separator);
  std::vector<Run> rows = glyph_runs(image, false, separator);
  if (columns.empty() || rows.empty()) return false;
  size_t cell = 0;
  // Cells fill row by row: character k takes column k mod C and row k / C (10 columns: character
  // 12 gets column 2, row 1). Characters past the C x R cells are ignored, and a repeated
  // character keeps its last cell.
  for (const char* c = characters ? characters : ""; *c && cell < columns.size() * rows.size(); ++c, ++cell) {
    const Run& col = columns[cell % columns.size()];
    const Run& row = rows[cell / columns.size()];
    grid.cells[(unsigned char)*c] = GlyphCell{col.first, row.first, col.last + 1, row.last + 1, true};
  }
  grid.image = &image;
  // Only the first row sets the line height, even when rows differ.
  grid.line_height = rows[0].last - rows[0].first + 1;
  grid.loaded = true;
  return true;
}

static int glyph_advance(const GlyphGrid& grid, unsigned char c) {
  const GlyphCell& g = grid.cells[c];
  // A missing character advances by two thirds of the line height, rounded down: line height 30
  // gives 20 pixels.
  return g.defined ? g.x1 - g.x0 : grid.line_height * 2 / 3;
}

int glyph_text_width(const GlyphGrid& grid, const char* text) {
  if (!grid.loaded || !text) return 0;
  int w = 0;
  for (const char* c = text; *c; ++c) w += glyph_advance(grid, (unsigned char)*c);
  return w;
}

void image_draw_text(MipChain& image, const GlyphGrid& grid, const char* text, int centre_x, int centre_y,
                     const uint8_t tint[4]) {
  if (!grid.loaded || !grid.image || !text || image.bpp != 4 || image.width <= 0 || image.height <= 0) return;
  const ImageFile& font = *grid.image;
  // The box starts half its width left of the centre: width 41 at centre 64 starts at x 44.
  int x = centre_x - glyph_text_width(grid, text) / 2;
  int top = centre_y - grid.line_height / 2;
  uint8_t* dst = mip_level(image, 0);
  for (const char* c = text; *c; ++c) {
    const GlyphCell& g = grid.cells[(unsigned char)*c];
    if (g.defined) {
      for (int gy = g.y0; gy < g.y1; ++gy) {
        int y = top + gy - g.y0;
        // Clipping is per texel, so a glyph partly outside the image still draws its visible part.
        if (y < 0 || y >= image.height) continue;
        for (int gx = g.x0; gx < g.x1; ++gx) {
          int px = x + gx - g.x0;
          if (px < 0 || px >= image.width) continue;
          const uint8_t* s = &font.pixels[(size_t(gy) * size_t(font.width) + size_t(gx)) * 4];
          uint8_t* d = dst + (size_t(y) * size_t(image.width) + size_t(px)) * 4;
          double e = s[3] / 255.0 * (tint[3] / 255.0);
          for (int k = 0; k < 3; ++k) d[k] = to_byte(s[k] * (tint[k] / 255.0) * e + d[k] * (1 - e));
          // Over a clear texel, e = 0.5 gives alpha 255 x 0.25, rounded to 64.
          d[3] = to_byte(255.0 * ((d[3] / 255.0) * (1 - e) + e * e));
        }
      }
    }
    // Undefined characters still advance, leaving a gap.
    x += glyph_advance(grid, (unsigned char)*c);
  }
}

bool number_plate_image(MipChain& out, const char* text, int width, int height, const uint8_t background[3],
                        const uint8_t foreground[3], const GlyphGrid& numbers, const GlyphGrid& condensed,
                        bool* condensed_used) {
  if (condensed_used) *condensed_used = false;
  if (!mip_chain_make(out, width, height, 4)) return false;
  uint8_t* px = mip_level(out, 0);
  size_t texels = size_t(width) * size_t(height);
  // Starts white with alpha 0, which the final remap turns into the background colour.
  for (size_t i = 0; i < texels; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = 255, px[4 * i + 3] = 0;

  // The zero-filled array keeps the copy terminated, because strncpy adds no terminator when it
  // truncates.
  char number[NUMBER_PLATE_TEXT_MAX + 1] = {};
  if (text) strncpy(number, text, NUMBER_PLATE_TEXT_MAX);
  // Width 128 allows the numbers font up to 144 pixels: w x 8 > 1152 means w > 144.
  bool wide = !numbers.loaded || glyph_text_width(numbers, number) * 8 > width * 9;
  const GlyphGrid& font = wide ? condensed : numbers;
  // False when the condensed font was chosen but is not loaded; image_draw_text then draws
  // nothing.
  if (condensed_used) *condensed_used = wide && condensed.loaded;
  static const uint8_t white[4] = {255, 255, 255, 255};
  image_draw_text(out, font, number, width / 2, height / 2, white);

  // The edge stays clear, so that clamped sampling never smears a glyph.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (x != 0 && y != 0 && x != width - 1 && y != height - 1) continue;
      uint8_t* p = px + (size_t(y) * size_t(width) + size_t(x)) * 4;
      // Runs after drawing, so a glyph that reaches the edge is cut off there.
      p[0] = p[1] = p[2] = 255, p[3] = 0;
    }
  for (size_t i = 0; i < texels; ++i)
    for (int k = 0; k < 3; ++k) {
      uint8_t& v = px[4 * i + size_t(k)];
      // Value 255 becomes background and 0 becomes foreground. Foreground 0, background 200 and
      // value 128 give 100. Alpha stays as drawn.
      v = to_byte(foreground[k] + (background[k] - foreground[k]) * (v / 255.0));
    }
  mipmaps_build(out, 0);
  return true;
}
