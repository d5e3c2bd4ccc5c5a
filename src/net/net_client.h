// The race-server client: the connection record, its state machine and the
// dispatcher of server datagrams, the stop-and-wait reliable channel in both
// directions, the handshake, racing sends and the per-tic connection step,
// clock following, the simulated delay and loss, redirects and the file
// offered to the server.
//
// Everything from the server is hostile: a datagram shorter than its kind's
// last fixed field, for a kind not accepted in the connection's state, or
// naming a slot, count or index out of range is dropped (and counted) before
// any table is touched. Time is handed in: the GameClock of the call, and
// the calendar through a hook; the socket is the platform's unless a test
// gives the client a fake one. Remote riders' states go into the race's
// state histories, where demos put theirs; the race's own records (lap
// timing, erosion, the demo recorder) are reached through the race session.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bike/compact_state.h"
#include "net/net_packet.h"
#include "net/net_rider_info.h"
#include "platform/udp.h"

struct DemoRecorder;
struct RaceSession;
struct SimWorld;
struct Vfs;
struct VfsFile;

// Connection states.
enum NetState {
  NET_STATE_CONTACTING = 0,       // Contact once a second until Welcome
  NET_STATE_VERSION_OK = 3,       // Client info until a Race announcement
  NET_STATE_TRACK_KNOWN = 5,      // Track acknowledgment until the entries come
  NET_STATE_ENTRIES = 7,          // Bike acknowledgment of the entries taken
  NET_STATE_TRACK_LOADED = 9,     // Track loaded until the race clock
  NET_STATE_RACING = 11,          // racing sends every tic
  NET_STATE_RESTART_PENDING = 14, // Restart acknowledgment until the next announcement
  NET_STATE_LEAVING = 15,         // Disconnect until the server's Disconnect
};

enum {
  NET_SCRIPT_QUEUE_MAX = 256,    // reliable packets queued at most when a script broadcasts
  NET_HELD_MAX = 64,            // out-of-order reliable packets held at most; none 64 or more ahead
  NET_DELAY_ENTRIES = 1024,     // datagrams the simulated delay holds at most
  NET_SERVER_HISTORY = 16,      // server names remembered
  NET_NAME_MAX = 127,           // characters of a server name or redirect address
  NET_KNOCKOUTS = 16,           // knockout times a server sets
  NET_KNOCKOUT_MAX = 460800,    // a knockout time's largest value, tics (one hour)
  NET_LINEUP_LOCAL = 1,         // network line-up: this machine's rider
  NET_LINEUP_REMOTE = 5,        // network line-up: a remote rider
  NET_FILE_PIECE = 256,         // bytes of a file piece
  NET_FILE_NAME_MAX = 1024,     // a file name plus 11 may not exceed this
  NET_EROSION_MAX = 100 * 1024, // the strongest erosion a server may set (as --erode 100)
};

constexpr double NET_RESEND_SECONDS = 0.5;      // a reliable packet on the wire is sent again after this
constexpr double NET_HANDSHAKE_SECONDS = 1.0;   // the state's handshake packet goes out this often
constexpr double NET_REDIRECT_SECONDS = 10.0;   // a redirect text command takes effect this much later
constexpr double NET_KEEP_ALIVE_FIRST = 5.0;    // a spectator's first keep-alive, GameClock seconds
constexpr double NET_KEEP_ALIVE_SECONDS = 10.0; // and every this many after it
constexpr double NET_PIECE_SECONDS = 0.25;      // a file piece goes out this often
constexpr double NET_OFF_COURSE_BIAS = 10.0;    // the off-course bias a connection starts with, s
constexpr double NET_OFF_COURSE_SCALE = 1.5;    // and the scale

// One reliable packet waiting for its acknowledgment.
struct NetOutgoing {
  double resend_time = 0;         // GameClock of its next send, 0 = the next tic
  uint32_t sequence = 0;
  uint32_t length = 0;            // bytes of packet used
  uint8_t packet[NET_RELIABLE_MAX] = {};
};

