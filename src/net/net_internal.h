// What the client's files share among themselves (not for other callers).
#pragma once
#include <cstdint>

#include "net/net_client.h"

// Moves to a state; the new state's handshake packet leaves at the next tic.
void net_set_state(NetClient& c, int state);
// Sends one datagram to the server; a socket error is shown as
// "sendto error (%.100s)" and the connection goes on.
void net_send_raw(NetClient& c, const uint8_t* data, size_t length);
// A dropped server datagram: counted, and logged at most once a second.
void net_drop(NetClient& c, const char* why, uint8_t kind, size_t length);
// The calendar's whole seconds.
int64_t net_calendar_now(const NetClient& c);
// The race's world, or none.
SimWorld* net_world(NetClient& c);
// The race's tic (0 without a race).
int64_t net_tic(NetClient& c);
// An online event into the recorded demo at the present tic.
void net_record_event(NetClient& c, int type, const void* bytes, size_t length);
// Queues the version report for the next tic ("version" command or sub-message 30).
void net_schedule_version(NetClient& c, bool scrambled);
// Sends a scheduled report once its time has come.
void net_version_step(NetClient& c);
// The server's commands' settings put into the race (after a track load and when they change).
void net_apply_settings(NetClient& c);
// The "sendready" and "senddenied" commands.
void net_transfer_ready(NetClient& c);
void net_transfer_denied(NetClient& c);
// Closes the socket (the platform's or the fake's).
void net_close_socket(NetClient& c);
