// Composing a ground texture on the CPU (the TexSubImage method), and the
// index that finds the decals over a piece of ground. No GL: the tile and
// decal images are the texture cache's CPU-side tile images.
//
// A ground texture of dim x dim texels covers cells x cells tile cells
// starting at tile cell (x, z); texel row r lies at increasing z. Each tile
// cell shows the inner 7/8 of its surface's image (nearest texel, from the
// smallest mip level whose texels are no smaller than a texel of the
// ground); decals are laid on top with their alpha; the shading of the
// height samples, bilinearly interpolated, then doubles the product, so a
// shading value of 128 leaves the colour as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Terrain;
struct Decal;
struct MipChain;

struct GroundPaintDecal {
  const Decal* decal = nullptr;     // its place, size, aspect and turn
  const MipChain* image = nullptr;  // RGBA, every level
};

struct GroundPaint {
  const Terrain* terrain = nullptr;
  std::vector<const MipChain*> tiles;     // per surface index: RGBA image, or none (the cell stays black)
  std::vector<GroundPaintDecal> decals;   // over the area, in drawing order
  bool shading = true;                    // apply the terrain's shading (off on the shader path)
};

// Writes dim x dim RGB texels (3 bytes each) into rgb.
void ground_paint(const GroundPaint& paint, int cell_x, int cell_z, int cells, int dim, uint8_t* rgb);

// Decals by area: a grid of buckets of GROUND_DECAL_BUCKET tile cells.
enum { GROUND_DECAL_BUCKET = 16 };
struct GroundDecalIndex {
  int side = 0;                            // buckets per side
  std::vector<std::vector<int>> buckets;   // decal indexes overlapping each bucket, ascending
  size_t decal_count = 0;                  // decals indexed (a different count means rebuild)
};
// Indexes decals over a tile map of tile_side cells of tile_size world units.
void ground_decal_index_build(GroundDecalIndex& index, const std::vector<Decal>& decals, int tile_side,
                              float tile_size);
// The decals whose rectangle's bounds overlap tile cells x .. x + cells, z ..
// z + cells, each once, ascending (file order).
std::vector<int> ground_decals_over(const GroundDecalIndex& index, const std::vector<Decal>& decals,
                                    float tile_size, int x, int z, int cells);
// World bounds (x0, z0, x1, z1) of a decal's rectangle.
void ground_decal_bounds(const Decal& decal, float out[4]);
