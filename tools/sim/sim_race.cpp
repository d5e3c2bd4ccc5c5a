/*
 * Wires a windowless race together. sim_race_open makes the physics world, initialises the race
 * and demo sessions, points the script game at the session, the loader's track and clock and the
 * file system, and plugs in the robots when asked. sim_race_load turns a SimRaceRequest into a
 * TrackLoadRequest for a demo, a time trial or a line-up of robots, and sim_race_load_request
 * hands it to the loader with the callbacks above; each callback gets its SimRace back from the
 * void context. sim_race_close releases it all, with the robots' step run only once open has
 * finished.
 */
#include "sim_race.h"

#include <cmath>
#include <cstdio>

#include "platform/tic.h"
#include "race/race_start.h"

namespace {

// The loader's read_lines step goes to the robots; the rest to the session.
void read_lines(void* context, const CurrentTrack& track, int skill) {
  SimRace& s = *static_cast<SimRace*>(context);
  robots_read_lines(*s.robots, s.vfs, track, skill);
}

// Unloads the current script and ends its script game; start_script and race_reset call it first,
// so an old script is gone before anything new begins.
void script_stop(SimRace& s) {
  script_unload(*s.script);
  script_game_end(s.script_game);
}

// The order matters: the old script stops, a new script game begins, the named script loads into
// it, and the game settles only after the load.
void start_script(void* context, const char* name) {
  SimRace& s = *static_cast<SimRace*>(context);
  script_stop(s);
  script_game_begin(s.script_game);
  script_load(*s.script, s.vfs, name);
  script_game_settle(s.script_game);
}

void script_tic_hook(void* context) {
  SimRace& s = *static_cast<SimRace*>(context);
  script_tic(*s.script, s.session->world.tic);
  script_game_settle(s.script_game);
}

// The robots leave before the session is reset, while the riders they were added for still exist.
void race_reset(void* context) {
  SimRace& s = *static_cast<SimRace*>(context);
  if (s.robots_attached) robots_leave(*s.robots, s.vfs);
  script_stop(s);
  demo_session_reset(*s.demo);
  race_session_reset(*s.session);
}

// The robots get a slot only when the demo session actually made a bike for it; false tells the
// loader that this slot failed.
bool add_rider(void* context, int slot, const SlotRider& rider, const CurrentTrack& track) {
  SimRace& s = *static_cast<SimRace*>(context);
  BikeSim* bike = demo_session_add_rider(*s.demo, slot, rider, track);
  if (bike && s.robots_attached) robots_add(*s.robots, slot, rider);
  return bike != nullptr;
}

// The session is readied with the loader's own track rather than the track passed in, and the
// robots are told only after that.
void race_ready(void* context, const CurrentTrack&, const RaceClock& clock, const LineUpPlan&) {
  SimRace& s = *static_cast<SimRace*>(context);
  race_session_ready(*s.session, s.loader.track, clock);
  if (s.robots_attached) robots_race_ready(*s.robots);
}

void particle_slots(void* context, CurrentTrack& track) {
  race_session_particle_slots(*static_cast<SimRace*>(context)->session, track);
}

}  // namespace

// Nothing else is touched when the physics world cannot be made.
bool sim_race_open(SimRace& s, bool robots) {
  if (!physics_world_create(s.physics)) {
    fprintf(stderr, "Can't create the physics world\n");
    return false;
  }
  // The session keeps pointers to the physics world and the shape cache, so both must outlive it.
  race_session_init(*s.session, &s.physics, &s.shapes);
  demo_session_init(*s.demo, *s.session, s.vfs);
  s.script_game.race = s.session.get();
  s.script_game.track = &s.loader.track;
  s.script_game.clock = &s.loader.clock;
  s.script_game.vfs = &s.vfs;
  // Taken only after the script game's race, track, clock and file system pointers are set.
  s.script->world = script_game_world(s.script_game);
  s.session->hooks.script = &s;
  s.session->hooks.script_tic = script_tic_hook;
  s.demo->owner.owner = s.script.get();
  // A lambda without captures converts to a plain function pointer; the script host comes back
  // through the owner pointer set just above.
  s.demo->owner.script_message = [](void* script, const char* text) {
    script_message(*static_cast<ScriptHost*>(script), text);
  };
  if (robots) robots_attach(*s.robots, *s.session);
  // The load hooks and sim_race_close both check this flag.
  s.robots_attached = robots;
  vfs_file_list(s.vfs);
  tracks_scan(s.tracks, s.vfs, 0);
  shape_cache_init(s.shapes, s.vfs);
  s.ready = true;
  return true;
}

