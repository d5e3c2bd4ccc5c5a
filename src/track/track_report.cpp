#include "track/track_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "platform/messages.h"

static TrackProblemListener problem_listener = nullptr;
static void* problem_context = nullptr;

void track_report_listen(TrackProblemListener listener, void* context) {
  problem_listener = listener;
  problem_context = listener ? context : nullptr;
}

void track_report(int flags, const char* format, ...) {
  char small[1200];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  std::vector<char> big;
  const char* text = small;
  if (size_t(n) >= sizeof small) {
    big.resize(size_t(n) + 1);
    va_start(args, format);
    vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    text = big.data();
  }
  if (flags & TRACK_TO_PLAYER) {
    message_post("%s", text);
  } else {
    size_t len = strlen(text);
    log_message("%s%s", text, len > 0 && text[len - 1] == '\n' ? "" : "\n");
  }
  if (problem_listener) problem_listener(problem_context, flags & TRACK_ERROR, text);
}
