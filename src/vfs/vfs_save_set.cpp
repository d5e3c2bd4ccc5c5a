// Files of one folder replaced together, through a journal that the next
// load finishes (see VfsSaveSet in vfs.h).
//
// The journal's text: "loamrun save\n", one file name per line, "end\n".
// It is itself put in place by one rename once complete, so it is either
// absent or whole; names in it are plain file names of its own folder.
#include "vfs/vfs.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const char* const journal_head = "loamrun save";
const char* const journal_end = "end";
enum { JOURNAL_BYTES_MAX = 1 << 16, FILE_NAME_MAX = 255 };

void step(VfsSaveSet& s, const char* what) {
  if (s.step) s.step(s.step_context, what);
}

std::string in_folder(const std::string& folder, const std::string& file) { return folder + "/" + file; }

// A plain file name of the folder: no folders, no "." or "..", nothing unprintable.
bool plain_name(const std::string& name) {
  if (name.empty() || name.size() > FILE_NAME_MAX || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void vfs_save_set_begin(VfsSaveSet& set, Vfs& vfs, const std::string& folder) {
  vfs_save_set_discard(set);
  set.vfs = &vfs;
  set.folder = folder;
  while (set.folder.size() > 1 && set.folder.back() == '/') set.folder.pop_back();
  set.failed = false;
}

VfsFile* vfs_save_set_open(VfsSaveSet& set, const char* file) {
  if (!set.vfs || set.open.file || !plain_name(file) || set.staged.size() >= VFS_SAVE_SET_FILES) {
    set.failed = true;
    return nullptr;
  }
  std::string name = in_folder(set.folder, file);
  if (!vfs_replacement_open(*set.vfs, name.c_str(), set.open)) {
    set.open = VfsReplacement();
    set.failed = true;
    return nullptr;
  }
  set.open_name = file;
  return set.open.file;
}

bool vfs_save_set_close(VfsSaveSet& set, bool written) {
  if (!set.open.file) {
    set.failed = true;
    return false;
  }
  if (!vfs_replacement_close(set.open, written)) {
    set.open = VfsReplacement();
    set.failed = true;
    return false;
  }
  // A second copy of a name replaces the first.
  for (size_t i = 0; i < set.names.size(); ++i)
    if (set.names[i] == set.open_name) {
      set.names.erase(set.names.begin() + long(i));
      set.staged.erase(set.staged.begin() + long(i));
      break;
    }
  set.staged.push_back(set.open);
  set.names.push_back(set.open_name);
  set.open = VfsReplacement();
  step(set, set.open_name.c_str());
  return true;
}

bool vfs_save_set_text(VfsSaveSet& set, const char* file, const std::string& text) {
  VfsFile* f = vfs_save_set_open(set, file);
  if (!f) return false;
  bool written = text.empty() || vfs_write(f, text.data(), int(text.size())) == int(text.size());
  return vfs_save_set_close(set, written);
}

void vfs_save_set_discard(VfsSaveSet& set) {
  vfs_replacement_discard(set.open);
  set.open = VfsReplacement();
  for (VfsReplacement& r : set.staged) vfs_replacement_discard(r);
  set.staged.clear();
  set.names.clear();
}

bool vfs_save_set_commit(VfsSaveSet& set) {
  if (!set.vfs || set.failed || set.open.file || set.staged.empty()) {
    vfs_save_set_discard(set);
    return false;
  }
  std::string journal = std::string(journal_head) + "\n";
  for (const std::string& n : set.names) journal += n + "\n";
  journal += std::string(journal_end) + "\n";
  std::string journal_name = in_folder(set.folder, VFS_SAVE_JOURNAL);
  if (!vfs_write_replacing(*set.vfs, journal_name.c_str(), journal.data(), journal.size())) {
    vfs_save_set_discard(set);
    return false;
  }
  step(set, VFS_SAVE_JOURNAL);
  // From here on the new files win: a rename that fails leaves its
  // temporary and the journal for the next load to finish.
  bool all = true;
  for (size_t i = 0; i < set.staged.size(); ++i) {
    VfsReplacement& r = set.staged[i];
    if (rename(r.temporary.c_str(), r.target.c_str()) != 0) {
      all = false;
      continue;
    }
    step(set, set.names[i].c_str());
  }
  set.staged.clear();
  set.names.clear();
  if (all) std::remove(vfs_home_path(*set.vfs, journal_name.c_str()).c_str());
  return all;
}

bool vfs_save_set_recover(Vfs& vfs, const std::string& folder_name) {
  std::string folder = folder_name;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string journal = vfs_home_path(vfs, in_folder(folder, VFS_SAVE_JOURNAL).c_str());
  if (journal.empty()) return false;
  FILE* f = fopen(journal.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= JOURNAL_BYTES_MAX) text.append(buffer, got);
  fclose(f);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size() && lines.size() <= VFS_SAVE_SET_FILES + 2) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  bool whole = text.size() <= JOURNAL_BYTES_MAX && at == text.size() && lines.size() >= 2 &&
               lines.size() <= VFS_SAVE_SET_FILES + 2 && lines.front() == journal_head && lines.back() == journal_end;
  for (size_t i = 1; whole && i + 1 < lines.size(); ++i) whole = plain_name(lines[i]);
  if (whole) {
    std::string dir = journal.substr(0, journal.size() - strlen(VFS_SAVE_JOURNAL));
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      std::string target = dir + lines[i], temporary = target + ".new";
      if (exists(temporary)) rename(temporary.c_str(), target.c_str());
    }
  }
  std::remove(journal.c_str());
  return true;
}