// One received datagram held back by the simulated delay.
struct NetDelayed {
  double received = 0;            // GameClock it was read at
  uint32_t length = 0;
  uint8_t data[NET_BUFFER_SIZE] = {};
};

// The socket as the client uses it. With send null the client's own
// platform socket is used; a test puts a fake behind these.
struct NetIo {
  void* context = nullptr;
  bool (*resolve)(void* context, const char* address, int default_port, UdpAddress& out) = nullptr;
  bool (*open)(void* context) = nullptr;
  void (*close)(void* context) = nullptr;
  UdpStatus (*send)(void* context, const UdpAddress& to, const uint8_t* data, size_t length) = nullptr;
  UdpStatus (*receive)(void* context, uint8_t* data, size_t capacity, size_t& length) = nullptr;
  std::string (*error)(void* context) = nullptr;  // the latest error's name
};

// A race the server announced, as the program is asked to load it.
struct NetRaceLoad {
  std::string folder;             // the track's folder ("tracks/claypit")
  const int* lineup = nullptr;    // 160 codes: 1 this machine's rider, 5 a remote rider, 0 empty
  int64_t time_limit = 0;         // tics, 0 = none
  int laps = 0;
  int64_t start_tic = 0;          // the server's start tic
};

// What the client asks of the rest of the program. Every hook may be null.
struct NetGameHooks {
  void* context = nullptr;
  // The folder of the installed track the server names (exactly), "" none.
  std::string (*find_track)(void* context, const std::string& name) = nullptr;
  // Loads the announced race and gives the loaded track's digest; false
  // when no track could be loaded.
  bool (*load_race)(void* context, const NetRaceLoad& load, uint8_t digest[NET_DIGEST_SIZE]) = nullptr;
  // This machine's rider info text for a space of the given bytes.
  std::string (*rider_info)(void* context, size_t space) = nullptr;
  // The rider info changed mark is set and neither the Bike Setup screen
  // nor the choice list is open.
  bool (*info_update_due)(void* context) = nullptr;
  void (*info_update_clear)(void* context) = nullptr;  // the mark cleared
  // "no_arcade": the local riders lose arcade physics; true when the setup had it on.
  bool (*arcade_off)(void* context) = nullptr;
  // The connection was reset: the program is offline again.
  void (*went_offline)(void* context) = nullptr;
};

// The track script's side of sub-message 32.
struct NetScriptHooks {
  void* context = nullptr;
  void (*message)(void* context, const char* text) = nullptr;  // the server's message for the script
};

// The file being offered to the server.
struct NetTransfer {
  VfsFile* file = nullptr;        // open read stream, or none
  std::string end_text;           // "namefile " + the name; "" when nothing is offered
  bool ready = false;             // the server said "sendready" (kept across transfers and resets)
  double next_piece = 0;          // GameClock of the next piece
};

// Datagram counts, for the status line and the tests.
struct NetCounts {
  uint64_t received = 0;          // datagrams read
  uint64_t sent = 0;              // datagrams sent
  uint64_t dropped = 0;           // server datagrams dropped (bad length, state, slot, race id, held list)
  uint64_t lost = 0;              // dropped by the simulated loss
  uint64_t handled[256] = {};     // per kind: datagrams that passed the state guard and length check
};

struct NetClient {
  // --- the socket ---
  UdpSocket socket;               // the platform socket (unused with a fake)
  bool open = false;              // a socket is open
  UdpAddress server;              // where packets go
  NetIo io;                       // a fake socket, or none
  double now = 0;                 // GameClock of the call being made

