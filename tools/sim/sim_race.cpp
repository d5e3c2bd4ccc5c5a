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

void race_reset(void* context) {
  SimRace& s = *static_cast<SimRace*>(context);
  if (s.robots_attached) robots_leave(*s.robots, s.vfs);
  race_session_reset(*s.session);
}

bool add_rider(void* context, int slot, const SlotRider& rider, const CurrentTrack& track) {
  SimRace& s = *static_cast<SimRace*>(context);
  BikeSim* bike = race_session_add_rider(*s.session, slot, rider, track);
  if (bike && s.robots_attached) robots_add(*s.robots, slot, rider);
  return bike != nullptr;
}

void race_ready(void* context, const CurrentTrack&, const RaceClock& clock, const LineUpPlan&) {
  SimRace& s = *static_cast<SimRace*>(context);
  race_session_ready(*s.session, s.loader.track, clock);
  if (s.robots_attached) robots_race_ready(*s.robots);
}

}  // namespace

bool sim_race_open(SimRace& s, bool robots) {
  if (!physics_world_create(s.physics)) {
    fprintf(stderr, "Can't create the physics world\n");
    return false;
  }
  race_session_init(*s.session, &s.physics, &s.shapes);
  if (robots) robots_attach(*s.robots, *s.session);
  s.robots_attached = robots;
  vfs_file_list(s.vfs);
  tracks_scan(s.tracks, s.vfs, 0);
  shape_cache_init(s.shapes, s.vfs);
  s.ready = true;
  return true;
}

bool sim_race_load(SimRace& s, const SimRaceRequest& q) {
  int found = tracks_find(s.tracks, q.track);
  for (size_t i = 0; found < 0 && i < s.tracks.tracks.size(); ++i)
    if (s.tracks.tracks[i].display_name == q.track) found = int(i);
  if (found < 0) {
    fprintf(stderr, "No track '%s'\n", q.track.c_str());
    return false;
  }
  int lineup[LINEUP_SLOTS] = {};
  for (int i = 0; i < q.riders && i < LINEUP_SLOTS; ++i) lineup[i] = LINEUP_ROBOT;
  TrackLoadRequest r;
  r.folder = s.tracks.tracks[size_t(found)].folder;
  r.lineup = lineup;
  bool race = q.laps > 0 || q.minutes > 0;
  r.laps = race ? q.laps : 1000;
  r.time_limit = int64_t(std::llround(q.minutes * 60 * TICS_PER_SECOND));
  r.robot_skill = q.skill;
  RaceSession& session = *s.session;
  session.mode = race_mode_of(r);
  session.robot_setup = q.robot_setup;
  session.vfs = &s.vfs;
  TrackLoadHooks h;
  race_session_load_hooks(session, h);
  h.context = &s;
  h.race_reset = race_reset;
  h.add_rider = add_rider;
  h.race_ready = race_ready;
  if (s.robots_attached) h.read_lines = read_lines;
  h.assets.context = &s.shapes;
  h.assets.shape = shape_cache_hook;
  s.loader.random.seed(q.seed);
  session.world.random.seed(q.seed);
  if (!track_load(s.loader, s.vfs, s.tracks, r, h)) {
    fprintf(stderr, "Can't load %s\n", r.folder.c_str());
    return false;
  }
  return true;
}

void sim_race_close(SimRace& s) {
  if (s.ready && s.robots_attached) robots_leave(*s.robots, s.vfs);
  sim_world_clear(s.session->world);
  if (s.loader.track.loaded) track_free(s.loader, TrackLoadHooks{});
  physics_world_destroy(s.physics);
  shape_cache_free(s.shapes);
  vfs_shutdown(s.vfs);
  s.ready = false;
}
