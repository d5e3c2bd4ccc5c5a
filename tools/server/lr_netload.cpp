// lr-netload: loads a race server with simulated clients. Each client has a
// socket of its own, goes through the handshake, loads nothing, and once
// racing sends the states of a rider recorded in a demo at the real rate
// (every fourth tic), acknowledging what the server sends reliably and
// answering restarts. At the end it prints what went each way.
//
// This is a test tool with a plain handshake of its own, not the game's
// connection: it keeps to the packets and nothing more.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "net/net_packet.h"
#include "net/net_rider_info.h"
#include "platform/clock.h"
#include "platform/tic.h"
#include "platform/udp.h"
#include "platform/usage.h"
#include "vfs/vfs.h"

namespace {

// Set only by on_signal. The main loop checks it on each pass, so SIGINT or SIGTERM ends the run
// after the current tic, and the disconnects and totals still follow.
volatile std::sig_atomic_t stop_signal = 0;
void on_signal(int signal) { stop_signal = signal; }

// Command-line settings start from these defaults and are filled by parse. Only clients (1..1000)
// and seconds (not negative) are range-checked.
struct Options {
  int clients = 1;
  std::string server = "127.0.0.1";
  std::string demo = "demos/claypit_robots.lrdemo";
  std::string password;
  double seconds = 60;  // 0: until a signal
  bool quiet = false;
};

// One recorded rider: his states in tic order.
struct Recording {
  // The two vectors are parallel: tics[i] is when states[i] was recorded. read_demo keeps tics
  // strictly increasing, which the binary search in state_at relies on.
  std::vector<uint32_t> tics;
  std::vector<CompactState> states;
};

// Phases follow the handshake in this order up to RACING. PENDING follows a restart and waits for
// the new race's announce. GONE follows a disconnect or refusal, after which the client sends
// nothing more.
enum Phase { CONTACTING, WELCOMED, ANNOUNCED, ENTRIES, LOADED, RACING, PENDING, GONE };

// Each client owns its socket, so the server hears every simulated client from an address of its
// own.
struct Client {
  UdpSocket socket;
  int phase = CONTACTING;
  uint32_t nonce = 0;
  // Both come from the Welcome. Every packet after the Contact carries them in its header.
  uint32_t slot = NET_NO_SLOT, token = 0;
  uint32_t race_id = 0;
  // Highest rider-entry index heard so far; the ENTRIES phase acknowledges it.
  uint32_t bike_index = NET_NO_SLOT;
  // The value of the client's own entry. While it stays NET_NO_SLOT, a racing client sends no
  // states.
  uint32_t riding = NET_NO_SLOT;
  uint32_t server_max = 0;   // largest server tic heard
  // Starts at the first server tic heard and grows by one per client_tic. It is pulled up whenever
  // a later server tic arrives, so it never falls behind server_max.
  int64_t tic = 0;           // local tic, following the server's
  // Reset to -10 whenever the phase changes, so the next client_tic sends the new phase's packet
  // without waiting out the second.
  double last_send = -10;    // handshake resends, once a second
  uint32_t expected = 0;     // reliable sequence expected from the server
  uint32_t echo = 0;         // a client tic the server echoed
  const Recording* ride = nullptr;
  // Counters.
  uint64_t states_sent = 0, records_in = 0, reliable_in = 0;
};

// Summed over all clients. Incoming counts include every datagram read, even ones not from the
// server.
struct Totals {
  uint64_t packets_out = 0, bytes_out = 0, packets_in = 0, bytes_in = 0;
};

const char usage_text[] =
    "usage: lr-netload --clients N --server HOST[:PORT] [--demo FILE] [--seconds S] [--password P] [--quiet]\n"
    "  Connects N simulated clients (1..1000) to a race server; each races the states of a rider\n"
    "  recorded in the demo (a file, or a game-data name; default demos/claypit_robots.lrdemo)\n"
    "  for S seconds (default 60, 0 until Ctrl-C) and the totals are printed. It ends with status 0\n"
    "  when every client raced, 1 when it could not start, 3 when some clients never raced.\n"
    "  --help, -h   this text\n";

// Value options take the next argument and skip it. An unknown word, or a value option in last
// place, fails with problem naming it. atoi and atof give 0 on non-numbers, so "--clients x" fails
// the range check and "--seconds x" means run until a signal.
bool parse(int argc, char** argv, Options& o, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--clients" && v) {
      o.clients = atoi(v);
      ++i;
    } else if (a == "--server" && v) {
      o.server = v;
      ++i;
    } else if (a == "--demo" && v) {
      o.demo = v;
      ++i;
    } else if (a == "--password" && v) {
      o.password = v;
      ++i;
    } else if (a == "--seconds" && v) {
      o.seconds = atof(v);
      ++i;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else {
      problem = "bad option, or an option without its value: '" + a + "'";
      return false;
    }
  }
  // Set before the check even on success; the caller reads problem only when false is returned.
  problem = "--clients must be 1..1000 and --seconds not negative";
  return o.clients >= 1 && o.clients <= 1000 && o.seconds >= 0;
}

