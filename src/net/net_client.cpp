// The client's sends: the handshake packet of each state, the racing sends,
// the reliable queue and its sub-messages; and the reset.
#include "net/net_client.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "bike/sim_tic.h"
#include "bike/state_history.h"
#include "demo/demo_record.h"
#include "net/net_internal.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "race/race_session.h"
#include "vfs/vfs.h"

// --- shared helpers ---------------------------------------------------------------

void net_set_state(NetClient& c, int state) {
  // Zeroing last_send makes the new state's handshake packet go out on the next tic instead of
  // after the handshake interval.
  c.state = state;
  c.last_send = 0;
}

void net_send_raw(NetClient& c, const uint8_t* data, size_t length) {
  // Nothing is sent without an open socket or for an empty packet, so a zero length from a packet
  // writer sends nothing.
  if (!c.open || length == 0) return;
  // When the fake socket's send hook is set, it replaces the platform socket entirely.
  UdpStatus s = c.io.send ? c.io.send(c.io.context, c.server, data, length)
                          : udp_send(c.socket, c.server, data, length);
  if (s == UDP_ERROR) {
    std::string name = c.io.error ? c.io.error(c.io.context) : udp_error_name(c.socket.last_error);
    message_post("sendto error (%.100s)", name.c_str());
    return;
  }
  // Only UDP_OK counts as sent; a status that is neither UDP_OK nor UDP_ERROR is neither counted
  // nor reported.
  if (s == UDP_OK) ++c.counts.sent;
}

void net_drop(NetClient& c, const char* why, uint8_t kind, size_t length) {
  // The dropped count rises for every bad datagram, even when the log line is skipped.
  ++c.counts.dropped;
  // A flood of bad datagrams writes one line a second, not one each.
  if (c.warned_at >= 0 && c.now - c.warned_at < 1.0 && c.now >= c.warned_at) return;
  c.warned_at = c.now;
  log_message("Dropped a server datagram of kind %u, %zu bytes: %s (%llu dropped so far)\n", unsigned(kind), length,
              why, (unsigned long long)c.counts.dropped);
}

int64_t net_calendar_now(const NetClient& c) {
  // Without a calendar hook, the system clock's whole seconds are used.
  return c.calendar ? c.calendar(c.calendar_context) : int64_t(time(nullptr));
}

SimWorld* net_world(NetClient& c) { return c.race ? &c.race->world : nullptr; }

int64_t net_tic(NetClient& c) { return c.race ? c.race->world.tic : 0; }

void net_record_event(NetClient& c, int type, const void* bytes, size_t length) {
  // Events are skipped without a recorder, and so are lengths that would not fit the int the
  // recorder takes.
  if (!c.recorder || length > size_t(INT32_MAX)) return;
  demo_record_event(*c.recorder, type, bytes, int(length), net_tic(c));
}

void net_close_socket(NetClient& c) {
  // Closes through the fake's hook when one is set, else through the platform socket; open is
  // cleared either way.
  if (c.io.close)
    c.io.close(c.io.context);
  else
    udp_close(c.socket);
  c.open = false;
}

void net_apply_settings(NetClient& c) {
  // Pushes the server-set values into the race; without a race they stay only in the client
  // record.
  if (!c.race) return;
  c.race->laps.off_course_bias = c.off_course_bias;
  c.race->laps.off_course_scale = c.off_course_scale;
  std::copy(c.knockout, c.knockout + NET_KNOCKOUTS, c.race->world.knockout);
  // An erosion of -1 means the server has given none, so the race's level is left as it is.
  if (c.erosion >= 0) c.race->world.erosion_level = c.erosion;
}

// --- the reset ----------------------------------------------------------------------

