/*
 * Turns a file's plain bytes into the stored form the game reads. gd_encode picks the form:
 * compress with zlib, scramble with a header and key stream from vfs_scramble, or compress first
 * and then scramble the compressed bytes. The scramble seed is hashed from the stored name, so the
 * name passed must be the one the file is stored under.
 */
#include "gamedata/gd_codec.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "vfs/vfs_scramble.h"

const char* gd_encoding_suffix(GdEncoding encoding) {
  switch (encoding) {
    case GD_GZ: return ".gz";
    case GD_SCRAM: return ".scram";
    case GD_GZ_SCRAM: return ".gz.scram";
    default: return "";
  }
}

bool gd_gzip(const unsigned char* data, size_t n, GdBytes& out) {
  out.clear();
  // Keeps the input length, and the bound computed from it, within zlib's unsigned int counters.
  if (n > UINT_MAX / 2) return false;
  z_stream zs{};
  // windowBits 15 + 16 asks for a gzip wrapper; without deflateSetHeader its
  // header carries no name and a zero time stamp.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // Sized to deflateBound, the buffer holds the whole result, so one deflate call with Z_FINISH
  // must end the stream; anything else counts as failure and leaves out empty.
  out.resize(deflateBound(&zs, uLong(n)));
  zs.next_in = const_cast<unsigned char*>(data);
  zs.avail_in = uInt(n);
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    out.clear();
    return false;
  }
  out.resize(produced);
  return true;
}

// Writes the header from the seed, then scrambles a copy of the data in place behind it; empty
// data yields just the header.
void gd_scramble(const unsigned char* data, size_t n, uint32_t seed, GdBytes& out) {
  out.resize(VFS_SCRAMBLE_HEADER + n);
  VfsScrambler s;
  vfs_scramble_header(s, seed, out.data());
  if (n) memcpy(out.data() + VFS_SCRAMBLE_HEADER, data, n);
  vfs_scramble_apply(s, out.data() + VFS_SCRAMBLE_HEADER, n);
}

uint32_t gd_scramble_seed(const std::string& name) {
  uint32_t h = 2166136261u;  // 32-bit FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

bool gd_encode(const GdBytes& plain, GdEncoding encoding, const std::string& stored_name, GdBytes& out) {
  switch (encoding) {
    case GD_PLAIN:
      out = plain;
      return true;
    case GD_GZ:
      return gd_gzip(plain.data(), plain.size(), out);
    case GD_SCRAM:
      gd_scramble(plain.data(), plain.size(), gd_scramble_seed(stored_name), out);
      return true;
    case GD_GZ_SCRAM: {
      GdBytes packed;
      if (!gd_gzip(plain.data(), plain.size(), packed)) return false;
      gd_scramble(packed.data(), packed.size(), gd_scramble_seed(stored_name), out);
      return true;
    }
  }
  return false;
}

void gd_append(std::string& out, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}
