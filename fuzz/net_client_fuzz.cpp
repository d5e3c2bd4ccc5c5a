// Feeds arbitrary datagrams to the game client's dispatcher: the first byte
// picks the connection state to start from, the rest is cut into datagrams
// at the bytes after each 0xfe 0xfe pair. Whatever arrives, the client's
// slots, counts and lists stay inside their bounds, and the race's tables
// and histories are touched only within theirs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bike/bike_sim.h"
#include "net/net_client.h"
#include "platform/messages.h"
#include "race/race_session.h"

static void fuzz_quiet(void*, const char*) {}

namespace {

struct Rig {
  std::unique_ptr<RaceSession> race = std::make_unique<RaceSession>();
  NetClient c;
};

bool load_race(void* r, const NetRaceLoad& load, uint8_t digest[NET_DIGEST_SIZE]) {
  RaceSession& race = *static_cast<Rig*>(r)->race;
  for (int s = 0; s < NET_SLOTS; ++s) {
    SimSlot& slot = race.world.slots[size_t(s)];
    slot.bike.reset();
    if (load.lineup[s] == 0) continue;
    slot.bike = std::make_unique<BikeSim>();
    slot.kind = load.lineup[s] == NET_LINEUP_LOCAL ? SIM_LOCAL : SIM_REMOTE;
  }
  memset(digest, 0x11, NET_DIGEST_SIZE);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  message_set_sink(fuzz_quiet, nullptr);
  static Rig* rig = new Rig;
  Rig& r = *rig;
  NetClient& c = r.c;
  net_reset(c);
  for (SimSlot& s : r.race->world.slots) s.bike.reset();
  c.race = r.race.get();
  c.io.context = &r;
  c.io.open = [](void*) { return true; };
  c.io.close = [](void*) {};
  c.io.resolve = [](void*, const char*, int, UdpAddress& a) {
    a = UdpAddress{0x7f000001, 19800};
    return true;
  };
  c.io.send = [](void*, const UdpAddress&, const uint8_t*, size_t) { return UDP_OK; };
  c.io.receive = [](void*, uint8_t*, size_t, size_t&) { return UDP_EMPTY; };
  c.game.context = &r;
  c.game.find_track = [](void*, const std::string& name) { return name.empty() ? std::string() : std::string("tracks/x"); };
  c.game.load_race = load_race;
  net_connect_to(c, "fuzz");
  net_tic_step(c, 1.0);
  // Start in one of the states, with a slot and race 9 as a real server would have given.
  static const int states[] = {0, 3, 5, 7, 9, 11, 14, 15};
  c.state = states[data[0] & 7];
  if (data[0] & 8) {
    c.slot = 2;
    c.race_id = 9;
    c.nonce = 0;
  }
  std::vector<uint8_t> d;
  double now = 1.0;
  for (size_t i = 1; i <= size; ++i) {
    bool cut = i == size || (i + 1 < size && data[i] == 0xfe && data[i + 1] == 0xfe);
    if (!cut) {
      d.push_back(data[i]);
      continue;
    }
    if (!d.empty()) {
      d.resize(std::min<size_t>(d.size(), NET_DATAGRAM_MAX));
      d.push_back(0);  // the receive buffer's terminator
      net_dispatch(c, d.data(), d.size() - 1);
      now += 1.0 / 128;
      net_tic_step(c, now);
    }
    d.clear();
    ++i;
  }
  if (c.held.size() > NET_HELD_MAX) abort();
  if (c.slot > NET_NO_SLOT || c.bike_ack > NET_NO_SLOT) abort();
  for (const auto& h : c.held)
    if (h.first <= c.in_expected || h.first - c.in_expected >= NET_HELD_MAX) abort();
  for (int s = 0; s < NET_SLOTS; ++s)
    if (c.lineup[s] != 0 && c.lineup[s] != NET_LINEUP_LOCAL && c.lineup[s] != NET_LINEUP_REMOTE) abort();
  for (const SimSlot& s : r.race->world.slots)
    if (s.history.head < 0 || s.history.head >= STATE_HISTORY_SIZE || s.history.pending > STATE_HISTORY_SIZE) abort();
  for (const NetOutgoing& o : c.queue)
    if (o.length > NET_RELIABLE_MAX) abort();
  for (int k = 0; k < NET_KNOCKOUTS; ++k)
    if (c.knockout[k] < 0 || c.knockout[k] > NET_KNOCKOUT_MAX) abort();
  if (c.redirect.size() > NET_NAME_MAX || c.target.size() > NET_NAME_MAX) abort();
  return 0;
}
