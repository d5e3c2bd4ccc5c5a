// The terrain renderer's GL work: shading and ground textures, their
// composition (TexSubImage, CopyTexSubImage, framebuffer objects) and the
// drawing of the mesh's fans.
#include "render/terrain_gl.h"

#include <algorithm>
#include <cmath>

#include "image/mip_chain.h"
#include "platform/messages.h"
#include "render/renderer.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// Indexes the three targets of a ground texture set in terrain_gl_compose; its loop runs colour,
// normal, specular in this order.
enum ComposeKind { COMPOSE_COLOUR, COMPOSE_NORMAL, COMPOSE_SPECULAR };

void active_unit(Renderer& r, int unit) {
  // Without the multitexture entry point the call does nothing, and every texture call goes to
  // unit 0.
  if (r.gl.ActiveTextureARB) r.gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void clamp_edges() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Whether the ground textures keep mip levels that stay current after each composition.
bool keeps_mipmaps(const TerrainRender& tr) {
  // The copy method relies on GL_GENERATE_MIPMAP_SGIS to rebuild the levels whenever level 0 is
  // copied into. The framebuffer method calls GenerateMipmapEXT in framebuffer_done. The software
  // method uploads every level itself.
  if (!tr.mipmaps) return false;
  if (tr.method == TERRAIN_TEXTURE_COPY) return tr.r->caps.has_generate_mipmap;
  if (tr.method == TERRAIN_TEXTURE_DIRECT) return tr.r->gl.GenerateMipmapEXT != nullptr;
  return true;
}

// Creates one dim x dim RGB ground texture, or returns 0 if the chain cannot be made. For a ring
// level (level >= 0) each odd square of a checkerboard gets the value (1530 - 255 * level) / 6,
// with squares of 64 >> level pixels (at least 1). Level 0 gives 64-pixel squares of 255, and
// level 2 gives 16-pixel squares of 170. Base textures (level < 0) skip the pattern.
GLuint make_ground(TerrainRender& tr, int level, ComposeKind kind) {
  Renderer& r = *tr.r;
  int dim = tr.dim;
  MipChain chain;
  if (!mip_chain_make(chain, dim, dim, 3)) return 0;
  if (level >= 0) {
    int square = std::max(64 >> level, 1);
    uint8_t bright = uint8_t((1530 - 255 * level) / 6);
    for (int y = 0; y < dim; ++y)
      for (int x = 0; x < dim; ++x)
        if (((x / square) + (y / square)) & 1)
          for (int c = 0; c < 3; ++c) chain.data[(size_t(y) * size_t(dim) + size_t(x)) * 3 + size_t(c)] = bright;
  }
  (void)kind;
  mipmaps_build(chain, 0);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  clamp_edges();
  bool mips = keeps_mipmaps(tr);
  // Without kept levels, only level 0 is uploaded and minification uses GL_NEAREST, which needs no
  // other level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Set before the uploads, so the driver regenerates the levels on each later copy into level 0.
  if (mips && tr.method == TERRAIN_TEXTURE_COPY) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
  int levels = mips ? mip_level_count(dim, dim) : 1;
  for (int L = 0; L < levels; ++L) {
    int w, h;
    const uint8_t* p = mip_level(chain, L, &w, &h);
    glTexImage2D(GL_TEXTURE_2D, L, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, p);
    r.textures.memory += size_t(w) * size_t(h) * 3;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // Texture 0 is now bound, so r.bound_texture is set to match.
  r.bound_texture = 0;
  return tex;
}

// --- Composition into the current target (back buffer or framebuffer) ---------

struct Area {
  // A square of cells x cells tile cells starting at (x, z). sx and sy map cell coordinates across
  // it to -1..1: with x 8 and cells 4, cell coordinate 10 maps to -1 + 2 * 2 / 4 = 0 and 12 maps
  // to 1.
  int x, z, cells;
  float sx(float cell_x) const { return -1 + 2 * (cell_x - float(x)) / float(cells); }
  float sy(float cell_z) const { return -1 + 2 * (cell_z - float(z)) / float(cells); }
};

void compose_begin(int dim) {
  glViewport(0, 0, dim, dim);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A frustum of ±0.5 at near distance 0.5 spans ±1 at distance 1. Quads at z = -1 with x and y in
  // -1..1 therefore fill the dim x dim viewport, whose corner is at (0, 0), where CopyTexSubImage
  // and ReadPixels read.
  glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

void compose_end(Renderer& r) {
  // Restores the blending, depth, culling and MODULATE state the passes changed, and leaves
  // texture 0 bound with r.bound_texture matching.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
}

void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  // One quad in the z = -1 plane, with corners counter-clockwise from (x0, y0).
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex3f(x0, y0, -1);
  glTexCoord2f(s1, t0);
  glVertex3f(x1, y0, -1);
  glTexCoord2f(s1, t1);
  glVertex3f(x1, y1, -1);
  glTexCoord2f(s0, t1);
  glVertex3f(x0, y1, -1);
  glEnd();
}

// Every tile cell as a quad with the inner 7/8 of its surface's texture,
// the cells of one surface drawn together.
void compose_tiles(TerrainRender& tr, const Terrain& t, const SurfaceTable& surfaces, const Area& a) {
  // Cells are grouped by surface index first, so each surface texture is bound once per area.
  // Cells outside the terrain, tile values not below the surface count and surfaces whose texture
  // has no GL name are skipped.
  Renderer& r = *tr.r;
  int side = t.tile_side;
  size_t tiles = surfaces.surfaces.size();
  std::vector<std::vector<int>> cells(tiles);
  for (int z = a.z; z < a.z + a.cells; ++z)
    for (int x = a.x; x < a.x + a.cells; ++x) {
      if (x < 0 || z < 0 || x >= side || z >= side) continue;
      size_t tile = t.tiles[size_t(z) * size_t(side) + size_t(x)];
      if (tile < tiles) cells[tile].push_back(z * side + x);
    }
  // DECAL writes the texture colour unchanged.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  std::vector<float>& v = tr.batch;
  for (size_t tile = 0; tile < tiles; ++tile) {
    if (cells[tile].empty()) continue;
    GLuint name = texture_gl_name(r, surfaces.surfaces[tile].texture);
    if (!name) continue;
    glBindTexture(GL_TEXTURE_2D, name);
    ++r.stats.texture_changes;
    v.clear();
    // A cell index is z * side + x and is decoded with % and /. Each corner is five floats in the
    // shared tr.batch: the position at z = -1, then the texture coordinate.
    for (int c : cells[tile]) {
      float x0 = a.sx(float(c % side)), x1 = a.sx(float(c % side + 1));
      float y0 = a.sy(float(c / side)), y1 = a.sy(float(c / side + 1));
      const float q[4][4] = {{x0, y0, 0.0625f, 0.0625f}, {x1, y0, 0.9375f, 0.0625f},
                             {x1, y1, 0.9375f, 0.9375f}, {x0, y1, 0.0625f, 0.9375f}};
      for (const auto& p : q) v.insert(v.end(), {p[0], p[1], -1, p[2], p[3]});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), v.data());
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), v.data() + 3);
    glDrawArrays(GL_QUADS, 0, GLsizei(v.size() / 5));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    r.stats.ground_tiles += int(cells[tile].size());
  }
}

