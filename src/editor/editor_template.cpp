// New tracks: the game data's field template copied into the home folder.
#include <algorithm>
#include <cstring>
#include <set>

#include "editor/editor.h"
#include "vfs/vfs.h"

namespace {

// 16 MiB per template file.
enum { TEMPLATE_FILE_MAX = 16 << 20 };  // bytes of one template file

const char* const stored_suffixes[] = {".scram", ".gz"};

// The plain name of a stored file: without ".scram" and ".gz".
std::string plain_name(std::string name) {
  // Each suffix is stripped at most once, in this order, so "x.scram.gz" becomes "x.scram". A name
  // that equals a suffix is kept whole.
  for (const char* suffix : stored_suffixes) {
    size_t n = strlen(suffix);
    if (name.size() > n && vfs_name_compare(name.c_str() + name.size() - n, suffix) == 0) name.resize(name.size() - n);
  }
  return name;
}

bool read_whole(Vfs& vfs, const std::string& name, std::string& out) {
  VfsFile* f = vfs_open(vfs, name.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buffer[65536];
  int got;
  // Reading stops once more than the cap is held, which can overshoot by up to one buffer; the
  // return then reports failure.
  while ((got = vfs_read(f, buffer, int(sizeof buffer))) > 0 && out.size() <= TEMPLATE_FILE_MAX)
    out.append(buffer, size_t(got));
  vfs_close(f);
  return out.size() <= TEMPLATE_FILE_MAX;
}

}  // namespace

bool editor_template_copy(Vfs& vfs, const std::string& name, std::string& why) {
  bool plain = !name.empty() && name.size() <= 64;
  // The cast keeps isalnum defined for bytes above 127.
  for (char c : name) plain = plain && (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  if (!plain) {
    why = "a track's name is 1 to 64 letters, digits, '-' or '_'";
    return false;
  }
  std::string folder = "tracks/" + name;
  const char* const* list = vfs_file_list(vfs);
  // A terrain.hf in any stored form means the track already exists.
  for (const char* suffix : {"", ".gz", ".scram", ".gz.scram"})
    if (vfs_lookup(vfs, (folder + "/terrain.hf" + suffix).c_str()) >= 0) {
      why = "a track of that name exists";
      return false;
    }
  std::string prefix = std::string(EDITOR_TEMPLATE_FOLDER) + "/";
  std::set<std::string> files;
  for (const char* const* n = list; *n; ++n) {
    size_t len = strlen(*n);
    // Only the leading prefix.size() characters are compared, through vfs_name_compare.
    if (len <= prefix.size() || vfs_name_compare(std::string(*n, prefix.size()).c_str(), prefix.c_str()) != 0) continue;
    std::string rest = plain_name(*n + prefix.size());
    // Only files directly in the template folder are taken. The template's own desc is skipped
    // because a new one is written below.
    if (rest.find('/') != std::string::npos || rest == "desc" || rest.empty()) continue;
    files.insert(rest);
  }
  if (files.count("terrain.hf") == 0) {
    why = "the game data has no field template ('" + prefix + "terrain.hf')";
    return false;
  }
  // The extra 1 is the desc file.
  if (files.size() + 1 > VFS_SAVE_SET_FILES) {
    why = "the field template holds too many files";
    return false;
  }
  VfsSaveSet set;
  vfs_save_set_begin(set, vfs, "@" + folder);
  for (const std::string& f : files) {
    std::string bytes;
    if (!read_whole(vfs, "@" + prefix + f, bytes)) {
      vfs_save_set_discard(set);
      why = "the template's '" + f + "' does not read";
      return false;
    }
    VfsFile* out = vfs_save_set_open(set, f.c_str());
    // An empty file is opened but nothing is written to it, and it still counts as written.
    bool written = out && (bytes.empty() || vfs_write(out, bytes.data(), int(bytes.size())) == int(bytes.size()));
    if (!out || !vfs_save_set_close(set, written)) {
      vfs_save_set_discard(set);
      why = "the home folder's '" + folder + "/" + f + "' cannot be written";
      return false;
    }
  }
  // desc is written last, then the set is committed. Every failure path calls discard before
  // returning.
  if (!vfs_save_set_text(set, "desc", name + "\nA new track made from the field template.\n") ||
      !vfs_save_set_commit(set)) {
    vfs_save_set_discard(set);
    why = "the home folder's '" + folder + "' cannot be written";
    return false;
  }
  // The index is rebuilt so lookups find the new track's files.
  vfs_index_rebuild(vfs);
  return true;
}
