// The race as the running program holds it: the track loader's hooks build
// the line-up's riders through the race session, and the main loop's tic and
// the player's controls reach it; the view follows the session's riders.
#include "core/app.h"
#include "platform/log.h"
#include "platform/tic.h"
#include "race/race_start.h"
#include "render/render_track.h"

namespace {

void race_reset(void* c) {
  App& app = *static_cast<App*>(c);
  // An entered series event counts the race as it stood.
  app_series_record(app);
  robots_leave(app.robots, app.vfs);  // what the robots learned of the track is kept
  demo_session_reset(app.demo);
  race_session_reset(app.session);
}

void read_lines(void* c, const CurrentTrack& track, int skill) {
  App& app = *static_cast<App*>(c);
  robots_read_lines(app.robots, app.vfs, track, skill);
}

// The slot's bike and rider as they are drawn: the looks the rider came
// with (the demo session keeps them for every slot) and his number.
void bike_looks(App& app, int slot, const BikeSim& bike) {
  if (!app.render.ready || slot < 0 || slot >= DEMO_RIDERS_MAX) return;
  const DemoRider& looks = app.demo.riders[slot];
  const char* prefix = bike.model ? bike_graphics_prefix(bike.model->name) : nullptr;
  std::string gear = app_chosen_texture(app, looks.gear, "rider_body-");
  std::string helmet = app_chosen_texture(app, looks.helmet, "rider_head-");
  std::string livery = prefix ? app_chosen_texture(app, looks.bike_graphics, prefix) : "";
  std::string wheels = app_chosen_texture(app, looks.wheel_graphics, "wheels-");
  bike_drawing_setup(app.render, app.bikes, slot, bike.catalogue_index, looks.number.c_str(), gear.c_str(),
                     helmet.c_str(), livery.c_str(), wheels.c_str());
  // The engine is heard as the livery the bike is drawn in sounds.
  const BikeGraphics& drawn = app.bikes.slots[slot];
  audio_engine_livery(app.audio, slot, &bike, drawn.ready ? drawn.skins[BIKE_SKIN_LIVERY].name : std::string());
}

// A time trial's ghost: drawn as the rider it recorded, and nobody's here.
void ghost_added(void* c, int slot, const BikeSim& bike) {
  App& app = *static_cast<App*>(c);
  bike_looks(app, slot, bike);
  app.loop.slot_not_local[slot] = 1;
}

// An image another rider chose, kept only when the game data has it: the
// name comes from the network.
std::string remote_image(App& app, const std::string& name) {
  if (name.size() < 2 || name[0] != '@' || name.find("..") != std::string::npos) return "";
  return vfs_lookup(app.vfs, name.c_str() + 1) >= 0 ? name : "";
}

// A rider of a race server's race: lined up in the server's grid order,
// a remote one on the bike and in the looks his info text gave.
void net_rider_added(App& app, int slot) {
  const NetRiderInfo& i = app.net.info[slot];
  RaceEntrant& who = app.session.control.entrants[slot];
  who.number = i.number;
  who.name = i.name;
  app.demo.riders[slot] = DemoRider{i.bike,
                                    remote_image(app, i.gear),
                                    remote_image(app, i.bike_graphics),
                                    remote_image(app, i.wheel_graphics),
                                    remote_image(app, i.helmet),
                                    i.number,
                                    i.name};
}

bool add_rider(void* c, int slot, const SlotRider& rider_in, const CurrentTrack& track) {
  App& app = *static_cast<App*>(c);
  SlotRider rider = rider_in;
  bool online = app.session.mode == RACE_MODE_MULTIPLAYER && slot >= 0 && slot < NET_SLOTS;
  if (online) {
    rider.grid = 0;
    for (int s = 0; s < slot; ++s) rider.grid += app.net.lineup[s] != 0;
    if (rider.kind == SLOT_RIDER_REMOTE) rider.bike = app.net.info[slot].bike;
  }
  BikeSim* bike = demo_session_add_rider(app.demo, slot, rider, track);
  if (bike) robots_add(app.robots, slot, rider);
  if (bike && online && rider.kind == SLOT_RIDER_REMOTE) net_rider_added(app, slot);
  if (bike) bike_looks(app, slot, *bike);
  // A bike that could not be built leaves its slot to others.
  app.loop.slot_not_local[slot] = bike && race_slot_kind(rider) == SIM_LOCAL ? 0 : 1;
  if (bike && race_slot_kind(rider) == SIM_LOCAL) setup_trackers_note_apply(app.trackers, app.settings.setup);
  return bike != nullptr;
}

void race_ready(void* c, const CurrentTrack&, const RaceClock& clock, const LineUpPlan&) {
  App& app = *static_cast<App*>(c);
  race_session_ready(app.session, app.loader.track, clock);
  robots_race_ready(app.robots);
  MainLoop& L = app.loop;
  const SimWorld& w = app.session.world;
  L.viewed_slot = app.loader.viewed_slot;
  // With no bike in the viewed slot the camera follows the leader.
  if (!w.slots[size_t(L.viewed_slot)].bike && app.session.laps.order_count > 0)
    L.viewed_slot = app.session.laps.order[0].slot;
  L.track_loaded = true;
  L.viewed_has_bike = w.slots[size_t(L.viewed_slot)].bike != nullptr;
  setup_trackers_reset(app.trackers, app.settings.setup);
  app_view_track_loaded(app);
}

// The time trial's laps: the lap files and the ghost.
void time_trial(void* c) { demo_session_time_trial_tic(static_cast<App*>(c)->demo); }

void particle_slots(void* c, CurrentTrack& track) { race_session_particle_slots(static_cast<App*>(c)->session, track); }

void loading_begin(void* c, const char* text) { app_status_line(*static_cast<App*>(c), text); }
void loading_progress(void* c, const char* text) { app_loading_progress(*static_cast<App*>(c), text); }
void loading_done(void* c, const char* text) { app_loading_done(*static_cast<App*>(c), text); }

}  // namespace

