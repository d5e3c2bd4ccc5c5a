// The riding-lines file of one robot skill: "ct03", the table count, then per
// table its lines, each with its counts, times and points.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/mem.h"
#include "robots/riding_lines.h"
#include "vfs/vfs.h"

namespace {

// Whitespace-separated words over a text; "[" and "]" are words of their own.
struct Words {
  const char* p;
  const char* end;
  char word[64];
  // The next word, or null at the end. A word longer than the buffer is cut.
  const char* next() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    if (p >= end) return nullptr;
    size_t n = 0;
    if (*p == '[' || *p == ']') {
      word[n++] = *p++;
    } else {
      while (p < end && !strchr(" \t\n\r\v\f[]", *p) && *p != 0) {
        if (n + 1 < sizeof word) word[n++] = *p;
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
bool read_line(Words& in, RidingLine& l) {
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
        !in.number(p.speed) || !in.number(p.lean))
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

}  // namespace

const char* lines_file_name(int skill) {
  static const char* const names[] = {"lines_novice", "lines_amateur", "lines_expert"};
  return names[skill <= 0 ? 0 : (skill >= 2 ? 2 : skill)];
}

bool lines_read_text(LineTable& t, const char* text, size_t length, const char* name) {
  lines_table_reset(t, t.layout);
  Words in{text, text + length, {}};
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
  for (LineSlots& slots : t.tables) {
    int64_t lines;
    if (!in.integer(lines) || !in_range(lines, 0, 1000000)) {
      reject(t, name, "bad line count");
      return false;
    }
    for (int64_t i = 0; i < lines; ++i) {
      RidingLine l;
      if (!read_line(in, l)) {
        reject(t, name, "malformed line");
        return false;
      }
      if (i >= LINE_SLOTS || l.points.empty()) continue;  // past the 45th, or an empty record: dropped
      l.serial = t.next_serial++;
      slots[size_t(i)] = std::move(l);
    }
  }
  return true;
}

bool lines_read(LineTable& t, Vfs& vfs, const char* name) {
  lines_table_reset(t, t.layout);
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return true;  // no lines learned yet
  std::string text;
  char buffer[65536];
  int n;
  while ((n = vfs_read(f, buffer, int(sizeof buffer))) > 0 && text.size() <= LINE_FILE_MAX)
    text.append(buffer, size_t(n));
  vfs_close(f);
  if (text.size() > LINE_FILE_MAX) {
    reject(t, name, "file too large");
    return false;
  }
  return lines_read_text(t, text.data(), text.size(), name);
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

bool lines_write(const LineTable& t, Vfs& vfs, const char* name) {
  std::string text = lines_text(t);
  VfsFile* f = vfs_open(vfs, name, "wb");
  if (!f) {
    log_message("Can't write %s\n", name);
    return false;
  }
  bool ok = vfs_write(f, text.data(), int(text.size())) == int(text.size());
  vfs_close(f);
  return ok;
}
