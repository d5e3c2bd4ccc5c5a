// Writers and readers of the race-server wire records.
#include "net/net_packet.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "track/track_hash.h"

namespace {

// A writer's cursor: every put checks the room left; a write that did not
// fit leaves the cursor failed and the writer returns 0.
struct Out {
  // The caller's buffer. Out does not own it and writes only at offsets below capacity.
  uint8_t* p;
  size_t capacity;
  // Bytes written so far. A put that does not fit leaves n where it was, so n never passes
  // capacity.
  size_t n = 0;
  // Once false it stays false, even if a later, smaller put would fit. done() then reports 0 for
  // the whole record, so a half-written record is never sent.
  bool ok = true;
  void byte(uint8_t v) {
    // n is at most capacity, so n + 1 cannot wrap.
    if (n + 1 > capacity) {
      ok = false;
      return;
    }
    p[n++] = v;
  }
  void u32(uint32_t v) {
    if (n + 4 > capacity) {
      ok = false;
      return;
    }
    net_put_u32(p + n, v);
    n += 4;
  }
  void bytes(const void* src, size_t length) {
    // The test is split in two so that n + length is never formed. A huge length could make that
    // sum wrap and slip past a single comparison. Example: capacity 20, n 13, length 8 gives 13 >
    // 12, so the put fails.
    if (length > capacity || n > capacity - length) {
      ok = false;
      return;
    }
    // An empty span or view may have a null data(), so memcpy is skipped when there is nothing to
    // copy.
    if (length) memcpy(p + n, src, length);
    n += length;
  }
  size_t done() const { return ok ? n : 0; }
};

// Writes the 9-byte prefix: the kind byte, the slot at +1 and the token at +5. This is the layout
// get_header and net_read_header read back.
void put_header(Out& o, uint8_t kind, const NetHeader& h) {
  o.byte(kind);
  o.u32(h.slot);
  o.u32(h.token);
}

// Reads are made only after the caller checked the length against the kind's minimum.
NetHeader get_header(const uint8_t* d) { return NetHeader{net_get_u32(d + 1), net_get_u32(d + 5)}; }

// Tests run left to right, so data[0] is read only after null and length are checked. length >= 1
// still protects the kind byte if a minimum of 0 is ever passed.
bool is_kind(const uint8_t* data, size_t length, uint8_t kind, size_t minimum) {
  return data && length >= minimum && length >= 1 && data[0] == kind;
}

// A view into the caller's datagram from `from` to its end, with no terminator and no copy.
// Callers reach it only after a length check of at least `from`, so length - from never wraps. A
// datagram of exactly `from` bytes gives an empty view.
std::string_view rest_text(const uint8_t* data, size_t length, size_t from) {
  return std::string_view(reinterpret_cast<const char*>(data) + from, length - from);
}

// The five kinds that share the 13-byte header-plus-word layout. The writer and the reader both
// use this test, so they accept the same set.
bool is_client_word_kind(uint8_t kind) {
  return kind == NET_C_TRACK_ACK || kind == NET_C_TRACK_LOADED || kind == NET_C_RESTART_REQUEST ||
         kind == NET_C_RESTART_ACK || kind == NET_C_RELIABLE_ACK;
}

}  // namespace

// Each value is the end of the kind's last fixed field. Example: Rider state is 9 header bytes,
// three words to 21, then 39 state bytes, giving 60. Client info is 9 + 12 + a 20-byte digest,
// giving 41.
size_t net_client_min_length(uint8_t kind) {
  switch (kind) {
    case NET_C_CONTACT: return 21;
    case NET_C_CLIENT_INFO: return 41;
    case NET_C_TRACK_ACK: return 13;
    case NET_C_BIKE_ACK: return 17;
    case NET_C_TRACK_LOADED: return 13;
    case NET_C_RIDER_STATE: return 60;
    case NET_C_RESTART_REQUEST: return 13;
    case NET_C_RESTART_ACK: return 13;
    case NET_C_DISCONNECT: return 9;
    // The 13-byte header plus the sub-message kind byte; the body may be empty.
    case NET_C_RELIABLE: return NET_CLIENT_RELIABLE_HEADER + 1;
    case NET_C_RELIABLE_ACK: return 13;
    default: return 0;
  }
}

