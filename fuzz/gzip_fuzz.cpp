// Feeds arbitrary bytes to the gzip layer: the first byte chooses whether
// they are the whole ".gz" file (header included) or the deflate data after
// a good header. Reading by blocks, by lines and by scans must end without
// reading out of bounds; seeking a compressed stream must fail.
#include <cstdint>
#include <cstring>

#include "fuzz_files.h"
#include "vfs/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = fuzz_folder("gzip");
  std::string file;
  if (data[0] & 1) {
    const char header[] = {31, char(139), 8, 0, 0, 0, 0, 0, 0, 3};
    file.assign(header, sizeof header);
  }
  file.append((const char*)data + 1, size - 1);
  fuzz_write(dir + "/x.gz", file.data(), file.size());
  VfsFile* f = vfs_open_path((dir + "/x").c_str(), "rb");
  if (!f) return 0;
  if (!f->compressed || vfs_seek(f, 0)) abort();
  char line[300];
  int mode = data[0] >> 1 & 3;
  long total = 0;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    if (mode == 0) {
      char block[5000];
      int n = vfs_read(f, block, sizeof block);
      if (n < 0 || n > int(sizeof block)) abort();
      if (n == 0) break;
      total += n;
    } else if (mode == 1) {
      if (!vfs_gets(f, line, sizeof line)) break;
      if (strlen(line) >= sizeof line) abort();
    } else {
      int a = 0;
      float b = 0;
      if (vfs_scanf(f, "%d %f %299s", &a, &b, line) <= 0 && vfs_getc_pushed(f) < 0) break;
      if (strlen(line) >= sizeof line) abort();
    }
    if (f->position < 0) abort();
  }
  if (total < 0) abort();
  vfs_close(f);
  return 0;
}
