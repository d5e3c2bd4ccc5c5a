/*
 * Serves the live board and the results history over HTTP from a thread pool that http_start sets
 * up. It binds the port before any thread runs, so a port that cannot be had is reported and
 * nothing is left running. Every request passes screen first, which spends one unit of the
 * address's allowance and refuses other methods, long targets, large headers and any body; only
 * then is it routed. The live JSON is built once per board sequence and shared, under the same
 * mutex that guards the allowances. History pages open a read-only store of their own for each
 * request and close it before building the reply. http_stop stops the listener, joins its thread
 * and deletes the record.
 */
#include "server_http.h"

#include <httplib.h>

#include <chrono>
#include <thread>
#include <unordered_map>

#include "server_live.h"
#include "server_store.h"
#include "server_web.h"

namespace {

enum {
  HTTP_THREADS = 8,             // requests served at once
  // Caps the allowance map; once it is full, a new address is served only if the purge in allowed
  // frees room.
  HTTP_ADDRESSES_MAX = 10000,   // addresses whose allowance is remembered
  HTTP_LIST_MAX = 200,          // races in the list, races on a rider's page
  HTTP_BOARD_PER_TRACK = 50,    // riders per track on the best-lap board
};

// Only differences of this value are used, to refill allowances, so the steady clock's epoch does
// not matter.
double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An address's allowance of requests: it fills at the rate up to the burst.
struct Allowance {
  double left = 0;
  double at = 0;
};

}  // namespace

struct ServerHttp {
  LiveBoard* board = nullptr;
  HttpOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;  // the allowances and the live JSON kept
  std::unordered_map<std::string, Allowance> allowances;
  // Starts at the largest value, but live_json also requires json to be set, so the first request
  // always builds the text.
  uint64_t json_sequence = ~uint64_t(0);
  std::shared_ptr<const std::string> json;
};

namespace {

// A token bucket per address. With rate 10 and burst 30, a new address starts full and is left 29
// after its first request; after 30 quick requests left is below 1 and it is refused; 0.1 s later
// it has refilled to 1 and one more request passes.
bool allowed(ServerHttp& h, const std::string& address) {
  double now = monotonic_seconds();
  std::lock_guard<std::mutex> lock(h.mutex);
  // Dropping an entry that would be full by now loses nothing, since a re-created entry also
  // starts full; if none can be dropped, the new address is refused.
  if (h.allowances.size() >= HTTP_ADDRESSES_MAX && !h.allowances.count(address)) {
    // Forget the addresses whose allowance has filled up again: they lose nothing.
    for (auto i = h.allowances.begin(); i != h.allowances.end();)
      i = i->second.left + (now - i->second.at) * h.options.rate >= h.options.burst ? h.allowances.erase(i) : std::next(i);
    if (h.allowances.size() >= HTTP_ADDRESSES_MAX) return false;
  }
  auto [it, fresh] = h.allowances.try_emplace(address, Allowance{h.options.burst, now});
  Allowance& a = it->second;
  // Refills by elapsed seconds times rate, capped at burst: left 0.5 and 0.2 s later at rate 10
  // gives 2.5, and this request leaves 1.5.
  a.left = std::min(h.options.burst, a.left + (now - a.at) * h.options.rate);
  a.at = now;
  if (a.left < 1) return false;
  a.left -= 1;
  return true;
}

// The board as JSON, made once per publication whoever asks.
std::shared_ptr<const std::string> live_json(ServerHttp& h) {
  std::shared_ptr<const LiveSnapshot> board = live_read(*h.board);
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    if (h.json && h.json_sequence == board->sequence) return h.json;
  }
  // Built outside the lock, so a slow build does not hold up allowance checks of other requests.
  auto text = std::make_shared<const std::string>(web_live_json(*board));
  std::lock_guard<std::mutex> lock(h.mutex);
  h.json = text;
  h.json_sequence = board->sequence;
  return text;
}

