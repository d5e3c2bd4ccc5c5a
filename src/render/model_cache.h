// The model cache: ".jm" models read once per name (image/model_file.h),
// prepared for drawing (display lists, or arrays where the CPU changes them
// each frame), with their level-of-detail variants, purged by generation
// like textures. Callers hold handles (index plus generation, 0 = none).
// Drawing: the lit pass (self-lit meshes unshaded), the reflection pass,
// plain and wire-frame meshes for the editor, the POV-Ray export. Skinning
// runs in the shaders when programs are in use, else on the CPU with the
// same formula. Textures are not part of a model: bind them first
// (material_bind).
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/model_file.h"

struct Renderer;
struct VfsFile;

using ModelHandle = uint32_t;  // 0 = none

// A model ready to draw: its data and one display list per mesh (0 where the
// mesh is drawn from its arrays).
struct ModelMeshes {
  ModelData data;
  std::vector<GLuint> lists;  // per mesh
};

struct ModelLod {
  float switch_distance = 0;  // 2^N for a "_lodN" variant
  ModelMeshes model;
};

struct ModelRecord {
  bool used = false;
  uint16_t serial = 1;       // raised whenever the slot is emptied
  std::string name;          // as requested
  int generation = 0;        // model generation at load (0: permanent)
  ModelMeshes model;         // full detail
  std::vector<ModelLod> lods;  // variants by switch distance, ascending
};

struct ModelCache {
  std::vector<ModelRecord> records;  // slots; empty slots are reused
  int generation = 0;                // model_generation: raised before each track load
  std::vector<float> scratch;        // environment coordinates of the mesh being drawn
  float reflection_alpha = 1;        // alpha of the reflection pass's colour (a fading ghost's opacity)
};

// Cached load; a name beginning with "@" also loads every "_lodN" variant
// the file index lists beside it ("@stand.jm": "stand_lod1.jm",
// "stand_lod3.jm.gz" at distances 2 and 8). 0 when the file cannot be read.
ModelHandle model_load(Renderer& r, const char* name);
bool model_is_valid(const Renderer& r, ModelHandle handle);
// The name a model was loaded under ("" for an invalid handle).
const char* model_name(const Renderer& r, ModelHandle handle);
// The data of a handle (full detail), or none.
const ModelData* model_data(const Renderer& r, ModelHandle handle);
// The switch distances of a model's variants, ascending.
std::vector<float> model_lod_distances(const Renderer& r, ModelHandle handle);
// The variant drawn at a position for the current view: 0 the full model,
// k the k-th variant.
int model_lod_choose(const Renderer& r, ModelHandle handle, const float position[3]);

// The lit pass at the current model-view: variant choice from position,
// the bone pose uploaded (or applied on the CPU), meshes in order up to the
// first reflection mesh. A pose whose bone count differs from the model's
// draws the rest pose on both paths.
void model_draw_lit(Renderer& r, ModelHandle handle, const float position[3], const BonePose& pose);
// The same for models without bones.
void model_draw_static(Renderer& r, ModelHandle handle, const float position[3]);
// The reflection pass: every reflection mesh in colour x alpha; the caller
// sets blending, binds the environment image and selects slot 2 or 4.
void model_draw_reflections(Renderer& r, ModelHandle handle, const float position[3], const BonePose& pose);
// Whether reflections are on and the model has reflection meshes.
bool model_has_reflections(const Renderer& r, ModelHandle handle);
// One mesh as it is (no material, no variant), for the editor.
void model_draw_mesh_plain(Renderer& r, ModelHandle handle, int mesh);
// Every triangle of every mesh as a line loop.
void model_draw_wire(Renderer& r, ModelHandle handle);
// POV-Ray "mesh2" text of the full model; false when writing failed.
bool model_export(const Renderer& r, ModelHandle handle, VfsFile* f);

// A track load begins: the model generation rises.
void model_cache_new_generation(Renderer& r);
// Deletes models of older generations ("deleting model %.900s" at verbosity
// above 0), or every model.
void model_cache_purge(Renderer& r, bool everything);
int model_cache_count(const Renderer& r);
