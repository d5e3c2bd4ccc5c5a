// The connection's life tic by tic: connecting to the target, draining the
// socket (through the simulated delay and loss when they are set), the
// reliable queue, redirects and the handshake or racing sends.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/net_client.h"
#include "net/net_internal.h"
#include "race/race_session.h"
#include "platform/messages.h"

namespace {

bool resolve(NetClient& c, const std::string& address, UdpAddress& out) {
  if (c.io.resolve) return c.io.resolve(c.io.context, address.c_str(), NET_DEFAULT_PORT, out);
  return udp_resolve(address.c_str(), NET_DEFAULT_PORT, out);
}

bool open_socket(NetClient& c) {
  if (c.io.open) return c.io.open(c.io.context);
  return udp_open(c.socket, 0);
}

// One datagram from the socket: UDP_OK with its length, UDP_EMPTY when none
// is waiting, UDP_ERROR (shown) when the read failed.
UdpStatus read_one(NetClient& c, uint8_t* data, size_t& length) {
  UdpAddress from;
  UdpStatus s = c.io.receive ? c.io.receive(c.io.context, data, NET_DATAGRAM_MAX, length)
                             : udp_receive(c.socket, data, NET_DATAGRAM_MAX, length, from);
  if (s == UDP_ERROR) {
    std::string name = c.io.error ? c.io.error(c.io.context) : udp_error_name(c.socket.last_error);
    message_post("%s", name.c_str());
  }
  if (s == UDP_OK) {
    ++c.counts.received;
    length = std::min<size_t>(length, NET_DATAGRAM_MAX);
  }
  return s;
}

void receive_direct(NetClient& c) {
  uint8_t data[NET_BUFFER_SIZE];
  while (c.open) {
    size_t length = 0;
    if (read_one(c, data, length) != UDP_OK) return;
    data[length] = 0;
    net_dispatch(c, data, length);
  }
}

// Every datagram waits the simulated delay in a queue of 1024, and the
// simulated loss drops it as it is read.
void receive_delayed(NetClient& c) {
  if (c.delayed.empty()) c.delayed.resize(NET_DELAY_ENTRIES);
  while (c.open) {
    while (c.delayed_count < NET_DELAY_ENTRIES) {
      NetDelayed& e = c.delayed[size_t(c.delayed_count)];
      size_t length = 0;
      UdpStatus s = read_one(c, e.data, length);
      if (s == UDP_ERROR && c.delayed_count == 0) return;
      if (s != UDP_OK) break;
      e.length = uint32_t(length);
      e.received = c.now;
      int r = int(c.random() & 32767);
      if (r < c.fake_loss * 327) {
        ++c.counts.lost;
        continue;
      }
      ++c.delayed_count;
    }
    if (c.delayed_count == 0) return;
    NetDelayed& oldest = c.delayed[0];
    if (!(oldest.received + c.fake_lag < c.now)) return;
    uint8_t data[NET_BUFFER_SIZE];
    size_t length = oldest.length;
    memcpy(data, oldest.data, length);
    data[length] = 0;
    std::rotate(c.delayed.begin(), c.delayed.begin() + 1, c.delayed.begin() + c.delayed_count);
    --c.delayed_count;
    net_dispatch(c, data, length);
  }
}

}  // namespace

void net_connect_to(NetClient& c, const std::string& address) {
  std::string a = address.compare(0, 8, "loamrun:") == 0 ? address.substr(8) : address;
  c.target = a.substr(0, NET_NAME_MAX);
}

void net_receive_all(NetClient& c) {
  if (!c.open) return;
  if (c.fake_lag != 0 || c.fake_loss != 0)
    receive_delayed(c);
  else
    receive_direct(c);
}

void net_tic_step(NetClient& c, double now) {
  c.now = now;
  if (c.target.empty()) return;
  if (!c.open) {
    if (!c.fixed_files_ok) {
      message_post("Fixed file mismatch\n");
      c.target.clear();
      return;
    }
    if (!resolve(c, c.target, c.server)) {
      message_post("Can't resolve address\n");
      c.target.clear();
      return;
    }
    if (!open_socket(c)) {
      message_post("Can't create socket\n");
      c.target.clear();
      return;
    }
    c.open = true;
    c.state = NET_STATE_CONTACTING;
    c.nonce = uint32_t(net_calendar_now(c));
    c.last_send = now;
    net_send_handshake(c);
  }
  // The server's clock runs in real time. Our tics come faster or slower
  // than that while the game clock follows it (by the factor), so each of
  // ours moves the estimate on by 1 / factor: counting one for one would
  // keep any lag for ever, and a client speeding up to catch up would
  // never stop.
  if (c.server_tic > 0) {
    int64_t tic = c.race ? c.race->world.tic : 0, start = c.race ? c.race->world.start_tic : 0;
    c.server_fraction += 1.0 / net_clock_factor(c, tic, start);
    double whole = std::floor(c.server_fraction);
    c.server_tic += uint32_t(whole);
    c.server_fraction -= whole;
  }
  net_receive_all(c);
  if (!c.open) return;
  net_version_step(c);
  net_transfer_step(c);
  net_reliable_step(c);
  if (!c.redirect.empty() && c.redirect_time > 0 && now > c.redirect_time) {
    message_post("Redirecting to '%s'", c.redirect.c_str());
    c.redirect_time = 0;
    net_set_state(c, NET_STATE_LEAVING);
  }
  if (c.state == NET_STATE_RACING) {
    c.last_send = now;
    net_racing_sends(c);
    return;
  }
  if (now < c.last_send + NET_HANDSHAKE_SECONDS) return;
  c.last_send = now;
  net_send_handshake(c);
}
