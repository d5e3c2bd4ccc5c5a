// The race-server wire records: every datagram a client sends and every
// datagram a server sends, with a writer and a reader for each, shared by
// the game client and the race server.
//
// All multi-byte integers are 32-bit little-endian; byte 0 of a datagram is
// its kind. A text field is not terminated on the wire: it runs to the end
// of the datagram. Readers check the length before every field and return
// false for a datagram shorter than its last fixed field; text and body
// fields they return are views into the caller's datagram (valid while it
// is). Writers return the length written, or 0 when the record does not fit
// the capacity given (nothing useful is written then).
//
// Client packets (every one but Contact carries the slot at +1 and the
// token at +5):
//   0 Contact             21  +1 password present, +5 credential, +9 protocol 43, +13 nonce, +17 check word
//   3 Client info     41+text +9 password word, +13 credential, +17 nonce, +21 20-byte digest, +41 rider info text
//   5 Track ack           13  +9 race id
//   7 Bike ack            17  +9 race id, +13 bike acknowledgment index
//   9 Track loaded        13  +9 race id
//  11 Rider state         60  +9 race id, +13 server tic maximum, +17 local tic, +21 compact state (39)
//  13 Restart request     13  +9 the value 1
//  14 Restart ack         13  +9 race id
//  15 Disconnect           9
//  17 Reliable       13+sub   +9 sequence, +13 sub-message kind, +14 body
//  18 Reliable ack        13  +9 sequence acknowledged
// Server packets (the shortest length a reader accepts in brackets):
//   1 Server full         (1)
//   2 Welcome            (13) +1 slot, +5 token, +9 protocol
//   4 Race announcement  (37) +1 race id, +5 time limit (tics), +9 laps, +13 start tic, +17 digest, +37 track name
//   6 Rider entry         (9) +1 race id, +5 slot, +9 rider info text
//   8 Own entry           (9) +1 race id, +5 riding flag, +9 rider info text
//  10 Race clock         (13) +1 race id, +5 server tic, +9 echoed client tic
//  11 Rider states       (17) +1 race id, +5 server tic, +9 echoed tic, +13 count, +17 records of 47 bytes
//  13 (ignored)           (1)
//  14 Restart             (5) +1 new race id
//  15 Disconnect          (1)
//  16 Refusal             (1) +1 text
//  17 Reliable            (6) +1 sequence, +5 sub-message kind, +6 body
//  18 Reliable ack        (5) +1 sequence
//  25 Redirect            (5) +1 nonce, +5 address text
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bike/compact_state.h"

// Client packet kinds.
enum NetClientKind : uint8_t {
  NET_C_CONTACT = 0,
  NET_C_CLIENT_INFO = 3,
  NET_C_TRACK_ACK = 5,
  NET_C_BIKE_ACK = 7,
  NET_C_TRACK_LOADED = 9,
  NET_C_RIDER_STATE = 11,
  NET_C_RESTART_REQUEST = 13,
  NET_C_RESTART_ACK = 14,
  NET_C_DISCONNECT = 15,
  NET_C_RELIABLE = 17,
  NET_C_RELIABLE_ACK = 18,
};

// Server packet kinds.
enum NetServerKind : uint8_t {
  NET_S_SERVER_FULL = 1,
  NET_S_WELCOME = 2,
  NET_S_ANNOUNCE = 4,
  NET_S_RIDER_ENTRY = 6,
  NET_S_OWN_ENTRY = 8,
  NET_S_RACE_CLOCK = 10,
  NET_S_RIDER_STATES = 11,
  NET_S_IGNORED = 13,
  NET_S_RESTART = 14,
  NET_S_DISCONNECT = 15,
  NET_S_REFUSAL = 16,
  NET_S_RELIABLE = 17,
  NET_S_RELIABLE_ACK = 18,
  NET_S_REDIRECT = 25,
};

// Reliable sub-message kinds (both directions unless said).
enum NetSubKind : uint8_t {
  NET_SUB_INFO = 3,          // client: rider info text
  NET_SUB_CHAT = 19,         // chat line
  NET_SUB_PRESENCE = 20,     // server: presence query; client: spectator keep-alive
  NET_SUB_GATES = 21,        // gate crossings (one from a client, a list from the server)
  NET_SUB_COMMAND = 24,      // text command
  NET_SUB_EROSION = 27,      // race id then erosion packet bytes
  NET_SUB_VERSION = 30,      // server: version request; client: scrambled version report
  NET_SUB_ALIVE = 31,        // client: answer to the presence query
  NET_SUB_SCRIPT = 32,       // "%d " race id then a track script message
};

