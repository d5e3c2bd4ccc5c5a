// The renderer on a real GL context (needs a display; the test command runs
// the suite under xvfb-run): the driver query and the programs, the texture
// and model caches, and pictures drawn offscreen and read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "gamedata/gd_image.h"
#include "gamedata/gd_model.h"
#include "image/png_write.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "render/renderer.h"
#include "settings/global_options.h"
#include "test_util.h"
#include "track/lighting.h"
#include "vfs/vfs.h"
#include "render_fixture.h"

namespace {

std::string png_bytes(const GdImage& im) {
  GdBytes bytes;
  EXPECT_TRUE(gd_image_png(im, bytes));
  return std::string(bytes.begin(), bytes.end());
}

std::string png_fill(int w, int h, int channels, uint8_t fill) {
  GdImage im;
  gd_image_make(im, w, h, channels, fill);
  return png_bytes(im);
}

// Noise: no level of it is predictable, so fitting keeps its size.
GdImage noisy(int w, int h, int channels) {
  GdImage im;
  gd_image_make(im, w, h, channels, 0);
  for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t((i * 2654435761u) >> 11);
  return im;
}

// A checker of orange and white, `cells` cells a side.
GdImage checker(int side, int cells) {
  GdImage im;
  gd_image_make(im, side, side, 3, 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      bool odd = ((x * cells / side) + (y * cells / side)) % 2;
      unsigned char* p = gd_image_pixel(im, x, y);
      p[0] = odd ? 230 : 240, p[1] = odd ? 110 : 240, p[2] = odd ? 30 : 240;
    }
  return im;
}

TEST_F(RendererFixture, DriverQueryAndTheSevenPrograms) {
  EXPECT_TRUE(r.caps.has_multitexture);
  EXPECT_GE(r.caps.texture_units, 4);
  EXPECT_GE(r.caps.version_major, 2);
  ASSERT_TRUE(options.use_shaders);
  for (int slot = 1; slot < SHADER_SLOTS; ++slot) EXPECT_NE(shader_program_handle(r, slot), 0u) << slot;
  EXPECT_EQ(shader_program_handle(r, 0), 0u);
  EXPECT_EQ(shader_program_handle(r, 8), 0u);
  r.stats.shader_changes = 0;
  shader_select(r, SHADER_LIT);
  shader_select(r, SHADER_LIT);  // already current: not a switch
  shader_select(r, 8);
  shader_select(r, -1);
  EXPECT_EQ(r.shaders.current, SHADER_LIT);
  EXPECT_EQ(r.stats.shader_changes, 1);
  shader_set_bones(r, BonePose());  // count 0: only nbones
  shader_select(r, 0);
  EXPECT_EQ(r.stats.shader_changes, 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererFixture, TextureGenerationsAndPurgeAcrossTwoTrackLoads) {
  put("hud.png", png_fill(8, 8, 3, 200));
  for (const char* n : {"a.png", "b.png", "c.png"}) put(n, png_fill(8, 8, 4, 100));
  TextureHandle hud = texture_load(r, "!@hud.png");
  EXPECT_EQ(texture_load(r, "@hud.png"), hud);  // one entry; the first load decided its detail
  texture_cache_new_generation(r);             // first track
  TextureHandle a = texture_load(r, "@a.png"), b = texture_load(r, "@b.png");
  ASSERT_TRUE(a && b);
  texture_cache_purge(r, false);
  EXPECT_TRUE(texture_is_valid(r, a));
  size_t bytes_b = r.textures.memory / 2;
  texture_cache_new_generation(r);  // second track: b again, and c
  EXPECT_EQ(r.textures.memory, 0u);
  EXPECT_EQ(texture_load(r, "@b.png"), b);
  EXPECT_EQ(r.textures.memory, bytes_b);  // a hit from the older generation counts again
  TextureHandle c = texture_load(r, "@c.png");
  GLuint gl_a = texture_gl_name(r, a);
  texture_cache_purge(r, false);
  EXPECT_FALSE(texture_is_valid(r, a));
  EXPECT_EQ(texture_gl_name(r, a), 0u);
  EXPECT_FALSE(glIsTexture(gl_a));
  EXPECT_TRUE(texture_is_valid(r, b) && texture_is_valid(r, c) && texture_is_valid(r, hud));
  EXPECT_EQ(texture_cache_count(r), 3);
  // A new texture in a's slot does not answer to a's handle.
  TextureHandle again = texture_load(r, "@a.png");
  EXPECT_NE(again, a);
  EXPECT_FALSE(texture_is_valid(r, a));
  texture_cache_purge(r, true);
  EXPECT_FALSE(texture_is_valid(r, hud));
  EXPECT_EQ(texture_cache_count(r), 0);
}

TEST_F(RendererFixture, NamesLinksAndSizes) {
  put("track/foo.png", png_fill(8, 8, 3, 1));
  TextureHandle foo = texture_load(r, "@track/foo.png");
  ASSERT_NE(foo, 0u);
  EXPECT_EQ(texture_load(r, "@Track/Foo.png"), foo);
  EXPECT_TRUE(was_posted("Warning: case mismatch on '@Track/Foo.png'"));
  // Not a power of two: fitted down, warned about.
  put("wide.png", png_bytes(noisy(100, 64, 3)));
  TextureHandle wide = texture_load(r, "@wide.png");
  glBindTexture(GL_TEXTURE_2D, texture_gl_name(r, wide));
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  EXPECT_EQ(tw, 64);
  EXPECT_EQ(th, 32);
  EXPECT_TRUE(was_posted("Warning: Non power of 2 texture '@wide.png'"));
  // Links: to a texture; to itself; round a loop.
  put("colors/white.png", png_fill(4, 4, 3, 255));
  put("real.png", png_fill(4, 4, 3, 7));
  put("to-real.png", "LINK @real.png\n");
  put("self.png", "LINK @self.png");
  put("loop-a.png", "LINK @loop-b.png");
  put("loop-b.png", "LINK @loop-a.png");
  TextureHandle real = texture_load(r, "@real.png"), white = texture_load(r, "@colors/white.png");
  EXPECT_EQ(texture_load(r, "@to-real.png"), real);
  EXPECT_EQ(texture_load(r, "@to-real.png"), real);
  EXPECT_EQ(texture_load(r, "@self.png"), white);
  EXPECT_EQ(texture_load(r, "@loop-a.png"), white);
  EXPECT_EQ(texture_load(r, "@loop-b.png"), white);
  EXPECT_EQ(texture_load(r, "@missing.png"), 0u);
  EXPECT_TRUE(was_posted("Can't open texture \"@missing.png\""));
}

TEST_F(RendererFixture, CompressionAsTheImageTextAsks) {
  put("plain.png", png_bytes(noisy(64, 64, 3)));
  put("packed.png", png_bytes(noisy(64, 64, 3)));
  put("packed.png.info", "[compress]\n");
  options.texture_compress = 1;
  auto compressed = [&](TextureHandle h) {
    glBindTexture(GL_TEXTURE_2D, texture_gl_name(r, h));
    GLint c = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &c);
    return c != 0;
  };
  EXPECT_FALSE(compressed(texture_load(r, "@plain.png")));
  EXPECT_TRUE(compressed(texture_load(r, "@packed.png")));
  EXPECT_STREQ(texture_text(r, texture_load(r, "@packed.png")), "[compress]\n");
}

// Level 0 of a texture: RGBA texels.
std::vector<unsigned char> texels(GLuint name, int w, int h) {
  std::vector<unsigned char> out(size_t(w * h * 4));
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

std::string j6_frame(uint8_t red, uint8_t green) {
  std::string out = "J6 4 4\n";
  // Every texel the same: the first carries the colour, the rest predict it exactly.
  out += std::string{char(red), char(green), 0};
  out += std::string(15 * 3, '\0');
  return out;
}

TEST_F(RendererFixture, AnimatedAndDrawableTextures) {
  put("sign.seq", "ANIM1 2 2 4 1\n0 1\n" + j6_frame(255, 0) + j6_frame(0, 255));
  TextureHandle sign = texture_load(r, "@sign.seq");
  ASSERT_NE(sign, 0u);
  GLuint name = texture_gl_name(r, sign);
  EXPECT_EQ(texels(name, 4, 4)[0], 255);  // the first entry's frame
  anim_textures_update(r, 4);             // entry 1 from tick 4
  EXPECT_EQ(texels(name, 4, 4)[1], 255);
  EXPECT_TRUE(anim_texture_pause(r, sign));
  anim_textures_update(r, 8);  // paused: stays
  EXPECT_EQ(texels(name, 4, 4)[1], 255);
  EXPECT_TRUE(anim_texture_restart(r, sign, 100));
  anim_textures_update(r, 101);
  EXPECT_EQ(texels(name, 4, 4)[0], 255);
  // A script paints the left half with frame 1 over a cleared buffer.
  EXPECT_EQ(drawable_texture_commit(r, sign), 0);  // no buffer yet
  EXPECT_EQ(drawable_texture_clear(r, sign), 1);
  EXPECT_EQ(drawable_texture_blit(r, sign, 1, 0, 0, 0, 0, 0.5f, 1), 1);
  for (int frame : {-1, 2, 1 << 30}) EXPECT_EQ(drawable_texture_blit(r, sign, frame, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(drawable_texture_commit(r, sign), 1);
  std::vector<unsigned char> t = texels(name, 4, 4);
  EXPECT_EQ(t[1], 255);  // (0, 0): green
  EXPECT_EQ(t[3 * 4 + 1], 0);  // (3, 0): cleared
  put("still.png", png_fill(4, 4, 3, 1));
  EXPECT_EQ(drawable_texture_clear(r, texture_load(r, "@still.png")), 0);
  texture_cache_purge(r, true);
  EXPECT_TRUE(r.textures.anims.empty());
}

TEST_F(RendererFixture, TileImagesAreCachedRgbaChains) {
  put("ground/grass.png", png_fill(100, 64, 3, 60));
  ImageHandle grass = tile_image_load(r, "@ground/grass.png");
  const MipChain* chain = tile_image_get(r, grass);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->width, 64);
  EXPECT_EQ(chain->height, 64);
  EXPECT_EQ(chain->bpp, 4);
  EXPECT_EQ(tile_image_load(r, "!@ground/grass.png"), grass);
  EXPECT_FALSE(texture_is_valid(r, grass));  // an image handle is not a texture handle
  texture_cache_new_generation(r);
  texture_cache_new_generation(r);
  texture_cache_purge(r, false);
  EXPECT_TRUE(tile_image_is_valid(r, grass));  // loaded at generation 0
  texture_cache_new_generation(r);
  ImageHandle dirt = (put("dirt.png", png_fill(16, 16, 3, 3)), tile_image_load(r, "@dirt.png"));
  texture_cache_new_generation(r);
  texture_cache_purge(r, false);
  EXPECT_FALSE(tile_image_is_valid(r, dirt));
}

std::string box_model(float shininess, float half, float y0) {
  GdModel m;
  GdMesh mesh;
  gd_mesh_box(mesh, {0, y0 + half, 0}, {half, half, half}, {0, 0, 1, 1});
  mesh.shininess = shininess;
  m.meshes.push_back(mesh);
  return gd_model_text(m);
}

TEST_F(RendererFixture, ModelVariantsByDistanceAndPurge) {
  put("stand.jm", box_model(16, 1, 0));
  put("stand_lod1.jm", box_model(16, 0.5f, 0));
  put("stand_lod3.jm.gz", gzip_bytes(box_model(16, 0.25f, 0)));
  ModelHandle stand = model_load(r, "@stand.jm");
  ASSERT_NE(stand, 0u);
  EXPECT_EQ(model_lod_distances(r, stand), (std::vector<float>{2, 8}));
  options.lod_scale = 1;
  options.lod_bias = 0;
  struct Case {
    float distance, bias;
    int variant;
  } cases[] = {{1, 0, 0}, {3, 0, 1}, {10, 0, 2}, {0, 50, 2}, {0, 7, 1}};
  for (const Case& c : cases) {
    options.lod_bias = c.bias;
    float at[3] = {0, 0, -c.distance};
    EXPECT_EQ(model_lod_choose(r, stand, at), c.variant) << c.distance << " " << c.bias;
  }
  EXPECT_EQ(model_load(r, "@STAND.jm"), stand);
  EXPECT_TRUE(was_posted("Warning: case mismatch on '@STAND.jm'"));
  model_cache_new_generation(r);
  ModelHandle track_model = model_load(r, "@stand_lod1.jm");
  model_cache_new_generation(r);
  model_cache_purge(r, false);
  EXPECT_FALSE(model_is_valid(r, track_model));
  EXPECT_TRUE(model_is_valid(r, stand));
  EXPECT_EQ(model_load(r, "@nothing.jm"), 0u);
}

// A bar of two bones standing on the origin: the lower box on bone 0, the
// upper on bone 1, the upper box's lowest vertices shared half and half.
std::string skinned_bar() {
  GdMesh lower, upper;
  gd_mesh_box(lower, {0, 0.5, 0}, {0.25, 0.5, 0.25}, {0, 0.5, 1, 1});
  gd_mesh_box(upper, {0, 1.5, 0}, {0.25, 0.5, 0.25}, {0, 0, 1, 0.5});
  std::string text = "JM2\n2 bar\n0 1 0 0 0 " + std::to_string(lower.vertices.size() + upper.vertices.size()) + " " +
                     std::to_string((lower.triangles.size() + upper.triangles.size()) / 3) + "\n";
  char line[256];
  for (const GdMesh* m : {&lower, &upper})
    for (const GdVertex& v : m->vertices) {
      const char* weights = m == &lower ? "1 0" : (v.p.y < 1.01 ? "0.5 0.5" : "0 1");
      snprintf(line, sizeof line, "%f %f %f %f %f %f %f %f %s\n", v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v,
               weights);
      text += line;
    }
  int base = 0;
  for (const GdMesh* m : {&lower, &upper}) {
    for (size_t t = 0; t < m->triangles.size(); t += 3) {
      snprintf(line, sizeof line, "%d %d %d\n", base + m->triangles[t], base + m->triangles[t + 1],
               base + m->triangles[t + 2]);
      text += line;
    }
    base += int(m->vertices.size());
  }
  return text;
}

TEST_F(RendererFixture, SkinnedModelDrawsAlikeOnTheCpuAndTheGpu) {
  offscreen();
  put("bar.png", png_bytes(checker(64, 4)));
  put("gpu.jm", skinned_bar());
  put("cpu.jm", skinned_bar());
  TextureHandle tex = texture_load(r, "@bar.png");
  ModelHandle gpu = model_load(r, "@gpu.jm");  // display lists, skinned by the programs
  options.use_shaders = false;
  ModelHandle cpu = model_load(r, "@cpu.jm");  // arrays, skinned on the CPU
  ASSERT_TRUE(gpu && cpu);
  // Bone 1 bends 50 degrees about z around the joint at (0, 1, 0).
  float a = 50 * 3.14159265f / 180;
  float centres[6] = {0, 0, 0, 0, 1, 0}, translations[6] = {0, 0, 0, 0, 1, 0};
  float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
  BonePose pose{2, centres, translations, rotations};
  const float light[3] = {0, 0, 1};
  auto draw = [&](ModelHandle m, bool shaders, const BonePose& p) {
    options.use_shaders = shaders;
    begin_picture(light, 0.5f, 0);  // ambient light only: both pipelines light it alike
    glTranslatef(0, -1, -4);
    glRotatef(20, 0, 1, 0);
    glEnable(GL_TEXTURE_2D);
    material_bind(r, tex, 0, 0);
    float at[3] = {0, -1, -4};
    model_draw_lit(r, m, at, p);
    shader_select(r, 0);
    return read_picture();
  };
  std::vector<unsigned char> on_gpu = draw(gpu, true, pose);
  std::vector<unsigned char> on_cpu = draw(cpu, false, pose);
  std::vector<unsigned char> rest = draw(cpu, false, BonePose{3, centres, translations, rotations});
  auto differing = [](const std::vector<unsigned char>& x, const std::vector<unsigned char>& y) {
    int n = 0;
    for (size_t i = 0; i < x.size(); i += 3) {
      int m = 0;
      for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int(x[i + size_t(c)]) - int(y[i + size_t(c)])));
      n += m > 24;
    }
    return n;
  };
  int drawn = 0;
  for (size_t i = 0; i < on_gpu.size(); i += 3) drawn += on_gpu[i] > 0;
  EXPECT_GT(drawn, kSide * kSide / 50);
  EXPECT_LT(differing(on_gpu, on_cpu), kSide * kSide / 200) << "CPU and GPU skinning differ";
  // The bend shows: the rest pose (a bone count that fits no model) differs,
  // and the programs draw that rest pose too.
  EXPECT_GT(differing(on_cpu, rest), kSide * kSide / 100);
  std::vector<unsigned char> gpu_rest = draw(gpu, true, BonePose{3, centres, translations, rotations});
  EXPECT_LT(differing(gpu_rest, rest), kSide * kSide / 200);
  save(on_gpu, "renderer_skinned_gpu.png");
  save(on_cpu, "renderer_skinned_cpu.png");
}

TEST_F(RendererFixture, LitTexturedModelShowsItsLightAndItsTexture) {
  offscreen();
  put("crate.png", png_bytes(checker(64, 4)));
  put("crate.jm", box_model(8, 1, -1));
  put("crate2.jm", box_model(8, 1, -1));
  TextureHandle tex = texture_load(r, "@crate.png");
  ModelHandle with_programs = model_load(r, "@crate.jm");
  options.use_shaders = false;
  ModelHandle fixed = model_load(r, "@crate2.jm");
  // The light from the left: the box's left face (-x) is lit, its front-right
  // face (+z, turned 45 degrees) in shadow.
  const float light[3] = {-1, 0.2f, 0.3f};
  for (bool shaders : {true, false}) {
    SCOPED_TRACE(shaders ? "shader programs" : "fixed function");
    options.use_shaders = shaders;
    begin_picture(light, 0.25f, 0.8f);
    glTranslatef(0, 0, -4.5f);
    glRotatef(45, 0, 1, 0);
    glEnable(GL_TEXTURE_2D);
    material_bind(r, tex, 0, 0);
    float at[3] = {0, 0, -4.5f};
    model_draw_static(r, shaders ? with_programs : fixed, at);
    shader_select(r, 0);
    std::vector<unsigned char> rgb = read_picture();
    double lit = mean(rgb, 0.3, 0.45, 0.4, 0.6), shadowed = mean(rgb, 0.55, 0.7, 0.4, 0.6);
    EXPECT_GT(lit, shadowed + 40) << lit << " " << shadowed;
    EXPECT_LT(mean(rgb, 0, 0.05, 0, 0.05), 1);  // the background stays clear
    // The texture shows: orange and white cells both on the lit face.
    int orange = 0, white = 0;
    for (int y = int(0.3 * kSide); y < int(0.7 * kSide); ++y)
      for (int x = int(0.25 * kSide); x < int(0.47 * kSide); ++x) {
        const unsigned char* p = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
        if (p[0] > p[2] + 80) ++orange;
        if (p[0] > 60 && std::abs(int(p[0]) - int(p[2])) < 30) ++white;
      }
    EXPECT_GT(orange, 200);
    EXPECT_GT(white, 200);
    EXPECT_GE(r.stats.model_polygons, 12);
    save(rgb, shaders ? "renderer_lit_box_programs.png" : "renderer_lit_box_fixed.png");
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A tilted mirror of 8 x 8 cells reflecting a smooth environment image:
// the coordinates computed per vertex on the CPU give the picture the
// environment program gives per pixel.
TEST_F(RendererFixture, ReflectionsMapAlikeOnTheCpuAndTheGpu) {
  offscreen();
  GdImage env;
  gd_image_make(env, 64, 64, 3, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = gd_image_pixel(env, x, y);
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = 128;
    }
  put("env.png", png_bytes(env));
  GdMesh mirror;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      double x0 = -1 + i / 4.0, y0 = -1 + j / 4.0, x1 = x0 + 0.25, y1 = y0 + 0.25;
      gd_mesh_quad(mirror, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {0, 0, 1, 1});
    }
  mirror.shininess = -1, mirror.alpha = 1, mirror.specular[0] = mirror.specular[1] = mirror.specular[2] = 1;
  GdModel m;
  m.meshes.push_back(mirror);
  put("gpu.jm", gd_model_text(m));
  put("cpu.jm", gd_model_text(m));
  TextureHandle tex = texture_load(r, "!@env.png");
  ModelHandle gpu = model_load(r, "@gpu.jm");
  options.use_shaders = false;
  ModelHandle cpu = model_load(r, "@cpu.jm");
  auto draw = [&](ModelHandle model, bool shaders) {
    options.use_shaders = shaders;
    const float light[3] = {0, 0, 1};
    begin_picture(light, 1, 0);
    glDisable(GL_LIGHTING);
    glTranslatef(0, 0, -3);
    glRotatef(35, 0, 1, 0);
    glRotatef(-25, 1, 0, 0);
    glEnable(GL_TEXTURE_2D);
    texture_bind(r, tex);
    if (shaders) shader_select(r, SHADER_ENV);
    float at[3] = {0, 0, -3};
    model_draw_reflections(r, model, at, BonePose());
    shader_select(r, 0);
    return read_picture();
  };
  std::vector<unsigned char> on_gpu = draw(gpu, true), on_cpu = draw(cpu, false);
  int drawn = 0, differing = 0;
  for (size_t i = 0; i < on_gpu.size(); i += 3) {
    if (on_gpu[i + 2] < 100 && on_cpu[i + 2] < 100) continue;  // background on both
    ++drawn;
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(on_gpu[i + size_t(c)]) - int(on_cpu[i + size_t(c)])));
    differing += most > 12;
  }
  EXPECT_GT(drawn, kSide * kSide / 10);
  EXPECT_LT(differing, drawn / 50) << differing << " of " << drawn;
  save(on_gpu, "renderer_mirror_gpu.png");
  save(on_cpu, "renderer_mirror_cpu.png");
}

