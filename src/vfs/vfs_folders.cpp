// Search folders, name resolution onto folders, parents and replacement.
#include "vfs/vfs.h"

#include "platform/log.h"
#include "platform/mem.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Normalizes a folder name so that names can be appended to it directly. Backslashes become
// forward slashes, runs of slashes collapse to one, and a trailing slash is added. For example,
// "a\\\\b" becomes "a/b/" and an empty string becomes "/".
std::string vfs_folder_path(const std::string& path) {
  std::string out;
  out.reserve(path.size() + 1);
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

// Search order is home first, then game; an empty argument is skipped, so with an empty home the
// game folder becomes folder 0. Setting folders_ready stops vfs_search_folder from applying the
// defaults over these.
void vfs_set_folders(Vfs& vfs, const std::string& home, const std::string& game) {
  vfs.folders.clear();
  if (!home.empty()) vfs.folders.push_back(vfs_folder_path(home));
  if (!game.empty()) vfs.folders.push_back(vfs_folder_path(game));
  vfs.folders_ready = true;
}

static void vfs_default_folders(Vfs& vfs) {
  const char* lr_home = getenv("LR_HOME");
  // LR_HOME, when set, overrides the executable's folder; the extra "/" is harmless because
  // vfs_set_folders collapses repeated slashes.
  std::string game = lr_home ? std::string(lr_home) + "/" : platform_exe_folder();
  vfs_set_folders(vfs, platform_home_folder(), game);
}

const char* vfs_search_folder(Vfs& vfs, int i) {
  // The defaults are applied lazily on the first query. A null return past the last folder is what
  // ends the scanning loops in vfs_find_game_data and vfs_build_index.
  if (!vfs.folders_ready) vfs_default_folders(vfs);
  if (i < 0 || size_t(i) >= vfs.folders.size()) return nullptr;
  return vfs.folders[size_t(i)].c_str();
}

// Returns the index of the first search folder in which "zzzz.saf" opens for reading, or -1 when
// none has it.
int vfs_find_game_data(Vfs& vfs) {
  for (int i = 0; const char* folder = vfs_search_folder(vfs, i); ++i) {
    std::string path = std::string(folder) + "zzzz.saf";
    if (FILE* f = fopen(path.c_str(), "rb")) {
      fclose(f);
      return i;
    }
  }
  return -1;
}

// Creates each ancestor of path from the top down, calling platform_make_dir on the prefix before
// every '/' except a leading one. "a/b/c" makes "a" then "a/b"; the last component is made only
// when path ends in '/'.
void vfs_make_parents(const char* path) {
  size_t n = strlen(path);
  std::string prefix;
  prefix.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (path[i] == '/' && i > 0) platform_make_dir(prefix.c_str());
    prefix.push_back(path[i]);
  }
}

std::string vfs_home_path(Vfs& vfs, const char* name) {
  // Only names starting with '@' are resolved against folder 0 ("@x/y" becomes home + "x/y"); any
  // other name is returned as given. An empty result means no home folder, or a path longer than
  // VFS_NAME_MAX.
  if (name[0] != '@') return name;
  const char* home = vfs_search_folder(vfs, 0);
  if (!home) return std::string();
  std::string path = std::string(home) + (name + 1);
  if (path.size() > VFS_NAME_MAX) return std::string();
  return path;
}

bool vfs_replace(Vfs& vfs, const char* from, const char* to) {
  std::string a = vfs_home_path(vfs, from), b = vfs_home_path(vfs, to);
  // An empty path from either side means resolution failed, so nothing is renamed.
  if (a.empty() || b.empty()) return false;
  // rename() replaces the target atomically: at every moment either the old
  // or the new file stands under the target name.
  return rename(a.c_str(), b.c_str()) == 0;
}

// Writes go to target + ".new" and the target is untouched until vfs_replacement_commit. If only
// the open fails, r.target and r.temporary stay filled, so vfs_replacement_discard can still
// remove the temporary.
bool vfs_replacement_open(Vfs& vfs, const char* name, VfsReplacement& r) {
  r = VfsReplacement();
  r.target = vfs_home_path(vfs, name);
  if (r.target.empty()) return false;
  r.temporary = r.target + ".new";
  if (r.temporary.size() > VFS_PATH_MAX) return false;
  r.file = vfs_open_path(r.temporary.c_str(), "wb");
  return r.file != nullptr;
}

