// A terrain record made in memory: random heights over a small grid, one
// surface tile everywhere unless told otherwise, mid-grey shading.
#pragma once
#include <random>

#include "track/terrain.h"

inline Terrain terrain_fixture(int exponent, unsigned seed, float roughness = 8, float spacing = 2) {
  Terrain t;
  t.exponent = exponent;
  t.size = (1 << (exponent + 1)) + 1;
  t.tile_side = 1 << exponent;
  t.spacing = spacing;
  t.inv_spacing = 1 / spacing;
  t.extent = float(t.size - 1) * spacing;
  t.tile_size = 2 * spacing;
  t.detail = 0.125f / 50;
  size_t points = size_t(t.size) * size_t(t.size);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bump(-roughness, roughness);
  t.heights.resize(points);
  // Smooth hills plus noise, so that errors differ from node to node.
  for (int k = 0; k < t.size; ++k)
    for (int i = 0; i < t.size; ++i)
      t.heights[size_t(k) * size_t(t.size) + size_t(i)] =
          20 + 6 * std::sin(float(i) * 0.21f) * std::cos(float(k) * 0.17f) + bump(random) * (((i * 7 + k * 3) % 5) == 0);
  t.base_heights = t.heights;
  t.min_height = t.max_height = t.heights[0];
  for (float h : t.heights) {
    t.min_height = std::min(t.min_height, h);
    t.max_height = std::max(t.max_height, h);
  }
  t.shading.assign(points * 3, 128);
  t.shadows.assign(points, 0);
  t.tiles.assign(size_t(t.tile_side) * size_t(t.tile_side), 0);
  t.tile_count = 1;
  terrain_bits_init(t.reshade, points, false);
  terrain_bits_init(t.changed_tiles, size_t(t.tile_side) * size_t(t.tile_side), false);
  size_t triangles = 2 * size_t(t.size - 1) * size_t(t.size - 1);
  terrain_bits_init(t.triangle_dirty, triangles, true);
  t.triangle_normals.assign(3 * triangles, 0);
  return t;
}
