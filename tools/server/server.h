// lr-server's race server: one process and one thread serving up to 160
// clients over UDP. This record holds everything between datagrams: the
// connection slots with their addresses and tokens, the race schedule on
// the server's own clock, the reliable channel to and from every client,
// received files and the counters of the status line. Datagrams come in
// through server_receive and go out through a send hook; time comes in as
// seconds on a monotonic clock with every call. So the whole server runs
// in-process under a test with a fake clock and a fake socket, and
// lr_server.cpp only adds the socket, the signals and the loop.
//
// What a client learns of the race goes out only to the address that holds
// its slot and has shown the slot's token: before that an address hears
// nothing but the small handshake answers (Welcome, Server full, a short
// Refusal, Disconnect), none longer than what it sent, and a slot that is
// silent for 30 s is freed, so the server never streams at an address that
// did not ask for it.
#pragma once
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bike/compact_state.h"
#include "net/net_packet.h"
#include "net/net_rider_info.h"
#include "platform/udp.h"
#include "server_race.h"
#include "server_store.h"

struct LiveBoard;

enum {
  SERVER_SLOTS = 160,
  SERVER_WINDOW = 32,             // reliable packets in flight to one client
  SERVER_QUEUE_MAX = 1024,        // reliable packets queued for one client before it is dropped as lost
  SERVER_HELD_MAX = 63,           // reliable packets held from one client ahead of their turn
  SERVER_RACES_KEPT = 16,         // announced races a late client may still be on
  SERVER_INFO_MAX = 981,          // characters of a rider info text kept
  SERVER_CHAT_MAX = 255,          // characters of a chat line relayed (name included)
  SERVER_STATE_DATAGRAMS = 2,     // Rider states datagrams to one client per round (21 records each)
  SERVER_STATE_ROUND_TICS = 4,    // tics between rounds of Rider states
  SERVER_ENTRY_COPIES = 2,        // each Rider entry (and the Own entry) goes out this many times in a row
  SERVER_EROSION_BACKLOG = 8192,  // erosion packets of a race kept for clients that load late
  SERVER_FILE_MAX = 16 * 1024 * 1024,  // bytes of one received file
  SERVER_FILE_NAME_MAX = 200,     // characters of a received file's name
};

constexpr double SERVER_SILENT_SECONDS = 30;    // a client heard of by nothing longer loses his slot
constexpr double SERVER_WELCOME_SECONDS = 10;   // a welcomed address must show its token within this
constexpr double SERVER_RESEND_SECONDS = 0.5;   // reliable resend interval
constexpr double SERVER_ENTRY_RESEND = 0.3;     // an entry not acknowledged goes again
constexpr double SERVER_STATUS_SECONDS = 10;    // status line interval
constexpr double SERVER_JOIN_WAIT = 1;          // joins this close together share one restart
constexpr double SERVER_RELAY_RATE = 40;        // relayed sub-messages a client may cause per second
constexpr double SERVER_RELAY_BURST = 200;      // ... and at once

// Everything the command line sets.
struct ServerOptions {
  int port = NET_DEFAULT_PORT;       // UDP port
  std::vector<std::string> tracks;   // the rotation (folders or names); empty: the first track
  int laps = 3;                      // laps (after the minutes when both are set)
  double minutes = 0;                // time limit
  int robots = 0;                    // robots on the grid (as far as the slots go)
  int skill = 2;                     // robot skill 0..2
  std::string password;              // "" = none
  int erosion = 1024;                // erosion strength sent in "erode", 1024 per unit
  bool no_arcade = false;            // "no_arcade" is sent to every client
  std::string results_dir = "results";   // a results file per race goes here; "" none
  std::string files_dir = "received";    // received files go here; "" refuses them
  int64_t files_max = 256ll << 20;   // bytes of received files kept in all
  double start_delay = 10;           // seconds from an announcement to its gate drop (at least 10)
  double after_race = 30;            // seconds from the last finish to the next race
  double finish_wait = 120;          // seconds after the winner's finish at which the results stand anyway
  int max_clients = SERVER_SLOTS;    // connection slots offered
  unsigned seed = 0;                 // tokens and races; 0 draws one
  std::string db;                    // the results history; "" lr-server.db in the home folder
  bool no_db = false;                // keep no history
  int http_port = 0;                 // the live timing and results pages; 0 none
  bool http_public = false;          // the pages on every address (else loopback only)
  double clock_rate = 1;             // the race clock runs this many times as fast as the wall's
  bool quiet = false;                // no log lines on standard output
  bool debug = false;                // more log lines: every rut a client cuts, every crossing he reports
};