bool vfs_replacement_close(VfsReplacement& r, bool written) {
  if (!r.file) return false;
  FILE* file = r.file->file;
  // The caller's own write result is folded in first, so a failed write is never reported as
  // success.
  written = written && fflush(file) == 0 && !ferror(file);
  // On disk before the rename, so that a crash cannot leave the new name
  // on an empty file.
  written = written && fsync(fileno(file)) == 0;
  // fclose sits on the left of && so it runs even when an earlier step failed, and its failure
  // also counts.
  written = fclose(file) == 0 && written;
  // The FILE is already closed above, so it is detached before vfs_close receives the wrapper.
  r.file->file = nullptr;
  vfs_close(r.file);
  r.file = nullptr;
  // On any failure the partial temporary is deleted. r.file is left null either way, which
  // vfs_replacement_commit requires.
  if (!written) std::remove(r.temporary.c_str());
  return written;
}

bool vfs_replacement_commit(VfsReplacement& r) {
  // Commit needs a closed replacement, that is, vfs_replacement_close has run. A failed rename
  // removes the temporary, so a failed commit leaves only the old target.
  if (r.file || r.temporary.empty()) return false;
  if (rename(r.temporary.c_str(), r.target.c_str()) == 0) return true;
  std::remove(r.temporary.c_str());
  return false;
}

// Accepts an open, closed or never-opened replacement: an open file is closed and any named
// temporary deleted.
void vfs_replacement_discard(VfsReplacement& r) {
  if (r.file) {
    vfs_close(r.file);
    r.file = nullptr;
  }
  if (!r.temporary.empty()) std::remove(r.temporary.c_str());
}

bool vfs_write_replacing(Vfs& vfs, const char* name, const void* bytes, size_t n) {
  VfsReplacement r;
  if (!vfs_replacement_open(vfs, name, r)) return false;
  // n == 0 is accepted without calling fwrite, so an empty file can still be committed; the commit
  // only runs if the close succeeded.
  bool written = n == 0 || fwrite(bytes, 1, n, r.file->file) == n;
  return vfs_replacement_close(r, written) && vfs_replacement_commit(r);
}

bool vfs_open_home(Vfs& vfs) {
  const char* home = vfs_search_folder(vfs, 0);
  if (!home) return false;
  std::string path = home;
  vfs_make_parents(path.c_str());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return platform_open_folder(path.c_str());
}

// Reads a whole file into one NUL-terminated mem_alloc buffer. The limit-byte buffer is allocated
// up front and shrunk to total + 1 afterwards. A file that fills the entire buffer is rejected,
// which keeps a byte free for the terminator. If the shrink fails, the full-size buffer is
// returned instead.
char* file_to_string(Vfs& vfs, const char* name) {
  static const int limit = 16777216;
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return nullptr;
  char* text = (char*)mem_alloc(size_t(limit));
  if (!text) mem_out_of_memory();
  int total = 0;
  while (total < limit) {
    int n = vfs_read(f, text + total, limit - total);
    // A zero or negative read ends the loop, so a read error yields the bytes read so far, as if
    // the file had ended.
    if (n <= 0) break;
    total += n;
  }
  vfs_close(f);
  if (total >= limit) {
    log_message("File %s too long for file_to_string\n", name);
    mem_free(text);
    return nullptr;
  }
  text[total] = 0;
  char* shrunk = (char*)mem_resize(text, size_t(total) + 1);
  return shrunk ? shrunk : text;
}

// Trims spaces and tabs from both ends of name, then refuses any component that is exactly "..",
// splitting on both '/' and '\\'. For example, " a/../b " gives "" while "a/..b" is kept. A null
// or blank name also gives "".
std::string vfs_child_name(const char* folder, const char* name) {
  std::string n = name ? name : "";
  size_t first = n.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  n = n.substr(first, n.find_last_not_of(" \t") - first + 1);
  for (size_t start = 0; start <= n.size();) {
    size_t end = n.find_first_of("/\\", start);
    if (end == std::string::npos) end = n.size();
    if (n.compare(start, end - start, "..") == 0) return "";
    start = end + 1;
  }
  return std::string(folder ? folder : "") + n;
}
