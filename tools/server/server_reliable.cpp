// The reliable channel on the server's side. Outgoing, every client has a
// queue of numbered packets of which the first SERVER_WINDOW are on the
// wire at once, each sent again every half second until he acknowledges
// it; the client holds early arrivals and hands them on in order. Incoming,
// every packet is acknowledged at once (duplicates too) and handled in
// sequence order; early ones are held, at most SERVER_HELD_MAX of them and
// none that far ahead.
#include <algorithm>

#include "server_internal.h"

namespace {

// How far ahead of the expected number a sequence number lies (wrapping).
uint32_t ahead(uint32_t sequence, uint32_t expected) { return sequence - expected; }

}  // namespace

bool server_queue(Server& s, int slot, uint8_t sub, std::span<const uint8_t> body) {
  if (!server_joined(s, slot)) return false;
  ServerClient& c = s.clients[slot];
  if (c.queue.size() >= SERVER_QUEUE_MAX) {
    // He takes nothing in: what the race sends him only piles up.
    uint8_t out[1];
    server_send_slot(s, slot, out, net_write_server_kind(NET_S_DISCONNECT, out, sizeof out));
    server_free_slot(s, slot, "fell behind and was let go");
    return false;
  }
  NetServerReliable p;
  p.sequence = c.next_sequence;
  p.sub = sub;
  p.body = body;
  ServerOutgoing o;
  o.sequence = c.next_sequence;
  o.bytes.resize(NET_SERVER_RELIABLE_HEADER + 1 + body.size());
  size_t n = net_write_server_reliable(p, o.bytes.data(), o.bytes.size());
  if (n == 0 || n > NET_RELIABLE_MAX) return false;
  o.bytes.resize(n);
  c.next_sequence += 1;
  c.queue.push_back(std::move(o));
  // Within the window it leaves at once.
  if (c.queue.size() <= SERVER_WINDOW) {
    ServerOutgoing& sent = c.queue.back();
    sent.resend = s.now + SERVER_RESEND_SECONDS;
    server_send_slot(s, slot, sent.bytes.data(), sent.bytes.size());
  }
  return true;
}

bool server_queue_text(Server& s, int slot, uint8_t sub, std::string_view text) {
  size_t room = NET_RELIABLE_MAX - NET_SERVER_RELIABLE_HEADER - 1;
  if (text.size() > room) text = text.substr(0, room);
  return server_queue(s, slot, sub, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void server_reliable_send(Server& s, int slot) {
  server_erosion_catch_up(s, slot);
  if (!server_joined(s, slot)) return;
  ServerClient& c = s.clients[slot];
  for (size_t i = 0; i < c.queue.size() && i < SERVER_WINDOW; ++i) {
    ServerOutgoing& o = c.queue[i];
    if (o.resend > s.now) continue;
    o.resend = s.now + SERVER_RESEND_SECONDS;
    server_send_slot(s, slot, o.bytes.data(), o.bytes.size());
  }
}

void server_reliable_acked(Server& s, int slot, uint32_t sequence) {
  ServerClient& c = s.clients[slot];
  for (size_t i = 0; i < c.queue.size() && i < SERVER_WINDOW; ++i)
    if (c.queue[i].sequence == sequence) {
      c.queue.erase(c.queue.begin() + std::ptrdiff_t(i));
      return;
    }
}

void server_reliable_in(Server& s, int slot, uint32_t sequence, uint8_t sub, std::span<const uint8_t> body) {
  server_send_word(s, slot, NET_S_RELIABLE_ACK, sequence);
  ServerClient& c = s.clients[slot];
  uint32_t d = ahead(sequence, c.expected);
  if (d == 0) {
    c.expected += 1;
    server_sub_message(s, slot, sub, body);
    // What was held and is now due, in order (a message may have let the
    // client go: then nothing more is his).
    while (s.clients[slot].phase >= SERVER_JOINED && !s.clients[slot].held.empty() &&
           s.clients[slot].held.front().sequence == s.clients[slot].expected) {
      ServerHeld h = std::move(s.clients[slot].held.front());
      s.clients[slot].held.erase(s.clients[slot].held.begin());
      s.clients[slot].expected += 1;
      server_sub_message(s, slot, h.sub, h.body);
    }
    return;
  }
  if (d > SERVER_HELD_MAX || c.held.size() >= SERVER_HELD_MAX) return;  // old, or too far ahead
  auto at = std::lower_bound(c.held.begin(), c.held.end(), d,
                             [&](const ServerHeld& h, uint32_t v) { return ahead(h.sequence, c.expected) < v; });
  if (at != c.held.end() && at->sequence == sequence) return;
  ServerHeld h;
  h.sequence = sequence;
  h.sub = sub;
  h.body.assign(body.begin(), body.end());
  c.held.insert(at, std::move(h));
}

bool server_relay_allowed(Server& s, int slot) {
  ServerClient& c = s.clients[slot];
  double t = s.now - c.budget_at;
  c.budget_at = s.now;
  if (t > 0) c.relay_budget = std::min(SERVER_RELAY_BURST, c.relay_budget + t * SERVER_RELAY_RATE);
  if (c.relay_budget < 1) {
    ++s.stats.dropped_budget;
    return false;
  }
  c.relay_budget -= 1;
  return true;
}
