// The dispatcher of server datagrams: a table of kinds with the connection
// states that take them, then one handler per kind, the reliable channel's
// receiving side and the server's sub-messages and text commands.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/erosion.h"
#include "bike/sim_tic.h"
#include "demo/demo_file.h"
#include "net/net_client.h"
#include "net/net_internal.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "race/race_control.h"
#include "race/race_session.h"
#include "track/terrain.h"

namespace {

// One bit per connection state in a row's mask; the shift is only defined for states 0 to 31,
// which net_kind_accepted checks before calling it.
constexpr uint32_t bit(int state) { return 1u << state; }
// All 32 bits set, so any state's bit matches and the kind is taken in every state.
constexpr uint32_t ANY_STATE = 0xffffffffu;

// --- helpers ------------------------------------------------------------------------

std::string view_text(std::span<const uint8_t> body) {
  return net_text(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

// Raises the server tic (the local tic is set by the first one) and starts racing.
void follow_server_clock(NetClient& c, uint32_t server_tic) {
  // Only a tic above the highest seen moves anything. For example, with server_tic_max 0 a tic of
  // 500 also sets the world's tic to 500, and a later 480 changes nothing.
  if (server_tic > c.server_tic_max) {
    if (c.server_tic_max == 0 && c.race) c.race->world.tic = server_tic;
    c.server_tic_max = server_tic;
    if (server_tic > c.server_tic) {
      c.server_tic = server_tic;
      c.server_fraction = 0;
    }
  }
  // Every clock or states packet taken outside racing announces the race length and switches to
  // racing; once racing, this is skipped.
  if (c.state != NET_STATE_RACING) {
    // Laps are held to INT_MAX because the text builder takes an int.
    message_post("%s", race_length_text(int64_t(c.time_limit), int(std::min<uint32_t>(c.laps, INT_MAX))).c_str());
    net_set_state(c, NET_STATE_RACING);
  }
}

void own_ping(NetClient& c, uint32_t echo) {
  // An echo of 0 carries no sent tic, and without a slot there is no ping entry to write.
  if (echo == 0 || c.slot >= NET_SLOTS) return;
  // The ping is the local tic minus the echoed one, e.g. 1200 - 1150 = 50; a negative result is
  // clamped to 0.
  int64_t ping = net_tic(c) - int64_t(echo);
  c.ping[c.slot] = uint32_t(std::clamp<int64_t>(ping, 0, UINT32_MAX));
}

bool slot_has_bike(NetClient& c, uint32_t slot) {
  SimWorld* w = net_world(c);
  // False without a world, for a slot past the table, or for a slot with no bike.
  return w && slot < NET_SLOTS && w->slots[slot].bike;
}

// --- handlers -----------------------------------------------------------------------

void on_server_full(NetClient&, const uint8_t*, size_t) { message_post("Server is full\n"); }

void on_welcome(NetClient& c, const uint8_t* d, size_t n) {
  NetWelcome p;
  net_read_welcome(d, n, p);
  // The slot indexes every per-slot table (ping, info, lineup), so it is checked before it is
  // stored.
  if (p.slot >= NET_SLOTS) return net_drop(c, "Welcome slot out of range", d[0], n);
  c.slot = p.slot;
  c.token = p.token;
  // Slot and token are kept even when the protocol does not match; the client then leaves.
  if (p.protocol == NET_SERVER_PROTOCOL) {
    net_set_state(c, NET_STATE_VERSION_OK);
  } else {
    message_post("Server version does not match client version\n");
    net_set_state(c, NET_STATE_LEAVING);
  }
}

void on_announce(NetClient& c, const uint8_t* d, size_t n) {
  NetAnnounce p;
  net_read_announce(d, n, p);
  // A race id of 0 means none is known yet. on_restart stores the new id first, so that id's
  // announcement passes in the restart-pending state.
  if (c.race_id != 0 && p.race_id != c.race_id) return net_drop(c, "announcement of another race", d[0], n);
  c.race_id = p.race_id;
  c.time_limit = p.time_limit;
  c.laps = p.laps;
  c.start_tic = p.start_tic;
  std::copy(p.digest, p.digest + NET_DIGEST_SIZE, c.track_digest);
  c.track_name = net_text(p.track);
  // Without a find_track callback the folder stays empty, which is taken as a track not found.
  c.track_folder = c.game.find_track ? c.game.find_track(c.game.context, c.track_name) : "";
  if (c.track_folder.empty()) {
    message_post("Can't find track '%.150s'\n", c.track_name.c_str());
    net_set_state(c, NET_STATE_LEAVING);
    return;
  }
  net_set_state(c, NET_STATE_TRACK_KNOWN);
  // A new race clears every per-slot table and the rider histories.
  std::fill(c.lineup, c.lineup + NET_SLOTS, 0);
  std::fill(c.state_tic, c.state_tic + NET_SLOTS, 0);
  std::fill(c.ping, c.ping + NET_SLOTS, 0);
  for (NetRiderInfo& i : c.info) i = NetRiderInfo{};
  if (SimWorld* w = net_world(c))
    for (SimSlot& s : w->slots) state_history_clear(s.history);
  c.riding = NET_NO_SLOT;
  // NET_NO_SLOT lets the first rider entry of the new race through the ascending-order check.
  c.bike_ack = NET_NO_SLOT;
  // With server_tic_max back at 0, the next clock tic counts as the first and sets the world's
  // tic.
  c.server_tic_max = 0;
  c.server_tic = 0;
  c.server_fraction = 0;
  c.sent_gates = 0;
}

void on_rider_entry(NetClient& c, const uint8_t* d, size_t n) {
  NetEntry p;
  net_read_entry(d, n, p);
  if (p.race_id != c.race_id) return net_drop(c, "entry of another race", d[0], n);
  if (p.value >= NET_SLOTS) return net_drop(c, "Rider entry slot out of range", d[0], n);
  // Entries come in ascending slot order; a repeat of an earlier one is ignored.
  if (c.bike_ack != NET_NO_SLOT && p.value <= c.bike_ack) return;
  net_info_parse(p.info, c.info[p.value]);
  c.lineup[p.value] = NET_LINEUP_REMOTE;
  c.bike_ack = p.value;
  net_set_state(c, NET_STATE_ENTRIES);
}

void on_own_entry(NetClient& c, const uint8_t* d, size_t n) {
  NetEntry p;
  net_read_entry(d, n, p);
  if (p.race_id != c.race_id) return net_drop(c, "entry of another race", d[0], n);
  c.riding = p.value;
  // The own info is stored at the connection slot, not at the entry's value, which becomes riding.
  net_info_parse(p.info, c.info[c.slot]);
  c.lineup[c.slot] = NET_LINEUP_LOCAL;
  NetRaceLoad load;
  load.folder = c.track_folder;
  load.lineup = c.lineup;
  load.time_limit = c.time_limit;
  load.laps = int(std::min<uint32_t>(c.laps, INT_MAX));
  load.start_tic = c.start_tic;
  uint8_t digest[NET_DIGEST_SIZE] = {};
  // A missing load_race callback counts as a failed load. The callback fills digest, which is
  // compared with the announced one.
  bool loaded = c.game.load_race && c.game.load_race(c.game.context, load, digest);
  // The state moves to track-loaded and settings are applied before the checks, so a failed load
  // or a digest mismatch passes through that state on its way to leaving.
  net_set_state(c, NET_STATE_TRACK_LOADED);
  net_apply_settings(c);
  if (!loaded) {
    message_post("Can't load track '%.150s'\n", c.track_name.c_str());
    net_set_state(c, NET_STATE_LEAVING);
  } else if (memcmp(digest, c.track_digest, NET_DIGEST_SIZE) != 0) {
    message_post("Client track modified - does not match server's track (%.100s)\n", c.track_name.c_str());
    net_set_state(c, NET_STATE_LEAVING);
  }
}

void on_race_clock(NetClient& c, const uint8_t* d, size_t n) {
  NetRaceClock p;
  net_read_race_clock(d, n, p);
  if (p.race_id != c.race_id) return net_drop(c, "clock of another race", d[0], n);
  own_ping(c, p.echo);
  follow_server_clock(c, p.server_tic);
}

void on_rider_states(NetClient& c, const uint8_t* d, size_t n) {
  NetRaceClock p;
  net_read_states_header(d, n, p);
  if (p.race_id != c.race_id) return net_drop(c, "states of another race", d[0], n);
  // With no records only the clock is followed; the own ping is read only when records are
  // present.
  if (p.count > 0) {
    if (n < NET_STATES_MIN_WITH_RECORD) {
      message_post("State packet too small");
      return net_drop(c, "State packet too small", d[0], n);
    }
    SimWorld* w = net_world(c);
    for (uint32_t i = 0; i < p.count; ++i) {
      NetStateRecord r;
      // The count is the server's word: the datagram's end bounds the walk.
      if (!net_read_state_record(d, n, i, r)) {
        message_post("State packet too small");
        break;
      }
      // Records for a missing world or a slot past the table are skipped, and the walk goes on.
      if (!w || r.slot >= NET_SLOTS) continue;
      SimSlot& s = w->slots[r.slot];
      // Only remote bikes take states, and only a strictly newer tic. With state_tic 300, a record
      // at 300 is skipped and one at 301 is taken.
      if (!s.bike || s.kind != SIM_REMOTE || r.tic <= c.state_tic[r.slot]) continue;
      c.state_tic[r.slot] = r.tic;
      c.ping[r.slot] = r.ping;
      net_add_state_to_history(*w, int(r.slot), r.state, r.tic);
    }
    own_ping(c, p.echo);
  }
  follow_server_clock(c, p.server_tic);
}

void on_restart(NetClient& c, const uint8_t* d, size_t n) {
  uint32_t id = 0;
  net_read_server_word(d, n, id);
  // A restart must name a larger race id; an equal or older one is dropped.
  if (id <= c.race_id) return net_drop(c, "restart to an older race", d[0], n);
  c.race_id = id;
  net_set_state(c, NET_STATE_RESTART_PENDING);
}

void on_disconnect(NetClient& c, const uint8_t*, size_t) {
  message_post("Disconnected\n");
  net_reset(c);
}

void on_refusal(NetClient& c, const uint8_t* d, size_t n) {
  std::string_view text;
  net_read_refusal(d, n, text);
  message_post("%s", net_text(text).c_str());
  net_set_state(c, NET_STATE_LEAVING);
}

void handle_sub(NetClient& c, uint8_t sub, std::span<const uint8_t> body);

// Reliable sub-messages carry sequences. One equal to in_expected is handled, one ahead is held
// for later, and one behind is acknowledged again but not handled a second time.
void handle_reliable(NetClient& c, const uint8_t* d, size_t n) {
  NetServerReliable p;
  net_read_server_reliable(d, n, p);
  uint32_t seq = p.sequence;
  bool ack = true;
  if (seq > c.in_expected) {
    // Ahead of its turn: held, unless that is too far ahead or the list is
    // full; then it is neither kept nor acknowledged, and the server sends
    // it again.
    if (seq - c.in_expected >= NET_HELD_MAX) {
      net_drop(c, "reliable packet too far ahead", d[0], n);
      ack = false;
    } else if (!c.held.count(seq)) {
      if (c.held.size() >= NET_HELD_MAX) {
        net_drop(c, "reliable held list full", d[0], n);
        ack = false;
      } else {
        // The whole datagram is copied because it is parsed again when its turn comes.
        c.held.emplace(seq, std::vector<uint8_t>(d, d + n));
      }
    }
  }
  if (ack) {
    uint8_t out[16];
    // The acknowledgement names the slot, the token and the sequence received.
    net_send_raw(c, out, net_write_client_word(NET_C_RELIABLE_ACK, NetClientWord{{c.slot, c.token}, seq}, out, sizeof out));
  }
  if (seq != c.in_expected) return;
  // The counter moves before the sub-message runs.
  ++c.in_expected;
  handle_sub(c, p.sub, p.body);
  // Every held packet now due, in order.
  while (!c.held.empty() && c.held.begin()->first == c.in_expected) {
    std::vector<uint8_t> packet = std::move(c.held.begin()->second);
    c.held.erase(c.held.begin());
    ++c.in_expected;
    NetServerReliable q;
    // A held packet that no longer parses still uses up its sequence.
    if (net_read_server_reliable(packet.data(), packet.size(), q)) handle_sub(c, q.sub, q.body);
  }
  // Anything left behind the expected number can never be due.
  while (!c.held.empty() && c.held.begin()->first < c.in_expected) c.held.erase(c.held.begin());
}

void on_reliable_ack(NetClient& c, const uint8_t* d, size_t n) {
  uint32_t seq = 0;
  net_read_server_word(d, n, seq);
  // Only the front of the outgoing queue is removed, and only when the sequences match; an
  // acknowledgement for any other is ignored.
  if (!c.queue.empty() && c.queue.front().sequence == seq) c.queue.pop_front();
}

void on_redirect(NetClient& c, const uint8_t* d, size_t n) {
  NetRedirect p;
  net_read_redirect(d, n, p);
  // A redirect must carry this client's nonce.
  if (p.nonce != c.nonce) return net_drop(c, "redirect with another nonce", d[0], n);
  // The address is copied out of the datagram and cut to NET_NAME_MAX before net_reset runs.
  std::string address = net_text(p.address).substr(0, NET_NAME_MAX);
  net_reset(c);
  c.target = address;
}

// --- sub-messages -------------------------------------------------------------------

void sub_gates(NetClient& c, std::span<const uint8_t> body) {
  uint32_t race = 0, count = 0;
  // The drop is logged under the reliable kind with the body's length.
  if (!net_read_gate_list(body, race, count)) return net_drop(c, "gate list longer than its message", NET_S_RELIABLE, body.size());
  // Gate lists for another race, or with no session, are ignored without a drop.
  if (race != c.race_id || !c.race) return;
  RaceSession& s = *c.race;
  for (uint32_t i = 0; i < count; ++i) {
    NetGateCrossing g = net_gate_list_entry(body, i);
    // The own slot, slots past the table and slots without a bike are skipped.
    if (g.slot == c.slot || g.slot >= NET_SLOTS || !slot_has_bike(c, g.slot)) continue;
    // The index is bounded before the rider's list may grow to it.
    if (g.gate >= LAPS_CROSSINGS_MAX) continue;
    if (!laps_set_crossing(s.laps, int(g.slot), int(g.gate), int64_t(g.tic))) continue;
    // The rider's gate counter goes one past the crossed gate, so gate 4 sets 5.
    laps_set_gate_counter(s.laps, int(g.slot), int(g.gate) + 1, s.world.slots[g.slot].bike.get());
  }
  // Standings are recomputed after each list unless the results are final.
  if (!s.control.results_final) race_session_standings(s);
}

void sub_erosion(NetClient& c, std::span<const uint8_t> body) {
  uint32_t race = 0;
  std::span<const uint8_t> data;
  if (!net_read_erosion(body, race, data)) return net_drop(c, "erosion without its race", NET_S_RELIABLE, body.size());
  SimWorld* w = net_world(c);
  // Erosion is applied only to this race's terrain, but the data is recorded to the demo in every
  // case.
  if (race == c.race_id && w && w->terrain)
    erosion_packet_in(c.race->erosion, data.data(), data.size(), w->terrain->extent);
  net_record_event(c, DEMO_BLOCK_EROSION, data.data(), data.size());
}

void sub_script(NetClient& c, std::span<const uint8_t> body) {
  int32_t race = 0;
  std::string_view message;
  std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // The script's race is read as a signed number and compared as unsigned.
  if (!net_read_script(text, race, message) || uint32_t(race) != c.race_id) return;
  // The copy gives the callback a zero-terminated string.
  std::string m(message);
  if (c.script.message) c.script.message(c.script.context, m.c_str());
  net_record_event(c, DEMO_BLOCK_SCRIPT, m.data(), m.size());
}

void handle_sub(NetClient& c, uint8_t sub, std::span<const uint8_t> body) {
  // Unknown sub-messages are ignored without a drop.
  switch (sub) {
    case NET_SUB_CHAT: {
      std::string text = view_text(body);
      message_post("%s", text.c_str());
      net_record_event(c, DEMO_BLOCK_CHAT, text.data(), text.size());
      break;
    }
    case NET_SUB_PRESENCE:
      net_send_sub(c, NET_SUB_ALIVE, reinterpret_cast<const uint8_t*>(NET_ALIVE_TEXT.data()), NET_ALIVE_TEXT.size());
      break;
    case NET_SUB_GATES: sub_gates(c, body); break;
    case NET_SUB_COMMAND: net_text_command(c, view_text(body).c_str()); break;
    case NET_SUB_EROSION: sub_erosion(c, body); break;
    // The sub-message passes true to the version schedule; the text command passes false.
    case NET_SUB_VERSION: net_schedule_version(c, true); break;
    case NET_SUB_SCRIPT: sub_script(c, body); break;
    default: break;
  }
}

// --- the table ----------------------------------------------------------------------

struct KindRow {
  uint8_t kind;
  uint32_t states;    // bit per connection state that takes the kind
  bool needs_slot;    // only with a connection slot
  void (*handle)(NetClient& c, const uint8_t* data, size_t length);
};

// find_row returns the first row with a matching kind, so each kind is meant to appear once.
const KindRow kind_rows[] = {
    {NET_S_SERVER_FULL, ANY_STATE, false, on_server_full},
    {NET_S_WELCOME, bit(NET_STATE_CONTACTING), false, on_welcome},
    {NET_S_ANNOUNCE, bit(NET_STATE_VERSION_OK) | bit(NET_STATE_RESTART_PENDING), true, on_announce},
    {NET_S_RIDER_ENTRY, bit(NET_STATE_TRACK_KNOWN) | bit(NET_STATE_ENTRIES), true, on_rider_entry},
    {NET_S_OWN_ENTRY, bit(NET_STATE_TRACK_KNOWN) | bit(NET_STATE_ENTRIES), true, on_own_entry},
    {NET_S_RACE_CLOCK, bit(NET_STATE_TRACK_LOADED) | bit(NET_STATE_RACING), true, on_race_clock},
    {NET_S_RIDER_STATES, bit(NET_STATE_TRACK_LOADED) | bit(NET_STATE_RACING), true, on_rider_states},
    {NET_S_RESTART, bit(NET_STATE_TRACK_LOADED) | bit(NET_STATE_RACING), true, on_restart},
    {NET_S_DISCONNECT, ANY_STATE, false, on_disconnect},
    {NET_S_REFUSAL, ANY_STATE, false, on_refusal},
    {NET_S_RELIABLE, ANY_STATE, false, handle_reliable},
    {NET_S_RELIABLE_ACK, ANY_STATE, false, on_reliable_ack},
    {NET_S_REDIRECT, bit(NET_STATE_CONTACTING), false, on_redirect},
};

const KindRow* find_row(uint8_t kind) {
  for (const KindRow& r : kind_rows)
    if (r.kind == kind) return &r;
  return nullptr;
}

// --- text commands ------------------------------------------------------------------

const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

// One integer as "%d" reads it, held to the int range; false with no digits.
bool read_int(const char*& s, long long& out) {
  char* end = nullptr;
  // errno is cleared for strtoll's range report, but an out-of-range value is clamped anyway, e.g.
  // 99999999999 gives INT_MAX.
  errno = 0;
  long long v = strtoll(s, &end, 10);
  // With no digits the cursor is left where it was.
  if (end == s) return false;
  out = std::clamp<long long>(v, INT_MIN, INT_MAX);
  s = end;
  return true;
}

void cmd_no_arcade(NetClient& c, const char*) {
  c.no_arcade = true;
  // no_arcade is set even when the callback is missing or fails; only the message depends on it.
  if (c.game.arcade_off && c.game.arcade_off(c.game.context)) message_post("Arcade physics disabled");
}

// A number for the off-course test; one that is not finite is refused.
bool read_seconds(NetClient& c, const char* args, double& out) {
  float f = 0;
  // The leading space skips white space. "nan" and "inf" are parsed as floats but refused as not
  // finite; the float is then widened to the double.
  if (sscanf(args, " %f", &f) != 1 || !std::isfinite(f)) {
    log_message("Ignored an off-course command without a usable number\n");
    return false;
  }
  out = f;
  return true;
}

void cmd_off_course_bias(NetClient& c, const char* args) {
  // Settings are applied only when the number is accepted.
  if (read_seconds(c, args, c.off_course_bias)) net_apply_settings(c);
}

void cmd_off_course_scale(NetClient& c, const char* args) {
  if (read_seconds(c, args, c.off_course_scale)) net_apply_settings(c);
}

void cmd_knockout(NetClient& c, const char* args) {
  const char* s = args;
  long long previous = 0;
  bool reading = true;
  // Each slot takes the next number. Once one is missing, that slot and all later ones repeat the
  // last value, so "5 3" gives 5, 3, 3, ..., and no numbers gives all 0. Every value is clamped to
  // 0..NET_KNOCKOUT_MAX.
  for (int i = 0; i < NET_KNOCKOUTS; ++i) {
    long long v = previous;
    if (reading && !read_int(s, v)) reading = false;
    if (!reading) v = previous;
    v = std::clamp<long long>(v, 0, NET_KNOCKOUT_MAX);
    c.knockout[i] = int32_t(v);
    previous = v;
  }
  net_apply_settings(c);
}

void cmd_erode(NetClient& c, const char* args) {
  const char* s = args;
  long long race = 0, setting = 0;
  // Both the race and the setting must be present.
  if (!read_int(s, race) || !read_int(s, setting)) {
    message_post("Malformed erode command received");
    return;
  }
  if (uint32_t(race) != c.race_id) return;
  int previous = c.erosion;
  // A server's strength is held to what the command line allows: more would
  // tear the ground apart in a frame.
  c.erosion = int(std::clamp<long long>(setting, 0, NET_EROSION_MAX));
  // The world's level never goes below 0.
  if (SimWorld* w = net_world(c)) w->erosion_level = std::max(0, c.erosion);
  // A change from -1 to 0 is not recorded; any other setting, even an unchanged one, is written to
  // the demo.
  if (!(previous == -1 && c.erosion == 0)) {
    char text[32];
    // "erode " plus an int fits in 32 bytes.
    int n = snprintf(text, sizeof text, "erode %d", c.erosion);
    net_record_event(c, DEMO_BLOCK_ERODE, text, size_t(n));
  }
  // erosion_active is set by a positive strength and never cleared here.
  if (c.erosion > 0) c.erosion_active = true;
}

void cmd_sendready(NetClient& c, const char*) { net_transfer_ready(c); }
void cmd_senddenied(NetClient& c, const char*) { net_transfer_denied(c); }
void cmd_version(NetClient& c, const char*) { net_schedule_version(c, false); }

void cmd_redirect(NetClient& c, const char* args) {
  // Leading blanks are skipped, the text is cut to NET_NAME_MAX, and trailing blanks are trimmed;
  // an all-blank address does nothing.
  std::string address = std::string(skip_blanks(args)).substr(0, NET_NAME_MAX);
  while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.pop_back();
  if (address.empty()) return;
  message_post("Redirecting to '%s' in 10 seconds", address.c_str());
  c.redirect = address;
  c.redirect_time = c.now + NET_REDIRECT_SECONDS;
}

struct CommandRow {
  const char* word;
  void (*run)(NetClient& c, const char* args);
};

const CommandRow command_rows[] = {
    {"no_arcade", cmd_no_arcade},   {"off_course_bias", cmd_off_course_bias},
    {"off_course_scale", cmd_off_course_scale}, {"knockout", cmd_knockout},
    {"erode", cmd_erode},           {"sendready", cmd_sendready},
    {"senddenied", cmd_senddenied}, {"version", cmd_version},
    {"redirect", cmd_redirect},
};

}  // namespace

void net_text_command(NetClient& c, const char* text) {
  const char* s = skip_blanks(text);
  // The command word runs to the first blank, and the length must match exactly, so "eroder"
  // matches nothing. The arguments start right after the word. Unknown words are ignored.
  size_t word = strcspn(s, " \t");
  for (const CommandRow& r : command_rows)
    if (strlen(r.word) == word && strncmp(s, r.word, word) == 0) return r.run(c, s + word);
}

bool net_kind_accepted(int state, uint8_t kind) {
  const KindRow* r = find_row(kind);
  // The state range is checked before bit() so the shift stays defined.
  return r && state >= 0 && state < 32 && (r->states & bit(state));
}

// Checks run in order: kind known, fixed length, state, slot. The count and the handler come only
// after all pass, so a race clock in the contacting state is dropped as "not taken in this state".
void net_dispatch(NetClient& c, const uint8_t* data, size_t length) {
  if (!data || length == 0) return;
  uint8_t kind = data[0];
  const KindRow* r = find_row(kind);
  if (!r) return net_drop(c, kind == NET_S_IGNORED ? "ignored kind" : "unknown kind", kind, length);
  if (length < net_server_min_length(kind)) return net_drop(c, "shorter than its fixed fields", kind, length);
  if (!(r->states & bit(c.state))) return net_drop(c, "not taken in this state", kind, length);
  if (r->needs_slot && c.slot >= NET_SLOTS) return net_drop(c, "no connection slot yet", kind, length);
  // The handled counts are indexed by the kind byte.
  ++c.counts.handled[kind];
  r->handle(c, data, length);
}
