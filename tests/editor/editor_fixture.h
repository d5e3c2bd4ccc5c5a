// An in-memory track for the editor's tests: a terrain with the arrays the
// loader makes (shading, reshade and cache bits), surfaces, gates and
// scenery, and an editor prepared on it with a window of 1024 x 768 pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bikerig/bike_rig.h"
#include "editor/editor.h"
#include "test_util.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

struct EditorFixture {
  TempDir dir;
  Vfs vfs;
  CurrentTrack track;
  EditorPanel panel;
  EditorState e;
  std::mt19937 random{7};
  std::vector<Decal> decals;  // the terrain's decal list
  int objects_changed = 0;    // calls of the collision-grid hook

  // A field of 2^(exponent + 1) + 1 points a side, spacing d, heights h(i, k).
  void make_terrain(int exponent, float d, const std::function<float(int, int)>& h) {
    Terrain& t = track.terrain;
    bike_rig_terrain_shaped(t, exponent, d, h);
    t.folder = track.folder;
    size_t n = size_t(t.size), points = n * n, triangles = 2 * (n - 1) * (n - 1);
    t.shading.assign(points * 3, 128);
    terrain_bits_init(t.reshade, points, false);
    terrain_bits_init(t.changed_tiles, size_t(t.tile_side) * size_t(t.tile_side), false);
    terrain_bits_init(t.triangle_dirty, triangles, true);
    t.triangle_normals.assign(3 * triangles, 0);
    t.decals = &decals;
  }

  static float scenery_height(void* context, float x, float z) {
    return terrain_height(static_cast<CurrentTrack*>(context)->terrain, x, z);
  }

  explicit EditorFixture(int exponent = 8, float d = 2, std::function<float(int, int)> h = nullptr) {
    vfs_set_folders(vfs, dir / "home", dir / "game");
    track.folder = "tracks/test";
    track.loaded = true;
    make_terrain(exponent, d, h ? h : [](int, int) { return 0.0f; });
    SceneryHooks hooks;
    hooks.context = &track;
    hooks.height = scenery_height;
    scenery_begin(track.scenery, hooks);
    track.surfaces.surfaces.resize(1);
    track.surfaces.surfaces[0].name = "ground";
    track.surfaces.surfaces[0].blend_code = 0;
    editor_panel_defaults(panel);
    prepare();
  }

  // (Again) prepares the editor on the track, as a track load does.
  void prepare() {
    e.hooks.context = this;
    e.hooks.objects_changed = [](void* c) { ++static_cast<EditorFixture*>(c)->objects_changed; };
    editor_init(e, track, vfs, panel, random);
    editor_pointer(e, 1024, 768, 512, 384);
  }

  Terrain& terrain() { return track.terrain; }
  float H(int i, int k) { return terrain_sample(track.terrain, i, k); }

  // Pixels of a world position at the current view.
  void pixel_of(float x, float z, int& px, int& py) {
    float span = editor_view_span(e);
    px = int(std::lround((x - e.cx) / span * float(e.height))) + e.width / 2;
    py = int(std::lround((z - e.cz) / span * float(e.height))) + e.height / 2;
  }
  // Puts the pointer over a world position (to the nearest pixel).
  void point_at(float x, float z) {
    int px, py;
    pixel_of(x, z, px, py);
    editor_pointer(e, e.width, e.height, px, py);
  }
  void press() { editor_key(e, e.click, true); }
  void release() { editor_key(e, e.click, false); }
  void tics(int n) {
    for (int i = 0; i < n; ++i) editor_tic(e);
  }
  void key(uint32_t code) { editor_key(e, code, true); }
  // A press on the map at a world position, held for a number of tics.
  void stroke(float x, float z, int held = 1) {
    point_at(x, z);
    press();
    tics(held);
    release();
  }
};
