// The datagram socket: the address rule (the last colon separates a port
// only when what follows is a whole number in 1..65535), datagrams over
// loopback, and an empty socket reading as nothing rather than an error.
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

TEST(Udp, AddressTextsSplitIntoHostAndPort) {
  struct {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"race.example:20000", "race.example", 20000},
      {"race.example", "race.example", 19800},
      {"race.example:abc", "race.example:abc", 19800},
      {"race.example:0", "race.example:0", 19800},
      {"race.example:65535", "race.example", 65535},
      {"race.example:65536", "race.example:65536", 19800},
      {"race.example:-5", "race.example:-5", 19800},
      {"race.example:123x", "race.example:123x", 19800},
      {"race.example:", "race.example:", 19800},
      {"a:b:30", "a:b", 30},
      {"10.0.0.2:1", "10.0.0.2", 1},
      {"h:99999999999", "h:99999999999", 19800},
  };
  for (auto c : cases) {
    std::string host;
    int port = 0;
    EXPECT_TRUE(udp_split_address(c.text, 19800, host, port)) << c.text;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  std::string host;
  int port;
  EXPECT_FALSE(udp_split_address("", 19800, host, port));
  EXPECT_FALSE(udp_split_address(":5", 19800, host, port));
}

TEST(Udp, ResolvesDottedAddresses) {
  UdpAddress a;
  ASSERT_TRUE(udp_resolve("127.0.0.1:20000", 19800, a));
  EXPECT_EQ(a.ip, 0x7f000001u);
  EXPECT_EQ(a.port, 20000);
  ASSERT_TRUE(udp_resolve("10.1.2.3", 19800, a));
  EXPECT_EQ(a.ip, 0x0a010203u);
  EXPECT_EQ(a.port, 19800);
  EXPECT_EQ(udp_address_text(a), "10.1.2.3:19800");
  EXPECT_FALSE(udp_resolve("", 19800, a));
  EXPECT_FALSE(udp_resolve("no such host.invalid", 19800, a));
}

TEST(Udp, DatagramsCrossLoopbackAndAnEmptySocketReadsNothing) {
  // A socket opened without a port gets one from the system at its first send.
  UdpSocket server, client;
  ASSERT_TRUE(udp_open(server, 0));
  ASSERT_TRUE(udp_open(client, 0));
  EXPECT_EQ(udp_local_port(server), 0);
  udp_send(server, UdpAddress{0x7f000001, 9}, "x", 1);
  int port = udp_local_port(server);
  ASSERT_GT(port, 0);

  char buf[16];
  size_t n = 99;
  UdpAddress from;
  EXPECT_EQ(udp_receive(server, buf, sizeof buf, n, from), UDP_EMPTY);
  EXPECT_EQ(n, 0u);

  UdpAddress to{0x7f000001, uint16_t(port)};
  ASSERT_EQ(udp_send(client, to, "hello world, a long one", 23), UDP_OK);
  // Loopback delivers at once, but give a loaded machine a moment.
  UdpStatus s = UDP_EMPTY;
  for (int i = 0; i < 1000 && s == UDP_EMPTY; ++i) {
    s = udp_receive(server, buf, sizeof buf, n, from);
    if (s == UDP_EMPTY) usleep(1000);
  }
  ASSERT_EQ(s, UDP_OK);
  EXPECT_EQ(n, sizeof buf);  // cut to the buffer
  EXPECT_EQ(0, memcmp(buf, "hello world, a l", 16));
  EXPECT_EQ(from.ip, 0x7f000001u);
  EXPECT_EQ(from.port, udp_local_port(client));

  // A closed socket is an error with a name.
  udp_close(server);
  EXPECT_EQ(udp_receive(server, buf, sizeof buf, n, from), UDP_ERROR);
  EXPECT_EQ(udp_error_name(server.last_error), "EBADF");
  EXPECT_EQ(udp_error_name(99999), "99999");
  udp_close(client);
}

TEST(Udp, APortInUseCannotBeBoundTwice) {
  UdpSocket a, b;
  ASSERT_TRUE(udp_open(a, 0));
  UdpAddress self{0x7f000001, 9};
  udp_send(a, self, "x", 1);
  int port = udp_local_port(a);
  EXPECT_FALSE(udp_open(b, port));
  EXPECT_EQ(b.fd, -1);
  EXPECT_EQ(udp_error_name(b.last_error), "EADDRINUSE");
  EXPECT_FALSE(udp_open(b, 70000));
  udp_close(a);
}

}  // namespace

TEST(Udp, WaitingReturnsWhenADatagramIsThereOrTheTimeIsUp) {
  UdpSocket server, client;
  ASSERT_TRUE(udp_open(server, 0));
  ASSERT_TRUE(udp_open(client, 0));
  udp_send(server, UdpAddress{0x7f000001, 9}, "x", 1);
  int port = udp_local_port(server);
  ASSERT_GT(port, 0);
  EXPECT_FALSE(udp_wait(server, 0));
  EXPECT_FALSE(udp_wait(server, 0.02));
  ASSERT_EQ(udp_send(client, UdpAddress{0x7f000001, uint16_t(port)}, "y", 1), UDP_OK);
  // A loaded machine may take a while; the wait itself returns as soon as it is there.
  EXPECT_TRUE(udp_wait(server, 30));
  udp_close(server);
  EXPECT_FALSE(udp_wait(server, 0.01));
  udp_close(client);
}
