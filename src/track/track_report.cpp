/*
 * Formats each track problem once, then sends it either to the player or to the log, and also to
 * the one process-wide listener when set.
 */
#include "track/track_report.h"

#include <cstdarg>
#include <string>

#include "platform/log.h"
#include "platform/messages.h"
#include "track/track_text.h"

static TrackProblemListener problem_listener = nullptr;
static void* problem_context = nullptr;

void track_report_listen(TrackProblemListener listener, void* context) {
  problem_listener = listener;
  // The context is dropped with the listener, so a later listener never receives a stale one.
  problem_context = listener ? context : nullptr;
}

void track_report(int flags, const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  track_vappendf(text, format, args);
  va_end(args);
  if (flags & TRACK_TO_PLAYER) {
    message_post("%s", text.c_str());
  } else {
    // Log lines are given a newline when the text lacks one; posted messages are left as
    // formatted.
    bool ends_line = !text.empty() && text.back() == '\n';
    log_message("%s%s", text.c_str(), ends_line ? "" : "\n");
  }
  // Only the error bit reaches the listener, so it sees 0 or 1 whether or not the problem was
  // posted.
  if (problem_listener) problem_listener(problem_context, flags & TRACK_ERROR, text.c_str());
}
