// Writing and reading the demo header, and the block header's bytes.
#include "demo/demo_file.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vfs/vfs.h"

namespace {

constexpr int LAP_COUNT_MAX = 1000000;  // the largest lap count a race is given

// One line of at most DEMO_LINE_MAX bytes that must end in "\n"; the text
// without it goes to out. Adds the bytes taken to *length.
bool read_line(VfsFile* f, std::string& out, int64_t* length) {
  char line[DEMO_LINE_MAX + 1];
  if (!vfs_gets(f, line, sizeof line)) return false;
  size_t n = strlen(line);
  // A zero byte inside the line hides the rest of it from strlen: the line
  // is then not what the file holds.
  *length += int64_t(n);
  if (n == 0 || line[n - 1] != '\n') return false;
  out.assign(line, n - 1);
  return true;
}

// Up to max integers after "LR": version, riders, time limit, laps, start tic.
int parse_first_line(const std::string& line, int64_t values[], int max) {
  if (line.compare(0, 2, "LR") != 0) return 0;
  const char* p = line.c_str() + 2;
  int n = 0;
  while (n < max) {
    if (n > 0 && !isspace((unsigned char)*p)) break;  // numbers are separated by blanks
    char* end;
    errno = 0;
    long long v = strtoll(p, &end, 10);
    if (end == p || errno == ERANGE) break;
    values[n++] = v;
    p = end;
  }
  return n;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::string field(const std::string& line, size_t& at) {
  size_t bar = line.find('|', at);
  std::string out = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
  at = bar == std::string::npos ? line.size() : bar + 1;
  return out;
}

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

std::string demo_first_line(int riders, int64_t time_limit, int lap_count, int64_t start_tic) {
  char line[128];
  snprintf(line, sizeof line, "LR%02d %d %" PRId64 " %d %4" PRId64 "\n", DEMO_VERSION, riders, time_limit, lap_count,
           start_tic);
  return line;
}

std::string demo_header_text(const DemoHeader& h) {
  std::string text = demo_first_line(int(h.riders.size()), h.time_limit, h.lap_count, h.start_tic);
  text += h.track + "\n";
  for (const DemoRider& r : h.riders) {
    text += r.bike + "|" + r.gear + "|" + r.bike_graphics + "|" + r.wheel_graphics + "|" + r.helmet + "\n";
    text += r.number + "\n" + r.name + "\n\n";
  }
  return text;
}

bool demo_header_read(VfsFile* f, DemoHeader& h, int64_t* length, std::string* why) {
  h = DemoHeader{};
  int64_t used = 0;
  std::string line;
  if (!f) return fail(why, "no file");
  if (!read_line(f, line, &used)) return fail(why, "no first line");
  int64_t v[5] = {0, 0, 0, 0, DEMO_DEFAULT_START_TIC};
  int n = parse_first_line(line, v, 5);
  if (n < 3) return fail(why, "not a demo");
  if (v[0] < 4 || v[0] > 6) return fail(why, "unknown demo version");
  if (v[1] < 0 || v[1] > DEMO_RIDERS_MAX) return fail(why, "bad rider count");
  DemoHeader out;
  out.version = int(v[0]);
  // Values out of range would reach the race clock: they are held to it.
  out.time_limit = clamp64(v[2], 0, INT32_MAX);
  out.lap_count = int(clamp64(v[3], 0, LAP_COUNT_MAX));
  out.start_tic = clamp64(v[4], 0, INT32_MAX);
  if (!read_line(f, out.track, &used)) return fail(why, "no track line");
  out.riders.resize(size_t(v[1]));
  for (DemoRider& r : out.riders) {
    if (!read_line(f, line, &used)) return fail(why, "rider list cut short");
    size_t at = 0;
    r.bike = field(line, at);
    r.gear = field(line, at);
    r.bike_graphics = field(line, at);
    r.wheel_graphics = field(line, at);
    r.helmet = field(line, at);
    if (!read_line(f, r.number, &used)) return fail(why, "rider list cut short");
    if (r.number.size() > DEMO_NUMBER_MAX) r.number.resize(DEMO_NUMBER_MAX);
    if (out.version < 6) continue;
    if (!read_line(f, r.name, &used)) return fail(why, "rider list cut short");
    // Lines up to the empty one that ends the entry.
    do {
      if (!read_line(f, line, &used)) return fail(why, "rider list cut short");
    } while (!line.empty());
  }
  h = std::move(out);
  if (length) *length = used;
  return true;
}

void demo_put_u32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t demo_get_u32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void demo_block_header(uint8_t out[DEMO_BLOCK_HEADER], uint32_t length_word, uint32_t tic, int type) {
  demo_put_u32(out, length_word);
  demo_put_u32(out + 4, tic);
  out[8] = uint8_t(type);
}
