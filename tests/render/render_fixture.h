// A window with a GL context and the renderer on it, drawing offscreen into
// a square picture that is read back: shared by the renderer's GL tests.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/png_write.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "render/renderer.h"
#include "settings/global_options.h"
#include "test_util.h"
#include "track/lighting.h"
#include "vfs/vfs.h"

// Side of the square offscreen colour texture and depth buffer, in pixels; read_picture and mean
// both assume a picture of exactly this size.
const int kSide = 256;  // offscreen picture, pixels

// Each test gets a fresh window, renderer and temporary game folder; a test calls offscreen, then
// begin_picture, draws, and reads the result back with read_picture.
struct RendererFixture : ::testing::Test {
  Window* w = nullptr;
  Drawable d;
  TempDir dir;
  Vfs vfs;
  GlobalOptions options;
  Renderer r;
  std::vector<std::string> posted;
  // These stay zero until offscreen runs; TearDown frees the framebuffer objects only when fbo is
  // non-zero.
  GLuint fbo = 0, colour = 0, depth = 0;

  void SetUp() override {
    const char* display = getenv("DISPLAY");
    // Without an X display there is no GL context to draw with, so the whole test is skipped
    // rather than failed.
    if (!display || !*display) GTEST_SKIP() << "no display";
    w = window_open("Loamrun renderer test", 200, 150, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    // Retries frame_begin up to 100 times, sleeping between tries, until the new window is ready
    // to draw into.
    for (int i = 0; i < 100 && !frame_begin(w, d); ++i) clock_sleep(0, 10000);
    vfs_set_folders(vfs, dir / "home", dir / "game");
    // Each posted message is appended to `posted` for was_posted to search; TearDown removes the
    // sink before the vector is destroyed.
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
    options.model_texture_reduction = 0;
    render_init(r, vfs, options, 1);
  }
  void TearDown() override {
    // Cleared before the window check so that a skipped test also leaves no sink pointing at this
    // fixture.
    message_set_sink(nullptr, nullptr);
    if (!w) return;
    // These calls go through r.gl, so they run before render_shutdown.
    if (fbo) {
      r.gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      r.gl.DeleteFramebuffersEXT(1, &fbo);
      r.gl.DeleteRenderbuffersEXT(1, &depth);
      glDeleteTextures(1, &colour);
    }
    render_shutdown(r);
    frame_end(w);
    window_close(w);
  }
  void put(const std::string& name, const std::string& bytes) { write_file(dir / ("game/" + name), bytes); }
  bool was_posted(const std::string& text) const {
    return std::find(posted.begin(), posted.end(), text) != posted.end();
  }

  // Draws into a kSide x kSide texture through a framebuffer object.
  void offscreen() {
    // Framebuffer objects are an extension here; without them the test fails at this assertion.
    ASSERT_TRUE(r.caps.has_fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The texture has no mipmaps, and GL's default minifying filter expects them, so nearest
    // filtering is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // A null data pointer only allocates the storage; the framebuffer's drawing fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    r.gl.GenRenderbuffersEXT(1, &depth);
    r.gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    r.gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, kSide, kSide);
    r.gl.GenFramebuffersEXT(1, &fbo);
    r.gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    r.gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
    r.gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
    ASSERT_EQ(r.gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  }
  // Clears to black and sets a perspective view down -z; the light comes
  // from `light` (eye space) with the given ambient and diffuse strength.
  void begin_picture(const float light[3], float ambient, float diffuse) {
    glViewport(0, 0, kSide, kSide);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The frustum is square, matching the square picture, so circles stay round.
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.2, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    LightingValues l = lighting_default_values();
    // The same value goes into all three channels, so the light is grey and brightness alone can
    // be measured.
    for (int k = 0; k < 3; ++k) {
      l.sun_vector[k] = light[k];
      l.sun_color[k] = diffuse;
      l.ambient[k] = ambient;
      l.global_ambient[k] = ambient;
    }
    render_light_set(r, l);
    glEnable(GL_LIGHTING);
    static const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    float origin[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    render_view_set(r, origin, identity);
  }
  // RGB rows, bottom row first.
  std::vector<unsigned char> read_picture() {
    std::vector<unsigned char> rgb(size_t(kSide * kSide * 3));
    // Rows are read tightly packed, so the row of pixel (x, y) is simply y times kSide times 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // Mean brightness of a window given as fractions of the picture (y from the top).
  static double mean(const std::vector<unsigned char>& rgb, double x0, double x1, double y0, double y1) {
    double sum = 0;
    int n = 0;
    for (int y = int(y0 * kSide); y < int(y1 * kSide); ++y)
      for (int x = int(x0 * kSide); x < int(x1 * kSide); ++x) {
        // Flips y because rows come bottom first: y = 0, the top, reads row 255.
        size_t i = (size_t(kSide - 1 - y) * kSide + size_t(x)) * 3;
        sum += (rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3.0;
        ++n;
      }
    // An empty window yields 0 rather than dividing by zero.
    return n ? sum / n : 0;
  }
  void save(const std::vector<unsigned char>& rgb, const char* name) {
    VfsFile* f = vfs_open_path(name, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(png_write_rgb(f, kSide, kSide, rgb.data()));
    vfs_close(f);
  }
};
