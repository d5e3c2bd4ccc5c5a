// The message log: the ring of the last 1000 lines posted to the player,
// and how many of the newest show on screen. Every posted line passes
// through message_log_post once the log is attached as the poster's sink
// (platform/messages.h); the race overlay shows the newest lines and the
// console shows the whole ring.
#pragma once
#include <string>
#include <vector>

enum {
  MESSAGE_LOG_LINES = 1000,  // lines kept
  MESSAGE_LINE_BYTES = 256,  // per line: at most 255 characters and the terminator
};

struct MessageLog {
  char lines[MESSAGE_LOG_LINES][MESSAGE_LINE_BYTES] = {};  // the ring; unwritten entries are empty
  int next = 0;          // entry written next, 0..999
  int shown = 0;         // newest lines on screen, 0..1000
  double expiry = 0;     // GameClock seconds after which one shown line goes
  int hide_spam = 0;     // "Hide spam": lines holding "[SPAM]" are dropped unseen
  // Read at every post: the `message_lines` setting (none: 5) and the
  // GameClock (none: 0). Both must outlive the attachment.
  const int* message_lines = nullptr;
  const double* clock = nullptr;
};

// Shows one line: dropped when spam is hidden and it holds "[SPAM]";
// otherwise logged (message_to_log), stored in the ring cut to 255
// characters, shown (the count grows by one while it is below
// `message_lines`) and the expiry set 2 s ahead.
void message_log_post(MessageLog& log, const char* text);
// One frame's ageing: once the clock passes the expiry with lines shown,
// one line goes and the next expiry is 5 s later.
void message_log_age(MessageLog& log, double now);
// The entry `back` lines before the newest (0 = newest), any distance
// (taken modulo the ring).
const char* message_log_entry(const MessageLog& log, int back);
// The shown lines, oldest first, at most `limit`.
std::vector<std::string> message_log_shown(const MessageLog& log, int limit);

// Makes the log the sink of every posted line; detach before it goes.
void message_log_attach(MessageLog& log);
void message_log_detach();
