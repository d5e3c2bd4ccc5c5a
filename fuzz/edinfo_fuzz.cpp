// Feeds arbitrary bytes to the editor's "edinfo" reader as a track folder's
// file: every gradient it keeps has a bounded, strictly increasing, finite
// profile, and what the writer makes of it reads back to the same text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "fuzz_files.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

static void check(const EditorState& e) {
  if (e.gradients.size() > EDITOR_GRADIENTS_MAX) abort();
  if (e.gradient >= int(e.gradients.size()) || e.point != -1) abort();
  for (const Gradient& g : e.gradients) {
    if (g.distance.size() > EDITOR_GRADIENT_POINTS_MAX || g.height.size() != g.distance.size() ||
        g.type.size() != g.distance.size())
      abort();
    if (!std::isfinite(g.x0) || !std::isfinite(g.z0) || !std::isfinite(g.x1) || !std::isfinite(g.z1)) abort();
    for (size_t k = 0; k < g.distance.size(); ++k) {
      if (!std::isfinite(g.distance[k]) || !std::isfinite(g.height[k]) || g.type[k] > 1) abort();
      if (k > 0 && !(g.distance[k] > g.distance[k - 1])) abort();
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder = fuzz_folder("edinfo");
  static bool made = system(("mkdir -p '" + folder + "/home/tracks/f' '" + folder + "/game'").c_str()) == 0;
  if (!made) abort();
  std::string path = folder + "/home/tracks/f/edinfo";
  fuzz_write(path, data, size);
  Vfs vfs;
  vfs_set_folders(vfs, folder + "/home/", folder + "/game/");
  CurrentTrack track;
  track.folder = "tracks/f";
  EditorState e;
  e.track = &track;
  e.vfs = &vfs;
  edinfo_read(e);
  check(e);
  // Written once, the text reads back to itself (printing may round two
  // distances together the first time; after that it is settled).
  std::string first = edinfo_format(e);
  fuzz_write(path, first.data(), first.size());
  edinfo_read(e);
  check(e);
  std::string second = edinfo_format(e);
  fuzz_write(path, second.data(), second.size());
  edinfo_read(e);
  if (edinfo_format(e) != second) abort();
  vfs_shutdown(vfs);
  return 0;
}
