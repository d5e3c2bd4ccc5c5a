// A track's sky box (north, east, south, west and up faces) and the
// environment map that reflections use. Every face is drawn from one
// function of the view direction, so the faces meet where the box's edges
// join: a gradient from the horizon's haze to the zenith, a halo and a
// white disc where the track's sun is, clouds on a plane overhead that
// thin out around the sun, and far hills with a tree line standing on the
// horizon all the way round. North looks toward -z and east toward +x; on
// the side faces the image's top is up, on the up face its top is north.
// The game draws a face's image from 1/128 to 127/128 across the face (the
// edge texels never bleed in), so each image reaches that much past the
// face's edges and the clouds run on unbroken across the seams.
// The faces are 16-bit PNGs: the gradients are smooth, and the extra bits
// keep them so until the game takes them to 8 bits.
#include "gamedata/art_sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gamedata/art_names.h"
#include "gamedata/art_scenery.h"

#include "gamedata/gd_draw.h"
#include "gamedata/gd_noise.h"

static const double pi = 3.14159265358979323846;

namespace {

struct Dir {
  double x, y, z;
};

Dir unit(Dir d) {
  double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return len > 0 ? Dir{d.x / len, d.y / len, d.z / len} : Dir{0, 1, 0};
}

void mix(double c[3], const double to[3], double t) {
  t = std::clamp(t, 0.0, 1.0);
  for (int k = 0; k < 3; ++k) c[k] += (to[k] - c[k]) * t;
}

// Noise along the horizon: `cells` lattice cells once round, so it joins
// itself at north.
double around(double azimuth, int cells, int octaves, uint32_t seed) {
  double u = azimuth / (2 * pi) * cells, sum = 0, weight = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * gd_noise(u, 0.5, cells, 1, seed + uint32_t(o) * 31u);
    total += weight;
    weight *= 0.5;
    u *= 2;
    cells *= 2;
  }
  return sum / total;
}

}  // namespace

void gd_sky_colour(const GdSky& s, const double sun_in[3], double dx, double dy, double dz, double rgb[3]) {
  Dir d = unit({dx, dy, dz});
  Dir sun = unit({sun_in[0], sun_in[1], sun_in[2]});
  double cosine = std::clamp(d.x * sun.x + d.y * sun.y + d.z * sun.z, -1.0, 1.0);
  double away = std::acos(cosine);  // radians from the sun
  double elevation = std::asin(std::clamp(d.y, -1.0, 1.0)) * 180 / pi;  // degrees
  double azimuth = std::atan2(d.x, -d.z);
  if (azimuth < 0) azimuth += 2 * pi;

  // The open sky: haze at the horizon, deeper toward the zenith, brighter
  // and warmer toward the sun.
  double up = std::max(d.y, 0.0);
  for (int k = 0; k < 3; ++k) rgb[k] = s.horizon[k] + (s.zenith[k] - s.horizon[k]) * std::pow(up, 0.5);
  double halo = 0.55 * std::exp(-away / 0.45) + 0.25 * std::pow(std::max(cosine, 0.0), 6);
  mix(rgb, s.glow, halo);

  // Clouds where the view meets a plane overhead, flattened toward the
  // horizon, thinned around the sun so that it shines clear.
  if (d.y > 0.005 && s.cloud_cover > 0) {
    double reach = 2.5 / std::max(d.y, 0.04);
    double px = d.x * reach, pz = d.z * reach;
    double n = 0, w = 1, total = 0;
    for (int o = 0; o < 5; ++o) {
      double f = double(1 << o);
      n += w * gd_noise(px * f * 0.9 + 100, pz * f * 1.4 + 100, 1 << 20, 1 << 20, s.seed + 301u + uint32_t(o));
      total += w;
      w *= 0.5;
    }
    n /= total;
    double edge = 0.70 - 0.22 * s.cloud_cover;
    double cloud = gd_smoothstep(edge, edge + 0.14, n) * gd_smoothstep(0.01, 0.2, d.y);
    cloud *= gd_smoothstep(0.10, 0.30, away);
    // Lit from the sun's side, greyer underneath where they are thick.
    double lit[3], thick = gd_smoothstep(edge + 0.05, edge + 0.3, n);
    for (int k = 0; k < 3; ++k) lit[k] = s.cloud_lit[k];
    mix(lit, s.cloud_shade, thick * (0.4 + 0.5 * (1 - std::max(cosine, 0.0))));
    mix(rgb, lit, 0.9 * cloud);
  }

  // The sun: a white disc about two degrees across with a bright rim of
  // glow around it, well above what the lens flare looks for.
  double corona = std::exp(-std::max(0.0, away - 0.02) / 0.035);
  const double white[3] = {1, 1, 1};
  double rim[3] = {1, 0.97, 0.9};
  mix(rgb, rim, 0.85 * corona);
  mix(rgb, white, 1 - gd_smoothstep(0.022, 0.034, away));

  // Far hills and a tree line standing on the horizon, hazed by the air
  // between; below the horizon the far ground.
  if (elevation >= s.hills_height + s.trees_height) return;  // above the highest of the skyline
  double hills = s.hills_height * (0.3 + 0.7 * around(azimuth, 7, 3, s.seed + 11u));
  // Crowns: rounded bumps about a degree across, in clumps with gaps.
  double crowns = std::sqrt(std::max(0.0, std::sin(around(azimuth, 300, 1, s.seed + 17u) * pi)));
  double clumps = gd_smoothstep(0.25, 0.6, around(azimuth, 19, 2, s.seed + 13u));
  double treeline = 0.35 * hills + s.trees_height * clumps * (0.45 + 0.55 * crowns);
  if (elevation < hills) {
    double shade[3] = {s.hills[0], s.hills[1], s.hills[2]};
    mix(shade, s.horizon, 0.3 * elevation / std::max(hills, 1e-3));
    for (int k = 0; k < 3; ++k) rgb[k] = shade[k];
  }
  if (elevation < treeline) {
    double shade[3] = {s.trees[0], s.trees[1], s.trees[2]};
    mix(shade, s.hills, 0.25 * crowns);
    for (int k = 0; k < 3; ++k) rgb[k] = shade[k];
  }
  if (elevation < 0) {
    double far[3] = {s.trees[0], s.trees[1], s.trees[2]};
    mix(far, s.below, -elevation / 8);
    for (int k = 0; k < 3; ++k) rgb[k] = far[k];
  }
}

