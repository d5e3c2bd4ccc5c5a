// Opening a demo, placing its riders, and reading it ahead of the race.
#include "demo/demo_play.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bike/sim_tic.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

namespace {

// Caps the rows one call reads, so a read position far behind the race catches up over several
// tics instead of all in one.
constexpr int ROWS_PER_TIC = 1024;  // rows read in one tic at most (after a seek forwards)

void slot_out_of_range() { message_post("add_state_to_history: slot out of range"); }

// Puts a state into the history of the slot an ordinal is mapped to.
void store(DemoReader& r, SimWorld& w, int ordinal, const uint8_t* bytes, int64_t tic) {
  // An ordinal past the header's riders, or one never given a slot (slot_of is -1 after
  // demo_close), counts as out of range: the state is dropped with a message, not stored.
  int slot = ordinal < int(r.header.riders.size()) ? r.slot_of[ordinal] : -1;
  if (slot < 0 || slot >= SIM_SLOTS) {
    slot_out_of_range();
    return;
  }
  CompactState state;
  memcpy(state.bytes, bytes, COMPACT_STATE_SIZE);
  state_history_push(w.slots[size_t(slot)].history, state, tic);
}

// The payload as text: up to the first zero byte, at most 1023 characters.
std::string payload_text(const DemoReader& r, uint32_t length) {
  // Example: a 5000-byte payload gives n = 1023. strnlen then stops at the first zero byte within
  // those n, so a payload with no zero byte still yields at most 1023 characters.
  size_t n = length < uint32_t(DEMO_TEXT_MAX) ? length : size_t(DEMO_TEXT_MAX);
  if (n == 0) return std::string();
  const char* p = reinterpret_cast<const char*>(r.payload.data());
  return std::string(p, strnlen(p, n));
}

void damaged(DemoReader& r, const char* what) {
  // demo_block_next leaves position on a damaged block's header, so the byte reported is where
  // that block starts. at_end stays set until demo_block_back or a row seek clears it.
  message_post("Demo %s %s at byte %lld: playback stops there", r.name.c_str(), what, (long long)r.position);
  r.at_end = true;
}

void state_block(DemoReader& r, SimWorld& w, const DemoBlock& b) {
  if (b.length % DEMO_ENTRY_SIZE != 0) {
    // The chain still says where the next block starts: only this one is lost.
    log_message("Demo %s: state block at byte %lld has a broken length (%u): skipped\n", r.name.c_str(),
                (long long)b.offset, b.length);
    return;
  }
  // Example: a ghost whose first block has tic 1800, met at race tic 5000, gets offset 3200, so an
  // entry for tic 1790 lands in the history at 4990.
  if (!r.first_state) {
    r.first_state = true;
    // A ghost plays its first tic now; a watched demo takes the race to its tic.
    if (r.time_trial)
      r.tic_offset = w.tic - int64_t(b.tic);
    else
      w.tic = b.tic;
  }
  // Each 44-byte entry is the ordinal byte, a u32 tic at +1 and the compact state at +5.
  for (uint32_t at = 0; at < b.length; at += DEMO_ENTRY_SIZE) {
    const uint8_t* e = r.payload.data() + at;
    store(r, w, e[0], e + 5, int64_t(demo_get_u32(e + 1)) + r.tic_offset);
  }
}

void erode_block(const DemoReader& r, SimWorld& w, uint32_t length) {
  std::string text = payload_text(r, length);
  // A payload without the "erode " prefix, or a shorter one, compares unequal and changes nothing.
  if (text.compare(0, 6, "erode ") != 0) return;
  char* end;
  errno = 0;
  long v = strtol(text.c_str() + 6, &end, 10);
  if (end == text.c_str() + 6) return;
  // No digits after the prefix leaves the level alone. Otherwise "erode 7" gives 7 and "erode -3"
  // gives 0. Values past INT_MAX, or past long's range (strtol sets ERANGE and returns LONG_MAX,
  // or LONG_MIN, which goes to 0), give INT_MAX.
  w.erosion_level = v < 0 ? 0 : (v > INT_MAX || errno == ERANGE ? INT_MAX : int(v));
}

void read_blocks(DemoReader& r, SimWorld& w, const DemoHooks& h) {
  // Until the first state block, read_ahead stays at its opening value, so event blocks are read
  // up to 128 per tic without waiting on the race.
  for (int n = 0; n < DEMO_BLOCKS_PER_TIC && !r.at_end && r.read_ahead <= w.tic + DEMO_READ_AHEAD_TICS; ++n) {
    DemoBlock b;
    int got = demo_block_next(r, b);
    // A 0 comes both from a clean end of file and from a payload shorter than its length; either
    // way playback stops quietly.
    if (got == 0) {
      r.at_end = true;
      break;
    }
    if (got < 0) {
      damaged(r, "is damaged");
      break;
    }
    switch (b.type) {
      case DEMO_BLOCK_STATES:
        // A watched demo's clock is set from this tic, so a first tic beyond int32 range stops
        // playback instead. A ghost only takes an offset from it, so it is not checked.
        if (!r.first_state && !r.time_trial && b.tic > uint32_t(INT32_MAX)) {
          damaged(r, "starts at an impossible tic");
          return;
        }
        state_block(r, w, b);
        break;
      case DEMO_BLOCK_CHAT: message_post("%s", payload_text(r, b.length).c_str()); break;
      case DEMO_BLOCK_ERODE: erode_block(r, w, b.length); break;
      case DEMO_BLOCK_EROSION:
        // Rewinding reads erosion blocks again: the ground is dug only once.
        if (b.offset > r.erosion_mark) {
          r.erosion_mark = b.offset;
          if (h.erosion) h.erosion(h.context, r.payload.data(), int(b.length));
        }
        break;
      case DEMO_BLOCK_SCRIPT:
        if (h.script_message) h.script_message(h.context, payload_text(r, b.length).c_str());
        break;
      default: break;
    }
    // Every block's tic counts once states have started, event blocks included. Example: a block
    // at 2000 with offset 0 sets read_ahead to 2000, and reading goes on while that is within 64
    // tics of w.tic.
    if (r.first_state) r.read_ahead = int64_t(b.tic) + r.tic_offset;
  }
}

void read_rows(DemoReader& r, SimWorld& w) {
  int count = int(r.header.riders.size());
  if (count == 0) {
    r.at_end = true;
    return;
  }
  uint8_t state[DEMO_ROW_STATE];
  // read_ahead is the tic of the row about to be read, and each row holds count × 39 bytes. With 3
  // riders, row 10 starts at first_block + 1170, the same offset demo_seek computes.
  for (int n = 0; n < ROWS_PER_TIC && r.read_ahead <= w.tic + DEMO_ROWS_AHEAD_TICS; ++n) {
    for (int ordinal = 0; ordinal < count; ++ordinal) {
      if (vfs_read(r.file, state, DEMO_ROW_STATE) != DEMO_ROW_STATE) {
        r.at_end = true;
        return;
      }
      store(r, w, ordinal, state, r.read_ahead);
    }
    // position moves only by whole rows, so a row cut short ends playback without counting.
    r.position += int64_t(count) * DEMO_ROW_STATE;
    r.read_ahead += 1;
  }
}

}  // namespace