// Server kinds that are the kind byte alone need 1. Announce is 1 + four words + a 20-byte digest,
// giving 37.
size_t net_server_min_length(uint8_t kind) {
  switch (kind) {
    case NET_S_SERVER_FULL: return 1;
    case NET_S_WELCOME: return 13;
    case NET_S_ANNOUNCE: return 37;
    case NET_S_RIDER_ENTRY: return 9;
    case NET_S_OWN_ENTRY: return 9;
    case NET_S_RACE_CLOCK: return 13;
    // Only the fixed part is required here; each record is bounded separately by
    // net_read_state_record.
    case NET_S_RIDER_STATES: return NET_STATES_HEADER;
    case NET_S_IGNORED: return 1;
    case NET_S_RESTART: return 5;
    case NET_S_DISCONNECT: return 1;
    case NET_S_REFUSAL: return 1;
    case NET_S_RELIABLE: return NET_SERVER_RELIABLE_HEADER + 1;
    case NET_S_RELIABLE_ACK: return 5;
    case NET_S_REDIRECT: return 5;
    default: return 0;
  }
}

// ---- client packets ----

size_t net_write_contact(const NetContact& p, uint8_t* out, size_t capacity) {
  // n and ok take their defaults, so every writer starts empty and valid.
  Out o{out, capacity};
  o.byte(NET_C_CONTACT);
  o.u32(p.password_present);
  o.u32(p.credential);
  o.u32(p.protocol);
  o.u32(p.nonce);
  o.u32(p.check);
  return o.done();
}

size_t net_write_client_info(const NetClientInfo& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  put_header(o, NET_C_CLIENT_INFO, p.header);
  o.u32(p.password_word);
  o.u32(p.credential);
  o.u32(p.nonce);
  o.bytes(p.digest, NET_DIGEST_SIZE);
  // The info text is appended with no terminator; the reader takes everything from +41 to the end
  // as the text.
  o.bytes(p.info.data(), p.info.size());
  return o.done();
}

size_t net_write_client_word(uint8_t kind, const NetClientWord& p, uint8_t* out, size_t capacity) {
  // An unknown kind is refused before anything is written, so the buffer is left untouched.
  if (!is_client_word_kind(kind)) return 0;
  Out o{out, capacity};
  put_header(o, kind, p.header);
  o.u32(p.value);
  return o.done();
}

size_t net_write_bike_ack(const NetBikeAck& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  put_header(o, NET_C_BIKE_ACK, p.header);
  o.u32(p.race_id);
  o.u32(p.index);
  return o.done();
}

size_t net_write_rider_state(const NetRiderState& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  put_header(o, NET_C_RIDER_STATE, p.header);
  o.u32(p.race_id);
  o.u32(p.server_tic);
  o.u32(p.local_tic);
  o.bytes(p.state.bytes, COMPACT_STATE_SIZE);
  return o.done();
}

size_t net_write_disconnect(const NetHeader& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  put_header(o, NET_C_DISCONNECT, p);
  return o.done();
}

size_t net_write_client_reliable(const NetClientReliable& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  put_header(o, NET_C_RELIABLE, p.header);
  // Sequence at +9, sub-message kind at +13, body from +14, matching net_read_client_reliable.
  o.u32(p.sequence);
  o.byte(p.sub);
  o.bytes(p.body.data(), p.body.size());
  return o.done();
}

bool net_read_header(const uint8_t* data, size_t length, NetHeader& out) {
  // Contact carries no slot or token, so it is refused. Any other kind byte is accepted, including
  // kinds that are not client packets.
  if (!data || length < 9 || data[0] == NET_C_CONTACT) return false;
  out = get_header(data);
  return true;
}

bool net_read_contact(const uint8_t* data, size_t length, NetContact& out) {
  if (!is_kind(data, length, NET_C_CONTACT, 21)) return false;
  out.password_present = net_get_u32(data + 1);
  out.credential = net_get_u32(data + 5);
  out.protocol = net_get_u32(data + 9);
  out.nonce = net_get_u32(data + 13);
  out.check = net_get_u32(data + 17);
  return true;
}

