#include "gamedata/art_icon.h"

#include <cmath>
#include <string>

#include "gamedata/gd_draw.h"
#include "gamedata/gd_image.h"

namespace {

// Inside a square of side s with corners rounded by radius r.
bool rounded_square(double x, double y, double s, double r) {
  double dx = std::fmax(std::fmax(r - x, x - (s - r)), 0), dy = std::fmax(std::fmax(r - y, y - (s - r)), 0);
  return x >= 0 && y >= 0 && x <= s && y <= s && dx * dx + dy * dy <= r * r;
}

// A wheel: tyre ring and hub, centre (cx, cy), outer radius r (units of the icon).
void wheel(GdImage& im, double u, double cx, double cy, double r) {
  gd_draw_shape(
      im, (cx - r) * u, (cy - r) * u, (cx + r) * u, (cy + r) * u,
      [&](double x, double y) {
        double d = std::hypot(x / u - cx, y / u - cy);
        return d <= r && d >= r * 0.62;
      },
      {0.10, 0.09, 0.09, 1});
  gd_draw_ellipse(im, cx * u, cy * u, r * 0.22 * u, r * 0.22 * u, {0.75, 0.75, 0.78, 1});
}

}  // namespace

void gd_icon_draw(GdImage& im, int size) {
  gd_image_make(im, size, size, 4, 0);
  // Units: the icon is 100 units square.
  double u = size / 100.0, s = size, corner = 18 * u;
  // Sky, darkening upwards, in bands.
  for (int band = 0; band < 20; ++band) {
    double t = band / 19.0;
    GdColour sky = {0.98 - 0.55 * t, 0.62 - 0.30 * t, 0.30 + 0.25 * t, 1};
    double y0 = s * (1 - (band + 1) / 20.0), y1 = s * (1 - band / 20.0) + 1;
    gd_draw_shape(im, 0, y0, s, y1, [&](double x, double y) { return rounded_square(x, y, s, corner); }, sky);
  }
  // The sun, low.
  gd_draw_ellipse(im, 76 * u, 70 * u, 12 * u, 12 * u, {1.0, 0.86, 0.45, 1});
  // The jump: a dirt hill rising to a lip on the left, the ground below.
  auto ground = [&](double x, double y) {
    double ux = x / u, uy = y / u;
    // A kicker: the face rising to its lip at 38, the back falling away to 52.
    double hill = ux < 38 ? 80 - 28 * std::pow(ux / 38, 1.5) : ux < 52 ? 52 + 28 * (ux - 38) / 14 : 80;
    return uy >= hill && rounded_square(x, y, s, corner);
  };
  gd_draw_shape(im, 0, 0, s, s, ground, {0.42, 0.27, 0.15, 1});
  gd_draw_shape(
      im, 0, 80 * u, s, s, [&](double x, double y) { return rounded_square(x, y, s, corner); },
      {0.33, 0.21, 0.12, 1});
  // Ruts across the ground.
  for (int k = 0; k < 3; ++k)
    gd_draw_line(im, (8 + 30 * k) * u, (88 + 3 * k) * u, (30 + 30 * k) * u, (86 + 3 * k) * u, 1.6 * u,
                 {0.24, 0.15, 0.08, 0.9});
  // The bike in the air over the landing, nose up: wheels, frame, fork,
  // swingarm, tank and plate, and the rider standing on the pegs.
  double rear[2] = {44, 44}, front[2] = {72, 34};
  wheel(im, u, rear[0], rear[1], 10);
  wheel(im, u, front[0], front[1], 10.5);
  GdColour plastic = {0.92, 0.12, 0.10, 1}, metal = {0.80, 0.80, 0.84, 1}, gear = {0.12, 0.18, 0.45, 1};
  gd_draw_line(im, rear[0] * u, rear[1] * u, 56 * u, 36 * u, 3.2 * u, metal);          // swingarm
  gd_draw_line(im, front[0] * u, front[1] * u, 64 * u, 16 * u, 3.2 * u, metal);        // fork
  gd_draw_triangle(im, 50 * u, 30 * u, 66 * u, 19 * u, 62 * u, 33 * u, plastic);      // tank and shrouds
  gd_draw_triangle(im, 38 * u, 29 * u, 54 * u, 27 * u, 52 * u, 32 * u, plastic);      // seat and tail
  gd_draw_triangle(im, 62 * u, 14 * u, 72 * u, 18 * u, 66 * u, 22 * u, {0.96, 0.96, 0.96, 1});  // plate
  gd_draw_line(im, 56 * u, 36 * u, 62 * u, 30 * u, 3 * u, {0.25, 0.25, 0.27, 1});    // engine
  // Rider: boots on the pegs, legs, body leaning forward, arms to the bars, helmet.
  gd_draw_line(im, 54 * u, 33 * u, 50 * u, 22 * u, 3.6 * u, gear);   // shin and thigh
  gd_draw_line(im, 50 * u, 22 * u, 54 * u, 10 * u, 5.0 * u, gear);   // body
  gd_draw_line(im, 54 * u, 12 * u, 63 * u, 15 * u, 2.8 * u, gear);   // arm
  gd_draw_ellipse(im, 57 * u, 6.5 * u, 4.6 * u, 4.4 * u, {0.98, 0.80, 0.10, 1});  // helmet
  gd_draw_line(im, 59 * u, 7 * u, 62 * u, 8 * u, 1.6 * u, {0.15, 0.15, 0.15, 1});  // visor
  // Roost thrown from the lip.
  for (int k = 0; k < 7; ++k) {
    double x = 24 + 2.5 * k, y = 50 - 4 * std::sin(k * 1.3) - 1.5 * k;
    gd_draw_ellipse(im, x * u, y * u, 1.4 * u, 1.4 * u, {0.36, 0.23, 0.12, 0.9});
  }
}

bool gd_icon_plan(GdPlan& plan) {
  for (int size : GD_ICON_SIZES) {
    GdImage image;
    gd_icon_draw(image, size);
    GdBytes png;
    if (!gd_image_png(image, png)) return false;
    gd_plan_add(plan, "", "icons/loamrun-" + std::to_string(size) + ".png", GD_PLAIN, std::move(png));
  }
  return true;
}
