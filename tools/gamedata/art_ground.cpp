#include "gamedata/art_ground.h"

#include <algorithm>
#include <cmath>

#include "gamedata/gd_noise.h"

static const double pi = 3.14159265358979323846;

// Tile coordinate of pixel p: 0 at 1/16 of the side, 1 at 15/16.
static double tile_coord(int p, int size) { return ((p + 0.5) / size - 1.0 / 16) / (7.0 / 8); }

// 0 at a tile's edges, rising to 1 a tenth of the way in: where the other
// looks differ, so they meet every neighbour like the plain one.
static double interior(double u, double v) {
  double fu = u - std::floor(u), fv = v - std::floor(v);
  double e = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
  return gd_smoothstep(0.015, 0.09, e);
}

// 0 in the outer fifth of a tile, rising to 1 a third of the way in: where
// the looks put their details, which so fade out well before the edges.
static double inside(double u, double v) {
  double fu = u - std::floor(u), fv = v - std::floor(v);
  double e = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
  return gd_smoothstep(0.15, 0.32, e);
}

namespace {

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

int wrap(int i, int period) { return ((i % period) + period) % period; }

// Numbers in [0, 1) drawn from one hash of a lattice cell, each a cheap
// remix of it (the lattice helpers below need several per cell).
struct Draws {
  uint32_t h;
  double operator[](uint32_t i) const {
    uint32_t x = h ^ (i * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return double(x >> 8) / 16777216.0;
  }
};

// Small round spots on a lattice of `cells` per tile, one per cell at a
// hashed place, present with chance `chance`: 1 at a spot's centre, 0 outside.
double spots(double u, double v, int cells, double radius, double chance, uint32_t seed) {
  double x = u * cells, y = v * cells, best = 0;
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int gx = cx + dx, gy = cy + dy;
      Draws h{gd_hash(wrap(gx, cells), wrap(gy, cells), 0, seed)};
      if (h[1] >= chance) continue;
      double px = gx + 0.2 + 0.6 * h[2], py = gy + 0.2 + 0.6 * h[3];
      double r = radius * (0.6 + 0.8 * h[4]);
      double d = std::hypot(x - px, y - py) / r;
      if (d < 1) best = std::max(best, 1 - d * d);
    }
  return best;
}

// Cellular noise over the tile, one feature point per lattice cell: the
// distances (in cells) to the nearest and the second nearest, and a number
// in [0, 1) that tells the nearest's cell apart.
struct Cells {
  double f1, f2, id;
};

Cells cellular(double u, double v, int cells, uint32_t seed) {
  double x = u * cells, y = v * cells;
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  Cells c{9, 9, 0};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int gx = cx + dx, gy = cy + dy;
      Draws h{gd_hash(wrap(gx, cells), wrap(gy, cells), 0, seed)};
      double px = gx + 0.1 + 0.8 * h[5], py = gy + 0.1 + 0.8 * h[6];
      double d = std::hypot(x - px, y - py);
      if (d < c.f1) c.f2 = c.f1, c.f1 = d, c.id = h[7];
      else if (d < c.f2) c.f2 = d;
    }
  return c;
}

// Short straight strokes (blades, twigs) scattered over the tile, `per` in
// each of `cells` x `cells` lattice cells, each `length` cells long and
// `width` wide, turned `angle` plus up to `spread` either way. Cover is how
// much of the point a stroke covers (0..1); tone tells the strokes apart.
struct Stroke {
  double cover, tone, id;
};

Stroke strokes(double u, double v, int cells, int per, double length, double width, double angle, double spread,
               uint32_t seed) {
  double x = u * cells, y = v * cells;
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  Stroke s{0, 0, 0};
  int reach = int(std::ceil(length));
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      int gx = cx + dx, gy = cy + dy;
      Draws h{gd_hash(wrap(gx, cells), wrap(gy, cells), 0, seed)};
      for (uint32_t k = 0; k < uint32_t(per); ++k) {
        double ax = gx + h[10 + k], ay = gy + h[20 + k];
        double a = angle + spread * (2 * h[30 + k] - 1);
        double len = length * (0.5 + 0.5 * h[40 + k]);
        double ex = ax + std::cos(a) * len, ey = ay - std::sin(a) * len;
        double qx = ex - ax, qy = ey - ay, t = ((x - ax) * qx + (y - ay) * qy) / (qx * qx + qy * qy);
        t = std::clamp(t, 0.0, 1.0);
        // Thinner toward the tip.
        double d = std::hypot(x - ax - t * qx, y - ay - t * qy) / (width * (1 - 0.6 * t));
        double cover = 1 - gd_smoothstep(0.6, 1.0, d);
        if (cover > 0.01) s = {std::max(s.cover, cover), h[50 + k] * 0.6 + 0.4 * t, h[60 + k]};
      }
    }
  return s;
}

