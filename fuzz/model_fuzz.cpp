// Feeds arbitrary bytes to the ".jm" model reader (the first byte may put a
// version line in front), then poses every skinned mesh, computes
// environment coordinates and writes the POV-Ray export, checking what the
// drawing code relies on: indices inside their meshes, bones inside the
// skeleton, weights that sum to one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/model_file.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

// Drops the reader's messages, so malformed models do not flood the fuzzer's output.
static void fuzz_quiet(void*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string game;
  if (game.empty()) {
    char folder[] = "/tmp/lrfuzz-model-XXXXXX";
    if (!mkdtemp(folder)) abort();
    game = folder;
    message_set_sink(fuzz_quiet, nullptr);
  }
  if (size < 1) return 0;
  // The first byte picks a prefix. For example, a first byte of 6 gives 6 % 4 = 2, which puts
  // "JM2\n3 rig\n" in front of the rest of the input.
  static const char* const starts[] = {"", "JM1\n", "JM2\n3 rig\n", "JM2\n32 rig\n"};
  const char* start = starts[data[0] % 4];
  std::string bytes = start + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path = game + "/m.jm";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  Vfs vfs;
  vfs_set_folders(vfs, "", game);
  ModelData model;
  if (model_file_read(vfs, "@m.jm", model)) {
    if (model.meshes.empty() || model.bone_count < 0 || model.bone_count > MODEL_BONES_MAX) abort();
    // The made-up pose gives every bone a zero centre, the same 90-degree turn in the first two
    // axes, and a translation whose second component is the bone's index.
    float centres[3 * MODEL_BONES_MAX] = {}, translations[3 * MODEL_BONES_MAX] = {};
    float rotations[9 * MODEL_BONES_MAX];
    for (int b = 0; b < MODEL_BONES_MAX; ++b) {
      const float turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
      memcpy(rotations + 9 * b, turn, sizeof turn);
      translations[3 * b + 1] = float(b);
    }
    for (MeshData& m : model.meshes) {
      size_t v = size_t(m.vertex_count);
      // Each per-vertex array must hold its fixed number of floats for every vertex, and there
      // must be three indices for each triangle.
      if (m.positions.size() != 3 * v || m.normals.size() != 3 * v || m.tangents.size() != 3 * v ||
          m.texcoords.size() != 2 * v || m.triangles.size() != 3 * size_t(m.triangle_count))
        abort();
      for (uint32_t i : m.triangles)
        if (i >= v) abort();
      if (m.bone_count > 0) {
        if (m.weights.size() != 4 * v || m.bones.size() != 4 * v || m.rest_positions.size() != 3 * v) abort();
        for (size_t k = 0; k < v; ++k) {
          float sum = 0;
          // Each vertex has four bone slots. Each bone must lie in the mesh's range and each
          // weight in [0, 1.0001], and the weights must sum to one within 1e-3.
          for (int s = 0; s < 4; ++s) {
            int32_t bone = m.bones[4 * k + size_t(s)];
            if (bone < 0 || bone >= m.bone_count) abort();
            float w = m.weights[4 * k + size_t(s)];
            if (!(w >= 0 && w <= 1.0001f)) abort();
            sum += w;
          }
          if (std::fabs(sum - 1) > 1e-3f) abort();
        }
        BonePose pose{m.bone_count, centres, translations, rotations};
        if (!model_skin_mesh(m, pose)) abort();
        // A pose with one bone more than the mesh has must be refused.
        pose.count = m.bone_count + 1;
        if (model_skin_mesh(m, pose)) abort();
      }
      // The modelview is an identity turn that moves the model 5 units along negative z, held in
      // elements 12 to 14 in column-major order.
      const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
      const float camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      std::vector<float> tc;
      model_env_coords(m, modelview, camera, tc);
      if (tc.size() != 2 * v) abort();
    }
    // The export goes to /dev/null: only that it completes on the read model matters.
    VfsFile* out = vfs_open_path("/dev/null", "wb");
    model_export_pov(model, out);
    vfs_close(out);
  }
  vfs_shutdown(vfs);
  return 0;
}
