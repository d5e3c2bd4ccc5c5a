// Saving a terrain into the home folder (the track editor's save).
//
// Every file is written whole under "<name>.new" first and the set is put
// in place together (VfsSaveSet), so a save that fails or stops part way
// leaves the old terrain or the new one, never a mix. "terrain.png" goes in
// before "terrain.hf", whose header gives the scale of its samples.
// Messages: "Can't open '%s'" (with the file's name) when a file cannot be
// created, "Error writing '%s'" when writing or renaming fails; either
// stops the save.
#include "track/terrain.h"
#include "track/track_report.h"

#include "image/image_file.h"
#include "image/png_write.h"
#include "vfs/vfs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Writes one whole file into the set; posts what went wrong.
template <typename Write>
static bool save_file(VfsSaveSet& set, const char* name, Write write) {
  VfsFile* f = vfs_save_set_open(set, name);
  if (!f) {
    track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Can't open '%s'", name);
    return false;
  }
  if (vfs_save_set_close(set, write(f))) return true;
  track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Error writing '%s'", name);
  return false;
}

// The header of "terrain.hf". The spacing is written with "%f" unless that
// would not read back as the same value.
static std::string height_header(const Terrain& t) {
  char spacing[64];
  snprintf(spacing, sizeof spacing, "%f", double(t.spacing));
  float back = 0;
  if (sscanf(spacing, "%f", &back) != 1 || back != t.spacing) snprintf(spacing, sizeof spacing, "%.9g", double(t.spacing));
  char header[256];
  snprintf(header, sizeof header, "%d %s %f %f\n", t.exponent, spacing, double(t.min_height), double(t.max_height));
  return header;
}

static bool save_heights(Terrain& t, VfsSaveSet& set) {
  int n = t.size;
  size_t count = size_t(n) * size_t(n);
  auto range = std::minmax_element(t.heights.begin(), t.heights.end());
  t.min_height = *range.first;
  t.max_height = *range.second;
  std::string header = height_header(t);
  // Quantise against the minimum and maximum as the loader will read them
  // back from the header, so a reload is off by at most half a step.
  int e = 0;
  float d = 0, lo = 0, hi = 0;
  if (sscanf(header.c_str(), "%d %f %f %f", &e, &d, &lo, &hi) != 4) return false;
  double span = double(hi) - double(lo);
  std::vector<uint16_t> samples(count, 0);
  if (span > 0)
    for (size_t j = 0; j < count; ++j) {
      double s = std::trunc((double(t.heights[j]) - lo) / span * 65535 + 0.5);
      samples[j] = uint16_t(std::clamp(s, 0.0, 65535.0));
    }
  // The image goes in before the header that gives its scale.
  return save_file(set, "terrain.png", [&](VfsFile* f) { return png_write_grey16(f, n, n, samples.data()); }) &&
         save_file(set, "terrain.hf", [&](VfsFile* f) { return vfs_puts(f, header.c_str()) >= 0; });
}

bool terrain_save_stage(Terrain& t, VfsSaveSet& set) {
  if (t.size <= 0 || t.heights.size() != size_t(t.size) * size_t(t.size)) return false;
  int n = t.size;
  if (!save_heights(t, set)) return false;
  terrain_flush_reshade(t);
  if (t.shading.size() == 3 * size_t(n) * size_t(n)) {
    std::vector<uint8_t> full(t.shading.size());
    for (size_t j = 0; j < full.size(); ++j) full[j] = t.shading[j] >= 128 ? 255 : uint8_t(2 * t.shading[j]);
    if (!save_file(set, "shading.ppm", [&](VfsFile* f) { return pnm_write_ppm(f, n, n, full.data()); })) return false;
    if (!save_file(set, "shadingx2.ppm", [&](VfsFile* f) { return pnm_write_ppm(f, n, n, t.shading.data()); }))
      return false;
  }
  size_t tiles = size_t(t.tile_side) * size_t(t.tile_side);
  if (t.tiles.size() == tiles &&
      !save_file(set, "tilemap", [&](VfsFile* f) { return vfs_write(f, t.tiles.data(), int(tiles)) == int(tiles); }))
    return false;
  if (t.decals && t.decal_hooks.write &&
      !save_file(set, "decals", [&](VfsFile* f) { return t.decal_hooks.write(t.decal_hooks.context, t, f); }))
    return false;
  return true;
}

bool terrain_save(Terrain& t, Vfs& vfs) {
  VfsSaveSet set;
  vfs_save_set_begin(set, vfs, "@" + t.folder);
  bool staged = terrain_save_stage(t, set);
  if (!staged) {
    vfs_save_set_discard(set);
    return false;
  }
  if (vfs_save_set_commit(set)) return true;
  track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Error writing '%s'", VFS_SAVE_JOURNAL);
  return false;
}
