// The race server's readers of client datagrams, driven in-process: the
// input is a run of datagrams from a few addresses, with the clock moving
// between them. A datagram may ask for its slot's real token to be put in,
// so that the fuzzer gets past the token check into the reliable channel,
// the sub-messages and the file transfer. No track is loaded: the server
// answers the handshake and no race starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "server.h"

namespace {

void check_send(void*, const UdpAddress&, const uint8_t*, size_t length) {
  // Nothing the server sends is longer than a client reads.
  if (length == 0 || length > NET_DATAGRAM_MAX) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto server = std::make_unique<Server>();
  ServerOptions o;
  o.seed = 1;
  o.files_dir = "";  // nothing is written
  ServerIo io;
  io.send = check_send;
  double now = 100;
  server_init(*server, o, io, now);
  size_t at = 0;
  std::vector<uint8_t> datagram;
  while (at + 3 <= size) {
    uint8_t control = data[at];
    size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (length > size - at) length = size - at;
    datagram.assign(data + at, data + at + length);
    at += length;
    UdpAddress from{0x7f000001u, uint16_t(5000 + (control & 7))};
    if ((control & 8) && datagram.size() >= 9) {
      uint32_t slot = net_get_u32(datagram.data() + 1);
      if (slot < SERVER_SLOTS) net_put_u32(datagram.data() + 5, server->clients[slot].token);
    }
    server_receive(*server, from, datagram.data(), datagram.size(), now);
    now += double(control >> 4) / 16;
    server_step(*server, now);
  }
  return 0;
}
