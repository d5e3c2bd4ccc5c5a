/*
 * Makes the alternative images a player picks from by recolouring the default gear, helmet, wheel
 * and livery images, then encodes each as PNG into a plan. gd_repaint moves each pixel near a
 * listed colour onto that entry's new colour by offset. turn_hue rotates hue for saturated pixels
 * only. Each list function builds its base image once and returns named copies. gd_choices_plan
 * calls the four lists in turn and stops at the first image that fails to encode.
 */
#include "gamedata/art_choices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamedata/art_bikes.h"
#include "gamedata/gd_draw.h"

namespace {

// How near a pixel must be to a "from" colour to be repainted (RGB distance, 0..1).
constexpr double reach = 0.12;

// Euclidean distance in 0..1 RGB space, so the largest possible value is sqrt(3), about 1.73.
double distance(const unsigned char* p, const double c[3]) {
  double d = 0;
  for (int k = 0; k < 3; ++k) {
    double e = p[k] / 255.0 - c[k];
    d += e * e;
  }
  return std::sqrt(d);
}

// Hue turned by degrees, saturation and value scaled, for coloured pixels
// only: whites, greys and blacks stay.
void turn_hue(GdImage& im, double degrees, double saturation, double value) {
  // Stepping by the channel count keeps i on each pixel's red byte; the bound guarantees three
  // readable bytes, and alpha is never touched.
  for (size_t i = 0; i + 2 < im.pixels.size(); i += size_t(im.channels)) {
    double r = im.pixels[i] / 255.0, g = im.pixels[i + 1] / 255.0, b = im.pixels[i + 2] / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Greys are skipped by saturation below 0.35: for (0.5, 0.4, 0.4), d is 0.1 and d/mx is 0.2,
    // so it stays.
    if (mx <= 0 || d / mx < 0.35) continue;
    // Hue in sixths of a turn; the red branch can go slightly negative, so the next line adds 720
    // before wrapping into 0..360.
    double h = mx == r ? std::fmod((g - b) / d, 6.0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
    h = std::fmod(h * 60 + degrees + 720, 360.0);
    double s = std::clamp(d / mx * saturation, 0.0, 1.0), v = std::clamp(mx * value, 0.0, 1.0);
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
    double rgb[3];
    // h stays below 360, so sector is 0..5 and picks the row of the HSV-to-RGB table.
    int sector = int(h / 60) % 6;
    const double table[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    for (int k = 0; k < 3; ++k) rgb[k] = table[sector][k] + m;
    for (int k = 0; k < 3; ++k) im.pixels[i + size_t(k)] = gd_byte(rgb[k]);
  }
}

GdRepaint paint(GdColour from, GdColour to) { return {{from.r, from.g, from.b}, {to.r, to.g, to.b}}; }
// Mapping a colour onto itself claims nearby pixels so that a farther repaint cannot take them.
GdRepaint keep(GdColour c) { return paint(c, c); }

}  // namespace

GdImage gd_repaint(const GdImage& image, const std::vector<GdRepaint>& repaints) {
  GdImage out = image;
  // Images with fewer than three channels come back unchanged.
  if (out.channels < 3) return out;
  for (size_t i = 0; i + 2 < out.pixels.size(); i += size_t(out.channels)) {
    unsigned char* p = &out.pixels[i];
    const GdRepaint* nearest = nullptr;
    // Starting at reach limits matches to within 0.12; with <=, a later entry at an equal distance
    // wins.
    double best = reach;
    for (const GdRepaint& r : repaints) {
      double d = distance(p, r.from);
      if (d <= best) {
        best = d;
        nearest = &r;
      }
    }
    // A pixel 0.05 above charcoal in red ends 0.05 above the new colour in red.
    if (!nearest) continue;
    // The pixel keeps its difference from the painted colour: shading and grain stay.
    for (int k = 0; k < 3; ++k) p[k] = gd_byte(nearest->to[k] + (p[k] / 255.0 - nearest->from[k]));
  }
  return out;
}

std::vector<GdChoice> gd_gear_choices() {
  GdImage base = gd_rider_gear_image();
  const GdColour charcoal = {0.16, 0.17, 0.2, 1}, red = {0.8, 0.1, 0.1, 1};
  return {
      {"rider_body-navy.png", gd_repaint(base, {paint(charcoal, {0.07, 0.13, 0.38, 1}), paint(red, {0.98, 0.8, 0.1, 1})})},
      {"rider_body-forest.png", gd_repaint(base, {paint(charcoal, {0.1, 0.3, 0.13, 1}), paint(red, {0.95, 0.95, 0.95, 1})})},
      {"rider_body-blaze.png", gd_repaint(base, {paint(charcoal, {0.06, 0.06, 0.07, 1}), paint(red, {0.98, 0.45, 0.05, 1})})},
  };
}

std::vector<GdChoice> gd_helmet_choices() {
  GdImage base = gd_rider_helmet_image();
  const GdColour white = {0.95, 0.95, 0.95, 1}, red = {0.8, 0.1, 0.1, 1};
  return {
      {"rider_head-gold.png", gd_repaint(base, {paint(white, {0.85, 0.66, 0.2, 1}), paint(red, {0.07, 0.07, 0.08, 1})})},
      {"rider_head-stealth.png", gd_repaint(base, {paint(white, {0.1, 0.1, 0.11, 1}), paint(red, {0.9, 0.1, 0.1, 1})})},
      {"rider_head-lime.png", gd_repaint(base, {paint(white, {0.45, 0.8, 0.1, 1}), paint(red, {0.06, 0.06, 0.07, 1})})},
  };
}

std::vector<GdChoice> gd_wheel_choices() {
  GdImage base = gd_bike_wheels_image();
  const GdColour rim = {0.13, 0.13, 0.15, 1}, sprocket = {0.78, 0.58, 0.18, 1};
  // The tyre, its knobs and the sprocket's ground are near the rim's colour: they stay.
  std::vector<GdRepaint> stay = {keep({0.09, 0.09, 0.09, 1}), keep({0.17, 0.17, 0.17, 1}),
                                 keep({0.15, 0.15, 0.15, 1})};
  // The keep entries come first, so rim and sprocket win any ties with them.
  auto wheels = [&](GdColour r, GdColour s) {
    std::vector<GdRepaint> p = stay;
    p.push_back(paint(rim, r));
    p.push_back(paint(sprocket, s));
    return gd_repaint(base, p);
  };
  return {
      {"wheels-blue.png", wheels({0.1, 0.25, 0.7, 1}, {0.15, 0.3, 0.75, 1})},
      {"wheels-gold.png", wheels({0.8, 0.6, 0.2, 1}, {0.8, 0.6, 0.2, 1})},
      {"wheels-red.png", wheels({0.7, 0.08, 0.08, 1}, {0.75, 0.1, 0.1, 1})},
  };
}

std::vector<GdChoice> gd_livery_choices() {
  std::vector<GdChoice> out;
  for (const GdBikeFamily& family : gd_bike_families()) {
    GdImage base = gd_bike_livery(family);
    GdImage team = base, vintage = base;
    // Team turns hue 150 degrees at full strength; vintage turns 210 and dulls saturation to 0.7
    // and value to 0.85.
    turn_hue(team, 150, 1, 1);
    turn_hue(vintage, 210, 0.7, 0.85);
    out.push_back({family.name + "-team.png", team});
    out.push_back({family.name + "-vintage.png", vintage});
  }
  return out;
}

// Choices added before a failure stay in the plan.
bool gd_choices_plan(GdPlan& plan, const std::string& archive) {
  for (auto* list : {&gd_gear_choices, &gd_helmet_choices, &gd_wheel_choices, &gd_livery_choices})
    for (GdChoice& c : list()) {
      GdBytes png;
      if (!gd_image_png(c.image, png)) {
        fprintf(stderr, "can't make the image '%s'\n", c.file.c_str());
        return false;
      }
      gd_plan_add(plan, archive, c.file, GD_PLAIN, std::move(png));
    }
  return true;
}
