// The generated tracks as the game reads them: every track file goes
// through the game's own readers (terrain, surfaces, timing gates, scenery,
// cameras, lighting, images and shapes), so a convention the generator and
// a reader of its own could both get wrong cannot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bike/shape.h"
#include "gamedata/track_defs.h"
#include "gamedata/track_terrain.h"
#include "gamedata_assets.h"
#include "gamedata_read.h"
#include "image/image_file.h"
#include "image/model_file.h"
#include "image/texture_image.h"
#include "track/gates.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_report.h"
#include "vfs/vfs.h"

using namespace gdtest;

namespace {

const double pi = 3.14159265358979323846;

// One generated track, read by the game's readers.
struct Track {
  std::string folder;  // "tracks/claypit"
  ReaderAssets assets;
  Terrain terrain;
  bool terrain_ok = false;
  SurfaceTable surfaces;
  GateSet gates;
  bool gates_ok = false;
  Scenery scenery;
  SceneryFileStatus statues, billboards, flaggers, cameras, decal_status;
  std::vector<Decal> decals;
  Lighting lighting;
  bool lighting_ok = false;
  std::vector<std::string> problems;  // every warning and error the readers reported

  ~Track() {
    terrain_free(terrain);
    scenery_free(scenery);
  }
  double height(double x, double z) const { return terrain_height(terrain, float(x), float(z)); }
  double extent() const { return terrain.extent; }
  bool inside(double x, double z) const { return x >= 0 && z >= 0 && x <= extent() && z <= extent(); }
  // Ground texture of the tile under (x, z).
  const std::string& tile_at(double x, double z) const {
    return surfaces_get(surfaces, terrain_tile_at(terrain, float(x), float(z))).texture_name;
  }
};

class GeneratedTrack : public GeneratedFolder {
 protected:
  static const GdBytes& file(const std::string& name) {
    static const GdBytes none;
    const Seen* s = find(name);
    return s ? s->plain : none;
  }
  static Vfs& vfs() {
    static Vfs* v = [] {
      Vfs* made = new Vfs;
      vfs_set_folders(*made, "", root_);
      vfs_file_list(*made);
      return made;
    }();
    return *v;
  }
  static void TearDownTestSuite() {
    tracks().clear();
    vfs_shutdown(vfs());
    GeneratedFolder::TearDownTestSuite();
  }
  static std::map<std::string, std::unique_ptr<Track>>& tracks() {
    static std::map<std::string, std::unique_ptr<Track>> read;
    return read;
  }
  // The track in a folder ("claypit"), read once for all tests.
  static const Track& track(const std::string& name) {
    std::unique_ptr<Track>& slot = tracks()[name];
    if (slot) return *slot;
    slot = std::make_unique<Track>();
    Track& t = *slot;
    t.folder = "tracks/" + name;
    t.assets.vfs = &vfs();
    TrackAssets loader = t.assets.loader();
    track_report_listen([](void* c, int, const char* text) { ((Track*)c)->problems.push_back(text); }, &t);
    t.lighting_ok = lighting_read(t.lighting, vfs(), ("@" + t.folder + "/lighting").c_str(), loader, LightingHooks());
    SurfaceReadTarget target;
    target.table = &t.surfaces;
    target.loader.assets = loader;
    TerrainLoadParams params;
    params.folder = t.folder;
    params.surfaces = surfaces_read_named;
    params.surfaces_context = &target;
    t.terrain_ok = terrain_load(t.terrain, vfs(), params);
    SceneryHooks hooks;
    hooks.assets = loader;
    hooks.context = &t.terrain;
    hooks.height = [](void* c, float x, float z) { return terrain_height(*(Terrain*)c, x, z); };
    scenery_begin(t.scenery, hooks);
    GateObjects objects;
    objects.context = &t.scenery;
    objects.add = [](void* c, float x, float h, float z, float a, const char* m, const char* tx, const char* sh) {
      return scenery_add_object(*(Scenery*)c, x, h, z, a, m, tx, sh);
    };
    t.gates_ok = gates_read(t.gates, vfs(), ("@" + t.folder + "/timing_gates").c_str(), objects, 0);
    t.flaggers = scenery_read_flaggers(t.scenery, vfs(), t.folder, int(t.gates.checkpoints.size()));
    t.billboards = scenery_read_billboards(t.scenery, vfs(), t.folder);
    t.statues = scenery_read_statues(t.scenery, vfs(), t.folder);
    t.cameras = scenery_read_cameras(t.scenery, vfs(), t.folder);
    t.decal_status = scenery_read_decals(t.decals, vfs(), t.folder, loader, false);
    track_report_listen(nullptr, nullptr);
    return t;
  }
  static std::vector<std::string> track_folders() {
    std::vector<std::string> out;
    for (const auto& [name, s] : seen_)
      if (name.compare(0, 7, "tracks/") == 0 && ends_with(name, "/terrain.hf"))
        out.push_back(name.substr(7, name.size() - 7 - 11));
    return out;
  }
};

TEST_F(GeneratedTrack, EveryTrackHasItsFiles) {
  std::vector<std::string> folders = track_folders();
  ASSERT_EQ(folders, (std::vector<std::string>{"claypit", "sandhill"}));
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    for (const char* f : {"desc", "terrain.hf", "tilemap", "tileinfo", "shadingx2.ppm", "shading.ppm", "shadows.pgm",
                          "lighting", "timing_gates", "statues", "billboards", "flaggers", "decals", "cameras",
                          "map.png"}) {
      const Seen* s = find("tracks/" + folder + "/" + f);
      ASSERT_NE(s, nullptr) << f;
      EXPECT_FALSE(s->plain.empty()) << f;
    }
    std::string desc = text(file("tracks/" + folder + "/desc"));
    EXPECT_GT(desc.find('\n'), 0u);
  }
  EXPECT_EQ(find("tracks/claypit/terrain.hf")->source, "");
  EXPECT_EQ(find("tracks/sandhill/terrain.hf")->source, "base.saf");
}

