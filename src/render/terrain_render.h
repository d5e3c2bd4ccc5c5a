// The terrain as the renderer draws it: the view-dependent mesh
// (terrain_lod.h), the ground textures made at run time from the tiles,
// decals and shading of the ground they cover (ground_schedule.h), the
// shading textures, and the reshading that follows changes of the ground.
//
// The terrain loader reaches this through TerrainRenderHooks (the hooks are
// installed with the track loader's, render_track.h); what it builds lives in
// terrain.render_data and goes with terrain_free. Ground textures are
// composed one of three ways, announced at load:
//   1 TexSubImage       on the CPU, uploaded with glTexSubImage2D
//   2 CopyTexSubImage   drawn in the back buffer and copied into the texture
//   3 framebuffer objects  drawn straight into the texture
// With the shader path (programs in use, a "Shaders/..." method and the
// lighting's "dynamic_lighting") the ground textures hold only tiles and
// decals; normal and specular textures beside them feed the "terrain"
// program, which lights the ground per pixel.
//
// The simulation never calls in here: changed heights reach the renderer
// through the terrain's changed-tile bits, which terrain_update takes.
#pragma once
#include <cstdint>
#include <vector>

struct Renderer;
struct Terrain;
struct TerrainRenderHooks;
struct SurfaceTable;
struct LightingValues;

// The loader's hooks for a renderer: quadtree, framebuffer test, shading
// and ground textures, reshading of a point, release. Also sets the
// smallest size exponent the ground textures can be made for.
void render_terrain_hooks(Renderer& r, TerrainRenderHooks& hooks);

// The light the shading of changed ground is computed with (the track's
// lighting); kept until the next call.
void terrain_render_set_light(Terrain& terrain, const LightingValues& light);
// Where the camera is (world units) and where it looks (unit vector), for
// the windows, the refinement and the culling of this frame.
void terrain_render_set_camera(Terrain& terrain, const float position[3], const float direction[3]);
// A track reset: the whole error update, one shading refresh, the camera
// "none" (every ring window out of reach until a frame with a camera).
void terrain_render_reset(Renderer& r, Terrain& terrain);

// Once per frame before drawing: moves the ring windows to the camera and
// draws the ground textures that are due (every base texture still to be
// drawn, at most one per ring level, and the oldest out-of-date one).
void ground_textures_step(Renderer& r, Terrain& terrain, const SurfaceTable& surfaces);
// Draws the terrain for the camera inside the 3-D view (projection and
// model-view set). Counts ground polygons; moves the frame counter on.
void terrain_draw(Renderer& r, Terrain& terrain);

// After the tics of a frame: takes the terrain's changed tiles (marking
// their shading, shading textures and node errors for redoing), then runs
// terrain_tick once per tic. reshade_delay d: one shading texture is
// refreshed every 2^d tics (0..20).
void terrain_update(Renderer& r, Terrain& terrain, int tics, int reshade_delay);
// One tic: node errors within their budget, and every 2^d tics one dirty
// shading texture refreshed (its ground textures then go out of date).
void terrain_tick(Renderer& r, Terrain& terrain, int reshade_delay);
// Heights changed over height cells x0..x1, z0..z1: shading, shading
// textures and node errors there are redone.
void terrain_region_changed(Terrain& terrain, int x0, int z0, int x1, int z1);

// The editor's changes of the ground that the heights do not show: the
// tiles of tile cells x0..x1, z0..z1 were painted, or decals over the world
// rectangle x0..x1, z0..z1 changed (the decal index is rebuilt before the
// next ground texture is drawn). The ground textures over them are drawn again.
void terrain_ground_changed(Terrain& terrain, int x0, int z0, int x1, int z1);
void terrain_decals_changed(Terrain& terrain, float x0, float z0, float x1, float z1);
// terrain_draw with the base textures alone (the editor's top view).
void terrain_draw_base(Renderer& r, Terrain& terrain);

// "Reshades pending - %d": shading textures waiting for a refresh.
int terrain_reshades_pending(const Terrain& terrain);
// "Terrain texture age - %d": frames since the oldest out-of-date ground texture went out of date.
int terrain_texture_age(const Terrain& terrain);
// The texture rendering method in use (1..3), 0 without render data.
int terrain_render_method(const Terrain& terrain);

// Test access: composes the ground of tile cells (x, z) .. + cells into an
// RGB picture of dim x dim (rows by increasing z) with the method in use,
// reading it back from GL for methods 2 and 3. Empty on failure.
std::vector<uint8_t> terrain_compose_for_test(Renderer& r, Terrain& terrain, const SurfaceTable& surfaces, int x, int z,
                                              int cells, int dim);
// Test access: the mesh tree and the ground texture bookkeeping.
struct TerrainLod;
struct GroundSchedule;
const TerrainLod* terrain_render_lod(const Terrain& terrain);
const GroundSchedule* terrain_render_schedule(const Terrain& terrain);
