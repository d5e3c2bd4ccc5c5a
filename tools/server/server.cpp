/*
 * Keeps the table of client slots and turns each incoming datagram into a handler call.
 * server_receive handles Contact and Disconnect from any address itself. Other kinds go through
 * kind_rows only when slot, token and sending address match and the slot has reached the row's
 * phase. A slot moves from free to welcomed on a Contact, to joined on valid client info, then on
 * to entries and loaded as the client acknowledges track, bikes and load, while handlers pass race
 * work to other server_* functions. server_step, run after each batch of receives, frees stale
 * slots, starts a due restart, advances the race clock and resends, and server_wait tells the
 * caller how long it may sleep before that is needed.
 */
#include "server.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "server_internal.h"
#include "server_live.h"
#include "vfs/vfs.h"

namespace {

// The token alone is not enough: the slot must be in use and the packet must come from the address
// that took it.
bool has_token(const ServerClient& c, const UdpAddress& from, uint32_t token) {
  return c.phase != SERVER_FREE && c.address == from && c.token == token;
}

// A fresh token: never 0 (a client's "none").
uint32_t new_token(Server& s) {
  // Draws again until the value is non-zero.
  uint32_t t = 0;
  while (t == 0) t = uint32_t(s.random());
  return t;
}

void reset_client(ServerClient& c) {
  c = ServerClient{};
  // Every sent_tic entry starts at -1 rather than the 0 the default would give.
  std::fill(std::begin(c.sent_tic), std::end(c.sent_tic), -1);
}

// The slot a new address gets: the lowest free one that no rider of the
// race on uses (so that he can watch it), else the lowest free one; when
// every slot offered is taken, the oldest welcome that never showed its
// token gives way. -1 when the server is full.
int pick_slot(Server& s) {
  const ServerAnnounced* race = server_current(s);
  // taken counts used slots. quiet is the first free slot without a rider in the current race.
  // oldest is the earliest welcome older than a second.
  int taken = 0, first_free = -1, quiet = -1, oldest = -1;
  for (int i = 0; i < SERVER_SLOTS; ++i) {
    const ServerClient& c = s.clients[i];
    if (c.phase != SERVER_FREE) {
      ++taken;
      if (c.phase == SERVER_WELCOMED && s.now - c.since > 1 && (oldest < 0 || c.since < s.clients[oldest].since))
        oldest = i;
      continue;
    }
    if (first_free < 0) first_free = i;
    if (quiet < 0 && (!race || !race->rides[i])) quiet = i;
  }
  // Under max_clients a free slot is used. At the limit, or with no free slot, the oldest stale
  // welcome is reset and reused. Example: max_clients 4 with 4 taken and one welcomed 3 s ago,
  // that slot is reused even though others are free.
  if (taken < s.options.max_clients && first_free >= 0) return quiet >= 0 ? quiet : first_free;
  if (oldest >= 0) {
    reset_client(s.clients[oldest]);
    return oldest;
  }
  return -1;
}

void refuse(Server& s, const UdpAddress& to, std::string_view text) {
  uint8_t out[64];
  size_t n = net_write_refusal(text, out, sizeof out);
  if (n) server_send(s, to, out, n);
}

void on_contact(Server& s, const UdpAddress& from, const uint8_t* data, size_t length) {
  NetContact p;
  if (!net_read_contact(data, length, p)) {
    ++s.stats.dropped;
    return;
  }
  int slot = -1;
  // Looks for a slot this address already holds.
  for (int i = 0; i < SERVER_SLOTS && slot < 0; ++i)
    if (s.clients[i].phase != SERVER_FREE && s.clients[i].address == from) slot = i;
  if (slot >= 0 && s.clients[slot].phase != SERVER_WELCOMED) {
    // A slot that showed its token is not given up to a Contact: whoever
    // sends from its address without the token waits for it to fall silent.
    ++s.stats.dropped;
    return;
  }
  // Checked before a slot is picked, so a client of another version takes no slot.
  if (p.protocol != NET_CLIENT_PROTOCOL) {
    refuse(s, from, "Wrong client version");
    return;
  }
  if (slot < 0) {
    slot = pick_slot(s);
    if (slot < 0) {
      uint8_t full[1];
      // A one-byte "full" reply rather than a refusal text.
      server_send(s, from, full, net_write_server_kind(NET_S_SERVER_FULL, full, sizeof full));
      return;
    }
  }
  ServerClient& c = s.clients[slot];
  if (c.phase == SERVER_FREE || c.nonce != p.nonce) {
    // A new attempt: a new token (a repeated Contact of the same attempt
    // hears the same Welcome again).
    reset_client(c);
    c.phase = SERVER_WELCOMED;
    c.address = from;
    c.token = new_token(s);
    c.nonce = p.nonce;
    c.since = s.now;
  }
  // Refreshed on every Contact, repeated ones included.
  c.password_given = p.password_present != 0;
  c.heard = s.now;
  NetWelcome w;
  w.slot = uint32_t(slot);
  w.token = c.token;
  uint8_t out[16];
  size_t n = net_write_welcome(w, out, sizeof out);
  if (n) server_send(s, from, out, n);
}

// Every Disconnect is answered, whoever sends it: a client that lost its
// slot still hears that it may stop asking.
void on_disconnect(Server& s, const UdpAddress& from, const uint8_t* data, size_t length) {
  NetHeader h;
  if (!net_read_disconnect(data, length, h)) {
    ++s.stats.dropped;
    return;
  }
  // Only a matching token frees the slot; the Disconnect reply goes out either way.
  if (h.slot < SERVER_SLOTS && has_token(s.clients[h.slot], from, h.token))
    server_free_slot(s, int(h.slot), "left");
  uint8_t out[1];
  server_send(s, from, out, net_write_server_kind(NET_S_DISCONNECT, out, sizeof out));
}

void on_client_info(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientInfo p;
  if (!net_read_client_info(data, length, p)) {
    ++s.stats.dropped;
    return;
  }
  ServerClient& c = s.clients[slot];
  if (c.phase == SERVER_JOINED && c.race_id == 0) {
    // His announcement went astray: he asks again.
    const ServerAnnounced* race = server_current(s);
    // Re-announces only when a current race exists and no restart is pending.
    if (race && s.restart_at == 0) server_send_announce(s, slot, *race);
    return;
  }
  // Only a welcomed slot gets past here; info from later phases is ignored.
  if (c.phase != SERVER_WELCOMED) return;
  // With a server password, the Contact must have said one is present. The word must also equal
  // net_password_word of the password and this slot's token. A refusal resets the slot, so the
  // client must contact again and gets a new token.
  if (!s.options.password.empty() &&
      (!c.password_given || p.password_word != net_password_word(s.options.password, c.token))) {
    server_log(s, "%s: wrong password", udp_address_text(c.address).c_str());
    refuse(s, c.address, "Wrong password");
    reset_client(c);
    return;
  }
  std::string text = net_text(p.info);
  // Cut to SERVER_INFO_MAX before parsing.
  if (text.size() > SERVER_INFO_MAX) text.resize(SERVER_INFO_MAX);
  c.info_text = text;
  c.info = NetRiderInfo{};
  net_info_parse(text, c.info);
  c.phase = SERVER_JOINED;
  // 0 marks that no announcement has been acknowledged yet, which the repeated-info branch above
  // tests.
  c.race_id = 0;
  server_log(s, "slot %d joined from %s: %s", slot, udp_address_text(c.address).c_str(),
             server_rider_name(s, slot).c_str());
  server_join(s, slot);
}

void on_track_ack(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientWord p;
  if (!net_read_client_word(data, length, p)) return;
  // Acks for race ids the server never announced are ignored.
  const ServerAnnounced* race = server_announced(s, p.value);
  if (!race) return;
  ServerClient& c = s.clients[slot];
  c.phase = SERVER_ENTRIES;
  c.race_id = p.value;
  server_send_entries(s, slot, *race, -1);
}

void on_bike_ack(Server& s, int slot, const uint8_t* data, size_t length) {
  NetBikeAck p;
  if (!net_read_bike_ack(data, length, p)) return;
  const ServerAnnounced* race = server_announced(s, p.race_id);
  if (!race) return;
  ServerClient& c = s.clients[slot];
  c.phase = SERVER_ENTRIES;
  c.race_id = p.race_id;
  // An index out of range becomes -1, as a track ack passes.
  server_send_entries(s, slot, *race, p.index >= SERVER_SLOTS ? -1 : int(p.index));
}

void on_track_loaded(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientWord p;
  if (!net_read_client_word(data, length, p)) return;
  ServerClient& c = s.clients[slot];
  // A load report for another race, or while no race runs, is ignored. If the id is an announced
  // one, the client is nudged to restart.
  if (s.state != SERVER_RUNNING || p.value != s.race_id) {
    if (server_announced(s, p.value)) server_nudge_restart(s, slot);
    return;
  }
  c.race_id = p.value;
  // The phase is only raised, so a client already past LOADED keeps its phase.
  if (c.phase < SERVER_LOADED) c.phase = SERVER_LOADED;
  server_client_loaded(s, slot);
  // Answers with the race clock so the client can align its tic.
  NetRaceClock clock;
  clock.race_id = s.race_id;
  clock.server_tic = uint32_t(server_race_tic(s.race));
  uint8_t out[16];
  size_t n = net_write_race_clock(clock, out, sizeof out);
  if (n) server_send_slot(s, slot, out, n);
}

void on_rider_state(Server& s, int slot, const uint8_t* data, size_t length) {
  NetRiderState p;
  if (!net_read_rider_state(data, length, p)) return;
  // Same rule as the load report: states for another race only bring a restart nudge, when that
  // race is known.
  if (s.state != SERVER_RUNNING || p.race_id != s.race_id) {
    if (server_announced(s, p.race_id)) server_nudge_restart(s, slot);
    return;
  }
  server_take_state(s, slot, p);
}

void on_restart_request(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientWord p;
  if (net_read_client_word(data, length, p)) server_restart_request(s, slot);
}

void on_restart_ack(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientWord p;
  if (!net_read_client_word(data, length, p)) return;
  ServerClient& c = s.clients[slot];
  const ServerAnnounced* race = server_announced(s, p.value);
  if (!race) {
    // He waits for a race the server no longer knows: he would wait for
    // ever, so he is let go.
    if (c.race_id != p.value && c.phase >= SERVER_LOADED) {
      server_log(s, "slot %d waits for race %u, which is gone", slot, p.value);
      uint8_t out[1];
      server_send_slot(s, slot, out, net_write_server_kind(NET_S_DISCONNECT, out, sizeof out));
      server_free_slot(s, slot, "was let go");
    }
    return;
  }
  // An ack for a known race puts him back to joined and resends the announce, so the track
  // handshake runs again.
  c.phase = SERVER_JOINED;
  c.race_id = p.value;
  server_send_announce(s, slot, *race);
}

void on_reliable(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientReliable p;
  if (!net_read_client_reliable(data, length, p)) return;
  server_reliable_in(s, slot, p.sequence, p.sub, p.body);
}

void on_reliable_ack(Server& s, int slot, const uint8_t* data, size_t length) {
  NetClientWord p;
  if (net_read_client_word(data, length, p)) server_reliable_acked(s, slot, p.value);
}

// The client packets that carry a slot and its token, with what each needs:
// the least phase the slot must have reached.
struct KindRow {
  uint8_t kind;
  int phase;
  void (*handle)(Server& s, int slot, const uint8_t* data, size_t length);
};

// Searched linearly by server_receive, keeping the last matching row. Client info is the only kind
// accepted before SERVER_JOINED.
const KindRow kind_rows[] = {
    {NET_C_CLIENT_INFO, SERVER_WELCOMED, on_client_info},
    {NET_C_TRACK_ACK, SERVER_JOINED, on_track_ack},
    {NET_C_BIKE_ACK, SERVER_JOINED, on_bike_ack},
    {NET_C_TRACK_LOADED, SERVER_JOINED, on_track_loaded},
    {NET_C_RIDER_STATE, SERVER_JOINED, on_rider_state},
    {NET_C_RESTART_REQUEST, SERVER_JOINED, on_restart_request},
    {NET_C_RESTART_ACK, SERVER_JOINED, on_restart_ack},
    {NET_C_RELIABLE, SERVER_JOINED, on_reliable},
    {NET_C_RELIABLE_ACK, SERVER_JOINED, on_reliable_ack},
};

void log_line(Server& s, const char* text) {
  if (s.io.log) s.io.log(s.io.context, text);
}

}  // namespace

