// The demo recorder.
#include "demo/demo_record.h"

#include <cstdio>
#include <cstring>

#include "bike/compact_state.h"
#include "bike/sim_tic.h"
#include "vfs/vfs.h"

// Paths starting with "@" are used the same way as in demo_track_file's results. The lap file
// names are bare and are joined to a track folder there.
const char* const DEMO_RECORDING = "@demos/default.lrdemo";
const char* const DEMO_LAST_LAP = "lastlap.lrdemo";
const char* const DEMO_FAST_LAP = "fastlap.lrdemo";

namespace {

// path and pending_name survive closing. demo_record_open resets the chain for the next file.
void close_file(DemoRecorder& rec) {
  vfs_close(rec.file);
  rec.file = nullptr;
  rec.rider_count = 0;
}

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Clamps a tic to the file's u32 field: -5 gives 0, and anything above UINT32_MAX gives
// UINT32_MAX.
uint32_t tic_word(int64_t tic) { return tic < 0 ? 0 : (tic > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(tic)); }

}  // namespace

std::vector<int> demo_recorded_slots(const SimWorld& w) {
  std::vector<int> out;
  for (int i = 0; i < SIM_SLOTS; ++i) {
    const SimSlot& s = w.slots[size_t(i)];
    if (!s.bike) continue;
    // Ascending slot order becomes the header's ordinal order, which demo_record_states writes as
    // each entry's first byte.
    bool recorded = w.connected ? (s.kind == SIM_REMOTE || s.kind == SIM_ROBOT || (s.kind == SIM_LOCAL && !w.spectating))
                                : (s.kind == SIM_LOCAL || s.kind == SIM_ROBOT);
    if (recorded) out.push_back(i);
  }
  return out;
}

std::string demo_track_file(const std::string& track, const char* file) { return "@" + track + "/" + file; }

void demo_rotate_backups(Vfs& vfs, int backups) {
  // Zero or negative backups rename nothing. Example: 3 moves default01 to default02 and default00
  // to default01, then the recording to default00; the oldest goes first, so each file moves
  // before the one below takes its name.
  int b = backups > DEMO_BACKUPS_MAX ? DEMO_BACKUPS_MAX : backups;
  char from[64], to[64];
  for (int n = b - 2; n >= 0; --n) {
    snprintf(from, sizeof from, "@demos/default%02d.lrdemo", n);
    snprintf(to, sizeof to, "@demos/default%02d.lrdemo", n + 1);
    vfs_replace(vfs, from, to);
  }
  if (b > 0) vfs_replace(vfs, DEMO_RECORDING, "@demos/default00.lrdemo");
}

bool demo_record_open(DemoRecorder& rec, Vfs& vfs, const std::string& name, const DemoHeader& header,
                      const int* slots) {
  close_file(rec);
  int count = int(header.riders.size());
  // Ordinals must fit rec.slots and the entry's single ordinal byte.
  if (count > DEMO_RIDERS_MAX) return false;
  for (int i = 0; i < count; ++i)
    if (slots[i] < 0 || slots[i] >= SIM_SLOTS) return false;
  VfsFile* f = vfs_open(vfs, name.c_str(), "wb");
  if (!f) return false;
  std::string text = demo_header_text(header);
  // The header reaches the file before any block. On failure rec stays closed, with rider_count 0.
  if (vfs_write(f, text.data(), int(text.size())) != int(text.size()) || vfs_flush(f) != 0) {
    vfs_close(f);
    return false;
  }
  rec.file = f;
  rec.path = name;
  rec.rider_count = count;
  for (int i = 0; i < count; ++i) rec.slots[i] = slots[i];
  rec.previous_length = 0;
  rec.first_line = demo_first_line(count, header.time_limit, header.lap_count, header.start_tic);
  rec.first_values[0] = header.time_limit;
  rec.first_values[1] = header.lap_count;
  rec.first_values[2] = header.start_tic;
  // The largest block the riders can fill, so that no tic allocates.
  rec.block.reserve(DEMO_BLOCK_HEADER + size_t(count) * 8 * DEMO_ENTRY_SIZE);
  return true;
}

bool demo_record_start(DemoRecorder& rec, Vfs& vfs, SimWorld& w, const DemoStart& start) {
  close_file(rec);
  std::string name;
  if (start.time_trial) {
    // A time trial always writes the track's last-lap file, and a named file is used as given;
    // neither rotates the backups.
    name = demo_track_file(start.track, DEMO_LAST_LAP);
  } else if (!start.file.empty()) {
    name = start.file;
  } else {
    demo_rotate_backups(vfs, start.backups);
    name = DEMO_RECORDING;
  }
  std::vector<int> slots = demo_recorded_slots(w);
  DemoHeader header;
  header.time_limit = start.time_limit;
  header.lap_count = start.lap_count;
  header.start_tic = start.start_tic;
  header.track = start.track;
  // start.riders is indexed by slot, the header by ordinal.
  for (int slot : slots) header.riders.push_back(start.riders ? start.riders[slot] : DemoRider{});
  // On failure time_trial is left as it was and nothing is recorded.
  if (!demo_record_open(rec, vfs, name, header, slots.data())) return false;
  rec.time_trial = start.time_trial;
  // A state of this tic already in a history (the end of the recording
  // before, a moment ago) belongs in this file too: it is where the riders
  // stand as it begins.
  for (int slot : slots) {
    StateHistory& h = w.slots[size_t(slot)].history;
    const StateHistoryEntry* newest = state_history_entry(h, 0);
    // A pending count of at least 1 makes the newest entry go into the first block.
    if (newest && newest->tic == w.tic && h.pending < 1) h.pending = 1;
  }
  demo_record_tic(rec, w, true);
  return true;
}