// Clods on a lattice of `cells` per tile, each present with chance
// `chance`, embossed as if lit from the image's top left: the result is
// above 0 on a clod's lit side, below on its shaded side and beneath it
// (its shadow), 0 off the clods. `cover` receives how much a clod covers.
double lumps(double u, double v, int cells, double radius, double chance, uint32_t seed, double& cover) {
  double x = u * cells, y = v * cells, tone = 0;
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  cover = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int gx = cx + dx, gy = cy + dy;
      Draws h{gd_hash(wrap(gx, cells), wrap(gy, cells), 0, seed)};
      if (h[1] >= chance) continue;
      double px = gx + 0.2 + 0.6 * h[2], py = gy + 0.2 + 0.6 * h[3];
      double r = radius * (0.5 + h[4]);
      double stretch = 0.7 + 0.6 * h[5];
      double ox = (x - px) / r, oy = (y - py) / (r * stretch);
      double d2 = ox * ox + oy * oy;
      if (d2 < 1) {
        // The normal of a dome, against light from the top left.
        double lit = (-ox - oy) * 0.7071;
        double c = 1 - gd_smoothstep(0.8, 1.0, d2);
        if (c > cover) cover = c, tone = lit * 0.8;
      } else if (cover == 0) {
        // The shadow it casts toward the bottom right.
        double sx = ox - 0.35, sy = oy - 0.35;
        if (sx * sx + sy * sy < 1.1) tone = std::min(tone, -0.5);
      }
    }
  return tone;
}

// Fine grain: a different hashed value for every texel-sized cell.
double grain(double u, double v, int cells, uint32_t seed) {
  int x = wrap(int(std::floor(u * cells)), cells), y = wrap(int(std::floor(v * cells)), cells);
  return gd_hash01(x, y, 0, seed);
}

// Red-brown clay, broken into clods with dark cracks between them, with
// pebbles and fine crumbs; other looks: stones, or a damp patch pressed
// with tyre knobs.
Rgb dirt(double u, double v, int alt, uint32_t z) {
  double n = gd_fbm(u, v, 4, 4, 11);
  Rgb c = scale({0.55, 0.36, 0.22}, 0.80 + 0.40 * n);
  c = scale(c, 0.9 + 0.2 * gd_fbm(u, v, 16, 2, z + 12));
  double cover, big = lumps(u, v, 7, 0.45, 0.55, z + 13, cover);
  c = scale(c, 1 + 0.35 * big);
  double small = lumps(u, v, 19, 0.4, 0.6, z + 113, cover);
  c = scale(c, 1 + 0.3 * small);
  c = mix(c, {0.64, 0.58, 0.50}, 0.85 * spots(u, v, 14, 0.16, 0.3, z + 14));  // pebbles
  c = mix(c, {0.36, 0.24, 0.15}, 0.6 * spots(u, v, 20, 0.14, 0.35, z + 15));  // crumbs in shadow
  c = scale(c, 0.93 + 0.14 * grain(u, v, 64, z + 16));
  double w = inside(u, v);
  if (alt == 1) {
    // Stones, grey against the clay, lit like the clods.
    double stone, lit = lumps(u, v, 6, 0.25, 0.45, z + 17, stone);
    c = mix(c, scale({0.56, 0.52, 0.47}, 1 + 0.4 * lit), 0.9 * w * gd_smoothstep(0.2, 0.5, stone));
  }
  if (alt == 2) {
    double damp = w * gd_smoothstep(0.45, 0.65, gd_fbm(u, v, 2, 3, z + 18));
    c = scale(c, 1 - 0.22 * damp);
    // Knob marks: rows of short dark bars across a tyre's width.
    double across = std::fabs(std::fmod(u * 5 + 0.3 * std::sin(v * 2 * pi), 1.0) - 0.5);
    double bars = gd_smoothstep(0.22, 0.14, across) * gd_smoothstep(0.25, 0.1, std::fabs(std::fmod(v * 16, 1.0) - 0.5));
    c = scale(c, 1 - 0.25 * w * bars * gd_smoothstep(0.3, 0.6, gd_fbm(u, v, 2, 2, z + 19)));
  }
  return c;
}

