// lr-server's web pages over HTTP (Debian's cpp-httplib), served by threads
// of their own: the live board is read from the snapshot the race thread
// publishes, the history through read-only connections of the pages' own.
// Only GET and HEAD are answered; a request line or headers past their
// bounds, a body, and an address asking more often than its allowance are
// refused.
#pragma once
#include <string>

struct LiveBoard;

enum {
  HTTP_TARGET_MAX = 1024,    // bytes of a request's path and query
  HTTP_HEADERS_MAX = 8192,   // bytes of its header fields together
};
constexpr double HTTP_RATE = 10;   // requests an address may make a second ...
constexpr double HTTP_BURST = 30;  // ... and at once

struct HttpOptions {
  int port = 0;              // 0: any free port (tests)
  bool public_ = false;      // every address; else the loopback address only
  std::string db_path;       // the history ("" none kept)
  double rate = HTTP_RATE, burst = HTTP_BURST;
};

struct ServerHttp;

// Binds the port and starts serving. Null with a message when the port
// cannot be had.
ServerHttp* http_start(LiveBoard& board, const HttpOptions& options, std::string* error);
// The port it listens on.
int http_port(const ServerHttp* http);
// Stops serving and waits for the threads.
void http_stop(ServerHttp* http);
