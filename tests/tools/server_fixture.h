// The race server run in-process for tests: generated game data, a fake
// clock moved by hand and a fake socket that keeps what the server sends,
// per address. A TestRider plays a client's side of the handshake with the
// wire records, one packet at a time, so each test says exactly what a
// client sent and looks at exactly what came back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/net_packet.h"
#include "net/net_rider_info.h"
#include "server.h"
#include "server_data.h"

struct Datagram {
  UdpAddress to;
  std::vector<uint8_t> bytes;
  uint8_t kind() const { return bytes.empty() ? 0xff : bytes[0]; }
};

struct FakeNet {
  std::vector<Datagram> sent;
  std::vector<std::string> log;
};

inline void fake_send(void* context, const UdpAddress& to, const uint8_t* data, size_t length) {
  static_cast<FakeNet*>(context)->sent.push_back(Datagram{to, std::vector<uint8_t>(data, data + length)});
}
inline void fake_log(void* context, const char* line) { static_cast<FakeNet*>(context)->log.push_back(line); }

inline UdpAddress address(int n) { return UdpAddress{0x7f000001u, uint16_t(40000 + n)}; }

struct ServerTest : ::testing::Test {
  static inline TempDir* data = nullptr;
  static void SetUpTestSuite() { ASSERT_TRUE(server_test_data(data)); }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }

  std::unique_ptr<Server> server = std::make_unique<Server>();
  FakeNet net;
  double now = 1000;
  TempDir work;
  bool opened = false;

  ServerOptions options() {
    ServerOptions o;
    o.tracks = {"tracks/claypit"};
    o.results_dir = work / "results";
    o.files_dir = work / "files";
    o.db = work / "races.db";
    o.seed = 7;
    o.laps = 1;
    return o;
  }
  void open(const ServerOptions& o) {
    ServerIo io;
    io.context = &net;
    io.send = fake_send;
    io.log = fake_log;
    ASSERT_TRUE(server_open(*server, o, io, now));
    opened = true;
  }
  void TearDown() override {
    if (opened) server_close(*server);
  }

  void receive(const UdpAddress& from, const uint8_t* data, size_t n) { server_receive(*server, from, data, n, now); }
  void receive(const UdpAddress& from, const std::vector<uint8_t>& bytes) { receive(from, bytes.data(), bytes.size()); }
  // The clock moves on by seconds, the server stepped every tic.
  void run(double seconds) {
    double end = now + seconds;
    while (now < end) {
      now = std::min(end, now + 1.0 / 128);
      server_step(*server, now);
    }
  }
  // What went to an address since the last look.
  std::vector<Datagram> take(const UdpAddress& to) {
    std::vector<Datagram> out, rest;
    for (Datagram& d : net.sent) (d.to == to ? out : rest).push_back(std::move(d));
    net.sent = std::move(rest);
    return out;
  }
  static std::vector<Datagram> of_kind(const std::vector<Datagram>& list, uint8_t kind) {
    std::vector<Datagram> out;
    for (const Datagram& d : list)
      if (d.kind() == kind) out.push_back(d);
    return out;
  }
  bool logged(const std::string& text) const {
    for (const std::string& line : net.log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// A client's side, packet by packet.
struct TestRider {
  ServerTest& t;
  UdpAddress at;
  std::string name;
  uint32_t slot = NET_NO_SLOT, token = 0, race_id = 0, sequence = 0;
  std::string password;

  TestRider(ServerTest& test, int n, std::string rider_name) : t(test), at(address(n)), name(std::move(rider_name)) {}

  NetHeader header() const { return NetHeader{slot, token}; }
  std::vector<uint8_t> word(uint8_t kind, uint32_t value) const {
    NetClientWord w;
    w.header = header();
    w.value = value;
    std::vector<uint8_t> out(13);
    out.resize(net_write_client_word(kind, w, out.data(), out.size()));
    return out;
  }
  void send(const std::vector<uint8_t>& bytes) { t.receive(at, bytes); }
  std::vector<Datagram> replies() { return t.take(at); }

  void contact(uint32_t nonce = 99) {
    NetContact p;
    p.nonce = nonce;
    p.password_present = password.empty() ? 0 : 1;
    std::vector<uint8_t> out(21);
    out.resize(net_write_contact(p, out.data(), out.size()));
    send(out);
  }
  std::vector<uint8_t> info_packet() const {
    NetClientInfo p;
    p.header = header();
    p.password_word = password.empty() ? 0 : net_password_word(password, token);
    NetRiderInfo info;
    info.bike = "cr125";
    info.number = "7";
    info.name = name;
    std::string text = net_info_text(info, NET_INFO_SPACE);
    p.info = text;
    std::vector<uint8_t> out(NET_DATAGRAM_MAX);
    out.resize(net_write_client_info(p, out.data(), out.size()));
    return out;
  }
  // Contact and Client info: true when Welcome came back.
  bool join() {
    contact();
    for (const Datagram& d : replies()) {
      NetWelcome w;
      if (net_read_welcome(d.bytes.data(), d.bytes.size(), w)) {
        slot = w.slot;
        token = w.token;
      }
    }
    if (slot == NET_NO_SLOT) return false;
    send(info_packet());
    return true;
  }
  // Reads an announcement among the replies; true when there was one.
  bool announced(const std::vector<Datagram>& list) {
    for (const Datagram& d : list) {
      NetAnnounce a;
      if (net_read_announce(d.bytes.data(), d.bytes.size(), a)) {
        race_id = a.race_id;
        return true;
      }
    }
    return false;
  }
  // From an announcement to racing: the track acknowledged, the entries
  // taken in ascending order up to the Own entry, the track loaded. Returns
  // the slots of the entries taken and the riding flag.
  std::vector<int> seat(uint32_t* riding = nullptr) {
    std::vector<int> entries;
    send(word(NET_C_TRACK_ACK, race_id));
    uint32_t index = NET_NO_SLOT;
    bool own = false;
    for (int round = 0; round < 200 && !own; ++round) {
      for (const Datagram& d : replies()) {
        NetEntry e;
        if (!net_read_entry(d.bytes.data(), d.bytes.size(), e) || e.race_id != race_id || own) continue;
        if (d.kind() == NET_S_OWN_ENTRY) {
          own = true;
          if (riding) *riding = e.value;
        } else if (index == NET_NO_SLOT || e.value > index) {
          index = e.value;
          entries.push_back(int(e.value));
        }
      }
      if (own) break;
      NetBikeAck b;
      b.header = header();
      b.race_id = race_id;
      b.index = index;
      std::vector<uint8_t> out(17);
      out.resize(net_write_bike_ack(b, out.data(), out.size()));
      send(out);
    }
    EXPECT_TRUE(own);
    send(word(NET_C_TRACK_LOADED, race_id));
    return entries;
  }
  std::vector<uint8_t> reliable(uint32_t seq, uint8_t sub, const std::vector<uint8_t>& body) const {
    NetClientReliable p;
    p.header = header();
    p.sequence = seq;
    p.sub = sub;
    p.body = std::span<const uint8_t>(body.data(), body.size());
    std::vector<uint8_t> out(NET_DATAGRAM_MAX);
    out.resize(net_write_client_reliable(p, out.data(), out.size()));
    return out;
  }
  void say(uint8_t sub, const std::string& text) {
    send(reliable(sequence++, sub, std::vector<uint8_t>(text.begin(), text.end())));
  }
  void state(uint32_t local_tic, uint32_t server_tic, uint8_t fill = 1) {
    NetRiderState p;
    p.header = header();
    p.race_id = race_id;
    p.server_tic = server_tic;
    p.local_tic = local_tic;
    for (uint8_t& b : p.state.bytes) b = fill;
    std::vector<uint8_t> out(60);
    out.resize(net_write_rider_state(p, out.data(), out.size()));
    send(out);
  }
};

// The server's reliable sub-messages in a list (each acknowledged when asked).
struct ServerMessage {
  uint32_t sequence;
  uint8_t sub;
  std::vector<uint8_t> body;
  std::string text() const { return std::string(body.begin(), body.end()); }
};
inline std::vector<ServerMessage> messages_in(const std::vector<Datagram>& list) {
  std::vector<ServerMessage> out;
  for (const Datagram& d : list) {
    NetServerReliable r;
    if (net_read_server_reliable(d.bytes.data(), d.bytes.size(), r))
      out.push_back(ServerMessage{r.sequence, r.sub, std::vector<uint8_t>(r.body.begin(), r.body.end())});
  }
  return out;
}