bool demo_open(DemoReader& r, Vfs& vfs, const std::string& name, std::string* why) {
  // Closing also clears time_trial and every slot mapping, so a caller sets time_trial only after
  // this returns.
  demo_close(r);
  VfsFile* f = vfs_open(vfs, name.c_str(), "rb");
  if (!f) {
    if (why) *why = "can't open it";
    return false;
  }
  int64_t length = 0;
  if (!demo_header_read(f, r.header, &length, why)) {
    vfs_close(f);
    r.header = DemoHeader{};
    return false;
  }
  r.file = f;
  r.name = name;
  // The block chain starts here with a previous length of 0, as the recorder's does.
  r.first_block = r.position = length;
  r.previous_length = 0;
  // Rows hold every tic from the start, the first row tic 0.
  r.read_ahead = r.header.version >= 6 ? 1 : 0;
  r.first_state = false;
  r.tic_offset = 0;
  r.erosion_mark = -1;
  r.at_end = false;
  r.placed = 0;
  return true;
}

void demo_close(DemoReader& r) {
  vfs_close(r.file);
  r.file = nullptr;
  r.name.clear();
  r.header = DemoHeader{};
  for (int& s : r.slot_of) s = -1;
  r.placed = 0;
  r.at_end = false;
  r.first_state = false;
  r.tic_offset = 0;
  r.time_trial = false;
}