void net_reset(NetClient& c) {
  // Taken before the socket closes and the target is cleared, so went_offline fires only when a
  // connection or a pending connect existed.
  bool was_online = c.open || !c.target.empty();
  if (c.open) net_close_socket(c);
  c.target.clear();
  c.last_send = 0;
  c.sent_gates = 0;
  c.server_tic_max = 0;
  c.server_tic = 0;
  c.server_fraction = 0;
  c.state = NET_STATE_CONTACTING;
  c.slot = NET_NO_SLOT;
  c.token = 0;
  c.out_sequence = 0;
  c.in_expected = 0;
  c.race_id = 0;
  c.time_limit = 0;
  c.laps = 0;
  c.start_tic = 0;
  c.riding = NET_NO_SLOT;
  c.bike_ack = NET_NO_SLOT;
  c.no_arcade = false;
  c.off_course_bias = NET_OFF_COURSE_BIAS;
  c.off_course_scale = NET_OFF_COURSE_SCALE;
  // The server-set settings go back to their start values both here and, below, in the race, so a
  // later local race keeps none of a server's knockouts or off-course values.
  std::fill(c.knockout, c.knockout + NET_KNOCKOUTS, 0);
  c.erosion = -1;
  c.erosion_active = false;
  c.version_due = false;
  c.queue.clear();
  c.held.clear();
  c.delayed_count = 0;
  std::fill(c.lineup, c.lineup + NET_SLOTS, 0);
  std::fill(c.state_tic, c.state_tic + NET_SLOTS, 0);
  std::fill(c.ping, c.ping + NET_SLOTS, 0);
  for (NetRiderInfo& i : c.info) i = NetRiderInfo{};
  if (c.game.info_update_clear) c.game.info_update_clear(c.game.context);
  if (c.race) {
    c.race->laps.off_course_bias = NET_OFF_COURSE_BIAS;
    c.race->laps.off_course_scale = NET_OFF_COURSE_SCALE;
    std::fill(c.race->world.knockout, c.race->world.knockout + NET_KNOCKOUTS, 0);
  }
  // Called after every table is cleared, so the hook sees the client already offline.
  if (was_online && c.game.went_offline) c.game.went_offline(c.game.context);
  // A redirect that has come due connects on the next tic.
  if (!c.redirect.empty() && c.redirect_time == 0) c.target = c.redirect;
  // The redirect is cleared whether or not it was taken, so one whose time is still counting down
  // is discarded.
  c.redirect.clear();
  c.redirect_time = 0;
}

bool net_socket_open(const NetClient& c) { return c.open; }

void net_request_disconnect(NetClient& c) {
  if (!c.open) return;
  // While contacting, the reset happens at once. In any other state, the leaving state's handshake
  // sends Disconnect, starting on the next tic because net_set_state zeroes last_send.
  if (c.state == NET_STATE_CONTACTING) {
    message_post("Disconnected\n");
    net_reset(c);
    return;
  }
  net_set_state(c, NET_STATE_LEAVING);
}

void net_drop_connection(NetClient& c) {
  if (c.open) {
    uint8_t p[16];
    // One Disconnect datagram with the current slot and token; nothing waits for the server's
    // reply.
    net_send_raw(c, p, net_write_disconnect(NetHeader{c.slot, c.token}, p, sizeof p));
  }
  // Resets only when there was a socket or a pending target, so a call while offline does not fire
  // went_offline.
  if (c.open || !c.target.empty()) net_reset(c);
}

void net_send_restart_request(NetClient& c) {
  // Only while racing. The request is a plain datagram, not queued in the reliable channel, so it
  // is sent once.
  if (!c.open || c.state != NET_STATE_RACING) return;
  uint8_t p[16];
  net_send_raw(c, p, net_write_client_word(NET_C_RESTART_REQUEST, NetClientWord{{c.slot, c.token}, 1}, p, sizeof p));
  message_post("Requesting restart\n");
}

// --- clock following -------------------------------------------------------------

