// Reading raw 16-bit sound files.
#include "audio/sound_file.h"

#include "platform/messages.h"
#include "vfs/vfs.h"

bool sound_file_read(Vfs& vfs, const char* name, std::vector<int16_t>& out) {
  out.clear();
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return false;
  unsigned char buffer[4096];
  // Bytes pair low then high. carry holds a low byte across buffer reads, so a file of odd length
  // drops its last byte.
  int carry = -1;  // a low byte waiting for its high byte
  bool too_long = false;
  while (!too_long) {
    int n = vfs_read(f, buffer, int(sizeof buffer));
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (carry < 0) {
        carry = buffer[i];
        continue;
      }
      // Checked only when one more whole sample arrives, so a file of exactly SOUND_SAMPLES_MAX
      // samples still succeeds.
      if (out.size() >= SOUND_SAMPLES_MAX) {
        too_long = true;
        break;
      }
      // Bytes 0x00, 0x80 become -32768.
      out.push_back(int16_t(uint16_t(carry | (buffer[i] << 8))));
      carry = -1;
    }
  }
  vfs_close(f);
  if (too_long) {
    message_post("'%.512s' is longer than %d samples\n", name, int(SOUND_SAMPLES_MAX));
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return !out.empty();
}
