// The scenery record's life, file names, warnings and the writers' file handling.
#include "track/scenery.h"
#include "track/track_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "vfs/vfs.h"

// Frees first because scenery_free resets the hooks to their defaults; installing the hooks before
// the free would lose them.
void scenery_begin(Scenery& scenery, const SceneryHooks& hooks) {
  scenery_free(scenery);
  scenery.hooks = hooks;
}

// Resets every record: the containers are emptied, both start indices go back to 0, the flaggers
// become not present, and the gate table becomes all -1 again. No texture, model or shape handle
// is released here.
void scenery_free(Scenery& scenery) {
  scenery.hooks = SceneryHooks();
  scenery.objects.clear();
  scenery.first_statue = 0;
  scenery.billboards.clear();
  scenery.billboard_sort.clear();
  scenery.first_plain_billboard = 0;
  scenery.start_flagger = StartFlagger();
  scenery.second_flagger = SecondFlagger();
  scenery.course_flaggers.clear();
  scenery.cameras.clear();
  scenery.gate_camera = scenery_no_gate_cameras();
  scenery.map_texture = 0;
}

std::string scenery_file_name(const std::string& folder, const char* file) {
  std::string name = folder;
  // Only one leading "@" is dropped and then every trailing "/". For example, "@tracks/claypit//"
  // with "decals" becomes "tracks/claypit" and then "@tracks/claypit/decals".
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  while (!name.empty() && name.back() == '/') name.pop_back();
  return "@" + name + "/" + file;
}

void scenery_warn(SceneryFileStatus& status, const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  // Text longer than 1199 characters is cut off, but the warning is still counted. The text is
  // passed on through "%s" so that a "%" inside it is not read as a format.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ++status.warnings;
  track_report(TRACK_WARNING | TRACK_TO_PLAYER, "%s", text);
}

// A count of 0 or less finds nothing and returns true.
bool scenery_finite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}


bool scenery_save_file(Vfs& vfs, const std::string& folder, const char* file, const std::string& text) {
  // The old file stays until the new one is whole ("@" names go home).
  std::string target = scenery_file_name(folder, file);
  VfsReplacement r;
  if (!vfs_replacement_open(vfs, target.c_str(), r)) {
    track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Can't open '%s'\n", file);
    return false;
  }
  // A short write counts as failure, just like an error.
  bool ok = vfs_write(r.file, text.data(), int(text.size())) == int(text.size());
  // The close runs even after a failed write, and it is told the outcome; the commit runs only
  // when both the write and the close succeeded, because of the short-circuit.
  ok = vfs_replacement_close(r, ok) && vfs_replacement_commit(r);
  if (!ok) track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Can't write '%s'\n", file);
  return ok;
}

uint32_t scenery_first_texture(const TrackAssets& assets, const std::vector<std::string>& names, int flags) {
  for (const std::string& name : names) {
    // Without an exists hook, each name is tried by loading it. With one, names the loader reports
    // missing are skipped without a load attempt. An empty list, or one where no name loads, gives
    // 0.
    if (assets.exists && !assets.exists(assets.context, name.c_str())) continue;
    if (uint32_t handle = track_asset_texture(assets, name.c_str(), flags)) return handle;
  }
  return 0;
}
