// The riding-lines file of one robot skill: "ct03", the table count, then per
// table its lines, each with its counts, times and points.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "platform/mem.h"
#include "robots/riding_lines.h"
#include "track/terrain.h"
#include "vfs/vfs.h"

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace-separated words over a text, or over a stream taken a buffer
// at a time (so a file of any size needs no more memory than one buffer);
// "[" and "]" are words of their own. At most LINE_FILE_MAX bytes are taken.
struct Words {
  const char* p = nullptr;
  const char* end = nullptr;
  VfsFile* file = nullptr;    // refills the buffer, or none (the text is all)
  size_t taken = 0;           // bytes taken so far
  bool too_large = false;     // stopped at LINE_FILE_MAX
  char word[64] = {};
  std::vector<char> buffer;   // the stream's window

  Words(const char* text, size_t length) : p(text), end(text + (length > LINE_FILE_MAX ? LINE_FILE_MAX : length)) {
    too_large = length > LINE_FILE_MAX;
  }
  explicit Words(VfsFile* f) : file(f), buffer(65536) { p = end = buffer.data(); }

  // The next byte, or -1 at the end.
  int peek() {
    if (p < end) return (unsigned char)*p;
    if (!file || too_large) return -1;
    size_t room = LINE_FILE_MAX - taken;
    if (room == 0) {
      // One byte more tells a file of exactly the limit from a longer one.
      char extra;
      if (vfs_read(file, &extra, 1) == 1) too_large = true;
      return -1;
    }
    int n = vfs_read(file, buffer.data(), int(room < buffer.size() ? room : buffer.size()));
    if (n <= 0) return -1;
    taken += size_t(n);
    p = buffer.data();
    end = p + n;
    return (unsigned char)*p;
  }
  // The next word, or null at the end. A word longer than the buffer is cut.
  const char* next() {
    int c;
    while ((c = peek()) >= 0 && is_space(c)) ++p;
    if (c < 0) return nullptr;
    size_t n = 0;
    if (c == '[' || c == ']') {
      word[n++] = char(c);
      ++p;
    } else {
      while ((c = peek()) >= 0 && !is_space(c) && c != '[' && c != ']' && c != 0) {
        if (n + 1 < sizeof word) word[n++] = char(c);
        ++p;
      }
      if (n == 0) ++p;  // a NUL byte: a word that converts to nothing
    }
    word[n] = 0;
    return word;
  }
  bool integer(int64_t& out) {
    const char* w = next();
    if (!w || !*w) return false;
    char* e;
    errno = 0;
    long long v = strtoll(w, &e, 10);
    if (*e || errno) return false;
    out = v;
    return true;
  }
  bool number(float& out) {
    const char* w = next();
    if (!w || !*w) return false;
    char* e;
    double v = strtod(w, &e);
    if (*e || !std::isfinite(v) || !std::isfinite(float(v))) return false;
    out = float(v);
    return true;
  }
  bool literal(char c) {
    const char* w = next();
    return w && w[0] == c && w[1] == 0;
  }
};

bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// One line record; false when malformed.
bool read_line(Words& in, const LineTable& t, RidingLine& l) {
  int64_t v[9];
  for (int64_t& x : v)
    if (!in.integer(x)) return false;
  const int64_t big = 2147483647;
  if (!in_range(v[0], 0, LINE_POINTS_MAX)) return false;
  for (int i = 1; i < 9; ++i)
    if (!in_range(v[i], 0, i == 6 || i == 7 ? INT64_MAX / 4 : big)) return false;
  l.points.resize(size_t(v[0]));
  for (LinePoint& p : l.points)
    if (!in.literal('[') || !in.number(p.x) || !in.number(p.y) || !in.number(p.z) || !in.literal(']') ||
        !in.number(p.speed) || !in.number(p.lean) || !lines_point_ok(t, p))
      return false;
  l.time1 = int(v[1]);
  l.time2 = int(v[2]);
  l.runs = int(v[3]);
  l.best1 = int(v[4]);
  l.best2 = int(v[5]);
  l.sum1 = v[6];
  l.sum2 = v[7];
  l.fails = int(v[8]);
  return true;
}

void reject(LineTable& t, const char* name, const char* why) {
  log_message("%s: %s, riding lines ignored\n", name, why);
  lines_table_reset(t, t.layout);
}