// A track whose lighting names no sky takes the default faces; the game
// data has them under those names.
TEST_F(GeneratedTrack, TheDefaultSkyFacesLoad) {
  std::string dir = make_temp_folder();
  ASSERT_FALSE(dir.empty());
  write_bytes(dir + "/lighting", "sun_vector [ 1 2 1 ]\n");
  ReaderAssets assets;
  assets.vfs = &vfs();
  Lighting lighting;
  EXPECT_TRUE(lighting_read(lighting, vfs(), (dir + "/lighting").c_str(), assets.loader(), LightingHooks()));
  for (int face = 0; face < LIGHTING_SKY_COUNT; ++face) {
    EXPECT_EQ(lighting.sky_names[face], lighting_sky_default(face));
    EXPECT_NE(lighting.sky_textures[face], 0u) << face;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Clay Pit is the full-size track: at least 513 x 513 points, with its
// jumps, berms and whoops in the racing line, rideable everywhere.
// Every track reads without a single warning or error from the game's
// readers, and everything it names loads.
TEST_F(GeneratedTrack, EveryFileReadsCleanAndEveryNameLoads) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    std::string said;
    for (const std::string& p : t.problems) said += p + "\n";
    EXPECT_EQ(said, "");
    EXPECT_TRUE(t.assets.missing.empty()) << *t.assets.missing.begin();
    ASSERT_TRUE(t.terrain_ok);
    EXPECT_TRUE(t.gates_ok && gates_valid(t.gates));
    EXPECT_TRUE(t.lighting_ok);
    for (const SceneryFileStatus* f : {&t.statues, &t.billboards, &t.flaggers, &t.cameras, &t.decal_status}) {
      EXPECT_TRUE(f->found);
      EXPECT_GT(f->entries, 0);
      EXPECT_EQ(f->warnings, 0);
    }
    const TerrainLoadInfo& info = t.terrain.info;
    EXPECT_EQ(info.heights, TERRAIN_HEIGHTS_INLINE);
    EXPECT_EQ(info.samples_missing + info.tiles_missing + info.tiles_clamped + int(info.tiles_extra), 0);
    EXPECT_TRUE(info.shading_x2 && info.shadows && !info.texturelist);
    EXPECT_EQ(t.surfaces.warnings, 0);
    EXPECT_GE(surfaces_count(t.surfaces), 4);
    for (int i = 0; i < surfaces_count(t.surfaces); ++i) EXPECT_NE(surfaces_get(t.surfaces, i).texture, 0u) << i;
    // The sky: every face and the environment map.
    for (int face = 0; face < LIGHTING_SKY_COUNT; ++face) EXPECT_NE(t.lighting.sky_textures[face], 0u) << face;
    EXPECT_GT(t.lighting.values.sun_vector[1], 0);
  }
}

