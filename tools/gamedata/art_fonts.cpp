// The fonts of the game data, rendered from DejaVu through FreeType onto
// glyph grids. A font image is read cell by cell: the top-left pixel's
// colour is the separator, the runs of other pixels between separators
// along the top row are the glyph columns and those down the left column
// the glyph rows.
//
// "@font.png" holds the 94 printable characters "!" to "~" in one row, each
// cell as wide as the character's advance, white with its coverage as
// alpha so that text takes any colour. The number fonts hold "0" to "9" in
// one row of equal cells, black with coverage as alpha, for the plate
// printer: the plain font's cells are 42 pixels wide, so a three-digit
// number (126) stays inside 9/8 of a 128-pixel plate and longer ones fall to
// the condensed font, whose 24-pixel cells fit five digits across a plate.
#include "gamedata/art_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gamedata/gd_type.h"

namespace {

const unsigned char separator[4] = {255, 0, 255, 255};

void mark(GdImage& im, int x, int y) { memcpy(gd_image_pixel(im, x, y), separator, 4); }

// A transparent white RGBA image.
GdImage clear_image(int width, int height) {
  GdImage im;
  gd_image_make(im, width, height, 4, 0);
  for (size_t i = 0; i < im.pixels.size(); i += 4) im.pixels[i] = im.pixels[i + 1] = im.pixels[i + 2] = 255;
  return im;
}

// Lays a glyph's coverage with its pen at (x, baseline), only inside the
// box [x0, x1) x [y0, y1), so that no ink reaches a separator.
void glyph_in_cell(GdImage& im, const GdGlyph& g, int x, int baseline, int x0, int y0, int x1, int y1, GdColour c) {
  for (int j = 0; j < g.rows; ++j)
    for (int i = 0; i < g.width; ++i) {
      int px = x + g.left + i, py = baseline - g.top + j;
      uint8_t cover = g.coverage[size_t(j) * size_t(g.width) + size_t(i)];
      if (cover && px >= x0 && px < x1 && py >= y0 && py < y1) gd_blend_pixel(im, px, py, c, cover / 255.0);
    }
}

// Where a glyph's pen goes in its cell and how wide the cell is: the
// advance, widened when the ink reaches past it on either side.
struct CellFit {
  int pen;    // pen x from the cell's left edge
  int width;  // pixels
};

CellFit cell_fit(const GdGlyph& g) {
  int pen = std::max(0, -g.left);
  int width = int(std::ceil(std::max(g.advance + pen, double(pen + g.left + g.width))));
  return {pen, std::max(width, 1)};
}

}  // namespace

GdImage gd_main_font() {
  const int width = 2048, height = 64;
  // The largest size whose line fits the image's height and whose 94
  // cells fit its width.
  for (int em = 48; em >= 8; --em) {
    GdFace* face = gd_face_open(GD_FONT_SANS, em);
    if (!face) return GdImage{};
    int ascent = int(std::ceil(gd_face_ascender(face))), line = ascent + int(std::ceil(gd_face_descender(face)));
    std::vector<GdGlyph> glyphs(94);
    std::vector<CellFit> fits(94);
    int total = 1;
    for (int c = 0; c < 94; ++c) {
      gd_face_glyph(face, unsigned('!' + c), glyphs[size_t(c)]);
      fits[size_t(c)] = cell_fit(glyphs[size_t(c)]);
      total += fits[size_t(c)].width + 1;
    }
    gd_face_close(face);
    if (line + 2 > height || total > width) continue;

    GdImage im = clear_image(width, height);
    int x = 0;
    mark(im, 0, 0);
    for (int c = 0; c < 94; ++c) {
      int x0 = x + 1, x1 = x0 + fits[size_t(c)].width;
      glyph_in_cell(im, glyphs[size_t(c)], x0 + fits[size_t(c)].pen, 1 + ascent, x0, 1, x1, 1 + line, {1, 1, 1, 1});
      x = x1;
      mark(im, x, 0);
    }
    for (int rest = x + 1; rest < width; ++rest) mark(im, rest, 0);
    for (int y = 1 + line; y < height; ++y) mark(im, 0, y);
    return im;
  }
  return GdImage{};
}

GdImage gd_numbers_font(bool condensed) {
  struct Layout {
    int width, height;  // image size, pixels
    int cell_width;     // glyph cell, pixels
    int cell_height;
    int margin_x;       // empty space either side of a digit
    int margin_y;       // above and below
  };
  const Layout plain = {512, 128, 42, 96, 4, 12}, narrow = {256, 128, 24, 96, 2, 12};
  const Layout& f = condensed ? narrow : plain;

  // Measure the digits at a trial size, then size and squeeze the face so
  // that the widest and tallest fill the glyph box.
  const double trial = 100;
  GdFace* face = gd_face_open(GD_FONT_SANS_BOLD, trial);
  if (!face) return GdImage{};
  double ink_w = 0, ink_h = 0;
  GdGlyph g;
  for (char d = '0'; d <= '9'; ++d)
    if (gd_face_glyph(face, unsigned(d), g)) {
      ink_w = std::max(ink_w, double(g.width));
      ink_h = std::max(ink_h, double(g.rows));
    }
  gd_face_close(face);
  if (ink_w <= 0 || ink_h <= 0) return GdImage{};
  double box_w = f.cell_width - 2 * f.margin_x, box_h = f.cell_height - 2 * f.margin_y;
  double em = trial * box_h / ink_h, x_scale = box_w / (ink_w * em / trial);
  face = gd_face_open(GD_FONT_SANS_BOLD, em, std::min(x_scale, 1.0));
  if (!face) return GdImage{};

  GdImage im = clear_image(f.width, f.height);
  int end = 10 * (f.cell_width + 1);
  for (int x = 0; x < f.width; ++x)
    if (x % (f.cell_width + 1) == 0 || x >= end) mark(im, x, 0);
  for (int y = f.cell_height + 1; y < f.height; ++y) mark(im, 0, y);
  for (int d = 0; d < 10; ++d) {
    if (!gd_face_glyph(face, unsigned('0' + d), g)) continue;
    int x0 = 1 + d * (f.cell_width + 1), x1 = x0 + f.cell_width;
    // The ink centred in the cell.
    int pen = x0 + (f.cell_width - g.width) / 2 - g.left;
    int baseline = 1 + f.margin_y + int((box_h - g.rows) / 2) + g.top;
    glyph_in_cell(im, g, pen, baseline, x0 + 1, 2, x1 - 1, f.cell_height, {0, 0, 0, 1});
  }
  gd_face_close(face);
  return im;
}

bool gd_fonts_plan(GdPlan& plan, const std::string& archive) {
  struct Made {
    const char* name;
    GdImage image;
  } made[] = {{"font.png", gd_main_font()},          {"tach.png", gd_tach_image()},
              {"shifter.png", gd_shifter_image()},   {"pitboard.png", gd_pitboard_image()},
              {"title.png", gd_title_image()}};
  for (Made& m : made) {
    GdBytes png;
    if (m.image.pixels.empty() || !gd_image_png(m.image, png)) {
      fprintf(stderr, "can't make the image '%s'\n", m.name);
      return false;
    }
    gd_plan_add(plan, archive, m.name, GD_PLAIN, std::move(png));
  }
  return true;
}
