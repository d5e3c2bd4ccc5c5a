#include "gamedata/track_scenery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamedata/art_names.h"
#include "gamedata/gd_noise.h"
#include "gamedata/track_tilemap.h"

static const double pi = 3.14159265358979323846;

// Upright angle for a heading: turned by `heading` but never tilted.
static double upright(double heading) {
  double h = std::fmod(heading, 2 * pi);
  if (h < 0) h += 2 * pi;
  return h - 4 * pi;
}

// Angle that lays an object's +z along (tx, tz) (and its x across the track).
static double along_angle(double tx, double tz) { return std::atan2(tx, tz); }

bool gd_clear_of_track(const GdTrack& track, const GdTerrain& terrain, double x, double z, double margin) {
  double extent = (terrain.size - 1) * terrain.spacing;
  if (x < 0 || z < 0 || x > extent || z > extent) return false;
  const GdLoop& loop = terrain.loop;
  for (size_t j = 0; j < loop.points.size(); j += 2) {
    double d = std::hypot(loop.points[j].x - x, loop.points[j].z - z);
    if (d < gd_track_half_width(track, loop, loop.along[j]) + 1.25 * track.shoulder + margin) return false;
  }
  return true;
}

static bool in_patch(const GdTrack& track, double x, double z, double margin) {
  for (int p = 0; p < track.patch_count; ++p) {
    const GdPatch& pa = track.patches[p];
    if (x >= pa.x0 - margin && x <= pa.x1 + margin && z >= pa.z0 - margin && z <= pa.z1 + margin) return true;
  }
  return false;
}

// The centreline frame at s: position, heading and the left-hand normal
// (-tz, tx), the direction of positive lateral offsets.
struct Frame {
  GdPoint at, t, l;
};

static Frame frame_at(const GdLoop& loop, double s) {
  Frame f;
  gd_loop_frame(loop, s, f.at, f.t);
  f.l = {-f.t.z, f.t.x};
  return f;
}

void gd_checkpoints_around(const GdCourse& course, const GdLoop& loop, double s, int& before, int& after) {
  int m = int(course.checkpoints.size());
  before = m - 1, after = 0;
  double rel = gd_loop_wrap(loop, s - course.start_along);
  for (int j = 0; j < m; ++j) {
    double c = gd_loop_wrap(loop, course.checkpoints[size_t(j)].along - course.start_along);
    if (c <= rel) before = j;
  }
  after = (before + 1) % m;
}

// The wheel tracks worn into a surface; none on hardpack, grass and scrub.
static const char* ruts_for(GdSurfaceKind kind) {
  if (kind == GD_SURFACE_DIRT || kind == GD_SURFACE_MUD) return GD_ART_DECAL_RUTS;
  if (kind == GD_SURFACE_SAND) return GD_ART_DECAL_RUTS_SAND;
  return nullptr;
}

static void add_berm_dressing(const GdTrack& track, const GdTerrain& terrain, GdScenery& sc) {
  const GdLoop& loop = terrain.loop;
  for (int i = 0; i < track.bump_count; ++i) {
    const GdBump& b = track.bumps[i];
    if (b.across != GD_ACROSS_BANK) continue;
    double start = gd_loop_wrap(loop, gd_loop_along(loop, b.at) + b.offset), len = b.rise + b.top + b.fall;
    double outside = gd_loop_turn(loop, start + len / 2) > 0 ? -1 : 1;
    // Hay bales end to end behind the berm's back, along its top.
    double reach = track.width / 2 + 1.25 * track.shoulder + 3;
    for (double u = b.rise; u <= b.rise + b.top; u += 4.2) {
      Frame f = frame_at(loop, start + u);
      double x = f.at.x + f.l.x * outside * reach, z = f.at.z + f.l.z * outside * reach;
      if (!gd_clear_of_track(track, terrain, x, z, 1.5)) continue;
      // The bale's long side (its x) along the track.
      sc.statues.push_back({x, 0, z, std::atan2(-f.t.z, f.t.x), GD_ART_HAYBALE_MODEL, GD_ART_HAYBALE_TEXTURE,
                            GD_ART_HAYBALE_SHAPE});
    }
    // Ruts worn into the berm, a little outside the middle of the track.
    for (double u = b.rise * 0.5; u < len - b.fall * 0.5; u += 15) {
      Frame f = frame_at(loop, start + u);
      const char* ruts = ruts_for(gd_line_surface(track, loop, start + u));
      if (!ruts) continue;
      double off = outside * track.width * 0.25;
      sc.decals.push_back({f.at.x + f.l.x * off, f.at.z + f.l.z * off, along_angle(f.t.x, f.t.z), 9, 1.8, ruts});
    }
  }
}

