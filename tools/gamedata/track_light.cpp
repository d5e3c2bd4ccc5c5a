/*
 * Computes how the sun lights a terrain grid and writes a track's lighting file. gd_shadow_light
 * marches a ray from each grid point toward the sun to get one light byte per point. gd_shading
 * then combines those bytes with per-point normals, the sun colour and the ambient light into
 * half-intensity RGB, and gd_shading_full doubles that back to full intensity. Both grid functions
 * index a point as row k times size plus column i, so the light vector passed to gd_shading must
 * come from the same terrain.
 */
#include "gamedata/track_light.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamedata/art_names.h"
#include "gamedata/art_sky.h"
#include "gamedata/gd_noise.h"

void gd_sun_direction(const GdLighting& lighting, double out[3]) {
  double len = std::sqrt(lighting.sun[0] * lighting.sun[0] + lighting.sun[1] * lighting.sun[1] +
                         lighting.sun[2] * lighting.sun[2]);
  // The negated test also catches a NaN length, so a zero or malformed sun vector falls back to
  // straight up.
  if (!(len > 0)) {
    out[0] = 0, out[1] = 1, out[2] = 0;
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = lighting.sun[k] / len;
}

bool gd_shadow_light(const GdTerrain& terrain, const GdLighting& lighting, std::vector<unsigned char>& light) {
  light.clear();
  int n = terrain.size;
  if (n < 2 || terrain.heights.size() != size_t(n) * n) return false;
  double sun[3];
  gd_sun_direction(lighting, sun);
  double flat = std::hypot(sun[0], sun[2]);
  // A sun at or below the horizon fails and leaves light empty.
  if (!(sun[1] > 0)) return false;
  light.assign(size_t(n) * n, 255);
  if (flat < 1e-9) return true;  // the sun straight overhead casts no shadow
  double dx = sun[0] / flat, dz = sun[2] / flat, elevation = std::atan2(sun[1], flat);
  double rise = sun[1] / flat;  // of the ray per foot of ground
  // Once the ray climbs above the highest point of the terrain, nothing further along can block
  // it.
  double top = *std::max_element(terrain.heights.begin(), terrain.heights.end());
  double d = terrain.spacing, extent = (n - 1) * d;
  const double penumbra = 0.06;  // radians from full light to full shadow
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) {
      // The small lift means ground level with the point does not count as rising above it.
      double x = i * d, z = k * d, h0 = terrain.heights[size_t(k) * n + i] + 0.05;
      double steepest = -1e9;
      // Steps one grid spacing at a time and stops once the ray is half a spacing above the
      // highest terrain.
      for (double t = d; h0 + t * rise <= top + 0.5 * d; t += d) {
        double px = x + dx * t, pz = z + dz * t;
        // Leaving the grid ends the march, so ground outside the grid never casts shadow.
        if (px < 0 || pz < 0 || px > extent || pz > extent) break;
        double h = gd_terrain_height(terrain, px, pz);
        steepest = std::max(steepest, (h - h0) / t);
      }
      // No sample was taken because the first step already left the grid or cleared the top, so
      // the point keeps full light.
      if (steepest <= -1e8) continue;
      // over is how far the steepest rise climbs above the sun's elevation. The shade ramps across
      // a 0.06 radian band centred on zero: over = 0 gives shade 0.5 and a byte of lround(127.5) =
      // 128, and over of 0.03 or more gives 0.
      double over = std::atan(steepest) - elevation;
      double shade = gd_smoothstep(-penumbra / 2, penumbra / 2, over);
      light[size_t(k) * n + i] = (unsigned char)std::lround(255 * (1 - shade));
    }
  return true;
}

