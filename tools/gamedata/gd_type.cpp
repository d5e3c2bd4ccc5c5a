/*
 * Wraps FreeType to open DejaVu fonts at a pixel size, render characters as 8-bit coverage glyphs
 * and blend them onto a GdImage. One FreeType library is created on first use and shared by every
 * face. A face from gd_face_open is needed by every later call. Text calls treat each byte of the
 * string as one character code, measure by summing advances and place each glyph at the rounded
 * pen position.
 */
#include "gamedata/gd_type.h"

#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

const char* const font_folders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/"};

FT_Library type_library() {
  // The lambda runs once; if that start fails the library stays null, so every later open reports
  // the failure.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

}  // namespace

struct GdFace {
  FT_Face face = nullptr;
};

GdFace* gd_face_open(const char* file, double em_pixels, double x_scale) {
  FT_Library library = type_library();
  if (!library) {
    fprintf(stderr, "can't start FreeType\n");
    return nullptr;
  }
  // Folders are tried in order, and the first one holding a readable file wins.
  for (const char* folder : font_folders) {
    std::string path = std::string(folder) + file;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
    // FreeType sizes are 26.6 fixed point, hence the factor of 64, and at 72 dpi a point is a
    // pixel. For em 20 and x_scale 0.8, width is 1024 and height is 1280.
    FT_Set_Char_Size(face, FT_F26Dot6(std::lround(em_pixels * x_scale * 64)), FT_F26Dot6(std::lround(em_pixels * 64)),
                     72, 72);
    return new GdFace{face};
  }
  fprintf(stderr, "can't find the font %s (the fonts-dejavu-core package)\n", file);
  return nullptr;
}

void gd_face_close(GdFace* face) {
  if (!face) return;
  FT_Done_Face(face->face);
  delete face;
}

double gd_face_ascender(const GdFace* face) { return face->face->size->metrics.ascender / 64.0; }
// FreeType gives the descender as a negative 26.6 value, so it is negated to make it positive
// below the baseline.
double gd_face_descender(const GdFace* face) { return -face->face->size->metrics.descender / 64.0; }

bool gd_face_glyph(GdFace* face, unsigned code, GdGlyph& out) {
  out = GdGlyph{};
  if (FT_Load_Char(face->face, code, FT_LOAD_RENDER) != 0) return false;
  FT_GlyphSlot slot = face->face->glyph;
  const FT_Bitmap& b = slot->bitmap;
  // Only greyscale bitmaps are copied, but an empty bitmap, such as a space, is accepted in any
  // mode.
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.rows > 0) return false;
  out.width = int(b.width);
  out.rows = int(b.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.advance = slot->advance.x / 64.0;
  out.coverage.resize(size_t(out.width) * size_t(out.rows));
  // Source rows are stepped by pitch rather than width, because a bitmap row can be padded.
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.width; ++x)
      out.coverage[size_t(y) * size_t(out.width) + size_t(x)] = b.buffer[y * b.pitch + x];
  return true;
}

double gd_text_width(GdFace* face, const std::string& text) {
  double w = 0;
  GdGlyph g;
  // Characters the face cannot render add no width.
  for (unsigned char c : text)
    if (gd_face_glyph(face, c, g)) w += g.advance;
  return w;
}

void gd_glyph_draw(GdImage& image, const GdGlyph& g, int x, int baseline, GdColour colour) {
  for (int y = 0; y < g.rows; ++y)
    for (int i = 0; i < g.width; ++i) {
      uint8_t c = g.coverage[size_t(y) * size_t(g.width) + size_t(i)];
      // Rows are counted down from the glyph's top, which lies top pixels above the baseline.
      if (c) gd_blend_pixel(image, x + g.left + i, baseline - g.top + y, colour, c / 255.0);
    }
}

double gd_text_draw(GdImage& image, GdFace* face, const std::string& text, double x, double baseline,
                    GdColour colour) {
  GdGlyph g;
  for (unsigned char c : text) {
    if (!gd_face_glyph(face, c, g)) continue;
    // The pen stays fractional and only each glyph's position is rounded, so rounding errors do
    // not add up along the text.
    gd_glyph_draw(image, g, int(std::lround(x)), int(std::lround(baseline)), colour);
    x += g.advance;
  }
  return x;
}

void gd_text_draw_centred(GdImage& image, GdFace* face, const std::string& text, double x, double baseline,
                          GdColour colour) {
  gd_text_draw(image, face, text, x - gd_text_width(face, text) / 2, baseline, colour);
}
