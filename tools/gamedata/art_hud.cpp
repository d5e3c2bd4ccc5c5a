// The HUD images: the tachometer dial, the gear atlas, the pit board and
// the title picture. The program draws the tachometer as a square two units
// wide with the needle turning about its middle from 135 degrees left of up
// (0 rpm) to 135 degrees right (16000 rpm), the gear cell two thirds of a
// unit wide over its middle, and the pit board's lines of text in black on
// the white part of the board right of 0.37 of its width.
#include <algorithm>
#include <cmath>
#include <string>

#include "gamedata/art_fonts.h"
#include "gamedata/gd_draw.h"
#include "gamedata/gd_type.h"

namespace {

const double pi = 3.14159265358979323846;

GdImage clear_image(int width, int height) {
  GdImage im;
  gd_image_make(im, width, height, 4, 0);
  return im;
}

// A ring between two radii about (cx, cy).
void ring(GdImage& im, double cx, double cy, double r0, double r1, GdColour c) {
  gd_draw_shape(
      im, cx - r1, cy - r1, cx + r1, cy + r1,
      [&](double x, double y) {
        double r = std::hypot(x - cx, y - cy);
        return r >= r0 && r <= r1;
      },
      c);
}

// A band of the ring between two angles (radians clockwise from up).
void arc_band(GdImage& im, double cx, double cy, double r0, double r1, double a0, double a1, GdColour c) {
  gd_draw_shape(
      im, cx - r1, cy - r1, cx + r1, cy + r1,
      [&](double x, double y) {
        double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
        double a = std::atan2(dx, -dy);
        return r >= r0 && r <= r1 && a >= a0 && a <= a1;
      },
      c);
}

// Text with a dark outline of the given width.
void outlined(GdImage& im, GdFace* face, const std::string& text, double x, double baseline, GdColour fill,
              GdColour edge, double width) {
  for (int k = 0; k < 16; ++k) {
    double a = 2 * pi * k / 16;
    gd_text_draw_centred(im, face, text, x + width * std::cos(a), baseline + width * std::sin(a), edge);
  }
  gd_text_draw_centred(im, face, text, x, baseline, fill);
}

// The needle's angle of an rpm, radians clockwise from up.
double rpm_angle(double rpm) { return (rpm / 16000 * 0.75 - 0.375) * 2 * pi; }

}  // namespace

GdImage gd_tach_image() {
  const int size = 256;
  const double c = size / 2.0, unit = size / 2.0;  // the square is two units wide
  GdImage im = clear_image(size, size);
  // Bezel, face and the dark well in the middle where the gear shows.
  gd_draw_ellipse(im, c, c, 0.99 * unit, 0.99 * unit, {0.32, 0.33, 0.35, 1});
  ring(im, c, c, 0.93 * unit, 0.99 * unit, {0.55, 0.56, 0.58, 0.6});
  gd_draw_ellipse(im, c, c, 0.93 * unit, 0.93 * unit, {0.07, 0.07, 0.08, 1});
  gd_draw_ellipse(im, c, c, 0.36 * unit, 0.36 * unit, {0.02, 0.02, 0.03, 1});
  ring(im, c, c, 0.34 * unit, 0.37 * unit, {0.45, 0.46, 0.48, 1});

  // The red line from 13000 rpm.
  arc_band(im, c, c, 0.80 * unit, 0.90 * unit, rpm_angle(13000), rpm_angle(16000), {0.85, 0.08, 0.05, 1});
  // Ticks every 500 rpm, long ones every 1000.
  for (int r = 0; r <= 16000; r += 500) {
    double a = rpm_angle(r);
    bool major = r % 1000 == 0;
    double r0 = (major ? 0.74 : 0.82) * unit, r1 = 0.90 * unit;
    gd_draw_line(im, c + r0 * std::sin(a), c - r0 * std::cos(a), c + r1 * std::sin(a), c - r1 * std::cos(a),
                 major ? 3.2 : 1.6, r >= 13000 ? GdColour{1, 0.85, 0.8, 1} : GdColour{0.95, 0.95, 0.95, 1});
  }
  GdFace* numbers = gd_face_open(GD_FONT_SANS_BOLD, 17);
  GdFace* small = gd_face_open(GD_FONT_SANS, 11);
  if (numbers && small) {
    for (int k = 0; k <= 16; ++k) {
      double a = rpm_angle(k * 1000.0), r = 0.62 * unit;
      double x = c + r * std::sin(a), y = c - r * std::cos(a);
      gd_text_draw_centred(im, numbers, std::to_string(k), x, y + 6, k >= 13 ? GdColour{1, 0.3, 0.25, 1}
                                                                            : GdColour{0.97, 0.97, 0.97, 1});
    }
    gd_text_draw_centred(im, small, "RPM x1000", c, c + 0.62 * unit, {0.7, 0.7, 0.72, 1});
  }
  gd_face_close(numbers);
  gd_face_close(small);
  return im;
}