// Packed ground: smooth and pale, cracked into plates, with grit pressed in;
// other looks: loose gravel, or a dusty patch.
Rgb hardpack(double u, double v, int alt, uint32_t z) {
  double n = gd_fbm(u, v, 2, 4, 21);
  Rgb c = scale({0.60, 0.51, 0.40}, 0.86 + 0.28 * n);
  double wu = u + 0.08 * (gd_fbm(u, v, 4, 3, 122) - 0.5), wv = v + 0.08 * (gd_fbm(u, v, 4, 3, 123) - 0.5);
  Cells cl = cellular(wu, wv, 3, z + 22);
  // Hairline cracks, only here and there.
  double crack = gd_smoothstep(0.03, 0.0, cl.f2 - cl.f1) * gd_smoothstep(0.5, 0.65, gd_fbm(u, v, 3, 2, z + 23));
  c = scale(c, 1 - 0.25 * crack * inside(u, v));
  c = mix(c, {0.44, 0.38, 0.32}, 0.5 * spots(u, v, 24, 0.12, 0.5, z + 24));  // grit
  c = mix(c, {0.72, 0.68, 0.62}, 0.5 * spots(u, v, 18, 0.12, 0.3, z + 25));
  c = scale(c, 0.96 + 0.08 * grain(u, v, 96, z + 26));
  double w = inside(u, v);
  if (alt == 1) {
    c = mix(c, {0.66, 0.62, 0.56}, 0.8 * w * spots(u, v, 10, 0.25, 0.5, z + 27));
    c = mix(c, {0.40, 0.36, 0.32}, 0.7 * w * spots(u, v, 12, 0.18, 0.4, z + 28));
  }
  if (alt == 2) c = mix(c, {0.70, 0.63, 0.52}, 0.45 * w * gd_smoothstep(0.45, 0.7, gd_fbm(u, v, 2, 3, z + 29)));
  return c;
}

// Grass: tufts of blades in two greens over dark gaps, with dry blades here
// and there; other looks: clover flowers, or a worn spot showing the soil.
Rgb grass(double u, double v, int alt, uint32_t z) {
  double patch = gd_fbm(u, v, 2, 3, 31);
  Rgb c = mix({0.20, 0.34, 0.11}, {0.30, 0.42, 0.14}, gd_smoothstep(0.3, 0.7, patch));
  c = scale(c, 0.75 + 0.3 * gd_fbm(u, v, 8, 2, z + 32));  // the shade between the tufts
  Stroke s = strokes(u, v, 16, 3, 0.9, 0.09, pi / 2, 1.1, z + 33);
  Rgb blade = mix({0.26, 0.44, 0.14}, {0.46, 0.60, 0.22}, s.tone);
  if (s.id < 0.07) blade = {0.62, 0.58, 0.32};  // a dry one
  c = mix(c, blade, s.cover);
  c = scale(c, 0.94 + 0.12 * grain(u, v, 64, z + 35));
  double w = inside(u, v);
  if (alt == 1) {
    c = mix(c, {0.20, 0.40, 0.14}, 0.6 * w * spots(u, v, 6, 0.35, 0.5, z + 36));   // clover leaves
    c = mix(c, {0.95, 0.94, 0.88}, 0.9 * w * spots(u, v, 12, 0.12, 0.3, z + 37));  // and flowers
  }
  if (alt == 2) {
    double bare = w * spots(u, v, 3, 0.3, 0.6, z + 38);
    Rgb soil = scale({0.46, 0.36, 0.24}, 0.85 + 0.3 * gd_fbm(u, v, 16, 2, z + 39));
    c = mix(c, soil, 0.85 * gd_smoothstep(0.1, 0.5, bare) * (1 - 0.7 * s.cover));
  }
  return c;
}

// Sand: pale grains with coarser dark ones, soft wind ripples; other
// looks: a furrow left by a tyre, or shell grit and a damp patch.
Rgb sand(double u, double v, int alt, uint32_t z) {
  double n = gd_fbm(u, v, 3, 4, 41);
  Rgb c = scale({0.84, 0.74, 0.54}, 0.88 + 0.22 * n);
  double warp = 0.6 * gd_fbm(u, v, 2, 2, 42);
  double ripple = std::sin(2 * pi * (4 * v + 2 * u + warp * 2));
  c = scale(c, 0.97 + 0.035 * ripple);
  c = scale(c, 0.90 + 0.18 * grain(u, v, 128, z + 43));
  c = mix(c, {0.55, 0.48, 0.38}, 0.7 * spots(u, v, 40, 0.1, 0.25, z + 44));  // coarse grains
  c = mix(c, {0.96, 0.92, 0.84}, 0.5 * spots(u, v, 32, 0.1, 0.25, z + 45));
  double w = inside(u, v);
  if (alt == 1) {
    // Footprints and a tyre's tread pressed in, half filled again.
    double cover, dents = lumps(u, v, 6, 0.35, 0.5, z + 48, cover);
    c = scale(c, 1 - 0.10 * cover + 0.05 * dents);
  }
  if (alt == 2) {
    c = scale(c, 1 - 0.14 * w * gd_smoothstep(0.5, 0.75, gd_fbm(u, v, 2, 3, z + 46)));
    c = mix(c, {0.95, 0.93, 0.88}, 0.8 * w * spots(u, v, 9, 0.18, 0.4, z + 47));
  }
  return c;
}