// --- Sending --------------------------------------------------------------------

void server_send(Server& s, const UdpAddress& to, const uint8_t* data, size_t length) {
  // A writer that failed returns 0; nothing is counted or sent.
  if (length == 0) return;
  ++s.stats.packets_out;
  s.stats.bytes_out += length;
  if (s.io.send) s.io.send(s.io.context, to, data, length);
}

void server_send_slot(Server& s, int slot, const uint8_t* data, size_t length) {
  // Out-of-range or free slots are skipped silently.
  if (slot < 0 || slot >= SERVER_SLOTS || s.clients[slot].phase == SERVER_FREE) return;
  server_send(s, s.clients[slot].address, data, length);
}

void server_send_word(Server& s, int slot, uint8_t kind, uint32_t value) {
  uint8_t out[8];
  size_t n = net_write_server_word(kind, value, out, sizeof out);
  if (n) server_send_slot(s, slot, out, n);
}

bool server_joined(const Server& s, int slot) {
  return slot >= 0 && slot < SERVER_SLOTS && s.clients[slot].phase >= SERVER_JOINED;
}

void server_free_slot(Server& s, int slot, const char* why) {
  if (slot < 0 || slot >= SERVER_SLOTS || s.clients[slot].phase == SERVER_FREE) return;
  // Joined slots are logged; welcomes that never joined go silently.
  if (s.clients[slot].phase >= SERVER_JOINED)
    server_log(s, "slot %d (%s) %s", slot, server_rider_name(s, slot).c_str(), why);
  reset_client(s.clients[slot]);
  // Only joined slots count, so welcomed clients alone do not keep a race alive.
  if (server_client_count(s) > 0) return;
  // Nobody is left to race: the race stops until someone comes.
  if (s.state == SERVER_RUNNING) server_log(s, "race %u stopped: no clients", s.race_id);
  server_race_end(s.race);
  s.state = SERVER_IDLE;
  s.restart_at = 0;
}