double net_clock_factor(const NetClient& c, int64_t tic, int64_t start_tic) {
  if (!c.open) return 1;
  // x is how far the server tic estimate is ahead of the next local tic, in seconds.
  double x = double(int64_t(c.server_tic) - tic - 1) * TIC_SECONDS;
  // A negative x means the local tic is ahead, so the step slows to between 0.5 and 1. Example: x
  // = -0.5 s gives (0.5 + 1) * 0.5 = 0.75, and x of -1 s or less gives 0.5.
  if (x < 0) return (std::clamp(x + 1, 0.0, 1.0) + 1) * 0.5;
  // After the start the catch-up is gentle: the factor is at most 1.125, reached at x = 0.125 s.
  if (tic >= start_tic) return 1 + 0.125 * std::clamp(8 * x, 0.0, 1.0);
  // Before the start the step can run up to four times as fast; for example, x = 0.5 s gives 1 + 3
  // * 0.5 = 2.5.
  return 1 + 3 * std::clamp(x, 0.0, 1.0);
}

bool net_sim_held(const NetClient& c) { return c.open && c.server_tic == 0; }

void net_ping_values(const NetClient& c, int64_t tic, int& ping_ms, int& offset_ms) {
  // A slot outside the table, such as the no-slot value, reads as a ping of 0.
  uint32_t ping = c.slot < NET_SLOTS ? c.ping[c.slot] : 0;
  // Integer division truncates toward zero, so a negative offset (the local tic ahead) also rounds
  // toward 0.
  ping_ms = int(int64_t(ping) * 1000 / TICS_PER_SECOND);
  offset_ms = int((int64_t(c.server_tic) - tic) * 1000 / TICS_PER_SECOND);
}

bool net_push_server_name(std::string history[NET_SERVER_HISTORY], const std::string& name) {
  // An empty name or a repeat of the newest entry leaves the history unchanged.
  if (name.empty() || name == history[0]) return false;
  for (int i = NET_SERVER_HISTORY - 1; i > 0; --i) history[i] = history[i - 1];
  // Stored names are cut to NET_NAME_MAX - 1 characters.
  history[0] = name.substr(0, NET_NAME_MAX - 1);
  return true;
}

// --- the handshake -----------------------------------------------------------------

void net_send_handshake(NetClient& c) {
  uint8_t p[NET_BUFFER_SIZE];
  size_t n = 0;
  NetHeader h{c.slot, c.token};
  switch (c.state) {
    // Contact carries no header, because no slot or token exists yet.
    case NET_STATE_CONTACTING: {
      NetContact contact;
      contact.password_present = c.has_password ? 1 : 0;
      contact.nonce = c.nonce;
      n = net_write_contact(contact, p, sizeof p);
      break;
    }
    case NET_STATE_VERSION_OK: {
      NetClientInfo info;
      info.header = h;
      // The password goes only as a word derived with the server's token, and as 0 without one.
      info.password_word = c.has_password ? net_password_word(c.password, c.token) : 0;
      info.nonce = c.nonce;
      std::copy(c.fixed_digest, c.fixed_digest + NET_DIGEST_SIZE, info.digest);
      std::string text = c.game.rider_info ? c.game.rider_info(c.game.context, NET_INFO_SPACE) : "";
      // Cut to NET_INFO_SPACE - 1 bytes if the hook returned more.
      if (text.size() >= NET_INFO_SPACE) text.resize(NET_INFO_SPACE - 1);
      info.info = text;
      n = net_write_client_info(info, p, sizeof p);
      // The full info has just gone out in this packet, so the pending-update mark is cleared and
      // not sent again while racing.
      if (c.game.info_update_clear) c.game.info_update_clear(c.game.context);
      break;
    }
    case NET_STATE_TRACK_KNOWN:
      n = net_write_client_word(NET_C_TRACK_ACK, NetClientWord{h, c.race_id}, p, sizeof p);
      break;
    case NET_STATE_ENTRIES: n = net_write_bike_ack(NetBikeAck{h, c.race_id, c.bike_ack}, p, sizeof p); break;
    case NET_STATE_TRACK_LOADED:
      n = net_write_client_word(NET_C_TRACK_LOADED, NetClientWord{h, c.race_id}, p, sizeof p);
      break;
    case NET_STATE_RESTART_PENDING:
      n = net_write_client_word(NET_C_RESTART_ACK, NetClientWord{h, c.race_id}, p, sizeof p);
      break;
    case NET_STATE_LEAVING: n = net_write_disconnect(h, p, sizeof p); break;
    // Racing and any unknown state send nothing here; racing traffic comes from net_racing_sends.
    default: return;
  }
  net_send_raw(c, p, n);
}