// A texture a rider chose: an image name as it stands, a choice of the
// list whose file names begin with prefix by its shown text, or none (the
// bike's own) for "default", "" or a choice the data does not hold.
std::string app_chosen_texture(App& app, const std::string& choice, const char* prefix) {
  if (choice.empty() || choice == "default") return "";
  if (choice[0] == '@') return choice;
  std::vector<MenuImage> list;
  menu_image_list_build(list, vfs_file_list(app.vfs), prefix);
  for (const MenuImage& image : list)
    if (image.display == choice) return image.image;
  return "";
}

bool app_track_load(App& app, const TrackLoadRequest& request) {
  app_series_record(app);
  RaceSession& session = app.session;
  race_session_init(session, &app.physics, &app.shapes);
  robots_attach(app.robots, session);
  app.robots.verbosity = app.cl.verbosity;
  app.robots.practice = app.cl.practice;
  app.robots.save = app.cl.learn != 0;
  session.player_setup = &app.settings.setup;
  session.vfs = &app.vfs;
  session.time_trial_abort = app.settings.time_trial_abort.selected == 1;
  session.world.roost_frequency = app.options.roost_density;
  session.hooks.owner = &app;
  session.hooks.time_trial = time_trial;
  DemoSession& demo = app.demo;
  demo_session_init(demo, session, app.vfs);
  // A time trial's ghost comes in mid-race, not through the line-up.
  demo.owner.owner = &app;
  demo.owner.ghost_added = ghost_added;
  demo.record = request.record_mode != 0;
  demo.backups = app.settings.demo_backups;
  demo.accurate_skip = app.cl.accurate_skip;
  TrackLoadHooks h;
  h.context = &app;
  h.loading.context = &app;
  h.loading.begin = loading_begin;
  h.loading.progress = loading_progress;
  h.loading.done = loading_done;
  render_track_hooks(app.render, h);
  h.assets.context = &app;
  h.assets.texture = [](void* c, const char* name, int flags) {
    App& a = *static_cast<App*>(c);
    int method = a.loader.track.terrain.texture_method;  // decided by the terrain before it asks for ground tiles
    return render_asset_texture(a.render, name, flags, method ? method : a.options.texture_method);
  };
  h.assets.model = [](void* c, const char* name) { return render_asset_model(static_cast<App*>(c)->render, name); };
  h.assets.shape = [](void* c, const char* name) { return shape_cache_hook(&static_cast<App*>(c)->shapes, name); };
  h.assets.exists = [](void* c, const char* name) { return render_asset_exists(static_cast<App*>(c)->render, name); };
  h.verbosity = app.cl.verbosity;
  h.race_reset = race_reset;
  h.read_lines = read_lines;
  h.add_rider = add_rider;
  h.race_ready = race_ready;
  h.particle_slots = particle_slots;
  MainLoop& L = app.loop;
  L.track_loaded = false;
  L.viewed_has_bike = false;
  app.status_previous = -1;
  app.status_longest = 0;
  session.mode = race_mode_of(request);
  TrackLoadRequest r = request;
  if (!r.multiplayer) r.erosion = app.options.erode_strength;  // --erode
  bool ok = track_load(app.loader, app.vfs, app.tracks, r, h);
  app.bikes.environment = ok ? app.loader.track.lighting.sky_textures[LIGHTING_SKY_ENV] : 0;
  app_loading_delay_report(app);
  if (!ok) race_session_track_gone(session);
  return ok;
}

