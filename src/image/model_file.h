// Model files (".jm", optionally gzip-compressed through the file system):
// reading, preparation (tangents, degenerate triangles, texture densities),
// the skinning and environment-coordinate arithmetic of drawing without
// shader programs, and the POV-Ray export. No GL: the model cache of the
// renderer uploads and draws what this reads, and tools and fuzz targets
// use it as it is.
//
// The first token decides the format. "JM1" / "JM2": a version-2 file
// continues with a bone count B and one word; then meshes follow, each a
// header "shininess alpha r g b V T", V vertices (position, normal, u, v and
// with B > 0 B weights) and T triangles of three vertex indices. Anything
// else: a plain mesh "V T", V vertices and T triangles, shininess 32, white.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Vfs;
struct VfsFile;

enum {
  MODEL_BONES_MAX = 32,              // bones a skinned model may have (the shaders' MAX_BONE)
  MODEL_VERTICES_MAX = 1 << 20,      // vertices of one mesh
  MODEL_TRIANGLES_MAX = 1 << 21,     // triangles of one mesh
  MODEL_INFLUENCES = 4,              // bone influences kept per vertex
};

// Special shininess values.
constexpr float MODEL_SHININESS_REFLECTION = -1.0f;  // environment reflection mesh
constexpr float MODEL_SHININESS_SELF_LIT = -2.0f;    // self-lit mesh, shown in its colour
// Edges shorter than this do not count for the texture densities.
constexpr float MODEL_DENSITY_MIN_EDGE = 0.0625f;

struct MeshData {
  int vertex_count = 0;
  int triangle_count = 0;                // after degenerate removal
  std::vector<float> positions;          // 3 per vertex: what is drawn
  std::vector<float> normals;            // 3 per vertex: what is drawn
  std::vector<float> tangents;           // 3 per vertex: what is drawn (unit, or 0 where undefined)
  std::vector<float> rest_positions;     // skinned meshes: the rest pose (positions is then the posed copy)
  std::vector<float> rest_normals;
  std::vector<float> rest_tangents;
  std::vector<float> texcoords;          // 2 per vertex; v is 1 - v of the file
  std::vector<float> weights;            // skinned: 4 per vertex, summing to 1 (empty slots 0)
  std::vector<int32_t> bones;            // skinned: 4 per vertex, each 0..bone_count-1
  std::vector<uint32_t> triangles;       // 3 vertex indices each, all below vertex_count
  float shininess = 32;                  // or MODEL_SHININESS_REFLECTION / _SELF_LIT
  float colour[4] = {1, 1, 1, 1};        // specular / light / tint colour; alpha from the file when shininess < 0
  int bone_count = 0;                    // bones the weights refer to, 0 unskinned
};

struct ModelData {
  std::vector<MeshData> meshes;  // drawn in order; reflection meshes belong at the end
  bool has_reflections = false;  // a mesh has shininess -1
  int bone_count = 0;            // B of the file (0 unless JM2 with bones)
  float density_u = 0;           // largest |du| per unit edge length over edges longer than 1/16
  float density_v = 0;
  int degenerate_removed = 0;    // triangles dropped as degenerate over the whole file
};

// Reads and prepares a model from an open file; name is used in messages.
// Posts "Warning: vertex with more than 4 bone influences in '%.900s'" once
// per mesh that needs it and "%d degenerate triangles deleted in %.100s"
// when triangles were dropped. False when the file is not a model or its
// first mesh does not read; a later mesh that fails ends the model there.
bool model_file_parse(VfsFile* f, const char* name, ModelData& out);
// The same by file name; false also when the file cannot be opened.
bool model_file_read(Vfs& vfs, const char* name, ModelData& out);

// The pose of a skeleton: per bone the rest-pose centre c, translation t and
// rotation R (9 floats in column order, as the shaders take them); a vertex
// fixed to a bone is drawn at R (p - c) + t.
struct BonePose {
  int count = 0;                    // bones, 0..MODEL_BONES_MAX
  const float* centres = nullptr;   // 3 per bone
  const float* translations = nullptr;  // 3 per bone
  const float* rotations = nullptr; // 9 per bone, column order
};

// Poses a skinned mesh on the CPU from its rest copies: position = sum of
// w (R (p - c) + t), normal and tangent = normalise(sum of w R n), over the
// slots with positive weight: the formula of the skinned shader stages.
// Only when the pose has exactly the mesh's bone count; otherwise the rest
// pose is drawn (returns false).
bool model_skin_mesh(MeshData& mesh, const BonePose& pose);

// Environment-map coordinates of every vertex for the current view, as the
// environment shaders compute them per pixel: the eye-space position e =
// modelview x p and normal n = normalise(normal matrix x normal), v =
// normalise(camera x reflect(e, n)), t = normalise(v.xz) x acos(v.y) / 2pi +
// 0.5. modelview is a GL matrix (16 floats, column order); camera the camera
// rotation (9 floats, row order: columns are the camera axes in the world).
// out receives 2 floats per vertex.
void model_env_coords(const MeshData& mesh, const float modelview[16], const float camera[9], std::vector<float>& out);
// The same mapping for one reflected direction already in world space.
void env_map_coord(const float v[3], float out[2]);

// Writes the model as POV-Ray "mesh2" blocks (in a "union" when it has more
// than one mesh); false when a write fails.
bool model_export_pov(const ModelData& model, VfsFile* f);