enum {
  NET_SLOTS = 160,              // connection slots 0..159
  NET_NO_SLOT = 160,            // no slot; as a riding flag: spectating
  NET_CLIENT_PROTOCOL = 43,     // the client protocol number in Contact
  NET_SERVER_PROTOCOL = 6,      // the protocol number a Welcome must carry
  NET_DEFAULT_PORT = 19800,     // the race server's UDP port
  NET_DATAGRAM_MAX = 1023,      // bytes of a datagram a client reads at most
  NET_BUFFER_SIZE = 1024,       // a receive buffer: the datagram and a terminating zero
  NET_RELIABLE_MAX = 480,       // bytes of a reliable packet a client sends at most
  NET_DIGEST_SIZE = 20,         // RIPEMD-160 digests (track, shapes, client)
  NET_INFO_SPACE = 982,         // space for the rider info text of Client info, with its terminator
  NET_STATE_RECORD_SIZE = 47,   // bytes of one Rider states record
  NET_STATES_HEADER = 17,       // bytes before the first Rider states record
  NET_STATES_MAX_RECORDS = (NET_DATAGRAM_MAX - NET_STATES_HEADER) / NET_STATE_RECORD_SIZE,  // 21 per datagram
  NET_STATES_MIN_WITH_RECORD = 64,  // a Rider states datagram with any record is at least this long
  NET_CLIENT_RELIABLE_HEADER = 13,  // bytes of a client Reliable before its sub-message kind
  NET_SERVER_RELIABLE_HEADER = 5,   // bytes of a server Reliable before its sub-message kind
  // Longest body a client's reliable packet carries: 480 - 13 - 1.
  NET_CLIENT_BODY_MAX = NET_RELIABLE_MAX - NET_CLIENT_RELIABLE_HEADER - 1,
  NET_GATE_ENTRY_SIZE = 12,     // slot, gate index, tic
  NET_REDIRECT_TEXT_MAX = 127,  // characters of a redirect address kept
  NET_SCRIPT_TEXT_MAX = 128,    // characters of a script broadcast sent
};

// The fixed sub-message texts.
inline constexpr std::string_view NET_KEEP_ALIVE_TEXT = "Hello server, I'm still here!";  // 29 characters
inline constexpr std::string_view NET_ALIVE_TEXT = "Roger that!  Still alive!";          // 25 characters

// ---- client packets ----

// The slot and token at offsets 1 and 5 of every client packet but Contact.
struct NetHeader {
  uint32_t slot = NET_NO_SLOT;  // the client's connection slot
  uint32_t token = 0;           // the server token from Welcome
};

struct NetContact {
  uint32_t password_present = 0;                // 1 when a password word follows in Client info
  uint32_t credential = 0;                      // client credential (opaque to the protocol)
  uint32_t protocol = NET_CLIENT_PROTOCOL;      // client protocol number
  uint32_t nonce = 0;                           // chosen per connection attempt, echoed by Redirect
  uint32_t check = 0;                           // credential check word (opaque)
};

struct NetClientInfo {
  NetHeader header;
  uint32_t password_word = 0;               // net_password_word, 0 without a password
  uint32_t credential = 0;                  // as in Contact
  uint32_t nonce = 0;                       // as in Contact
  uint8_t digest[NET_DIGEST_SIZE] = {};     // client digest (opaque)
  std::string_view info;                    // rider info text (no terminator)
};

// The 13-byte packets that carry one word after the header: Track ack (race
// id), Track loaded (race id), Restart request (1), Restart ack (race id),
// Reliable ack (sequence number).
struct NetClientWord {
  NetHeader header;
  uint32_t value = 0;
};

struct NetBikeAck {
  NetHeader header;
  uint32_t race_id = 0;
  uint32_t index = NET_NO_SLOT;  // highest slot whose Rider entry was taken, 160 = none
};

struct NetRiderState {
  NetHeader header;
  uint32_t race_id = 0;
  uint32_t server_tic = 0;  // the largest server tic the client has received
  uint32_t local_tic = 0;   // the client's current tic, echoed back for the ping
  CompactState state = {};
};

struct NetClientReliable {
  NetHeader header;
  uint32_t sequence = 0;
  uint8_t sub = 0;                 // sub-message kind
  std::span<const uint8_t> body;   // sub-message body
};