// The decals over the area, each a rectangle turned by its angle; with
// the X1270 work-around a decal larger than 256 goes in E x E pieces.
void compose_decals(TerrainRender& tr, const Terrain& t, const Area& a, ComposeKind kind) {
  // Only the decals that ground_decals_over returns for the area are drawn, each with the texture
  // of the pass's kind. A decal lacking that texture leaves the target unchanged there. Blending
  // by source alpha lays the decals over the tiles.
  Renderer& r = *tr.r;
  const std::vector<Decal>* decals = scenery_terrain_decals(t);
  if (!decals || decals->empty()) return;
  std::vector<int> over = ground_decals_over(tr.decals, *decals, t.tile_size, a.x, a.z, a.cells);
  if (over.empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  for (int i : over) {
    const Decal& d = (*decals)[size_t(i)];
    uint32_t handle = kind == COMPOSE_COLOUR ? d.texture : kind == COMPOSE_NORMAL ? d.normal_map : d.specular_map;
    GLuint name = texture_gl_name(r, handle);
    if (!name) continue;
    glBindTexture(GL_TEXTURE_2D, name);
    ++r.stats.texture_changes;
    int pieces = 1;
    // Pieces double until each is at most 256: a decal of size 600 tries 2 (300 each) and stops at
    // 4 (150 each), giving 4 x 4 quads.
    if (tr.ati_workaround && d.size > 256)
      for (pieces = 2; d.size / float(pieces) > 256; pieces *= 2) {
      }
    float w = d.size, l = d.size * d.aspect;
    glBegin(GL_QUADS);
    for (int pv = 0; pv < pieces; ++pv)
      for (int pu = 0; pu < pieces; ++pu) {
        const float us[4] = {float(pu), float(pu + 1), float(pu + 1), float(pu)};
        const float vs[4] = {float(pv), float(pv), float(pv + 1), float(pv + 1)};
        // u and v run 0..1 over the whole decal. Subtracting 0.5 centres them on (d.x, d.z), so
        // corner u = v = 0 starts half the width and half the length back before the sine and
        // cosine turn it. Dividing by tile_size gives the cell coordinates that sx and sy expect.
        for (int c = 0; c < 4; ++c) {
          float u = us[c] / float(pieces), v = vs[c] / float(pieces);
          float across = (u - 0.5f) * w, along = (v - 0.5f) * l;
          float x = d.x + across * d.cos_angle + along * d.sin_angle;
          float z = d.z - across * d.sin_angle + along * d.cos_angle;
          glTexCoord2f(u, v);
          glVertex3f(a.sx(x / t.tile_size), a.sy(z / t.tile_size), -1);
        }
      }
    glEnd();
    ++r.stats.decals;
  }
  glDisable(GL_BLEND);
}

const ShadingBlock* block_for(const TerrainRender& tr, const Area& a) {
  // Picks the shading block holding the area's corner. Samples run two per cell, so 2 * a.x counts
  // samples, and the index is clamped into the block grid; returns null when there are no blocks.
  if (tr.blocks.empty()) return nullptr;
  int bx = std::clamp(2 * a.x / TERRAIN_SHADING_CORE, 0, tr.block_side - 1);
  int bz = std::clamp(2 * a.z / TERRAIN_SHADING_CORE, 0, tr.block_side - 1);
  return &tr.blocks[size_t(bz) * size_t(tr.block_side) + size_t(bx)];
}

// Texture coordinates of the area's edges in a shading texture: the sample
// at the area's corner lies at the centre of its texel.
void block_coords(const ShadingBlock& b, const Area& a, float out[4]) {
  // Example: size 64, first_x 0, a.x 4 and cells 8 give out[0] = (8 + 0.5) / 64 and out[2] = (24 +
  // 0.5) / 64.
  float size = float(b.size);
  out[0] = (float(2 * a.x - b.first_x) + 0.5f) / size;
  out[1] = (float(2 * a.z - b.first_z) + 0.5f) / size;
  out[2] = (float(2 * (a.x + a.cells) - b.first_x) + 0.5f) / size;
  out[3] = (float(2 * (a.z + a.cells) - b.first_z) + 0.5f) / size;
}

// The shading over the colour: twice the product (DST_COLOR, SRC_COLOR).
void compose_shading(TerrainRender& tr, const Area& a) {
  const ShadingBlock* b = block_for(tr, a);
  if (!b || !b->texture) return;
  float c[4];
  block_coords(*b, a, c);
  glBindTexture(GL_TEXTURE_2D, b->texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  // The blend gives dst * src + src * dst. A shading texel of 0.5 leaves the colour as it was, 1
  // doubles it up to saturation, and 0 makes it black.
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  quad(-1, -1, 1, 1, c[0], c[1], c[2], c[3]);
  glDisable(GL_BLEND);
}

// The normal texture: the base normals of the shading texture, then each
// decal's normal map turned into them by the "terrain_normals" program.
void compose_normals(TerrainRender& tr, const Terrain& t, const Area& a) {
  // The first quad copies the shading texture unchanged as the base normals over the whole area.
  // The texture matrix moves to the middle of c and scales by half its span, so vertex x -1 maps
  // to c[0] and x 1 to c[2]. The matrix is reset and unit 1 emptied afterwards, so later drawing
  // is not shifted.
  Renderer& r = *tr.r;
  const ShadingBlock* b = block_for(tr, a);
  if (!b || !b->texture) return;
  float c[4];
  block_coords(*b, a, c);
  glBindTexture(GL_TEXTURE_2D, b->texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  quad(-1, -1, 1, 1, c[0], c[1], c[2], c[3]);
  // Unit 1 holds the base normals; texture matrix 1 takes a vertex (-1..1) to them.
  active_unit(r, 1);
  glBindTexture(GL_TEXTURE_2D, b->texture);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef((c[0] + c[2]) * 0.5f, (c[1] + c[3]) * 0.5f, 0);
  glScalef((c[2] - c[0]) * 0.5f, (c[3] - c[1]) * 0.5f, 1);
  glMatrixMode(GL_MODELVIEW);
  active_unit(r, 0);
  shader_select(r, SHADER_TERRAIN_NORMALS);
  compose_decals(tr, t, a, COMPOSE_NORMAL);
  shader_select(r, SHADER_NONE);
  active_unit(r, 1);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, 0);
  active_unit(r, 0);
}

// The specular texture: (0, 1, 1), then each decal's specular map.
void compose_specular(TerrainRender& tr, const Terrain& t, const Area& a) {
  // Texturing is off for the flat fill. In terrain_fragment_main, red 0 gives no specular
  // strength, so ground without decals has no highlight.
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 1, 1, 1);
  quad(-1, -1, 1, 1, 0, 0, 1, 1);
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_2D);
  compose_decals(tr, t, a, COMPOSE_SPECULAR);
}