namespace {

std::vector<uint16_t> face(const GdSky& s, const double sun[3], Dir forward, Dir right, Dir up) {
  const int size = GD_SKY_PIXELS;
  std::vector<uint16_t> samples(size_t(size) * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double a = (2 * (x + 0.5) / size - 1) / GD_SKY_DRAWN, b = (1 - 2 * (y + 0.5) / size) / GD_SKY_DRAWN;
      double rgb[3];
      gd_sky_colour(s, sun, forward.x + a * right.x + b * up.x, forward.y + a * right.y + b * up.y,
                    forward.z + a * right.z + b * up.z, rgb);
      for (int c = 0; c < 3; ++c)
        samples[(size_t(y) * size + size_t(x)) * 3 + size_t(c)] = uint16_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 65535));
    }
  return samples;
}

// Reflections look the map up by t = normalise(v.xz) * acos(v.y) / (2 pi) +
// 0.5: the middle is straight up and the angle from it grows outward, the
// horizon a quarter of the side from the middle.
GdImage environment(const GdSky& s, const double sun[3]) {
  GdImage im;
  const int size = 128;
  gd_image_make(im, size, size, 3, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5, rho = std::hypot(u, v);
      double theta = 2 * pi * rho, rgb[3] = {s.below[0], s.below[1], s.below[2]};
      if (theta < pi / 2) {
        double dx = rho > 0 ? u / rho : 0, dz = rho > 0 ? v / rho : 0;
        gd_sky_colour(s, sun, std::sin(theta) * dx, std::cos(theta), std::sin(theta) * dz, rgb);
      }
      unsigned char* p = gd_image_pixel(im, x, y);
      for (int c = 0; c < 3; ++c) p[c] = gd_byte(rgb[c]);
    }
  return im;
}

const char* const suffixes[GD_SKY_IMAGES] = {"_n.png", "_e.png", "_s.png", "_w.png", "_u.png", "_env.png"};

}  // namespace

std::string gd_sky_name(const GdSky& sky, int image) {
  return std::string(sky.name) + suffixes[std::clamp(image, 0, GD_SKY_IMAGES - 1)];
}

bool gd_sky_add(GdPlan& plan, const std::string& archive, const GdSky& s, const double sun[3]) {
  static const Dir forward[5] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
  static const Dir right[5] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
  static const Dir up[5] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}};
  for (int f = 0; f < 5; ++f) {
    GdBytes png;
    if (!gd_image_png16(GD_SKY_PIXELS, GD_SKY_PIXELS, 3, face(s, sun, forward[f], right[f], up[f]), png)) return false;
    gd_art_add_bytes(plan, archive, gd_sky_name(s, f).c_str(), std::move(png));
  }
  return !s.own_environment || gd_art_add_png(plan, archive, gd_sky_name(s, 5).c_str(), environment(s, sun));
}

void gd_sky_default_links(GdPlan& plan, const std::string& archive) {
  // The game's default sky names lead to the shared sky through LINK files,
  // so a track whose lighting names no sky (or no environment map) still
  // has one.
  static const char* const defaults[GD_SKY_IMAGES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                      "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
  for (int f = 0; f < GD_SKY_IMAGES; ++f)
    gd_art_add_text(plan, archive, defaults[f], "LINK " + std::string(GD_ART_SKY) + suffixes[f] + "\n");
}

bool gd_sky_direction_pixel(int face, double dx, double dy, double dz, double& u, double& v) {
  static const Dir forward[5] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
  static const Dir right[5] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
  static const Dir up[5] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}};
  if (face < 0 || face > 4) return false;
  const Dir &f = forward[face], &r = right[face], &w = up[face];
  double along = dx * f.x + dy * f.y + dz * f.z;
  if (!(along > 0)) return false;
  double a = (dx * r.x + dy * r.y + dz * r.z) / along, b = (dx * w.x + dy * w.y + dz * w.z) / along;
  if (std::fabs(a) > 1 || std::fabs(b) > 1) return false;
  u = (a * GD_SKY_DRAWN + 1) / 2, v = (1 - b * GD_SKY_DRAWN) / 2;
  return true;
}