  // --- the connection ---
  uint32_t slot = NET_NO_SLOT;    // connection slot from Welcome, 0..159; 160 = none
  uint32_t token = 0;             // server token from Welcome
  uint32_t race_id = 0;           // 0 before the first announcement
  uint32_t riding = NET_NO_SLOT;  // riding flag from Own entry: 160 = spectating
  uint32_t bike_ack = NET_NO_SLOT;  // highest slot whose Rider entry was taken, 160 = none
  int state = NET_STATE_CONTACTING;
  double last_send = 0;           // GameClock of the last handshake send, 0 = at the next tic
  uint32_t nonce = 0;             // chosen at each connection attempt
  bool has_password = false;      // --password given
  std::string password;
  uint32_t out_sequence = 0;      // next outgoing reliable sequence number
  uint32_t in_expected = 0;       // next incoming reliable sequence number due
  std::deque<NetOutgoing> queue;  // outgoing reliable packets, oldest first (only the first is on the wire)
  std::map<uint32_t, std::vector<uint8_t>> held;  // incoming reliable packets ahead of their turn, by number
  uint32_t server_tic_max = 0;    // the largest server tic received
  uint32_t server_tic = 0;        // the running estimate: on by a tic of real time every tic once known
  double server_fraction = 0;     // the part of a tic it has gone on by beyond server_tic

  // --- the race announced ---
  uint32_t time_limit = 0;        // tics
  uint32_t laps = 0;
  uint32_t start_tic = 0;
  uint8_t track_digest[NET_DIGEST_SIZE] = {};
  std::string track_name;         // as the server named it
  std::string track_folder;       // the installed track it names

  // --- per slot ---
  int lineup[NET_SLOTS] = {};            // network line-up: 0, 1 (ours) or 5 (remote)
  uint32_t state_tic[NET_SLOTS] = {};    // last accepted state tic
  uint32_t ping[NET_SLOTS] = {};         // ping in tics
  NetRiderInfo info[NET_SLOTS];          // each rider's bike, looks, number and name
  uint32_t sent_gates = 0;               // the local rider's gate count last reported

  // --- what the server's commands set ---
  bool no_arcade = false;                // arcade physics off until the reset
  double off_course_bias = NET_OFF_COURSE_BIAS;
  double off_course_scale = NET_OFF_COURSE_SCALE;
  int32_t knockout[NET_KNOCKOUTS] = {};  // tics, 0..460800
  int erosion = -1;                      // erosion setting, -1 = none given yet
  bool erosion_active = false;           // the server asked for ruts
  bool version_due = false;              // a version report is scheduled
  bool version_scrambled = false;        // ... as sub-message 30 (else a text command)
  int64_t version_time = 0;              // calendar second it goes at
  double keep_alive = NET_KEEP_ALIVE_FIRST;  // GameClock of the next spectator keep-alive

  // --- the connection's life ---
  std::string target;                    // connect target, "" none
  std::string redirect;                  // redirect address, "" none
  double redirect_time = 0;              // GameClock it is due, 0 = none pending or already due
  double fake_lag = 0;                   // simulated delay, s (0..1)
  int fake_loss = 0;                     // simulated loss, percent (0..100)
  std::vector<NetDelayed> delayed;       // the delay queue (allocated once, when first used)
  int delayed_count = 0;                 // entries filled
  std::mt19937 random;                   // the simulated loss's draws
  bool fixed_files_ok = true;            // the shape files match a known digest
  uint8_t fixed_digest[NET_DIGEST_SIZE] = {};  // their digest (sent as the client digest)
  NetTransfer transfer;
  NetCounts counts;
  double warned_at = -1;                 // GameClock of the last dropped-datagram log line

  // --- links ---
  RaceSession* race = nullptr;           // the race (histories, timing, erosion), or none
  DemoRecorder* recorder = nullptr;      // online events recorded, or none
  Vfs* vfs = nullptr;                    // "@outgoing/" files
  NetGameHooks game;
  NetScriptHooks script;
  // The calendar, whole seconds (the nonce and the version report); null: the system's.
  int64_t (*calendar)(void* context) = nullptr;
  void* calendar_context = nullptr;
  const char* program_version = "";      // in the version report
};

// --- the connection's life ---