// --- the reliable queue -------------------------------------------------------------

bool net_send_sub(NetClient& c, uint8_t sub, const uint8_t* body, size_t length) {
  // Without a socket nothing is queued, and the sequence number is not used up.
  if (!c.open) {
    message_post("Not connected to server");
    return false;
  }
  // The packet is built once here and kept whole, so every resend repeats the same bytes and
  // sequence number.
  NetOutgoing& o = c.queue.emplace_back();
  o.sequence = c.out_sequence++;
  size_t room = NET_CLIENT_BODY_MAX;
  NetClientReliable r;
  r.header = NetHeader{c.slot, c.token};
  r.sequence = o.sequence;
  r.sub = sub;
  // A null body is sent as an empty one, and a longer body is cut to NET_CLIENT_BODY_MAX bytes
  // without notice.
  r.body = std::span<const uint8_t>(body, body ? std::min(length, room) : 0);
  o.length = uint32_t(net_write_client_reliable(r, o.packet, sizeof o.packet));
  return true;
}

static bool send_text(NetClient& c, uint8_t sub, const char* text, size_t length) {
  // A null text becomes an empty body whatever length was passed.
  return net_send_sub(c, sub, reinterpret_cast<const uint8_t*>(text), text ? length : 0);
}

bool net_send_chat(NetClient& c, const char* text, size_t length) { return send_text(c, NET_SUB_CHAT, text, length); }

bool net_send_command(NetClient& c, const char* text, size_t length) {
  return send_text(c, NET_SUB_COMMAND, text, length);
}

bool net_send_erosion(NetClient& c, const uint8_t* data, size_t length) {
  uint8_t body[NET_RELIABLE_MAX];
  size_t n = net_write_erosion(c.race_id, std::span<const uint8_t>(data, data ? length : 0), body, sizeof body);
  if (n == 0 && c.open) return false;  // an erosion packet never comes near the limit
  return net_send_sub(c, NET_SUB_EROSION, body, n);
}

bool net_send_gate(NetClient& c, uint32_t gate, uint32_t tic) {
  uint8_t body[NET_GATE_ENTRY_SIZE];
  size_t n = net_write_gate_report(NetGateCrossing{0, c.race_id, gate, tic}, body, sizeof body);
  return net_send_sub(c, NET_SUB_GATES, body, n);
}

bool net_script_broadcast(NetClient& c, const char* message) {
  // Only one reliable packet is on the wire at a time, so a script that
  // broadcasts every tic would queue without end: past a bound its
  // messages are dropped until the queue drains.
  if (!c.open || c.state != NET_STATE_RACING || c.queue.size() >= NET_SCRIPT_QUEUE_MAX) return false;
  // A null message is sent as an empty one.
  std::string text = net_script_text(int32_t(c.race_id), message ? message : "");
  return send_text(c, NET_SUB_SCRIPT, text.data(), text.size());
}

void net_reliable_step(NetClient& c) {
  // Only the front packet is ever sent, and packets behind it wait. A new packet's resend time is
  // 0, so the strict comparison sends it on the first step after GameClock 0.
  if (c.queue.empty() || !(c.now > c.queue.front().resend_time)) return;
  NetOutgoing& o = c.queue.front();
  // Rescheduled before sending, so a failed send is retried after NET_RESEND_SECONDS just like a
  // lost one.
  o.resend_time = c.now + NET_RESEND_SECONDS;
  net_send_raw(c, o.packet, o.length);
}

// --- the version report -------------------------------------------------------------

void net_schedule_version(NetClient& c, bool scrambled) {
  c.version_due = true;
  c.version_scrambled = scrambled;
  // version_time is the calendar second of scheduling, so the report goes out on the first version
  // step that follows.
  c.version_time = net_calendar_now(c);
}