bool app_demo_play(App& app, const std::string& name, TrackLoadRequest& request) {
  std::string why;
  demo_session_init(app.demo, app.session, app.vfs);
  if (demo_session_play(app.demo, name, request, &why)) {
    if (app.cl.verbosity >= 1)
      log_message("Playing demo '%s': %s, %zu riders\n", name.c_str(), request.folder.c_str(),
                  app.demo.reader.header.riders.size());
    return true;
  }
  fprintf(stderr, "Can't play demo '%s': %s\n", name.c_str(), why.c_str());
  log_message("Can't play demo '%s': %s\n", name.c_str(), why.c_str());
  return false;
}

void app_demo_seek(App& app, int direction) {
  if (app.loader.track.loaded) demo_session_seek(app.demo, direction);
}

void app_race_free(App& app) {
  race_reset(&app);
  if (app.loader.track.loaded) {
    track_free(app.loader, TrackLoadHooks{});
  } else {
    log_message("Deallocating track\n");
    log_message("Finished deallocating track\n");
  }
  shape_cache_free(app.shapes);
}

void app_race_standings(App& app) { race_session_standings(app.session); }

// With --debug, where every robot is every five seconds of the race.
static void log_robots(const App& app) {
  const SimWorld& w = app.session.world;
  if (app.cl.verbosity < 1 || w.tic < w.start_tic || (w.tic - w.start_tic) % (5 * TICS_PER_SECOND) != 0) return;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    const SimSlot& s = w.slots[size_t(slot)];
    if (!s.bike || s.kind != SIM_ROBOT) continue;
    const dReal* p = dBodyGetPosition(s.bike->body[BIKE_FRAME]);
    log_message("robot %s at %.0f %.0f, %.1f ft/s, %d gates%s\n", app.session.control.entrants[slot].number.c_str(),
                p[0], p[2], bike_sim_speed(*s.bike), laps_gate_counter(app.session.laps, slot),
                bike_sim_crashed(*s.bike) ? ", fallen" : "");
  }
}

void app_race_tic(App& app) {
  if (!app.loader.track.loaded) return;
  bool was_final = app.session.control.results_final;
  race_session_tic(app.session);
  log_robots(app);
  // With --learn the lines are also written as soon as a race is over.
  if (!was_final && app.session.control.results_final && app.cl.learn == 1) robots_save_lines(app.robots, app.vfs);
}

void app_race_input(App& app, const RiderInput& in) {
  BikeInput b;
  b.steer = in.steer;
  b.throttle = in.throttle;
  b.front_brake = in.front_brake;
  b.rear_brake = in.rear_brake;
  b.dab = in.dab;
  b.back_up = in.back_up;
  b.lean = in.lean;
  b.shift = in.shift;
  race_session_player_input(app.session, app.loop.viewed_slot, b, in.clutch_lever);
}
