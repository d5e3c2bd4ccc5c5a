// Number plates printed from glyph-grid fonts: the cells found in a font
// image, and golden plates in the two fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "image/number_plate.h"

namespace {

const uint8_t separator[4] = {255, 0, 255, 255};

// A one-row font of the digits: cells w x h between separator lines, each
// glyph drawn from its rows ('#' opaque black, '+' black at alpha 128, '.'
// clear); digits without rows stay clear.
ImageFile font_image(int w, int h, const std::vector<std::vector<std::string>>& glyphs) {
  ImageFile im;
  im.width = 1 + 10 * (w + 1);
  im.height = h + 2;
  im.channels = 4;
  im.pixels.assign(size_t(im.width) * size_t(im.height) * 4, 0);
  auto px = [&](int x, int y) { return &im.pixels[(size_t(y) * size_t(im.width) + size_t(x)) * 4]; };
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      bool line = x % (w + 1) == 0 && (x > 0 || y == 0 || y == im.height - 1);
      if (line) memcpy(px(x, y), separator, 4);
    }
  for (size_t d = 0; d < glyphs.size(); ++d)
    for (int y = 0; y < h && y < int(glyphs[d].size()); ++y)
      for (int x = 0; x < w; ++x) {
        char c = glyphs[d][size_t(y)][size_t(x)];
        px(1 + int(d) * (w + 1) + x, 1 + y)[3] = c == '#' ? 255 : c == '+' ? 128 : 0;
      }
  return im;
}

// Digits 0..4 of the plain font, 5 x 4.
const std::vector<std::vector<std::string>> plain_glyphs = {
    {"#####", "#...#", "#...#", "#####"},
    {"..#..", ".##..", "..#..", ".###."},
    {"####.", "...#.", ".#...", "#####"},
    {"####.", "..##.", "...#.", "####."},
    {"#..#.", "#####", "...#.", "...#."},
};
// Digits 0..4 of the condensed font, 2 x 4; the 1 has a half-covered texel.
const std::vector<std::vector<std::string>> condensed_glyphs = {
    {"##", "##", "##", "##"}, {"+#", ".#", ".#", ".#"}, {"##", ".#", "#.", "##"},
    {"##", ".#", ".#", "##"}, {"#.", "##", ".#", ".#"},
};

const uint8_t background[3] = {250, 200, 0}, foreground[3] = {0, 0, 100};

// Level 0 of a plate as text: '.' clear background, '#' opaque foreground,
// '+' a quarter-opaque texel halfway between, '?' anything else.
std::vector<std::string> plate_text(const MipChain& plate) {
  std::vector<std::string> rows;
  const uint8_t* p = mip_level(plate, 0);
  for (int y = 0; y < plate.height; ++y) {
    std::string row;
    for (int x = 0; x < plate.width; ++x) {
      const uint8_t* t = p + (size_t(y) * size_t(plate.width) + size_t(x)) * 4;
      auto is = [&](const uint8_t c[3], int a) { return t[0] == c[0] && t[1] == c[1] && t[2] == c[2] && t[3] == a; };
      // E = 128/255: colour value 127, alpha 64; mapped halfway towards the background.
      const uint8_t half[3] = {125, 100, 50};
      row += is(background, 0) ? '.' : is(foreground, 255) ? '#' : is(half, 64) ? '+' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

struct Fonts {
  ImageFile plain_image = font_image(5, 4, plain_glyphs);
  ImageFile condensed_image = font_image(2, 4, condensed_glyphs);
  GlyphGrid plain, condensed;
  Fonts() {
    glyph_grid_cut(plain, plain_image, "0123456789");
    glyph_grid_cut(condensed, condensed_image, "0123456789");
  }
};

}  // namespace

TEST(NumberPlate, GlyphCellsComeFromTheSeparatorLines) {
  Fonts f;
  ASSERT_TRUE(f.plain.loaded);
  EXPECT_EQ(f.plain.line_height, 4);
  const GlyphCell& three = f.plain.cells['3'];
  EXPECT_TRUE(three.defined);
  EXPECT_EQ(three.x0, 1 + 3 * 6);
  EXPECT_EQ(three.x1, 1 + 3 * 6 + 5);
  EXPECT_EQ(three.y0, 1);
  EXPECT_EQ(three.y1, 5);
  EXPECT_FALSE(f.plain.cells['a'].defined);
  EXPECT_EQ(glyph_text_width(f.plain, "12"), 10);
  EXPECT_EQ(glyph_text_width(f.plain, "1a"), 5 + 4 * 2 / 3);  // an unknown character advances 2/3 of a line

  // A run the image's edge cuts off is no cell; an image without any cell,
  // or without alpha, is no font.
  ImageFile open = f.plain_image;
  for (int y = 0; y < open.height; ++y) open.pixels[(size_t(y) * size_t(open.width) + size_t(open.width - 1)) * 4] = 0;
  GlyphGrid g;
  ASSERT_TRUE(glyph_grid_cut(g, open, "0123456789"));
  EXPECT_TRUE(g.cells['8'].defined);
  EXPECT_FALSE(g.cells['9'].defined);
  ImageFile blank;
  blank.width = blank.height = 4, blank.channels = 4;
  blank.pixels.assign(64, 7);
  EXPECT_FALSE(glyph_grid_cut(g, blank, "0"));
  ImageFile rgb = f.plain_image;
  rgb.channels = 3;
  EXPECT_FALSE(glyph_grid_cut(g, rgb, "0"));
}

TEST(NumberPlate, GoldenPlatesInTheNumbersAndTheCondensedFont) {
  Fonts f;
  struct Case {
    const char* text;
    bool condensed;
    std::vector<std::string> golden;
  };
  const Case cases[] = {
      // 10 texels wide, within 9/8 of 16: the plain font, centred.
      {"12",
       false,
       {"................", "................", ".....#..####....", "....##.....#....", ".....#...#......",
        "....###.#####...", "................", "................"}},
      // 20 texels would pass 18: the condensed font, 8 wide.
      {"1234",
       true,
       {"................", "................", "....+######.....", ".....#.#.###....", ".....##..#.#....",
        ".....#####.#....", "................", "................"}},
      // Only seven characters are printed: 14 condensed texels centred on 8.
      {"12340123",
       true,
       {"................", "................", ".+######.##+###.", "..#.#.#####.#.#.", "..##..#.###.##..",
        "..#####.###.###.", "................", "................"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MipChain plate;
    bool condensed = false;
    ASSERT_TRUE(number_plate_image(plate, c.text, 16, 8, background, foreground, f.plain, f.condensed, &condensed));
    EXPECT_EQ(condensed, c.condensed);
    EXPECT_EQ(plate.bpp, 4);
    EXPECT_EQ(plate.data.size(), mip_chain_bytes(16, 8, 4));  // every level built
    EXPECT_EQ(plate_text(plate), c.golden);
  }
}

TEST(NumberPlate, AMissingFontLeavesTheBackgroundAlone) {
  Fonts f;
  GlyphGrid none;
  MipChain plate;
  // No condensed font: a wide number prints nothing; no fonts at all likewise.
  for (const GlyphGrid* plain : {&f.plain, &none}) {
    ASSERT_TRUE(number_plate_image(plate, "1234", 16, 8, background, foreground, *plain, none));
    for (const std::string& row : plate_text(plate)) EXPECT_EQ(row, "................");
  }
  EXPECT_FALSE(number_plate_image(plate, "1", 0, 8, background, foreground, f.plain, f.condensed));
}