GdImage gd_shifter_image() {
  // Texture sides are powers of two: the cells are a third of 256 pixels.
  const int size = 256;
  const double cell = size / 3.0;
  GdImage im = clear_image(size, size);
  GdFace* face = gd_face_open(GD_FONT_SANS_BOLD, 70);
  if (!face) return im;
  const char* labels[9] = {"1", "2", "3", "4", "5", "6", "N", "-", "-"};
  for (int g = 0; g < 9; ++g) {
    double x = (g % 3 + 0.5) * cell, baseline = (g / 3 + 0.5) * cell + 26;
    GdColour fill = g == 6 ? GdColour{0.35, 1, 0.35, 1} : g > 6 ? GdColour{0.6, 0.6, 0.6, 1} : GdColour{1, 0.78, 0.2, 1};
    outlined(im, face, labels[g], x, baseline, fill, {0, 0, 0, 0.9}, 3);
  }
  gd_face_close(face);
  return im;
}

GdImage gd_pitboard_image() {
  const int size = 256;
  GdImage im = clear_image(size, size);
  // The board fills texture rows 0.1875 to 0.875 (48 to 224).
  const double top = 48, bottom = 224;
  auto rounded = [&](double x0, double y0, double x1, double y1, double r, GdColour c) {
    gd_draw_shape(
        im, x0, y0, x1, y1,
        [&](double x, double y) {
          double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
          return x >= x0 && x < x1 && y >= y0 && y < y1 && dx * dx + dy * dy <= r * r;
        },
        c);
  };
  rounded(1, top + 1, size - 1, bottom - 1, 10, {0.12, 0.12, 0.13, 1});     // frame
  rounded(8, top + 8, 86, bottom - 8, 5, {0.93, 0.45, 0.08, 1});           // the team panel
  rounded(92, top + 8, size - 8, bottom - 8, 5, {0.96, 0.96, 0.93, 1});     // the writing board
  // Faint ruled lines under the text rows.
  for (double y = top + 60; y < bottom - 12; y += 28)
    gd_draw_rect(im, 98, y, size - 14, y + 1.2, {0.2, 0.3, 0.6, 0.18});
  for (double x : {14.0, size - 14.0})
    for (double y : {top + 14, bottom - 14}) gd_draw_ellipse(im, x, y, 3, 3, {0.6, 0.6, 0.62, 1});
  GdFace* face = gd_face_open(GD_FONT_SANS_BOLD, 44);
  if (face) {
    outlined(im, face, "L", 47, top + 76, {1, 1, 1, 1}, {0.35, 0.12, 0.02, 0.8}, 2);
    outlined(im, face, "R", 47, top + 136, {1, 1, 1, 1}, {0.35, 0.12, 0.02, 0.8}, 2);
  }
  gd_face_close(face);
  return im;
}

