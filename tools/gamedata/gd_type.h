// Type for generated images: glyphs of a system font (DejaVu, installed with
// the build's packages) rendered through FreeType as coverage, and laid on
// images at a baseline.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/gd_draw.h"

// The fonts used, by file name under the system's DejaVu folder.
#define GD_FONT_SANS "DejaVuSans.ttf"
#define GD_FONT_SANS_BOLD "DejaVuSans-Bold.ttf"

struct GdFace;  // one open font at one size

// One glyph as rendered: coverage rows from the top, placed relative to the
// pen on the baseline.
struct GdGlyph {
  int width = 0, rows = 0;         // bitmap size, pixels
  int left = 0, top = 0;           // bitmap's left edge right of the pen, top edge above the baseline
  double advance = 0;              // pen movement, pixels
  std::vector<uint8_t> coverage;   // width x rows, 0..255
};

// Opens a font at an em size in pixels, optionally squeezed across (x_scale
// below 1 narrows it). Null (with a message on standard error) when the font
// file cannot be found or read.
GdFace* gd_face_open(const char* file, double em_pixels, double x_scale = 1);
void gd_face_close(GdFace* face);
// Ascender and descender (positive, below the baseline) in pixels.
double gd_face_ascender(const GdFace* face);
double gd_face_descender(const GdFace* face);
// Renders one character; false when the font cannot.
bool gd_face_glyph(GdFace* face, unsigned code, GdGlyph& out);
// Width of a text in pixels (the sum of advances).
double gd_text_width(GdFace* face, const std::string& text);
// Lays a text on the image with its pen starting at (x, baseline); returns
// the pen's end x.
double gd_text_draw(GdImage& image, GdFace* face, const std::string& text, double x, double baseline,
                    GdColour colour);
// The same, centred on x.
void gd_text_draw_centred(GdImage& image, GdFace* face, const std::string& text, double x, double baseline,
                          GdColour colour);
// Lays one rendered glyph's coverage on the image at integer pen (x, baseline).
void gd_glyph_draw(GdImage& image, const GdGlyph& glyph, int x, int baseline, GdColour colour);
