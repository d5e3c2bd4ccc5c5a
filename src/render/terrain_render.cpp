// The terrain renderer's record and its upkeep: the loader's hooks, the
// shading textures and the reshade schedule, the ground texture step and
// the drawing of the mesh.
#include "render/terrain_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/messages.h"
#include "render/ground_paint.h"
#include "render/ground_schedule.h"
#include "render/renderer.h"
#include "render/terrain_gl.h"
#include "render/terrain_lod.h"
#include "settings/global_options.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"

// The renderer's record lives in the terrain's render_data. The functions below that need it
// return early while it is null, which lasts until hook_build_quadtree creates it.
TerrainRender* terrain_render_of(const Terrain& t) { return static_cast<TerrainRender*>(t.render_data); }

namespace {

Renderer& renderer_of(void* context) { return *static_cast<Renderer*>(context); }

// Smallest power of two not below v: 100 gives 128, and any v of 1 or less gives 1.
int pow2_at_least(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// --- Shading -----------------------------------------------------------------

// The colour of point (i, k) from its vertex normal, its shadow and the light.
void shade_point(TerrainRender& tr, Terrain& t, int i, int k) {
  int n = t.size;
  size_t j = size_t(k) * size_t(n) + size_t(i);
  TerrainVec v = terrain_vertex_normal(t, i, k);
  const LightingValues& l = tr.light;
  // Shadow is a byte per sample. A terrain without a shadow array is treated as fully lit.
  float shadow = t.shadows.empty() ? 0 : float(t.shadows[j]);
  float ndl = v.x * l.sun_vector[0] + v.y * l.sun_vector[1] + v.z * l.sun_vector[2];
  // A shadow of 255 removes the sun term entirely, leaving only the ambient. A shadow of 128
  // roughly halves it.
  ndl = std::clamp(ndl, 0.0f, 1.0f) * (1 - shadow / 255);
  // A shading array smaller than the sample grid leaves the colour untouched, but the packed
  // normal below is still refreshed.
  if (t.shading.size() >= 3 * (j + 1))
    for (int c = 0; c < 3; ++c)
      t.shading[3 * j + size_t(c)] =
          uint8_t(std::clamp((ndl * l.sun_color[c] + l.ambient[c]) * 0.5f * 255.0f, 0.0f, 255.0f));
  if (!t.packed_normals.empty()) terrain_pack_normal(t, i, k);
}

// Samples per side of the block area (core plus margins) that a shading texture holds.
int block_first_sample(int b) { return TERRAIN_SHADING_CORE * b - TERRAIN_SHADING_MARGIN; }

// Copies a block's w x w area into RGB texels. Coordinates are clamped to the field, so texels
// past an edge repeat the edge sample. The source is the packed normals on the shader path and the
// shading colours otherwise. A source shorter than the full grid leaves every texel zero.
void block_fill(TerrainRender& tr, const Terrain& t, ShadingBlock& b, std::vector<uint8_t>& texels) {
  int n = t.size, w = b.size;
  texels.assign(size_t(w) * size_t(w) * 3, 0);
  const std::vector<uint8_t>& src = tr.shader ? t.packed_normals : t.shading;
  if (src.size() < size_t(n) * size_t(n) * 3) return;
  for (int z = 0; z < w; ++z) {
    int k = std::clamp(b.first_z + z, 0, n - 1);
    for (int x = 0; x < w; ++x) {
      int i = std::clamp(b.first_x + x, 0, n - 1);
      memcpy(&texels[(size_t(z) * size_t(w) + size_t(x)) * 3], &src[(size_t(k) * size_t(n) + size_t(i)) * 3], 3);
    }
  }
}

void blocks_make(TerrainRender& tr, const Terrain& t, bool textures) {
  // The blocks per side are 2^(s+1)/128 divided by 3, rounded up. For s = 10 that is 2048/128 =
  // 16, then (16 + 2) / 3 = 6, giving 6 x 6 blocks. The value is never below 1.
  int side = ((1 << (t.exponent + 1)) / 128 + 2) / 3;
  side = std::max(side, 1);
  tr.block_side = side;
  // Rebuilding replaces every block. Positions and dirty state start afresh.
  tr.blocks.assign(size_t(side) * size_t(side), ShadingBlock());
  std::vector<uint8_t> texels;
  for (int bz = 0; bz < side; ++bz)
    for (int bx = 0; bx < side; ++bx) {
      ShadingBlock& b = tr.blocks[size_t(bz) * size_t(side) + size_t(bx)];
      b.first_x = block_first_sample(bx);
      b.first_z = block_first_sample(bz);
      // The block width is capped at TERRAIN_SHADING_SIZE and shrinks for blocks reaching the far
      // edge. The texture side is then rounded up to a power of two.
      int wx = std::min(int(TERRAIN_SHADING_SIZE), t.size - b.first_x);
      int wz = std::min(int(TERRAIN_SHADING_SIZE), t.size - b.first_z);
      b.size = pow2_at_least(std::max(wx, wz));
      // Without textures, the blocks still carry their areas so that changes can be tracked
      // against them.
      if (!textures) continue;
      block_fill(tr, t, b, texels);
      b.texture = terrain_gl_shading_texture(*tr.r, b.size, texels.data());
    }
}

// Marks the blocks whose area holds samples i0..i1, k0..k1 dirty and grows
// their changed bounds.
void blocks_mark(TerrainRender& tr, int i0, int k0, int i1, int k1) {
  // The overlap test uses the full TERRAIN_SHADING_SIZE span, margins included, so one change can
  // dirty several neighbouring blocks.
  for (ShadingBlock& b : tr.blocks) {
    int bx1 = b.first_x + TERRAIN_SHADING_SIZE - 1, bz1 = b.first_z + TERRAIN_SHADING_SIZE - 1;
    if (i1 < b.first_x || k1 < b.first_z || i0 > bx1 || k0 > bz1) continue;
    // The first mark on a clean block replaces its changed bounds. Later marks grow them to the
    // union.
    if (!b.dirty) {
      b.dirty = true;
      b.changed[0] = i0;
      b.changed[1] = k0;
      b.changed[2] = i1;
      b.changed[3] = k1;
    } else {
      b.changed[0] = std::min(b.changed[0], i0);
      b.changed[1] = std::min(b.changed[1], k0);
      b.changed[2] = std::max(b.changed[2], i1);
      b.changed[3] = std::max(b.changed[3], k1);
    }
  }
}

// Recomputes a block's dirty samples, uploads it, and puts the ground
// textures over its changed ground out of date.
void block_refresh(TerrainRender& tr, Terrain& t, ShadingBlock& b) {
  int n = t.size;
  int i0 = std::max(b.first_x, 0), k0 = std::max(b.first_z, 0);
  // The area uses b.size, the power-of-two texture side, clipped to the field. It can therefore
  // cover samples beyond TERRAIN_SHADING_SIZE.
  int i1 = std::min(b.first_x + b.size, n) - 1, k1 = std::min(b.first_z + b.size, n) - 1;
  if (!t.reshade.empty())
    for (int k = k0; k <= k1; ++k)
      for (int i = i0; i <= i1; ++i) {
        size_t j = size_t(k) * size_t(n) + size_t(i);
        if (!terrain_bit(t.reshade, j)) continue;
        shade_point(tr, t, i, k);
        // Clearing the bit means a neighbouring block sharing this sample will not shade it again.
        // That block's fill simply reads the colour already updated here.
        terrain_bit_clear(t.reshade, j);
      }
  if (b.texture) {
    std::vector<uint8_t> texels;
    block_fill(tr, t, b, texels);
    terrain_gl_shading_upload(b.texture, b.size, texels.data());
  }
  // Tile cells whose texels use the changed samples.
  int last = t.tile_side - 1;
  // Tile cells are two samples wide. The low bound steps back one sample first: changed samples
  // 10..13 stamp tiles (9 >> 1) = 4 through 13 >> 1 = 6. Results outside 0..last are clamped.
  ground_schedule_stamp(tr.schedule, std::clamp((b.changed[0] - 1) >> 1, 0, last),
                        std::clamp((b.changed[1] - 1) >> 1, 0, last), std::clamp(b.changed[2] >> 1, 0, last),
                        std::clamp(b.changed[3] >> 1, 0, last));
  b.dirty = false;
}

void refresh_one_block(TerrainRender& tr, Terrain& t) {
  size_t count = tr.blocks.size();
  // Blocks are visited round robin from block_cursor, and only the first dirty one is refreshed.
  // The cursor then moves past it, so blocks take turns. With no blocks the loop never runs, and
  // no modulo by zero happens.
  for (size_t step = 0; step < count; ++step) {
    size_t j = (size_t(tr.block_cursor) + step) % count;
    if (!tr.blocks[j].dirty) continue;
    block_refresh(tr, t, tr.blocks[j]);
    tr.block_cursor = int((j + 1) % count);
    return;
  }
}

// --- Ground textures -----------------------------------------------------------

void textures_make(TerrainRender& tr, const Terrain& t) {
  // Runs once per record. It makes shading blocks without textures if none exist, so later change
  // marks have blocks to land in.
  if (tr.textures_made) return;
  tr.textures_made = true;
  if (tr.blocks.empty()) blocks_make(tr, t, false);
  ground_schedule_init(tr.schedule, t.exponent, tr.reduction);
  tr.base.assign(tr.schedule.base_state.size(), GroundTextureSet());
  // Level -1 marks a base texture set, matching the negative level that textures_of maps to
  // tr.base.
  for (GroundTextureSet& s : tr.base) terrain_gl_ground_textures(tr, s, -1);
  for (int k = 0; k < GROUND_RINGS; ++k)
    for (GroundTextureSet& s : tr.ring[k]) terrain_gl_ground_textures(tr, s, k);
}

GroundTextureSet& textures_of(TerrainRender& tr, const GroundJob& j) {
  return j.level < 0 ? tr.base[size_t(j.index)] : tr.ring[j.level][j.index];
}

void decal_index_update(TerrainRender& tr, const Terrain& t) {
  const std::vector<Decal>* decals = scenery_terrain_decals(t);
  size_t count = decals ? decals->size() : 0;
  // The index is rebuilt when it was never built or has been zeroed (side 0, as
  // terrain_decals_changed does), or when the decal count changes.
  if (tr.decals.side != 0 && tr.decals.decal_count == count) return;
  // An empty static list stands in when the scenery has no decals.
  static const std::vector<Decal> none;
  ground_decal_index_build(tr.decals, decals ? *decals : none, t.tile_side, t.tile_size);
}

// --- Hooks -----------------------------------------------------------------------

void hook_build_quadtree(void* c, Terrain& t) {
  Renderer& r = renderer_of(c);
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) {
    // A record that already exists is reused, and only its renderer, light and tree are reset.
    tr = new TerrainRender;
    t.render_data = tr;
  }
  tr->r = &r;
  tr->light = lighting_default_values();
  lighting_finish_values(tr->light);
  // A terrain detail of 0 or less falls back to the lowest allowed error threshold. This keeps the
  // threshold above zero, as terrain_lod_init requires.
  terrain_lod_init(tr->lod, t, t.detail > 0 ? t.detail : GLOBAL_TERRAIN_ERROR_MIN);
  // A budget of -1 runs the error update to completion, so every split radius is valid before the
  // first frame.
  terrain_errors_update(tr->lod, t, -1);
}

bool hook_framebuffer_ready(void* c, Terrain& t) {
  Renderer& r = renderer_of(c);
  TerrainRender* tr = terrain_render_of(t);
  if (!tr || !r.caps.has_fbo || !r.gl.GenFramebuffersEXT) return false;
  // The framebuffer name is generated once and reused. Success means the name came back nonzero.
  if (!tr->fbo) r.gl.GenFramebuffersEXT(1, &tr->fbo);
  return tr->fbo != 0;
}

// The settings a terrain's textures are made with, once its method is known.
void settle(TerrainRender& tr, const Terrain& t) {
  // Runs once per record, so later option changes are not picked up.
  if (tr.settled) return;
  tr.settled = true;
  const GlobalOptions* g = tr.r->options;
  // A method of 0 falls back to the software method.
  tr.method = t.texture_method ? t.texture_method : TERRAIN_TEXTURE_SOFTWARE;
  tr.shader = t.shader_drawing && g && g->use_shaders;
  tr.dim = g ? g->ground_texture_dim : 128;
  if (t.ground_texture_limit > 0) tr.dim = std::min(tr.dim, t.ground_texture_limit);
  // Without options the dimension is 128. It is capped by the terrain's limit when one is set,
  // then clamped to 32..1024, so an option of 2048 with no limit gives 1024.
  tr.dim = std::clamp(tr.dim, 32, 1024);
  tr.mipmaps = g ? g->ground_mipmaps : true;
  tr.reduction = g ? g->ground_texture_reduction : 1;
  tr.no_vertex_arrays = g && g->no_vertex_arrays;
  tr.verbosity = tr.r->verbosity;
}

void hook_low_detail_textures(void* c, Terrain& t) {
  Renderer& r = renderer_of(c);
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  tr->r = &r;
  settle(*tr, t);
  // The blocks are rebuilt with textures, replacing any made earlier without them.
  blocks_make(*tr, t, true);
  if (r.verbosity > 0)
    log_message("%dx%d low detail textures needed for %dx%d field\n", tr->block_side, tr->block_side, t.size, t.size);
}

void hook_lod_textures(void* c, Terrain& t) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  tr->r = &renderer_of(c);
  settle(*tr, t);
  textures_make(*tr, t);
}