// Every rider's states of a version-6 demo.
bool read_demo(const std::string& name, std::vector<Recording>& out) {
  Vfs vfs;
  DemoReader r;
  std::string why;
  if (!demo_open(r, vfs, name, &why)) {
    fprintf(stderr, "lr-netload: can't read %s: %s\n", name.c_str(), why.c_str());
    return false;
  }
  // One Recording per rider of the header, indexed by the ordinal in each entry's first byte.
  out.assign(r.header.riders.size(), Recording{});
  DemoBlock b;
  while (demo_block_next(r, b) == 1) {
    if (b.type != DEMO_BLOCK_STATES) continue;
    // Fixed-size entries: byte 0 is the rider ordinal, bytes 1..4 the tic, and then the state
    // bytes. A trailing partial entry is skipped.
    for (size_t at = 0; at + DEMO_ENTRY_SIZE <= r.payload.size(); at += DEMO_ENTRY_SIZE) {
      size_t ordinal = r.payload[at];
      if (ordinal >= out.size()) continue;
      Recording& rec = out[ordinal];
      uint32_t tic = demo_get_u32(&r.payload[at + 1]);
      // A repeated or earlier tic for the same rider is dropped and the first one kept, so tics
      // stay strictly increasing.
      if (!rec.tics.empty() && tic <= rec.tics.back()) continue;
      CompactState s;
      memcpy(s.bytes, &r.payload[at + 5], COMPACT_STATE_SIZE);
      rec.tics.push_back(tic);
      rec.states.push_back(s);
    }
  }
  demo_close(r);
  vfs_shutdown(vfs);
  // Riders with no states are removed, so each Recording left has at least one state, as
  // state_at's front() and back() need. The count may shrink, which main's modulo assignment
  // absorbs.
  out.erase(std::remove_if(out.begin(), out.end(), [](const Recording& x) { return x.states.empty(); }), out.end());
  if (out.empty()) fprintf(stderr, "lr-netload: %s holds no states\n", name.c_str());
  return !out.empty();
}

// A writer that failed returns 0; such a packet is neither sent nor counted.
void send(Client& c, const UdpAddress& to, const uint8_t* data, size_t n, Totals& t) {
  if (n == 0) return;
  udp_send(c.socket, to, data, n);
  ++t.packets_out;
  t.bytes_out += n;
}

void send_word(Client& c, const UdpAddress& to, uint8_t kind, uint32_t value, Totals& t) {
  NetClientWord w;
  w.header = NetHeader{c.slot, c.token};
  w.value = value;
  uint8_t out[16];
  send(c, to, out, net_write_client_word(kind, w, out, sizeof out), t);
}

// The state recorded nearest the tic, the recording played round and round.
const CompactState& state_at(const Recording& r, int64_t tic) {
  uint32_t first = r.tics.front(), span = std::max<uint32_t>(1, r.tics.back() - first + 1);
  uint32_t t = first + uint32_t(tic % span);
  size_t i = size_t(std::lower_bound(r.tics.begin(), r.tics.end(), t) - r.tics.begin());
  return r.states[std::min(i, r.states.size() - 1)];
}

