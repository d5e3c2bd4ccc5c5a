// Bitmap fonts and text laid out as quads. A font image is a grid of glyph
// cells: the colour of its top-left pixel is the separator, the runs of
// other pixels along the top row are the glyph columns and those down the
// left column the glyph rows. Text is measured and laid out in units of one
// line height (baseline row 0, later lines at -1, -2, ...); drawing is one
// pass over the quads, in batches of at most 256 glyphs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Vfs;

enum {
  FONT_GLYPHS = 256,        // one glyph per byte value
  TEXT_BATCH_GLYPHS = 256,  // quads handed to a drawer at once
  TEXT_ESCAPE_PARAMS = 64,  // parameters of one colour escape that count
};

struct Glyph {
  float u0 = 0, v0 = 0;      // texture coordinates of the cell's top-left corner
  float u1 = 0, v1 = 0;      // and of its bottom-right corner
  float aspect = 2.0f / 3;   // advance: cell width / cell height (2/3 where the font has no glyph)
};

struct Font {
  Glyph glyphs[FONT_GLYPHS];
  float space = 2.0f / 3;     // advance of a blank: the width of "-"
  bool loaded = false;        // cells were found
  int width = 0, height = 0;  // image size, pixels
  std::vector<uint8_t> rgba;  // the image, separators made transparent white (kept until uploaded)
  uint32_t texture = 0;       // the renderer's texture handle, 0 = none (text then draws nothing)
};

// Cuts an RGBA image (rows from the top) into glyph cells and gives them to
// the characters in order, row by row. Separator pixels become transparent
// white; the image is kept in the font. False (font empty) when the image
// is not width x height x 4 bytes or holds no cell.
bool font_from_image(Font& font, int width, int height, std::vector<uint8_t> rgba, const char* characters);
// Reads the image file (an "@" name) and cuts it; on failure posts
// "Can't open font '%.512s'" and leaves the font empty.
bool font_load(Font& font, Vfs& vfs, const char* name, const char* characters);
// The 94 printable characters "!" to "~" of the main font, and the digits
// of the number fonts.
extern const char* const font_main_characters;
extern const char* const font_digit_characters;

struct TextColour {
  float r = 1, g = 1, b = 1, a = 1;
};

// One glyph placed: (x0, y0) the lower-left corner, (x1, y1) the upper right,
// in line heights; the glyph's texture rectangle; its colour.
struct TextQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;  // v0 at the top edge (y1), v1 at the bottom (y0)
  TextColour colour;
};

// Receives the quads of a text in order, at most TEXT_BATCH_GLYPHS at a time.
struct TextSink {
  void* context = nullptr;
  void (*batch)(void* context, const TextQuad* quads, int count) = nullptr;
};

// Lays out a text at (x, y) in the caller's colour. Bytes: ESC "[" codes ";"
// ... "m" change the colour (0 the caller's, 1 bold, 22 not bold, 30-37 the
// palette, 8 brighter when bold; in the shadow pass 30-37 are ignored and
// 40-47 pick the palette instead); other escape sequences are skipped; a
// blank advances by the space width, a tab to the next multiple of eight
// spaces, carriage return to x, line feed to x and one line down; every
// other byte is a quad. The alpha is always the caller's.
void text_layout(const Font& font, TextColour colour, const char* text, float x, float y, bool shadow_pass,
                 const TextSink& sink);
// The shadowed text: a pass in black at half the alpha offset by (1/16,
// -1/16), then the text.
void text_layout_shadowed(const Font& font, TextColour colour, const char* text, float x, float y,
                          const TextSink& sink);
// Width of the longest line, in line heights (escapes take no room).
float text_width(const Font& font, const char* text);
// The quads of a text, all at once (for measuring and tests).
std::vector<TextQuad> text_quads(const Font& font, TextColour colour, const char* text, bool shadowed = false);
// The x a text starts at to be centred between x0 and x1, or to end at x.
float text_centred_x(const Font& font, const char* text, float x0, float x1);
float text_right_x(const Font& font, const char* text, float x);
// Palette colour i (0..15): 0-7 the dim colours (0.75), 8-15 the bright ones.
TextColour text_palette(int i, float alpha);
