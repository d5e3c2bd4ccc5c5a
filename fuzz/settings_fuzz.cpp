// Feeds arbitrary bytes to the settings reader as "@config", then checks
// that what the writer makes of the result reads back and writes the same
// bytes again.
#include <cstdint>

#include "fuzz_files.h"
#include "settings/settings.h"
#include "vfs/vfs.h"

static std::string read_whole(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz_folder("settings");
  std::string home = dir + "/home/";
  vfs_make_parents(home.c_str());
  fuzz_write(home + "config", data, size);
  Vfs vfs;
  vfs_set_folders(vfs, home, dir + "/game/");
  Settings s;
  settings_defaults(s);
  settings_read(s, vfs);
  if (!settings_write(s, vfs)) abort();
  std::string first = read_whole(home + "config");
  Settings again;
  settings_defaults(again);
  if (!settings_read(again, vfs) || !settings_write(again, vfs)) abort();
  if (read_whole(home + "config") != first) abort();
  vfs_shutdown(vfs);
  return 0;
}