static void add_start_and_finish(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course,
                                 GdScenery& sc) {
  const GdLoop& loop = terrain.loop;
  // A banner across the pad just ahead of the gates, and a concrete pad
  // under the riders behind them.
  Frame f = frame_at(loop, course.start_along + 12);
  sc.statues.push_back({f.at.x, 0, f.at.z, upright(along_angle(f.t.x, f.t.z)), GD_ART_BANNER_WIDE_MODEL,
                        GD_ART_BANNER_TEXTURE, "null"});
  double pad_width = 2 * gd_track_half_width(track, loop, course.start_along) - 2;
  Frame back = frame_at(loop, course.start_along - 10);
  sc.decals.push_back({back.at.x, back.at.z, along_angle(back.t.x, back.t.z), pad_width, 22 / pad_width,
                       GD_ART_DECAL_PAD});
  // A narrower banner over the finish line, the tower beside it.
  Frame fin = frame_at(loop, course.finish_along);
  sc.statues.push_back({fin.at.x, 0, fin.at.z, upright(along_angle(fin.t.x, fin.t.z)),
                        GD_ART_BANNER_MODEL, GD_ART_BANNER_TEXTURE, "null"});
  for (double side : {-1.0, 1.0}) {
    double off = side * (gd_track_half_width(track, loop, course.finish_along) + 1.25 * track.shoulder + 12);
    double x = fin.at.x + fin.l.x * off, z = fin.at.z + fin.l.z * off;
    if (!gd_clear_of_track(track, terrain, x, z, 6)) continue;
    sc.statues.push_back({x, 0, z, upright(std::atan2(-fin.l.x * side, -fin.l.z * side)), GD_ART_TOWER_MODEL,
                          GD_ART_TOWER_TEXTURE, GD_ART_TOWER_SHAPE});
    break;
  }
}

// Marker posts along the course, on alternate sides just beyond the shoulder.
static void add_markers(const GdTrack& track, const GdTerrain& terrain, GdScenery& sc) {
  const GdLoop& loop = terrain.loop;
  int n = 0;
  for (double s = 20; s < loop.length; s += 80, ++n) {
    Frame f = frame_at(loop, s);
    double side = n % 2 ? 1 : -1;
    double off = side * (gd_track_half_width(track, loop, s) + 1.25 * track.shoulder + 2);
    double x = f.at.x + f.l.x * off, z = f.at.z + f.l.z * off;
    if (!gd_clear_of_track(track, terrain, x, z, 0.5) || in_patch(track, x, z, 2)) continue;
    sc.statues.push_back({x, 0, z, upright(along_angle(f.t.x, f.t.z)), GD_ART_MARKER_MODEL, GD_ART_MARKER_TEXTURE,
                          "null"});
  }
}

static void add_paddock(const GdTrack& track, GdScenery& sc, GdRandom& r) {
  for (int p = 0; p < track.patch_count; ++p) {
    const GdPatch& pa = track.patches[p];
    for (double z = pa.z0 + 12; z <= pa.z1 - 12; z += 22)
      for (double x = pa.x0 + 14; x <= pa.x1 - 14; x += 26) {
        if (gd_random01(r) < 0.3) continue;  // gaps between the vans
        sc.statues.push_back({x, 0, z, upright(gd_random_range(r, -0.2, 0.2)), GD_ART_TENT_MODEL, GD_ART_TENT_TEXTURE,
                              GD_ART_TENT_SHAPE});
      }
  }
}

