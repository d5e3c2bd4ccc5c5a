// Sound tables: the built-in ones, the table file reader, sample files and
// the cache that shares them between bikes.
#include <cmath>
#include <cstring>

#include "audio/engine_sound.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A built-in table: one row (rpm 0), loads 0 and 1, one cycle of 1024
// samples per cell, the load-0 cell a quarter of the load-1 cell.
void builtin_table(SoundTable& t, double (*cycle)(double e)) {
  // e runs 0..1 inclusive over the 1024 samples. The single row at rpm 0 means bracket always
  // picks row 0, and load alone blends the quiet and full cells.
  auto full = std::make_shared<std::vector<float>>(1024);
  auto quiet = std::make_shared<std::vector<float>>(1024);
  for (int i = 0; i < 1024; ++i) {
    double e = i / 1023.0;
    (*full)[size_t(i)] = float(cycle(e));
    (*quiet)[size_t(i)] = float(cycle(e) * 0.25);
  }
  t = SoundTable{};
  t.rows = 1;
  t.columns = 2;
  t.row_rpm = {0};
  t.column_load = {0, 1};
  t.cells.resize(2);
  t.cells[0].data = quiet;
  t.cells[1].data = full;
  for (SoundCell& c : t.cells) c.count = 1024, c.cycles = 1;
}

double four_stroke_cycle(double e) {
  // A decaying burst of two sine periods over the first quarter of the cycle, plus a rectified
  // sine offset by -0.5 over the whole cycle.
  return (e < 0.25 ? (1 - 4 * e) * std::sin(16 * kPi * e) : 0) + 0.5 * (std::fabs(std::sin(3 * kPi * e + 0.5246)) - 0.5);
}

// The same kind of decaying burst with one sine period in the quarter, and silence after.
double two_stroke_cycle(double e) { return e < 0.25 ? (1 - 4 * e) * std::sin(8 * kPi * e) : 0; }

// All n numbers must be finite; one failure fails the read.
bool read_numbers(VfsFile* f, std::vector<float>& out, int n) {
  out.assign(size_t(n), 0);
  for (int i = 0; i < n; ++i)
    if (vfs_scanf(f, " %f", &out[size_t(i)]) != 1 || !std::isfinite(out[size_t(i)])) return false;
  return true;
}

// Reads one cell: its remap list up to -1, its cycle count and its sample file.
bool read_cell(SoundCell& cell, VfsFile* f, int row, int column, const SoundSampleSource& source) {
  for (;;) {
    int entry = 0;
    // Entries below -1 fail. A list that has reached 1024 entries fails on the next read, even a
    // -1, so at most 1023 entries fit.
    if (vfs_scanf(f, " %d", &entry) != 1 || entry < -1 || cell.remap.size() >= SOUND_REMAP_MAX) {
      message_post("(%d, %d) Bad remap entry\n", row, column);
      return false;
    }
    if (entry == -1) break;
    cell.remap.push_back(entry);
  }
  float cycles = 0;
  char name[1024] = "";
  // A missing count or name fails here with only the table's closing message.
  if (vfs_scanf(f, " %f %1023s", &cycles, name) != 2) return false;
  // The count is read as a float and truncated, so 2.5 gives 2; values from 1 up to just under
  // 65537 pass.
  if (!std::isfinite(cycles) || cycles < 1 || cycles >= SOUND_CYCLES_MAX + 1) {
    message_post("(%d, %d) Bad cycle count\n", row, column);
    return false;
  }
  cell.cycles = int(cycles);
  // Remap entries reduced modulo the cycle count stay within the cell's cycles.
  for (int& r : cell.remap) r %= cell.cycles;
  cell.data = source.read ? source.read(source.context, name) : nullptr;
  if (!cell.data || cell.data->empty()) {
    message_post("(%d, %d) Error reading '%.512s'\n", row, column, name);
    return false;
  }
  cell.count = int(cell.data->size());
  return true;
}

struct CacheSource {
  SoundCache* cache;
  Vfs* vfs;
};

// Only successful reads are kept, so a missing sample file is tried again by the next table that
// names it.
SoundSamples cache_samples(void* context, const char* name) {
  CacheSource& s = *static_cast<CacheSource*>(context);
  auto found = s.cache->samples.find(name);
  if (found != s.cache->samples.end()) return found->second;
  SoundSamples data = sound_samples_read(*s.vfs, name);
  if (data) s.cache->samples[name] = data;
  return data;
}

}  // namespace

void sound_builtin_tables(SoundCache& cache) {
  if (cache.builtins_made) return;
  builtin_table(cache.four_stroke, four_stroke_cycle);
  builtin_table(cache.two_stroke, two_stroke_cycle);
  cache.builtins_made = true;
}

bool sound_table_read(SoundTable& out, VfsFile* f, const char* name, const SoundSampleSource& source) {
  // The table is built aside and moved into out only on success, so out is untouched on failure.
  SoundTable t;
  t.name = name;
  // A null file fails here and posts only the closing message.
  bool ok = f != nullptr && vfs_scanf(f, " SOUNDTABLE %d %d", &t.rows, &t.columns) == 2;
  if (ok && (t.rows < 1 || t.columns < 1 || t.rows > SOUND_TABLE_MAX || t.columns > SOUND_TABLE_MAX)) {
    message_post("Bad sound table size %d x %d\n", t.rows, t.columns);
    ok = false;
  }
  ok = ok && read_numbers(f, t.row_rpm, t.rows) && read_numbers(f, t.column_load, t.columns);
  if (ok) {
    t.cells.resize(size_t(t.rows) * size_t(t.columns));
    for (int r = 0; ok && r < t.rows; ++r)
      for (int c = 0; ok && c < t.columns; ++c) ok = read_cell(t.cells[size_t(r * t.columns + c)], f, r, c, source);
  }
  if (!ok) {
    message_post("Error reading '%.512s'\n", name);
    return false;
  }
  out = std::move(t);
  return true;
}

SoundSamples sound_samples_read(Vfs& vfs, const char* name) {
  std::vector<int16_t> pcm;
  if (!sound_file_read(vfs, name, pcm)) return nullptr;
  auto values = std::make_shared<std::vector<float>>(pcm.size());
  // Dividing by 32768 gives values from -1 up to just under 1.
  for (size_t i = 0; i < pcm.size(); ++i) (*values)[i] = float(pcm[i]) / 32768.0f;
  return values;
}

const SoundTable* sound_cache_table(SoundCache& cache, Vfs& vfs, const char* name) {
  auto found = cache.tables.find(name);
  if (found != cache.tables.end()) return found->second.get();
  CacheSource context{&cache, &vfs};
  SoundSampleSource source{&context, cache_samples};
  auto table = std::make_shared<SoundTable>();
  VfsFile* f = vfs_open(vfs, name, "rb");
  bool ok = sound_table_read(*table, f, name, source);
  if (f) vfs_close(f);
  // A failed table is stored as null, so the next lookup of that name returns null from the find
  // above without reading or posting again.
  cache.tables[name] = ok ? table : nullptr;
  // The pointer stays valid as long as the cache holds the shared table.
  return ok ? cache.tables[name].get() : nullptr;
}
