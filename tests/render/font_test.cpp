// Fonts without GL: glyph cells found in images, and text laid out as quads
// with colour escapes, blanks, tabs, line breaks, shadows and batches.
#include "render/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

const uint8_t sep[4] = {255, 0, 255, 255};

// An image of glyph cells with the given column widths and row heights,
// separator lines between and around them; cell pixels are grey ink.
std::vector<uint8_t> grid(const std::vector<int>& widths, const std::vector<int>& heights, int& w, int& h) {
  w = 1, h = 1;
  for (int x : widths) w += x + 1;
  for (int y : heights) h += y + 1;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 128);
  auto mark = [&](int x, int y) { memcpy(&rgba[(size_t(y) * size_t(w) + size_t(x)) * 4], sep, 4); };
  for (int x = 0, i = 0; x < w; x += widths[size_t(std::min(i, int(widths.size()) - 1))] + 1, ++i) mark(x, 0);
  for (int y = 0, i = 0; y < h; y += heights[size_t(std::min(i, int(heights.size()) - 1))] + 1, ++i) mark(0, y);
  return rgba;
}

// A font of glyphs half a line wide (the space too) for layout tests.
Font half_font() {
  Font f;
  for (Glyph& g : f.glyphs) g.aspect = 0.5f;
  f.space = 0.5f;
  f.loaded = true;
  return f;
}

TEST(FontCells, CellsAreFoundBetweenSeparatorsAndGivenOutRowByRow) {
  int w, h;
  std::vector<uint8_t> image = grid({2, 3, 4}, {4, 5}, w, h);
  ASSERT_EQ(w, 13);
  ASSERT_EQ(h, 12);
  Font f;
  ASSERT_TRUE(font_from_image(f, w, h, image, "ab-defg"));
  const Glyph& a = f.glyphs['a'];
  EXPECT_FLOAT_EQ(a.u0, 1.0f / 13);
  EXPECT_FLOAT_EQ(a.u1, 3.0f / 13);
  EXPECT_FLOAT_EQ(a.v0, 1.0f / 12);
  EXPECT_FLOAT_EQ(a.v1, 5.0f / 12);
  EXPECT_FLOAT_EQ(a.aspect, 0.5f);
  const Glyph& e = f.glyphs['e'];  // second row, second column
  EXPECT_FLOAT_EQ(e.u0, 4.0f / 13);
  EXPECT_FLOAT_EQ(e.v0, 6.0f / 12);
  EXPECT_FLOAT_EQ(e.v1, 11.0f / 12);
  EXPECT_FLOAT_EQ(e.aspect, 3.0f / 5);
  EXPECT_FLOAT_EQ(f.glyphs['g'].aspect, 2.0f / 3);  // more characters than cells
  EXPECT_FLOAT_EQ(f.glyphs['z'].aspect, 2.0f / 3);
  EXPECT_FLOAT_EQ(f.space, f.glyphs['-'].aspect);   // the blank is as wide as "-"
  EXPECT_FLOAT_EQ(f.space, 4.0f / 4);
  // Separators turn transparent white; the cells keep their pixels.
  ASSERT_EQ(f.rgba.size(), image.size());
  const uint8_t* corner = &f.rgba[0];
  EXPECT_TRUE(corner[0] == 255 && corner[1] == 255 && corner[2] == 255 && corner[3] == 0);
  EXPECT_EQ(f.rgba[(size_t(1) * 13 + 1) * 4 + 3], 128);
}