// Mud: dark and churned into flat clumps with wet shine on their tops;
// other looks: a puddle of sky-grey water, or thrown clods.
Rgb mud(double u, double v, int alt, uint32_t z) {
  double n = gd_fbm(u, v, 4, 4, 51);
  Rgb c = scale({0.29, 0.20, 0.13}, 0.80 + 0.4 * n);
  double cover, clumps = lumps(u + 0.1 * gd_fbm(u, v, 4, 2, 152), v, 8, 0.55, 0.75, z + 52, cover);
  c = scale(c, 1 + 0.14 * clumps);
  // A wet sheen in smears across the surface, brightest on the clumps' lit sides.
  double smear = gd_smoothstep(0.5, 0.72, gd_fbm(u, v, 5, 3, z + 53));
  c = mix(c, {0.46, 0.40, 0.33}, 0.5 * smear * (0.5 + 0.5 * gd_smoothstep(0.0, 0.4, clumps)));
  c = scale(c, 0.92 + 0.12 * gd_smoothstep(0.3, 0.7, gd_fbm(u, v, 12, 2, z + 54)));
  c = scale(c, 0.94 + 0.12 * grain(u, v, 64, z + 56));
  double w = inside(u, v);
  if (alt == 1) {
    // A puddle catching the sky, with a dark wet rim.
    double pool = w * (spots(u, v, 2, 0.45, 0.8, z + 57) + 0.25 * (gd_fbm(u, v, 6, 2, z + 59) - 0.5));
    Rgb water = mix({0.22, 0.18, 0.14}, {0.42, 0.41, 0.40}, gd_fbm(u, v, 3, 2, z + 55));
    c = scale(c, 1 - 0.2 * gd_smoothstep(0.0, 0.3, pool));
    c = mix(c, water, 0.6 * gd_smoothstep(0.15, 0.6, pool));
  }
  if (alt == 2) c = mix(c, {0.20, 0.14, 0.09}, 0.8 * w * spots(u, v, 8, 0.3, 0.55, z + 58));
  return c;
}

// Scrub: grey-gold sand with sparse tufts of wiry grass and dry twigs;
// other looks: a denser clump, or a low dark shrub.
Rgb scrub(double u, double v, int alt, uint32_t z) {
  double n = gd_fbm(u, v, 3, 4, 61);
  Rgb c = scale({0.70, 0.64, 0.50}, 0.86 + 0.24 * n);
  c = scale(c, 0.90 + 0.16 * grain(u, v, 128, z + 62));
  c = mix(c, {0.52, 0.46, 0.36}, 0.6 * spots(u, v, 36, 0.1, 0.3, z + 70));  // coarse grains
  // Tufts where the noise is high: blades crowd there, over a little shade.
  double tuft = gd_smoothstep(0.35, 0.6, gd_fbm(u, v, 4, 3, z + 63));
  c = scale(c, 1 - 0.18 * tuft);
  Stroke s = strokes(u, v, 14, 4, 1.0, 0.09, pi / 2, 1.3, z + 64);
  Rgb blade = mix({0.30, 0.40, 0.14}, {0.56, 0.60, 0.28}, s.tone);
  if (s.id < 0.3) blade = mix({0.62, 0.56, 0.36}, {0.80, 0.74, 0.52}, s.tone);  // dry
  c = mix(c, blade, s.cover * gd_smoothstep(0.2, 0.6, tuft + 0.3 * s.id));
  Stroke twig = strokes(u, v, 6, 1, 0.8, 0.05, 0.3, pi, z + 66);
  c = mix(c, {0.42, 0.34, 0.24}, 0.6 * twig.cover * (twig.id < 0.25));
  double w = inside(u, v);
  if (alt == 1) {
    // Fallen needles and a few cones.
    Stroke needle = strokes(u, v, 20, 2, 0.7, 0.05, 0, pi, z + 71);
    c = mix(c, {0.52, 0.40, 0.26}, 0.8 * w * needle.cover * (needle.id < 0.5));
    c = mix(c, {0.34, 0.24, 0.16}, 0.9 * w * spots(u, v, 5, 0.25, 0.3, z + 72));
  }
  if (alt == 2) {
    // A thick clump of green blades.
    double clump = w * gd_smoothstep(0.2, 0.6, spots(u, v, 3, 0.35, 0.8, z + 67));
    Stroke g = strokes(u, v, 20, 4, 1.0, 0.08, pi / 2, 1.5, z + 68);
    c = mix(c, {0.30, 0.34, 0.18}, 0.5 * clump);
    c = mix(c, mix({0.36, 0.46, 0.18}, {0.62, 0.66, 0.32}, g.tone), clump * g.cover);
  }
  return c;
}