// Everything back to its initial values: the socket closed, the queues and
// lists emptied, the per-slot tables cleared. A pending redirect whose time
// has come (time 0) becomes the connect target.
void net_reset(NetClient& c);
// The next tic connects to this address ("loamrun:" prefix removed).
void net_connect_to(NetClient& c, const std::string& address);
// A socket is open (connecting or connected).
bool net_socket_open(const NetClient& c);
// The per-tic connection step at GameClock now (before the simulation tic).
void net_tic_step(NetClient& c, double now);
// The Disconnect row: contacting, reset at once ("Disconnected"); otherwise
// leave (state 15) and wait for the server's Disconnect.
void net_request_disconnect(NetClient& c);
// One Disconnect, then the reset (a local race, a demo or a series starting).
void net_drop_connection(NetClient& c);
// The Request Restart row: while racing, asks the server for a restart.
void net_send_restart_request(NetClient& c);
// The factor the main loop multiplies a frame's step by while a socket is
// open, from the server tic estimate and the race's tic and start tic.
double net_clock_factor(const NetClient& c, int64_t tic, int64_t start_tic);
// No simulation tic may run: a socket is open and the server's tic is not known yet.
bool net_sim_held(const NetClient& c);
// The race overlay's ping line values: the connection slot's ping and how
// far the server's tic estimate is ahead of ours, milliseconds.
void net_ping_values(const NetClient& c, int64_t tic, int& ping_ms, int& offset_ms);
// The server name history: the name goes in front unless it is empty or
// already entry 0; the last entry falls out. Returns whether it changed.
bool net_push_server_name(std::string history[NET_SERVER_HISTORY], const std::string& name);

// --- receiving ---

// Drains the socket (through the simulated delay and loss when either is
// set) and dispatches every datagram.
void net_receive_all(NetClient& c);
// Dispatches one server datagram.
void net_dispatch(NetClient& c, const uint8_t* data, size_t length);
// A text command from the server (sub-message 24): its first word picks the row.
void net_text_command(NetClient& c, const char* text);
// Whether the dispatcher takes a server kind in a connection state (before
// the slot, race id and length checks).
bool net_kind_accepted(int state, uint8_t kind);

// --- sending ---

// The handshake packet of the current state (Contact, Client info, Track
// ack, Bike ack, Track loaded, Restart ack or Disconnect); nothing in state 11.
void net_send_handshake(NetClient& c);
// The racing sends of a tic in state 11: gate crossing report, Rider state
// (every 4th tic), spectator keep-alive, rider info update.
void net_racing_sends(NetClient& c);
// Sends the first reliable packet when its resend time has passed.
void net_reliable_step(NetClient& c);

// Reliable sub-messages, each in its own packet, cut to 480 bytes. Each
// shows "Not connected to server" and returns false without a socket.
bool net_send_chat(NetClient& c, const char* text, size_t length);
bool net_send_command(NetClient& c, const char* text, size_t length);
bool net_send_erosion(NetClient& c, const uint8_t* data, size_t length);
bool net_send_gate(NetClient& c, uint32_t gate, uint32_t tic);
// A track script's broadcast: "%d %.128s" with the race id. Sent only while
// racing, and dropped (false) while the reliable queue is long.
bool net_script_broadcast(NetClient& c, const char* message);
// Any sub-message (kind and body), for the above and the tests.
bool net_send_sub(NetClient& c, uint8_t sub, const uint8_t* body, size_t length);

// A compact state into a slot's state history: "add_state_to_history: slot
// out of range" for a slot outside 0..159; an entry of the same tic stays.
bool net_add_state_to_history(SimWorld& world, int slot, const CompactState& state, int64_t tic);

// --- the fixed files ---

// The digest of the seven collision shape files read as one stream (false
// when one cannot be read), and whether it is one the program knows.
bool net_fixed_files_digest(Vfs& vfs, uint8_t digest[NET_DIGEST_SIZE]);
bool net_fixed_digest_known(const uint8_t digest[NET_DIGEST_SIZE]);
// Both, into the client's record (at start-up).
void net_fixed_files_check(NetClient& c, Vfs& vfs);

// --- the file offered to the server ---

// The "sendfile" console command with the rest of its line.
void net_offer_file(NetClient& c, const char* name);
// The transfer's step of a tic.
void net_transfer_step(NetClient& c);
// The end of the program: one Disconnect when connected, the reset, and
// the file being offered closed.
void net_shutdown(NetClient& c);
