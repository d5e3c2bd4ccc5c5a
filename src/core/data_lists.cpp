/*
 * Builds the demo list from the virtual file system's index. Every name under "demos/" that ends
 * in ".lrdemo" is kept along with a short name cut from it; both tests ignore letter case. The
 * list is cleared first, so a second collection replaces the first.
 */
#include "core/data_lists.h"

#include "platform/log.h"
#include "vfs/vfs.h"

#include <cstring>

static bool ends_with_ci(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && vfs_name_compare(s.c_str() + s.size() - n, suffix) == 0;
}

static bool starts_with_ci(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (tolower((unsigned char)s[i]) != tolower((unsigned char)prefix[i])) return false;
  return true;
}

void data_lists_collect_demos(DataLists& d, Vfs& vfs, int verbosity) {
  d.demos.clear();
  for (const char* const* name = vfs_file_list(vfs); *name; ++name) {
    std::string full = *name;
    if (!starts_with_ci(full, "demos/") || !ends_with_ci(full, ".lrdemo")) continue;
    size_t slash = full.rfind('/');
    size_t dot = full.rfind('.');
    // For "Demos/old/Run.LRDEMO" the last slash and the last dot give "Run".
    std::string short_name = full.substr(slash + 1, dot - slash - 1);
    if (verbosity >= 1) log_message("%s -> %s\n", full.c_str(), short_name.c_str());
    d.demos.push_back(DemoName{full, short_name});
  }
}

void data_lists_free(DataLists& d) { d = DataLists{}; }