int server_client_count(const Server& s) {
  int n = 0;
  for (const ServerClient& c : s.clients) n += c.phase >= SERVER_JOINED;
  return n;
}

// --- The server -------------------------------------------------------------------

void server_log(Server& s, const char* format, ...) {
  if (!s.io.log) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  // Lines longer than the buffer are cut by vsnprintf.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log_line(s, line);
}

void server_init(Server& s, const ServerOptions& options, const ServerIo& io, double now) {
  s.options = options;
  // start_delay is at least 10 s, max_clients 1..SERVER_SLOTS and robots 0..SERVER_SLOTS.
  s.options.start_delay = std::max(s.options.start_delay, 10.0);
  s.options.max_clients = std::clamp(s.options.max_clients, 1, int(SERVER_SLOTS));
  s.options.robots = std::clamp(s.options.robots, 0, int(SERVER_SLOTS));
  s.io = io;
  s.now = now;
  // Seed 0 takes a random seed.
  s.random.seed(options.seed ? options.seed : std::random_device{}());
  for (ServerClient& c : s.clients) reset_client(c);
  s.rotation.clear();
  s.status_at = now + SERVER_STATUS_SECONDS;
  // Baseline so the first status line reports counts since start.
  s.stats_then = s.stats;
}

bool server_open(Server& s, const ServerOptions& options, const ServerIo& io, double now) {
  server_init(s, options, io, now);
  if (!server_race_open(s.race, true)) {
    server_log(s, "Can't create the race world");
    return false;
  }
  s.rotation.clear();
  // Named tracks that are not found are logged and left out.
  for (const std::string& t : s.options.tracks) {
    std::string folder = server_race_find_track(s.race, t);
    if (folder.empty())
      server_log(s, "No track '%s': left out of the rotation", t.c_str());
    else
      s.rotation.push_back(folder);
  }
  // With no tracks named, the first track the race world knows is raced.
  if (s.options.tracks.empty() && !s.race.sim.tracks.tracks.empty())
    s.rotation.push_back(s.race.sim.tracks.tracks[0].folder);
  if (s.rotation.empty()) {
    server_log(s, "No track to race on");
    server_race_close(s.race);
    return false;
  }
  if (!s.options.no_db) {
    // The default database sits in the first VFS search folder.
    s.db_path = s.options.db.empty() ? std::string(vfs_search_folder(s.race.sim.vfs, 0)) + "lr-server.db" : s.options.db;
    vfs_make_parents(s.db_path.c_str());
    std::string error;
    if (!store_open(s.store, s.db_path, &error)) {
      server_log(s, "%s", error.c_str());
      server_race_close(s.race);
      return false;
    }
    server_log(s, "results history: %s", s.db_path.c_str());
  }
  std::string list;
  for (const std::string& t : s.rotation) list += (list.empty() ? "" : ", ") + t;
  // Race length in tics at 128 per second, as server_wait uses: 5 minutes gives 38400.
  server_log(s, "serving on port %d: %s, %s, %d robots%s", s.options.port, list.c_str(),
             race_length_text(int64_t(std::llround(s.options.minutes * 60 * 128)), s.options.laps).c_str(),
             s.options.robots, s.options.password.empty() ? "" : ", password required");
  return true;
}

