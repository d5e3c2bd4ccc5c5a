// The virtual file system. Every data file is opened through it.
//
// A name beginning with "@" is virtual: it is tried in each search folder in
// order (folder 0 is the home folder, which also receives every write), then
// in the file index, which covers the loose files of the folders and the
// contents of ".saf" archives. Each candidate may be stored plain, gzip
// compressed (".gz"), scrambled (".scram") or both (".gz.scram"); readers see
// the plain bytes either way. Any other name is a real path.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "vfs/vfs_scramble.h"

// One known file: a loose file, or an entry stored inside an archive.
struct VfsEntry {
  std::string source;  // real file to open: the loose file or the archive
  std::string name;    // virtual name with "/" separators, relative to its folder
  int offset;          // byte offset of the data inside source (0 for loose files)
  int size;            // stored length in bytes
  int precedence;      // 0 home folder, 1 game folder, 2.. archives in opening order; lower wins
};

// Called once per folder walked and per archive listed, so a loading screen
// can stay alive while the index is built.
using VfsPump = void (*)(void* context);

struct Vfs {
  std::vector<std::string> folders;  // search folders, each ending in "/"; [0] is home
  bool folders_ready = false;        // folders computed (or set by vfs_set_folders)
  std::vector<VfsEntry> index;       // sorted by name (case-insensitive), then precedence
  bool index_ready = false;          // the index is built once and never rebuilt
  std::vector<const char*> list;     // one name per distinct name, null-terminated
  VfsPump pump = nullptr;            // loading-screen pump, or none
  void* pump_context = nullptr;
};

// One open stream.
struct VfsFile {
  FILE* file = nullptr;
  int base = 0;             // offset of the data inside the file
  int limit = 2147483647;   // stored length of the data
  int stored = 0;           // stored bytes taken from the file so far
  int position = 0;         // bytes consumed: stored bytes when plain, plain bytes when compressed
  int pushed = -1;          // one pushed-back byte, or -1
  bool writing = false;     // opened with a write mode
  bool compressed = false;  // gzip layer active
  bool scrambled = false;   // descrambler active
  bool at_end = false;      // compressed: the deflate stream has ended
  VfsScrambler scrambler;   // descrambler state when scrambled
  z_stream zs{};            // inflate state when compressed
  unsigned char* in = nullptr;   // 16 KiB of stored data (compressed streams)
  unsigned char* out = nullptr;  // 1 KiB window of inflated data
  unsigned out_pos = 0, out_len = 0;  // unread part of the window
};

enum { VFS_IN_BUFFER = 16384, VFS_OUT_WINDOW = 1024, VFS_NAME_MAX = 511, VFS_PATH_MAX = 1023 };

// Search folders. vfs_set_folders fixes them (start-up and tests); otherwise
// the first lookup computes them from the platform's home folder and LR_HOME
// (or the executable's folder). An empty home leaves the game folder as index 0.
void vfs_set_folders(Vfs& vfs, const std::string& home, const std::string& game);
const char* vfs_search_folder(Vfs& vfs, int i);
// The first search folder holding the archive "zzzz.saf", which every
// game-data folder has, or -1 when none does.
int vfs_find_game_data(Vfs& vfs);
// Collapses runs of "/" (after turning "\" into "/") and ends the text in "/".
std::string vfs_folder_path(const std::string& path);

// Opens a virtual or real name. Mode is a C open mode, optionally prefixed by
// "~" to keep numbered backups ("%s.~%d~") of a file being overwritten.
VfsFile* vfs_open(Vfs& vfs, const char* name, const char* mode);
// Opens a real path (the read suffixes and write backups apply).
VfsFile* vfs_open_path(const char* path, const char* mode);
void vfs_close(VfsFile* f);