// Dispatches on the first byte; the caller has checked that n > 0 and that the sender is the
// server. Each case checks the phase, so late, duplicate or out-of-order packets change nothing.
void handle(Client& c, const UdpAddress& server, const uint8_t* data, size_t n, Totals& t) {
  switch (data[0]) {
    case NET_S_WELCOME: {
      NetWelcome w;
      // A Welcome is taken only while contacting; repeats after that are ignored.
      if (c.phase != CONTACTING || !net_read_welcome(data, n, w) || w.slot >= NET_SLOTS) return;
      c.slot = w.slot;
      c.token = w.token;
      c.phase = WELCOMED;
      c.last_send = -10;
      return;
    }
    case NET_S_ANNOUNCE: {
      NetAnnounce a;
      if ((c.phase != WELCOMED && c.phase != PENDING) || !net_read_announce(data, n, a)) return;
      // Once a race id is known, only its announce counts. A restart sets race_id to the new id
      // first, so a PENDING client accepts only the restarted race.
      if (c.race_id != 0 && a.race_id != c.race_id) return;
      c.race_id = a.race_id;
      // server_max back to 0 makes the next clock re-seed the local tic for the new race.
      c.bike_index = NET_NO_SLOT;
      c.server_max = 0;
      c.phase = ANNOUNCED;
      c.last_send = -10;
      return;
    }
    case NET_S_RIDER_ENTRY:
    case NET_S_OWN_ENTRY: {
      NetEntry e;
      if ((c.phase != ANNOUNCED && c.phase != ENTRIES) || !net_read_entry(data, n, e) || e.race_id != c.race_id) return;
      if (data[0] == NET_S_OWN_ENTRY) {
        c.riding = e.value;
        c.phase = LOADED;
      } else if (e.value < NET_SLOTS && (c.bike_index == NET_NO_SLOT || e.value > c.bike_index)) {
        c.bike_index = e.value;
        c.phase = ENTRIES;
      }
      c.last_send = -10;
      return;
    }
    case NET_S_RACE_CLOCK:
    case NET_S_RIDER_STATES: {
      NetRaceClock k;
      bool ok = data[0] == NET_S_RACE_CLOCK ? net_read_race_clock(data, n, k) : net_read_states_header(data, n, k);
      if (!ok || (c.phase != LOADED && c.phase != RACING) || k.race_id != c.race_id) return;
      // The first clock after loading sets the local tic straight to the server's.
      if (c.server_max == 0) c.tic = k.server_tic;
      c.server_max = std::max(c.server_max, k.server_tic);
      if (int64_t(c.server_max) > c.tic) c.tic = c.server_max;
      if (data[0] == NET_S_RIDER_STATES) {
        NetStateRecord rec;
        // Counts records up to the header's count, stopping at the first one that does not read.
        for (size_t i = 0; i < k.count && net_read_state_record(data, n, i, rec); ++i) ++c.records_in;
      }
      c.phase = RACING;
      return;
    }
    case NET_S_RESTART: {
      uint32_t id = 0;
      // Only a restart with a higher id than the current race is taken; repeats and older ones are
      // ignored.
      if ((c.phase == LOADED || c.phase == RACING) && net_read_server_word(data, n, id) && id > c.race_id) {
        c.race_id = id;
        c.phase = PENDING;
        c.last_send = -10;
      }
      return;
    }
    case NET_S_RELIABLE: {
      NetServerReliable r;
      if (!net_read_server_reliable(data, n, r)) return;
      // Every reliable is acknowledged, duplicates included, so the server stops resending it.
      send_word(c, server, NET_C_RELIABLE_ACK, r.sequence, t);
      // No sub-message matters to a load client; the ones ahead are simply
      // acknowledged and taken again when resent.
      if (r.sequence == c.expected) {
        ++c.expected;
        ++c.reliable_in;
      }
      return;
    }
    case NET_S_DISCONNECT:
    case NET_S_REFUSAL:
      // In GONE the client sends nothing more, and no disconnect is sent at the end.
      c.phase = GONE;
      return;
    default:
      return;
  }
}