// The length every client packet kind needs at least (its last fixed
// field's end); 0 for a kind that is not a client packet.
size_t net_client_min_length(uint8_t kind);
// The same for server packets.
size_t net_server_min_length(uint8_t kind);

size_t net_write_contact(const NetContact& p, uint8_t* out, size_t capacity);
// The info text is written as given: build it with net_info_text for the
// space the packet allows.
size_t net_write_client_info(const NetClientInfo& p, uint8_t* out, size_t capacity);
// kind is one of NET_C_TRACK_ACK, NET_C_TRACK_LOADED, NET_C_RESTART_REQUEST,
// NET_C_RESTART_ACK, NET_C_RELIABLE_ACK (0 is returned for any other).
size_t net_write_client_word(uint8_t kind, const NetClientWord& p, uint8_t* out, size_t capacity);
size_t net_write_bike_ack(const NetBikeAck& p, uint8_t* out, size_t capacity);
size_t net_write_rider_state(const NetRiderState& p, uint8_t* out, size_t capacity);
size_t net_write_disconnect(const NetHeader& p, uint8_t* out, size_t capacity);
size_t net_write_client_reliable(const NetClientReliable& p, uint8_t* out, size_t capacity);

// Readers: false when the kind byte is not the one read or the datagram is
// shorter than the kind's last fixed field. Longer datagrams are read; the
// bytes after a fixed-length packet are ignored.
bool net_read_header(const uint8_t* data, size_t length, NetHeader& out);  // any client kind but Contact
bool net_read_contact(const uint8_t* data, size_t length, NetContact& out);
bool net_read_client_info(const uint8_t* data, size_t length, NetClientInfo& out);
// Any of the 13-byte word packets; the kind is data[0].
bool net_read_client_word(const uint8_t* data, size_t length, NetClientWord& out);
bool net_read_bike_ack(const uint8_t* data, size_t length, NetBikeAck& out);
bool net_read_rider_state(const uint8_t* data, size_t length, NetRiderState& out);
bool net_read_disconnect(const uint8_t* data, size_t length, NetHeader& out);
// Needs at least the sub-message kind byte (14 bytes).
bool net_read_client_reliable(const uint8_t* data, size_t length, NetClientReliable& out);

// ---- server packets ----

struct NetWelcome {
  uint32_t slot = NET_NO_SLOT;
  uint32_t token = 0;
  uint32_t protocol = NET_SERVER_PROTOCOL;
};

struct NetAnnounce {
  uint32_t race_id = 0;
  uint32_t time_limit = 0;  // tics, 0 = none
  uint32_t laps = 0;
  uint32_t start_tic = 0;
  uint8_t digest[NET_DIGEST_SIZE] = {};  // track digest
  std::string_view track;                // track name
};

// Rider entry (value = the rider's slot) and Own entry (value = the riding
// flag, 160 = spectating).
struct NetEntry {
  uint32_t race_id = 0;
  uint32_t value = 0;
  std::string_view info;  // rider info text
};

// Race clock, and the fixed part of Rider states.
struct NetRaceClock {
  uint32_t race_id = 0;
  uint32_t server_tic = 0;
  uint32_t echo = 0;   // echoed client tic, 0 = none
  uint32_t count = 0;  // Rider states only: records that follow (as sent; hostile)
};

// One Rider states record.
struct NetStateRecord {
  uint32_t slot = 0;  // low 16 bits of the first word (hostile: bound it before use)
  uint32_t ping = 0;  // high 16 bits: that slot's ping in tics
  uint32_t tic = 0;   // tic of the state
  CompactState state = {};
};

struct NetServerReliable {
  uint32_t sequence = 0;
  uint8_t sub = 0;
  std::span<const uint8_t> body;
};

struct NetRedirect {
  uint32_t nonce = 0;
  std::string_view address;  // as sent; the client keeps at most 127 characters
};

// Server full, the ignored kind 13 and Disconnect are the kind byte alone.
size_t net_write_server_kind(uint8_t kind, uint8_t* out, size_t capacity);
size_t net_write_welcome(const NetWelcome& p, uint8_t* out, size_t capacity);
size_t net_write_announce(const NetAnnounce& p, uint8_t* out, size_t capacity);
// kind is NET_S_RIDER_ENTRY or NET_S_OWN_ENTRY.
size_t net_write_entry(uint8_t kind, const NetEntry& p, uint8_t* out, size_t capacity);
size_t net_write_race_clock(const NetRaceClock& p, uint8_t* out, size_t capacity);
// Writes the header (its count replaced by count) and count records; the
// slot is kept to 16 bits and the ping to 0..65535. 0 when they do not fit.
size_t net_write_rider_states(const NetRaceClock& p, const NetStateRecord* records, size_t count, uint8_t* out,
                              size_t capacity);