void demo_record_tic(DemoRecorder& rec, SimWorld& w, bool flush) {
  if (!rec.file) return;
  int64_t t = w.tic;
  if (flush || t % DEMO_STATE_TICS == 0) {
    CompactSpace space = compact_space(w.terrain);
    for (SimSlot& s : w.slots) {
      // Only this machine's bikes are encoded here; other riders' histories go into blocks only
      // through their own pending entries.
      if (!s.bike || (s.kind != SIM_LOCAL && s.kind != SIM_ROBOT)) continue;
      CompactState state;
      compact_state_encode(state, *s.bike, space);
      state_history_push(s.history, state, t);
    }
  }
  // On a multiple of 16 both tests hold, so the state just pushed goes into this tic's block.
  if (flush || t % DEMO_BLOCK_TICS == 0) demo_record_states(rec, w, t);
}

void demo_record_states(DemoRecorder& rec, SimWorld& w, int64_t tic) {
  if (!rec.file) return;
  int total = 0;
  for (int i = 0; i < rec.rider_count; ++i) {
    const StateHistory& h = w.slots[size_t(rec.slots[i])].history;
    int held = state_history_count(h);
    // The count is capped by the entries held, as older entries may already have left the history.
    // This first pass sizes the block exactly.
    total += h.pending < held ? h.pending : held;
  }
  if (total == 0) return;
  // Example: 3 riders with 4 pending each give 12 × 44 = 528 bytes of payload and a 537-byte
  // block.
  uint32_t length = uint32_t(total) * DEMO_ENTRY_SIZE;
  rec.block.resize(DEMO_BLOCK_HEADER + size_t(length));
  uint8_t* p = rec.block.data();
  demo_block_header(p, length ^ rec.previous_length, tic_word(tic), DEMO_BLOCK_STATES);
  p += DEMO_BLOCK_HEADER;
  for (int i = 0; i < rec.rider_count; ++i) {
    StateHistory& h = w.slots[size_t(rec.slots[i])].history;
    int held = state_history_count(h);
    int pending = h.pending < held ? h.pending : held;
    // Age 0 is the newest entry, so each rider's entries go out oldest first, in tic order.
    for (int age = pending - 1; age >= 0; --age) {
      const StateHistoryEntry* e = state_history_entry(h, age);
      p[0] = uint8_t(i);
      demo_put_u32(p + 1, tic_word(e->tic));
      memcpy(p + 5, e->state.bytes, COMPACT_STATE_SIZE);
      p += DEMO_ENTRY_SIZE;
    }
    // Cleared so the next block starts after these entries.
    h.pending = 0;
  }
  rec.previous_length = length;
  vfs_write(rec.file, rec.block.data(), int(rec.block.size()));
  vfs_flush(rec.file);
}

void demo_record_event(DemoRecorder& rec, int type, const void* bytes, int length, int64_t tic) {
  if (!rec.file || length < 0 || length > DEMO_PAYLOAD_MAX || (length > 0 && !bytes)) return;
  uint8_t head[DEMO_BLOCK_HEADER];
  // Event blocks share the length chain with state blocks: each block's word depends on the one
  // written before it.
  demo_block_header(head, uint32_t(length) ^ rec.previous_length, tic_word(tic), type);
  vfs_write(rec.file, head, DEMO_BLOCK_HEADER);
  vfs_write(rec.file, bytes, length);
  rec.previous_length = uint32_t(length);
}

void demo_record_stop(DemoRecorder& rec, Vfs& vfs, int64_t time_limit, int lap_count, int64_t start_tic) {
  if (!rec.file) return;
  // The line is rewritten in place: it must keep its length, or it would
  // run into the track line. A shorter one is padded before its end; values
  // that need more room than the line had give way to those it began with.
  std::string line = demo_first_line(rec.rider_count, time_limit, lap_count, start_tic);
  // Example: a line opened with lap count 10 and closed with 2 is one character shorter, so one
  // space goes in before the "\n". A start tic that grows to five digits makes the line longer, so
  // the opening line is kept instead.
  if (line.size() < rec.first_line.size()) line.insert(line.size() - 1, rec.first_line.size() - line.size(), ' ');
  if (line.size() != rec.first_line.size()) line = rec.first_line;
  if (vfs_seek(rec.file, 0)) vfs_write(rec.file, line.data(), int(line.size()));
  // Only the default recording is renamed, never a lap file or a named start file. The check uses
  // path, which close_file leaves in place.
  bool named = !rec.pending_name.empty() && rec.path == DEMO_RECORDING;
  close_file(rec);
  if (named) vfs_replace(vfs, DEMO_RECORDING, ("@demos/" + rec.pending_name).c_str());
  rec.pending_name.clear();
}

const char* demo_record_name(DemoRecorder& rec, const char* args) {
  if (!rec.file || rec.time_trial) return "Not currently recording a demo";
  const char* p = args ? args : "";
  while (*p == ' ' || *p == '\t') ++p;
  const char* end = p;
  while (*end && *end != ' ' && *end != '\t' && *end != '\n') ++end;
  std::string word(p, size_t(end - p));
  // Example: a 1017-character word is refused, since 1017 + 8 passes 1024.
  if (word.size() + 8 > DEMO_NAME_MAX) return "Name too long";
  // "race" becomes "race.lrdemo", while "x.lrdemo" is kept. An empty word leaves just ".lrdemo".
  if (word.size() < 7 || !ends_with(word, ".lrdemo")) word += ".lrdemo";
  rec.pending_name = word;
  return "Demo name updated";
}