void hook_reshade_point(void*, Terrain& t, int i, int k) {
  if (TerrainRender* tr = terrain_render_of(t)) shade_point(*tr, t, i, k);
}

void hook_release(void* c, Terrain& t) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  Renderer& r = renderer_of(c);
  // GL objects are released only while the renderer is ready. The record itself is always deleted
  // and the pointer cleared, so later calls see null.
  if (r.ready) terrain_gl_release(r, *tr);
  delete tr;
  t.render_data = nullptr;
}

}  // namespace

void render_terrain_hooks(Renderer& r, TerrainRenderHooks& h) {
  h.context = &r;
  h.min_exponent = GROUND_EXPONENT_MIN;
  h.build_quadtree = hook_build_quadtree;
  h.framebuffer_ready = hook_framebuffer_ready;
  h.low_detail_textures = hook_low_detail_textures;
  h.lod_textures = hook_lod_textures;
  h.reshade_point = hook_reshade_point;
  h.release = hook_release;
}

void terrain_render_set_light(Terrain& t, const LightingValues& light) {
  if (TerrainRender* tr = terrain_render_of(t)) tr->light = light;
}

void terrain_render_set_camera(Terrain& t, const float position[3], const float direction[3]) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  for (int k = 0; k < 3; ++k) {
    tr->camera[k] = position[k];
    tr->direction[k] = direction[k];
  }
  tr->camera_set = true;
}

