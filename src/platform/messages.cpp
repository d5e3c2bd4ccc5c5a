/*
 * Formats posted lines printf-style and hands them to one installable sink, whose default writes
 * them to the diagnostic log with a colour reset and a line feed added as needed.
 */
#include "platform/messages.h"

#include "platform/log.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

void message_to_log(const char* text) {
  size_t n = strlen(text);
  const char* reset = strchr(text, 27) ? "\033[0m" : "";
  if (n > 0 && text[n - 1] == '\n')
    log_message("%s%s", text, reset);
  else
    log_message("%s%s\n", text, reset);
}

static void message_default(void*, const char* text) { message_to_log(text); }

static MessageSink message_sink = message_default;
static void* message_context = nullptr;

void message_set_sink(MessageSink sink, void* context) {
  message_sink = sink ? sink : message_default;
  // Restoring the default also clears the context, so it never receives a stale pointer.
  message_context = sink ? context : nullptr;
}

void message_post(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the full length needed; a 600-character line overflows the 512 bytes, so a
  // 601-byte buffer is allocated and formatted again from a fresh va_start.
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    message_sink(message_context, small);
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  va_start(args, format);
  vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  message_sink(message_context, big.data());
}
