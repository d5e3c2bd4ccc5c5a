/*
 * Connects the track loader to the renderer. The asset hooks send texture and model requests into
 * the renderer's caches, and render_track_hooks fills the loader's table with captureless lambdas
 * that recover the Renderer from a void context pointer. The begin hook raises both cache
 * generations before a track is read, so the later purge keeps only what that load requested
 * again.
 */
#include "render/render_track.h"

#include "render/renderer.h"
#include "render/terrain_render.h"
#include "settings/global_options.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

uint32_t render_asset_texture(Renderer& r, const char* name, int flags, int terrain_method) {
  // Ground textures under the software terrain method become tile image handles; all other
  // requests get texture handles.
  if ((flags & ASSET_TEXTURE_GROUND) && terrain_method == RENDER_TEXTURE_SOFTWARE) return tile_image_load(r, name);
  return texture_load(r, name);
}

uint32_t render_asset_model(Renderer& r, const char* name) { return model_load(r, name); }

bool render_asset_exists(Renderer& r, const char* name) { return r.vfs && name && vfs_exists(*r.vfs, name); }

static Renderer& renderer_of(void* context) { return *static_cast<Renderer*>(context); }

void render_track_hooks(Renderer& r, TrackLoadHooks& h) {
  const GlobalOptions* g = r.options;
  // Without options, the loader's method and detail fields keep the values they already held.
  if (g) {
    h.texture_method = g->texture_method;
    h.detail = g->terrain_error;
    h.shaders = g->use_shaders;
    h.shader_terrain = g->shader_terrain;
  }
  h.lighting.context = &r;
  h.lighting.set_fog = [](void*, const float colour[3], float density) { render_fog_set(colour, density); };
  render_terrain_hooks(r, h.render);
  h.render.texture_memory = [](void* c) { return (unsigned long)renderer_of(c).textures.memory; };
  h.assets_context = &r;
  h.assets_begin = [](void* c) {
    texture_cache_new_generation(renderer_of(c));
    model_cache_new_generation(renderer_of(c));
  };
  h.assets_purge = [](void* c) {
    texture_cache_purge(renderer_of(c), false);
    model_cache_purge(renderer_of(c), false);
  };
}