bool demo_playing(const DemoReader& r) { return r.file != nullptr; }

const DemoRider* demo_take_rider(DemoReader& r, int slot) {
  // Ordinals go out in call order: the first accepted call maps ordinal 0 to its slot. A refused
  // call takes no ordinal.
  if (!r.file || slot < 0 || slot >= SIM_SLOTS || r.placed >= int(r.header.riders.size())) return nullptr;
  int ordinal = r.placed++;
  r.slot_of[ordinal] = slot;
  return &r.header.riders[size_t(ordinal)];
}

int demo_block_next(DemoReader& r, DemoBlock& b) {
  if (!r.file) return 0;
  uint8_t head[DEMO_BLOCK_HEADER];
  if (vfs_read(r.file, head, DEMO_BLOCK_HEADER) != DEMO_BLOCK_HEADER) return 0;
  b.offset = r.position;
  // Example: with the previous payload at 88 and this one at 132, the word is 88 ^ 132 = 220, and
  // 220 ^ 88 gives 132 back.
  b.length = demo_get_u32(head) ^ r.previous_length;
  b.tic = demo_get_u32(head + 4);
  b.type = head[8];
  // Returns before position or previous_length change, so the chain is still intact at this block.
  if (b.length > DEMO_PAYLOAD_MAX) return -1;
  r.payload.resize(b.length);
  if (b.length > 0 && vfs_read(r.file, r.payload.data(), int(b.length)) != int(b.length)) return 0;
  r.previous_length = b.length;
  r.position += DEMO_BLOCK_HEADER + int64_t(b.length);
  return 1;
}

bool demo_block_back(DemoReader& r, DemoBlock& b) {
  if (!r.file || r.header.version < 6 || r.position <= r.first_block) return false;
  // The block before ends where this one starts, so its header is previous_length + 9 bytes back.
  // Example: position 1000 and previous_length 88 give 903.
  int64_t start = r.position - (int64_t(r.previous_length) + DEMO_BLOCK_HEADER);
  // A chain that points into the header is broken: header text is never
  // taken for blocks.
  if (start < r.first_block || start > INT_MAX || !vfs_seek(r.file, int(start))) return false;
  uint8_t head[DEMO_BLOCK_HEADER];
  // The file is set back to start, so the next demo_block_next rereads this block. On a failed
  // read it returns to the old position, leaving the reader unchanged.
  if (vfs_read(r.file, head, DEMO_BLOCK_HEADER) != DEMO_BLOCK_HEADER || !vfs_seek(r.file, int(start))) {
    vfs_seek(r.file, int(r.position));
    return false;
  }
  b.offset = start;
  b.length = r.previous_length;
  b.tic = demo_get_u32(head + 4);
  b.type = head[8];
  // This block's word is its length XOR the length before it. previous_length holds this block's
  // length, so XORing the word in leaves the earlier length.
  r.previous_length ^= demo_get_u32(head);
  r.position = start;
  // The first block's length word was XORed with nothing.
  if (start == r.first_block) r.previous_length = 0;
  // Playback that had stopped resumes from the new position.
  r.at_end = false;
  return true;
}

void demo_read_tic(DemoReader& r, SimWorld& w, const DemoHooks& hooks) {
  if (!r.file || r.at_end) return;
  if (r.header.version >= 6)
    read_blocks(r, w, hooks);
  else
    read_rows(r, w);
}