bool net_read_client_info(const uint8_t* data, size_t length, NetClientInfo& out) {
  if (!is_kind(data, length, NET_C_CLIENT_INFO, 41)) return false;
  out.header = get_header(data);
  out.password_word = net_get_u32(data + 9);
  out.credential = net_get_u32(data + 13);
  out.nonce = net_get_u32(data + 17);
  memcpy(out.digest, data + 21, NET_DIGEST_SIZE);
  // Empty when the datagram is exactly 41 bytes long.
  out.info = rest_text(data, length, 41);
  return true;
}

bool net_read_client_word(const uint8_t* data, size_t length, NetClientWord& out) {
  // Any of the five word kinds passes. The caller tells them apart by data[0].
  if (!data || length < 13 || !is_client_word_kind(data[0])) return false;
  out.header = get_header(data);
  out.value = net_get_u32(data + 9);
  return true;
}

bool net_read_bike_ack(const uint8_t* data, size_t length, NetBikeAck& out) {
  if (!is_kind(data, length, NET_C_BIKE_ACK, 17)) return false;
  out.header = get_header(data);
  out.race_id = net_get_u32(data + 9);
  out.index = net_get_u32(data + 13);
  return true;
}

bool net_read_rider_state(const uint8_t* data, size_t length, NetRiderState& out) {
  if (!is_kind(data, length, NET_C_RIDER_STATE, 60)) return false;
  out.header = get_header(data);
  out.race_id = net_get_u32(data + 9);
  out.server_tic = net_get_u32(data + 13);
  out.local_tic = net_get_u32(data + 17);
  memcpy(out.state.bytes, data + 21, COMPACT_STATE_SIZE);
  return true;
}

bool net_read_disconnect(const uint8_t* data, size_t length, NetHeader& out) {
  if (!is_kind(data, length, NET_C_DISCONNECT, 9)) return false;
  out = get_header(data);
  return true;
}

bool net_read_client_reliable(const uint8_t* data, size_t length, NetClientReliable& out) {
  if (!is_kind(data, length, NET_C_RELIABLE, NET_CLIENT_RELIABLE_HEADER + 1)) return false;
  out.header = get_header(data);
  out.sequence = net_get_u32(data + 9);
  out.sub = data[13];
  // The minimum of 14 keeps length - 14 from wrapping; the body may be empty.
  out.body = std::span<const uint8_t>(data + 14, length - 14);
  return true;
}

// ---- server packets ----

size_t net_write_server_kind(uint8_t kind, uint8_t* out, size_t capacity) {
  // Only the three kinds that are a lone kind byte; any other gives 0.
  if (kind != NET_S_SERVER_FULL && kind != NET_S_IGNORED && kind != NET_S_DISCONNECT) return 0;
  Out o{out, capacity};
  o.byte(kind);
  return o.done();
}

size_t net_write_welcome(const NetWelcome& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_WELCOME);
  o.u32(p.slot);
  o.u32(p.token);
  o.u32(p.protocol);
  return o.done();
}

size_t net_write_announce(const NetAnnounce& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_ANNOUNCE);
  o.u32(p.race_id);
  o.u32(p.time_limit);
  o.u32(p.laps);
  o.u32(p.start_tic);
  o.bytes(p.digest, NET_DIGEST_SIZE);
  o.bytes(p.track.data(), p.track.size());
  return o.done();
}

size_t net_write_entry(uint8_t kind, const NetEntry& p, uint8_t* out, size_t capacity) {
  if (kind != NET_S_RIDER_ENTRY && kind != NET_S_OWN_ENTRY) return 0;
  Out o{out, capacity};
  o.byte(kind);
  o.u32(p.race_id);
  o.u32(p.value);
  o.bytes(p.info.data(), p.info.size());
  return o.done();
}

size_t net_write_race_clock(const NetRaceClock& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_RACE_CLOCK);
  o.u32(p.race_id);
  o.u32(p.server_tic);
  o.u32(p.echo);
  return o.done();
}

