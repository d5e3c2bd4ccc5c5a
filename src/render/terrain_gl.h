// Inside the terrain renderer: its record (kept in terrain.render_data) and
// the GL work of terrain_render.cpp: shading textures, ground textures and
// their composition in the three methods, and the mesh drawing.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "render/ground_paint.h"
#include "render/ground_schedule.h"
#include "render/terrain_lod.h"
#include "track/lighting.h"

struct Renderer;
struct Terrain;
struct SurfaceTable;

enum {
  TERRAIN_SHADING_CORE = 384,   // samples per side a shading texture is responsible for
  TERRAIN_SHADING_MARGIN = 64,  // extra samples on each side
  TERRAIN_SHADING_SIZE = 512,   // core plus margins: the largest shading texture
};

// A shading texture: one texel per height sample of its block and margins
// (shading colours, or packed normals on the shader path).
struct ShadingBlock {
  GLuint texture = 0;        // 0 with the TexSubImage method (the CPU reads the samples)
  int first_x = 0, first_z = 0;  // sample of texel (0, 0)
  int size = 0;              // texels per side (a power of two, at most 512)
  bool dirty = false;        // samples under it changed
  int changed[4] = {0, 0, 0, 0};  // bounds of the changed samples: i0, k0, i1, k1
};

// One ground texture and, on the shader path, its normal and specular companions.
struct GroundTextureSet {
  GLuint colour = 0, normal = 0, specular = 0;
};

struct TerrainRender {
  Renderer* r = nullptr;
  TerrainLod lod;                       // split radii and the frame's split choice
  GroundSchedule schedule;              // which ground textures to draw
  bool settled = false;                 // the settings below are taken
  int method = 0;                       // 1 TexSubImage, 2 CopyTexSubImage, 3 framebuffer objects
  bool shader = false;                  // the "terrain" program lights the ground
  int dim = 128;                        // ground texture side, texels
  bool mipmaps = true;                  // ground mipmaps
  int reduction = 1;                    // finest ring level used
  bool no_vertex_arrays = false;        // --novertexarrays
  int verbosity = 0;
  bool textures_made = false;           // ground textures exist
  std::vector<GroundTextureSet> base;   // per base texture
  GroundTextureSet ring[GROUND_RINGS][GROUND_RING_SIDE * GROUND_RING_SIDE];
  int block_side = 0;                   // shading textures per side
  std::vector<ShadingBlock> blocks;
  int block_cursor = 0;                 // round-robin refresh
  GLuint fbo = 0;                       // framebuffer of method 3
  LightingValues light{};               // the light changed ground is shaded with
  float camera[3] = {0, 0, 0};          // world units
  float direction[3] = {0, 0, -1};      // unit view direction
  bool camera_set = false;
  GroundDecalIndex decals;
  int tick_counter = 0;                 // tics since the last shading refresh
  bool ati_checked = false, ati_workaround = false;
  std::vector<uint8_t> scratch;         // CPU composition
  std::vector<float> batch;             // vertices of the draw batch: x y z s t
  std::vector<uint32_t> batch_index;    // its triangles: three vertices each
};

TerrainRender* terrain_render_of(const Terrain& terrain);

// A shading texture of size x size RGB texels (linear, clamped, no mipmaps).
GLuint terrain_gl_shading_texture(Renderer& r, int size, const uint8_t* texels);
void terrain_gl_shading_upload(GLuint texture, int size, const uint8_t* texels);
// Makes a ground texture (and its companions on the shader path) showing
// the checkerboard of ring level k (-1: a base texture, black).
void terrain_gl_ground_textures(TerrainRender& tr, GroundTextureSet& set, int level);
// Composes the ground a job covers into its textures; false when nothing
// was drawn (an incomplete framebuffer).
bool terrain_gl_compose(TerrainRender& tr, Terrain& t, const SurfaceTable& surfaces, const GroundJob& job,
                        GroundTextureSet& set);
// Composes a piece of ground with the method in use and reads it back (tests).
std::vector<uint8_t> terrain_gl_compose_readback(TerrainRender& tr, Terrain& t, const SurfaceTable& surfaces, int x,
                                                 int z, int cells, int dim);
// Draws the refined mesh with its ground textures.
void terrain_gl_draw(Renderer& r, TerrainRender& tr, Terrain& t, const float camera[3], const float direction[3]);
// Deletes every texture and the framebuffer.
void terrain_gl_release(Renderer& r, TerrainRender& tr);