// Clay Pit is the full-size track: at least 513 x 513 points, with its
// jumps, berms and whoops in the racing line, rideable everywhere.
TEST_F(GeneratedTrack, TerrainIsLargeAndRideable) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    const Terrain& g = t.terrain;
    int n = g.size;
    if (folder == "claypit") {
      EXPECT_GE(n, 513);
    }
    ASSERT_LT(g.min_height, g.max_height);
    EXPECT_FLOAT_EQ(g.spacing, 2.0f);
    // No step between neighbours steeper than about 50 degrees, which also
    // rules out seams where the track meets itself or a pad.
    float steepest = 0;
    auto H = [&](int i, int k) { return g.heights[size_t(k) * n + i]; };
    for (int k = 0; k < n; ++k)
      for (int i = 0; i + 1 < n; ++i) {
        steepest = std::max(steepest, std::fabs(H(i + 1, k) - H(i, k)));
        steepest = std::max(steepest, std::fabs(H(k, i + 1) - H(k, i)));
      }
    EXPECT_LT(steepest, 1.2f * g.spacing);
    // The racing line's tiles carry the jumps: heights over them span
    // several feet more than the ground's own roll along the line.
    int side = g.tile_side;
    float lo = 1e9f, hi = -1e9f;
    for (int tk = 0; tk < side; ++tk)
      for (int ti = 0; ti < side; ++ti) {
        const std::string& tile = surfaces_get(t.surfaces, g.tiles[size_t(tk) * side + ti]).texture_name;
        if (tile.find("grass") != std::string::npos) continue;
        float centre = H(2 * ti + 1, 2 * tk + 1);
        lo = std::min(lo, centre), hi = std::max(hi, centre);
      }
    EXPECT_GT(hi - lo, 6.0f);
  }
}

// Tiles' corners agree with their neighbours' (the blends follow the
// masks' corner order, as the surface reader derives them from the texture
// names), blends appear where surfaces meet, and the plain surfaces come
// first in the list.
TEST_F(GeneratedTrack, TileMapBlendsWhereSurfacesMeet) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    int count = surfaces_count(t.surfaces), side = t.terrain.tile_side;
    // Corners top left, top right, bottom left, bottom right (top is the
    // smaller z): plain surface A, or B where the mask bit is set.
    std::vector<std::array<int, 4>> corners(static_cast<size_t>(count));
    std::set<int> kinds;
    size_t plain = 0;
    bool plain_run = true;
    for (int i = 0; i < count; ++i) {
      int code = surfaces_get(t.surfaces, i).blend_code;
      ASSERT_NE(code, -256) << surfaces_get(t.surfaces, i).texture_name;
      int a = code >> 16 & 255, b = code >> 8 & 255, mask = code & 15;
      for (int j = 0; j < 4; ++j) corners[size_t(i)][size_t(j)] = (mask & (8 >> j)) ? b : a;
      bool is_plain = a == i && b == i;
      if (is_plain && plain_run) ++plain;
      else if (is_plain) ADD_FAILURE() << surfaces_get(t.surfaces, i).texture_name << " after a blend";
      else plain_run = false;
      for (int c : corners[size_t(i)]) kinds.insert(c);
    }
    EXPECT_GE(kinds.size(), folder == "claypit" ? 4u : 3u);
    EXPECT_EQ(plain, kinds.size());
    size_t blends = 0, mismatches = 0;
    std::set<int> used;
    auto at = [&](int ti, int tk) { return corners[t.terrain.tiles[size_t(tk) * side + ti]]; };
    for (int tk = 0; tk < side; ++tk)
      for (int ti = 0; ti < side; ++ti) {
        const auto& c = at(ti, tk);
        used.insert(c.begin(), c.end());
        blends += !(c[0] == c[1] && c[1] == c[2] && c[2] == c[3]);
        if (ti + 1 < side) {
          const auto& r = at(ti + 1, tk);
          mismatches += c[1] != r[0] || c[3] != r[2];
        }
        if (tk + 1 < side) {
          const auto& b = at(ti, tk + 1);
          mismatches += c[2] != b[0] || c[3] != b[1];
        }
      }
    // Only where a section of the racing line starts or ends at its edge do
    // three kinds meet in one tile, which a blend of two cannot show: a few
    // tiles at each such place. A wrong corner order would give thousands.
    EXPECT_LE(mismatches, 40u);
    EXPECT_GT(blends, size_t(side));  // the track's edges at least
    EXPECT_EQ(used, kinds);
  }
}