void server_close(Server& s) {
  uint8_t out[1];
  size_t n = net_write_server_kind(NET_S_DISCONNECT, out, sizeof out);
  for (int slot = 0; slot < SERVER_SLOTS; ++slot)
    if (s.clients[slot].phase >= SERVER_JOINED) server_send_slot(s, slot, out, n);
  server_race_close(s.race);
  store_close(s.store);
  for (ServerClient& c : s.clients) reset_client(c);
  s.state = SERVER_IDLE;
  server_live_update(s, true);
}

void server_receive(Server& s, const UdpAddress& from, const uint8_t* data, size_t length, double now) {
  s.now = now;
  ++s.stats.packets_in;
  s.stats.bytes_in += length;
  // Empty packets are counted in and as dropped.
  if (!data || length == 0) {
    ++s.stats.dropped;
    return;
  }
  uint8_t kind = data[0];
  // Contact and Disconnect carry no token check here; their handlers do their own.
  if (kind == NET_C_CONTACT) return on_contact(s, from, data, length);
  if (kind == NET_C_DISCONNECT) return on_disconnect(s, from, data, length);
  const KindRow* row = nullptr;
  for (const KindRow& r : kind_rows)
    if (r.kind == kind) row = &r;
  NetHeader h;
  // Dropped when the kind has no row, the packet is short, the header fails, the slot is out of
  // range, the token or address is wrong, or the slot's phase is below the row's.
  if (!row || length < net_client_min_length(kind) || !net_read_header(data, length, h) || h.slot >= SERVER_SLOTS ||
      !has_token(s.clients[h.slot], from, h.token) || s.clients[h.slot].phase < row->phase) {
    ++s.stats.dropped;
    return;
  }
  int slot = int(h.slot);
  // Updated only for accepted packets; server_step's silence timeout reads it.
  s.clients[slot].heard = now;
  row->handle(s, slot, data, length);
}

