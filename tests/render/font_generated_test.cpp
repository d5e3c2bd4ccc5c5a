// The generated font images cut as the game cuts them: every character gets
// a cell, the cells read in order, and the glyphs' ink stays inside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamedata/art_fonts.h"
#include "render/font.h"

namespace {

// Whether a cell holds ink (alpha) anywhere, and none on its border pixels
// next to the separators.
struct Ink {
  int pixels = 0;
  bool on_edge = false;
};

Ink cell_ink(const Font& f, const Glyph& g) {
  Ink ink;
  int x0 = int(g.u0 * f.width + 0.5f), x1 = int(g.u1 * f.width + 0.5f);
  int y0 = int(g.v0 * f.height + 0.5f), y1 = int(g.v1 * f.height + 0.5f);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (f.rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + 3] > 0) ++ink.pixels;
  // Ink right next to the separator line would bleed into the next cell.
  for (int y = y0; y < y1; ++y)
    for (int x : {x0 - 1, x1})
      if (x >= 0 && x < f.width && f.rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + 3] > 0) ink.on_edge = true;
  return ink;
}

TEST(GeneratedFonts, TheMainFontCutsIntoTheCharactersInOrder) {
  GdImage im = gd_main_font();
  ASSERT_EQ(im.channels, 4);
  Font f;
  ASSERT_TRUE(font_from_image(f, im.width, im.height, im.pixels, font_main_characters));
  for (const char* c = font_main_characters; *c; ++c) {
    const Glyph& g = f.glyphs[(unsigned char)*c];
    SCOPED_TRACE(std::string(1, *c));
    EXPECT_GT(g.u1, g.u0);
    EXPECT_FLOAT_EQ(g.v0, 1.0f / float(im.height));  // one row, under the top separator line
    EXPECT_FLOAT_EQ(g.v1, f.glyphs['!'].v1);
    if (c[1]) {
      EXPECT_GT(f.glyphs[(unsigned char)c[1]].u0, g.u1);  // in the order of the text
    }
    Ink ink = cell_ink(f, g);
    EXPECT_GT(ink.pixels, 3);
    EXPECT_FALSE(ink.on_edge);
  }
  // A line is at least 32 pixels high, for text that reads at 720p and more.
  EXPECT_GE((f.glyphs['A'].v1 - f.glyphs['A'].v0) * float(im.height), 32);
  // Proportional: narrow and wide letters, the blank as wide as "-".
  EXPECT_LT(f.glyphs['i'].aspect, f.glyphs['W'].aspect / 2);
  EXPECT_FLOAT_EQ(f.space, f.glyphs['-'].aspect);
  EXPECT_GT(text_width(f, "Lap 3"), 1.5f);
  EXPECT_LT(text_width(f, "Lap 3"), 4.0f);
}

TEST(GeneratedFonts, NumberFontsCutIntoTenEqualDigits) {
  for (bool condensed : {false, true}) {
    SCOPED_TRACE(condensed ? "condensed" : "plain");
    GdImage im = gd_numbers_font(condensed);
    Font f;
    ASSERT_TRUE(font_from_image(f, im.width, im.height, im.pixels, font_digit_characters));
    for (char d = '0'; d <= '9'; ++d) {
      const Glyph& g = f.glyphs[(unsigned char)d];
      EXPECT_FLOAT_EQ(g.aspect, (condensed ? 24.0f : 42.0f) / 96) << d;
      EXPECT_GT(cell_ink(f, g).pixels, 150) << d;
    }
    EXPECT_FLOAT_EQ(f.glyphs['a'].aspect, 2.0f / 3);
  }
}

}  // namespace
