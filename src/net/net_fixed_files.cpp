// The fixed files: every client must simulate with the same collision
// shapes, so the seven shape files of the bike and rider are digested as one
// stream at start-up and compared with the digests of the shapes this
// program's generator makes. A client whose shapes differ does not connect.
#include <cstring>

#include "bike/shape.h"
#include "net/net_client.h"
#include "track/track_hash.h"

namespace {

// The digests of the shapes that shipped, newest first, as 40 hex digits.
// A change to the generated shapes must add its digest here (a test says so).
const char* const known_digests[] = {
    "e6cd16c40f357dcd0f8f79e7be9a200c9218db66",
};

}  // namespace

bool net_fixed_files_digest(Vfs& vfs, uint8_t digest[NET_DIGEST_SIZE]) {
  TrackHash h;
  track_hash_begin(h);
  bool all = true;
  for (const char* name : SHAPE_BUILTIN_NAMES) all = track_hash_file(h, vfs, name) && all;
  track_hash_finish(h);
  memcpy(digest, h.digest, NET_DIGEST_SIZE);
  return all;
}

bool net_fixed_digest_known(const uint8_t digest[NET_DIGEST_SIZE]) {
  std::string hex = track_hash_hex(digest);
  for (const char* known : known_digests)
    if (hex == known) return true;
  return false;
}

void net_fixed_files_check(NetClient& c, Vfs& vfs) {
  c.fixed_files_ok = net_fixed_files_digest(vfs, c.fixed_digest) && net_fixed_digest_known(c.fixed_digest);
}
