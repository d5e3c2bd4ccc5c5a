// POSIX datagram sockets.
#include "platform/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both fields are kept in host order and swapped to network order only here and in from_sockaddr.
sockaddr_in to_sockaddr(const UdpAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = htons(a.port);
  s.sin_addr.s_addr = htonl(a.ip);
  return s;
}

UdpAddress from_sockaddr(const sockaddr_in& s) {
  UdpAddress a;
  a.ip = ntohl(s.sin_addr.s_addr);
  a.port = ntohs(s.sin_port);
  return a;
}

// EINTR counts as "nothing now", so callers report an interrupted call as UDP_EMPTY rather than an
// error.
bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

}  // namespace

bool udp_split_address(const char* text, int default_port, std::string& host, int& port) {
  std::string t = text ? text : "";
  host = t;
  port = default_port;
  // The last colon is used, so in "localhost:7000" the host is "localhost" and the port 7000; with
  // "localhost:0" or "localhost:x" the whole text stays the host and default_port is kept.
  size_t colon = t.rfind(':');
  if (colon != std::string::npos) {
    std::string digits = t.substr(colon + 1);
    // At most five digits keeps atoi within int range before the 1..65535 test.
    bool whole = !digits.empty() && digits.size() <= 5 &&
                 digits.find_first_not_of("0123456789") == std::string::npos;
    int value = whole ? atoi(digits.c_str()) : 0;
    if (whole && value >= 1 && value <= 65535) {
      host = t.substr(0, colon);
      port = value;
    }
  }
  return !host.empty();
}

bool udp_resolve(const char* text, int default_port, UdpAddress& out) {
  std::string host;
  int port;
  // default_port is not checked by udp_split_address, so an out-of-range default is refused here.
  if (!udp_split_address(text, default_port, host, port) || port < 1 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    // Entries that are not IPv4 or are too short are skipped; the loop stops at the first usable
    // one.
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in s;
    memcpy(&s, a->ai_addr, sizeof s);
    out.ip = ntohl(s.sin_addr.s_addr);
    out.port = uint16_t(port);
    found = true;
  }
  freeaddrinfo(list);
  return found;
}

bool udp_open(UdpSocket& s, int port) {
  // Any socket already open is closed first, so reopening the same UdpSocket does not leak a
  // descriptor.
  udp_close(s);
  s.last_error = 0;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    s.last_error = errno;
    return false;
  }
  if (port > 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The bind is skipped for a port above 65535 (the htons argument was cut to 16 bits), and
    // EINVAL is stored instead of errno.
    if (port > 65535 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      s.last_error = port > 65535 ? EINVAL : errno;
      close(fd);
      return false;
    }
  }
  s.fd = fd;
  return true;
}

void udp_close(UdpSocket& s) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
}

int udp_local_port(const UdpSocket& s) {
  if (s.fd < 0) return 0;
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

bool udp_set_buffers(UdpSocket& s, int bytes) {
  if (s.fd < 0) return false;
  bool ok = setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
  // The send buffer is still tried when the receive buffer fails; last_error holds errno from the
  // later failure.
  ok = setsockopt(s.fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 && ok;
  if (!ok) s.last_error = errno;
  return ok;
}

UdpStatus udp_send(UdpSocket& s, const UdpAddress& to, const void* data, size_t length) {
  if (s.fd < 0) {
    s.last_error = EBADF;
    return UDP_ERROR;
  }
  sockaddr_in a = to_sockaddr(to);
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
  ssize_t n = sendto(s.fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (n >= 0) return UDP_OK;
  if (would_block(errno)) return UDP_EMPTY;
  s.last_error = errno;
  return UDP_ERROR;
}

UdpStatus udp_receive(UdpSocket& s, void* data, size_t capacity, size_t& length, UdpAddress& from) {
  length = 0;
  if (s.fd < 0) {
    s.last_error = EBADF;
    return UDP_ERROR;
  }
  sockaddr_in a{};
  socklen_t n = sizeof a;
  // A datagram longer than capacity is cut to capacity bytes, and its remainder is discarded.
  ssize_t got = recvfrom(s.fd, data, capacity, 0, reinterpret_cast<sockaddr*>(&a), &n);
  if (got < 0) {
    if (would_block(errno)) return UDP_EMPTY;
    s.last_error = errno;
    return UDP_ERROR;
  }
  length = size_t(got);
  from = from_sockaddr(a);
  return UDP_OK;
}

bool udp_wait(UdpSocket& s, double seconds) {
  if (s.fd < 0) return false;
  pollfd p{};
  p.fd = s.fd;
  p.events = POLLIN;
  double ms = seconds > 0 ? seconds * 1000 : 0;
  // Milliseconds are rounded up and capped at the largest int: 0.0015 s gives 1.5 ms and then a 2
  // ms timeout, and a negative wait gives 0.
  int timeout = ms >= 2147483647 ? 2147483647 : int(ms + 0.999);
  return poll(&p, 1, timeout) > 0 && (p.revents & POLLIN);
}

std::string udp_error_name(int error) {
  // strerrorname_np gives null for a number it has no name for.
  if (const char* name = strerrorname_np(error)) return name;
  return std::to_string(error);
}

std::string udp_address_text(const UdpAddress& a) {
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.ip >> 24, a.ip >> 16 & 255, a.ip >> 8 & 255, a.ip & 255,
           unsigned(a.port));
  return text;
}
