// The lap board the track scripts paint: a dark board with a yellow rim and
// "LAP" in segment lettering, a sheet of segment numerals to paste from, and
// the three flags its right-hand end shows.
#include <algorithm>
#include <cmath>
#include <string>

#include "gamedata/art_names.h"
#include "gamedata/art_scenery.h"
#include "gamedata/gd_draw.h"

namespace {

constexpr GdColour panel_colour{0.07, 0.09, 0.12, 1};
constexpr GdColour rim_colour{0.95, 0.78, 0.10, 1};
constexpr GdColour lit_colour{1.00, 0.93, 0.62, 1};

// Segments a (top), b (upper right), c (lower right), d (bottom),
// e (lower left), f (upper left), g (middle), as bits 0..6.
int segments_of(char c) {
  switch (c) {
    case '0': return 0x3f;
    case '1': return 0x06;
    case '2': return 0x5b;
    case '3': return 0x4f;
    case '4': return 0x66;
    case '5': return 0x6d;
    case '6': return 0x7d;
    case '7': return 0x07;
    case '8': return 0x7f;
    case '9': return 0x6f;
    case 'L': return 0x38;
    case 'A': return 0x77;
    case 'P': return 0x73;
    default: return 0;
  }
}

// One character in a cell at (x, y) of w x h; "/" is a slanted stroke.
void glyph(GdImage& im, char c, double x, double y, double w, double h, double thick, GdColour colour) {
  double l = x + thick, r = x + w - thick, t = y + thick, m = y + h / 2, b = y + h - thick;
  if (c == '/') {
    gd_draw_line(im, r - 1, t, l + 1, b, thick, colour);
    return;
  }
  int s = segments_of(c);
  const double lines[7][4] = {{l, t, r, t}, {r, t, r, m}, {r, m, r, b}, {l, b, r, b},
                              {l, m, l, b}, {l, t, l, m}, {l, m, r, m}};
  for (int k = 0; k < 7; ++k)
    if (s >> k & 1) gd_draw_line(im, lines[k][0], lines[k][1], lines[k][2], lines[k][3], thick, colour);
}

GdImage blank() {
  GdImage im;
  gd_image_make(im, GD_LAPBOARD_W, GD_LAPBOARD_H, 4, 0);
  return im;
}

GdImage panel() {
  GdImage im = blank();
  gd_draw_rect(im, 0, 0, GD_LAPBOARD_W, GD_LAPBOARD_H, rim_colour);
  gd_draw_rect(im, 5, 5, GD_LAPBOARD_W - 5, GD_LAPBOARD_H - 5, panel_colour);
  gd_draw_rect(im, GD_LAPBOARD_FLAG_X - 6, 10, GD_LAPBOARD_FLAG_X - 3, GD_LAPBOARD_H - 10, rim_colour);
  double x = GD_LAPBOARD_TEXT_X;
  for (char c : std::string("LAP")) {
    glyph(im, c, x, 12, 22, 38, 4, rim_colour);
    x += 28;
  }
  return im;
}

GdImage glyphs() {
  GdImage im = blank();
  const std::string sheet = "0123456789/";
  for (size_t k = 0; k < sheet.size(); ++k)
    glyph(im, sheet[k], double(k) * int(GD_LAPBOARD_GLYPH_W) + 1, 1, GD_LAPBOARD_GLYPH_W - 2, GD_LAPBOARD_GLYPH_H - 2, 5,
          lit_colour);
  return im;
}

// A flag on its pole in the board's right-hand end (the rest clear).
GdImage flag(int which) {
  GdImage im = blank();
  gd_draw_rect(im, GD_LAPBOARD_FLAG_X - 3, 5, GD_LAPBOARD_W - 5, GD_LAPBOARD_H - 5, panel_colour);
  double pole = GD_LAPBOARD_FLAG_X + 10, x0 = pole + 2, x1 = GD_LAPBOARD_W - 14, y0 = 18, y1 = 78;
  gd_draw_line(im, pole, 14, pole, GD_LAPBOARD_H - 12, 4, {0.75, 0.75, 0.78, 1});
  for (int y = int(y0); y < int(y1); ++y)
    for (int x = int(x0); x < int(x1); ++x) {
      double wave = 4 * std::sin((x - x0) * 0.12);  // the cloth ripples
      if (y < y0 + wave + 4 || y > y1 + wave - 4) continue;
      GdColour c{0.10, 0.62, 0.22, 1};
      if (which == GD_LAPBOARD_WHITE) c = {0.97, 0.97, 0.95, 1};
      if (which == GD_LAPBOARD_CHEQUERED) {
        bool dark = (int((x - x0) / 10) + int((y - y0 - wave) / 10)) % 2;
        c = dark ? GdColour{0.05, 0.05, 0.05, 1} : GdColour{0.97, 0.97, 0.95, 1};
      }
      double shade = 0.85 + 0.15 * std::cos((x - x0) * 0.12);
      gd_blend_pixel(im, x, y, {c.r * shade, c.g * shade, c.b * shade, 1}, 1);
    }
  return im;
}

}  // namespace

bool gd_art_lapboard(GdPlan& plan, const std::string& archive) {
  // One sequence entry (frame 0) and five frames inline; the texture never
  // animates by itself, so what a script paints stays.
  std::string seq = "ANIM1\n1 " + std::to_string(GD_LAPBOARD_FRAMES) + " 1 0\n0\n";
  const GdImage frames[GD_LAPBOARD_FRAMES] = {panel(), glyphs(), flag(GD_LAPBOARD_GREEN), flag(GD_LAPBOARD_WHITE),
                                              flag(GD_LAPBOARD_CHEQUERED)};
  for (const GdImage& frame : frames) {
    GdBytes bytes;
    if (!gd_image_j(frame, bytes)) return false;
    seq.append(bytes.begin(), bytes.end());
  }
  gd_art_add_text(plan, archive, GD_ART_LAPBOARD, seq);
  return true;
}
