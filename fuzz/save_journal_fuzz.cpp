// Feeds arbitrary bytes to the recovery of an interrupted save as the
// journal of a track folder: only files of that folder are ever renamed
// (from their own ".new"), nothing outside it changes, and the journal goes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "fuzz_files.h"
#include "vfs/vfs.h"

static std::string read_all(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder = fuzz_folder("journal");
  static bool made = system(("mkdir -p '" + folder + "/home/tracks/t' '" + folder + "/game'").c_str()) == 0;
  if (!made) abort();
  std::string home = folder + "/home/", track = home + "tracks/t/";
  // A file of the folder with a staged copy, and files outside it that
  // a journal naming "../x" or "/..." would reach.
  fuzz_write(track + "a", "old", 3);
  fuzz_write(track + "a.new", "new", 3);
  fuzz_write(home + "tracks/outside", "kept", 4);
  fuzz_write(home + "tracks/outside.new", "lost", 4);
  fuzz_write(track + VFS_SAVE_JOURNAL, data, size);
  Vfs vfs;
  vfs_set_folders(vfs, home, folder + "/game/");
  if (!vfs_save_set_recover(vfs, "@tracks/t")) abort();
  struct stat st;
  if (stat((track + VFS_SAVE_JOURNAL).c_str(), &st) == 0) abort();
  if (read_all(home + "tracks/outside") != "kept") abort();
  std::string a = read_all(track + "a");
  if (a != "old" && a != "new") abort();
  vfs_shutdown(vfs);
  return 0;
}