bool gd_shading(const GdTerrain& terrain, const GdLighting& lighting, const std::vector<unsigned char>& light,
                std::vector<unsigned char>& rgb) {
  rgb.clear();
  int n = terrain.size;
  size_t count = size_t(n) * n;
  if (n < 2 || terrain.heights.size() != count || light.size() != count) return false;
  // Unit face normals are summed per point from every triangle touching it, so the vector averages
  // the surrounding faces before it is normalised below.
  std::vector<double> normal(3 * count, 0.0);
  double d = terrain.spacing;
  auto H = [&](int i, int k) { return double(terrain.heights[size_t(k) * n + i]); };
  // Adds the unit upward normal of triangle (a, b, c) to its three corners.
  auto face = [&](int ai, int ak, int bi, int bk, int ci, int ck) {
    double ux = (bi - ai) * d, uy = H(bi, bk) - H(ai, ak), uz = (bk - ak) * d;
    double vx = (ci - ai) * d, vy = H(ci, ck) - H(ai, ak), vz = (ck - ak) * d;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 0)) return;
    // Flipping by the sign of ny makes every face normal point upward, whatever order the corners
    // come in.
    if (ny < 0) len = -len;
    for (int c = 0; c < 3; ++c) {
      int pi = c == 0 ? ai : c == 1 ? bi : ci, pk = c == 0 ? ak : c == 1 ? bk : ck;
      double* p = normal.data() + 3 * (size_t(pk) * n + pi);
      p[0] += nx / len, p[1] += ny / len, p[2] += nz / len;
    }
  };
  for (int k = 0; k + 1 < n; ++k)
    for (int i = 0; i + 1 < n; ++i) {
      if ((i + k) & 1) {  // diagonal from (i + 1, k) to (i, k + 1)
        face(i, k, i + 1, k, i, k + 1);
        face(i + 1, k, i + 1, k + 1, i, k + 1);
      } else {  // diagonal from (i, k) to (i + 1, k + 1)
        face(i, k, i + 1, k, i + 1, k + 1);
        face(i, k, i + 1, k + 1, i, k + 1);
      }
    }
  double sun[3];
  gd_sun_direction(lighting, sun);
  rgb.resize(3 * count);
  for (size_t at = 0; at < count; ++at) {
    const double* p = normal.data() + 3 * at;
    double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A point whose normal sum is zero is lit as flat ground, with N.L equal to sun[1].
    double ndl = len > 0 ? (p[0] * sun[0] + p[1] * sun[1] + p[2] * sun[2]) / len : sun[1];
    // Faces turned away from the sun get 0. The shadow byte then scales the direct light: a light
    // byte of 128 roughly halves it.
    ndl = std::clamp(ndl, 0.0, 1.0) * (light[at] / 255.0);
    for (int c = 0; c < 3; ++c) {
      // Storing half intensity keeps values above 1 from clipping. With ndl 1, sun colour 1 and
      // ambient 0.4, the value is 1.4 * 127.5 = 178.5, stored as 178.
      double v = (ndl * lighting.sun_colour[c] + lighting.ambient[c]) * 0.5 * 255;
      rgb[3 * at + c] = (unsigned char)std::clamp(v, 0.0, 255.0);
    }
  }
  return true;
}

std::vector<unsigned char> gd_shading_full(const std::vector<unsigned char>& stored) {
  std::vector<unsigned char> out(stored.size());
  // Undoes the halving: 100 becomes 200, and anything from 128 up saturates at 255.
  for (size_t i = 0; i < stored.size(); ++i) out[i] = stored[i] >= 128 ? 255 : (unsigned char)(2 * stored[i]);
  return out;
}

static std::string triple(const char* key, const double v[3]) {
  char line[160];
  snprintf(line, sizeof line, "%s [ %.4f %.4f %.4f ]\n", key, v[0], v[1], v[2]);
  return line;
}

std::string gd_lighting_text(const GdLighting& l, const GdSky& sky) {
  std::string out;
  out += triple("sun_vector", l.sun);
  out += triple("sun_color", l.sun_colour);
  out += triple("ambient", l.ambient);
  out += triple("global_ambient", l.global_ambient);
  const char* keys[GD_SKY_IMAGES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
  // The first five sky keys are always written; the environment map key is written only when the
  // sky has its own.
  for (int f = 0; f < GD_SKY_IMAGES; ++f)
    if (f < 5 || sky.own_environment) out += std::string(keys[f]) + " " + gd_sky_name(sky, f) + "\n";
  // A lens flare toward the sun: a glow on it, then rings and spots strung
  // through the middle of the view to the other side.
  struct Element {
    double along, turn, r, g, b, size;
    const char* texture;
  };
  static const Element flare[] = {
      {1.0, 0, 1.00, 0.96, 0.86, 0.30, GD_ART_FLARE_GLOW}, {0.5, 0, 0.50, 0.60, 0.45, 0.08, GD_ART_FLARE_RING},
      {0.1, 0, 0.35, 0.45, 0.60, 0.05, GD_ART_FLARE_SPOT}, {-0.3, 0, 0.55, 0.40, 0.30, 0.10, GD_ART_FLARE_RING},
      {-0.7, 0, 0.30, 0.50, 0.40, 0.16, GD_ART_FLARE_SPOT},
  };
  char line[512];
  for (const Element& e : flare) {
    snprintf(line, sizeof line, "flare_element [ %.3f %.3f ] [ %.3f %.3f %.3f ] %.3f %s\n", e.along, e.turn, e.r,
             e.g, e.b, e.size, e.texture);
    out += line;
  }
  out += triple("flare_vector", l.sun);
  snprintf(line, sizeof line, "fog [ %.4f %.4f %.4f ] %.6f\n", l.fog_colour[0], l.fog_colour[1], l.fog_colour[2],
           l.fog_density);
  out += line;
  // Dynamic lighting is always written off.
  out += "dynamic_lighting 0\n";
  snprintf(line, sizeof line, "near_plane %.4f\nfar_plane %.1f\n", l.near_plane, l.far_plane);
  out += line;
  return out;
}