bool gd_scenery_room_at(const GdScenery& sc, double x, double z, double gap) {
  for (const GdStatue& s : sc.statues)
    if (std::hypot(s.x - x, s.z - z) < gap) return false;
  for (const GdBillboard& b : sc.billboards)
    if (std::hypot(b.x - x, b.z - z) < gap + b.size * b.aspect / 2) return false;
  return true;
}

// Tree models over the field, thicker toward its edge and in clumps.
static void add_trees(const GdTrack& track, const GdTerrain& terrain, GdScenery& sc, GdRandom& r) {
  double extent = (terrain.size - 1) * terrain.spacing, mid = extent / 2;
  int placed = 0, tries = 0;
  while (placed < track.tree_count && tries++ < track.tree_count * 40) {
    double x = gd_random_range(r, 12, extent - 12), z = gd_random_range(r, 12, extent - 12);
    double edge = std::max(std::fabs(x - mid), std::fabs(z - mid)) / mid;
    double clump = gd_noise(x / 90, z / 90, 1 << 16, 1 << 16, track.seed);
    if (gd_random01(r) > (0.15 + 0.85 * edge * edge) * (0.3 + clump)) continue;
    if (!gd_clear_of_track(track, terrain, x, z, 10) || in_patch(track, x, z, 12) || !gd_scenery_room_at(sc, x, z, 10)) continue;
    sc.statues.push_back({x, 0, z, upright(gd_random_range(r, 0, 2 * pi)), GD_ART_TREE_MODEL, GD_ART_TREE_TEXTURE,
                          GD_ART_TREE_SHAPE});
    ++placed;
  }
}

// A place beside the track: `out` feet beyond the reach of its shaping (its
// edge plus the shoulder), on the side `side` (+1 left of travel, -1 right),
// at distance s along it.
static GdPoint beside(const GdTrack& track, const GdLoop& loop, double s, double side, double out) {
  Frame f = frame_at(loop, s);
  double o = side * (gd_track_half_width(track, loop, s) + 1.25 * track.shoulder + out);
  return {f.at.x + f.l.x * o, f.at.z + f.l.z * o};
}

// The track's billboards, few and sharing three images: pines in small
// groups a little way from the course, bushes on the outside of its bends
// and feather flags lining the start, the finish and the big jumps.
static void add_billboards(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course, GdScenery& sc,
                           GdRandom& r) {
  const GdLoop& loop = terrain.loop;
  // Pines: a group of two or three every so often along the lap.
  int pines = 0;
  for (int attempt = 0; pines < track.pine_boards && attempt < 400; ++attempt) {
    double s = gd_random_range(r, 0, loop.length), side = gd_random01(r) < 0.5 ? -1 : 1;
    GdPoint at = beside(track, loop, s, side, gd_random_range(r, 25, 70));
    int group = 2 + int(gd_random01(r) * 2);
    for (int k = 0; k < group && pines < track.pine_boards; ++k) {
      double x = at.x + gd_random_range(r, -14, 14), z = at.z + gd_random_range(r, -14, 14);
      double size = gd_random_range(r, 20, 32), half = size * 0.25;
      if (!gd_clear_of_track(track, terrain, x, z, half + 8) || in_patch(track, x, z, 10) ||
          !gd_scenery_room_at(sc, x, z, half + 4))
        continue;
      unsigned tint = gd_random01(r) < 0.4 ? 0xd8ecc8u : 0xffffffu;
      sc.billboards.push_back({x, -0.3, z, size, 0.5, GD_ART_PINE, tint});
      ++pines;
    }
  }
  // Bushes: on the outside of the bends, just past the shoulder.
  int bushes = 0;
  for (int attempt = 0; bushes < track.bush_boards && attempt < 400; ++attempt) {
    double s = gd_random_range(r, 0, loop.length);
    double turn = gd_loop_turn(loop, s);
    if (std::fabs(turn) < 1e-3 && attempt < 300) continue;  // straights only when the bends are full
    double side = turn > 0 ? -1 : 1, size = gd_random_range(r, 3.5, 5.5), half = size;
    GdPoint at = beside(track, loop, s, side, half + gd_random_range(r, 4, 12));
    if (!gd_clear_of_track(track, terrain, at.x, at.z, half + 2) || in_patch(track, at.x, at.z, 4) ||
        !gd_scenery_room_at(sc, at.x, at.z, half + 3))
      continue;
    sc.billboards.push_back({at.x, -0.2, at.z, size, 2, GD_ART_BUSH, gd_random01(r) < 0.5 ? 0xe8f0d0u : 0xffffffu});
    ++bushes;
  }
  // Flags: in pairs across the track past the start gates and the finish
  // line, then beside the kickers of the jumps, one colour each.
  static const unsigned colours[] = {0xe83020u, 0xf8c818u, 0x2860e8u, 0xf07818u, 0x30a848u, 0xf0f0f0u};
  std::vector<double> places = {course.start_along + 40, course.start_along + 90, course.finish_along};
  for (int i = 0; i < track.bump_count; ++i)
    if (track.bumps[i].lip) places.push_back(gd_loop_along(loop, track.bumps[i].at) + track.bumps[i].offset);
  int flags = 0;
  for (size_t k = 0; k < places.size() && flags < track.flag_boards; ++k)
    for (double side : {-1.0, 1.0}) {
      if (flags >= track.flag_boards) break;
      GdPoint at = beside(track, loop, places[k], side, 4);
      if (!gd_clear_of_track(track, terrain, at.x, at.z, 3) || in_patch(track, at.x, at.z, 2) ||
          !gd_scenery_room_at(sc, at.x, at.z, 3))
        continue;
      sc.billboards.push_back({at.x, -0.5, at.z, 12, 0.25, GD_ART_FLAG, colours[size_t(flags) % 6]});
      ++flags;
    }
}