void server_step(Server& s, double now) {
  s.now = now;
  for (int slot = 0; slot < SERVER_SLOTS; ++slot) {
    const ServerClient& c = s.clients[slot];
    // A welcome not followed by client info within SERVER_WELCOME_SECONDS is freed. The empty
    // reason is not logged, since the slot never joined.
    if (c.phase == SERVER_WELCOMED && now - c.since > SERVER_WELCOME_SECONDS) server_free_slot(s, slot, "");
    if (c.phase >= SERVER_JOINED && now - c.heard > SERVER_SILENT_SECONDS) server_free_slot(s, slot, "timed out");
  }
  if (s.restart_at > 0 && now >= s.restart_at) server_start_race(s);
  if (s.state == SERVER_RUNNING) server_race_clock(s);
  server_live_update(s, false);
  for (int slot = 0; slot < SERVER_SLOTS; ++slot) {
    // Reliables go to joined slots; bike entries are resent only to slots still in ENTRIES.
    if (s.clients[slot].phase >= SERVER_JOINED) server_reliable_send(s, slot);
    if (s.clients[slot].phase == SERVER_ENTRIES) server_entries_resend(s, slot);
  }
  if (now >= s.status_at) {
    // Counts the real interval: with period P and a step 0.4 s late, seconds is P + 0.4.
    double seconds = SERVER_STATUS_SECONDS + (now - s.status_at);
    s.status_at = now + SERVER_STATUS_SECONDS;
    server_log(s, "%s", server_status(s, seconds).c_str());
  }
}

