// What the server's files share among themselves: sending, the reliable
// channel, the race schedule and the racing traffic.
#pragma once
#include <span>
#include <string_view>

#include "server.h"

// --- Sending (server.cpp) -------------------------------------------------------

// One datagram to an address, counted.
void server_send(Server& s, const UdpAddress& to, const uint8_t* data, size_t length);
// One datagram to a slot's address.
void server_send_slot(Server& s, int slot, const uint8_t* data, size_t length);
// Restart (new race id) or Reliable ack (sequence) to a slot.
void server_send_word(Server& s, int slot, uint8_t kind, uint32_t value);
// The slot goes: its queues, its file and its rider's place among the
// clients. The race ends when no client is left.
void server_free_slot(Server& s, int slot, const char* why);
// Whether a slot is held by a client who showed his token (JOINED or later).
bool server_joined(const Server& s, int slot);

// --- Reliable channel (server_reliable.cpp) --------------------------------------

// Queues one sub-message for a slot. A client who lets SERVER_QUEUE_MAX
// packets pile up is dropped. False when nothing was queued.
bool server_queue(Server& s, int slot, uint8_t sub, std::span<const uint8_t> body);
bool server_queue_text(Server& s, int slot, uint8_t sub, std::string_view text);
// Sends what is due of a slot's queue: the first SERVER_WINDOW packets,
// each again every SERVER_RESEND_SECONDS until acknowledged.
void server_reliable_send(Server& s, int slot);
// A client acknowledged a sequence number.
void server_reliable_acked(Server& s, int slot, uint32_t sequence);
// A client's reliable packet: acknowledged, then handled in sequence order
// (held when early, dropped when old or too far ahead).
void server_reliable_in(Server& s, int slot, uint32_t sequence, uint8_t sub, std::span<const uint8_t> body);
// Whether a client may have one more sub-message relayed to the others (his
// budget refills at SERVER_RELAY_RATE a second); counted when not.
bool server_relay_allowed(Server& s, int slot);

// --- Races (server_schedule.cpp) ---------------------------------------------------

// A client showed his token: he is seated now or at the next race.
void server_join(Server& s, int slot);
// A client asked for a restart.
void server_restart_request(Server& s, int slot);
// Starts the next race (or goes idle without clients).
void server_start_race(Server& s);
// The announced race of an id, none when not kept.
const ServerAnnounced* server_announced(const Server& s, uint32_t id);
// The current race's record, none while idle.
const ServerAnnounced* server_current(const Server& s);
// Handshake answers: the announcement, and the next entry after the slot he
// acknowledged last (-1 none), or the Own entry once he has them all.
void server_send_announce(Server& s, int slot, const ServerAnnounced& race);
void server_send_entries(Server& s, int slot, const ServerAnnounced& race, int after);
// The entry on its way to a client taking entries goes again when he has
// not acknowledged it within SERVER_ENTRY_RESEND.
void server_entries_resend(Server& s, int slot);
// A client on an older race is sent the current race's Restart (at most
// four times a second).
void server_nudge_restart(Server& s, int slot);
// The clock moves the race on: tics, rounds of states, crossings and ruts
// out, the results.
void server_race_clock(Server& s);
// Whether a slot rides in the current race.
bool server_rides(const Server& s, int slot);

// --- Racing (server_racing.cpp) ------------------------------------------------------

// A client loaded the current race's track: his commands, the crossings and
// the ruts so far are queued once per race.
void server_client_loaded(Server& s, int slot);
// A client's Rider state packet of the current race.
void server_take_state(Server& s, int slot, const NetRiderState& p);
// One round of Rider states (or Race clocks) to every client on the race.
void server_states_round(Server& s);
// New crossings and ruts of the race to every client on it.
void server_race_news(Server& s);
// An erosion packet to every client on the race (and kept for late ones).
void server_erosion_out(Server& s, std::span<const uint8_t> packet);
// A client who loaded late is given the race's earlier erosion packets a
// window's worth at a time, in order, before the new ones.
void server_erosion_catch_up(Server& s, int slot);

// --- Messages (server_messages.cpp) ---------------------------------------------------

// One sub-message of a client, in sequence order.
void server_sub_message(Server& s, int slot, uint8_t sub, std::span<const uint8_t> body);
// A rider's name for the log and the chat ("slot %d" when he gave none).
std::string server_rider_name(const Server& s, int slot);