// kind is NET_S_RESTART (value = new race id) or NET_S_RELIABLE_ACK (value = sequence).
size_t net_write_server_word(uint8_t kind, uint32_t value, uint8_t* out, size_t capacity);
size_t net_write_refusal(std::string_view text, uint8_t* out, size_t capacity);
size_t net_write_server_reliable(const NetServerReliable& p, uint8_t* out, size_t capacity);
size_t net_write_redirect(const NetRedirect& p, uint8_t* out, size_t capacity);

bool net_read_welcome(const uint8_t* data, size_t length, NetWelcome& out);
bool net_read_announce(const uint8_t* data, size_t length, NetAnnounce& out);
// Rider entry or Own entry (the kind is data[0]).
bool net_read_entry(const uint8_t* data, size_t length, NetEntry& out);
bool net_read_race_clock(const uint8_t* data, size_t length, NetRaceClock& out);
// The fixed part of Rider states (count included, unchecked).
bool net_read_states_header(const uint8_t* data, size_t length, NetRaceClock& out);
// Record index of a Rider states datagram: false when it does not lie wholly
// inside the datagram (the walk stops there).
bool net_read_state_record(const uint8_t* data, size_t length, size_t index, NetStateRecord& out);
// Restart or Reliable ack: the word at offset 1.
bool net_read_server_word(const uint8_t* data, size_t length, uint32_t& out);
bool net_read_refusal(const uint8_t* data, size_t length, std::string_view& text);
bool net_read_server_reliable(const uint8_t* data, size_t length, NetServerReliable& out);
bool net_read_redirect(const uint8_t* data, size_t length, NetRedirect& out);

// ---- sub-message bodies ----

// A gate crossing: the body of a client's sub-message 21 (12 bytes), and one
// entry of the server's list (slot first).
struct NetGateCrossing {
  uint32_t slot = 0;   // server's list only
  uint32_t race_id = 0;  // client's report only
  uint32_t gate = 0;
  uint32_t tic = 0;
};

// Client report: race id, gate index, crossing tic. Returns 12 (out holds 12).
size_t net_write_gate_report(const NetGateCrossing& g, uint8_t* out, size_t capacity);
bool net_read_gate_report(std::span<const uint8_t> body, NetGateCrossing& out);
// Server list: race id, count m, m entries of (slot, gate, tic).
size_t net_write_gate_list(uint32_t race_id, const NetGateCrossing* entries, size_t count, uint8_t* out,
                           size_t capacity);
// The race id and count of a server list; false when the body is shorter
// than 8 bytes or the count's entries do not all fit in it.
bool net_read_gate_list(std::span<const uint8_t> body, uint32_t& race_id, uint32_t& count);
// Entry index of a list whose count net_read_gate_list accepted.
NetGateCrossing net_gate_list_entry(std::span<const uint8_t> body, size_t index);

// Erosion: race id then the erosion packet, unchanged.
size_t net_write_erosion(uint32_t race_id, std::span<const uint8_t> erosion, uint8_t* out, size_t capacity);
// False for a body shorter than the race id.
bool net_read_erosion(std::span<const uint8_t> body, uint32_t& race_id, std::span<const uint8_t>& erosion);

// Script message (sub-message 32): "%d %.128s", race id, a blank, message.
std::string net_script_text(int32_t race_id, std::string_view message);
// Reads the race id as "%d" does; true when the text holds a blank, with
// message the text after its first blank (up to a zero byte).
bool net_read_script(std::string_view body, int32_t& race_id, std::string_view& message);

// ---- texts and words ----

// The text of a wire field as C text: up to its first zero byte.
std::string net_text(std::string_view field);

// The password word of Client info: the RIPEMD-160 digest of the password's
// bytes followed by the token as 4 little-endian bytes; digest bytes 0 to 3
// make the value's bytes 3 to 0 (so byte 3 is written first on the wire).
uint32_t net_password_word(std::string_view password, uint32_t token);

// The version report: "version 0 43 " then the program's name and version.
std::string net_version_text(const char* program_version);
// The scrambled form the version report takes in sub-message 30: every byte
// XORed with (0x5c + 13 i) & 255, i its place; applied twice it gives the
// text back.
std::string net_version_scramble(std::string_view text);

// Little-endian words, for callers that build bodies of their own.
inline uint32_t net_get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void net_put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
