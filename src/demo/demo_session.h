// The demos of a race session: the recording made of each race (into
// "@demos/default.lrdemo" with its backups, or a time trial's lap files)
// and the demo played in it (watched, raced against, or a time trial's
// ghost). It plugs into the race session's hooks and the track loader's, so
// the program and lr-sim record and play back through the same steps.
#pragma once
#include <string>

#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "demo/demo_time_trial.h"
#include "race/race_session.h"

struct BikeSim;
struct CurrentTrack;
struct SlotRider;
struct TrackLoadHooks;
struct TrackLoadRequest;
struct Vfs;

// What the demo asks of the rest of the program. Every hook may be null.
struct DemoOwnerHooks {
  void* owner = nullptr;
  // A message from a demo for the track script.
  void (*script_message)(void* owner, const char* text) = nullptr;
  // A ghost's rider came into a slot: his looks are in the session's riders.
  void (*ghost_added)(void* owner, int slot, const BikeSim& bike) = nullptr;
};

struct DemoSession {
  RaceSession* race = nullptr;  // the race recorded and played in
  Vfs* vfs = nullptr;           // the home folder recordings go to
  DemoRecorder recorder;        // the recording of the race, when one is made
  DemoReader reader;            // the demo played, or the time trial's ghost
  DemoTimeTrial time_trial;     // the time trial's lap in progress
  DemoHooks hooks;              // what the reader and seeking ask (set up by demo_session_init)
  DemoOwnerHooks owner;
  bool record = false;          // record the race the next track load sets up (its record mode)
  int backups = 0;              // older recordings kept (the demo_backups setting)
  std::string record_file;      // the race recorded into this file rather than the usual one ("" none)
  bool accurate_skip = false;   // seeking forward always runs the race (--accurate-skip)
  bool opening = false;         // the reader was opened for the track load under way
  DemoRider riders[DEMO_RIDERS_MAX];  // how each slot's rider looks: his header entry
};

// Plugs the demo into the race session's hooks (recorder and reader steps,
// and the reader's first run when a race is set up). After
// race_session_init; neither record may move afterwards.
void demo_session_init(DemoSession& d, RaceSession& race, Vfs& vfs);

// The track loader's race hooks for owners that need nothing more: the
// session's own, with the demo's steps.
void demo_session_load_hooks(DemoSession& d, TrackLoadHooks& hooks);
// The demo's part of the loader's steps, for owners with hooks of their own:
// before the previous race goes (its recording finished, a demo played in it
// closed, unless it was opened for this load) ...
void demo_session_reset(DemoSession& d);
// ... and one rider of the line-up: an empty slot of a playback takes the
// demo's next rider (his bike, number and name; a remote rider), every
// other rider is built by the race session. None when no bike was built.
BikeSim* demo_session_add_rider(DemoSession& d, int slot, const SlotRider& rider, const CurrentTrack& track);

// Opens a demo for the next track load and sets the request for it: the
// demo's track, time limit, laps and gate drop, the demo flag. False, with
// the request unchanged, when the demo does not open (*why says why).
bool demo_session_play(DemoSession& d, const std::string& name, TrackLoadRequest& request, std::string* why);
// Whether a name is the file every race is recorded into (a demo raced
// against from it would be overwritten by the race's own recording).
bool demo_session_is_recording_file(const std::string& name);

// The rewind (-1) and skip (+1) keys: a watched demo moved by seconds.
bool demo_session_seek(DemoSession& d, double seconds);

// The time trial's step of a tic (slot 0 the player): at the end of a lap
// the lap files and the ghost (then the standings); an attempt started again
// (backing up) ends the recording and starts it afresh.
void demo_session_time_trial_tic(DemoSession& d);

// A message for the track script came from the race server: it goes into
// the recording (an event block of type 6 at the race's tic, at most
// DEMO_TEXT_MAX characters), so that the demo plays it to the script again.
void demo_session_script_message(DemoSession& d, const char* text);

// The end of the program: the recording finished, the demo closed.
void demo_session_finish(DemoSession& d);
