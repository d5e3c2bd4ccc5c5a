// Glyph cells from font images, and text laid out as quads.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/messages.h"
#include "image/texture_image.h"
#include "vfs/vfs.h"

const char* const font_main_characters =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
const char* const font_digit_characters = "0123456789";

namespace {

// One cell's extent along a row or column, with the first and last pixel both inclusive.
struct Run {
  int first, last;  // pixels
};

// The runs of non-separator pixels closed by separator pixels along a line
// of n pixels (a run the image edge cuts off is not a cell).
template <typename Pixel>
std::vector<Run> font_runs(int n, Pixel pixel, const uint8_t* separator) {
  std::vector<Run> runs;
  int start = -1;
  for (int i = 0; i < n; ++i) {
    // All four bytes are compared, so a pixel that differs from the separator only in alpha
    // belongs to a cell.
    bool sep = memcmp(pixel(i), separator, 4) == 0;
    if (!sep && start < 0) start = i;
    if (sep && start >= 0) {
      runs.push_back({start, i - 1});
      start = -1;
    }
  }
  // Example: on a line of 12 pixels with separators at 0, 5 and 9, the runs are {1,4} and {6,8};
  // pixels 10 and 11 reach the edge unclosed and are dropped.
  return runs;
}

}  // namespace

bool font_from_image(Font& font, int width, int height, std::vector<uint8_t> rgba, const char* characters) {
  // Reset first, so every false return leaves an empty, unloaded font.
  font = Font{};
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return false;
  uint8_t separator[4];
  // The separator is pixel (0,0) itself, so neither run list can start at pixel 0.
  memcpy(separator, rgba.data(), 4);
  const uint8_t* px = rgba.data();
  std::vector<Run> columns = font_runs(width, [&](int x) { return px + size_t(x) * 4; }, separator);
  // Rows are read down column 0, using the pixel at x 0 of each row y.
  std::vector<Run> rows = font_runs(height, [&](int y) { return px + size_t(y) * size_t(width) * 4; }, separator);
  if (columns.empty() || rows.empty()) return false;

  size_t cell = 0;
  // Characters take cells row by row until either runs out. Extra characters keep the default
  // glyph, and a null string gives a loaded font with no cells assigned.
  for (const char* c = characters ? characters : ""; *c && cell < columns.size() * rows.size(); ++c, ++cell) {
    const Run& col = columns[cell % columns.size()];
    const Run& row = rows[cell / columns.size()];
    Glyph& g = font.glyphs[(unsigned char)*c];
    g.u0 = float(col.first) / float(width);
    // One past the last pixel, so the cell's last texel column lies inside the rectangle.
    g.u1 = float(col.last + 1) / float(width);
    g.v0 = float(row.first) / float(height);
    g.v1 = float(row.last + 1) / float(height);
    // Cell width over height in pixels: a 12 x 18 cell gives 2/3.
    g.aspect = float(col.last - col.first + 1) / float(row.last - row.first + 1);
  }
  // If "-" is not among the characters, this is the default glyph's 2/3.
  font.space = font.glyphs[(unsigned char)'-'].aspect;

  // Separators must not show where a cell's edge is sampled.
  for (size_t i = 0; i < rgba.size(); i += 4)
    if (memcmp(&rgba[i], separator, 4) == 0) {
      // Every pixel of the separator colour anywhere in the image is changed, not only the grid
      // lines.
      rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
      rgba[i + 3] = 0;
    }
  font.width = width;
  font.height = height;
  font.rgba = std::move(rgba);
  font.loaded = true;
  return true;
}

bool font_load(Font& font, Vfs& vfs, const char* name, const char* characters) {
  font = Font{};
  ImageFile image;
  bool read = image_read_still(vfs, name, image);
  if (read) image_to_rgba(image);
  if (!read || !font_from_image(font, image.width, image.height, std::move(image.pixels), characters)) {
    message_post("Can't open font '%.512s'", name);
    font = Font{};
    return false;
  }
  return true;
}

TextColour text_palette(int i, float alpha) {
  static const float dim[8][3] = {{0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0},
                                  {0, 0, 0.75f},   {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}};
  static const float bright[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  // Keeps the low four bits, so any int maps into 0-15: -1 gives 15 and 17 gives 1.
  i &= 15;
  const float* c = i < 8 ? dim[i] : bright[i - 8];
  return TextColour{c[0], c[1], c[2], alpha};
}

namespace {

// The colour state of one pass over a text.
struct TextInk {
  TextColour base;     // the caller's colour
  bool shadow = false; // the shadow pass reads background codes
  int palette = -1;    // -1: the caller's colour
  bool bold = false;

  // Codes apply in order; unknown codes, and the colour codes of the other pass, change nothing.
  void code(int c) {
    if (c == 0) {
      palette = -1;
      bold = false;
    } else if (c == 1) {
      bold = true;
    } else if (c == 22) {
      bold = false;
    } else if (c >= 30 && c <= 37 && !shadow) {
      palette = c - 30 + (bold ? 8 : 0);
    } else if (c >= 40 && c <= 47 && shadow) {
      palette = c - 40;
    }
  }
  TextColour colour() const {
    // A palette colour wins, and bold only picks which one. "ESC[1;31m" gives palette 9, bright
    // red, but "ESC[31;1m" gives 1, dim red, because the palette was chosen before bold was set.
    if (palette >= 0) return text_palette(palette, base.a);
    if (!bold) return base;
    // Bold with the caller's colour lifts each channel by 0.25, capped at 1.
    return TextColour{std::min(base.r + 0.25f, 1.0f), std::min(base.g + 0.25f, 1.0f), std::min(base.b + 0.25f, 1.0f),
                      base.a};
  }
};

// Reads the escape sequence at s (s[0] is ESC); applies a colour change to
// ink and returns where the text goes on.
const char* text_escape(const char* s, TextInk& ink) {
  ++s;
  // For a sequence without "[", skip to its final byte ("@" to "~") and go on after it; at the
  // string's end, stop on the terminator.
  if (*s != '[') {
    while (*s && !(*s >= '@' && *s <= '~')) ++s;
    return *s ? s + 1 : s;
  }
  ++s;
  int params[TEXT_ESCAPE_PARAMS];
  int count = 0, value = 0;
  for (; *s; ++s) {
    char c = *s;
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 100000);
    } else if (c == ';') {
      if (count < TEXT_ESCAPE_PARAMS) params[count++] = value;
      value = 0;
    } else if (c >= '@' && c <= '~') {
      if (c == 'm') {
        // The last parameter counts too, so "ESC[m" applies a single 0, the reset.
        if (count < TEXT_ESCAPE_PARAMS) params[count++] = value;
        for (int i = 0; i < count; ++i) ink.code(params[i]);
      }
      return s + 1;
    }
  }
  return s;
}

