/*
 * Stores posted lines in a ring written at `next`; `shown` counts the newest on screen and
 * `expiry` times their removal, one line per expiry. Reading walks back from `next`, and attaching
 * routes every posted message here.
 */
#include "ui/message_log.h"

#include <algorithm>
#include <cstring>

#include "platform/messages.h"

void message_log_post(MessageLog& log, const char* text) {
  if (!text) text = "";
  if (log.hide_spam && strstr(text, "[SPAM]")) return;
  message_to_log(text);
  char* entry = log.lines[log.next];
  memset(entry, 0, MESSAGE_LINE_BYTES);
  strncpy(entry, text, MESSAGE_LINE_BYTES - 1);
  log.next = (log.next + 1) % MESSAGE_LOG_LINES;
  // A lowered (or negative) setting stops the growth; lines already shown
  // age away. The ring cannot show more than it holds.
  int limit = std::min(log.message_lines ? *log.message_lines : 5, int(MESSAGE_LOG_LINES));
  if (log.shown < limit) ++log.shown;
  log.expiry = (log.clock ? *log.clock : 0) + 2;
}

void message_log_age(MessageLog& log, double now) {
  if (log.shown <= 0 || !(now > log.expiry)) return;
  --log.shown;
  log.expiry = now + 5;
}

const char* message_log_entry(const MessageLog& log, int back) {
  // C++ % keeps the sign, so with next 0 and back 0 this gives -1, which the next line turns into
  // 999, the newest entry.
  int i = (log.next - 1 - back) % MESSAGE_LOG_LINES;
  if (i < 0) i += MESSAGE_LOG_LINES;
  return log.lines[i];
}

std::vector<std::string> message_log_shown(const MessageLog& log, int limit) {
  // A negative count or limit yields no lines.
  int n = std::clamp(std::min(log.shown, limit), 0, int(MESSAGE_LOG_LINES));
  std::vector<std::string> out;
  for (int back = n - 1; back >= 0; --back) out.emplace_back(message_log_entry(log, back));
  return out;
}

void message_log_attach(MessageLog& log) {
  message_set_sink([](void* c, const char* text) { message_log_post(*static_cast<MessageLog*>(c), text); }, &log);
}

void message_log_detach() { message_set_sink(nullptr, nullptr); }