// What a client sends this tic.
void client_tic(Client& c, const UdpAddress& server, double now, const Options& o, Totals& t) {
  // The local tic only advances once a server clock has been heard.
  if (c.server_max > 0) ++c.tic;
  uint8_t out[NET_DATAGRAM_MAX];
  if (c.phase == RACING) {
    // States go out only on tics divisible by 4; e.g. from tic 1001 the next send is at 1004.
    if (c.riding == NET_NO_SLOT || c.tic % 4 != 0) return;
    NetRiderState p;
    p.header = NetHeader{c.slot, c.token};
    p.race_id = c.race_id;
    p.server_tic = c.server_max;
    p.local_tic = uint32_t(c.tic);
    p.state = state_at(*c.ride, c.tic);
    send(c, server, out, net_write_rider_state(p, out, sizeof out), t);
    ++c.states_sent;
    return;
  }
  // The other phases resend their single packet at most once a second, until the server's answer
  // moves the phase on.
  if (c.phase == GONE || now < c.last_send + 1) return;
  c.last_send = now;
  NetHeader h{c.slot, c.token};
  switch (c.phase) {
    case CONTACTING: {
      NetContact p;
      // The Contact only says whether a password follows. The word itself goes with the client
      // info, derived from the token.
      p.password_present = o.password.empty() ? 0 : 1;
      p.nonce = c.nonce;
      send(c, server, out, net_write_contact(p, out, sizeof out), t);
      break;
    }
    case WELCOMED: {
      NetClientInfo p;
      p.header = h;
      p.password_word = o.password.empty() ? 0 : net_password_word(o.password, c.token);
      p.nonce = c.nonce;
      NetRiderInfo info;
      info.bike = "cr125";
      // Number and name come from the slot, so clients are told apart in the server's log.
      info.number = std::to_string(c.slot % 1000);
      info.name = "Load " + std::to_string(c.slot);
      std::string text = net_info_text(info, NET_INFO_SPACE);
      p.info = text;
      send(c, server, out, net_write_client_info(p, out, sizeof out), t);
      break;
    }
    case ANNOUNCED: send_word(c, server, NET_C_TRACK_ACK, c.race_id, t); break;
    case ENTRIES: {
      NetBikeAck p;
      p.header = h;
      p.race_id = c.race_id;
      p.index = c.bike_index;
      send(c, server, out, net_write_bike_ack(p, out, sizeof out), t);
      break;
    }
    case LOADED: send_word(c, server, NET_C_TRACK_LOADED, c.race_id, t); break;
    case PENDING: send_word(c, server, NET_C_RESTART_ACK, c.race_id, t); break;
    default: break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (usage_asks_help(argc, argv)) return usage_help(usage_text);
  std::string problem;
  if (!parse(argc, argv, o, problem)) return usage_refuse("lr-netload", problem, usage_text);
  std::vector<Recording> rides;
  if (!read_demo(o.demo, rides)) return 1;
  UdpAddress server;
  if (!udp_resolve(o.server.c_str(), NET_DEFAULT_PORT, server)) {
    fprintf(stderr, "lr-netload: can't resolve %s\n", o.server.c_str());
    return 1;
  }
  std::vector<Client> clients(size_t(o.clients));
  for (size_t i = 0; i < clients.size(); ++i) {
    if (!udp_open(clients[i].socket, 0)) {
      fprintf(stderr, "lr-netload: can't open socket %zu (%s)\n", i, udp_error_name(clients[i].socket.last_error).c_str());
      return 1;
    }
    // Nonces differ by the client's index, giving each client its own attempt.
    clients[i].nonce = uint32_t(0x4c520000u + i);
    // Recordings are shared round-robin: 5 clients on 2 riders get rides 0, 1, 0, 1, 0.
    clients[i].ride = &rides[i % rides.size()];
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  Totals t;
  double start = clock_to_double(clock_now());
  double next = start;
  uint8_t buffer[NET_BUFFER_SIZE];
  int64_t tics = 0;
  // Ends on a signal or, when seconds > 0, once the tic schedule passes the limit.
  while (!stop_signal && (o.seconds <= 0 || next - start < o.seconds)) {
    double now = clock_to_double(clock_now());
    if (now < next) {
      double wait = next - now;
      // Sleeps until the next tic is due, then loops back to check the clock again.
      clock_sleep(0, int32_t(wait * 1e6));
      continue;
    }
    next += TIC_SECONDS;
    // More than a second behind, the schedule restarts from now; missed tics are skipped rather
    // than run back to back.
    if (now - next > 1) next = now;  // a stall is not made up
    ++tics;
    for (Client& c : clients) {
      for (;;) {
        size_t n = 0;
        UdpAddress from;
        // Drains every datagram waiting on this client's socket before its tic. All of them are
        // counted, but only those from the server address are handled.
        if (udp_receive(c.socket, buffer, NET_DATAGRAM_MAX, n, from) != UDP_OK) break;
        ++t.packets_in;
        t.bytes_in += n;
        if (n > 0 && from == server) handle(c, server, buffer, n, t);
      }
      client_tic(c, server, now, o, t);
    }
  }
  // At least 1 ms, so the rates below never divide by zero.
  double seconds = std::max(1e-3, clock_to_double(clock_now()) - start);
  int racing = 0, riding = 0;
  uint64_t states = 0, records = 0, reliable = 0;
  for (Client& c : clients) {
    racing += c.phase == RACING;
    riding += c.phase == RACING && c.riding != NET_NO_SLOT;
    states += c.states_sent;
    records += c.records_in;
    reliable += c.reliable_in;
    // Clients holding a slot tell the server they leave. No reply is read.
    if (c.phase != CONTACTING && c.phase != GONE) {
      uint8_t out[16];
      NetHeader h{c.slot, c.token};
      size_t n = net_write_disconnect(h, out, sizeof out);
      send(c, server, out, n, t);
    }
    udp_close(c.socket);
  }
  printf("lr-netload: %d clients for %.1f s: %d racing (%d riding); sent %llu states; received %llu state records, %llu "
         "reliable messages\n",
         o.clients, seconds, racing, riding, (unsigned long long)states, (unsigned long long)records,
         (unsigned long long)reliable);
  printf("lr-netload: out %llu packets (%.0f bytes/s), in %llu packets (%.0f bytes/s)\n",
         (unsigned long long)t.packets_out, double(t.bytes_out) / seconds, (unsigned long long)t.packets_in,
         double(t.bytes_in) / seconds);
  // Status 3 when any client is not RACING at the end.
  return racing == o.clients ? 0 : 3;
}
