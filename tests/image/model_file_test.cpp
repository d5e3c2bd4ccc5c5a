// ".jm" models: formats, bone weights, preparation, CPU skinning,
// environment coordinates and the POV-Ray export.
#include <gtest/gtest.h>

#include <cmath>

#include "gamedata/gd_model.h"
#include "image/model_file.h"
#include "image_fixture.h"

namespace {

struct ModelFiles : ImageFixture {
  bool read(const std::string& text, ModelData& out) {
    put("m.jm", text);
    return model_file_read(vfs, "@m.jm", out);
  }
};

// A unit quad in the xy plane facing +z, u along x, file v along y.
const char* const quad_vertices =
    "0 0 0 0 0 1 0 0\n"
    "1 0 0 0 0 1 1 0\n"
    "1 1 0 0 0 1 1 1\n"
    "0 1 0 0 0 1 0 1\n";

TEST_F(ModelFiles, FormatsAndMaterials) {
  ModelData m;
  ASSERT_TRUE(read(std::string("JM1\n16 0.5 0.1 0.2 0.3 4 2\n") + quad_vertices + "0 1 2\n0 2 3\n" +
                       "-1 0.5 1 1 1 4 2\n" + quad_vertices + "0 1 2 0 2 3\n",
                   m));
  ASSERT_EQ(m.meshes.size(), 2u);
  const MeshData& lit = m.meshes[0];
  EXPECT_EQ(lit.shininess, 16);
  EXPECT_FLOAT_EQ(lit.colour[3], 1);  // alpha only for negative shininess
  EXPECT_FLOAT_EQ(lit.colour[1], 0.2f);
  EXPECT_FLOAT_EQ(lit.texcoords[5], 0);  // v stored as 1 - v: vertex 2 has file v 1
  EXPECT_FLOAT_EQ(m.meshes[1].colour[3], 0.5f);
  EXPECT_TRUE(m.has_reflections);
  EXPECT_EQ(m.bone_count, 0);
  // Tangents point along increasing u (+x).
  EXPECT_NEAR(lit.tangents[0], 1, 1e-6);
  EXPECT_NEAR(lit.tangents[1], 0, 1e-6);
  // Densities: u changes by 1 over the unit edges.
  EXPECT_NEAR(m.density_u, 1, 1e-6);
  EXPECT_NEAR(m.density_v, 1, 1e-6);

  // A plain mesh: "V T", shininess 32, white.
  ASSERT_TRUE(read(std::string("4 2\n") + quad_vertices + "0 1 2\n0 2 3\n", m));
  ASSERT_EQ(m.meshes.size(), 1u);
  EXPECT_EQ(m.meshes[0].shininess, 32);
  EXPECT_FLOAT_EQ(m.meshes[0].colour[0], 1);
  EXPECT_EQ(m.meshes[0].triangle_count, 2);
}

TEST_F(ModelFiles, BadFilesAndBounds) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    size_t meshes;
  } cases[] = {
      {"unknown version", "JM3\n1 1 1 1 1 0 0\n", false, 0},
      {"bone count above 32", "JM2\n33 x\n1 1 1 1 1 0 0\n", false, 0},
      {"negative bone count", "JM2\n-1 x\n1 1 1 1 1 0 0\n", false, 0},
      {"first mesh short", std::string("JM1\n1 1 1 1 1 4 2\n") + quad_vertices + "0 1\n", false, 0},
      {"huge vertex count, no data", "JM1\n1 1 1 1 1 2000000000 1\n", false, 0},
      {"vertex count past the limit", "JM1\n1 1 1 1 1 1048577 0\n", false, 0},
      {"later mesh short ends the model", std::string("JM1\n1 1 1 1 1 4 1\n") + quad_vertices + "0 1 2\n" +
                                              "1 1 1 1 1 4 1\n0 0 0\n",
       true, 1},
      {"not a model at all", "hello", false, 0},
      {"empty", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelData m;
    EXPECT_EQ(read(c.text, m), c.ok);
    EXPECT_EQ(m.meshes.size(), c.meshes);
  }
}