bool sim_race_load(SimRace& s, const SimRaceRequest& q) {
  TrackLoadRequest r;
  std::string folder = q.track;
  if (!q.play.empty()) {
    // A demo brings its own track and race, and its riders take the empty slots.
    std::string why;
    if (!demo_session_play(*s.demo, q.play, r, &why)) {
      fprintf(stderr, "Can't play %s: %s\n", q.play.c_str(), why.c_str());
      return false;
    }
    folder = r.folder;
  }
  // A folder match is tried first; otherwise the first track whose display name equals the text
  // wins.
  int found = tracks_find(s.tracks, folder);
  for (size_t i = 0; found < 0 && i < s.tracks.tracks.size(); ++i)
    if (s.tracks.tracks[i].display_name == folder) found = int(i);
  if (found < 0) {
    fprintf(stderr, "No track '%s'\n", folder.c_str());
    return false;
  }
  // The loader reads this array through r.lineup during sim_race_load_request, which runs while it
  // is still in scope; slots left at zero take no robot.
  int lineup[LINEUP_SLOTS] = {};
  r.folder = s.tracks.tracks[size_t(found)].folder;
  r.lineup = lineup;
  // A demo's own race always wins over a time trial.
  if (q.time_trial && !r.demo) {
    // No line-up: the loader puts the player alone on the track, and the
    // session keeps the lap files and the ghost.
    r.lineup = nullptr;
    r.laps = 1000;
  } else if (!r.demo) {
    // Robots fill the first q.riders slots, never more than LINEUP_SLOTS.
    for (int i = 0; i < q.riders && i < LINEUP_SLOTS; ++i) lineup[i] = LINEUP_ROBOT;
    // With neither laps nor minutes this is a 1000-lap practice. With minutes alone r.laps stays
    // 0, and the race is bounded only by the time limit: 2.5 minutes gives llround(150 *
    // TICS_PER_SECOND) tics.
    bool race = q.laps > 0 || q.minutes > 0;
    r.laps = race ? q.laps : 1000;
    r.time_limit = int64_t(std::llround(q.minutes * 60 * TICS_PER_SECOND));
  }
  r.robot_skill = q.skill;
  r.erosion = q.erosion;
  // Seeded before loading, since the loader draws from this same generator.
  s.session->world.random.seed(q.seed);
  s.demo->record_file = q.record_file;
  return sim_race_load_request(s, r, q.robot_setup, q.record || !q.record_file.empty());
}

bool sim_race_load_request(SimRace& s, const TrackLoadRequest& r, const Setup* robot_setup, bool record) {
  s.demo->record = record;
  RaceSession& session = *s.session;
  session.mode = race_mode_of(r);
  session.robot_setup = robot_setup;
  session.vfs = &s.vfs;
  // The loader draws from the world's generator, the program's one.
  s.loader.random = &session.world.random;
  TrackLoadHooks h;
  race_session_load_hooks(session, h);
  h.context = &s;
  h.race_reset = race_reset;
  h.add_rider = add_rider;
  h.race_ready = race_ready;
  h.particle_slots = particle_slots;
  // Without robots the loader gets no read_lines hook.
  if (s.robots_attached) h.read_lines = read_lines;
  h.start_script = start_script;
  h.assets.context = &s.shapes;
  h.assets.shape = shape_cache_hook;
  if (!track_load(s.loader, s.vfs, s.tracks, r, h)) {
    fprintf(stderr, "Can't load %s\n", r.folder.c_str());
    return false;
  }
  return true;
}

void sim_race_close(SimRace& s) {
  script_stop(s);
  demo_session_finish(*s.demo);
  if (s.ready && s.robots_attached) robots_leave(*s.robots, s.vfs);
  sim_world_clear(s.session->world);
  // Only a loaded track is freed; the hooks passed are empty.
  if (s.loader.track.loaded) track_free(s.loader, TrackLoadHooks{});
  physics_world_destroy(s.physics);
  shape_cache_free(s.shapes);
  vfs_shutdown(s.vfs);
  s.ready = false;
}
