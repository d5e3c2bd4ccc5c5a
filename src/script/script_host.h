// The host of a track's script: one engine heap per track, the global `lr`
// with its native functions and the prelude, and the three entry points the
// game calls (each frame, each tic, each script message).
//
// A script is another rider's data and is trusted with nothing: its heap
// lives in memory of its own capped at 64 MB, every call into it runs
// against a budget of processor time (50 ms a handler, 2 s for loading),
// no native lets
// an engine error out, and an engine failure that cannot be caught ends the
// heap instead of the program. A handler that throws or runs out of time
// or memory is logged once ("javascript error: ...") and the track runs on
// without its script.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_world.h"

struct Vfs;

enum {
  SCRIPT_ERROR_MAX = 1023,          // characters of the last error kept
  SCRIPT_SEQUENCES_MAX = 1024,      // pose sequences
  SCRIPT_SEQUENCE_FLOATS_MAX = 1 << 22,  // numbers of one pose sequence (16 MB)
  SCRIPT_FILE_MAX = 4 << 20,        // bytes of a script file
  SCRIPT_NAME_MAX = 1023,           // characters of a file name handed to a native
  SCRIPT_BROADCAST_MAX = 128,       // characters of a broadcast message
  SCRIPT_ARRAY_MAX = 1 << 18,       // length of an array the engine's array methods take
};

constexpr size_t SCRIPT_MEMORY_CAP = size_t(64) << 20;  // bytes of one heap
constexpr double SCRIPT_CALL_SECONDS = 0.05;            // one handler call
constexpr double SCRIPT_LOAD_SECONDS = 2.0;             // the prelude and the script at load

// A pose sequence: rest centres (3 per bone) and, per frame and bone, a
// centre (3) and a row-order rotation (9).
struct ScriptSequence {
  int frames = 0, bones = 0;
  std::vector<float> rest;    // 3 x bones
  std::vector<float> poses;   // 12 x bones x frames, frame after frame
};

// One memory block of a heap (the header before the engine's bytes).
struct ScriptBlock;

struct ScriptHost {
  ScriptWorld world;                 // everything the natives reach
  void* heap = nullptr;              // the engine's heap (duk_context), none when no script runs
  bool loading = false;              // the script is being loaded: statues and billboards may be added
  int view_delay = 0;                // tics taken off the tic handed to the handlers
  std::string error;                 // the last error's text, at most SCRIPT_ERROR_MAX characters
  std::string name;                  // the script file's name, for the log
  std::vector<ScriptSequence> sequences;

  // Time: the budget of the call under way.
  double (*clock)(void* context) = nullptr;  // seconds; none: the thread's processor time
  void* clock_context = nullptr;
  double call_seconds = SCRIPT_CALL_SECONDS;
  double load_seconds = SCRIPT_LOAD_SECONDS;
  double deadline = 0;               // clock reading the running call must end by
  bool timing = false;               // a budgeted call is under way
  bool timed_out = false;            // the running call was stopped for time

  // Memory of the heap.
  size_t memory_cap = SCRIPT_MEMORY_CAP;
  size_t memory_used = 0;            // bytes held, block headers included
  size_t memory_peak = 0;            // the most held at once since the host was made
  ScriptBlock* blocks = nullptr;     // every block held, so a dead heap can be let go

  // A fatal engine failure returns here (the entry point under way).
  std::jmp_buf* fatal_return = nullptr;
  uint64_t random_state = 0;         // Math.random's generator

  // Wheel contacts, read at most once per slot and tic.
  struct ContactCache {
    int64_t tic = -1;
    bool valid = false;
    ScriptContact wheel[2];
  } contacts[SCRIPT_SLOTS];

  // Outgoing messages (sub-message 32 while connected): none means script
  // broadcasting is off. The text is at most SCRIPT_BROADCAST_MAX characters.
  void* broadcast_context = nullptr;
  void (*broadcast)(void* context, const char* text) = nullptr;

  // Figures for the benchmark and the log.
  int64_t calls = 0;                 // handler calls made
  double call_time = 0;              // seconds spent in them
};

// Loads a script file as the track's script: a heap is made, the natives and
// the prelude put in, and the file evaluated under the load budget. A load
// error is shown ("javascript error: %.900s\n") and loading goes on; what
// was defined before it stays. False when the file cannot be read (or is
// over SCRIPT_FILE_MAX bytes) or no heap can be made: then no script runs.
// Any script already loaded is unloaded first. The host must not move
// while a script is loaded.
bool script_load(ScriptHost& host, Vfs& vfs, const char* name);
// The same from text (tests, tools).
bool script_load_text(ScriptHost& host, const char* name, const char* text, size_t length);
// Frees the pose sequences and the heap; the world's hooks stay.
void script_unload(ScriptHost& host);
// Whether a script runs (loaded and not switched off).
bool script_running(const ScriptHost& host);

// The entry points: lr.frame_handler_ and lr.tic_handler_ with the text of
// max(0, tic - view delay), lr.script_message_handler_ with the message.
// Nothing without a script.
void script_frame(ScriptHost& host, int64_t tic);
void script_tic(ScriptHost& host, int64_t tic);
void script_message(ScriptHost& host, const char* text);

// Calls a function by its dotted name ("lr.tic_handler_") with string
// arguments under the call budget. Returns its result as a number (0 when
// it is not one); on failure 0 with the error text in host.error.
// `failed` (may be null) tells which.
double script_call(ScriptHost& host, const char* dotted, const char* const* args, int count, bool* failed);

// Sets or clears the outgoing-message hook (connected play).
void script_set_broadcast(ScriptHost& host, void (*broadcast)(void* context, const char* text), void* context);

// Whether a name may be handed to the file system: an "@" name of at most
// SCRIPT_NAME_MAX characters without "..", a back slash or a control character.
bool script_name_ok(const char* name);