void terrain_render_reset(Renderer& r, Terrain& t) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  tr->r = &r;
  settle(*tr, t);
  textures_make(*tr, t);
  terrain_errors_update(tr->lod, t, -1);
  // Only one shading block is refreshed here. Others still dirty wait for terrain_tick.
  refresh_one_block(*tr, t);
  tr->camera_set = false;
  tr->schedule.camera_x = tr->schedule.camera_z = GROUND_CAMERA_NONE;
}

void ground_textures_step(Renderer& r, Terrain& t, const SurfaceTable& surfaces) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr || t.size == 0) return;
  tr->r = &r;
  settle(*tr, t);
  textures_make(*tr, t);
  decal_index_update(*tr, t);
  // The renderer string is checked only on the first step for this record.
  if (!tr->ati_checked) {
    tr->ati_checked = true;
    if (r.caps.renderer.find("ATI Radeon X1270") != std::string::npos) {
      log_message("Working around ATI Radeon X1270 bug\n");
      tr->ati_workaround = true;
    }
  }
  // The camera's world position becomes sample coordinates. Floor keeps negative positions on the
  // lower sample. Without a camera, the ring windows stay where they are.
  if (tr->camera_set)
    ground_schedule_move(tr->schedule, int(std::floor(tr->camera[0] * t.inv_spacing)),
                         int(std::floor(tr->camera[2] * t.inv_spacing)));
  std::vector<GroundJob> jobs = ground_schedule_jobs(tr->schedule);
  for (const GroundJob& job : jobs) {
    // Each job is composed into its texture set and then reported done to the schedule.
    terrain_gl_compose(*tr, t, surfaces, job, textures_of(*tr, job));
    ground_schedule_done(tr->schedule, job);
  }
}