// Walks a text: glyph(x, y, byte, colour) for every glyph; returns the
// width of the longest line.
template <typename OnGlyph>
float text_walk(const Font& font, TextColour colour, const char* text, float x0, float y0, bool shadow,
                OnGlyph glyph) {
  TextInk ink;
  ink.base = colour;
  ink.shadow = shadow;
  float x = x0, y = y0, widest = 0;
  float tab = 8 * font.space;
  for (const char* s = text ? text : ""; *s;) {
    unsigned char c = (unsigned char)*s;
    if (c == 27) {
      s = text_escape(s, ink);
      continue;
    }
    ++s;
    if (c == ' ') {
      x += font.space;
    } else if (c == '\t') {
      // The next stop lies strictly past x: with a space of 0.5 the stops are 4 apart, so x - x0
      // of 3 goes to 4 while 4 goes to 8.
      x = tab > 0 ? x0 + (std::floor((x - x0) / tab) + 1) * tab : x;
    } else if (c == '\r') {
      x = x0;
    } else if (c == '\n') {
      x = x0;
      y -= 1;
    } else {
      glyph(x, y, c, ink.colour());
      x += font.glyphs[c].aspect;
    }
    // Measured after each byte, so trailing blanks count; escapes skip this step and take no room.
    widest = std::max(widest, x - x0);
  }
  return widest;
}

// Collects quads and hands them on in full batches.
struct TextBatcher {
  explicit TextBatcher(const TextSink& s) : sink(s) {}
  const TextSink& sink;
  TextQuad quads[TEXT_BATCH_GLYPHS];
  int count = 0;
  void add(const Font& font, float x, float y, unsigned char c, TextColour colour) {
    const Glyph& g = font.glyphs[c];
    // One line high and aspect wide, from the lower-left corner (x, y).
    quads[count++] = TextQuad{x, y, x + g.aspect, y + 1, g.u0, g.v0, g.u1, g.v1, colour};
    if (count == TEXT_BATCH_GLYPHS) flush();
  }
  void flush() {
    // With no batch callback the quads are dropped; count resets either way.
    if (count > 0 && sink.batch) sink.batch(sink.context, quads, count);
    count = 0;
  }
};

}  // namespace

void text_layout(const Font& font, TextColour colour, const char* text, float x, float y, bool shadow_pass,
                 const TextSink& sink) {
  TextBatcher b(sink);
  text_walk(font, colour, text, x, y, shadow_pass,
            [&](float gx, float gy, unsigned char c, TextColour ink) { b.add(font, gx, gy, c, ink); });
  b.flush();
}

void text_layout_shadowed(const Font& font, TextColour colour, const char* text, float x, float y,
                          const TextSink& sink) {
  // The shadow goes first, so its quads come before the text's and the text covers them.
  text_layout(font, TextColour{0, 0, 0, colour.a * 0.5f}, text, x + 1.0f / 16, y - 1.0f / 16, true, sink);
  text_layout(font, colour, text, x, y, false, sink);
}

float text_width(const Font& font, const char* text) {
  return text_walk(font, TextColour{}, text, 0, 0, false, [](float, float, unsigned char, TextColour) {});
}

std::vector<TextQuad> text_quads(const Font& font, TextColour colour, const char* text, bool shadowed) {
  std::vector<TextQuad> out;
  // The lambda captures nothing, so it converts to the plain function pointer; context is the
  // output vector.
  TextSink sink{&out, [](void* c, const TextQuad* q, int n) {
                  static_cast<std::vector<TextQuad>*>(c)->insert(static_cast<std::vector<TextQuad>*>(c)->end(), q,
                                                                 q + n);
                }};
  if (shadowed)
    text_layout_shadowed(font, colour, text, 0, 0, sink);
  else
    text_layout(font, colour, text, 0, 0, false, sink);
  return out;
}

float text_centred_x(const Font& font, const char* text, float x0, float x1) {
  return x0 + (x1 - x0 - text_width(font, text)) / 2;
}

float text_right_x(const Font& font, const char* text, float x) { return x - text_width(font, text); }