TEST_F(GeneratedTrack, ShadingAndShadowsMatchTheGrid) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    size_t points = size_t(t.terrain.size) * t.terrain.size;
    // "shadingx2.ppm" is what the game keeps; "shading.ppm" must say the same
    // at full intensity for whoever reads that instead.
    VfsFile* f = vfs_open(vfs(), ("@" + t.folder + "/shading.ppm").c_str(), "rb");
    ImageFile full;
    ASSERT_TRUE(f && pnm_read_ppm(f, full));
    vfs_close(f);
    ASSERT_EQ(full.width, t.terrain.size);
    ASSERT_EQ(full.height, t.terrain.size);
    ASSERT_EQ(t.terrain.shading.size(), 3 * points);
    for (size_t j = 0; j < 3 * points; ++j) {
      unsigned s = t.terrain.shading[j];
      ASSERT_EQ(unsigned(full.pixels[j]), s >= 128 ? 255u : 2 * s) << j;
    }
    // Mostly sunlit, with the jumps' and the rim's shadows (0 is unshadowed).
    size_t lit = 0, dark = 0;
    for (uint8_t shadow : t.terrain.shadows) {
      lit += shadow == 0;
      dark += shadow > 127;
    }
    EXPECT_GT(lit, points * 7 / 10);
    EXPECT_GT(dark, 50u);
  }
}

