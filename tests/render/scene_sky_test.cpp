// The sky box drawn by the scene frame on a real GL context: at the widest
// field of view the settings allow and the largest near plane a lighting
// file may give, no pixel of the view is left in the bare clear colour,
// whichever way the camera looks (needs a display: runs under xvfb-run).
#include <cmath>
#include <memory>

#include "render/gl_setup.h"
#include "render/scene.h"
#include "render_fixture.h"
#include "track/track_load.h"

namespace {

struct SkyPictures : RendererFixture {
  std::unique_ptr<CurrentTrack> track = std::make_unique<CurrentTrack>();
  SceneState state;

  void SetUp() override {
    RendererFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Five faces, each its own colour, darker towards its bottom row.
    const int side = 16;
    const unsigned char colours[5][3] = {{200, 120, 60}, {60, 200, 90}, {230, 230, 240}, {150, 70, 190}, {90, 110, 250}};
    for (int face = 0; face < 5; ++face) {
      std::string ppm = "P6\n16 16\n255\n";
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          for (int c = 0; c < 3; ++c) ppm += char(colours[face][c] * (40 - y) / 40);
      std::string name = "sky" + std::to_string(face) + ".ppm";
      put(name, ppm);
      track->lighting.sky_textures[face] = texture_load(r, ("@" + name).c_str());
      ASSERT_NE(track->lighting.sky_textures[face], 0u) << name;
    }
    track->lighting.values = lighting_default_values();
    track->lighting.values.near_plane = 0.875f;  // the largest a lighting file may give
    track->loaded = true;
    offscreen();
  }
  // Pixels of the clear colour left in a view of width x height pixels.
  // The picture is kept (beside the test program) when a name is given.
  int bare_pixels(float yaw, float pitch, float roll, int width, int height, const char* keep = nullptr) {
    SceneFrame f;
    f.track = track.get();
    f.width = width;
    f.height = height;
    f.lens_flare = false;
    f.camera.fov = 170;  // the widest the settings allow
    f.camera.position[1] = 3;
    float p[3] = {0, 3, 0};
    FreeCameraPose pose{p, &yaw, &pitch, &roll};
    free_camera_view(f.camera, pose, 170);
    gl_clear_frame();
    scene_frame(r, state, f);
    std::vector<unsigned char> rgb = read_picture();
    if (keep) save(rgb, keep);
    int bare = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* c = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
        bare += std::abs(c[0] - 50) <= 2 && std::abs(c[1] - 153) <= 2 && std::abs(c[2] - 204) <= 2;
      }
    return bare;
  }
};

TEST_F(SkyPictures, NoHoleOfClearColourAtTheWidestViewAndNearestPlane) {
  const float quarter = float(M_PI / 4), corner = std::atan(1 / std::sqrt(2.0f));
  struct Look {
    const char* what;
    float yaw, pitch, roll;
    const char* keep;
  } looks[] = {
      {"ahead", 0, 0, 0, "sky_ahead.png"},
      {"along a corner of the box", quarter, corner, 0, nullptr},
      {"up", 0, 1.5f, 0, nullptr},
      {"down at a corner", quarter, -corner, 0, "sky_down.png"},
      {"straight down", 0, -1.55f, 0, nullptr},
      {"rolled", 1, 0.3f, 0.7f, nullptr},
  };
  for (const Look& l : looks)
    for (int height : {kSide, kSide * 9 / 16}) {
      SCOPED_TRACE(testing::Message() << l.what << (height == kSide ? ", square" : ", 16:9"));
      EXPECT_EQ(bare_pixels(l.yaw, l.pitch, l.roll, kSide, height, height == kSide ? l.keep : nullptr), 0);
    }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
