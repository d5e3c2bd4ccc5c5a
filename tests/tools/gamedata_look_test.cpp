// The generated tracks loaded by the game's own track loader, checked for
// what a rider and a viewer see: no reader complains, the lap is watched by
// the trackside cameras stretch by stretch, the billboards stand clear of
// the racing line, the sky has a horizon, clouds and a sun bright where the
// lens flare looks, and the sand track flows and lands its jumps long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bike/shape.h"
#include "gamedata/track_course.h"
#include "gamedata/track_defs.h"
#include "gamedata/track_terrain.h"
#include "gamedata_read.h"
#include "image/model_file.h"
#include "image/texture_image.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

using namespace gdtest;

namespace {

const double pi = 3.14159265358979323846;

// Lines a reader gives only when something is wrong.
bool is_problem(const std::string& line) {
  for (const char* mark : {"arning", "rror", "Can't", "Bad ", "bad ", "Unknown", "missing", "ignored", "not finite"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

// Textures, models and shapes through the game's readers; LINK files are
// followed to what they name.
struct Assets {
  Vfs* vfs = nullptr;
  std::set<std::string> missing;  // "kind name" of what failed
  std::map<std::string, uint32_t> handles;

  static bool texture(Vfs& vfs, std::string name) {
    for (int hops = 0; hops < 4; ++hops) {
      TextureImage image;
      if (!texture_image_read(vfs, name.c_str(), image)) return false;
      if (image.kind != IMAGE_KIND_LINK) return true;
      name = image.link;
    }
    return false;
  }
  uint32_t load(const char* kind, const char* raw) {
    std::string name = raw[0] == '@' ? raw : std::string("@") + raw;
    auto it = handles.find(name);
    if (it != handles.end()) return it->second;
    bool ok;
    if (strcmp(kind, "texture") == 0) {
      ok = texture(*vfs, name);
    } else if (strcmp(kind, "model") == 0) {
      ModelData model;
      ok = model_file_read(*vfs, name.c_str(), model);
    } else {
      Shape shape;
      std::string error;
      ok = shape_load(shape, *vfs, name.c_str(), error) == SHAPE_OK;
    }
    if (!ok) missing.insert(std::string(kind) + " " + name);
    return handles[name] = ok ? uint32_t(handles.size() + 1) : 0;
  }
};

// A track as the loader leaves it, the generator's own centreline and
// course beside it, and every line the readers posted or logged.
struct Loaded {
  const GdTrack* def = nullptr;
  GdTerrain plan;  // the generator's terrain: its loop is the centreline
  GdCourse course;
  TrackLoader loader;
  std::vector<Decal> decals;
  Assets assets;
  std::vector<std::string> lines;
  const CurrentTrack& track() const { return loader.track; }
};

class GeneratedLook : public GeneratedFolder {
 protected:
  static void SetUpTestSuite() {
    GeneratedFolder::SetUpTestSuite();
    vfs_ = new Vfs;
    vfs_set_folders(*vfs_, "", root_);
    vfs_file_list(*vfs_);
    tracks_scan(list_, *vfs_, 0);
  }
  static void TearDownTestSuite() {
    for (auto& [folder, t] : loaded_) track_free(t->loader, TrackLoadHooks{});
    loaded_.clear();
    vfs_shutdown(*vfs_);
    delete vfs_;
    GeneratedFolder::TearDownTestSuite();
  }
  // Loads a track once for the suite.
  static Loaded& load(const std::string& name) {
    std::unique_ptr<Loaded>& slot = loaded_[name];
    if (slot) return *slot;
    slot = std::make_unique<Loaded>();
    Loaded& t = *slot;
    t.def = gd_track_find(name.c_str());
    EXPECT_NE(t.def, nullptr) << name;
    if (!t.def || !gd_terrain_build(*t.def, t.plan) || !gd_course_build(*t.def, t.plan, t.course)) return t;
    auto keep = [](void* c, const char* text) { static_cast<Loaded*>(c)->lines.push_back(text); };
    message_set_sink(keep, &t);
    log_set_listener(keep, &t);
    t.assets.vfs = vfs_;
    TrackLoadHooks hooks;
    hooks.assets.context = &t.assets;
    hooks.assets.texture = [](void* c, const char* n, int) { return static_cast<Assets*>(c)->load("texture", n); };
    hooks.assets.model = [](void* c, const char* n) { return static_cast<Assets*>(c)->load("model", n); };
    hooks.assets.shape = [](void* c, const char* n) { return static_cast<Assets*>(c)->load("shape", n); };
    TrackLoadRequest r;
    r.folder = "tracks/" + name;
    int lineup[LINEUP_SLOTS] = {};
    r.lineup = lineup;
    r.laps = 3;
    EXPECT_TRUE(track_load(t.loader, *vfs_, list_, r, hooks)) << name;
    TrackAssets decal_assets = hooks.assets;
    scenery_read_decals(t.decals, *vfs_, r.folder, decal_assets, false);
    message_set_sink(nullptr, nullptr);
    log_set_listener(nullptr, nullptr);
    return t;
  }
  static std::vector<std::string> names() { return {"claypit", "sandhill"}; }

  inline static Vfs* vfs_ = nullptr;
  inline static TrackList list_;
  inline static std::map<std::string, std::unique_ptr<Loaded>> loaded_;
};

TEST_F(GeneratedLook, BothTracksLoadWithoutAWordFromTheReaders) {
  ASSERT_EQ(list_.tracks.size(), 2u);
  std::set<std::vector<double>> suns;
  for (const std::string& name : names()) {
    SCOPED_TRACE(name);
    Loaded& t = load(name);
    ASSERT_TRUE(t.track().loaded);
    for (const std::string& line : t.lines) EXPECT_FALSE(is_problem(line)) << line;
    EXPECT_TRUE(t.assets.missing.empty()) << *t.assets.missing.begin();
    const CurrentTrack& c = t.track();
    EXPECT_GE(c.terrain.exponent, 8);
    EXPECT_EQ(c.display_name, t.def->name);
    EXPECT_GE(c.gates.starting_gates.size(), 12u);
    EXPECT_EQ(c.gates.checkpoints.size(), t.course.checkpoints.size());
    EXPECT_GE(c.scenery.cameras.size(), 4u);
    EXPECT_GT(c.scenery.objects.size(), 100u);  // gates, bales, trees, tents
    EXPECT_GT(t.decals.size(), 100u);
    for (const Decal& d : t.decals) EXPECT_NE(d.texture, 0u) << d.name;
    const float* s = c.lighting.values.sun_vector;
    suns.insert({std::round(s[0] * 10), std::round(s[1] * 10), std::round(s[2] * 10)});
  }
  EXPECT_EQ(suns.size(), 2u);  // another time of day on each
}

// A rider heading for checkpoint c is shown by the camera the gate table
// gives c; that camera must be in range of every point of the stretch
// before c, with nothing but air between.
TEST_F(GeneratedLook, EveryStretchOfTheLapIsSeenByItsCamera) {
  for (const std::string& name : names()) {
    SCOPED_TRACE(name);
    Loaded& t = load(name);
    ASSERT_TRUE(t.track().loaded);
    const CurrentTrack& c = t.track();
    const GdLoop& loop = t.plan.loop;
    size_t m = t.course.checkpoints.size();
    ASSERT_EQ(c.gates.checkpoints.size(), m);
    for (size_t k = 0; k < m; ++k) {
      EXPECT_NEAR(c.gates.checkpoints[k].position[0], t.course.checkpoints[k].x, 0.01);
      EXPECT_NEAR(c.gates.checkpoints[k].position[2], t.course.checkpoints[k].z, 0.01);
    }
    int checked = 0, unseen = 0;
    double farthest = 0;
    for (double s = 0; s < loop.length; s += 5) {
      // The next checkpoint from here, counting from the start gates.
      double rel = gd_loop_wrap(loop, s - t.course.start_along);
      size_t next = 0;
      while (next < m && gd_loop_wrap(loop, t.course.checkpoints[next].along - t.course.start_along) < rel) ++next;
      if (next == m) next = 0;  // past the finish line the lap starts again
      int camera = c.scenery.gate_camera[next];
      ASSERT_TRUE(camera >= 0 && camera < int(c.scenery.cameras.size())) << "checkpoint " << next;
      const TracksideCamera& cam = c.scenery.cameras[size_t(camera)];
      GdPoint at, heading;
      gd_loop_frame(loop, s, at, heading);
      double ground = terrain_height(c.terrain, float(at.x), float(at.z)), rider = ground + 3;
      double dx = at.x - cam.x, dz = at.z - cam.z, d = std::hypot(dx, dz);
      farthest = std::max(farthest, d);
      EXPECT_LE(d, 250) << "at " << s;
      bool clear = true;
      for (double f = 0.01; f < 1 && d * (1 - f) > 3; f += 1 / std::max(1.0, d)) {
        double y = cam.y + (rider - cam.y) * f;
        if (y < terrain_height(c.terrain, float(cam.x + dx * f), float(cam.z + dz * f))) clear = false;
      }
      unseen += !clear;
      ++checked;
      EXPECT_GT(cam.y - terrain_height(c.terrain, cam.x, cam.z), 5) << "camera " << camera;
    }
    EXPECT_EQ(unseen, 0) << "of " << checked << " points";
    EXPECT_GT(farthest, 60);  // the cameras stand back from the track
  }
}

// About thirty billboards sharing three images, none on or over the track:
// the whole sprite stays beyond the track's edge and its shoulder.
TEST_F(GeneratedLook, BillboardsAreFewShareThreeImagesAndStandOffTheTrack) {
  for (const std::string& name : names()) {
    SCOPED_TRACE(name);
    Loaded& t = load(name);
    ASSERT_TRUE(t.track().loaded);
    const Scenery& sc = t.track().scenery;
    const GdLoop& loop = t.plan.loop;
    std::set<std::string> images;
    size_t count = 0;
    for (size_t i = size_t(sc.first_plain_billboard); i < sc.billboards.size(); ++i) {
      const Billboard& b = sc.billboards[i];
      ++count;
      images.insert(b.name);
      EXPECT_NE(b.texture, 0u) << b.name;
      double half = b.size * b.aspect / 2, worst = 1e9;
      for (size_t j = 0; j < loop.points.size(); ++j) {
        double edge = gd_track_half_width(*t.def, loop, loop.along[j]) + t.def->shoulder;
        worst = std::min(worst, std::hypot(loop.points[j].x - b.x, loop.points[j].z - b.z) - edge - half);
      }
      EXPECT_GT(worst, 1.0) << b.name << " at " << b.x << "," << b.z;
      EXPECT_NEAR(b.y, terrain_height(t.track().terrain, b.x, b.z) + b.height, 0.01);
    }
    EXPECT_GE(count, 24u);
    EXPECT_LE(count, 40u);
    EXPECT_GE(images.size(), 2u);
    EXPECT_LE(images.size(), 3u);
  }
}

// Colour of the sky along a direction, read from the face it falls on
// (north looks along -z, east along +x; side faces have up at the top,
// the up face has north at the top) where the game draws it: a face's
// image from 1/128 to 127/128 across the face.
struct Sky {
  ImageFile faces[5];
  bool read(Vfs& vfs, const Lighting& l) {
    for (int f = 0; f < 5; ++f) {
      if (!image_read_still(vfs, l.sky_names[f].c_str(), faces[f])) return false;
      if (faces[f].width != faces[f].height || faces[f].width < 256) return false;
    }
    return true;
  }
  // Face `only` (or any, -1) along the direction; null off it.
  const uint8_t* at(double x, double y, double z, int only = -1) const {
    static const double F[5][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    static const double R[5][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
    static const double U[5][3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int f = 0; f < 5; ++f) {
      if (only >= 0 && f != only) continue;
      double along = x * F[f][0] + y * F[f][1] + z * F[f][2];
      if (along <= 0) continue;
      double a = (x * R[f][0] + y * R[f][1] + z * R[f][2]) / along, b = (x * U[f][0] + y * U[f][1] + z * U[f][2]) / along;
      if (std::fabs(a) > 1 || std::fabs(b) > 1) continue;
      const ImageFile& im = faces[f];
      const double drawn = 126.0 / 128;
      int px = std::clamp(int((a * drawn + 1) / 2 * im.width), 0, im.width - 1);
      int py = std::clamp(int((1 - b * drawn) / 2 * im.height), 0, im.height - 1);
      return im.pixels.data() + (size_t(py) * im.width + px) * size_t(im.channels);
    }
    return nullptr;
  }
};

TEST_F(GeneratedLook, SkyHasAHorizonCloudsAndASunWhereTheFlareIs) {
  for (const std::string& name : names()) {
    SCOPED_TRACE(name);
    Loaded& t = load(name);
    ASSERT_TRUE(t.track().loaded);
    const Lighting& l = t.track().lighting;
    Sky sky;
    ASSERT_TRUE(sky.read(*vfs_, l));
    // The sun: the flare's test (every channel above 223) passes on and
    // around the sun's direction, and the flare points there.
    const float* sun = l.values.sun_vector;
    for (double da : {-0.01, 0.0, 0.01})
      for (double db : {-0.01, 0.0, 0.01}) {
        const uint8_t* p = sky.at(sun[0] + da, sun[1] + db, sun[2] - da);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p[0] > 223 && p[1] > 223 && p[2] > 223) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    ASSERT_FALSE(l.flares.empty());
    const LightingFlare& flare = l.flares[0];
    EXPECT_EQ(flare.kind, LIGHTING_FLARE_VECTOR);
    double len = std::sqrt(flare.vector[0] * flare.vector[0] + flare.vector[1] * flare.vector[1] +
                           flare.vector[2] * flare.vector[2]);
    EXPECT_GT((flare.vector[0] * sun[0] + flare.vector[1] * sun[1] + flare.vector[2] * sun[2]) / len, 0.999);
    EXPECT_GE(flare.elements.size(), 3u);
    for (const LightingFlareElement& e : flare.elements) EXPECT_NE(e.texture, 0u) << e.texture_name;
    // A horizon all the way round: bluer sky well above it, darker ground
    // below it, away from the sun.
    int round = 0;
    for (int k = 0; k < 36; ++k) {
      double a = 2 * pi * k / 36, x = std::sin(a), z = -std::cos(a);
      if (x * sun[0] + z * sun[2] > 0.5) continue;
      const uint8_t* high = sky.at(x, 0.6, z);
      const uint8_t* low = sky.at(x, -0.2, z);
      ASSERT_TRUE(high && low);
      EXPECT_GT(high[2], high[0]) << "heading " << k * 10;
      EXPECT_GT(int(high[0]) + high[1] + high[2], int(low[0]) + low[1] + low[2] + 90) << "heading " << k * 10;
      ++round;
    }
    EXPECT_GE(round, 18);
    // Clouds: white patches among the blue overhead.
    const ImageFile& up = sky.faces[4];
    size_t white = 0, blue = 0, n = size_t(up.width) * up.height;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = up.pixels.data() + i * size_t(up.channels);
      white += p[0] > 200 && p[2] - p[0] < 25;
      blue += p[2] > p[0] + 60;
    }
    EXPECT_GT(white, n / 50);
    EXPECT_GT(blue, n / 4);
    // The faces meet without a seam: along each edge of the box's top the
    // side face and the up face show the same sky.
    static const double side[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // north, east, south, west
    for (int f = 0; f < 4; ++f) {
      double step = 0, total = 0;
      for (int k = -95; k <= 95; ++k, ++step) {
        double t = k / 100.0, x = side[f][0] + t * side[f][1], z = side[f][1] - t * side[f][0];
        const uint8_t* a = sky.at(x, 1, z, f);
        const uint8_t* b = sky.at(x, 1, z, 4);
        ASSERT_TRUE(a && b);
        for (int c = 0; c < 3; ++c) total += std::abs(int(a[c]) - int(b[c]));
      }
      EXPECT_LT(total / (3 * step), 2.0) << "up face and side face " << f;
    }
  }
}

// Sand Hill flows: its lap bends all the way round, never sharply, and
// every double lands on a slope at least as long as the gap before it,
// as the loaded terrain has it.
TEST_F(GeneratedLook, SandHillFlowsAndItsJumpsLandLong) {
  Loaded& t = load("sandhill");
  ASSERT_TRUE(t.track().loaded);
  const GdLoop& loop = t.plan.loop;
  auto heading_at = [&](double s) {
    GdPoint at, h;
    gd_loop_frame(loop, s, at, h);
    return std::atan2(h.z, h.x);
  };
  auto turn = [&](double a, double b) {
    double d = std::fmod(b - a + 3 * pi, 2 * pi) - pi;
    return std::fabs(d);
  };
  // No stretch of 250 ft runs straight, and no 10 ft turn more than 20
  // degrees (a radius under about 29 ft: the hairpin is the tightest).
  for (double s = 0; s < loop.length; s += 10) {
    double swing = 0;
    for (double u = 0; u < 250; u += 10) swing += turn(heading_at(s + u), heading_at(s + u + 10));
    EXPECT_GT(swing, 8 * pi / 180) << "straight from " << s;
    EXPECT_LT(turn(heading_at(s), heading_at(s + 10)), 20 * pi / 180) << "sharp at " << s;
  }
  // The doubles: a kicker with a lip, then the landing's bump.
  const Terrain& ground = t.track().terrain;
  auto height = [&](double s) {
    GdPoint at, h;
    gd_loop_frame(loop, s, at, h);
    return double(terrain_height(ground, float(at.x), float(at.z)));
  };
  int doubles = 0, tables = 0;
  for (int i = 0; i < t.def->bump_count; ++i) {
    const GdBump& b = t.def->bumps[i];
    double start = gd_place_along(loop, {b.at, b.offset});
    if (!b.lip) {
      // A tabletop: a deck and a landing at least as long, falling all the way.
      if (b.across != GD_ACROSS_FULL || b.top < 15 || b.repeat > 1) continue;
      ++tables;
      double from = start + b.rise + b.top;
      EXPECT_GE(b.fall, b.top) << "tabletop " << i;
      for (double s = from; s + 2 <= from + b.top; s += 2) EXPECT_LE(height(s + 2), height(s) + 0.05) << s;
      continue;
    }
    ASSERT_LT(i + 1, t.def->bump_count);
    const GdBump& landing = t.def->bumps[i + 1];
    double lip = start + b.rise, crest = gd_place_along(loop, {landing.at, landing.offset}) + landing.rise;
    double gap = gd_loop_wrap(loop, crest - lip);
    ASSERT_GT(gap, 20) << "double " << i;
    ++doubles;
    // A real gap: the ground between falls well below the lip.
    double lowest = 1e9;
    for (double s = lip; s < lip + gap; s += 1) lowest = std::min(lowest, height(s));
    EXPECT_GT(height(lip) - lowest, 2.5) << "double " << i;
    // The landing falls for at least the gap's length from where it starts
    // to fall, and by most of its height; the faces a rider may case are no
    // steeper than 40 degrees.
    double from = crest;
    while (from < crest + landing.top + 10 && height(from + 2) >= height(from)) from += 1;
    for (double s = from; s + 2 <= from + gap; s += 2) EXPECT_LE(height(s + 2), height(s) + 0.05) << s;
    EXPECT_GT(height(from) - height(from + gap), 0.6 * landing.height) << "double " << i;
    for (double s = lip - b.rise; s + 2 <= crest; s += 2)
      EXPECT_LT(std::fabs(height(s + 2) - height(s)) / 2, std::tan(40 * pi / 180)) << s;
  }
  EXPECT_GE(doubles, 2);
  EXPECT_GE(tables, 2);
}

}  // namespace
