// Bikes and riders drawn from simulated bikes on a real GL context, with
// the generated bike and rider files: seen from the side at rest and in a
// turn, from the rider's eyes with and without his body, and as a ghost.
// The pictures are kept in the test's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bike/bike_sim.h"
#include "bike/setup.h"
#include "bikerig/bike_rig.h"
#include "gamedata/art_bikes.h"
#include "gamedata/gd_plan.h"
#include "render/bike_drawing.h"
#include "render_fixture.h"

namespace {

struct BikePictures : RendererFixture {
  BikeRig rig;
  BikeDrawing drawing;
  // The generated bike and rider files, written once for the suite.
  inline static std::unique_ptr<TempDir> bike_files;
  static void TearDownTestSuite() { bike_files.reset(); }
  void SetUp() override {
    RendererFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!bike_files) {
      bike_files = std::make_unique<TempDir>();
      GdPlan plan;
      ASSERT_TRUE(gd_bikes_plan(plan, ""));
      ASSERT_TRUE(gd_plan_write(plan, bike_files->path));
    }
    vfs_set_folders(vfs, dir / "home", bike_files->path);
    render_load_startup_images(r);
    rig.assists = true;
    ASSERT_TRUE(bike_rig_open(rig, dir / "rig"));
  }
  void TearDown() override {
    if (rig.physics.world) bike_rig_close(rig);
    RendererFixture::TearDown();
  }
  BikeSim& ride_bike(int index, double seconds, double speed, double steer, bool arcade = true) {
    BikeSim& b = *bike_rig_add(rig, index, 1024, 1950);
    ::Setup setup;
    setup_defaults(setup);
    setup_read(setup, "arcade", arcade ? "Yes" : "No");
    bike_sim_apply_tuning(b, setup_apply(*b.model, setup, true));
    for (int t = 0; t < int(seconds * 128); ++t) {
      BikeInput in;
      in.throttle = std::clamp((speed - bike_sim_speed(b)) * 0.2 + 0.2, 0.0, speed > 0 ? 1.0 : 0.0);
      in.steer = steer;
      bike_set_input(b, in);
      bike_rig_tic(rig);
    }
    return b;
  }
  // A camera at `eye` looking at `target` (y up), the scene's light, and
  // the sky-blue background.
  void look(const double eye[3], const double target[3], double fov_half = 0.1) {
    glViewport(0, 0, kSide, kSide);
    glClearColor(0.45f, 0.65f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-fov_half, fov_half, -fov_half, fov_half, 0.2, 500);
    glMatrixMode(GL_MODELVIEW);
    double z[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    double zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (double& v : z) v /= zl;
    double x[3] = {z[2], 0, -z[0]};  // up x z
    double xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    for (double& v : x) v /= xl;
    double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    float rotation[9], position[3];
    for (int i = 0; i < 3; ++i) {
      rotation[3 * i] = float(x[i]), rotation[3 * i + 1] = float(y[i]), rotation[3 * i + 2] = float(z[i]);
      position[i] = float(eye[i]);
    }
    view(position, rotation);
  }
  // The model-view of a camera (rotation columns are its axes) and the light.
  void view(const float position[3], const float rotation[9]) {
    GLfloat m[16] = {rotation[0], rotation[1], rotation[2], 0, rotation[3], rotation[4], rotation[5], 0,
                     rotation[6], rotation[7], rotation[8], 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    LightingValues l = lighting_default_values();
    float sun[3] = {0.4f, 0.8f, 0.45f};
    for (int k = 0; k < 3; ++k) l.sun_vector[k] = sun[k], l.sun_color[k] = 0.75f, l.ambient[k] = 0.45f;
    render_light_set(r, l);
    glTranslatef(-position[0], -position[1], -position[2]);
    render_view_set(r, position, rotation);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
  }
  // The rider's own eyes: the point of the rider body the first-person
  // camera uses, looking along the body.
  void rider_eyes(const BikeSim& b, double pitch_degrees = 0, bool wide = false) {
    glViewport(0, 0, kSide, kSide);
    glClearColor(0.45f, 0.65f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A field of view of 110 degrees across a 4:3 window, squeezed into the
    // square; a 16:9 window shows the same height and more to the sides.
    double f = std::tan(110 * M_PI / 360) * 0.25, across = wide ? f * 0.75 * 16 / 9 : f;
    glFrustum(-across, across, -0.75 * f, 0.75 * f, 0.25, 500);
    dVector3 eye;
    dBodyGetRelPointPos(b.body[BIKE_RIDER], 0, 0.5, -0.4, eye);
    const dReal* m = dBodyGetRotation(b.body[BIKE_RIDER]);
    float rotation[9], position[3];
    for (int i = 0; i < 3; ++i) {
      position[i] = float(eye[i]);
      for (int j = 0; j < 3; ++j) rotation[3 * i + j] = float(m[4 * i + j]);
    }
    // Pitched down about the camera's x axis.
    double a = pitch_degrees * M_PI / 180;
    for (int i = 0; i < 3; ++i) {
      float y = rotation[3 * i + 1], z = rotation[3 * i + 2];
      rotation[3 * i + 1] = float(std::cos(a) * y - std::sin(a) * z);
      rotation[3 * i + 2] = float(std::sin(a) * y + std::cos(a) * z);
    }
    view(position, rotation);
  }
  // Share of the picture's pixels inside a window that are not the sky.
  double cover(const std::vector<unsigned char>& rgb, double x0, double x1, double y0, double y1) {
    int n = 0, hit = 0;
    for (int y = int(y0 * kSide); y < int(y1 * kSide); ++y)
      for (int x = int(x0 * kSide); x < int(x1 * kSide); ++x) {
        size_t i = (size_t(kSide - 1 - y) * kSide + size_t(x)) * 3;
        ++n;
        hit += std::abs(rgb[i] - 115) + std::abs(rgb[i + 1] - 166) + std::abs(rgb[i + 2] - 230) > 12;
      }
    return n ? double(hit) / n : 0;
  }
  // Pixels near a colour (each channel within 40).
  int near_colour(const std::vector<unsigned char>& rgb, int red, int green, int blue) {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      n += std::abs(rgb[i] - red) < 40 && std::abs(rgb[i + 1] - green) < 40 && std::abs(rgb[i + 2] - blue) < 40;
    return n;
  }
};

}  // namespace

TEST_F(BikePictures, AStandingBikeAndItsRiderFromTheSideAndTheFront) {
  offscreen();
  BikeSim& b = ride_bike(0, 2, 0, 0);  // the cr125 standing still
  b.controls.foot_down = 1;            // with a foot down on the ground
  bike_drawing_setup(r, drawing, 0, b.catalogue_index, "42", nullptr, nullptr, nullptr, nullptr);
  const BikeGraphics& g = drawing.slots[0];
  ASSERT_TRUE(g.ready);
  for (int part = 0; part < BIKE_MODEL_PARTS; ++part) EXPECT_NE(g.models[part], 0u) << part;
  EXPECT_TRUE(texture_is_valid(r, g.number_texture));
  EXPECT_FALSE(g.number_condensed);

  const dReal* at = dBodyGetPosition(b.body[BIKE_FRAME]);
  double centre[3] = {at[0], at[1] + 0.9, at[2]};
  double side[3] = {at[0] + 11, at[1] + 1.0, at[2]}, front[3] = {at[0] - 6, at[1] + 4, at[2] - 9};
  look(side, centre);
  bike_draw(r, g, b, BIKE_DRAW_OUTSIDE, 1, 0);
  std::vector<unsigned char> from_side = read_picture();
  save(from_side, "bike_side.png");
  look(front, centre);
  bike_draw(r, g, b, BIKE_DRAW_OUTSIDE, 1, 0);
  save(read_picture(), "bike_front.png");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // From the side the bike fills the lower middle, the rider is above it.
  EXPECT_GT(cover(from_side, 0.3, 0.7, 0.55, 0.75), 0.25);
  EXPECT_GT(cover(from_side, 0.45, 0.6, 0.3, 0.45), 0.15);
  EXPECT_LT(cover(from_side, 0, 1, 0, 0.1), 0.01);
}

TEST_F(BikePictures, FromTheRidersEyesTheFrontEndAndHisArms) {
  offscreen();
  BikeSim& b = ride_bike(0, 3, 25, 0);
  ASSERT_EQ(b.crash_counter, 0);
  bike_drawing_setup(r, drawing, 0, b.catalogue_index, "42", nullptr, nullptr, nullptr, nullptr);
  const BikeGraphics& g = drawing.slots[0];
  rider_eyes(b);
  bike_draw(r, g, b, BIKE_DRAW_FIRST_PERSON, 1, 0);
  std::vector<unsigned char> eyes = read_picture();
  save(eyes, "bike_rider_view.png");
  rider_eyes(b, 0, true);
  bike_draw(r, g, b, BIKE_DRAW_FIRST_PERSON, 1, 0);
  std::vector<unsigned char> wide = read_picture();
  save(wide, "bike_rider_view_wide.png");
  rider_eyes(b, 20);
  bike_draw(r, g, b, BIKE_DRAW_FIRST_PERSON, 1, 0);
  std::vector<unsigned char> pitched = read_picture();
  save(pitched, "bike_rider_view_pitched.png");
  rider_eyes(b, 20);
  bike_draw(r, g, b, BIKE_DRAW_FIRST_PERSON_NO_RIDER, 1, 0);
  std::vector<unsigned char> hidden = read_picture();
  save(hidden, "bike_rider_view_hidden.png");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // His shoulders are below and behind his eyes: his arms come up from
  // under the view to the bars, so the upper two thirds of it are open
  // and his gloves show in the lower corners, beside the front plate.
  for (const auto* picture : {&eyes, &wide}) {
    SCOPED_TRACE(picture == &eyes ? "4:3" : "16:9");
    EXPECT_LT(cover(*picture, 0, 1, 0, 2.0 / 3), 0.002);
    EXPECT_GT(cover(*picture, 0.3, 0.7, 0.85, 1), 0.3);
  }
  EXPECT_GT(cover(eyes, 0, 0.12, 0.85, 1), 0.2);
  EXPECT_GT(cover(eyes, 0.88, 1, 0.85, 1), 0.2);
  // Looking down a little the bars and his gloves show; hidden, they go.
  EXPECT_GT(cover(pitched, 0, 0.2, 0.6, 1), cover(hidden, 0, 0.2, 0.6, 1) + 0.05);
  EXPECT_GT(cover(pitched, 0.8, 1, 0.6, 1), cover(hidden, 0.8, 1, 0.6, 1) + 0.05);
  EXPECT_LT(cover(pitched, 0, 1, 0, 0.5), 0.002);
}

TEST_F(BikePictures, ARiderInATurnAndAGhost) {
  offscreen();
  BikeSim& b = ride_bike(0, 4, 25, 0.6);
  ASSERT_EQ(b.crash_counter, 0);
  EXPECT_GT(std::fabs(bike_sim_lean_angle(b)), 0.2);
  bike_drawing_setup(r, drawing, 3, b.catalogue_index, "1234567", nullptr, nullptr, nullptr, nullptr);
  const BikeGraphics& g = drawing.slots[3];
  EXPECT_TRUE(g.number_condensed);
  const dReal* at = dBodyGetPosition(b.body[BIKE_FRAME]);
  const dReal* v = dBodyGetLinearVel(b.body[BIKE_FRAME]);
  double speed = std::sqrt(v[0] * v[0] + v[2] * v[2]);
  double centre[3] = {at[0], at[1] + 0.9, at[2]};
  // From behind, along the way he rides.
  double behind[3] = {at[0] - v[0] / speed * 10, at[1] + 2, at[2] - v[2] / speed * 10};
  look(behind, centre);
  bike_draw(r, g, b, BIKE_DRAW_OUTSIDE, 1, 0);
  std::vector<unsigned char> opaque = read_picture();
  save(opaque, "bike_turn_behind.png");
  look(behind, centre);
  glDisable(GL_ALPHA_TEST);  // as the scene draws its ghosts
  bike_draw(r, g, b, BIKE_DRAW_OUTSIDE, 0.5f, 0);
  std::vector<unsigned char> ghost = read_picture();
  save(ghost, "bike_turn_ghost.png");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The ghost is the sky seen through the bike: where one part covers a
  // pixel it is halfway between, nowhere is it fainter, and hardly anywhere
  // is it the opaque bike's colour. Parts over parts cover more, by how
  // much depends on the pose, so the share of single layers is only
  // bounded below.
  std::vector<double> ratios;
  int same = 0, half = 0;
  for (size_t i = 0; i < opaque.size(); i += 3) {
    int sky[3] = {115, 166, 230};
    int d_opaque = 0, d_ghost = 0, d_same = 0;
    for (int k = 0; k < 3; ++k) {
      d_opaque += std::abs(opaque[i + size_t(k)] - sky[k]);
      d_ghost += std::abs(ghost[i + size_t(k)] - sky[k]);
      d_same += std::abs(ghost[i + size_t(k)] - opaque[i + size_t(k)]);
    }
    if (d_opaque < 60) continue;
    double ratio = double(d_ghost) / d_opaque;
    ratios.push_back(ratio);
    half += ratio > 0.4 && ratio < 0.6;
    same += d_same < 20;
  }
  ASSERT_GT(ratios.size(), 2000u);
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(ratios[ratios.size() / 10], 0.5, 0.05);
  EXPECT_GT(half, int(ratios.size() / 3));
  EXPECT_LT(same, int(ratios.size() / 10));
}

TEST_F(BikePictures, TheDefaultBikeInItsThreeLiveries) {
  offscreen();
  int index = bike_catalogue_index(GD_RETRO_BIKE);
  ASSERT_GE(index, 0);
  BikeSim& b = ride_bike(index, 2, 0, 0);
  std::string prefix = std::string("@") + bike_graphics_prefix(GD_RETRO_BIKE);
  struct Livery {
    std::string texture;
    const char* picture;
    bool variant;                  // wears the "-retro" parts
    uint8_t background[3];         // its plates
  };
  const Livery liveries[] = {
      {"", "livery_make.png", false, {16, 56, 184}},
      {prefix + "black.png", "livery_black.png", false, {23, 23, 26}},
      {prefix + "retro-white.png", "livery_retro.png", true, {250, 209, 26}},
  };
  std::vector<std::vector<unsigned char>> pictures;
  for (const Livery& l : liveries) {
    SCOPED_TRACE(l.picture);
    bike_drawing_setup(r, drawing, 5, index, "88", nullptr, nullptr, l.texture.c_str(), nullptr);
    const BikeGraphics& g = drawing.slots[5];
    const ModelData* frame = model_data(r, g.models[BIKE_MODEL_FRAME]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(std::string(model_name(r, g.models[BIKE_MODEL_FRAME])).find("-retro") != std::string::npos, l.variant);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.number_background[k], l.background[k], 2) << k;
    const dReal* at = dBodyGetPosition(b.body[BIKE_FRAME]);
    double centre[3] = {at[0], at[1] + 0.9, at[2]}, eye[3] = {at[0] + 8, at[1] + 2.5, at[2] - 6};
    look(eye, centre);
    bike_draw(r, g, b, BIKE_DRAW_OUTSIDE, 1, 0);
    pictures.push_back(read_picture());
    save(pictures.back(), l.picture);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Three different pictures of one bike.
  auto differ = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += std::abs(a[i] - b[i]) > 40;
    return n;
  };
  EXPECT_GT(differ(pictures[0], pictures[1]), 2000);
  EXPECT_GT(differ(pictures[0], pictures[2]), 2000);
  EXPECT_GT(differ(pictures[1], pictures[2]), 2000);
}