size_t net_write_rider_states(const NetRaceClock& p, const NetStateRecord* records, size_t count, uint8_t* out,
                              size_t capacity) {
  // A null array is refused only when records are wanted; count 0 with null records writes the
  // bare header.
  if (count && !records) return 0;
  Out o{out, capacity};
  o.byte(NET_S_RIDER_STATES);
  o.u32(p.race_id);
  o.u32(p.server_tic);
  o.u32(p.echo);
  o.u32(uint32_t(count));
  // The loop stops at the first failed put; done() still returns 0.
  for (size_t i = 0; i < count && o.ok; ++i) {
    // The ping is clamped so that shifting it into the high half cannot spill. Example: ping 70000
    // becomes 65535, and slot 0x10005 keeps only 5.
    uint32_t ping = records[i].ping > 0xffff ? 0xffff : records[i].ping;
    o.u32((records[i].slot & 0xffff) | ping << 16);
    o.u32(records[i].tic);
    o.bytes(records[i].state.bytes, COMPACT_STATE_SIZE);
  }
  return o.done();
}

size_t net_write_server_word(uint8_t kind, uint32_t value, uint8_t* out, size_t capacity) {
  if (kind != NET_S_RESTART && kind != NET_S_RELIABLE_ACK) return 0;
  Out o{out, capacity};
  o.byte(kind);
  o.u32(value);
  return o.done();
}

size_t net_write_refusal(std::string_view text, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_REFUSAL);
  o.bytes(text.data(), text.size());
  return o.done();
}

size_t net_write_server_reliable(const NetServerReliable& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_RELIABLE);
  o.u32(p.sequence);
  o.byte(p.sub);
  o.bytes(p.body.data(), p.body.size());
  return o.done();
}

size_t net_write_redirect(const NetRedirect& p, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.byte(NET_S_REDIRECT);
  o.u32(p.nonce);
  o.bytes(p.address.data(), p.address.size());
  return o.done();
}

bool net_read_welcome(const uint8_t* data, size_t length, NetWelcome& out) {
  if (!is_kind(data, length, NET_S_WELCOME, 13)) return false;
  out.slot = net_get_u32(data + 1);
  out.token = net_get_u32(data + 5);
  out.protocol = net_get_u32(data + 9);
  return true;
}

bool net_read_announce(const uint8_t* data, size_t length, NetAnnounce& out) {
  if (!is_kind(data, length, NET_S_ANNOUNCE, 37)) return false;
  out.race_id = net_get_u32(data + 1);
  out.time_limit = net_get_u32(data + 5);
  out.laps = net_get_u32(data + 9);
  out.start_tic = net_get_u32(data + 13);
  memcpy(out.digest, data + 17, NET_DIGEST_SIZE);
  // The track name runs to the end of the datagram and may be empty.
  out.track = rest_text(data, length, 37);
  return true;
}

bool net_read_entry(const uint8_t* data, size_t length, NetEntry& out) {
  // Both entry kinds share this layout; the caller reads the kind from data[0].
  if (!data || length < 9 || (data[0] != NET_S_RIDER_ENTRY && data[0] != NET_S_OWN_ENTRY)) return false;
  out.race_id = net_get_u32(data + 1);
  out.value = net_get_u32(data + 5);
  out.info = rest_text(data, length, 9);
  return true;
}

bool net_read_race_clock(const uint8_t* data, size_t length, NetRaceClock& out) {
  if (!is_kind(data, length, NET_S_RACE_CLOCK, 13)) return false;
  out.race_id = net_get_u32(data + 1);
  out.server_tic = net_get_u32(data + 5);
  out.echo = net_get_u32(data + 9);
  // count is cleared so a NetRaceClock reused after a Rider states header carries no stale record
  // count.
  out.count = 0;
  return true;
}

bool net_read_states_header(const uint8_t* data, size_t length, NetRaceClock& out) {
  if (!is_kind(data, length, NET_S_RIDER_STATES, NET_STATES_HEADER)) return false;
  out.race_id = net_get_u32(data + 1);
  out.server_tic = net_get_u32(data + 5);
  out.echo = net_get_u32(data + 9);
  // Taken as sent. Records are read one by one through net_read_state_record, which bounds each
  // index.
  out.count = net_get_u32(data + 13);
  return true;
}

