// Feeds arbitrary bytes to every reader of the race-server wire records, as
// a client packet and as a server packet: a reader that takes a datagram
// must have checked its length, and what it took, written again, must give
// the datagram's bytes back (up to the fixed length for fixed-length kinds).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/net_packet.h"
#include "net/net_rider_info.h"

// Passes only when the writer produced at least one byte, no more than the datagram held, and
// those bytes equal the datagram's first n. So a fixed-length kind whose datagram carries extra
// trailing bytes still passes, while a writer returning 0 or writing past the input's length
// aborts.
static void same(const uint8_t* data, size_t length, const uint8_t* again, size_t n) {
  if (n == 0 || n > length || memcmp(data, again, n) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Several writers below take their kind byte from data[0], which needs at least one byte.
  if (size == 0) return 0;
  uint8_t out[4096];
  size_t n = 0;
  // Client packets.
  NetContact contact;
  if (net_read_contact(data, size, contact)) same(data, size, out, net_write_contact(contact, out, sizeof out));
  NetClientInfo info;
  if (net_read_client_info(data, size, info)) {
    n = net_write_client_info(info, out, sizeof out);
    // Client info is held to its exact length: the writer must give back every byte of the
    // datagram, not only a prefix.
    if (n != size) abort();
    same(data, size, out, n);
    NetRiderInfo rider;
    // The info text carried inside is parsed too: the rider's number must stay within
    // NET_INFO_NUMBER_MAX, and the text rebuilt from the rider must be strictly shorter than
    // NET_INFO_SPACE.
    net_info_parse(info.info, rider);
    if (rider.number.size() > NET_INFO_NUMBER_MAX) abort();
    if (net_info_text(rider, NET_INFO_SPACE).size() >= NET_INFO_SPACE) abort();
  }
  NetClientWord word;
  // The kind byte handed to the writer is the datagram's own first byte, as for entries and server
  // words below.
  if (net_read_client_word(data, size, word)) same(data, size, out, net_write_client_word(data[0], word, out, sizeof out));
  NetBikeAck bike;
  if (net_read_bike_ack(data, size, bike)) same(data, size, out, net_write_bike_ack(bike, out, sizeof out));
  NetRiderState state;
  if (net_read_rider_state(data, size, state)) same(data, size, out, net_write_rider_state(state, out, sizeof out));
  NetHeader header;
  if (net_read_disconnect(data, size, header)) same(data, size, out, net_write_disconnect(header, out, sizeof out));
  NetClientReliable reliable;
  if (net_read_client_reliable(data, size, reliable)) {
    same(data, size, out, net_write_client_reliable(reliable, out, sizeof out));
    NetGateCrossing g;
    // A gate report read out of a reliable body must have come from a body of at least 12 bytes.
    if (net_read_gate_report(reliable.body, g) && reliable.body.size() < 12) abort();
  }
  // Server packets.
  NetWelcome welcome;
  if (net_read_welcome(data, size, welcome)) same(data, size, out, net_write_welcome(welcome, out, sizeof out));
  NetAnnounce announce;
  if (net_read_announce(data, size, announce)) same(data, size, out, net_write_announce(announce, out, sizeof out));
  NetEntry entry;
  if (net_read_entry(data, size, entry)) same(data, size, out, net_write_entry(data[0], entry, out, sizeof out));
  NetRaceClock clock;
  if (net_read_race_clock(data, size, clock)) same(data, size, out, net_write_race_clock(clock, out, sizeof out));
  // The states header is read into clock, whose count is the number of records the datagram
  // claims.
  if (net_read_states_header(data, size, clock)) {
    NetStateRecord records[NET_STATES_MAX_RECORDS * 4];
    size_t count = 0;
    // Records are read by index until the claimed count is reached or one fails to read.
    while (count < clock.count && net_read_state_record(data, size, count, records[count])) {
      if (records[count].slot > 0xffff || records[count].ping > 0xffff) abort();
      // Stops at the array's capacity, so records[count] never indexes past it; count then falls
      // short of clock.count and no round trip is tried.
      if (++count == NET_STATES_MAX_RECORDS * 4) break;
    }
    // Every record taken must lie inside the datagram: 3 records need NET_STATES_HEADER + 3 *
    // NET_STATE_RECORD_SIZE bytes.
    if (NET_STATES_HEADER + count * NET_STATE_RECORD_SIZE > size) abort();
    if (count == clock.count) same(data, size, out, net_write_rider_states(clock, records, count, out, sizeof out));
  }
  uint32_t value;
  if (net_read_server_word(data, size, value)) same(data, size, out, net_write_server_word(data[0], value, out, sizeof out));
  std::string_view text;
  if (net_read_refusal(data, size, text)) same(data, size, out, net_write_refusal(text, out, sizeof out));
  NetServerReliable sr;
  if (net_read_server_reliable(data, size, sr)) {
    same(data, size, out, net_write_server_reliable(sr, out, sizeof out));
    uint32_t race, count;
    if (net_read_gate_list(sr.body, race, count)) {
      // The count is widened to size_t before the multiply; 8 header bytes plus count entries must
      // fit in the body.
      if (8 + size_t(count) * NET_GATE_ENTRY_SIZE > sr.body.size()) abort();
      // Each claimed entry is then fetched, so the entry reader runs over the whole range the
      // count claims.
      for (uint32_t i = 0; i < count; ++i) net_gate_list_entry(sr.body, i);
    }
    std::span<const uint8_t> erosion;
    // race is reused as an output here; the erosion slice must be exactly the body less 4 bytes.
    if (net_read_erosion(sr.body, race, erosion) && erosion.size() + 4 != sr.body.size()) abort();
    int32_t id;
    std::string_view message;
    std::string_view body(reinterpret_cast<const char*>(sr.body.data()), sr.body.size());
    // The script message must be strictly shorter than the whole body it was read from.
    if (net_read_script(body, id, message) && message.size() >= body.size()) abort();
  }
  NetRedirect redirect;
  if (net_read_redirect(data, size, redirect)) same(data, size, out, net_write_redirect(redirect, out, sizeof out));
  return 0;
}
