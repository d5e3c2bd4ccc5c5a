// Feeds arbitrary bytes to the archive header reader as the game folder's
// only ".saf" file, indexed as at start-up, then opens and reads every name
// it took: each entry lies inside the archive, and a plain entry reads back
// no more than its size.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>

#include "fuzz_files.h"
#include "vfs/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz_folder("archive");
  std::string game = dir + "/game/";
  vfs_make_parents(game.c_str());
  fuzz_write(game + "a.saf", data, size);
  Vfs vfs;
  vfs_set_folders(vfs, dir + "/home/", game);
  vfs_file_list(vfs);
  std::map<std::string, int> largest;  // per name (letter case aside), the largest entry
  for (const VfsEntry& e : vfs.index) {
    if (e.precedence < 2) continue;  // the archive itself, as a loose file
    if (e.offset < 0 || e.size < 0 || size_t(e.offset) + size_t(e.size) > size) abort();
    if (e.name.find("//") != std::string::npos) abort();  // runs of "/" are collapsed
    std::string key = e.name;
    for (char& c : key) c = char(tolower((unsigned char)c));
    int& big = largest[key];
    if (e.size > big) big = e.size;
  }
  int opened = 0;
  for (const auto& [name, biggest] : largest) {
    if (++opened > 64) break;
    std::string virtual_name = "@" + name;
    VfsFile* f = vfs_open(vfs, virtual_name.c_str(), "rb");
    if (!f) continue;
    char buffer[4096];
    long total = 0;
    int n;
    while ((n = vfs_read(f, buffer, sizeof buffer)) > 0) total += n;
    bool plain = !f->compressed && !f->scrambled && f->base > 0;
    vfs_close(f);
    if (plain && total > biggest) abort();
  }
  vfs_shutdown(vfs);
  return 0;
}
