/*
 * Builds the field template's files and adds them to a plan. It makes a flat grid of zero heights,
 * a grass-and-dirt tile set whose plain grass tile fills the whole tile map, and shading lit by
 * Clay Pit's lighting. It also adds Clay Pit's lighting text, a fixed loop of gates and
 * checkpoints, and one billboard, statue and decal. A failure before the first file is added
 * leaves the plan untouched; a failing image leaves the files added before it in the plan.
 */
#include "gamedata/track_template.h"

#include <cmath>

#include "gamedata/art_names.h"
#include "gamedata/gd_image.h"
#include "gamedata/track_course.h"
#include "gamedata/track_defs.h"
#include "gamedata/track_light.h"
#include "gamedata/track_scenery.h"
#include "gamedata/track_surfaces.h"
#include "gamedata/track_terrain.h"

namespace {

// Exponent 8 also sets the tile map: 2^8 = 256 tiles a side, 65536 bytes.
constexpr int EXPONENT = 8;     // 513 x 513 points
constexpr double SPACING = 2;   // feet: a field 1024 ft square
constexpr double PI = 3.14159265358979323846;

// The loop: east along the south straight from the gates, north up the east
// side, west along the top, south down the west side, and the finish line
// just before the gates.
GdCourse course() {
  GdCourse c;
  // Gate i sits at start_z - 12.25 + 3.5 i, so the eight places run from z 737.75 to 762.25,
  // centred on 750, all heading +x.
  const double start_x = 420, start_z = 750, pitch = 3.5;
  for (int i = 0; i < 8; ++i)
    c.gates.push_back(GdStartGate{start_x, 0, start_z - 3.5 * pitch + pitch * i, gd_heading_of(1, 0)});
  struct Point {
    double x, z, dx, dz;
  } points[5] = {{650, 750, 1, 0}, {750, 500, 0, -1}, {500, 300, -1, 0}, {300, 500, 0, 1}, {370, 750, 1, 0}};
  for (const Point& p : points) c.checkpoints.push_back(GdCheckpoint{25, p.x, 0, p.z, p.dx, 0, p.dz, 0});
  // The first and every later lap both pass all five checkpoints in the order listed.
  for (int i = 0; i < 5; ++i) {
    c.first_lap.push_back(i);
    c.normal_lap.push_back(i);
  }
  return c;
}

GdScenery scenery() {
  GdScenery s;
  s.billboards.push_back(GdBillboard{380, 0, 700, 28, 0.5, GD_ART_PINE, 0xffffff});
  // Rotations are in radians: the statue is turned by -PI/2 and the decal by PI/2.
  s.statues.push_back(GdStatue{400, 0, 700, -PI / 2, GD_ART_HAYBALE_MODEL, GD_ART_HAYBALE_TEXTURE, GD_ART_HAYBALE_SHAPE});
  s.decals.push_back(GdDecal{440, 700, PI / 2, 9, 1.8, GD_ART_DECAL_RUTS});
  return s;
}

// The image is written as PNM and stored gzip-packed; false only when gd_image_pnm fails.
bool add_image(GdPlan& plan, const std::string& name, const GdImage& image) {
  GdBytes bytes;
  if (!gd_image_pnm(image, bytes)) return false;
  gd_plan_add(plan, "", name, GD_GZ, std::move(bytes));
  return true;
}

}  // namespace

bool gd_template_plan(GdPlan& plan) {
  // The lighting and sky of Clay Pit, whose files the game data holds.
  const GdTrack* look = gd_track_find("claypit");
  if (!look) return false;
  GdTerrain terrain;
  terrain.exponent = EXPONENT;
  terrain.size = (1 << (EXPONENT + 1)) + 1;
  terrain.spacing = SPACING;
  size_t count = size_t(terrain.size) * size_t(terrain.size);
  // With every height 0, gd_terrain_file widens the range to 0..1, so every sample it writes is 0.
  terrain.heights.assign(count, 0.0f);
  GdBytes heights;
  if (!gd_terrain_file(terrain, heights)) return false;
  GdTileSet set;
  if (!gd_tileset_build({GD_SURFACE_GRASS, GD_SURFACE_DIRT}, set)) return false;
  // Look 0 of the plain grass tile; its index becomes every byte of the tile map.
  int grass = gd_tileset_find(set, GD_SURFACE_GRASS, GD_SURFACE_GRASS, 0, 0);
  if (grass < 0) return false;
  GdBytes tilemap(size_t(1) << (2 * EXPONENT), (unsigned char)grass);
  std::vector<unsigned char> light, shading;
  // The shadow light must be computed first because gd_shading takes it as input.
  if (!gd_shadow_light(terrain, look->lighting, light) || !gd_shading(terrain, look->lighting, light, shading))
    return false;
  int n = terrain.size;
  GdImage stored, full;
  // The stored image takes the shading bytes as they are, n x n with 3 channels.
  gd_image_make(stored, n, n, 3, 0);
  stored.pixels = shading;
  gd_image_make(full, n, n, 3, 0);
  full.pixels = gd_shading_full(shading);
  const std::string dir = GD_TEMPLATE_FOLDER;
  gd_plan_add_text(plan, "", dir + "desc", GD_PLAIN, "Field\nA flat field to make a track of.\n");
  gd_plan_add(plan, "", dir + "terrain.hf", GD_GZ, std::move(heights));
  gd_plan_add(plan, "", dir + "tilemap", GD_GZ, std::move(tilemap));
  gd_plan_add_text(plan, "", dir + "tileinfo", GD_PLAIN, gd_tileinfo_text(set));
  // If the first image fails, the second is not tried.
  if (!add_image(plan, dir + "shadingx2.ppm", stored) || !add_image(plan, dir + "shading.ppm", full)) return false;
  gd_plan_add_text(plan, "", dir + "lighting", GD_PLAIN, gd_lighting_text(look->lighting, look->sky));
  gd_plan_add_text(plan, "", dir + "timing_gates", GD_PLAIN, gd_timing_gates_text(course()));
  GdScenery s = scenery();
  gd_plan_add_text(plan, "", dir + "billboards", GD_PLAIN, gd_billboards_text(s));
  gd_plan_add_text(plan, "", dir + "statues", GD_PLAIN, gd_statues_text(s));
  gd_plan_add_text(plan, "", dir + "decals", GD_PLAIN, gd_decals_text(s));
  return true;
}