void terrain_draw(Renderer& r, Terrain& t) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr || t.size == 0 || !tr->textures_made) return;
  TerrainLod& lod = tr->lod;
  terrain_lod_clear_split(lod);
  int field = 1 << (t.exponent + 1);
  // Every node wider than 64 cells is forced split, so no leaf is more than 64 cells per side.
  terrain_lod_force(lod, 0, 0, field, field, 64);
  const GroundSchedule& g = tr->schedule;
  // For each ring level from the reduction up, nodes inside that level's window are forced down to
  // the texture's width. Level 0 gives 2 cells and level 3 gives 16. Window origins count
  // textures, hence the multiplication by cells.
  if (g.reduction < GROUND_RINGS && g.camera_x != GROUND_CAMERA_NONE)
    for (int k = g.reduction; k < GROUND_RINGS; ++k) {
      int cells = 2 << k;  // height cells per level-k texture
      const GroundRing& ring = g.rings[k];
      terrain_lod_force(lod, ring.origin_x * cells, ring.origin_z * cells, (ring.origin_x + GROUND_RING_SIDE) * cells,
                        (ring.origin_z + GROUND_RING_SIDE) * cells, cells);
    }
  float cam[3] = {tr->camera[0], tr->camera[1], tr->camera[2]};
  float dir[3] = {tr->direction[0], tr->direction[1], tr->direction[2]};
  // With no camera set, the view looks straight down from 10 units above the highest point over
  // the field's centre.
  if (!tr->camera_set) {
    cam[0] = cam[2] = t.extent * 0.5f;
    cam[1] = t.max_height + 10;
    dir[0] = dir[2] = 0;
    dir[1] = -1;
  }
  terrain_lod_refine(lod, cam[0], cam[2]);
  terrain_gl_draw(r, *tr, t, cam, dir);
  ground_schedule_next_frame(tr->schedule);
}