void compose_pass(TerrainRender& tr, const Terrain& t, const SurfaceTable& surfaces, const Area& a, ComposeKind kind) {
  compose_begin(tr.dim);
  if (kind == COMPOSE_COLOUR) {
    compose_tiles(tr, t, surfaces, a);
    compose_decals(tr, t, a, COMPOSE_COLOUR);
    // With programs the shading is not multiplied into the colour; it reaches the terrain stage
    // through the normal texture, which compose_normals builds from the same shading texture.
    if (!tr.shader) compose_shading(tr, a);
  } else if (kind == COMPOSE_NORMAL) {
    compose_normals(tr, t, a);
  } else {
    compose_specular(tr, t, a);
  }
  compose_end(*tr.r);
}

// The CPU picture of an area (TexSubImage method).
void paint_area(TerrainRender& tr, const Terrain& t, const SurfaceTable& surfaces, const Area& a, int dim,
                std::vector<uint8_t>& rgb) {
  // The CPU counterpart of the colour pass: the same tiles and decals, with shading only when
  // there are no programs. It writes dim * dim RGB bytes and adds to the same statistics.
  Renderer& r = *tr.r;
  GroundPaint p;
  p.terrain = &t;
  p.shading = !tr.shader;
  p.tiles.resize(surfaces.surfaces.size());
  for (size_t s = 0; s < surfaces.surfaces.size(); ++s) p.tiles[s] = tile_image_get(r, surfaces.surfaces[s].texture);
  if (const std::vector<Decal>* decals = scenery_terrain_decals(t))
    for (int i : ground_decals_over(tr.decals, *decals, t.tile_size, a.x, a.z, a.cells)) {
      const Decal& d = (*decals)[size_t(i)];
      p.decals.push_back({&d, tile_image_get(r, d.texture)});
    }
  rgb.resize(size_t(dim) * size_t(dim) * 3);
  ground_paint(p, a.x, a.z, a.cells, dim, rgb.data());
  r.stats.ground_tiles += a.cells * a.cells;
  r.stats.decals += int(p.decals.size());
}

