// Non-blocking UDP sockets over IPv4 and the resolution of "host[:port]"
// texts: the only place the program touches the socket interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// An IPv4 address and port, both in host byte order (127.0.0.1 is 0x7f000001).
struct UdpAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const UdpAddress&) const = default;
};

struct UdpSocket {
  int fd = -1;          // -1 when closed
  int last_error = 0;   // errno of the latest failed call, 0 = none
};

enum UdpStatus {
  UDP_OK = 0,     // a datagram was sent or received
  UDP_EMPTY = 1,  // nothing to read (or the call was interrupted): not an error
  UDP_ERROR = 2,  // the call failed; last_error says why
};

// Splits an address text: the last ":" separates the port when the text
// after it is a whole decimal number in 1..65535 (digits only); otherwise
// the whole text is the host and the port is the default. False only for an
// empty host.
bool udp_split_address(const char* text, int default_port, std::string& host, int& port);

// Resolves an address text (host name or dotted address, with an optional
// port as udp_split_address reads it) to the first IPv4 address the system
// returns. False when it cannot be resolved. May wait on the name service.
bool udp_resolve(const char* text, int default_port, UdpAddress& out);

// Opens a non-blocking datagram socket; a port above 0 binds it to that port
// on every interface (a server), 0 lets the system choose (a client).
// False (and the socket closed) on failure.
bool udp_open(UdpSocket& socket, int port);
// Closes it (nothing happens when it is closed).
void udp_close(UdpSocket& socket);
// The local port the socket is bound to, 0 when it is closed or unbound.
int udp_local_port(const UdpSocket& socket);
// Asks for receive and send buffers of the given bytes (the system may give
// less). False when the socket refused.
bool udp_set_buffers(UdpSocket& socket, int bytes);

// Sends one datagram; never waits. UDP_EMPTY when the socket's buffer is full.
UdpStatus udp_send(UdpSocket& socket, const UdpAddress& to, const void* data, size_t length);
// Reads one datagram of at most capacity bytes (a longer one is cut);
// never waits.
UdpStatus udp_receive(UdpSocket& socket, void* data, size_t capacity, size_t& length, UdpAddress& from);

// Waits at most seconds (0 returns at once) for a datagram to read. True
// when one is there; false on time-out, interruption or a closed socket.
bool udp_wait(UdpSocket& socket, double seconds);

// The name of a socket error ("ECONNREFUSED", ...), or its decimal number
// when it has none.
std::string udp_error_name(int error);
// "a.b.c.d:port".
std::string udp_address_text(const UdpAddress& address);
