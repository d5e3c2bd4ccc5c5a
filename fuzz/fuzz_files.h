// Small helpers of the file readers' fuzz targets: a private folder for the
// run and whole-file writes into it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A folder of the fuzz run's own under /tmp, made on first use.
inline const std::string& fuzz_folder(const char* tag) {
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = std::string("/tmp/") + tag + "-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    folder = pattern;
  }
  return folder;
}

inline void fuzz_write(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}
