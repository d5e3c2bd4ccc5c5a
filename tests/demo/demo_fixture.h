// What the demo tests share: a home folder, a world without physics, made-up
// rider states that say whose and which tic they are, and a writer of demo
// bytes that knows the format on its own (so that the program's writer and
// reader are checked against it, not against themselves).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bike/sim_tic.h"
#include "demo/demo_file.h"
#include "test_util.h"
#include "vfs/vfs.h"

// A state that names its rider and tic: byte 0 the rider, bytes 1-4 the tic,
// the rest a pattern of both.
inline CompactState fake_state(int rider, int64_t tic) {
  CompactState s{};
  s.bytes[0] = uint8_t(rider);
  for (int i = 0; i < 4; ++i) s.bytes[1 + i] = uint8_t(tic >> (8 * i));
  for (int i = 5; i < COMPACT_STATE_SIZE; ++i) s.bytes[i] = uint8_t(rider * 31 + tic * 7 + i);
  return s;
}
inline int rider_of(const CompactState& s) { return s.bytes[0]; }
inline int64_t tic_of(const CompactState& s) {
  return int64_t(s.bytes[1]) | int64_t(s.bytes[2]) << 8 | int64_t(s.bytes[3]) << 16 | int64_t(s.bytes[4]) << 24;
}

inline std::string le32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char(uint8_t(v >> (8 * i)));
  return out;
}

// Demo bytes put together by hand.
struct DemoBytes {
  std::string bytes;
  uint32_t previous = 0;  // the chain
  std::vector<size_t> offsets;  // where each block starts

  explicit DemoBytes(const std::string& header) : bytes(header) {}
  void block(uint32_t tic, int type, const std::string& payload) {
    offsets.push_back(bytes.size());
    uint32_t length = uint32_t(payload.size());
    bytes += le32(length ^ previous) + le32(tic) + std::string(1, char(type)) + payload;
    previous = length;
  }
  // A state block of (ordinal, tic) entries with the fake states of those riders.
  void states(uint32_t tic, const std::vector<std::pair<int, uint32_t>>& entries) {
    std::string payload;
    for (auto [ordinal, at] : entries) {
      CompactState s = fake_state(ordinal, at);
      payload += std::string(1, char(ordinal)) + le32(at) + std::string(reinterpret_cast<const char*>(s.bytes), 39);
    }
    block(tic, DEMO_BLOCK_STATES, payload);
  }
  // Every rider's state every 4 tics, a block every 16, from tic first
  // (a multiple of 16) to last.
  void race(int riders, uint32_t last, uint32_t first = 0) {
    for (uint32_t t = first; t <= last; t += 16) {
      std::vector<std::pair<int, uint32_t>> entries;
      for (int r = 0; r < riders; ++r)
        for (uint32_t at = t < 12 ? 0 : t - 12; at <= t; at += 4) entries.push_back({r, at});
      states(t, entries);
    }
  }
};

// A version-6 header of riders named after their ordinals.
inline std::string demo_header(int riders, int64_t time_limit = 0, int laps = 3, int64_t start = 1700,
                               const std::string& track = "tracks/claypit") {
  DemoHeader h;
  h.time_limit = time_limit;
  h.lap_count = laps;
  h.start_tic = start;
  h.track = track;
  for (int i = 0; i < riders; ++i) {
    DemoRider r;
    r.bike = "cr125";
    r.number = std::to_string(10 + i);
    r.name = "Rider " + std::to_string(i);
    h.riders.push_back(r);
  }
  return demo_header_text(h);
}

// A home folder for "@" names and a world with no physics: its histories,
// tic and slots are all the reader and the recorder touch.
struct DemoHome {
  TempDir dir;
  Vfs vfs;
  std::unique_ptr<SimWorld> world = std::make_unique<SimWorld>();
  DemoHome() { vfs_set_folders(vfs, dir / "home/", dir / "game/"); }
  ~DemoHome() { vfs_shutdown(vfs); }
  std::string home(const std::string& rel) const { return dir / ("home/" + rel); }
  // Writes bytes to a file of the home folder and returns its "@" name.
  std::string put(const std::string& rel, const std::string& bytes) const {
    write_file(home(rel), bytes);
    return "@" + rel;
  }
};

// The tics a history holds, oldest first.
inline std::vector<int64_t> held_tics(const StateHistory& h) {
  std::vector<int64_t> out;
  for (int age = state_history_count(h) - 1; age >= 0; --age) out.push_back(state_history_entry(h, age)->tic);
  return out;
}