// Gates across the track facing the first checkpoint, each drawn by the
// start gate on the ground with its collision shape; checkpoints in riding
// order with their directions along the course, discs that cover the track
// without reaching others, and laps that list every checkpoint.
TEST_F(GeneratedTrack, TimingGatesFollowTheCourse) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok && t.gates_ok);
    const std::vector<StartGate>& gates = t.gates.starting_gates;
    const std::vector<Checkpoint>& checkpoints = t.gates.checkpoints;
    size_t m = checkpoints.size();
    ASSERT_GE(gates.size(), 8u);
    ASSERT_GE(m, 3u);
    // Riders face -(sin h, cos h); the gates stand in a line across that.
    const StartGate& g0 = gates.front();
    double fx = -std::sin(g0.heading), fz = -std::cos(g0.heading), mx = 0, mz = 0;
    for (const StartGate& g : gates) {
      EXPECT_NEAR(g.heading, g0.heading, 1e-4);
      EXPECT_NEAR((g.position[0] - g0.position[0]) * fx + (g.position[2] - g0.position[2]) * fz, 0, 0.01);
      mx += g.position[0] / gates.size(), mz += g.position[2] / gates.size();
      // The start gate itself, on the ground (not floating) 3 ft ahead of
      // the gate point, with its model, texture and collision shape.
      ASSERT_GE(g.object, 0);
      const SceneryObject& o = t.scenery.objects[size_t(g.object)];
      EXPECT_NEAR(o.y, t.height(o.x, o.z), 0.01);
      EXPECT_NEAR(std::hypot(o.x - g.position[0], o.z - g.position[2]), 3, 0.01);
      EXPECT_EQ(o.model_name, "@startgate.jm");
      EXPECT_EQ(o.texture_name, "@startgate.ppm");
      EXPECT_EQ(o.shape_name, "@startgate.shp");
      EXPECT_TRUE(o.model && o.texture && o.shape);
    }
    double spread = std::hypot(gates.back().position[0] - g0.position[0], gates.back().position[2] - g0.position[2]);
    EXPECT_GT(spread, 2.5 * (gates.size() - 1));
    const Checkpoint& c0 = checkpoints.front();
    EXPECT_GT((c0.position[0] - mx) * fx + (c0.position[2] - mz) * fz, 20);
    EXPECT_GT(c0.direction[0] * fx + c0.direction[2] * fz, 0.9);
    // The finish line lies shortly before the gates, facing them.
    const Checkpoint& fin = checkpoints.back();
    EXPECT_GT((mx - fin.position[0]) * fin.direction[0] + (mz - fin.position[2]) * fin.direction[2], 0);
    EXPECT_LT(std::hypot(mx - fin.position[0], mz - fin.position[2]), 400);
    size_t forward = 0;
    for (size_t i = 0; i < m; ++i) {
      const Checkpoint& c = checkpoints[i];
      const Checkpoint& next = checkpoints[(i + 1) % m];
      EXPECT_NEAR(std::hypot(c.direction[0], c.direction[2]), 1, 1e-3);
      EXPECT_EQ(c.direction[1], 0);
      EXPECT_GE(c.size, 10);
      forward += (next.position[0] - c.position[0]) * c.direction[0] +
                     (next.position[2] - c.position[2]) * c.direction[2] >
                 0;
      for (size_t j = 0; j < m; ++j) {
        if (j == i) continue;
        EXPECT_GT(std::hypot(checkpoints[j].position[0] - c.position[0], checkpoints[j].position[2] - c.position[2]),
                  c.size + checkpoints[j].size)
            << i << " and " << j;
      }
      // The crossing line's ends lie on the track or its edge, not in grass.
      for (double side : {-1.0, 1.0}) {
        double ex = c.position[0] - c.direction[2] * side * 0.35 * c.size;
        double ez = c.position[2] + c.direction[0] * side * 0.35 * c.size;
        EXPECT_EQ(t.tile_at(ex, ez).find("tile_grass."), std::string::npos) << i;
      }
    }
    EXPECT_GE(forward, m * 8 / 10);
    std::vector<int> every;
    for (size_t i = 0; i < m; ++i) every.push_back(int(i));
    std::vector<int> laps = every;
    laps.insert(laps.end(), every.begin(), every.end());
    EXPECT_EQ(t.gates.sequence, laps);
    EXPECT_EQ(t.gates.first_lap_length, int(m));
    EXPECT_EQ(t.gates.normal_lap_length, int(m));
  }
}

// The doubles: a landing at least as long as the gap before it, behind a
// face gentle enough to case and ride away from, measured on the ground
// the game reads along the centreline where the generator put the jumps.
TEST_F(GeneratedTrack, DoublesLandOnRampsAsLongAsTheirGaps) {
  int doubles = 0;
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    const GdTrack* def = gd_track_find(folder.c_str());
    ASSERT_NE(def, nullptr);
    GdLoop loop;
    ASSERT_TRUE(gd_loop_build(loop, def->controls, def->control_count));
    auto ground = [&](double s) {
      GdPoint at, heading;
      gd_loop_frame(loop, s, at, heading);
      return t.height(at.x, at.z);
    };
    for (int i = 0; i + 1 < def->bump_count; ++i) {
      const GdBump& kicker = def->bumps[i];
      const GdBump& landing = def->bumps[i + 1];
      // A kicker with a lip followed by a short-topped landing: a double (a
      // long top is a step-up's plateau, ridden onto).
      if (!kicker.lip || landing.lip || landing.at != kicker.at || landing.top > 10) continue;
      ++doubles;
      double base = gd_loop_along(loop, kicker.at);
      double lip = base + kicker.offset + kicker.rise + kicker.top;
      double face = base + landing.offset, crest = face + landing.rise, knuckle = crest + landing.top;
      double gap = crest - lip;
      SCOPED_TRACE(testing::Message() << "double at " << kicker.at << ", gap " << gap << " ft");
      // The jump is there: the landing's crest stands well above the trough
      // (less than its full height where the double goes downhill).
      double trough = 1e9;
      for (double s = lip; s <= face; s += 0.5) trough = std::min(trough, ground(s));
      EXPECT_GT(ground(crest) - trough, 0.5 * landing.height);
      // The face a short rider cases: nowhere steeper than 32 degrees.
      double steepest = 0;
      for (double s = face; s < crest; s += 1) steepest = std::max(steepest, ground(s + 1) - ground(s));
      EXPECT_LT(steepest, std::tan(32 * pi / 180));
      // The landing ramp, at least the gap long, runs down from the knuckle
      // all the way, nothing else in its way: on the ground the game reads
      // it falls without a rise and loses most of the landing's height.
      EXPECT_GE(landing.fall, gap);
      double rising = 0;
      for (double s = knuckle; s < knuckle + landing.fall; s += 1) rising = std::max(rising, ground(s + 1) - ground(s));
      EXPECT_LT(rising, 0.05);
      EXPECT_GT(ground(knuckle) - ground(knuckle + landing.fall), 0.5 * landing.height);
    }
  }
  EXPECT_GE(doubles, 5);
}

