// The key that ties learned lines to the track they were learned on.
#include <cstdio>
#include <string>

#include "robots/riding_lines.h"
#include "track/track_hash.h"
#include "vfs/vfs.h"

// The four track files whose bytes make up the key, hashed in this order.
const char* const lines_key_files[4] = {"terrain.hf", "tilemap", "timing_gates", "statues"};

// Each file adds its name and byte count on lines of their own, then its bytes, so one file's
// bytes cannot pass for the next one's header; a file the reader cannot give counts as zero bytes.
// The whole text is hashed with RIPEMD-160 and returned as hex.
std::string lines_key(LinesKeyRead read, void* context) {
  std::string all;
  for (const char* file : lines_key_files) {
    std::string bytes;
    if (!read(context, file, bytes)) bytes.clear();
    char head[128];
    snprintf(head, sizeof head, "%s\n%zu\n", file, bytes.size());
    all += head;
    all += bytes;
  }
  uint8_t digest[TRACK_HASH_SIZE];
  ripemd160(all.data(), all.size(), digest);
  return track_hash_hex(digest);
}

namespace {

struct VfsKey {
  Vfs* vfs;
  std::string folder;
};

// Reads "@folder/file" whole, 64 KiB at a time; false only when it will not open, and a failing
// read just ends the loop.
bool read_vfs(void* context, const char* file, std::string& bytes) {
  VfsKey& k = *static_cast<VfsKey*>(context);
  std::string name = "@" + k.folder + "/" + file;
  VfsFile* f = vfs_open(*k.vfs, name.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  int n;
  while ((n = vfs_read(f, buffer, int(sizeof buffer))) > 0) bytes.append(buffer, size_t(n));
  vfs_close(f);
  return true;
}

}  // namespace

std::string lines_key_vfs(Vfs& vfs, const std::string& folder) {
  VfsKey k{&vfs, folder};
  return lines_key(read_vfs, &k);
}