static void add_flaggers(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course, GdScenery& sc) {
  const GdLoop& loop = terrain.loop;
  char name[128];
  // The start flagger stands in front of the middle gates and walks off to
  // the side of the pad when the gate drops.
  Frame f = frame_at(loop, course.start_along + 14);
  double side = gd_track_half_width(track, loop, course.start_along + 14) + 6;
  GdFlagger start{f.at.x, 0, f.at.z, f.at.x + f.l.x * side, 0, f.at.z + f.l.z * side, 6.5, 0.5, 3, {-1, -1, -1, -1}, {}};
  for (int k = 1; k <= 5; ++k) {
    snprintf(name, sizeof name, "%s%d.png", GD_ART_STARTER_PREFIX, k);
    start.images.push_back(name);
  }
  sc.flaggers.push_back(start);
  // The second flagger by the finish line.
  Frame fin = frame_at(loop, course.finish_along);
  double off = -(gd_track_half_width(track, loop, course.finish_along) + 5);
  GdFlagger second{fin.at.x + fin.l.x * off, 0, fin.at.z + fin.l.z * off, 0, 0, 0, 6.5, 0.5, 0, {-1, -1, -1, -1}, {}};
  snprintf(name, sizeof name, "%s1.png", GD_ART_MARSHAL_PREFIX);
  second.images.push_back(name);
  for (int k = 1; k <= 4; ++k) {
    snprintf(name, sizeof name, "%s%d.png", GD_ART_MARSHAL_PREFIX, k);
    second.images.push_back(name);
  }
  sc.flaggers.push_back(second);
  // A flagger beside the landing of every jump with a lip, watching the
  // stretch between the checkpoints around it.
  for (int i = 0; i < track.bump_count; ++i) {
    const GdBump& b = track.bumps[i];
    if (!b.lip) continue;
    double s = gd_loop_wrap(loop, gd_loop_along(loop, b.at) + b.offset + b.rise + b.top + 30);
    Frame j = frame_at(loop, s);
    for (double sgn : {1.0, -1.0}) {
      double o = sgn * (gd_track_half_width(track, loop, s) + 1.25 * track.shoulder + 4);
      double x = j.at.x + j.l.x * o, z = j.at.z + j.l.z * o;
      if (!gd_clear_of_track(track, terrain, x, z, 2)) continue;
      int before, after;
      gd_checkpoints_around(course, loop, s, before, after);
      sc.flaggers.push_back({x, 0, z, 0, 0, 0, 6.5, 0.5, 0, {before, after, -1, -1},
                             {GD_ART_FLAGGER_IDLE, GD_ART_FLAGGER_WAVE}});
      break;
    }
  }
}