// A kind's pattern with look `alt`'s details; z varies the pattern (0 for
// the kind's own).
Rgb pattern(int kind, double u, double v, int alt, uint32_t z) {
  switch (kind) {
    case GD_SURFACE_GRASS: return grass(u, v, alt, z);
    case GD_SURFACE_HARDPACK: return hardpack(u, v, alt, z);
    case GD_SURFACE_SAND: return sand(u, v, alt, z);
    case GD_SURFACE_MUD: return mud(u, v, alt, z);
    case GD_SURFACE_SCRUB: return scrub(u, v, alt, z);
    default: return dirt(u, v, alt, z);
  }
}

}  // namespace

void gd_ground_art_init(GdGroundArt& art, int size) {
  art.size = size;
  size_t count = size_t(size) * size;
  // Look `alt` of a kind: the kind's own pattern at the tile's edges, so
  // that it meets every neighbour, and inside a pattern of its own with the
  // look's details, so that neighbouring tiles do not repeat each other.
  for (int k = 0; k < GD_SURFACE_KINDS; ++k)
    for (int alt = 0; alt <= GD_TILE_ALTS; ++alt) {
      std::vector<float>& f = art.look[k][alt];
      f.resize(3 * count);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          double u = tile_coord(x, size), v = tile_coord(y, size);
          float* p = f.data() + 3 * (size_t(y) * size + x);
          Rgb c = alt ? pattern(k, u, v, alt, 1000u * uint32_t(alt))
                      : pattern(k, u, v, 0, 0);
          if (alt) {
            const float* edge = art.look[k][0].data() + 3 * (size_t(y) * size + x);
            c = mix({edge[0], edge[1], edge[2]}, c, interior(u, v));
          }
          p[0] = float(c.r), p[1] = float(c.g), p[2] = float(c.b);
        }
    }
  art.edge.resize(count);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      art.edge[size_t(y) * size + x] = float(gd_fbm(tile_coord(x, size), tile_coord(y, size), 4, 4, 91));
}

void gd_ground_tile(const GdGroundArt& art, const GdTile& tile, GdImage& out) {
  int size = art.size;
  gd_image_make(out, size, size, 3, 0);
  int alt = tile.a == tile.b ? std::clamp(tile.alt, 0, int(GD_TILE_ALTS)) : 0;
  const std::vector<float>& a = art.look[tile.a][alt];
  const std::vector<float>& b = art.look[tile.b][0];
  double corner[4];  // share of b at top left, top right, bottom left, bottom right
  for (int j = 0; j < 4; ++j) corner[j] = tile.a != tile.b && (tile.mask & (8 >> j)) ? 1 : 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      size_t at = size_t(y) * size + x;
      double t = 0;
      if (tile.a != tile.b) {
        double u = std::clamp(tile_coord(x, size), 0.0, 1.0), v = std::clamp(tile_coord(y, size), 0.0, 1.0);
        double w = (1 - v) * ((1 - u) * corner[0] + u * corner[1]) + v * ((1 - u) * corner[2] + u * corner[3]);
        // The border wanders with the noise, but a corner that is all one
        // kind stays so: the wander is at most 0.225, under the 0.25 that
        // the fade starts from.
        double wander = 0.45 * std::clamp(2 * (art.edge[at] - 0.5), -0.5, 0.5);
        t = gd_smoothstep(0.25, 0.75, w + wander);
      }
      unsigned char* p = gd_image_pixel(out, x, y);
      for (int c = 0; c < 3; ++c) {
        double v = a[3 * at + c] + (b[3 * at + c] - a[3 * at + c]) * t;
        double q = std::floor(v * 255 + 0.5);
        p[c] = (unsigned char)(q < 0 ? 0 : q > 255 ? 255 : q);
      }
    }
}