void terrain_update(Renderer& r, Terrain& t, int tics, int reshade_delay) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  std::vector<int> tiles;
  if (terrain_take_changed_tiles(t, tiles) > 0)
    for (int tile : tiles) {
      // A tile index is row * tile_side + column, and a tile spans two height cells. With
      // tile_side 4, tile 5 is column 1, row 1, which marks samples 2..4 by 2..4.
      int c = tile % t.tile_side, row = tile / t.tile_side;
      terrain_region_changed(t, 2 * c, 2 * row, 2 * c + 2, 2 * row + 2);
    }
  for (int i = 0; i < tics; ++i) terrain_tick(r, t, reshade_delay);
}

void terrain_tick(Renderer& r, Terrain& t, int reshade_delay) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  tr->r = &r;
  terrain_errors_update(tr->lod, t, TERRAIN_LOD_TIC_BUDGET);
  // The period is 2^d with d clamped to 0..20. The counter runs 0..period-1, so d = 2 refreshes on
  // every fourth tic and d = 0 on every tic.
  int period = 1 << std::clamp(reshade_delay, 0, 20);
  if (tr->tick_counter >= period - 1) {
    tr->tick_counter = 0;
    settle(*tr, t);
    textures_make(*tr, t);
    refresh_one_block(*tr, t);
  } else {
    ++tr->tick_counter;
  }
}