// Scenery placed inside the field, naming files that exist (checked above);
// trees and hay bales stand off the racing line.
TEST_F(GeneratedTrack, SceneryStandsInTheFieldAndOffTheLine) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    // The corners of a tile (surface A, or B where the mask bit is set), as
    // the surface reader derives them from the texture names.
    auto corners = [&](int surface) {
      int code = surfaces_get(t.surfaces, surface).blend_code;
      int a = code >> 16 & 255, b = code >> 8 & 255, mask = code & 15;
      std::array<int, 4> c;
      for (int j = 0; j < 4; ++j) c[size_t(j)] = (mask & (8 >> j)) ? b : a;
      return c;
    };
    // The ground off the track: the kind most of the tile map's corners show.
    std::map<int, size_t> kinds;
    for (int tile : t.terrain.tiles)
      for (int c : corners(tile)) ++kinds[c];
    int ground = std::max_element(kinds.begin(), kinds.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    size_t trees = 0, bales = 0;
    for (size_t i = size_t(t.scenery.first_statue); i < t.scenery.objects.size(); ++i) {
      const SceneryObject& o = t.scenery.objects[i];
      EXPECT_TRUE(t.inside(o.x, o.z)) << o.model_name;
      EXPECT_TRUE(o.model && o.texture) << o.model_name;
      bool tree = o.model_name.find("tree") != std::string::npos;
      if (tree || o.model_name.find("haybale") != std::string::npos) {
        (tree ? trees : bales) += 1;
        // Standing on the open ground, not on the track or its edge.
        std::array<int, 4> c = corners(terrain_tile_at(t.terrain, float(o.x), float(o.z)));
        EXPECT_TRUE(c[0] == ground && c[1] == ground && c[2] == ground && c[3] == ground)
            << o.model_name << " " << o.x << " " << o.z;
      }
    }
    EXPECT_GT(trees, 5u);
    EXPECT_GT(bales, 20u);
    size_t boards = 0;
    for (size_t i = size_t(t.scenery.first_plain_billboard); i < t.scenery.billboards.size(); ++i) {
      const Billboard& b = t.scenery.billboards[i];
      EXPECT_TRUE(t.inside(b.x, b.z)) << b.name;
      EXPECT_NE(b.texture, 0u) << b.name;
      EXPECT_GT(b.size, 0);
      EXPECT_GT(b.aspect, 0);
      ++boards;
    }
    EXPECT_GT(boards, 10u);
    EXPECT_TRUE(t.scenery.start_flagger.present);
    EXPECT_TRUE(t.scenery.second_flagger.present);
    ASSERT_FALSE(t.scenery.course_flaggers.empty());
    for (const CourseFlagger& f : t.scenery.course_flaggers) {
      EXPECT_NE(f.texture, 0u);
      for (int k : f.checkpoints) EXPECT_TRUE(k >= -1 && k < int(t.gates.checkpoints.size()));
    }
    for (const Decal& d : t.decals) EXPECT_TRUE(d.texture && t.inside(d.x, d.z) && d.size > 0 && d.aspect > 0) << d.name;
    EXPECT_GT(t.decals.size(), 5u);
  }
}

