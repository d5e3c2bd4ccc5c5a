// Feeds arbitrary bytes to the ".braap" reader, and the same bytes to the
// sound table reader. Whatever they take in, the engine record must stay
// playable: taps inside the ring, lists within their bounds, a table whose
// cells hold samples and cycle counts of at least one, and a frame of
// synthesis that stays finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audio/engine_sound.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

static void ignore_line(void*, const char*) {}

static SoundSamples some_samples(void*, const char* name) {
  if (name[0] == 'x') return nullptr;  // names starting with x are missing
  return std::make_shared<std::vector<float>>(size_t(1 + (name[0] & 63) * 37), 0.25f);
}

static void check_table(const SoundTable& t) {
  if (t.rows < 1 || t.columns < 1 || t.rows > SOUND_TABLE_MAX || t.columns > SOUND_TABLE_MAX) abort();
  if (t.cells.size() != size_t(t.rows) * size_t(t.columns)) abort();
  for (const SoundCell& c : t.cells) {
    if (!c.data || c.count < 1 || c.count != int(c.data->size()) || c.cycles < 1) abort();
    for (int r : c.remap)
      if (r < 0 || r >= c.cycles) abort();
  }
  for (float v : t.row_rpm)
    if (!std::isfinite(v)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A "soundtable" line opens the file it names: keep away from devices.
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* word : {"dev", "proc", "sys", "fd"})
    if (text.find(word) != std::string::npos) return 0;
  static std::string folder;
  static Vfs vfs;
  if (folder.empty()) {
    char name[] = "/tmp/braap-fuzz-XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    vfs_set_folders(vfs, folder + "/home", folder + "/game");
    message_set_sink(ignore_line, nullptr);
  }
  std::string path = folder + "/input";
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) abort();
  if (size) fwrite(data, 1, size, out);
  fclose(out);

  // The sound table reader, with samples made up by name.
  SoundTable table;
  VfsFile* f = vfs_open_path(path.c_str(), "rb");
  if (sound_table_read(table, f, "input", SoundSampleSource{nullptr, some_samples})) check_table(table);
  vfs_close(f);

  // The ".braap" reader over a template.
  SoundCache cache;
  EngineSound e;
  engine_template(e, cache, (size & 1) ? "125" : "450f");
  f = vfs_open_path(path.c_str(), "rb");
  engine_braap_read(e, cache, vfs, f, "input");
  vfs_close(f);
  for (const EnginePipeTap& t : e.taps)
    if (t.offset < 1 || t.offset > ENGINE_RING || !std::isfinite(t.gain)) abort();
  if (e.bias_count < 1 || e.bias_count > ENGINE_LIST_MAX || e.scale_count < 1 || e.scale_count > ENGINE_LIST_MAX) abort();
  if (!std::isfinite(e.min_rpm) || !std::isfinite(e.low_torque) || !std::isfinite(e.high_torque)) abort();

  // A frame of synthesis with what was read, on the table the reader made.
  if (table.rows > 0) e.table = &table;
  e.ring.assign(ENGINE_RING, 0.0f);
  e.phase_step = 1 << 20;
  const SoundCell& first = e.table->cells[0];
  for (EngineCellPlay& c : e.cells) c = EngineCellPlay{first.data->data(), first.count, 0, 0, 0};
  uint8_t bytes[ENGINE_BATCH_MAX];
  int at = 0;
  engine_make(e, e.write_position - ENGINE_AHEAD + 500, 9000, 10, bytes, &at);
  for (float v : e.ring)
    if (!(v >= -16 && v <= 16)) abort();
  return 0;
}
