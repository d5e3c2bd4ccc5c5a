// The seven shader programs (GLSL 1.10 through the ARB shader objects):
// built once at start-up, all or nothing, with their uniform locations
// cached; the current program; the environment and bone uniforms; and the
// material binding that picks the program for a base texture and its maps.
#pragma once
#include "render/gl_ext.h"
#include "render/texture_cache.h"

struct Renderer;
struct BonePose;

enum ShaderSlot {
  SHADER_NONE = 0,             // fixed function
  SHADER_LIT = 1,              // "lit": per-pixel Phong and fog, optionally skinned
  SHADER_ENV = 2,              // "env": environment lookup, optionally skinned
  SHADER_NORM_LIT = 3,         // "norm_lit": normal-mapped Phong (nmap on unit 1)
  SHADER_NORM_ENV = 4,         // "norm_env": normal-mapped environment lookup (nmap on unit 1)
  SHADER_NORM_SPEC_LIT = 5,    // "norm_spec_lit": normal and specular maps (units 1 and 2)
  SHADER_TERRAIN_NORMALS = 6,  // "terrain_normals": builds a ground normal map (base on unit 1)
  SHADER_TERRAIN = 7,          // "terrain": terrain shading from a normal map (units 1 and 2)
  SHADER_SLOTS = 8,
};

struct ShaderProgram {
  GLhandleARB program = 0, vertex = 0, fragment = 0;  // 0 when absent
  GLint nbones = -1, bone_c = -1, bone_t = -1, bone_r = -1;  // cached locations, -1 until looked up
  bool bones_looked_up = false;  // the four bone locations were asked for
};

struct ShaderTable {
  ShaderProgram slot[SHADER_SLOTS];  // slot 0 stays empty
  GLint envmat[2] = {-1, -1};        // "envmat" of slots 2 and 4, -1 until looked up
  int current = 0;                   // the slot in use
};

// The program's name in messages ("lit", "env", ...; "none" for slot 0).
const char* shader_slot_name(int slot);
// The GLSL sources of a slot (1..7); null for any other slot.
const char* shader_vertex_source(int slot);
const char* shader_fragment_source(int slot);

// Builds slots 1..7 in order and binds their samplers; true only when every
// one compiled and linked. Any failure deletes them all. False at once
// without the vertex and fragment shader extensions.
bool shaders_init(Renderer& r);
// Compiles and links one program; a driver log is logged as "%s for %s:\n%s\n"
// ("vertex shader status", "fragment shader status", "link status").
bool shader_program_build(Renderer& r, ShaderProgram& out, const char* vertex_source, const char* fragment_source,
                          const char* name);
// Detaches and deletes every shader and program; slot 0 becomes current.
void shaders_destroy_all(Renderer& r);
// Makes a slot current; slots outside 0..7 and the current slot do nothing.
// Each switch counts in the frame's shader_changes.
void shader_select(Renderer& r, int slot);
// The program of slots 1..7 (0 when not built); 0 for any other value.
GLhandleARB shader_program_handle(const Renderer& r, int slot);
// Sets a sampler uniform of a slot to a texture unit (switching to the slot
// and back to slot 0, both counted).
void shader_bind_sampler(Renderer& r, int slot, const char* uniform, int unit);
// Uploads the camera rotation (9 floats, row order) as "envmat" of slots 2
// and 4, then returns to slot 0. Nothing without programs.
void shader_set_envmat(Renderer& r, const float rotation[9]);
// Uploads a bone pose to the current slot (only slots 1..7): nbones, and
// with bones bone_c, bone_t and bone_r. A count of 0 draws rigidly.
void shader_set_bones(Renderer& r, const BonePose& pose);
// Binds a material: without programs only the base texture on unit 0. With
// them: no normal map selects slot 1 (units 1 and 2 off); normal and
// specular maps go to units 1 and 2 with slot 5; a normal map alone to unit
// 1 with slot 3. Ends with unit 0 active and the base texture bound there
// (a white texture when the base is 0 and programs are in use).
void material_bind(Renderer& r, TextureHandle base, TextureHandle normal_map, TextureHandle specular_map);