bool net_read_state_record(const uint8_t* data, size_t length, size_t index, NetStateRecord& out) {
  if (!data || length < NET_STATES_HEADER || data[0] != NET_S_RIDER_STATES) return false;
  // index is bounded by what the datagram can hold before any product is formed.
  size_t room = (length - NET_STATES_HEADER) / NET_STATE_RECORD_SIZE;
  if (index >= room) return false;
  // Example: a 111-byte datagram has room (111 - 17) / 47 = 2 records, at offsets 17 and 64. Index
  // 2 is refused whatever the count says.
  const uint8_t* r = data + NET_STATES_HEADER + index * NET_STATE_RECORD_SIZE;
  uint32_t first = net_get_u32(r);
  // The low half is the slot and the high half the ping, the reverse of the packing in
  // net_write_rider_states.
  out.slot = first & 0xffff;
  out.ping = first >> 16;
  out.tic = net_get_u32(r + 4);
  memcpy(out.state.bytes, r + 8, COMPACT_STATE_SIZE);
  return true;
}

bool net_read_server_word(const uint8_t* data, size_t length, uint32_t& out) {
  // Restart and Reliable ack share the word at +1; the caller tells them apart by data[0].
  if (!data || length < 5 || (data[0] != NET_S_RESTART && data[0] != NET_S_RELIABLE_ACK)) return false;
  out = net_get_u32(data + 1);
  return true;
}

bool net_read_refusal(const uint8_t* data, size_t length, std::string_view& text) {
  if (!is_kind(data, length, NET_S_REFUSAL, 1)) return false;
  // The refusal text may be empty; it is not cut at a zero byte here (net_text does that).
  text = rest_text(data, length, 1);
  return true;
}

bool net_read_server_reliable(const uint8_t* data, size_t length, NetServerReliable& out) {
  if (!is_kind(data, length, NET_S_RELIABLE, NET_SERVER_RELIABLE_HEADER + 1)) return false;
  out.sequence = net_get_u32(data + 1);
  out.sub = data[5];
  // The minimum of 6 keeps length - 6 from wrapping; an empty body is possible.
  out.body = std::span<const uint8_t>(data + 6, length - 6);
  return true;
}

bool net_read_redirect(const uint8_t* data, size_t length, NetRedirect& out) {
  if (!is_kind(data, length, NET_S_REDIRECT, 5)) return false;
  out.nonce = net_get_u32(data + 1);
  // The address is kept as sent; trimming to 127 characters is left to the client.
  out.address = rest_text(data, length, 5);
  return true;
}

// ---- sub-message bodies ----

size_t net_write_gate_report(const NetGateCrossing& g, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.u32(g.race_id);
  o.u32(g.gate);
  o.u32(g.tic);
  return o.done();
}

bool net_read_gate_report(std::span<const uint8_t> body, NetGateCrossing& out) {
  if (body.size() < 12) return false;
  // A client's report carries no slot, so it is zeroed rather than left from a previous read.
  out.slot = 0;
  out.race_id = net_get_u32(body.data());
  out.gate = net_get_u32(body.data() + 4);
  out.tic = net_get_u32(body.data() + 8);
  return true;
}

size_t net_write_gate_list(uint32_t race_id, const NetGateCrossing* entries, size_t count, uint8_t* out,
                           size_t capacity) {
  if (count && !entries) return 0;
  Out o{out, capacity};
  o.u32(race_id);
  o.u32(uint32_t(count));
  for (size_t i = 0; i < count && o.ok; ++i) {
    o.u32(entries[i].slot);
    o.u32(entries[i].gate);
    o.u32(entries[i].tic);
  }
  return o.done();
}

bool net_read_gate_list(std::span<const uint8_t> body, uint32_t& race_id, uint32_t& count) {
  if (body.size() < 8) return false;
  uint32_t n = net_get_u32(body.data() + 4);
  // Bounding by division avoids forming n * 12, which could overflow. Example: a 32-byte body
  // holds (32 - 8) / 12 = 2 entries, so a count of 3 is refused.
  if (n > (body.size() - 8) / NET_GATE_ENTRY_SIZE) return false;
  race_id = net_get_u32(body.data());
  count = n;
  return true;
}

