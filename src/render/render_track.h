// What the track loader asks of the renderer: its texture and model hooks
// (TrackAssets), the fog, the texture-memory count, and the generations that
// let a track load delete what the new track no longer uses.
#pragma once
#include <cstdint>

struct Renderer;
struct TrackLoadHooks;

// A texture asked for by track data: with ASSET_TEXTURE_GROUND and the
// software terrain method (1) a tile image handle, else a texture handle.
uint32_t render_asset_texture(Renderer& r, const char* name, int flags, int terrain_method);
uint32_t render_asset_model(Renderer& r, const char* name);
// Whether a file can be opened.
bool render_asset_exists(Renderer& r, const char* name);

// Fills the loader's hooks that belong to the renderer, with context r:
// texture method, detail, programs and shader terrain from the options,
// the fog, the texture-memory count, the start of a new generation before a
// track's files are read and the purge after its riders are built. The
// caller adds its own asset hooks (they need the terrain's texture method
// and the collision shapes, which the renderer does not hold).
void render_track_hooks(Renderer& r, TrackLoadHooks& hooks);