// Large soft patches over the ground off the track, lighter and darker, so
// that a field does not look mown flat; and the worn line riders take
// through the dirt and the mud.
static void add_wear(const GdTrack& track, const GdTerrain& terrain, GdScenery& sc, GdRandom& r) {
  double extent = (terrain.size - 1) * terrain.spacing;
  const char* light = track.ground_surface == GD_SURFACE_GRASS ? GD_ART_DECAL_DRY : GD_ART_DECAL_BARE;
  int placed = 0;
  for (int attempt = 0; placed < track.ground_patches && attempt < track.ground_patches * 20; ++attempt) {
    double size = gd_random_range(r, 40, 110), aspect = gd_random_range(r, 0.5, 2);
    double x = gd_random_range(r, 0, extent), z = gd_random_range(r, 0, extent);
    double reach = 0.35 * size * std::max(1.0, aspect);
    if (!gd_clear_of_track(track, terrain, x, z, reach) || in_patch(track, x, z, reach)) continue;
    sc.decals.push_back({x, z, gd_random_range(r, -pi, pi), size, aspect,
                         placed % 2 ? light : GD_ART_DECAL_LUSH});
    ++placed;
  }
  const GdLoop& loop = terrain.loop;
  for (double s = 0; s < loop.length; s += 22) {
    const char* ruts = ruts_for(gd_line_surface(track, loop, s));
    if (!ruts) continue;
    Frame f = frame_at(loop, s);
    double off = gd_random_range(r, -0.15, 0.15) * track.width;
    sc.decals.push_back({f.at.x + f.l.x * off, f.at.z + f.l.z * off, along_angle(f.t.x, f.t.z), 9, 2.6, ruts});
  }
}

static void add_puddles(const GdTrack& track, const GdTerrain& terrain, GdScenery& sc, GdRandom& r) {
  const GdLoop& loop = terrain.loop;
  for (int i = 0; i < track.section_count; ++i) {
    const GdSection& sec = track.sections[i];
    if (sec.surface != GD_SURFACE_MUD) continue;
    double start = gd_place_along(loop, sec.start);
    for (double u = 10; u < sec.length - 10; u += gd_random_range(r, 18, 30)) {
      Frame f = frame_at(loop, start + u);
      double off = gd_random_range(r, -0.35, 0.35) * track.width;
      sc.decals.push_back({f.at.x + f.l.x * off, f.at.z + f.l.z * off, gd_random_range(r, -pi, pi),
                           gd_random_range(r, 6, 10), gd_random_range(r, 0.6, 1.0), GD_ART_DECAL_PUDDLE});
    }
  }
}

// Something a camera cannot see through: a vertical cylinder.
struct Obstacle {
  double x, z, radius, top;  // top: absolute height, feet
};

static std::vector<Obstacle> obstacles_of(const GdTerrain& terrain, const GdScenery& sc) {
  std::vector<Obstacle> out;
  for (const GdStatue& s : sc.statues) {
    double r = 0, h = 0;
    if (s.model == GD_ART_TREE_MODEL) r = 5, h = 20;
    else if (s.model == GD_ART_TENT_MODEL) r = 6, h = 10;
    else if (s.model == GD_ART_TOWER_MODEL) r = 5, h = 17;
    else if (s.model == GD_ART_HAYBALE_MODEL) r = 1.5, h = 3;
    if (r > 0) out.push_back({s.x, s.z, r, gd_terrain_height(terrain, s.x, s.z) + h});
  }
  for (const GdBillboard& b : sc.billboards)
    out.push_back({b.x, b.z, 0.35 * b.size * b.aspect, gd_terrain_height(terrain, b.x, b.z) + b.size});
  return out;
}

bool gd_camera_sees(const GdTerrain& terrain, double ax, double ay, double az, double bx, double by, double bz) {
  double dx = bx - ax, dy = by - ay, dz = bz - az, len = std::hypot(dx, dz);
  int steps = std::max(1, int(len / terrain.spacing));
  // The last few feet are the target's own ground.
  for (int k = 1; k < steps; ++k) {
    double t = double(k) / steps;
    if (len * (1 - t) < 3) break;
    if (ay + dy * t < gd_terrain_height(terrain, ax + dx * t, az + dz * t) + 0.5) return false;
  }
  return true;
}