NetGateCrossing net_gate_list_entry(std::span<const uint8_t> body, size_t index) {
  NetGateCrossing g;
  // An index out of range gives a default entry of zeros, with no error reported.
  if (body.size() < 8 || index >= (body.size() - 8) / NET_GATE_ENTRY_SIZE) return g;
  const uint8_t* e = body.data() + 8 + index * NET_GATE_ENTRY_SIZE;
  // Every entry takes the list's race id from the head of the body.
  g.race_id = net_get_u32(body.data());
  g.slot = net_get_u32(e);
  g.gate = net_get_u32(e + 4);
  g.tic = net_get_u32(e + 8);
  return g;
}

size_t net_write_erosion(uint32_t race_id, std::span<const uint8_t> erosion, uint8_t* out, size_t capacity) {
  Out o{out, capacity};
  o.u32(race_id);
  o.bytes(erosion.data(), erosion.size());
  return o.done();
}

bool net_read_erosion(std::span<const uint8_t> body, uint32_t& race_id, std::span<const uint8_t>& erosion) {
  if (body.size() < 4) return false;
  race_id = net_get_u32(body.data());
  // The erosion bytes are passed on unchanged and may be empty.
  erosion = body.subspan(4);
  return true;
}

std::string net_script_text(int32_t race_id, std::string_view message) {
  char head[16];
  // Example: race id -5 gives "-5 ". Sixteen bytes hold any int, its blank and the terminator.
  snprintf(head, sizeof head, "%d ", int(race_id));
  // The message is cut to 128 characters first, then at its first zero byte.
  std::string_view m = message.substr(0, std::min<size_t>(message.size(), NET_SCRIPT_TEXT_MAX));
  // "%.128s" stops at a zero byte as well.
  size_t zero = m.find('\0');
  if (zero != std::string_view::npos) m = m.substr(0, zero);
  return std::string(head) + std::string(m);
}

bool net_read_script(std::string_view body, int32_t& race_id, std::string_view& message) {
  // net_text stops at the first zero byte, so strtoll and the blank search see only the C text.
  std::string text = net_text(body);
  const char* s = text.c_str();
  char* end = nullptr;
  // errno is cleared so that ERANGE reflects this call alone.
  errno = 0;
  long long id = strtoll(s, &end, 10);
  // Like "%d", strtoll skips leading whitespace and takes a sign. No digits, an overflow, or a
  // value outside int32 fails.
  if (end == s || errno == ERANGE || id < INT32_MIN || id > INT32_MAX) return false;
  // The message starts after the first blank of the text (none: no message).
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  race_id = int32_t(id);
  // Example: body "7 hi" gives race id 7, a blank at 1 and the message "hi". The view is into
  // body, so it is valid only while body is, and its length from text stops it at any zero byte.
  message = body.substr(blank + 1, text.size() - blank - 1);
  return true;
}

// ---- texts and words ----

std::string net_text(std::string_view field) {
  size_t zero = field.find('\0');
  // A field with no zero byte is copied whole.
  return std::string(zero == std::string_view::npos ? field : field.substr(0, zero));
}

uint32_t net_password_word(std::string_view password, uint32_t token) {
  std::string bytes(password);
  uint8_t t[4];
  // net_put_u32 fixes the token's byte order, so the word is the same on any host.
  net_put_u32(t, token);
  bytes.append(reinterpret_cast<const char*>(t), 4);
  uint8_t digest[TRACK_HASH_SIZE];
  ripemd160(bytes.data(), bytes.size(), digest);
  return uint32_t(digest[3]) | uint32_t(digest[2]) << 8 | uint32_t(digest[1]) << 16 | uint32_t(digest[0]) << 24;
}

std::string net_version_text(const char* program_version) {
  char text[160];
  // "%.100s" keeps the text within the buffer: the fixed part "version 0 43 loamrun " is 21
  // characters, and 21 + 100 is less than 160. A null version prints as empty.
  snprintf(text, sizeof text, "version 0 %d loamrun %.100s", NET_CLIENT_PROTOCOL, program_version ? program_version : "");
  return text;
}

std::string net_version_scramble(std::string_view text) {
  std::string out(text);
  // The key is taken mod 256 through uint8_t, so long texts wrap. Example: place 0 is XORed with
  // 0x5c and place 1 with 0x69.
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(uint8_t(out[i]) ^ uint8_t(0x5c + 13 * i));
  return out;
}