TEST(FontCells, OpenEndedRunsAndBadImagesGiveNoCells) {
  int w, h;
  std::vector<uint8_t> image = grid({2}, {3}, w, h);
  // Widen the top row: the run the edge cuts off is no cell.
  std::vector<uint8_t> wider(size_t(w + 3) * size_t(h) * 4, 128);
  for (int y = 0; y < h; ++y) memcpy(&wider[size_t(y) * size_t(w + 3) * 4], &image[size_t(y) * size_t(w) * 4], size_t(w) * 4);
  Font f;
  ASSERT_TRUE(font_from_image(f, w + 3, h, wider, "xy"));
  EXPECT_FLOAT_EQ(f.glyphs['x'].aspect, 2.0f / 3);
  EXPECT_FLOAT_EQ(f.glyphs['y'].aspect, 2.0f / 3);  // not a cell: the default
  EXPECT_FLOAT_EQ(f.glyphs['x'].u1, 3.0f / float(w + 3));

  EXPECT_FALSE(font_from_image(f, w, h, std::vector<uint8_t>(10), "x"));
  EXPECT_FALSE(f.loaded);
  std::vector<uint8_t> flat(16 * 4, 0);  // all separator
  EXPECT_FALSE(font_from_image(f, 4, 4, flat, "x"));
  EXPECT_FALSE(font_from_image(f, 0, 0, {}, "x"));
}

TEST(TextLayout, EscapesPickColours) {
  Font f = half_font();
  TextColour caller{0.2f, 0.4f, 0.6f, 0.5f};
  struct Case {
    const char* text;
    bool shadow;
    float r, g, b;  // colour of the last glyph
  } cases[] = {
      {"\033[1;31mA", false, 1, 0, 0},            // bold red: palette 9
      {"\033[31mA", false, 0.75f, 0, 0},          // palette 1
      {"\033[31mA\033[0mB", false, 0.2f, 0.4f, 0.6f},  // back to the caller's
      {"\033[1mA", false, 0.45f, 0.65f, 0.85f},   // the caller's, brighter
      {"\033[1m\033[22mA", false, 0.2f, 0.4f, 0.6f},
      {"\033[36mA", false, 0, 0.75f, 0.75f},
      {"\033[1;37mA", false, 1, 1, 1},
      {"\033[31;1mA", false, 0.75f, 0, 0},        // bold comes too late for this colour
      {"\033[mA", false, 0.2f, 0.4f, 0.6f},        // no code: reset
      {"\033[31mA", true, 0.2f, 0.4f, 0.6f},      // the shadow ignores foregrounds
      {"\033[41mA", true, 0.75f, 0, 0},           // and takes backgrounds
      {"\033[41mA", false, 0.2f, 0.4f, 0.6f},
  };
  for (const Case& c : cases) {
    std::vector<TextQuad> q;
    TextSink sink{&q, [](void* v, const TextQuad* quads, int n) {
                    auto* out = static_cast<std::vector<TextQuad>*>(v);
                    out->insert(out->end(), quads, quads + n);
                  }};
    text_layout(f, caller, c.text, 0, 0, c.shadow, sink);
    ASSERT_FALSE(q.empty()) << c.text;
    const TextColour& got = q.back().colour;
    EXPECT_NEAR(got.r, c.r, 1e-6) << c.text;
    EXPECT_NEAR(got.g, c.g, 1e-6) << c.text;
    EXPECT_NEAR(got.b, c.b, 1e-6) << c.text;
    EXPECT_FLOAT_EQ(got.a, 0.5f) << c.text;  // the alpha is always the caller's
  }
  // Other escape sequences take no room and draw nothing; so does a cut one.
  EXPECT_EQ(text_quads(f, caller, "\033M\033[2JA\033[12;4H").size(), 1u);
  EXPECT_EQ(text_quads(f, caller, "A\033[31").size(), 1u);
  EXPECT_FLOAT_EQ(text_width(f, "\033[1;31mAB\033[0m"), 1.0f);
  // Codes past the 64th of one sequence are not read.
  std::string many = "\033[";
  for (int i = 0; i < 64; ++i) many += "0;";
  many += "31mA";
  EXPECT_FLOAT_EQ(text_quads(f, caller, many.c_str())[0].colour.r, 0.2f);
}