GdImage gd_title_image() {
  const int w = 1024, h = 512;
  // The screen shows the picture as high as itself, so a 5:4 screen shows
  // only its middle 62.5% and the main menu stands over its upper left:
  // the rider and the name keep inside that middle, the name low over the
  // dirt and the rider in the sky right of the menu.
  const double sun_x = 715;
  GdImage im;
  gd_image_make(im, w, h, 3, 0);
  const double horizon = 340;
  // Evening sky: deep blue above, warm near the hills.
  for (int y = 0; y < h; ++y) {
    double t = std::clamp(y / horizon, 0.0, 1.0);
    GdColour sky{0.08 + 0.88 * t * t, 0.14 + 0.48 * t * t, 0.34 + 0.0 * t, 1};
    if (t > 0.6) sky.b = 0.34 - (t - 0.6) * 0.2;
    for (int x = 0; x < w; ++x) gd_blend_pixel(im, x, y, sky, 1);
  }
  gd_draw_ellipse(im, sun_x, 310, 62, 62, {1, 0.86, 0.55, 1});
  gd_draw_ellipse(im, sun_x, 310, 90, 90, {1, 0.8, 0.5, 0.18});
  // Far hills, then the near dirt with a tabletop jump on the left.
  auto far = [&](double x) { return horizon - 24 - 22 * std::sin(x / 150) - 12 * std::sin(x / 53 + 1.3); };
  gd_draw_shape(im, 0, 250, w, h, [&](double x, double y) { return y >= far(x); }, {0.36, 0.24, 0.26, 1});
  auto near = [&](double x) {
    double ground = 395 + 8 * std::sin(x / 90), rise = 0;
    if (x > 150 && x <= 360) {
      double t = (x - 150) / 210;
      rise = t * t * (3 - 2 * t);
    } else if (x > 360 && x <= 470) {
      rise = 1;
    } else if (x > 470 && x < 520) {
      double t = (520 - x) / 50;
      rise = t * t * (3 - 2 * t);
    }
    return ground - 105 * rise;
  };
  gd_draw_shape(im, 0, 240, w, h, [&](double x, double y) { return y >= near(x); }, {0.46, 0.30, 0.17, 1});
  for (int k = 0; k < 14; ++k) {  // ruts and clods
    double y = 420 + k * 7, x0 = 40 + 71 * k % 300, x1 = x0 + 420 + 37 * (k % 5);
    gd_draw_line(im, x0, y, x1, y + 3, 2.2, {0.33, 0.21, 0.12, 0.8});
  }
  // A rider in the air against the sun, front wheel a little high: wheels,
  // swingarm, engine, tank and seat, fork and bars, and a rider standing
  // on the pegs.
  const GdColour ink{0.07, 0.05, 0.05, 1};
  const double cx = 700, cy = 270, turn = -0.14;
  auto at = [&](double x, double y, double& ox, double& oy) {
    ox = cx + x * std::cos(turn) - y * std::sin(turn);
    oy = cy + x * std::sin(turn) + y * std::cos(turn);
  };
  auto line = [&](double ax, double ay, double bx, double by, double width) {
    double x0, y0, x1, y1;
    at(ax, ay, x0, y0);
    at(bx, by, x1, y1);
    gd_draw_line(im, x0, y0, x1, y1, width, ink);
  };
  auto blob = [&](double x, double y, double r) {
    double ox, oy;
    at(x, y, ox, oy);
    gd_draw_ellipse(im, ox, oy, r, r, ink);
  };
  for (double wx : {-60.0, 62.0}) {
    double x, y;
    at(wx, 28, x, y);
    ring(im, x, y, 19, 27, ink);
    gd_draw_ellipse(im, x, y, 5, 5, ink);
    for (int k = 0; k < 6; ++k)  // spokes
      gd_draw_line(im, x, y, x + 19 * std::cos(k * pi / 3), y + 19 * std::sin(k * pi / 3), 1.2, ink);
  }
  line(-60, 28, -10, 12, 7);    // swingarm
  line(-14, 6, 12, 6, 18);      // engine
  line(-22, -8, 30, -18, 12);   // tank
  line(-50, -12, -10, -10, 8);  // seat
  line(-74, -4, -44, -12, 5);   // rear fender
  line(40, -22, 62, 28, 8);     // fork
  line(46, 2, 78, -4, 5);       // front fender
  line(38, -26, 26, -38, 5);    // bars
  line(-8, 6, 8, -16, 10);      // shin, knee forward
  line(8, -16, -16, -30, 13);   // thigh
  line(-16, -30, -2, -66, 19);  // torso
  line(-2, -60, 16, -46, 8);    // upper arm
  line(16, -46, 28, -36, 7);    // forearm to the bars
  blob(6, -80, 13);             // helmet
  line(10, -80, 24, -76, 5);    // peak
  // The name over the dirt, under the word for what it is.
  GdFace* big = gd_face_open(GD_FONT_SANS_BOLD, 112);
  GdFace* sub = gd_face_open(GD_FONT_SANS_BOLD, 30);
  if (big && sub) {
    outlined(im, sub, "M O T O C R O S S", w / 2.0, 372, {1, 0.86, 0.6, 1}, {0.2, 0.08, 0.02, 0.8}, 2);
    outlined(im, big, "LOAMRUN", w / 2.0 + 5, 474, {0.05, 0.03, 0.02, 0.6}, {0.05, 0.03, 0.02, 0.5}, 5);
    outlined(im, big, "LOAMRUN", w / 2.0, 469, {1, 0.97, 0.9, 1}, {0.55, 0.22, 0.05, 1}, 4);
  }
  gd_face_close(big);
  gd_face_close(sub);
  return im;
}