double server_wait(const Server& s, double now) {
  // Never more than a second.
  double wait = std::min(1.0, s.status_at - now);
  if (s.state == SERVER_RUNNING) {
    // The next race tic is due at epoch + (tic + 1) / 128: epoch 50 at tic 255 gives 52.0.
    double next = s.epoch + double(server_race_tic(s.race) + 1) / 128;
    wait = std::min(wait, next - now);
  }
  if (s.restart_at > 0) wait = std::min(wait, s.restart_at - now);
  for (const ServerClient& c : s.clients) {
    if (c.phase < SERVER_JOINED) continue;
    if (c.phase == SERVER_ENTRIES && c.entries_sent >= 0) wait = std::min(wait, c.entries_sent + SERVER_ENTRY_RESEND - now);
    // Only the first SERVER_WINDOW queued reliables have resend times worth waking for.
    for (size_t i = 0; i < c.queue.size() && i < SERVER_WINDOW; ++i) wait = std::min(wait, c.queue[i].resend - now);
  }
  // An overdue deadline gives 0, not a negative wait.
  return std::max(0.0, wait);
}

// Counts since the previous call, with budget drops added to dropped. It then copies the stats
// into stats_then, so each call resets the interval.
std::string server_status(Server& s, double seconds) {
  const ServerStats& a = s.stats;
  ServerStats& b = s.stats_then;
  double t = std::max(seconds, 1e-3);
  char line[256];
  snprintf(line, sizeof line, "clients %d, packets in %llu out %llu, bytes/s in %.0f out %.0f, dropped %llu",
           server_client_count(s), (unsigned long long)(a.packets_in - b.packets_in),
           (unsigned long long)(a.packets_out - b.packets_out), double(a.bytes_in - b.bytes_in) / t,
           double(a.bytes_out - b.bytes_out) / t,
           (unsigned long long)(a.dropped + a.dropped_budget - b.dropped - b.dropped_budget));
  b = a;
  return line;
}

bool server_file_name_ok(const std::string& name) {
  // Needs 1..SERVER_FILE_NAME_MAX ASCII letters, digits, underscores or dots, and no leading dot:
  // "a..b" passes, ".x" fails.
  if (name.empty() || name.size() > SERVER_FILE_NAME_MAX || name[0] == '.') return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.';
    if (!ok) return false;
  }
  return true;
}