// The records after the header, each kept as it is read; the first damaged
// one ends the reading and what came before it stays.
bool read_tables(LineTable& t, Words& in, const char* name) {
  const char* magic = in.next();
  if (!magic || strcmp(magic, "ct03") != 0) {
    reject(t, name, "not a riding-lines file");
    return false;
  }
  int64_t count;
  if (!in.integer(count) || !in_range(count, 0, LINE_TABLES_MAX)) {
    reject(t, name, "bad table count");
    return false;
  }
  if (count != int64_t(t.tables.size())) {
    reject(t, name, "table count does not match the timing gates");
    return false;
  }
  int kept = 0;
  for (size_t k = 0; k < t.tables.size(); ++k) {
    LineSlots& slots = t.tables[k];
    int64_t lines;
    bool ok = in.integer(lines) && in_range(lines, 0, 1000000);
    for (int64_t i = 0; ok && i < lines; ++i) {
      RidingLine l;
      if (!(ok = read_line(in, t, l))) break;
      if (i >= LINE_SLOTS || l.points.empty()) continue;  // past the 45th, or an empty record: dropped
      l.serial = t.next_serial++;
      slots[size_t(i)] = std::move(l);
      ++kept;
    }
    if (!ok) {
      log_message("%s: %s in table %d, the %d lines before it kept\n", name,
                  in.too_large ? "file too large" : "malformed line", int(k), kept);
      return false;
    }
  }
  return true;
}

}  // namespace

void lines_set_ground(LineTable& t, const Terrain* terrain) {
  for (int i = 0; i < 3; ++i) t.ground_low[i] = -LINE_FAR, t.ground_high[i] = LINE_FAR;
  if (!terrain || !(terrain->extent > 0)) return;
  const float m = LINE_GROUND_MARGIN;
  t.ground_low[0] = t.ground_low[2] = -m;
  t.ground_high[0] = t.ground_high[2] = terrain->extent + m;
  t.ground_low[1] = terrain->min_height - m;
  t.ground_high[1] = terrain->max_height + m;
}

bool lines_point_ok(const LineTable& t, const LinePoint& p) {
  const float at[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i)
    if (!(at[i] >= t.ground_low[i] && at[i] <= t.ground_high[i])) return false;  // NaN fails too
  return std::fabs(p.speed) <= LINE_SPEED_MAX && std::fabs(p.lean) <= LINE_LEAN_MAX;
}

const char* lines_file_name(int skill) {
  static const char* const names[] = {"lines_novice", "lines_amateur", "lines_expert"};
  return names[skill <= 0 ? 0 : (skill >= 2 ? 2 : skill)];
}

bool lines_read_text(LineTable& t, const char* text, size_t length, const char* name) {
  lines_table_reset(t, t.layout);
  Words in(text, length);
  return read_tables(t, in, name);
}

bool lines_read(LineTable& t, Vfs& vfs, const char* name) {
  lines_table_reset(t, t.layout);
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return true;  // no lines learned yet
  Words in(f);
  bool ok = read_tables(t, in, name);
  vfs_close(f);
  return ok;
}

std::string lines_text(const LineTable& t) {
  std::string out;
  char buffer[256];
  snprintf(buffer, sizeof buffer, "ct03 %d ", int(t.tables.size()));
  out += buffer;
  for (const LineSlots& slots : t.tables) {
    snprintf(buffer, sizeof buffer, " %d ", lines_used(slots));
    out += buffer;
    for (const RidingLine& l : slots) {
      if (l.points.empty()) continue;
      snprintf(buffer, sizeof buffer, " %d %d %d %d %d %d %lld %lld %d ", int(l.points.size()), l.time1, l.time2,
               l.runs, l.best1, l.best2, (long long)l.sum1, (long long)l.sum2, l.fails);
      out += buffer;
      for (const LinePoint& p : l.points) {
        snprintf(buffer, sizeof buffer, " [ %f %f %f ] %f %f ", double(p.x), double(p.y), double(p.z),
                 double(p.speed), double(p.lean));
        out += buffer;
      }
    }
  }
  return out;
}

bool lines_write_staged(const LineTable& t, Vfs& vfs, const char* name, VfsReplacement& r) {
  std::string text = lines_text(t);
  if (!vfs_replacement_open(vfs, name, r)) {
    log_message("Can't write %s\n", name);
    return false;
  }
  bool written = fwrite(text.data(), 1, text.size(), r.file->file) == text.size();
  if (vfs_replacement_close(r, written)) return true;
  log_message("Can't write %s\n", name);
  return false;
}

bool lines_write(const LineTable& t, Vfs& vfs, const char* name) {
  VfsReplacement r;
  if (!lines_write_staged(t, vfs, name, r)) return false;
  if (vfs_replacement_commit(r)) return true;
  log_message("Can't write %s\n", name);
  return false;
}
