// The time trial's demos: every lap is recorded into the track's
// "lastlap.lrdemo" in the home folder; a lap that beats the ghost (or the
// first lap ever) is kept as "fastlap.lrdemo", which then rides again as the
// ghost of the next lap, its first recorded tic shifted to the lap's start.
// The ghost is a remote rider in the slots after the player's; the scene
// draws it translucent.
#pragma once
#include <string>

struct DemoHooks;
struct DemoReader;
struct DemoRecorder;
struct DemoStart;
struct LapRace;
struct SimWorld;
struct Vfs;

// The lap in progress.
struct DemoTimeTrial {
  int lap_start = 0;   // the player's gate counter when the attempt or the lap began
  int last_gates = 0;  // his counter at the last tic (a drop: the attempt began again)
};

// The end of a race's recording: the histories flushed into the file, the
// recording closed with the race's values, and every rider but slot 0
// (the player) removed with his timing.
void demo_end_race(DemoRecorder& rec, Vfs& vfs, SimWorld& w, LapRace& laps, const DemoStart& race);

// Whether the player in slot has just ended a lap: his last gate closes a
// lap and he has passed at least one other gate since the lap began (the
// line he stands on when a lap begins is not a lap).
bool demo_time_trial_lap_ended(const DemoTimeTrial& tt, const LapRace& laps, int slot);

// A new attempt begins with the player's gate counter as it now stands.
void demo_time_trial_begin(DemoTimeTrial& tt, const LapRace& laps, int slot);

// Copies a file byte for byte (1024 bytes at a time); false when it could
// not be read or written whole.
bool demo_copy_file(Vfs& vfs, const std::string& from, const std::string& to);

// The end of a time-trial lap (the player rides slot 0): the race's
// recording ends (lastlap is complete); lastlap becomes fastlap when there
// is none yet or the player passed more gates than the ghost riding with
// him (with no ghost, as on the run-up that begins an attempt, the kept
// lap stays); fastlap is
// opened as the ghost, each of its riders built in slot ordinal + 1 with
// the gate counter of the line (F - 1) like the player's; the next lap's
// recording starts. The ghost's states reach the histories from the next
// tic on. The standings are the caller's to update.
void demo_time_trial_lap(DemoTimeTrial& tt, DemoRecorder& rec, DemoReader& ghost, Vfs& vfs, SimWorld& w,
                         LapRace& laps, const DemoStart& race, const DemoHooks& hooks);

// Whether a slot holds the time trial's ghost.
bool demo_is_ghost(const DemoReader& ghost, int slot);