static bool clear_of(const std::vector<Obstacle>& obstacles, double ax, double ay, double az, double bx, double by,
                     double bz) {
  double dx = bx - ax, dz = bz - az, len2 = dx * dx + dz * dz;
  for (const Obstacle& o : obstacles) {
    double t = len2 > 0 ? std::clamp(((o.x - ax) * dx + (o.z - az) * dz) / len2, 0.0, 1.0) : 0;
    if (std::hypot(ax + dx * t - o.x, az + dz * t - o.z) < o.radius && ay + (by - ay) * t < o.top) return false;
  }
  return true;
}

// Cameras that together watch the whole lap. A rider heading for checkpoint
// c is shown by the camera of c, so each camera takes a run of whole
// stretches between consecutive checkpoints (the stretch of checkpoint 0
// runs from the finish line through the start). Candidate places on a grid
// off the track are tried: the one that sees the longest run of stretches
// from the first uncovered one, every point of them within range with
// neither ground nor scenery in the way, becomes the next camera; ties go
// to the one nearer the track.
static void add_cameras(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course, GdScenery& sc) {
  const GdLoop& loop = terrain.loop;
  int m = int(course.checkpoints.size());
  if (m == 0) return;
  std::vector<Obstacle> obstacles = obstacles_of(terrain, sc);
  // The points each stretch is made of, a rider's height above the line.
  struct Point {
    double x, y, z;
  };
  std::vector<std::vector<Point>> stretch(static_cast<size_t>(m));
  for (int c = 0; c < m; ++c) {
    double from = course.checkpoints[size_t((c + m - 1) % m)].along;
    double length = gd_loop_wrap(loop, course.checkpoints[size_t(c)].along - from);
    for (double u = 0; u <= length; u += GD_CAMERA_SAMPLE) {
      GdPoint at, t;
      gd_loop_frame(loop, from + u, at, t);
      stretch[size_t(c)].push_back({at.x, gd_terrain_height(terrain, at.x, at.z) + 3, at.z});
    }
  }
  struct Spot {
    double x, y, z, near;  // near: distance to the track's edge
  };
  std::vector<Spot> spots;
  double extent = (terrain.size - 1) * terrain.spacing;
  for (double z = 20; z < extent - 20; z += 20)
    for (double x = 20; x < extent - 20; x += 20) {
      if (!gd_clear_of_track(track, terrain, x, z, 6) || gd_clear_of_track(track, terrain, x, z, 110) ||
          in_patch(track, x, z, 4) || !gd_scenery_room_at(sc, x, z, 6))
        continue;
      double near = 1e9;
      for (size_t j = 0; j < loop.points.size(); j += 4)
        near = std::min(near, std::hypot(loop.points[j].x - x, loop.points[j].z - z));
      spots.push_back({x, gd_terrain_height(terrain, x, z) + GD_CAMERA_HEIGHT, z, near});
    }
  auto sees = [&](const Spot& sp, int c, double& far) {
    for (const Point& p : stretch[size_t(c)]) {
      double d = std::hypot(p.x - sp.x, p.z - sp.z);
      far = std::max(far, d);
      if (d > GD_CAMERA_RANGE || !gd_camera_sees(terrain, sp.x, sp.y, sp.z, p.x, p.y, p.z) ||
          !clear_of(obstacles, sp.x, sp.y, sp.z, p.x, p.y, p.z))
        return false;
    }
    return true;
  };
  for (int first = 0; first < m;) {
    int best_run = 0;
    double best_score = 1e18;
    const Spot* best = nullptr;
    for (const Spot& sp : spots) {
      int run = 0;
      double far = 0;
      while (first + run < m && run < 4 && sees(sp, first + run, far)) ++run;
      double score = sp.near + 0.2 * far;
      if (run > best_run || (run == best_run && run > 0 && score < best_score)) best_run = run, best_score = score, best = &sp;
    }
    if (!best) {
      // No place sees this stretch whole: the nearest place beside its middle.
      const Point& mid = stretch[size_t(first)][stretch[size_t(first)].size() / 2];
      for (const Spot& sp : spots)
        if (!best || std::hypot(sp.x - mid.x, sp.z - mid.z) < std::hypot(best->x - mid.x, best->z - mid.z)) best = &sp;
      best_run = 1;
      if (!best) return;
    }
    GdCamera cam{best->x, GD_CAMERA_HEIGHT, best->z, 50, 24, {}};
    for (int c = first; c < first + best_run; ++c) cam.gates.push_back(c);
    sc.cameras.push_back(cam);
    first += best_run;
  }
}