// Method 3: draws into a texture through the framebuffer; false when the
// framebuffer is not complete ("Framebuffer error %x").
bool compose_framebuffer(TerrainRender& tr, const Terrain& t, const SurfaceTable& surfaces, const Area& a,
                         ComposeKind kind, GLuint texture) {
  Renderer& r = *tr.r;
  // Attaches level 0 of the texture. On success the framebuffer stays bound, and the caller
  // detaches it.
  r.gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, tr.fbo);
  r.gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  GLenum status = r.gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    message_post("Framebuffer error %x", unsigned(status));
    r.gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
  }
  compose_pass(tr, t, surfaces, a, kind);
  return true;
}

void framebuffer_done(TerrainRender& tr, GLuint texture) {
  Renderer& r = *tr.r;
  // Detaches before unbinding. The levels are regenerated because drawing changed only level 0.
  r.gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  r.gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (texture && keeps_mipmaps(tr)) {
    glBindTexture(GL_TEXTURE_2D, texture);
    r.gl.GenerateMipmapEXT(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

}  // namespace

GLuint terrain_gl_shading_texture(Renderer& r, int size, const uint8_t* texels) {
  // A size x size RGB texture with linear filtering, clamped edges and no mip levels, counted in
  // texture memory.
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  clamp_edges();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  r.textures.memory += size_t(size) * size_t(size) * 3;
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
  return tex;
}

void terrain_gl_shading_upload(GLuint texture, int size, const uint8_t* texels) {
  // Replaces the whole of level 0, so size must be the size the texture was made with.
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, texels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_gl_ground_textures(TerrainRender& tr, GroundTextureSet& set, int level) {
  // The normal and specular textures are made only with programs; otherwise those fields of set
  // keep whatever they held.
  set.colour = make_ground(tr, level, COMPOSE_COLOUR);
  if (tr.shader) {
    set.normal = make_ground(tr, level, COMPOSE_NORMAL);
    set.specular = make_ground(tr, level, COMPOSE_SPECULAR);
  }
}

bool terrain_gl_compose(TerrainRender& tr, Terrain& t, const SurfaceTable& surfaces, const GroundJob& job,
                        GroundTextureSet& set) {
  Renderer& r = *tr.r;
  Area a{job.cell_x, job.cell_z, job.cells};
  int dim = tr.dim;
  // Software method, or no colour texture: with no colour texture it returns false at once;
  // otherwise the area is painted on the CPU and uploaded with TexSubImage, every level when
  // levels are kept. Other methods draw each existing target in colour, normal, specular order. A
  // failing framebuffer skips its target, and the result is true when any target was drawn.
  if (tr.method == TERRAIN_TEXTURE_SOFTWARE || !set.colour) {
    if (!set.colour) return false;
    paint_area(tr, t, surfaces, a, dim, tr.scratch);
    MipChain chain;
    int flags = 0;
    if (!mip_chain_from_pixels(chain, tr.scratch.data(), dim, dim, 3, flags)) return false;
    glBindTexture(GL_TEXTURE_2D, set.colour);
    int levels = keeps_mipmaps(tr) ? mip_level_count(dim, dim) : 1;
    for (int L = 0; L < levels; ++L) {
      int w, h;
      const uint8_t* p = mip_level(chain, L, &w, &h);
      glTexSubImage2D(GL_TEXTURE_2D, L, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, p);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    r.bound_texture = 0;
    return true;
  }
  const GLuint targets[3] = {set.colour, set.normal, set.specular};
  bool drawn = false;
  for (int kind = COMPOSE_COLOUR; kind <= COMPOSE_SPECULAR; ++kind) {
    GLuint texture = targets[kind];
    if (!texture) continue;
    if (tr.method == TERRAIN_TEXTURE_DIRECT) {
      if (!compose_framebuffer(tr, t, surfaces, a, ComposeKind(kind), texture)) continue;
      framebuffer_done(tr, texture);
    } else {
      // Copy method: the pass draws into the current framebuffer at (0, 0), and that dim x dim
      // corner is copied into level 0.
      compose_pass(tr, t, surfaces, a, ComposeKind(kind));
      glBindTexture(GL_TEXTURE_2D, texture);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, dim, dim);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    drawn = true;
  }
  r.bound_texture = 0;
  return drawn;
}

std::vector<uint8_t> terrain_gl_compose_readback(TerrainRender& tr, Terrain& t, const SurfaceTable& surfaces, int x,
                                                 int z, int cells, int dim) {
  Area a{x, z, cells};
  std::vector<uint8_t> rgb;
  // compose_pass reads tr.dim, so it is swapped for dim during the call and restored before
  // returning. The result is empty when the framebuffer method has no framebuffer or it is
  // incomplete.
  int saved = tr.dim;
  tr.dim = dim;
  if (tr.method == TERRAIN_TEXTURE_SOFTWARE) {
    paint_area(tr, t, surfaces, a, dim, rgb);
  } else if (tr.method == TERRAIN_TEXTURE_COPY) {
    compose_pass(tr, t, surfaces, a, COMPOSE_COLOUR);
    rgb.resize(size_t(dim) * size_t(dim) * 3);
    glReadPixels(0, 0, dim, dim, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  } else if (tr.fbo) {
    // A scratch target with only level 0 (hence GL_NEAREST), deleted after the read.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, dim, dim, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (compose_framebuffer(tr, t, surfaces, a, COMPOSE_COLOUR, tex)) {
      rgb.resize(size_t(dim) * size_t(dim) * 3);
      glReadPixels(0, 0, dim, dim, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      tr.r->gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
      tr.r->gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    glDeleteTextures(1, &tex);
  }
  tr.dim = saved;
  return rgb;
}

// --- The mesh --------------------------------------------------------------------

namespace {

// State carried through the void pointer into draw_fan. bound is the colour texture last bound, so
// a change of set shows up as a different colour name.
struct DrawWalk {
  Renderer* r = nullptr;
  TerrainRender* tr = nullptr;
  const Terrain* t = nullptr;
  GLuint bound = 0;
  GroundJob job;
  bool arrays = true;
};

// Draws the batch: each fan's samples once, its triangles by index.
void flush(DrawWalk& w) {
  std::vector<float>& v = w.tr->batch;
  std::vector<uint32_t>& index = w.tr->batch_index;
  // Without triangles the vertices are just dropped. Clearing both vectors makes the next fan's
  // first index start from 0 again.
  if (index.empty()) {
    v.clear();
    return;
  }
  if (w.arrays) {
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), v.data());
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), v.data() + 3);
    glDrawElements(GL_TRIANGLES, GLsizei(index.size()), GL_UNSIGNED_INT, index.data());
  } else {
    glBegin(GL_TRIANGLES);
    for (uint32_t j : index) {
      const float* p = &v[size_t(j) * 5];
      glTexCoord2f(p[3], p[4]);
      glVertex3f(p[0], p[1], p[2]);
    }
    glEnd();
  }
  v.clear();
  index.clear();
}

void bind_set(DrawWalk& w, const GroundTextureSet& set) {
  Renderer& r = *w.r;
  // The normal and specular textures go to units 1 and 2 only with programs. Unit 0 is made active
  // last, so the colour texture and later calls land there.
  if (w.tr->shader) {
    active_unit(r, 2);
    glBindTexture(GL_TEXTURE_2D, set.specular);
    active_unit(r, 1);
    glBindTexture(GL_TEXTURE_2D, set.normal);
    active_unit(r, 0);
  }
  glBindTexture(GL_TEXTURE_2D, set.colour);
  ++r.stats.texture_changes;
  w.bound = set.colour;
}

void draw_fan(void* context, const TerrainFan& f) {
  DrawWalk& w = *static_cast<DrawWalk*>(context);
  TerrainRender& tr = *w.tr;
  const Terrain& t = *w.t;
  // Base sets serve level < 0 and ring sets serve the other levels. A different set ends the batch
  // first, because the batch is drawn with whatever is bound. Texture coordinates count samples,
  // two per cell: with cell_x 4 and cells 8, x 8 gives s 0 and x 24 gives s 1.
  GroundJob job = ground_texture_for_node(tr.schedule, f.k, f.a, f.b);
  const GroundTextureSet& set = job.level < 0 ? tr.base[size_t(job.index)] : tr.ring[job.level][job.index];
  if (set.colour != w.bound) {
    flush(w);
    bind_set(w, set);
  }
  w.job = job;
  float s0 = float(2 * job.cell_x), t0 = float(2 * job.cell_z), inv = 1.0f / float(2 * job.cells);
  int n = t.size;
  std::vector<float>& v = tr.batch;
  // The fan's samples (the closing one is the first around again).
  uint32_t first = uint32_t(v.size() / 5);
  int around = f.count - 2;
  for (int i = 0; i <= around; ++i) {
    int x = f.x[i], z = f.z[i];
    v.insert(v.end(), {float(x) * t.spacing, t.heights[size_t(z) * size_t(n) + size_t(x)], float(z) * t.spacing,
                       (float(x) - s0) * inv, (float(z) - t0) * inv});
  }
  // Every triangle shares the first sample, and the last one wraps to first + 1. With count 6,
  // around is 4, five samples are stored, and the triangles are (0,1,2), (0,2,3), (0,3,4), (0,4,1)
  // after first.
  for (int i = 1; i <= around; ++i)
    tr.batch_index.insert(tr.batch_index.end(), {first, first + uint32_t(i), first + uint32_t(i % around + 1)});
  w.r->stats.ground_polygons += f.count;
}

}  // namespace

void terrain_gl_draw(Renderer& r, TerrainRender& tr, Terrain& t, const float camera[3], const float direction[3]) {
  // Draws nothing without base sets. Fixed function uses DECAL, so the composed colour, with its
  // shading baked in, is shown as it is. With programs the material is made white because
  // terrain_vertex multiplies it with the light, and units 1 and 2 are enabled for each set's
  // maps. The end of the function undoes all of this.
  if (tr.base.empty()) return;
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  if (tr.shader) {
    static const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    shader_select(r, SHADER_TERRAIN);
    for (int unit = 1; unit <= 2; ++unit) {
      active_unit(r, unit);
      glEnable(GL_TEXTURE_2D);
    }
    active_unit(r, 0);
  }
  DrawWalk w;
  w.r = &r;
  w.tr = &tr;
  w.t = &t;
  w.arrays = !tr.no_vertex_arrays;
  if (w.arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // Differs from the sets' colour names, so the first fan binds its set.
  w.bound = ~0u;
  tr.batch.clear();
  tr.batch_index.clear();
  terrain_lod_fans(tr.lod, t, camera, direction, true, draw_fan, &w);
  // The last batch is still pending after the walk.
  flush(w);
  if (w.arrays) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (tr.shader) {
    for (int unit = 2; unit >= 1; --unit) {
      active_unit(r, unit);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
    }
    active_unit(r, 0);
    shader_select(r, SHADER_NONE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void terrain_gl_release(Renderer& r, TerrainRender& tr) {
  // Deletes the ground textures, the shading textures and the framebuffer, zeroing each name so
  // that a second call deletes nothing; the vectors keep their entries.
  auto del = [](GLuint& name) {
    if (name) glDeleteTextures(1, &name);
    name = 0;
  };
  for (GroundTextureSet& s : tr.base) {
    del(s.colour);
    del(s.normal);
    del(s.specular);
  }
  for (auto& level : tr.ring)
    for (GroundTextureSet& s : level) {
      del(s.colour);
      del(s.normal);
      del(s.specular);
    }
  for (ShadingBlock& b : tr.blocks) del(b.texture);
  if (tr.fbo && r.gl.DeleteFramebuffersEXT) r.gl.DeleteFramebuffersEXT(1, &tr.fbo);
  tr.fbo = 0;
  r.bound_texture = 0;
}
