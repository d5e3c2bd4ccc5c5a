// Race numbers printed into images, without GL: the glyph cells of a font
// image, text composited into an RGBA image at one texel per font pixel,
// and the number plate a bike wears (the digits in the livery's number
// colour, the rest clear, every level built).
//
// A font image is a grid of glyph cells: the colour of its top-left pixel
// is the separator, the runs of other pixels along the top row closed by a
// separator are the glyph columns and those down the left column the glyph
// rows; characters take the cells row by row in the order of their list.
#pragma once
#include <cstdint>

#include "image/mip_chain.h"

struct ImageFile;

enum {
  GLYPH_CHARACTERS = 256,   // one cell per byte value
  NUMBER_PLATE_TEXT_MAX = 7,  // characters of a number that are printed
  NUMBER_PLATE_SIDE = 128,  // the plate texture's side, texels
};

// One glyph's cell in the font image, in pixels: columns x0..x1 - 1, rows y0..y1 - 1.
struct GlyphCell {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool defined = false;  // the font has this character
};

// The cells of a font image. The image is not copied: it must outlive the grid.
struct GlyphGrid {
  const ImageFile* image = nullptr;  // RGBA, rows top first
  GlyphCell cells[GLYPH_CHARACTERS];
  int line_height = 0;               // pixels of the first row of cells
  bool loaded = false;               // cells were found
};

// Cuts an RGBA image into cells for the characters. False (grid empty) when
// the image is not RGBA or holds no cell.
bool glyph_grid_cut(GlyphGrid& grid, const ImageFile& image, const char* characters);
// Width of a text in pixels: the cells' widths; a character the font lacks
// advances by two thirds of the line height and draws nothing.
int glyph_text_width(const GlyphGrid& grid, const char* text);

// Composites a text into level 0 of an RGBA chain, one texel per font pixel,
// its box centred on (centre_x, centre_y) and clipped to the image. Each
// glyph texel with alpha g over a texel d, E = g x tint alpha:
// colour = glyph colour x tint x E + d x (1 - E), alpha = d alpha x (1 - E) + E^2.
void image_draw_text(MipChain& image, const GlyphGrid& grid, const char* text, int centre_x, int centre_y,
                     const uint8_t tint[4]);

// The number plate: a width x height RGBA chain, clear white, with at most
// NUMBER_PLATE_TEXT_MAX characters of the number centred in the numbers
// font, or in the condensed font when that is wider than 9/8 of the width;
// the outermost rows and columns are cleared again, then every colour
// becomes foreground + (background - foreground) x value / 255, so that the
// clear texels carry the background and the glyphs the foreground; every
// level is built. A font that is not loaded leaves the plate blank. False
// only for a size the chain cannot have. *condensed (when given) tells
// which font printed it.
bool number_plate_image(MipChain& out, const char* text, int width, int height, const uint8_t background[3],
                        const uint8_t foreground[3], const GlyphGrid& numbers, const GlyphGrid& condensed,
                        bool* condensed_used = nullptr);