void net_version_step(NetClient& c) {
  if (!c.version_due || net_calendar_now(c) < c.version_time) return;
  // Cleared before sending, so a report that fails for lack of a socket is not tried again.
  c.version_due = false;
  std::string text = net_version_text(c.program_version);
  // Scrambled reports go as sub-message NET_SUB_VERSION; otherwise the plain text goes as a text
  // command.
  if (c.version_scrambled) {
    std::string s = net_version_scramble(text);
    net_send_sub(c, NET_SUB_VERSION, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  } else {
    net_send_command(c, text.data(), text.size());
  }
}

// --- racing sends -------------------------------------------------------------------

void net_racing_sends(NetClient& c) {
  SimWorld* w = net_world(c);
  // Spectators (riding is NET_NO_SLOT) and a client without a valid slot skip the gate and rider
  // state sends.
  bool rides = c.slot < NET_SLOTS && c.riding != NET_NO_SLOT;
  BikeSim* own = nullptr;
  if (rides && w) {
    SimSlot& s = w->slots[c.slot];
    // Only a bike simulated locally in our own slot is reported.
    if (s.bike && s.kind == SIM_LOCAL) own = s.bike.get();
  }
  if (own) {
    // Gate crossings: the newest one whenever the count moved.
    uint32_t count = uint32_t(std::max(0, laps_gate_counter(c.race->laps, int(c.slot))));
    // Any change, downward too, updates sent_gates, but only the newest crossing is reported. A
    // jump from 3 to 5 sends gate 4 alone, and a drop to 0 sends nothing.
    if (count != c.sent_gates) {
      c.sent_gates = count;
      int64_t tic = count > 0 ? laps_crossing_tic(c.race->laps, int(c.slot), int64_t(count) - 1) : -1;
      if (count > 0 && tic >= 0) net_send_gate(c, count - 1, uint32_t(tic));
    }
    // Rider state goes every 4th world tic: tic 8 sends, tics 9 to 11 do not.
    if (w->tic % 4 == 0) {
      NetRiderState p;
      p.header = NetHeader{c.slot, c.token};
      p.race_id = c.race_id;
      // Carries the largest server tic received, not the running estimate.
      p.server_tic = c.server_tic_max;
      p.local_tic = uint32_t(w->tic);
      compact_state_encode(p.state, *own, compact_space(w->terrain));
      uint8_t out[64];
      net_send_raw(c, out, net_write_rider_state(p, out, sizeof out));
    }
  }
  // keep_alive starts at NET_KEEP_ALIVE_FIRST and moves on by NET_KEEP_ALIVE_SECONDS after each
  // send. It is queued as a reliable sub-message, which is refused without a socket.
  if (c.riding == NET_NO_SLOT && c.now >= c.keep_alive) {
    net_send_sub(c, NET_SUB_PRESENCE, reinterpret_cast<const uint8_t*>(NET_KEEP_ALIVE_TEXT.data()),
                 NET_KEEP_ALIVE_TEXT.size());
    c.keep_alive = c.now + NET_KEEP_ALIVE_SECONDS;
  }
  if (c.game.info_update_due && c.game.info_update_due(c.game.context)) {
    // Asks for one byte more than a body holds; net_send_sub cuts the text to NET_CLIENT_BODY_MAX.
    std::string text = c.game.rider_info ? c.game.rider_info(c.game.context, NET_CLIENT_BODY_MAX + 1) : "";
    send_text(c, NET_SUB_INFO, text.data(), text.size());
    if (c.game.info_update_clear) c.game.info_update_clear(c.game.context);
  }
}

// --- the state history ---------------------------------------------------------------

bool net_add_state_to_history(SimWorld& w, int slot, const CompactState& state, int64_t tic) {
  // Checked against the world's SIM_SLOTS before the slot array is indexed.
  if (slot < 0 || slot >= SIM_SLOTS) {
    message_post("add_state_to_history: slot out of range");
    return false;
  }
  // True only when the history reports STATE_HISTORY_STORED; any other result gives false.
  return state_history_push(w.slots[size_t(slot)].history, state, tic) == STATE_HISTORY_STORED;
}
