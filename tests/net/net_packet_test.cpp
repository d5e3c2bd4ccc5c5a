// The wire records: the bytes of every client and server packet kind,
// written out by hand from the protocol's offset tables, against what the
// writers make and what the readers take from them; datagrams cut short of
// their last fixed field; the Rider states walk; sub-message bodies; the
// password word and the rider info text.
#include "net/net_packet.h"
#include "net/net_rider_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// "0b 07 00 .." and "'text'" pieces, in order.
Bytes hex(const std::string& layout) {
  // Builds a byte vector from a layout string. Blanks are skipped, each pair of hex digits becomes
  // one byte, and text between single quotes is copied byte for byte. For example, "0b 'hi'" gives
  // 0b 68 69. Hex digits must come in adjacent pairs, because the parser always takes exactly two
  // characters.
  Bytes out;
  for (size_t i = 0; i < layout.size();) {
    if (layout[i] == ' ') {
      ++i;
    } else if (layout[i] == '\'') {
      // The bytes between the quotes are pushed raw, and i then moves past the closing quote. Hex
      // pieces may follow with no blank, so "'12'0a'Al'" puts a newline byte between the two
      // texts.
      size_t end = layout.find('\'', i + 1);
      for (size_t j = i + 1; j < end; ++j) out.push_back(uint8_t(layout[j]));
      i = end + 1;
    } else {
      // Two characters are read in base 16 as one byte, so "9f" gives 159.
      out.push_back(uint8_t(std::stoul(layout.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// Gives n bytes counting up from first, wrapping at 256 through the uint8_t cast. For example,
// seq(1, 20) runs 01 to 14, and seq(0x40, 39) runs 40 to 66.
Bytes seq(uint8_t first, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i);
  return b;
}

// Writes each byte as two lowercase hex digits and a trailing blank, so a failed comparison prints
// both packets in the same layout as the hex() strings. For example, {0x0d, 0x0c} gives "0d 0c ".
std::string hex_of(const uint8_t* p, size_t n) {
  std::string s;
  char t[4];
  for (size_t i = 0; i < n; ++i) snprintf(t, sizeof t, "%02x ", p[i]), s += t;
  return s;
}

// Fields shared by the cases: slot 7, token 0x44332211, race id 9.
const NetHeader kHeader{7, 0x44332211};
// Slot 7 and token 0x44332211 as they appear on the wire: two 32-bit words, each least significant
// byte first.
const char* const kHead = "07 00 00 00 11 22 33 44";

// Copies COMPACT_STATE_SIZE bytes from the vector, so the vector must hold at least that many.
// Each caller here passes a 39-byte sequence.
CompactState state_from(const Bytes& b) {
  CompactState s;
  memcpy(s.bytes, b.data(), COMPACT_STATE_SIZE);
  return s;
}

// One packet kind: the bytes it must have on the wire, plus a writer and a reader closure, all
// driven by check_goldens.
struct Golden {
  const char* name;
  Bytes bytes;
  // Must equal the side's net_*_min_length entry for the kind byte. Every shorter prefix must be
  // refused, and this length itself must be read.
  size_t minimum;                                        // shortest datagram the reader takes
  std::function<size_t(uint8_t*, size_t)> write;         // the writer, for the record the bytes show
  // Returns false only when the reader refuses the datagram. Wrong fields are reported through
  // EXPECT inside the closure, so reading a cut datagram still checks the fixed fields and the
  // shortened tail.
  std::function<bool(const uint8_t*, size_t)> read;      // the reader; checks the fields when it takes them
};

// Puts the header bytes before rest. Callers put the kind byte first, so "07 " + H(...) gives
// kind, slot, token, then the fields.
std::string H(const char* rest) { return std::string(kHead) + " " + rest; }

// Builds the 11 client kinds that the first test counts.
std::vector<Golden> client_goldens() {
  // Static, so the closures, which capture nothing, can still use these buffers.
  static const Bytes digest = seq(1, 20);
  static const Bytes state = seq(0x40, 39);
  std::vector<Golden> g;
  // This kind has no header. It holds five 32-bit words after the kind byte: the flag 01 at
  // offsets 1-4, the credential at 5-8, the protocol 2b (43) at 9-12, the nonce at 13-16 and the
  // check at 17-20. Each field is fixed, so all 21 bytes are required.
  g.push_back({"Contact", hex("00 01 00 00 00 d4 c3 b2 a1 2b 00 00 00 00 10 5e 5f 0d f0 ad 0b"), 21,
               [](uint8_t* o, size_t c) {
                 return net_write_contact(NetContact{1, 0xa1b2c3d4, 43, 0x5f5e1000, 0x0badf00d}, o, c);
               },
               [](const uint8_t* d, size_t n) {
                 NetContact p;
                 if (!net_read_contact(d, n, p)) return false;
                 EXPECT_EQ(p.password_present, 1u);
                 EXPECT_EQ(p.credential, 0xa1b2c3d4u);
                 EXPECT_EQ(p.protocol, 43u);
                 EXPECT_EQ(p.nonce, 0x5f5e1000u);
                 EXPECT_EQ(p.check, 0x0badf00du);
                 return true;
               }});
  {
    // The password word of "secret" with this token: RIPEMD-160 of
    // "secret" 11 22 33 44 is 6be229f4..., so offsets 9-12 read f4 29 e2 6b.
    Bytes b = hex("03 " + H("f4 29 e2 6b d4 c3 b2 a1 00 10 5e 5f"));
    b.insert(b.end(), digest.begin(), digest.end());
    Bytes text = hex("'KX250||||'0a'12'0a'Al'");
    b.insert(b.end(), text.begin(), text.end());
    g.push_back({"Client info", b, 41,
                 [](uint8_t* o, size_t c) {
                   NetClientInfo p;
                   p.header = kHeader;
                   p.password_word = net_password_word("secret", 0x44332211);
                   p.credential = 0xa1b2c3d4;
                   p.nonce = 0x5f5e1000;
                   memcpy(p.digest, digest.data(), 20);
                   p.info = "KX250||||\n12\nAl";
                   return net_write_client_info(p, o, c);
                 },
                 [](const uint8_t* d, size_t n) {
                   NetClientInfo p;
                   if (!net_read_client_info(d, n, p)) return false;
                   EXPECT_EQ(p.header.slot, 7u);
                   EXPECT_EQ(p.header.token, 0x44332211u);
                   EXPECT_EQ(p.password_word, 0x6be229f4u);
                   EXPECT_EQ(p.credential, 0xa1b2c3d4u);
                   EXPECT_EQ(p.nonce, 0x5f5e1000u);
                   EXPECT_EQ(0, memcmp(p.digest, digest.data(), 20));
                   // At length n the reader sees the first n - 41 bytes of the text, so at n = 41
                   // the text is empty.
                   EXPECT_EQ(p.info, std::string_view("KX250||||\n12\nAl").substr(0, n - 41));
                   return true;
                 }});
  }
  // Client kinds made of the header plus one 32-bit value; the cases differ only in the kind byte
  // and the value.
  struct WordCase {
    const char* name;
    uint8_t kind;
    uint32_t value;
    const char* bytes;
  };
  for (WordCase w : {WordCase{"Track acknowledgment", NET_C_TRACK_ACK, 9, "05"},
                     WordCase{"Track loaded", NET_C_TRACK_LOADED, 9, "09"},
                     WordCase{"Restart request", NET_C_RESTART_REQUEST, 1, "0d"},
                     WordCase{"Restart acknowledgment", NET_C_RESTART_ACK, 9, "0e"},
                     WordCase{"Reliable acknowledgment", NET_C_RELIABLE_ACK, 0x0305, "12"}}) {
    char tail[16];
    // Only the value's low two bytes are written, followed by two zero bytes, so each value here
    // must fit in 16 bits. For example, 0x0305 gives "05 03 00 00". These packets are 13 bytes:
    // kind, header and word.
    snprintf(tail, sizeof tail, "%02x %02x 00 00", w.value & 255, w.value >> 8);
    g.push_back({w.name, hex(std::string(w.bytes) + " " + H(tail)), 13,
                 [w](uint8_t* o, size_t c) { return net_write_client_word(w.kind, NetClientWord{kHeader, w.value}, o, c); },
                 [w](const uint8_t* d, size_t n) {
                   NetClientWord p;
                   if (!net_read_client_word(d, n, p)) return false;
                   EXPECT_EQ(d[0], w.kind);
                   EXPECT_EQ(p.header.slot, 7u);
                   EXPECT_EQ(p.header.token, 0x44332211u);
                   EXPECT_EQ(p.value, w.value);
                   return true;
                 }});
  }
  // Race id 9 and index 160 (a0) follow the header, giving 17 bytes.
  g.push_back({"Bike acknowledgment", hex("07 " + H("09 00 00 00 a0 00 00 00")), 17,
               [](uint8_t* o, size_t c) { return net_write_bike_ack(NetBikeAck{kHeader, 9, 160}, o, c); },
               [](const uint8_t* d, size_t n) {
                 NetBikeAck p;
                 if (!net_read_bike_ack(d, n, p)) return false;
                 EXPECT_EQ(p.header.slot, 7u);
                 EXPECT_EQ(p.race_id, 9u);
                 EXPECT_EQ(p.index, 160u);
                 return true;
               }});
  {
    // Race id 9, server tic 256 (00 01 00 00) and local tic 260 (04 01 00 00) fill offsets 9-20,
    // and the 39 state bytes start at 21. The minimum is 60 = 21 + 39, so no state byte may be
    // missing.
    Bytes b = hex("0b " + H("09 00 00 00 00 01 00 00 04 01 00 00"));
    b.insert(b.end(), state.begin(), state.end());
    g.push_back({"Rider state", b, 60,
                 [](uint8_t* o, size_t c) {
                   return net_write_rider_state(NetRiderState{kHeader, 9, 256, 260, state_from(state)}, o, c);
                 },
                 [](const uint8_t* d, size_t n) {
                   NetRiderState p;
                   if (!net_read_rider_state(d, n, p)) return false;
                   EXPECT_EQ(p.header.token, 0x44332211u);
                   EXPECT_EQ(p.race_id, 9u);
                   EXPECT_EQ(p.server_tic, 256u);
                   EXPECT_EQ(p.local_tic, 260u);
                   EXPECT_EQ(0, memcmp(p.state.bytes, state.data(), 39));
                   return true;
                 }});
  }
  // Just the kind byte and the header: 9 bytes, with nothing variable.
  g.push_back({"Disconnect", hex("0f " + std::string(kHead)), 9,
               [](uint8_t* o, size_t c) { return net_write_disconnect(kHeader, o, c); },
               [](const uint8_t* d, size_t n) {
                 NetHeader p;
                 if (!net_read_disconnect(d, n, p)) return false;
                 EXPECT_EQ(p.slot, 7u);
                 EXPECT_EQ(p.token, 0x44332211u);
                 return true;
               }});
  // Sequence 3 sits at 9-12 and the sub-message byte 13 (19, the value the reader checks) at
  // offset 13. The body starts at 14.
  g.push_back({"Reliable", hex("11 " + H("03 00 00 00 13 'hi'")), 14,
               [](uint8_t* o, size_t c) {
                 static const uint8_t hi[] = {'h', 'i'};
                 return net_write_client_reliable(NetClientReliable{kHeader, 3, NET_SUB_CHAT, hi}, o, c);
               },
               [](const uint8_t* d, size_t n) {
                 NetClientReliable p;
                 if (!net_read_client_reliable(d, n, p)) return false;
                 EXPECT_EQ(p.header.slot, 7u);
                 EXPECT_EQ(p.sequence, 3u);
                 EXPECT_EQ(p.sub, 19);
                 // The body is whatever follows offset 14, so cutting the datagram shortens it
                 // rather than being refused.
                 EXPECT_EQ(p.body.size(), n - 14);
                 return true;
               }});
  return g;
}

// Builds the 14 server kinds that the second test counts.
std::vector<Golden> server_goldens() {
  static const Bytes digest = seq(0xc0, 20);
  static const Bytes state = seq(0x40, 39);
  std::vector<Golden> g;
  struct KindCase {
    const char* name;
    uint8_t kind;
  };
  for (KindCase k : {KindCase{"Server full", NET_S_SERVER_FULL}, KindCase{"Kind 13", NET_S_IGNORED},
                     KindCase{"Disconnect", NET_S_DISCONNECT}}) {
    // Kind-only packets have no reader. The closure refuses at length 0 through n >= 1, then
    // checks the kind byte and that the server length table gives 1.
    g.push_back({k.name, Bytes{k.kind}, 1, [k](uint8_t* o, size_t c) { return net_write_server_kind(k.kind, o, c); },
                 [k](const uint8_t* d, size_t n) { return n >= 1 && d[0] == k.kind && net_server_min_length(k.kind) == 1; }});
  }
  // This kind has no header: slot 159 (9f), the token and protocol 6 follow the kind byte as three
  // words.
  g.push_back({"Welcome", hex("02 9f 00 00 00 11 22 33 44 06 00 00 00"), 13,
               [](uint8_t* o, size_t c) { return net_write_welcome(NetWelcome{159, 0x44332211, 6}, o, c); },
               [](const uint8_t* d, size_t n) {
                 NetWelcome p;
                 if (!net_read_welcome(d, n, p)) return false;
                 EXPECT_EQ(p.slot, 159u);
                 EXPECT_EQ(p.token, 0x44332211u);
                 EXPECT_EQ(p.protocol, 6u);
                 return true;
               }});
  {
    // Race id 9 sits at 1-4, the time limit 57600 (00 e1 00 00) at 5-8, laps 3 at 9-12, the start
    // tic 1280 (00 05 00 00) at 13-16 and the digest at 17-36. The track name runs from 37.
    Bytes b = hex("04 09 00 00 00 00 e1 00 00 03 00 00 00 00 05 00 00");
    b.insert(b.end(), digest.begin(), digest.end());
    Bytes name = hex("'Sand Hill'");
    b.insert(b.end(), name.begin(), name.end());
    g.push_back({"Race announcement", b, 37,
                 [](uint8_t* o, size_t c) {
                   NetAnnounce p;
                   p.race_id = 9, p.time_limit = 57600, p.laps = 3, p.start_tic = 1280;
                   memcpy(p.digest, digest.data(), 20);
                   p.track = "Sand Hill";
                   return net_write_announce(p, o, c);
                 },
                 [](const uint8_t* d, size_t n) {
                   NetAnnounce p;
                   if (!net_read_announce(d, n, p)) return false;
                   EXPECT_EQ(p.race_id, 9u);
                   EXPECT_EQ(p.time_limit, 57600u);
                   EXPECT_EQ(p.laps, 3u);
                   EXPECT_EQ(p.start_tic, 1280u);
                   EXPECT_EQ(0, memcmp(p.digest, digest.data(), 20));
                   EXPECT_EQ(p.track, std::string_view("Sand Hill").substr(0, n - 37));
                   return true;
                 }});
  }
  struct EntryCase {
    const char* name;
    uint8_t kind;
    uint32_t value;
    const char* bytes;
  };
  // Both entry kinds carry race id 9 and a value (5 or 160), then the rider info text from offset
  // 9, so the minimum is 9.
  for (EntryCase e : {EntryCase{"Rider entry", NET_S_RIDER_ENTRY, 5, "06 09 00 00 00 05 00 00 00 'YZ|a|b|c|d'0a'7'0a'Bo'"},
                      EntryCase{"Own entry", NET_S_OWN_ENTRY, 160, "08 09 00 00 00 a0 00 00 00 'YZ|a|b|c|d'0a'7'0a'Bo'"}}) {
    g.push_back({e.name, hex(e.bytes), 9,
                 [e](uint8_t* o, size_t c) { return net_write_entry(e.kind, NetEntry{9, e.value, "YZ|a|b|c|d\n7\nBo"}, o, c); },
                 [e](const uint8_t* d, size_t n) {
                   NetEntry p;
                   if (!net_read_entry(d, n, p)) return false;
                   EXPECT_EQ(d[0], e.kind);
                   EXPECT_EQ(p.race_id, 9u);
                   EXPECT_EQ(p.value, e.value);
                   EXPECT_EQ(p.info.size(), n - 9);
                   return true;
                 }});
  }
  // The packet holds race 9, server tic 512 and echo 260. The struct's fourth field, 0 here, is
  // not part of this 13-byte kind.
  g.push_back({"Race clock", hex("0a 09 00 00 00 00 02 00 00 04 01 00 00"), 13,
               [](uint8_t* o, size_t c) { return net_write_race_clock(NetRaceClock{9, 512, 260, 0}, o, c); },
               [](const uint8_t* d, size_t n) {
                 NetRaceClock p;
                 if (!net_read_race_clock(d, n, p)) return false;
                 EXPECT_EQ(p.race_id, 9u);
                 EXPECT_EQ(p.server_tic, 512u);
                 EXPECT_EQ(p.echo, 260u);
                 return true;
               }});
  {
    // One record: slot 5 with a ping of 12 tics, tic 496.
    Bytes b = hex("0b 09 00 00 00 00 02 00 00 04 01 00 00 01 00 00 00 05 00 0c 00 f0 01 00 00");
    b.insert(b.end(), state.begin(), state.end());
    // The layout is kind 0b, race 9, server tic 512, echo 260 and a count of 1 at 13-16. Then
    // comes one record: the slot as 05 00 and the ping as 0c 00, both 16 bits, the tic f0 01 00 00
    // (496), and the 39 state bytes. Each record is 2 + 2 + 4 + 39 = 47 bytes after the 17-byte
    // header.
    g.push_back({"Rider states", b, 17,
                 [](uint8_t* o, size_t c) {
                   NetStateRecord r{5, 12, 496, state_from(state)};
                   return net_write_rider_states(NetRaceClock{9, 512, 260, 0}, &r, 1, o, c);
                 },
                 [](const uint8_t* d, size_t n) {
                   NetRaceClock p;
                   if (!net_read_states_header(d, n, p)) return false;
                   EXPECT_EQ(p.race_id, 9u);
                   EXPECT_EQ(p.server_tic, 512u);
                   EXPECT_EQ(p.echo, 260u);
                   EXPECT_EQ(p.count, 1u);
                   NetStateRecord r;
                   // The header alone is accepted from 17 bytes, but the first record ends at 17 +
                   // 47 = 64. For every cut length from 17 to 63, the record reader must refuse.
                   EXPECT_EQ(net_read_state_record(d, n, 0, r), n >= 64);
                   if (n >= 64) {
                     EXPECT_EQ(r.slot, 5u);
                     EXPECT_EQ(r.ping, 12u);
                     EXPECT_EQ(r.tic, 496u);
                     EXPECT_EQ(0, memcmp(r.state.bytes, state.data(), 39));
                   }
                   return true;
                 }});
  }
  // Kind 0e carries one word, 10, giving five bytes.
  g.push_back({"Restart", hex("0e 0a 00 00 00"), 5,
               [](uint8_t* o, size_t c) { return net_write_server_word(NET_S_RESTART, 10, o, c); },
               [](const uint8_t* d, size_t n) {
                 uint32_t v;
                 if (!net_read_server_word(d, n, v)) return false;
                 EXPECT_EQ(v, 10u);
                 return true;
               }});
  // The minimum is 1, so a refusal with empty text is still read.
  g.push_back({"Refusal", hex("10 'Wrong password'"), 1,
               [](uint8_t* o, size_t c) { return net_write_refusal("Wrong password", o, c); },
               [](const uint8_t* d, size_t n) {
                 std::string_view t;
                 if (!net_read_refusal(d, n, t)) return false;
                 EXPECT_EQ(t, std::string_view("Wrong password").substr(0, n - 1));
                 return true;
               }});
  // The server's reliable packet has no header: sequence 2 at 1-4, the sub byte 0x18 (24) at 5,
  // and the body from 6.
  g.push_back({"Reliable", hex("11 02 00 00 00 18 'sendready'"), 6,
               [](uint8_t* o, size_t c) {
                 static const uint8_t text[] = {'s', 'e', 'n', 'd', 'r', 'e', 'a', 'd', 'y'};
                 return net_write_server_reliable(NetServerReliable{2, NET_SUB_COMMAND, text}, o, c);
               },
               [](const uint8_t* d, size_t n) {
                 NetServerReliable p;
                 if (!net_read_server_reliable(d, n, p)) return false;
                 EXPECT_EQ(p.sequence, 2u);
                 EXPECT_EQ(p.sub, 24);
                 EXPECT_EQ(p.body.size(), n - 6);
                 return true;
               }});
  g.push_back({"Reliable acknowledgment", hex("12 03 00 00 00"), 5,
               [](uint8_t* o, size_t c) { return net_write_server_word(NET_S_RELIABLE_ACK, 3, o, c); },
               [](const uint8_t* d, size_t n) {
                 uint32_t v;
                 if (!net_read_server_word(d, n, v)) return false;
                 EXPECT_EQ(v, 3u);
                 return true;
               }});
  // The nonce sits at 1-4, and the address text runs from offset 5 to the end.
  g.push_back({"Redirect", hex("19 00 10 5e 5f '10.0.0.2:19801'"), 5,
               [](uint8_t* o, size_t c) { return net_write_redirect(NetRedirect{0x5f5e1000, "10.0.0.2:19801"}, o, c); },
               [](const uint8_t* d, size_t n) {
                 NetRedirect p;
                 if (!net_read_redirect(d, n, p)) return false;
                 EXPECT_EQ(p.nonce, 0x5f5e1000u);
                 EXPECT_EQ(p.address, std::string_view("10.0.0.2:19801").substr(0, n - 5));
                 return true;
               }});
  return g;
}

// For each record, the written bytes must match and a buffer one byte short must yield 0. The full
// bytes must read, the length table must agree with the minimum, and every prefix shorter than the
// minimum must be refused.
void check_goldens(const std::vector<Golden>& table, bool client) {
  for (const Golden& g : table) {
    SCOPED_TRACE(g.name);
    uint8_t out[NET_BUFFER_SIZE];
    size_t n = g.write(out, sizeof out);
    // ASSERT returns from check_goldens, so a wrong length ends the check for the records that
    // follow as well.
    ASSERT_EQ(n, g.bytes.size());
    EXPECT_EQ(hex_of(out, n), hex_of(g.bytes.data(), g.bytes.size()));
    // A buffer one byte short takes nothing.
    EXPECT_EQ(g.write(out, g.bytes.size() - 1), 0u);
    EXPECT_TRUE(g.read(g.bytes.data(), g.bytes.size()));
    // The kind byte selects the entry in the length table for the side under test.
    EXPECT_EQ(client ? net_client_min_length(g.bytes[0]) : net_server_min_length(g.bytes[0]), g.minimum);
    // Every datagram shorter than the last fixed field is refused; the
    // shortest one taken is read.
    for (size_t cut = 0; cut < g.minimum; ++cut) EXPECT_FALSE(g.read(g.bytes.data(), cut)) << "length " << cut;
    EXPECT_TRUE(g.read(g.bytes.data(), g.minimum));
  }
}

TEST(NetPacket, ClientKindsMatchTheirBytes) {
  std::vector<Golden> table = client_goldens();
  // The count catches a kind that has dropped out of the table, which would otherwise pass
  // unnoticed.
  EXPECT_EQ(table.size(), 11u);
  check_goldens(table, true);
}

TEST(NetPacket, ServerKindsMatchTheirBytes) {
  std::vector<Golden> table = server_goldens();
  EXPECT_EQ(table.size(), 14u);
  check_goldens(table, false);
}

TEST(NetPacket, ReadersRefuseOtherKindsAndWritersOtherKinds) {
  // Sixty-four zero bytes is longer than any fixed part tested here. Only the kind byte changes,
  // so each reader's answer depends on the kind alone.
  Bytes any(64, 0);
  for (int kind = 0; kind < 256; ++kind) {
    any[0] = uint8_t(kind);
    NetWelcome w;
    EXPECT_EQ(net_read_welcome(any.data(), any.size(), w), kind == NET_S_WELCOME);
    NetClientWord cw;
    // These are the word kinds of the client table: 05, 09, 0d, 0e and 12.
    bool word = kind == 5 || kind == 9 || kind == 13 || kind == 14 || kind == 18;
    EXPECT_EQ(net_read_client_word(any.data(), any.size(), cw), word) << kind;
    uint32_t v;
    EXPECT_EQ(net_read_server_word(any.data(), any.size(), v), kind == 14 || kind == 18) << kind;
    NetEntry e;
    EXPECT_EQ(net_read_entry(any.data(), any.size(), e), kind == 6 || kind == 8) << kind;
    uint8_t out[32];
    EXPECT_EQ(net_write_client_word(uint8_t(kind), NetClientWord{}, out, sizeof out) != 0, word) << kind;
    EXPECT_EQ(net_write_server_word(uint8_t(kind), 0, out, sizeof out) != 0, kind == 14 || kind == 18);
    // Only kinds 1, 13 and 15 are written as a lone kind byte.
    EXPECT_EQ(net_write_server_kind(uint8_t(kind), out, sizeof out) != 0, kind == 1 || kind == 13 || kind == 15);
    // Kinds that are neither side's have no length.
    bool is_client = kind == 0 || word || kind == 3 || kind == 7 || kind == 11 || kind == 15 || kind == 17;
    EXPECT_EQ(net_client_min_length(uint8_t(kind)) != 0, is_client) << kind;
  }
  NetWelcome none;
  // Null data with a nonzero length must be refused.
  EXPECT_FALSE(net_read_welcome(nullptr, 13, none));
}

TEST(NetPacket, RiderStatesWalkStopsAtTheFirstRecordPastTheEnd) {
  // Three records announced, two and a half present: the third is refused
  // and the first two read; a datagram of 63 bytes holds no record at all.
  uint8_t d[NET_BUFFER_SIZE];
  NetStateRecord records[3];
  for (int i = 0; i < 3; ++i) records[i] = NetStateRecord{uint32_t(i + 1), 0, uint32_t(100 + i), {}};
  size_t n = net_write_rider_states(NetRaceClock{1, 2, 0, 0}, records, 3, d, sizeof d);
  // Seventeen header bytes plus 47 per record: 158.
  ASSERT_EQ(n, 17u + 3 * 47);
  NetStateRecord r;
  // 17 + 94 + 20 = 131 bytes: the first two records are whole and the third has 20 of its 47
  // bytes.
  size_t cut = 17 + 2 * 47 + 20;
  EXPECT_TRUE(net_read_state_record(d, cut, 0, r));
  EXPECT_TRUE(net_read_state_record(d, cut, 1, r));
  // Index 1 is the second record, whose tic was set to 100 + 1.
  EXPECT_EQ(r.tic, 101u);
  EXPECT_FALSE(net_read_state_record(d, cut, 2, r));
  EXPECT_FALSE(net_read_state_record(d, 63, 0, r));
  EXPECT_TRUE(net_read_state_record(d, 64, 0, r));
  // A count of four billion costs nothing: the walk is bounded by the datagram.
  net_put_u32(d + 13, 0xffffffff);
  NetRaceClock h;
  ASSERT_TRUE(net_read_states_header(d, n, h));
  EXPECT_EQ(h.count, 0xffffffffu);
  // An index far past the end of any datagram must be refused, not read.
  EXPECT_FALSE(net_read_state_record(d, n, size_t(1) << 40, r));
  // 21 records fill a 1023-byte datagram; a 22nd does not fit.
  NetStateRecord many[22] = {};
  // Twenty-one records take 17 + 987 = 1004 bytes. Twenty-two would take 1051, and the writer then
  // returns 0.
  EXPECT_EQ(net_write_rider_states(NetRaceClock{}, many, NET_STATES_MAX_RECORDS, d, NET_DATAGRAM_MAX), 17u + 21 * 47);
  EXPECT_EQ(net_write_rider_states(NetRaceClock{}, many, 22, d, NET_DATAGRAM_MAX), 0u);
  // The slot keeps 16 bits and the ping saturates.
  NetStateRecord wide{0x12345, 70000, 1, {}};
  ASSERT_GT(net_write_rider_states(NetRaceClock{}, &wide, 1, d, sizeof d), 0u);
  ASSERT_TRUE(net_read_state_record(d, 64, 0, r));
  EXPECT_EQ(r.slot, 0x2345u);
  EXPECT_EQ(r.ping, 0xffffu);
}

TEST(NetPacket, GateCrossingBodies) {
  uint8_t b[64];
  // The report holds race 9, gate 2 and tic 500 (f4 01), 12 bytes in all. The first field, 0 here,
  // is not written.
  ASSERT_EQ(net_write_gate_report(NetGateCrossing{0, 9, 2, 500}, b, sizeof b), 12u);
  EXPECT_EQ(hex_of(b, 12), hex_of(hex("09 00 00 00 02 00 00 00 f4 01 00 00").data(), 12));
  NetGateCrossing g;
  ASSERT_TRUE(net_read_gate_report(std::span<const uint8_t>(b, 12), g));
  EXPECT_EQ(g.gate, 2u);
  EXPECT_EQ(g.tic, 500u);
  // Eleven bytes are one short of the fixed 12.
  EXPECT_FALSE(net_read_gate_report(std::span<const uint8_t>(b, 11), g));

  // The list holds race 9 and count 2, then per entry slot, gate and tic at 12 bytes each: 8 + 24
  // = 32 bytes.
  Bytes list = hex("09 00 00 00 02 00 00 00 03 00 00 00 01 00 00 00 90 01 00 00 05 00 00 00 01 00 00 00 9a 01 00 00");
  NetGateCrossing entries[2] = {{3, 0, 1, 400}, {5, 0, 1, 410}};
  ASSERT_EQ(net_write_gate_list(9, entries, 2, b, sizeof b), list.size());
  EXPECT_EQ(hex_of(b, list.size()), hex_of(list.data(), list.size()));
  uint32_t race, count;
  ASSERT_TRUE(net_read_gate_list(list, race, count));
  EXPECT_EQ(race, 9u);
  EXPECT_EQ(count, 2u);
  // Index 1 reads the entry at offset 8 + 12 = 20.
  g = net_gate_list_entry(list, 1);
  EXPECT_EQ(g.slot, 5u);
  EXPECT_EQ(g.tic, 410u);
  // A count that the body does not hold is refused whole, however large.
  struct {
    uint32_t count;
    size_t length;
    bool ok;
  } cases[] = {{2, list.size(), true}, {2, list.size() - 1, false}, {3, list.size(), false},
               {0xffffffff, list.size(), false}, {0x15555556, list.size(), false}, {0, 8, true}, {0, 7, false}};
  // Each case rewrites the count at offset 4. 0x15555556 times 12 is 0x100000008, whose low 32
  // bits are 8, and it must still be refused. A count of 0 needs exactly the 8 header bytes.
  for (auto c : cases) {
    Bytes body = list;
    net_put_u32(body.data() + 4, c.count);
    EXPECT_EQ(net_read_gate_list(std::span<const uint8_t>(body.data(), c.length), race, count), c.ok)
        << c.count << " " << c.length;
  }
}

TEST(NetPacket, ErosionAndScriptBodies) {
  const uint8_t erosion[] = {1, 2, 3};
  uint8_t b[16];
  // The race id as four little-endian bytes, then the raw erosion bytes: 4 + 3 = 7.
  ASSERT_EQ(net_write_erosion(0x0a0b0c0d, erosion, b, sizeof b), 7u);
  EXPECT_EQ(hex_of(b, 7), "0d 0c 0b 0a 01 02 03 ");
  uint32_t race;
  std::span<const uint8_t> data;
  ASSERT_TRUE(net_read_erosion(std::span<const uint8_t>(b, 7), race, data));
  EXPECT_EQ(race, 0x0a0b0c0du);
  EXPECT_EQ(data.size(), 3u);
  // Three bytes cannot hold the race id.
  EXPECT_FALSE(net_read_erosion(std::span<const uint8_t>(b, 3), race, data));

  // The race id in decimal, one blank, then the message cut to 128 bytes. The second case shows
  // this: 300 x's become 128.
  EXPECT_EQ(net_script_text(12, "gate open"), "12 gate open");
  EXPECT_EQ(net_script_text(-3, std::string(300, 'x')), "-3 " + std::string(128, 'x'));
  struct {
    const char* text;
    bool ok;
    int32_t race;
    const char* message;
  } cases[] = {
      {"12 gate open", true, 12, "gate open"},
      {"12  two blanks", true, 12, " two blanks"},
      {"12", false, 0, ""},
      {"12abc rest", true, 12, "rest"},  // the first blank of the text, wherever it is
      {"x 1", false, 0, ""},
      {"99999999999 m", false, 0, ""},
      {"-4 m", true, -4, "m"},
  };
  // The id is read from the leading digits. One blank is consumed, so a second blank stays in the
  // message. A text with no blank, a non-numeric start or an id beyond 32 bits is refused.
  for (auto c : cases) {
    int32_t id = 0;
    std::string_view m;
    ASSERT_EQ(net_read_script(c.text, id, m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(id, c.race) << c.text;
      EXPECT_EQ(m, c.message) << c.text;
    }
  }
  // A zero byte ends the message.
  std::string_view m;
  int32_t id;
  // The explicit length 7 keeps the zero byte inside the view, so the message stops there.
  ASSERT_TRUE(net_read_script(std::string_view("7 ab\0cd", 7), id, m));
  EXPECT_EQ(m, "ab");
}

TEST(NetRiderInfo, LongFormShortFormAndReading) {
  // The fields run in the order the parse checks below show: bike, gear, bike graphics, wheel
  // graphics, helmet, number, name.
  NetRiderInfo a{"KX250", "@gear/red.png", "@gfx/blue.png", "", "@helmets/h1.png", "1234", "Ann"};
  // The long form is the five look fields joined by '|', a newline, the number cut to three
  // characters ("1234" becomes "123"), a newline and the name.
  std::string full = net_info_text(a, NET_INFO_SPACE);
  EXPECT_EQ(full, "KX250|@gear/red.png|@gfx/blue.png||@helmets/h1.png\n123\nAnn");
  // One byte short of the long form and its terminator: the short form.
  EXPECT_EQ(net_info_text(a, full.size()), "KX250\n123\nAnn");
  EXPECT_EQ(net_info_text(a, full.size() + 1), full);
  // A space of 4 keeps three characters, leaving one byte for the terminator; a space of 0 gives
  // an empty text.
  EXPECT_EQ(net_info_text(a, 4), "KX2");
  EXPECT_EQ(net_info_text(a, 0), "");

  NetRiderInfo b;
  net_info_parse(full, b);
  EXPECT_EQ(b.bike, "KX250");
  EXPECT_EQ(b.gear, "@gear/red.png");
  EXPECT_EQ(b.bike_graphics, "@gfx/blue.png");
  EXPECT_EQ(b.wheel_graphics, "");
  EXPECT_EQ(b.helmet, "@helmets/h1.png");
  EXPECT_EQ(b.number, "123");
  EXPECT_EQ(b.name, "Ann");
  // The short form keeps the looks already known; a name stops at a further line.
  net_info_parse("YZ125\n77777\nBob\nextra", b);
  EXPECT_EQ(b.bike, "YZ125");
  EXPECT_EQ(b.gear, "@gear/red.png");
  // "77777" keeps three characters.
  EXPECT_EQ(b.number, "777");
  EXPECT_EQ(b.name, "Bob");
  // A text with one line changes the bike alone.
  net_info_parse("CR500", b);
  EXPECT_EQ(b.bike, "CR500");
  EXPECT_EQ(b.number, "777");
  EXPECT_EQ(b.name, "Bob");
  // A zero byte ends the text.
  net_info_parse(std::string_view("A|g\n1\nC\0hidden", 15), b);
  EXPECT_EQ(b.name, "C");
}

TEST(NetPacket, PasswordWordPutsDigestByteThreeFirst) {
  uint8_t out[NET_BUFFER_SIZE];
  NetClientInfo p;
  p.password_word = net_password_word("secret", 0x44332211);
  ASSERT_GT(net_write_client_info(p, out, sizeof out), 0u);
  // Offsets 9-12 of Client info hold the password word.
  EXPECT_EQ(hex_of(out + 9, 4), "f4 29 e2 6b ");
  // The token is part of what is digested.
  EXPECT_NE(net_password_word("secret", 0x44332212), p.password_word);
}

TEST(NetPacket, VersionReportAndItsScrambledForm) {
  std::string text = net_version_text("0.1");
  // The given version string ends the report.
  EXPECT_EQ(text, "version 0 43 loamrun 0.1");
  // Each output byte is the input byte xored with a key byte; the first two key bytes are 0x5c and
  // 0x69. Applying the scramble twice therefore restores the text, which the last check relies on.
  std::string scrambled = net_version_scramble(text);
  EXPECT_EQ(scrambled.size(), text.size());
  EXPECT_EQ(uint8_t(scrambled[0]), uint8_t('v' ^ 0x5c));
  EXPECT_EQ(uint8_t(scrambled[1]), uint8_t('e' ^ 0x69));
  // The scrambled text must not start with the plain word.
  EXPECT_NE(scrambled.find("version"), 0u);
  EXPECT_EQ(net_version_scramble(scrambled), text);
}

}  // namespace