// Where a client stands, as the server sees it from what he last sent.
enum ServerPhase {
  SERVER_FREE = 0,      // the slot is free
  SERVER_WELCOMED = 1,  // Welcome sent; his token not yet shown
  SERVER_JOINED = 2,    // his rider info taken; waiting for a race announcement
  SERVER_ENTRIES = 3,   // taking the riders of an announced race
  SERVER_LOADED = 4,    // the track is loaded
  SERVER_RACING = 5,    // racing (or watching)
};

// One reliable packet on its way to a client.
struct ServerOutgoing {
  uint32_t sequence = 0;
  double resend = 0;              // clock seconds of the next send; 0 = not sent yet
  std::vector<uint8_t> bytes;     // the whole datagram
};

// One reliable packet from a client held until its turn.
struct ServerHeld {
  uint32_t sequence = 0;
  uint8_t sub = 0;
  std::vector<uint8_t> body;
};

// A file a client is sending.
struct ServerFileIn {
  bool open = false;              // "sendready" was sent; pieces are taken
  std::vector<uint8_t> bytes;     // received so far
};

struct ServerClient {
  int phase = SERVER_FREE;        // ServerPhase
  UdpAddress address;             // the one address packets of this slot are taken from
  uint32_t token = 0;             // shown with every packet
  uint32_t nonce = 0;             // of the Contact that was welcomed
  bool password_given = false;    // Contact said a password word follows
  double heard = 0;               // clock seconds of the last packet taken
  double since = 0;               // clock seconds of the Welcome
  std::string info_text;          // rider info text as received (cut to SERVER_INFO_MAX)
  NetRiderInfo info;              // the same, read
  uint32_t race_id = 0;           // the race he last named (0 none)
  uint32_t setup_race = 0;        // the race whose commands and crossings were queued for him
  bool restart_wanted = false;    // asked for a restart in this race
  double restart_sent = -1;       // when a Restart last went to him
  // Reliable channel.
  uint32_t next_sequence = 0;     // of the next packet queued for him
  std::deque<ServerOutgoing> queue;
  uint32_t expected = 0;          // the sequence number taken next from him
  std::vector<ServerHeld> held;   // ahead of their turn, by sequence
  double relay_budget = SERVER_RELAY_BURST;  // sub-messages he may still have relayed
  double budget_at = 0;           // clock seconds the budget was last refilled
  uint32_t entries_race = 0;      // the race whose entries he is taking (0 none)
  int entries_acked = -1;         // the highest slot he acknowledged (-1 none)
  double entries_sent = -1;       // when his next entry last went out
  // Racing.
  uint32_t echo_tic = 0;          // his newest local tic, echoed for his ping (0 none)
  int ping = 0;                   // tics, from the server tic he last saw
  int64_t state_tic = -1;         // tic of his newest state (-1 none)
  CompactState state = {};        // his newest state
  int64_t sent_tic[SERVER_SLOTS] = {};  // newest state tic sent to him per slot (-1 none)
  int rotation = 0;               // slot the next round of states starts from
  size_t erosion_sent = 0;        // the race's erosion packets queued for him so far
  ServerFileIn file;
};

// One announced race, kept while clients may still be on it.
struct ServerAnnounced {
  uint32_t id = 0;
  std::string track;                    // folder, as announced
  uint8_t digest[NET_DIGEST_SIZE] = {};
  int64_t time_limit = 0;               // tics
  int laps = 0;
  int64_t start_tic = 0;
  bool rides[SERVER_SLOTS] = {};        // slots with a rider
  std::vector<std::string> info;        // rider info text per slot (160, "" for none)
};

