// Feeds arbitrary bytes to the stream scanner under the formats the file
// readers use (the first byte chooses one), over a plain stream: every
// conversion stays inside its buffer, the count of assignments stays within
// the format's, and the scan ends.
#include <cstdint>
#include <cstring>

#include "fuzz_files.h"
#include "vfs/vfs.h"

namespace {

struct Row {
  const char* format;
  int conversions;  // assignments it can make at most
};

// Strings in the formats below never take more than 63 characters.
const Row rows[] = {
    {"%d %f %f %f ", 4},
    {" [ %f %f %f ] %f %63s %63s %63s", 7},
    {"%f [ %f %f %f ] [ %f %f %f ] ", 7},
    {" [ %f %f %f ] %f %f %d %d %d %d", 9},
    {"%63[^\n]%n", 1},
    {" #%*[^\n]%n", 0},
    {"%i %o %x %X", 4},
    {"%5c%hd%ld", 3},
    {"%lf %Lf %qf", 3},
    {"%63[^]a-z0-9] %63[-+.]", 2},
    {"addcamera %f %f %f", 3},
    {"%*d %*f %*s %d", 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Row& row = rows[data[0] % (sizeof rows / sizeof rows[0])];
  const std::string& dir = fuzz_folder("scanf");
  std::string path = dir + "/in.txt";
  fuzz_write(path, data + 1, size - 1);
  VfsFile* f = vfs_open_path(path.c_str(), "rb");
  if (!f) abort();
  // Every argument has room for the widest conversion the table uses, each
  // in a block of its own so that an overrun is caught.
  void* a[9];
  for (void*& p : a) p = calloc(1, 64);
  for (int guard = 0; guard < 100000; ++guard) {
    int n = vfs_scanf(f, row.format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    if (n > row.conversions) abort();
    if (n <= 0 && vfs_getc_pushed(f) < 0) break;
  }
  for (void* p : a) free(p);
  vfs_skip_comments(f);
  vfs_read_int(f);
  vfs_close(f);
  return 0;
}