// Reading. vfs_read and vfs_gets take a pushed-back byte first.
int vfs_read(VfsFile* f, void* buffer, int n);
int vfs_getc(VfsFile* f);          // next byte, or -1 at end; ignores a pushed-back byte
int vfs_getc_pushed(VfsFile* f);   // the pushed-back byte if any, else the next
int vfs_peekc(VfsFile* f);         // the next byte, left pushed back
int vfs_skip_space(VfsFile* f);    // count of white space skipped, -1 at end
char* vfs_gets(VfsFile* f, char* buffer, int n);  // one line with its "\n", or null at end
int vfs_scanf(VfsFile* f, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int vfs_vscanf(VfsFile* f, const char* format, va_list args);
void vfs_skip_comments(VfsFile* f);  // white space and lines starting with "#"
int vfs_read_int(VfsFile* f);        // one "%d", or -2147483648 when nothing converts

// Writing goes straight to the file.
int vfs_putc(VfsFile* f, int c);
int vfs_puts(VfsFile* f, const char* text);
int vfs_write(VfsFile* f, const void* bytes, int n);
int vfs_printf(VfsFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfs_flush(VfsFile* f);

// Only for streams neither compressed nor scrambled; position is relative to
// the data's start and must be below its length.
bool vfs_seek(VfsFile* f, int position);

// The whole file, zero-terminated, allocated with mem_alloc (free with
// mem_free); null when missing or 16 MiB or longer.
char* file_to_string(Vfs& vfs, const char* name);
bool vfs_exists(Vfs& vfs, const char* name);
bool vfs_describe(Vfs& vfs, int i, char* buffer, int length);
// Moves from over to ("@" names resolve to the home folder). The target is
// replaced in one rename, so it is never lost.
bool vfs_replace(Vfs& vfs, const char* from, const char* to);
void vfs_make_parents(const char* path);

// A file written whole under a temporary name beside it (the path + ".new")
// and put in place by one rename once it is complete and on disk: whoever
// opens the file, the program included after a crash or a full disk, finds
// the old contents or the new ones, never a part. A name beginning with "@"
// is written in the home folder. Every writer of a file a player or track
// maker cares about goes through here.
struct VfsReplacement {
  std::string target;       // real path of the file being replaced
  std::string temporary;    // target + ".new", where the bytes go first
  VfsFile* file = nullptr;  // the temporary, open for writing until closed
};
// Creates the temporary (and the folders it needs); false when it cannot be
// made or the name does not fit.
bool vfs_replacement_open(Vfs& vfs, const char* name, VfsReplacement& r);
// Flushes the temporary to disk and closes it; false when written is false
// or anything failed, and then the temporary is removed.
bool vfs_replacement_close(VfsReplacement& r, bool written);
// Renames the closed temporary over the target; false (temporary removed)
// when that fails.
bool vfs_replacement_commit(VfsReplacement& r);
// Removes the temporary, closing it first when still open.
void vfs_replacement_discard(VfsReplacement& r);
// Open, write these bytes, close and commit, in one call.
bool vfs_write_replacing(Vfs& vfs, const char* name, const void* bytes, size_t n);
// The real path an "@" name is written to (in the home folder); any other
// name as it is; "" when there is no home folder or the path does not fit.
std::string vfs_home_path(Vfs& vfs, const char* name);

// Several files of one folder replaced together: each is written whole
// under its temporary name ("<file>.new") first; then a journal naming them
// ("save-journal" in the folder) is put in place, the temporaries are
// renamed over the files, and the journal goes. Whenever the writer stops
// (a crash, kill -9, a full disk) the folder holds every old file or, once
// the journal stands, the new files are finished by vfs_save_set_recover at
// the next load: never a mix. A failure before the journal leaves the old
// files and removes the temporaries.
struct VfsSaveSet {
  Vfs* vfs = nullptr;
  std::string folder;                 // the files' folder as an "@" name, without a final "/"
  std::vector<VfsReplacement> staged; // complete temporaries, in the order they go in
  std::vector<std::string> names;     // their file names in the folder
  VfsReplacement open;                // the file being written, if any
  std::string open_name;
  bool failed = false;                // a file could not be staged: commit refuses
  // Called after each file is staged, after the journal and after each
  // rename, so tests can stop the writer between any two steps.
  void (*step)(void* context, const char* what) = nullptr;
  void* step_context = nullptr;
};
constexpr const char* VFS_SAVE_JOURNAL = "save-journal";
enum { VFS_SAVE_SET_FILES = 64 };  // files one set (and one journal) may name
void vfs_save_set_begin(VfsSaveSet& set, Vfs& vfs, const std::string& folder);
// Opens the temporary of a file of the folder for writing; null when it
// cannot be made (the set is then failed).
VfsFile* vfs_save_set_open(VfsSaveSet& set, const char* file);
// Closes the open temporary; false (temporary removed, set failed) when
// written is false or anything failed.
bool vfs_save_set_close(VfsSaveSet& set, bool written);
// Open, write the text, close.
bool vfs_save_set_text(VfsSaveSet& set, const char* file, const std::string& text);
// Puts every staged file in place as described above; false when the set
// failed (nothing changes) or a rename failed (the journal stays for the
// next load to finish).
bool vfs_save_set_commit(VfsSaveSet& set);
// Removes every temporary of the set.
void vfs_save_set_discard(VfsSaveSet& set);
// Finishes the renames of a journal left in the folder ("@" name) by a save
// that stopped, then removes the journal. A journal that does not read as
// one is removed and changes nothing. True when a journal was found.
bool vfs_save_set_recover(Vfs& vfs, const std::string& folder);

// folder + name with the blanks around name removed: the file a player names
// at the console ("@setups/" + "my setup"). "" when the name is empty or has
// a ".." part that would climb out of the folder.
std::string vfs_child_name(const char* folder, const char* name);
// The sorted, null-terminated name list; builds the index on the first call.
const char* const* vfs_file_list(Vfs& vfs);
// Builds the file index again (a start-up step wrote files the index must
// list); every name list handed out before is no longer valid.
void vfs_index_rebuild(Vfs& vfs);
// Index of the first (lowest precedence) entry with this name, or -1.
int vfs_lookup(const Vfs& vfs, const char* name);
void vfs_shutdown(Vfs& vfs);
// Creates the home folder and asks the desktop to show it.
bool vfs_open_home(Vfs& vfs);

// Case-insensitive comparison used by the index (bytes after lower-casing).
int vfs_name_compare(const char* a, const char* b);
// Adds the entries of one archive; false (nothing added) when it is damaged.
bool vfs_add_archive(Vfs& vfs, const std::string& path, int precedence);