bool gd_scenery_build(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course, GdScenery& sc) {
  sc = GdScenery{};
  if (course.checkpoints.empty() || terrain.loop.points.empty()) return false;
  GdRandom r{track.seed};
  add_start_and_finish(track, terrain, course, sc);
  add_berm_dressing(track, terrain, sc);
  add_markers(track, terrain, sc);
  add_paddock(track, sc, r);
  add_billboards(track, terrain, course, sc, r);
  add_trees(track, terrain, sc, r);
  add_flaggers(track, terrain, course, sc);
  add_puddles(track, terrain, sc, r);
  add_wear(track, terrain, sc, r);
  add_cameras(track, terrain, course, sc);
  return true;
}


std::string gd_statues_text(const GdScenery& sc) {
  std::string out;
  for (const GdStatue& s : sc.statues)
    gd_append(out, "[%f %f %f] %f %s %s %s\n", s.x, s.height, s.z, s.angle, s.model.c_str(), s.texture.c_str(),
           s.shape.c_str());
  return out;
}

std::string gd_billboards_text(const GdScenery& sc) {
  std::string out;
  for (const GdBillboard& b : sc.billboards) {
    gd_append(out, "[%f %f %f] %f %f ", b.x, b.height, b.z, b.size, b.aspect);
    if ((b.rgb & 0xffffff) == 0xffffff) gd_append(out, "%s\n", b.image.c_str());
    else gd_append(out, "#%02x%02x%02x#%s\n", (b.rgb >> 16) & 255, (b.rgb >> 8) & 255, b.rgb & 255, b.image.c_str());
  }
  return out;
}

std::string gd_flaggers_text(const GdScenery& sc) {
  std::string out;
  if (sc.flaggers.size() < 2) return out;
  const GdFlagger& a = sc.flaggers[0];
  gd_append(out, "[%f %f %f] [%f %f %f] %f %f %f", a.x, a.height, a.z, a.to_x, a.to_height, a.to_z, a.size, a.aspect,
         a.walk);
  for (const std::string& name : a.images) gd_append(out, " %s", name.c_str());
  out += "\n";
  const GdFlagger& b = sc.flaggers[1];
  gd_append(out, "[%f %f %f] %f %f", b.x, b.height, b.z, b.size, b.aspect);
  for (const std::string& name : b.images) gd_append(out, " %s", name.c_str());
  out += "\n";
  for (size_t i = 2; i < sc.flaggers.size(); ++i) {
    const GdFlagger& c = sc.flaggers[i];
    gd_append(out, "[%f %f %f] %f %f %d %d %d %d", c.x, c.height, c.z, c.size, c.aspect, c.checkpoints[0],
           c.checkpoints[1], c.checkpoints[2], c.checkpoints[3]);
    for (const std::string& name : c.images) gd_append(out, " %s", name.c_str());
    out += "\n";
  }
  return out;
}

std::string gd_decals_text(const GdScenery& sc) {
  std::string out;
  for (const GdDecal& d : sc.decals)
    gd_append(out, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect, d.image.c_str());
  return out;
}

std::string gd_cameras_text(const GdScenery& sc) {
  std::string out;
  for (const GdCamera& c : sc.cameras) {
    gd_append(out, "fov %g\n", c.fov);
    if (c.autofov > 0) gd_append(out, "autofovsize %g\n", c.autofov);
    if (!c.gates.empty()) {
      out += "gate";
      for (int g : c.gates) gd_append(out, " %d", g);
      out += "\n";
    }
    gd_append(out, "addcamera %f %f %f\n", c.x, c.height, c.z);
  }
  return out;
}
