// The console: the message log with a command line under it. A line that
// starts with "/" or "\" runs one of the commands of the console's table;
// any other line is chat for the race server. The console reaches the rest
// of the program only through the ConsoleContext its owner fills.
#pragma once
#include <cstdint>
#include <string>

#include "ui/keycam.h"
#include "ui/text_field.h"

struct MessageLog;
struct Settings;
struct Vfs;
struct TrackList;
struct CurrentTrack;

enum {
  CONSOLE_LINE_MAX = 119,     // characters of the command line
  CONSOLE_HISTORY = 100,      // history entries, the line being edited included
  CONSOLE_SCROLL_MAX = 950,   // lines the view can move back
  CONSOLE_VIEW_LINES = 50,    // log lines shown
  CONSOLE_CHAT_MAX = 466,     // characters of a chat line sent (a 480-byte packet)
};

// The argument of the "pipe" command: the exhaust pipe of the viewed bike.
struct ConsolePipe {
  float length, span, gain;  // feet, share, reflection
  int first_tap, last_tap;
};

// Calls into the rest of the program; any may be null (the program has no
// such part yet): the command then says what it can or does nothing.
struct ConsoleHooks {
  void* context = nullptr;
  bool (*connected)(void* context) = nullptr;                               // on a race server
  void (*send_chat)(void* context, const char* text, int length) = nullptr;  // queued reliably
  void (*pipe)(void* context, const ConsolePipe& pipe) = nullptr;           // recompute the viewed bike's pipe
  // Names the recording being made from the command's argument; returns the reply to show.
  const char* (*name_demo)(void* context, const char* args) = nullptr;
  // After "readsetup" (read or not): graphics lists, image choices, the
  // rider info mark and the setup change guard.
  void (*setup_read)(void* context, bool read) = nullptr;
  void (*send_file)(void* context, const char* name) = nullptr;  // offer "@outgoing/" + name
  void (*ground_redraw)(void* context) = nullptr;                // every ground tile again (decals)
  void (*render_stats_reset)(void* context) = nullptr;           // the statistics' maxima cleared
  void (*erosion_log_clear)(void* context) = nullptr;
};

// The program as the commands see it, filled by the owner before each key
// or line. Pointers other than settings, vfs and log may be null when the
// program does not have the thing (a command that needs it does nothing).
struct ConsoleContext {
  MessageLog* log = nullptr;             // required: "Hide spam" and the view
  Settings* settings = nullptr;          // required: display switches, setup, fov and the other settings
  Vfs* vfs = nullptr;                    // required: setup, keycam, trackinfo files and the file index
  const TrackList* tracks = nullptr;     // long names for "savetrackinfo"
  const CurrentTrack* track = nullptr;   // the loaded track, or none
  double clock = 0;                      // GameClock seconds
  int64_t tic = 0;                       // the race's current tic
  const char* viewed_engine_class = nullptr;  // engine class of the viewed slot's bike; null: no bike
  float* camera_position = nullptr;      // the free camera: 3 floats, feet
  float* camera_yaw = nullptr;           // radians
  float* camera_pitch = nullptr;
  float* camera_roll = nullptr;
  unsigned* frame_histogram = nullptr;   // 8 frame-time counters
  double* stutter_threshold = nullptr;   // seconds, 0 = off
  bool* force_reload = nullptr;          // read the track's files again at the next load
  int* hide_decals = nullptr;            // "Hide decals"
  int* erosion_log_flags = nullptr;      // bit 0: erosion logging
  float* erosion_log_spacing = nullptr;  // feet between entries
  ConsoleHooks hooks;
};

struct Console {
  TextField line{"", CONSOLE_LINE_MAX, 0, true};  // the command line ("> ")
  std::string history[CONSOLE_HISTORY];  // 0: the line being edited; 1..: accepted lines, newest first
  int history_count = 1;   // entries in use, 1..100
  int browse = 0;          // history entry shown in the line
  int scroll = 0;          // lines the view is moved back, 0..950
  double last_chat = -1e9; // GameClock seconds of the last chat line sent (none yet: long ago)
  int suspension_graph = 0;  // "Suspension graph" display switch
  int keycam_mode = 0;       // "Keycam mode": the trackside view follows the keyframes
  int render_stats = 0;      // the render statistics display (only ever switched on)
  CameraKeys keys;           // camera keyframes, ascending by tic
};

// Runs a line: a command, or chat. True when accepted (the caller's line is
// then taken into the history and emptied).
bool console_run_line(Console& console, ConsoleContext& context, const char* text);
// One key press for the console screen: enter runs the line, up and down
// browse the history, page up and down scroll, the rest edits the line.
void console_key(Console& console, ConsoleContext& context, uint32_t code, const UiKeys& keys);
// The text of view line l (0 at the top .. 49 at the bottom) over the log.
const char* console_view_line(const Console& console, const MessageLog& log, int l);