TEST_F(RendererFixture, SelfLitAndReflectionMeshesInTheirPasses) {
  // A lit mesh, a self-lit mesh and a reflection mesh, in that order; and a
  // model whose reflection mesh comes first, hiding the lit one.
  GdMesh a, b, c;
  gd_mesh_box(a, {0, 0, 0}, {1, 1, 1}, {0, 0, 1, 1});
  gd_mesh_box(b, {0, 2, 0}, {0.2f, 0.2f, 0.2f}, {0, 0, 1, 1});
  gd_mesh_box(c, {0, 0, 1.1}, {0.8f, 0.8f, 0.05f}, {0, 0, 1, 1});
  b.shininess = -2, b.alpha = 1, b.specular[0] = 1, b.specular[1] = 0.9, b.specular[2] = 0.2;
  c.shininess = -1, c.alpha = 0.5;
  GdModel ordered, hidden;
  ordered.meshes = {a, b, c};
  hidden.meshes = {c, a};
  put("lamp.jm", gd_model_text(ordered));
  put("hidden.jm", gd_model_text(hidden));
  ModelHandle lamp = model_load(r, "@lamp.jm"), hid = model_load(r, "@hidden.jm");
  EXPECT_TRUE(model_has_reflections(r, lamp));
  options.reflections = 0;
  EXPECT_FALSE(model_has_reflections(r, lamp));
  float at[3] = {0, 0, -5};
  render_stats_reset(r);
  model_draw_static(r, lamp, at);
  EXPECT_EQ(r.stats.model_polygons, 24);  // the lit and the self-lit box
  render_stats_reset(r);
  model_draw_reflections(r, lamp, at, BonePose());
  EXPECT_EQ(r.stats.model_polygons, 12);
  render_stats_reset(r);
  model_draw_static(r, hid, at);
  EXPECT_EQ(r.stats.model_polygons, 0);
  options.use_shaders = false;
  render_stats_reset(r);
  model_draw_reflections(r, lamp, at, BonePose());  // environment coordinates on the CPU
  EXPECT_EQ(r.stats.model_polygons, 12);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