// A read-only look at the history for one request; false when none is kept.
bool open_history(ServerHttp& h, Store& store) {
  // An empty db_path and a failed open both count as no history.
  return !h.options.db_path.empty() && store_open_read(store, h.options.db_path, nullptr);
}

void send_json(httplib::Response& res, const std::string& text) { res.set_content(text, "application/json"); }
void send_html(httplib::Response& res, const std::string& text) { res.set_content(text, "text/html; charset=utf-8"); }
void not_found(httplib::Response& res, const std::string& what) {
  res.status = 404;
  send_html(res, web_message_page("Not found", what));
}

int64_t race_id(const httplib::Request& req) {
  const std::string& digits = req.matches[1].str();
  // The route allows only digits, so stoll cannot see anything else; more than 15 digits gives 0
  // rather than risk stoll throwing on a value past int64.
  return digits.size() > 15 ? 0 : std::stoll(digits);
}

void race_page(ServerHttp& h, const httplib::Request& req, httplib::Response& res, bool json) {
  Store store;
  StoredRace race;
  bool found = open_history(h, store) && store_race(store, race_id(req), race);
  // Called whether or not the open succeeded, and before the page is built.
  store_close(store);
  if (!found) return not_found(res, "No such race is kept.");
  if (json) send_json(res, web_race_json(race));
  else send_html(res, web_race_page(race));
}

void races_page(ServerHttp& h, httplib::Response& res, bool json) {
  Store store;
  bool kept = open_history(h, store);
  std::vector<StoredRace> races = kept ? store_recent_races(store, HTTP_LIST_MAX) : std::vector<StoredRace>();
  store_close(store);
  if (json) send_json(res, web_races_json(races));
  else send_html(res, web_races_page(races, kept));
}

void rider_page(ServerHttp& h, const httplib::Request& req, httplib::Response& res, bool json) {
  std::string name = req.get_param_value("name");
  Store store;
  std::vector<StoredRiderRace> races;
  std::vector<StoredBestLap> best;
  if (open_history(h, store)) {
    races = store_rider_races(store, name, HTTP_LIST_MAX);
    best = store_rider_best_laps(store, name);
  }
  store_close(store);
  // No races, including when no history is kept, gives 404, but the page is still sent with that
  // status.
  if (races.empty()) res.status = 404;
  if (json) send_json(res, web_rider_json(name, races, best));
  else send_html(res, web_rider_page(name, races, best));
}

void best_page(ServerHttp& h, const httplib::Request& req, httplib::Response& res, bool json) {
  Store store;
  bool kept = open_history(h, store);
  std::vector<StoredBestLap> board;
  if (kept) board = store_leaderboard(store, req.get_param_value("track"), HTTP_BOARD_PER_TRACK);
  store_close(store);
  if (json) send_json(res, web_best_json(board));
  else send_html(res, web_best_page(board, kept));
}

