// Problems the track readers find in a track's files. Every reader reports
// them here, saying itself whether each is a warning (the file is read on
// without the bad part) or an error (the file is refused): the line goes
// to the player or to the log as it always has, and to the listener when
// one is set. The track checker listens, so it shows exactly what the
// readers found, counted, and nothing else.
#pragma once

enum {
  TRACK_WARNING = 0,    // the reader goes on without the bad part
  TRACK_ERROR = 1,      // the file (or the track) is refused
  TRACK_TO_PLAYER = 2,  // shown to the player (posted); otherwise logged
};

// Hears every problem, formatted as shown (a trailing newline may end it).
using TrackProblemListener = void (*)(void* context, int kind, const char* text);
// Process-wide, like the message sink; null stops listening.
void track_report_listen(TrackProblemListener listener, void* context);
// One problem: flags are TRACK_WARNING or TRACK_ERROR, with TRACK_TO_PLAYER
// to post it rather than log it.
void track_report(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