// Counters for the status line and the tests.
struct ServerStats {
  uint64_t packets_in = 0, packets_out = 0;
  uint64_t bytes_in = 0, bytes_out = 0;
  uint64_t dropped = 0;          // datagrams refused: short, unknown, wrong slot, token or address
  uint64_t dropped_budget = 0;   // sub-messages not relayed: over the sender's budget
  uint64_t races = 0;            // races announced
  uint64_t results = 0;          // results files written
  uint64_t files = 0;            // files received
};

// How datagrams leave and log lines go out; both may be null.
struct ServerIo {
  void* context = nullptr;
  void (*send)(void* context, const UdpAddress& to, const uint8_t* data, size_t length) = nullptr;
  void (*log)(void* context, const char* line) = nullptr;
};

enum ServerRaceState {
  SERVER_IDLE = 0,     // no race (nobody to race)
  SERVER_RUNNING = 1,  // a race is announced and runs on the clock
};

struct Server {
  ServerOptions options;
  ServerIo io;
  std::mt19937 random;                  // tokens and race seeds
  ServerClient clients[SERVER_SLOTS];
  ServerRace race;                      // the track and the riders
  int state = SERVER_IDLE;              // ServerRaceState
  uint32_t race_id = 0;                 // of the race on (0 before the first)
  std::deque<ServerAnnounced> announced;  // newest last
  double epoch = 0;                     // clock seconds of the race's tic 0
  double restart_at = 0;                // a new race is due then (0 none)
  bool advance_track = false;           // the due race moves on in the rotation
  size_t track_index = 0;               // in the rotation
  std::vector<std::string> rotation;    // track folders
  double finished_at = -1;              // when the results became final (-1 not yet)
  double leader_seen = -1;              // when the leader was first seen finished (-1 not yet)
  std::vector<std::vector<uint8_t>> erosion;  // the race's erosion packets (race id excluded)
  int64_t files_kept = 0;               // bytes of received files written
  double now = 0;                       // clock seconds of the call being served
  double status_at = 0;                 // next status line
  ServerStats stats;
  ServerStats stats_then;               // at the last status line
  std::vector<ServerCrossing> crossings;  // scratch
  Store store;                          // the results history (closed: none kept)
  std::string db_path;                  // its file, for the pages' own connections
  LiveBoard* live = nullptr;            // the live timing board the pages read (none: not published)
  double live_at = 0;                   // next publication
  uint64_t live_sequence = 0;           // of the last one
};

// Opens the race world, the track list and the results history, and checks
// the rotation. False (with a log line) when no track of the rotation can be
// found or the history cannot be opened.
bool server_open(Server& s, const ServerOptions& options, const ServerIo& io, double now);
// What server_open does but the race world: options, hooks, slots and clock.
// A server left so (no rotation) answers the handshake and goes no further.
void server_init(Server& s, const ServerOptions& options, const ServerIo& io, double now);
// Tells every client the server goes (Disconnect) and releases everything.
void server_close(Server& s);
// One datagram from an address.
void server_receive(Server& s, const UdpAddress& from, const uint8_t* data, size_t length, double now);
// Everything the clock moves: races, resends, time-outs, the status line.
void server_step(Server& s, double now);
// Clock seconds until the server next has something to do (at most 1 s).
double server_wait(const Server& s, double now);

// The status line: "clients %d, packets in %llu out %llu, bytes/s in %.0f out %.0f, dropped %llu".
std::string server_status(Server& s, double seconds);
// Clients holding a slot past the Welcome.
int server_client_count(const Server& s);
// One log line (a line feed is added).
void server_log(Server& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a received file's name keeps the rule of the client's "sendfile":
// letters, digits, "_" and "."; not empty, not beginning with "." and at most
// SERVER_FILE_NAME_MAX characters.
bool server_file_name_ok(const std::string& name);