void terrain_region_changed(Terrain& t, int x0, int z0, int x1, int z1) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr || t.size == 0) return;
  int n = t.size;
  // The bounds are clamped into the sample range 0..n-1 before the reshade bits, blocks and tree
  // nodes are marked.
  x0 = std::clamp(std::min(x0, x1), 0, n - 1);
  x1 = std::clamp(std::max(x0, x1), 0, n - 1);
  z0 = std::clamp(std::min(z0, z1), 0, n - 1);
  z1 = std::clamp(std::max(z0, z1), 0, n - 1);
  if (!t.reshade.empty())
    for (int k = z0; k <= z1; ++k)
      for (int i = x0; i <= x1; ++i) terrain_bit_set(t.reshade, size_t(k) * size_t(n) + size_t(i));
  // Blocks are made without textures if none exist yet, so the marks have somewhere to go.
  if (tr->blocks.empty()) blocks_make(*tr, t, false);
  blocks_mark(*tr, x0, z0, x1, z1);
  terrain_lod_mark_samples(tr->lod, x0, z0, x1, z1);
}

void terrain_ground_changed(Terrain& t, int x0, int z0, int x1, int z1) {
  TerrainRender* tr = terrain_render_of(t);
  // Nothing is stamped until the ground textures exist.
  if (!tr || !tr->textures_made || t.tile_side <= 0) return;
  int last = t.tile_side - 1;
  ground_schedule_stamp(tr->schedule, std::clamp(std::min(x0, x1), 0, last), std::clamp(std::min(z0, z1), 0, last),
                        std::clamp(std::max(x0, x1), 0, last), std::clamp(std::max(z0, z1), 0, last));
}

void terrain_decals_changed(Terrain& t, float x0, float z0, float x1, float z1) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr || !(t.tile_size > 0)) return;
  tr->decals.side = 0;  // rebuilt before the next ground texture is drawn
  // A world coordinate becomes a tile cell by floor(w / tile_size), held within -1..tile_side.
  // With a tile size of 8, 20 gives cell 2. terrain_ground_changed then clamps it to 0..last.
  auto cell = [&](float w) {
    double c = std::floor(double(w) / t.tile_size);
    return int(std::clamp(c, -1.0, double(t.tile_side)));
  };
  terrain_ground_changed(t, cell(x0), cell(z0), cell(x1), cell(z1));
}

void terrain_draw_base(Renderer& r, Terrain& t) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return;
  int keep = tr->schedule.reduction;
  // With the reduction at GROUND_RINGS, the ring loop in terrain_draw does not run. The caller's
  // reduction is restored afterwards.
  tr->schedule.reduction = GROUND_RINGS;
  terrain_draw(r, t);
  tr->schedule.reduction = keep;
}

int terrain_reshades_pending(const Terrain& t) {
  const TerrainRender* tr = terrain_render_of(t);
  if (!tr) return 0;
  int n = 0;
  // Counts dirty blocks, not dirty samples.
  for (const ShadingBlock& b : tr->blocks) n += b.dirty ? 1 : 0;
  return n;
}

int terrain_texture_age(const Terrain& t) {
  const TerrainRender* tr = terrain_render_of(t);
  return tr ? ground_schedule_age(tr->schedule) : 0;
}

int terrain_render_method(const Terrain& t) {
  const TerrainRender* tr = terrain_render_of(t);
  // Before settle has set a method, the terrain's announced method is reported.
  return tr ? (tr->method ? tr->method : t.texture_method) : 0;
}

const TerrainLod* terrain_render_lod(const Terrain& t) {
  const TerrainRender* tr = terrain_render_of(t);
  return tr ? &tr->lod : nullptr;
}

const GroundSchedule* terrain_render_schedule(const Terrain& t) {
  const TerrainRender* tr = terrain_render_of(t);
  return tr ? &tr->schedule : nullptr;
}

std::vector<uint8_t> terrain_compose_for_test(Renderer& r, Terrain& t, const SurfaceTable& surfaces, int x, int z,
                                              int cells, int dim) {
  TerrainRender* tr = terrain_render_of(t);
  if (!tr) return {};
  tr->r = &r;
  // Uses the same setup as ground_textures_step, so a test can compose before any frame has been
  // drawn.
  settle(*tr, t);
  textures_make(*tr, t);
  decal_index_update(*tr, t);
  return terrain_gl_compose_readback(*tr, t, surfaces, x, z, cells, dim);
}