// Refusals before a request is routed: what it may not be, and how often.
httplib::Server::HandlerResponse screen(ServerHttp& h, const httplib::Request& req, httplib::Response& res) {
  auto refuse = [&](int status, const char* text) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(text, "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  };
  // Checked first, so every request spends allowance, even one refused below for another reason.
  if (!allowed(h, req.remote_addr)) {
    res.set_header("Retry-After", "1");
    return refuse(429, "Too many requests\n");
  }
  if (req.method != "GET" && req.method != "HEAD") {
    res.set_header("Allow", "GET, HEAD");
    return refuse(405, "These pages only read\n");
  }
  if (req.target.size() > HTTP_TARGET_MAX) return refuse(414, "Request target too long\n");
  size_t header_bytes = 0;
  // The 4 extra bytes per field count ": " and the line end, so "Host: a" counts 9.
  for (const auto& [key, value] : req.headers) header_bytes += key.size() + value.size() + 4;
  if (header_bytes > HTTP_HEADERS_MAX) return refuse(431, "Request headers too large\n");
  std::string length = req.get_header_value("Content-Length");
  // An absent Content-Length or one of "0" passes; anything else, or any body read, is refused.
  if (!req.body.empty() || (!length.empty() && length != "0")) return refuse(413, "No body is taken\n");
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

ServerHttp* http_start(LiveBoard& board, const HttpOptions& options, std::string* error) {
  auto* h = new ServerHttp;
  h->board = &board;
  h->options = options;
  httplib::Server& s = h->server;
  // At most eight requests are worked on at once.
  s.new_task_queue = [] { return new httplib::ThreadPool(HTTP_THREADS); };
  // Each request its own connection: a thread is never held by a browser
  // idling between polls.
  s.set_keep_alive_max_count(1);
  // Three-second read and write limits, so a slow peer cannot hold a pool thread for long.
  s.set_read_timeout(3, 0);
  s.set_write_timeout(3, 0);
  // A backstop below screen, which already refuses any body.
  s.set_payload_max_length(1024);
  s.set_pre_routing_handler([h](const httplib::Request& req, httplib::Response& res) { return screen(*h, req, res); });
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    // The pages load nothing from elsewhere and run no script but /live.js.
    res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
  });
  s.Get("/", [](const httplib::Request&, httplib::Response& res) { send_html(res, web_live_page()); });
  s.Get("/live.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(web_live_script(), "text/javascript; charset=utf-8");
  });
  s.Get("/live.json", [h](const httplib::Request&, httplib::Response& res) { send_json(res, *live_json(*h)); });
  s.Get("/races", [h](const httplib::Request&, httplib::Response& res) { races_page(*h, res, false); });
  s.Get("/races.json", [h](const httplib::Request&, httplib::Response& res) { races_page(*h, res, true); });
  s.Get(R"(/race/(\d+))", [h](const httplib::Request& req, httplib::Response& res) { race_page(*h, req, res, false); });
  // httplib matches a route's pattern against the whole path, so "/race/5.json" reaches only this
  // route.
  s.Get(R"(/race/(\d+)\.json)", [h](const httplib::Request& req, httplib::Response& res) { race_page(*h, req, res, true); });
  s.Get("/rider", [h](const httplib::Request& req, httplib::Response& res) { rider_page(*h, req, res, false); });
  s.Get("/rider.json", [h](const httplib::Request& req, httplib::Response& res) { rider_page(*h, req, res, true); });
  s.Get("/best", [h](const httplib::Request& req, httplib::Response& res) { best_page(*h, req, res, false); });
  s.Get("/best.json", [h](const httplib::Request& req, httplib::Response& res) { best_page(*h, req, res, true); });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only a bare 404 gets this page; not_found and rider_page keep their own body.
    if (res.status == 404 && res.body.empty()) send_html(res, web_message_page("Not found", "There is no such page."));
  });

  const char* host = options.public_ ? "0.0.0.0" : "127.0.0.1";
  // With port 0, bind_to_any_port returns the port it found, or a negative number on failure; a
  // failed bind_to_port leaves port at 0, so the check below catches both.
  if (options.port == 0) {
    h->port = s.bind_to_any_port(host);
  } else if (s.bind_to_port(host, options.port)) {
    h->port = options.port;
  }
  if (h->port <= 0) {
    if (error) *error = "Can't listen on TCP port " + std::to_string(options.port) + " of " + host;
    delete h;
    return nullptr;
  }
  // The thread uses h, so h must live until http_stop has joined it.
  h->thread = std::thread([h] { h->server.listen_after_bind(); });
  return h;
}

int http_port(const ServerHttp* http) { return http ? http->port : 0; }

void http_stop(ServerHttp* http) {
  if (!http) return;
  // stop makes listen_after_bind return; the join must come before the delete because the thread
  // still uses the record.
  http->server.stop();
  if (http->thread.joinable()) http->thread.join();
  delete http;
}
