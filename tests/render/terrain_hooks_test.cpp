// The terrain loader with the renderer's hooks, where no GL is needed: a
// terrain too small for the ground textures is refused with a message that
// says so, and the framebuffer method falls back to TexSubImage (with its
// message) when the driver has no framebuffer objects.
#include <gtest/gtest.h>

#include "platform/messages.h"
#include "render/renderer.h"
#include "render/terrain_lod.h"
#include "render/terrain_render.h"
#include "test_util.h"
#include "track/terrain.h"
#include "vfs/vfs.h"

namespace {

struct TerrainHooksFixture : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  Renderer r;  // never initialised: no GL is touched on these paths
  std::vector<std::string> posted;
  void SetUp() override {
    vfs_set_folders(vfs, dir / "home", dir / "game");
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  }
  void TearDown() override { message_set_sink(nullptr, nullptr); }
  // A flat track of size exponent e: heights inline, shading, tile map.
  void make_track(int e) {
    int n = (1 << (e + 1)) + 1;
    std::string hf = std::to_string(e) + " 2.0 0 10 :";
    hf.append(size_t(n) * size_t(n) * 2, '\0');
    write_file(dir / "game/tracks/t/terrain.hf", hf);
    std::string ppm = "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
    ppm.append(size_t(n) * size_t(n) * 3, char(128));
    write_file(dir / "game/tracks/t/shading.ppm", ppm);
    write_file(dir / "game/tracks/t/tilemap", std::string(size_t(1) << (2 * e), '\0'));
  }
  bool load(Terrain& t, int method) {
    TerrainLoadParams p;
    p.folder = "tracks/t";
    p.texture_method = method;
    p.tile_count = 1;
    render_terrain_hooks(r, p.render);
    return terrain_load(t, vfs, p);
  }
  bool was_posted(const std::string& text) const {
    return std::find(posted.begin(), posted.end(), text) != posted.end();
  }
};

}  // namespace

TEST_F(TerrainHooksFixture, ATerrainTooSmallToDrawIsRefused) {
  make_track(6);
  Terrain t;
  EXPECT_FALSE(load(t, TERRAIN_TEXTURE_SOFTWARE));
  EXPECT_TRUE(was_posted("terrain.hf: size exponent 6 is below 7, the smallest that can be drawn")) << posted.size();
  EXPECT_TRUE(was_posted("Bad height field parameters"));
  EXPECT_EQ(t.size, 0);
}

TEST_F(TerrainHooksFixture, WithoutFramebufferObjectsTheGroundIsComposedOnTheCpu) {
  make_track(7);
  r.caps.has_fbo = false;
  Terrain t;
  ASSERT_TRUE(load(t, TERRAIN_TEXTURE_DIRECT));
  EXPECT_TRUE(was_posted("Terrain texture rendering with TexSubImage"));
  EXPECT_EQ(t.texture_method, TERRAIN_TEXTURE_SOFTWARE);
  // The mesh tree was built with the whole error update at load.
  const TerrainLod* lod = terrain_render_lod(t);
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->dirty_count, 0);
  EXPECT_GT(lod->radius2[0], 0);
  terrain_free(t);
  EXPECT_EQ(terrain_render_lod(t), nullptr);
}