TEST_F(ModelFiles, DegenerateTrianglesAreRemovedAndCounted) {
  ModelData m;
  ASSERT_TRUE(read(std::string("JM1\n1 1 1 1 1 4 5\n") + quad_vertices +
                       "0 1 2\n"      // kept
                       "0 0 2\n"      // two equal indices
                       "0 1 9\n"      // index past the mesh
                       "0 -1 2\n"     // negative index
                       "0 1 1\n",     // no area
                   m));
  EXPECT_EQ(m.meshes[0].triangle_count, 1);
  EXPECT_EQ(m.degenerate_removed, 4);
  EXPECT_TRUE(was_posted("4 degenerate triangles deleted in @m.jm"));
}

// A two-bone file: vertices with the given weights (one line per vertex).
std::string two_bone_model(const std::vector<std::string>& weights) {
  std::string text = "JM2\n2 rig\n16 1 1 1 1 " + std::to_string(weights.size()) + " 0\n";
  for (size_t i = 0; i < weights.size(); ++i)
    text += std::to_string(i) + " 1 0 0 1 0 0.5 0.5 " + weights[i] + "\n";
  return text;
}

TEST_F(ModelFiles, BoneWeightsKeepFourAndSumToOne) {
  ModelData m;
  // Six bones, six positive weights: one warning per mesh, the four kept sum to 1.
  std::string six = "JM2\n6 rig\n16 1 1 1 1 2 0\n"
                     "0 0 0 0 1 0 0 0 0.1 0.2 0.3 0.4 0.5 0.6\n"
                     "1 0 0 0 1 0 0 0 0.6 0.5 0.4 0.3 0.2 0.1\n";
  ASSERT_TRUE(read(six, m));
  const MeshData& mesh = m.meshes[0];
  EXPECT_EQ(mesh.bone_count, 6);
  int warnings = 0;
  for (const std::string& p : posted) warnings += p == "Warning: vertex with more than 4 bone influences in '@m.jm'";
  EXPECT_EQ(warnings, 1);
  for (int v = 0; v < 2; ++v) {
    float sum = 0;
    for (int s = 0; s < 4; ++s) sum += mesh.weights[size_t(4 * v + s)];
    EXPECT_NEAR(sum, 1, 1e-6);
  }
  // Each later weight displaced the smallest slot: vertex 0 ends with bones
  // 4, 5, 2, 3 (0.5 and 0.6 replaced 0.1 and 0.2).
  EXPECT_EQ(std::vector<int32_t>(mesh.bones.begin(), mesh.bones.begin() + 4), (std::vector<int32_t>{4, 5, 2, 3}));
  // Vertex 1: after 0.6 0.5 0.4 0.3, 0.2 displaces 0.3 and 0.1 displaces 0.2,
  // whatever their size.
  EXPECT_EQ(std::vector<int32_t>(mesh.bones.begin() + 4, mesh.bones.end()), (std::vector<int32_t>{0, 1, 2, 5}));
  // No positive weight: a quarter each.
  ASSERT_TRUE(read(two_bone_model({"0 0"}), m));
  EXPECT_EQ(m.meshes[0].weights, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
}

// Bone 0 at rest; bone 1 turned by 90 degrees about z around its centre (1, 0, 0) and moved up by 2.
struct TwoBones {
  float centres[6] = {0, 0, 0, 1, 0, 0};
  float translations[6] = {0, 0, 0, 1, 2, 0};
  // Column order: R = [0 -1 0; 1 0 0; 0 0 1].
  float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  BonePose pose(int count = 2) {
    BonePose p;
    p.count = count;
    p.centres = centres;
    p.translations = translations;
    p.rotations = rotations;
    return p;
  }
};

TEST_F(ModelFiles, CpuSkinningFollowsTheBones) {
  ModelData m;
  // Vertex 0 on bone 1 only, vertex 1 half on each.
  ASSERT_TRUE(read(two_bone_model({"0 1", "1 1"}), m));
  MeshData& mesh = m.meshes[0];
  TwoBones bones;
  ASSERT_TRUE(model_skin_mesh(mesh, bones.pose()));
  // Vertex 0 (0, 1, 0): R ((0,1,0) - (1,0,0)) + (1,2,0) = R(-1,1,0) + (1,2,0) = (-1,-1,0) + (1,2,0).
  EXPECT_NEAR(mesh.positions[0], 0, 1e-6);
  EXPECT_NEAR(mesh.positions[1], 1, 1e-6);
  // Its normal (0, 1, 0) turns to (-1, 0, 0).
  EXPECT_NEAR(mesh.normals[0], -1, 1e-6);
  EXPECT_NEAR(mesh.normals[1], 0, 1e-6);
  // Vertex 1 (1, 1, 0): bone 0 keeps it, bone 1 takes it to R(0,1,0) + (1,2,0) = (0, 2, 0).
  EXPECT_NEAR(mesh.positions[3], 0.5, 1e-6);
  EXPECT_NEAR(mesh.positions[4], 1.5, 1e-6);
  // A pose of another bone count draws the rest pose.
  EXPECT_FALSE(model_skin_mesh(mesh, bones.pose(3)));
  EXPECT_EQ(mesh.positions, mesh.rest_positions);
}

TEST(EnvironmentCoordinates, MapStraightUpToTheCentreAndTheHorizonHalfWay) {
  float out[2];
  const float up[3] = {0, 1, 0};
  env_map_coord(up, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  const float east[3] = {1, 0, 0};
  env_map_coord(east, out);
  EXPECT_NEAR(out[0], 0.75f, 1e-6);  // acos(0) / 2pi = 1/4
  EXPECT_NEAR(out[1], 0.5f, 1e-6);
  // A mesh facing the camera (+z normal, camera at the origin looking down -z
  // from 5 units away) reflects the view straight back: v = (0, 0, 1).
  MeshData mesh;
  mesh.vertex_count = 1;
  mesh.positions = {0, 0, 0};
  mesh.normals = {0, 0, 1};
  float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  float camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<float> tc;
  model_env_coords(mesh, modelview, camera, tc);
  ASSERT_EQ(tc.size(), 2u);
  EXPECT_NEAR(tc[0], 0.5f, 1e-6);
  EXPECT_NEAR(tc[1], 0.75f, 1e-6);
  // A camera turned to look along -x (its z axis is +x in the world) sees that reflection as +x.
  float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  model_env_coords(mesh, modelview, turned, tc);
  EXPECT_NEAR(tc[0], 0.75f, 1e-6);
  EXPECT_NEAR(tc[1], 0.5f, 1e-6);
}

TEST_F(ModelFiles, PovExportWritesMeshBlocks) {
  ModelData m;
  ASSERT_TRUE(read("JM1\n16 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", m));
  VfsFile* f = vfs_open(vfs, "@out.pov", "wb");
  ASSERT_TRUE(model_export_pov(m, f));
  vfs_close(f);
  EXPECT_EQ(read_file(dir.path + "/home/out.pov"),
            "mesh2 {\n\tvertex_vectors {\n\t\t3\n\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
            "\t\t<0.000000,1.000000,0.000000>\n\t}\n\tnormal_vectors {\n\t\t3\n\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>\n\t}\n\tuv_vectors {\n\t\t3\n"
            "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n\t}\n"
            "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n}\n");
  // Two meshes are wrapped in a union.
  m.meshes.push_back(m.meshes[0]);
  f = vfs_open(vfs, "@two.pov", "wb");
  ASSERT_TRUE(model_export_pov(m, f));
  vfs_close(f);
  std::string two = read_file(dir.path + "/home/two.pov");
  EXPECT_EQ(two.substr(0, 16), "union {\nmesh2 {\n");
  EXPECT_EQ(two.substr(two.size() - 4), "}\n}\n");
}

TEST_F(ModelFiles, TheGeneratorsModelsReadBack) {
  GdModel model;
  GdMesh mesh;
  gd_mesh_box(mesh, {0, 1, 0}, {1, 1, 1}, {0, 0, 1, 1});
  model.meshes.push_back(mesh);
  ModelData m;
  ASSERT_TRUE(read(gd_model_text(model), m));
  EXPECT_EQ(m.meshes[0].vertex_count, 24);
  EXPECT_EQ(m.meshes[0].triangle_count, 12);
  EXPECT_EQ(m.degenerate_removed, 0);
}

}  // namespace