TEST_F(GeneratedTrack, CamerasWatchEveryCheckpoint) {
  for (const std::string& folder : track_folders()) {
    SCOPED_TRACE(folder);
    const Track& t = track(folder);
    ASSERT_TRUE(t.terrain_ok);
    const std::vector<TracksideCamera>& cameras = t.scenery.cameras;
    EXPECT_GE(cameras.size(), 3u);
    for (const TracksideCamera& c : cameras) {
      EXPECT_TRUE(t.inside(c.x, c.z)) << c.x << " " << c.z;
      EXPECT_GT(c.height, 2);
    }
    for (size_t g = 0; g < t.gates.checkpoints.size(); ++g) {
      int camera = t.scenery.gate_camera[g];
      EXPECT_TRUE(camera >= 0 && camera < int(cameras.size())) << g;
    }
  }
}

// Every image in the folder reads with the game's texture reader (links
// followed) and, when still, has power-of-two sides (the game halves other
// sizes and warns); every shape reads with the shape reader; every scenery
// model reads with the model reader, stands on the ground and has its
// triangles facing the way their normals do. (The bike and rider models are
// in their bodies' coordinates, the rider skinned: gamedata_bikes_test
// reads those.)
TEST_F(GeneratedTrack, ImagesModelsAndShapesAreWellFormed) {
  size_t images = 0, models = 0, shapes = 0;
  static const char* const image_ends[] = {".png", ".ppm", ".j6", ".j7", ".seq"};
  for (const auto& [name, s] : seen_) {
    SCOPED_TRACE(name);
    std::string at = "@" + name;
    bool image = std::any_of(std::begin(image_ends), std::end(image_ends), [&](const char* e) { return ends_with(name, e); });
    bool terrain_image = (name.rfind("tracks/", 0) == 0 || name.rfind("templates/", 0) == 0) &&
                         name.find("/shading") != std::string::npos;
    if (terrain_image) {
      VfsFile* f = vfs_open(vfs(), at.c_str(), "rb");
      ImageFile img;
      EXPECT_TRUE(f && pnm_read_ppm(f, img));  // one pixel per grid point: sized by the terrain
      vfs_close(f);
    } else if (image) {
      EXPECT_TRUE(ReaderAssets::image(vfs(), at));
      ++images;
    } else if (ends_with(name, ".shp")) {
      Shape shape;
      std::string error;
      EXPECT_EQ(shape_load(shape, vfs(), at.c_str(), error), SHAPE_OK) << error;
      EXPECT_FALSE(shape.spheres.empty());
      ++shapes;
    } else if (ends_with(name, ".jm") && (name.rfind("scenery/", 0) == 0 || name == "startgate.jm")) {
      ModelData model;
      ASSERT_TRUE(model_file_read(vfs(), at.c_str(), model));
      EXPECT_EQ(model.degenerate_removed, 0);
      ASSERT_GE(model.meshes.size(), 1u);
      float lowest = 1e9f;
      for (const MeshData& m : model.meshes) {
        for (int v = 0; v < m.vertex_count; ++v) {
          const float* n = &m.normals[size_t(3 * v)];
          EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-3);
          lowest = std::min(lowest, m.positions[size_t(3 * v + 1)]);
        }
        for (int k = 0; k < m.triangle_count; ++k) {
          const uint32_t* tri = &m.triangles[size_t(3 * k)];
          const float *p = &m.positions[3 * tri[0]], *q = &m.positions[3 * tri[1]], *o = &m.positions[3 * tri[2]];
          float ux = q[0] - p[0], uy = q[1] - p[1], uz = q[2] - p[2], wx = o[0] - p[0], wy = o[1] - p[1], wz = o[2] - p[2];
          float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
          float facing = 0;
          for (int c = 0; c < 3; ++c) {
            const float* vn = &m.normals[3 * tri[c]];
            facing += nx * vn[0] + ny * vn[1] + nz * vn[2];
          }
          EXPECT_GT(facing, 0) << "triangle " << k;
        }
      }
      EXPECT_NEAR(lowest, 0, 0.05);  // stands on the ground
      ++models;
    }
  }
  EXPECT_GT(images, 100u);
  EXPECT_GE(models, 7u);
  EXPECT_GE(shapes, 4u);
}

}  // namespace
