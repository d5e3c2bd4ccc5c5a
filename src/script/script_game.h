// The running game as a track script sees it: the script world's hooks
// over the race, the track's scenery and terrain, the renderer's textures,
// the script sounds and the view's camera. Anything left out (no renderer
// in a headless race, no audio) reads as "nothing there".
//
// Script statue number n is the track's statue first_statue + n and script
// billboard n the billboard first_plain_billboard + n: numbers count from
// the first object after the flaggers. What a script adds while loading is
// taken away again when it ends, so that a race restarted on the same track
// does not gather copies.
#pragma once
#include <cstddef>
#include <string>

#include "script/script_world.h"

struct AudioSystem;
struct Camera;
struct CurrentTrack;
struct RaceClock;
struct RaceSession;
struct Renderer;
struct Vfs;

struct ScriptGame {
  RaceSession* race = nullptr;        // riders, lap timing, the tic
  CurrentTrack* track = nullptr;      // scenery, terrain, gates
  const RaceClock* clock = nullptr;   // the race's time limit (none: no limit)
  Renderer* render = nullptr;         // textures and custom frames; none (or not ready): none
  AudioSystem* audio = nullptr;       // script sounds; none: silent
  Vfs* vfs = nullptr;                 // where the sounds are read from
  const Camera* camera = nullptr;     // the camera of the last drawn frame, none before one
  // What the script did that the race must follow.
  bool collision_moved = false;       // a statue with a collision shape moved
  // The scenery's counts when the script began.
  size_t objects_before = 0, billboards_before = 0;
  std::string texts[3];               // a rider's number, name and bike, kept for the script to copy
};

// The script world over the game (the game must outlive it).
ScriptWorld script_game_world(ScriptGame& game);
// A script begins on the loaded track: the scenery's counts are noted.
void script_game_begin(ScriptGame& game);
// After a handler: a statue with a collision shape that moved is sorted
// into the race's collision grid again.
void script_game_settle(ScriptGame& game);
// The script ended: statues and billboards it added are taken away and its
// sounds freed.
void script_game_end(ScriptGame& game);