TEST(TextLayout, BlanksTabsAndLineBreaksPlaceTheGlyphs) {
  Font f = half_font();
  f.glyphs['W'].aspect = 1.25f;
  std::vector<TextQuad> q = text_quads(f, TextColour{}, "abc\tx\tW\ty z\r1\n2");
  ASSERT_EQ(q.size(), 9u);
  EXPECT_FLOAT_EQ(q[3].x0, 4);      // three glyphs of 0.5, then the tab: 8 spaces of 0.5
  EXPECT_FLOAT_EQ(q[4].x0, 8);      // from 4.5 to the next stop
  EXPECT_FLOAT_EQ(q[5].x0, 12);     // from 9.25
  EXPECT_FLOAT_EQ(q[6].x0, 13);     // a blank of 0.5 after "y"
  EXPECT_FLOAT_EQ(q[7].x0, 0);      // carriage return: same line
  EXPECT_FLOAT_EQ(q[7].y0, 0);
  EXPECT_FLOAT_EQ(q[8].x0, 0);      // line feed: next line down
  EXPECT_FLOAT_EQ(q[8].y0, -1);
  EXPECT_FLOAT_EQ(q[8].y1, 0);
  EXPECT_FLOAT_EQ(q[4].x1, 9.25f);
  EXPECT_FLOAT_EQ(text_width(f, "ab\nabcdef\nabc"), 3);
  EXPECT_FLOAT_EQ(text_width(f, ""), 0);
  EXPECT_TRUE(text_quads(f, TextColour{}, "  \t\n ").empty());
  EXPECT_FLOAT_EQ(text_centred_x(f, "abcd", -10, 10), -1);
  EXPECT_FLOAT_EQ(text_right_x(f, "abcd", 5), 3);
}

TEST(TextLayout, LongTextsGoOutInBatchesOf256WithTheSameQuads) {
  Font f = half_font();
  std::string text(250, 'a');
  text += "\033[31m";
  text += std::string(50, 'b');  // the colour holds across the batch boundary
  std::vector<int> batches;
  std::vector<TextQuad> all;
  struct Seen {
    std::vector<int>* batches;
    std::vector<TextQuad>* all;
  } seen{&batches, &all};
  TextSink sink{&seen, [](void* v, const TextQuad* q, int n) {
                  auto* s = static_cast<Seen*>(v);
                  s->batches->push_back(n);
                  s->all->insert(s->all->end(), q, q + n);
                }};
  text_layout(f, TextColour{1, 1, 1, 1}, text.c_str(), 0, 0, false, sink);
  EXPECT_EQ(batches, (std::vector<int>{256, 44}));
  ASSERT_EQ(all.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_FLOAT_EQ(all[size_t(i)].x0, 0.5f * float(i));
    EXPECT_FLOAT_EQ(all[size_t(i)].colour.g, i < 250 ? 1.0f : 0.0f) << i;
  }
  EXPECT_EQ(text_quads(f, TextColour{}, text.c_str()).size(), 300u);
}

TEST(TextLayout, TheShadowGoesFirstInHalfAlphaBlackOffsetDownRight) {
  Font f = half_font();
  f.glyphs['A'] = Glyph{0.1f, 0.2f, 0.3f, 0.4f, 0.75f};
  std::vector<TextQuad> q = text_quads(f, TextColour{0.9f, 0.8f, 0.7f, 0.6f}, "\033[32mA", true);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0].x0, 1.0f / 16);
  EXPECT_FLOAT_EQ(q[0].y0, -1.0f / 16);
  EXPECT_FLOAT_EQ(q[0].colour.r + q[0].colour.g + q[0].colour.b, 0);
  EXPECT_FLOAT_EQ(q[0].colour.a, 0.3f);
  EXPECT_FLOAT_EQ(q[1].x0, 0);
  EXPECT_FLOAT_EQ(q[1].colour.g, 0.75f);
  EXPECT_FLOAT_EQ(q[1].x1, 0.75f);
  EXPECT_FLOAT_EQ(q[1].u0, 0.1f);
  EXPECT_FLOAT_EQ(q[1].v1, 0.4f);
}

}  // namespace
