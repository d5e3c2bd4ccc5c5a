// lr-server: hosts online races for Loamrun clients on one UDP port. It
// reads the tracks from the game data (LR_HOME), races them in turn, fills
// the grid with robots when asked, and logs what it does with a status line
// every 10 s. SIGTERM (or Ctrl-C) tells every client it goes and ends it.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/udp.h"
#include "platform/usage.h"
#include "server.h"
#include "server_http.h"
#include "server_live.h"
#include "server_options.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_signal(int signal) { stop_signal = signal; }

struct Host {
  UdpSocket socket;
  ServerOptions options;
  double origin = 0;  // clock seconds at start: log stamps count from here
  uint64_t send_errors = 0;
};

double wall_seconds() { return clock_to_double(clock_now()); }

// The server's clock: the wall's, sped up or slowed down by --clock-rate.
double rate = 1, rate_origin = 0;
double now_seconds() { return rate_origin + (wall_seconds() - rate_origin) * rate; }

void send(void* context, const UdpAddress& to, const uint8_t* data, size_t length) {
  Host& h = *static_cast<Host*>(context);
  if (udp_send(h.socket, to, data, length) == UDP_ERROR) ++h.send_errors;
}

void log_line(void* context, const char* line) {
  Host& h = *static_cast<Host*>(context);
  if (h.options.quiet) return;
  double t = wall_seconds() - h.origin;
  char stamp[40];
  log_format_stamp(stamp, sizeof stamp, int64_t(t), int32_t((t - double(int64_t(t))) * 1e6));
  printf("%s%s\n", stamp, line);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  std::string error;
  if (usage_asks_help(argc, argv)) return usage_help(server_usage());
  if (!server_parse_options(argc, argv, host.options, &error)) return usage_refuse("lr-server", error, server_usage());
  host.origin = wall_seconds();
  rate_origin = host.origin;
  rate = host.options.clock_rate;
  // What the race code posts for a player's eyes is of no use here.
  message_set_sink([](void*, const char*) {}, nullptr);
  if (!udp_open(host.socket, host.options.port)) {
    fprintf(stderr, "lr-server: Can't open UDP port %d (%s)\n", host.options.port,
            udp_error_name(host.socket.last_error).c_str());
    return 1;
  }
  udp_set_buffers(host.socket, 4 << 20);
  ServerIo io;
  io.context = &host;
  io.send = send;
  io.log = log_line;
  Server* server = new Server;
  if (!server_open(*server, host.options, io, now_seconds())) {
    udp_close(host.socket);
    delete server;
    return 1;
  }
  LiveBoard board;
  ServerHttp* http = nullptr;
  if (host.options.http_port > 0) {
    server->live = &board;
    HttpOptions web;
    web.port = host.options.http_port;
    web.public_ = host.options.http_public;
    web.db_path = server->store.db ? server->db_path : std::string();
    http = http_start(board, web, &error);
    if (!http) {
      fprintf(stderr, "lr-server: %s\n", error.c_str());
      server_close(*server);
      delete server;
      udp_close(host.socket);
      return 1;
    }
    server_log(*server, "live timing on http://%s:%d/", web.public_ ? "0.0.0.0" : "127.0.0.1", http_port(http));
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  uint8_t buffer[NET_BUFFER_SIZE];
  while (!stop_signal) {
    double now = now_seconds();
    udp_wait(host.socket, server_wait(*server, now) / rate);
    // A flood is read in helpings, so that the race clock keeps going.
    for (int n = 0; n < 4096 && !stop_signal; ++n) {
      size_t length = 0;
      UdpAddress from;
      UdpStatus st = udp_receive(host.socket, buffer, NET_DATAGRAM_MAX, length, from);
      if (st != UDP_OK) break;
      server_receive(*server, from, buffer, length, now_seconds());
    }
    server_step(*server, now_seconds());
  }
  server_log(*server, "stopping (signal %d)", int(stop_signal));
  http_stop(http);
  server_close(*server);
  delete server;
  udp_close(host.socket);
  return 0;
}
