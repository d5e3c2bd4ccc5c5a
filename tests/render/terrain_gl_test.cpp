// Ground textures on a real GL context: the three composition methods
// (TexSubImage on the CPU, CopyTexSubImage through the back buffer,
// framebuffer objects) compose the same picture of tiles, a decal and the
// shading, within what their filtering differs by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gamedata/gd_image.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "render/billboards.h"
#include "render/renderer.h"
#include "render/terrain_render.h"
#include "settings/global_options.h"
#include "terrain_fixture.h"
#include "test_util.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "vfs/vfs.h"

namespace {

std::string png_of(const GdImage& im) {
  GdBytes bytes;
  EXPECT_TRUE(gd_image_png(im, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// A tile: a gentle gradient of a base colour with a darker band, 64 x 64.
GdImage tile_image(int r, int g, int b) {
  GdImage im;
  gd_image_make(im, 64, 64, 3, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = gd_image_pixel(im, x, y);
      int shade = (x + y) / 4 - ((y / 16) % 2 ? 20 : 0);
      p[0] = uint8_t(std::clamp(r + shade, 0, 255));
      p[1] = uint8_t(std::clamp(g + shade, 0, 255));
      p[2] = uint8_t(std::clamp(b + shade, 0, 255));
    }
  return im;
}

// A decal: an opaque yellow disc fading out at its rim.
GdImage decal_image() {
  GdImage im;
  gd_image_make(im, 32, 32, 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      unsigned char* p = gd_image_pixel(im, x, y);
      double d = std::hypot(x - 15.5, y - 15.5);
      p[0] = 240, p[1] = 220, p[2] = 40;
      p[3] = uint8_t(std::clamp((14 - d) * 100, 0.0, 255.0));
    }
  return im;
}

struct TerrainGlFixture : ::testing::Test {
  Window* w = nullptr;
  Drawable d;
  TempDir dir;
  Vfs vfs;
  GlobalOptions options;
  Renderer r;
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    w = window_open("Loamrun terrain test", 200, 150, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 100 && !frame_begin(w, d); ++i) clock_sleep(0, 10000);
    vfs_set_folders(vfs, dir / "home", dir / "game");
    write_file(dir / "game/dirt.png", png_of(tile_image(120, 80, 50)));
    write_file(dir / "game/grass.png", png_of(tile_image(60, 130, 40)));
    write_file(dir / "game/sand.png", png_of(tile_image(200, 180, 120)));
    write_file(dir / "game/spot.png", png_of(decal_image()));
    options.model_texture_reduction = 0;
    options.ground_texture_dim = 128;
    options.ground_mipmaps = true;
    render_init(r, vfs, options, 0);
  }
  void TearDown() override {
    if (!w) return;
    render_shutdown(r);
    frame_end(w);
    window_close(w);
  }

  // The ground of tile cells (8, 8) .. (24, 24) composed with a method.
  std::vector<uint8_t> compose(int method) {
    Terrain t = terrain_fixture(7, 3);
    t.tile_count = 3;
    for (int z = 0; z < t.tile_side; ++z) {
      for (int x = 0; x < t.tile_side; ++x) t.tiles[size_t(z) * size_t(t.tile_side) + size_t(x)] = uint8_t((x / 3 + z / 5) % 3);
    }
    // Shading from dark to bright across the area, so its alignment shows.
    for (int k = 0; k < t.size; ++k)
      for (int i = 0; i < t.size; ++i)
        for (int c = 0; c < 3; ++c)
          t.shading[(size_t(k) * size_t(t.size) + size_t(i)) * 3 + size_t(c)] = uint8_t(70 + (i * 3 + k) % 120);
    t.texture_method = method;
    t.ground_texture_limit = 256;
    SurfaceTable surfaces;
    for (const char* name : {"@dirt.png", "@grass.png", "@sand.png"}) {
      Surface s;
      s.texture = method == TERRAIN_TEXTURE_SOFTWARE ? tile_image_load(r, name) : texture_load(r, name);
      EXPECT_NE(s.texture, 0u) << name;
      surfaces.surfaces.push_back(s);
    }
    std::vector<Decal> decals(1);
    Decal& dc = decals[0];
    dc.x = 16 * t.tile_size, dc.z = 15 * t.tile_size, dc.size = 20, dc.aspect = 1.5f, dc.angle = 0.5f;
    dc.sin_angle = std::sin(dc.angle), dc.cos_angle = std::cos(dc.angle);
    dc.texture = method == TERRAIN_TEXTURE_SOFTWARE ? tile_image_load(r, "@spot.png") : texture_load(r, "@spot.png");
    t.decals = &decals;
    TerrainRenderHooks h;
    render_terrain_hooks(r, h);
    t.render = h;
    h.build_quadtree(h.context, t);
    if (method == TERRAIN_TEXTURE_DIRECT) {
      EXPECT_TRUE(h.framebuffer_ready(h.context, t));
    }
    if (method != TERRAIN_TEXTURE_SOFTWARE) h.low_detail_textures(h.context, t);
    EXPECT_EQ(terrain_render_method(t), method);
    std::vector<uint8_t> rgb = terrain_compose_for_test(r, t, surfaces, 8, 8, 16, 128);
    t.decals = nullptr;
    terrain_free(t);
    return rgb;
  }
};

// Keeps a picture beside the test program for a person to look at.
void keep(const char* name, const std::vector<uint8_t>& rgb, int side) {
  mkdir("shots", 0755);
  std::string text = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  text.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  write_file(std::string("shots/") + name, text);
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

}  // namespace

TEST_F(TerrainGlFixture, TheThreeCompositionMethodsMakeTheSameGround) {
  std::vector<uint8_t> software = compose(TERRAIN_TEXTURE_SOFTWARE);
  std::vector<uint8_t> copy = compose(TERRAIN_TEXTURE_COPY);
  ASSERT_EQ(software.size(), size_t(128 * 128 * 3));
  ASSERT_EQ(copy.size(), software.size());
  // The picture has tiles, the decal and shading in it: far from flat.
  double mean = 0, spread = 0;
  for (uint8_t v : software) mean += v;
  mean /= double(software.size());
  for (uint8_t v : software) spread += (v - mean) * (v - mean);
  EXPECT_GT(std::sqrt(spread / double(software.size())), 20);
  // The decal's yellow at its centre (cell 16, 15 is texel 64, 56).
  const uint8_t* centre = &software[(size_t(56) * 128 + 64) * 3];
  EXPECT_GT(centre[0], 2 * centre[2] + 60);
  EXPECT_GT(centre[1], 2 * centre[2] + 60);
  keep("ground_texsubimage.ppm", software, 128);
  keep("ground_copytexsubimage.ppm", copy, 128);
  EXPECT_LT(mean_difference(software, copy), 6) << "CopyTexSubImage";
  if (!r.caps.has_fbo) GTEST_SKIP() << "no framebuffer objects";
  std::vector<uint8_t> direct = compose(TERRAIN_TEXTURE_DIRECT);
  ASSERT_EQ(direct.size(), software.size());
  keep("ground_framebuffer.ppm", direct, 128);
  EXPECT_LT(mean_difference(software, direct), 6) << "framebuffer objects";
  EXPECT_LT(mean_difference(copy, direct), 2) << "both GL methods draw alike";
}

// The render statistics count what each terrain rendering method draws:
// the ground's fan vertices, and the billboards standing on it.
TEST_F(TerrainGlFixture, EveryMethodKeepsTheGroundAndBillboardCounts) {
  for (int method : {TERRAIN_TEXTURE_SOFTWARE, TERRAIN_TEXTURE_COPY, TERRAIN_TEXTURE_DIRECT}) {
    SCOPED_TRACE(method);
    if (method == TERRAIN_TEXTURE_DIRECT && !r.caps.has_fbo) continue;
    Terrain t = terrain_fixture(7, 8, 0);
    t.texture_method = method;
    SurfaceTable surfaces;
    Surface s;
    s.texture = method == TERRAIN_TEXTURE_SOFTWARE ? tile_image_load(r, "@dirt.png") : texture_load(r, "@dirt.png");
    surfaces.surfaces.push_back(s);
    TerrainRenderHooks h;
    render_terrain_hooks(r, h);
    t.render = h;
    h.build_quadtree(h.context, t);
    if (method == TERRAIN_TEXTURE_DIRECT) {
      ASSERT_TRUE(h.framebuffer_ready(h.context, t));
    }
    if (method != TERRAIN_TEXTURE_SOFTWARE) h.low_detail_textures(h.context, t);
    h.lod_textures(h.context, t);
    const float camera[3] = {100, 30, 100}, ahead[3] = {0, -0.3f, -1};
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    terrain_render_set_camera(t, camera, ahead);
    std::vector<Billboard> trees(3);
    for (size_t i = 0; i < trees.size(); ++i) {
      trees[i].x = 90 + 10 * float(i), trees[i].y = 20, trees[i].z = 60;
      trees[i].size = 8;
      trees[i].texture = texture_load(r, "@grass.png");
    }
    BillboardDraw draw;
    for (int frame = 0; frame < 3; ++frame) {
      render_stats_reset(r);
      ground_textures_step(r, t, surfaces);
      terrain_draw(r, t);
      EXPECT_EQ(billboards_draw(r, draw, trees, 0, camera, level, 1), 3);
      EXPECT_GT(r.stats.ground_polygons, 100) << frame;
      EXPECT_EQ(r.stats.billboards, 3) << frame;
    }
    terrain_free(t);
  }
}

// The reshade schedule: heights dug in one place mark the shading texture
// over them; with a reshade delay of 3 it is refreshed on the eighth tic,
// its samples shaded again from the sun, and the ground textures over the
// change go out of date and are drawn again, oldest first.
TEST_F(TerrainGlFixture, ChangedGroundIsReshadedAndItsTexturesRedrawn) {
  Terrain t = terrain_fixture(7, 8, 0);
  t.texture_method = r.caps.has_fbo ? TERRAIN_TEXTURE_DIRECT : TERRAIN_TEXTURE_COPY;
  SurfaceTable surfaces;
  Surface s;
  s.texture = texture_load(r, "@dirt.png");
  surfaces.surfaces.push_back(s);
  TerrainRenderHooks h;
  render_terrain_hooks(r, h);
  t.render = h;
  h.build_quadtree(h.context, t);
  if (t.texture_method == TERRAIN_TEXTURE_DIRECT) {
    ASSERT_TRUE(h.framebuffer_ready(h.context, t));
  }
  h.low_detail_textures(h.context, t);
  h.lod_textures(h.context, t);
  LightingValues light = lighting_default_values();
  lighting_finish_values(light);
  terrain_render_set_light(t, light);
  const float camera[3] = {100, 60, 100}, down[3] = {0, -1, 0};
  terrain_render_set_camera(t, camera, down);
  for (int frame = 0; frame < 30; ++frame) {
    ground_textures_step(r, t, surfaces);
    terrain_draw(r, t);
  }
  EXPECT_EQ(terrain_texture_age(t), 0);
  EXPECT_EQ(terrain_reshades_pending(t), 0);
  // A hole under the camera.
  size_t j = size_t(50) * size_t(t.size) + 50;
  uint8_t before = t.shading[3 * j];
  for (int k = 48; k <= 52; ++k)
    for (int i = 48; i <= 52; ++i) terrain_set_point(t, i, k, t.heights[size_t(k) * size_t(t.size) + size_t(i)] - 4);
  terrain_update(r, t, 0, 3);
  EXPECT_EQ(terrain_reshades_pending(t), 1);  // one shading texture holds the hole
  terrain_update(r, t, 7, 3);
  EXPECT_EQ(terrain_reshades_pending(t), 1);  // not yet: every 2^3 tics
  terrain_update(r, t, 1, 3);
  EXPECT_EQ(terrain_reshades_pending(t), 0);
  EXPECT_NE(t.shading[3 * j + 0], before) << "the hole's wall is shaded anew";
  // Out of date now, drawn again frame by frame.
  ground_textures_step(r, t, surfaces);
  terrain_draw(r, t);
  EXPECT_GT(terrain_texture_age(t), 0);
  for (int frame = 0; frame < 40 && terrain_texture_age(t) > 0; ++frame) {
    ground_textures_step(r, t, surfaces);
    terrain_draw(r, t);
  }
  EXPECT_EQ(terrain_texture_age(t), 0);
  terrain_free(t);
}
