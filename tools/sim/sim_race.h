// A race with no window, as lr-sim and lr-learn run it: the file system, the
// physics world, the track loader, the race session with its demo recording
// and playback, the robots and the track's script (its tic handler: it may
// move the scenery the riders meet), loaded with a line-up of robots (or a
// demo's riders) and stepped tic by tic.
#pragma once
#include <memory>
#include <string>

#include "bike/physics_world.h"
#include "bike/setup.h"
#include "bike/shape_cache.h"
#include "demo/demo_session.h"
#include "race/race_session.h"
#include "robots/robots.h"
#include "script/script_game.h"
#include "script/script_host.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

struct SimRace {
  Vfs vfs;
  ShapeCache shapes;
  PhysicsWorld physics;
  TrackList tracks;
  TrackLoader loader;                                                  // the track and its race clock
  std::unique_ptr<RaceSession> session = std::make_unique<RaceSession>();  // riders, lap timing, results
  std::unique_ptr<DemoSession> demo = std::make_unique<DemoSession>();   // its recording, the demo played
  std::unique_ptr<Robots> robots = std::make_unique<Robots>();         // auto pilots and riding lines
  std::unique_ptr<ScriptHost> script = std::make_unique<ScriptHost>();  // the track's script (tic handler only)
  ScriptGame script_game;      // what it sees: the race and the track, no drawing, no sound
  Setup setup;                 // the robots' setup when one is given
  bool ready = false;          // the world and the lists are made
  bool robots_attached = false;  // the robots drive the robot slots and keep the lines
};

struct SimRaceRequest {
  std::string track = "tracks/claypit";  // folder or display name
  int riders = 1;                        // robots in the first slots
  int laps = 0;                          // of the race (0 with no minutes: practice of 1000 laps)
  double minutes = 0;                    // time limit
  int skill = 2;                         // robot skill: which riding lines are read
  unsigned seed = 1;                     // the loader's and the world's generators
  const Setup* robot_setup = nullptr;    // every robot's setup, or none (the bikes' own tuning)
  int erosion = 0;                       // erosion strength, 1024 per unit
  bool record = false;                   // record the race into "@demos/default.lrdemo"
  std::string record_file;               // or into this file ("" the usual one)
  std::string play;                      // a demo to play back on its own track and race ("" none)
  bool time_trial = false;               // the player alone in a time trial (no line-up, no robots)
};

// Makes the physics world and the track list and, with robots, plugs the
// robots into the session (without, the caller drives the robot slots
// through the session's hooks). False (with a message) when that fails.
bool sim_race_open(SimRace& s, bool robots);
// Loads the track with the line-up (a demo played brings its own track, race
// and riders); prints nothing but failures. False when the track is unknown,
// the demo does not open or the track cannot be loaded.
bool sim_race_load(SimRace& s, const SimRaceRequest& request);
// Loads a track for a request made elsewhere (a series event's) through the
// same hooks, the generators left as they are. False when it cannot be loaded.
bool sim_race_load_request(SimRace& s, const TrackLoadRequest& request, const Setup* robot_setup, bool record);
// Releases everything (also after a failure): the recording is closed and
// the robots' lines are written when they are set to be saved.
void sim_race_close(SimRace& s);
