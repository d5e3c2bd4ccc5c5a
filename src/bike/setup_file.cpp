// Setup files in "@setups/": the console's readsetup and writesetup.
#include "bike/setup.h"

#include "platform/messages.h"
#include "vfs/vfs.h"

#include <cstring>
#include <string>

bool setup_file_read(Setup& s, Vfs& vfs, const char* name) {
  // An empty path from vfs_child_name is handled like a file that failed to open, so the setup is
  // left untouched.
  std::string path = vfs_child_name("@setups/", name);
  VfsFile* f = path.empty() ? nullptr : vfs_open(vfs, path.c_str(), "rb");
  if (!f) {
    message_post("Error reading setup");
    return false;
  }
  // A setup with no numbers yet gets its defaults first, so keys absent from the file keep default
  // values.
  if (s.numbers.empty()) setup_defaults(s);
  std::string line;
  for (bool more = true; more;) {
    int c = vfs_getc_pushed(f);
    // The loop body runs once more at end of stream (c < 0), so a last line with no newline still
    // reaches setup_read.
    more = c >= 0;
    if (more && c != '\n') {
      line += char(c);
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
      // A NUL inside the line ends the key or value there, as a C string would.
      setup_read(s, key.c_str(), value.c_str());
    }
    line.clear();
  }
  vfs_close(f);
  message_post("Setup updated");
  return true;
}

bool setup_file_write(const Setup& s, Vfs& vfs, const char* name) {
  std::string path = vfs_child_name("@setups/", name);
  VfsFile* f = path.empty() ? nullptr : vfs_open(vfs, path.c_str(), "wb");
  // With no file nothing is written, and a failed write skips the flush; an open file is closed
  // either way.
  bool ok = f && setup_write(s, f) && vfs_flush(f) == 0;
  if (f) vfs_close(f);
  message_post(ok ? "Setup written" : "Error writing setup");
  return ok;
}
