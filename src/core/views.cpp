// The views: the camera of each view mode, the scene drawn from it, the
// listener placed at it, the trackside cameras' tic, the terrain's upkeep
// and the frame-rate measurement.
#include "core/views.h"

#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "demo/demo_time_trial.h"
#include "platform/log.h"
#include "render/terrain_render.h"

namespace {

// The main loop's free camera, as the cameras take it.
FreeCameraPose free_pose(App& app) {
  // The angles go by address, so cameras that aim or zoom through this pose change the main loop's
  // own free camera.
  FreeCamera& f = app.loop.free_camera;
  return FreeCameraPose{f.position, &f.yaw, &f.pitch, &f.roll};
}

// Null when the viewed slot is outside 0..SIM_SLOTS-1 (for example -1) or when that slot holds no
// bike; the rider and orbit views then give no camera.
const BikeSim* viewed_bike(const App& app) {
  int slot = app.loop.viewed_slot;
  if (slot < 0 || slot >= SIM_SLOTS) return nullptr;
  return app.session.world.slots[size_t(slot)].bike.get();
}

// ODE keeps a rotation as three rows of four with an unused fourth column; this packs it into a
// row-ordered 3x3, so row 1, column 2 moves from R[6] to rotation[5].
void body_pose(dBodyID body, double position[3], double rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* R = dBodyGetRotation(body);  // 3 x 4, row order
  for (int k = 0; k < 3; ++k) position[k] = p[k];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) rotation[3 * row + col] = R[4 * row + col];
}

// A point fixed in the frame body, in the world.
void frame_point(const BikeSim& bike, const float local[3], float out[3]) {
  // Computes out = position + rotation * local, so local is measured along the frame's own axes:
  // with no rotation and the frame at (10, 0, 3), local (0, 5, 0) gives (10, 5, 3).
  double p[3], R[9];
  body_pose(bike.body[BIKE_FRAME], p, R);
  for (int row = 0; row < 3; ++row)
    out[row] = float(p[row] + R[3 * row] * local[0] + R[3 * row + 1] * local[1] + R[3 * row + 2] * local[2]);
}

// The point the trackside cameras look at: the chase centre.
void trackside_target(const App& app, const BikeSim& bike, float out[3]) { frame_point(bike, app.cl.chase_center, out); }

// Built from the rider body, not the frame; the gimbal state in the views carries over from frame
// to frame. Time is tic times tic length, so tic 300 at 0.01 s is 3 s. Always yields a camera.
bool riding_camera(App& app, const BikeSim& bike, Camera& out) {
  double p[3], R[9];
  body_pose(bike.body[BIKE_RIDER], p, R);
  FirstPersonSettings s;
  s.height = float(app.settings.first_person_height.value);
  s.angle = float(app.settings.first_person_angle.value);
  s.gimbal = float(app.settings.first_person_gimbal.value);
  s.fov = float(app.settings.fov.value);
  double time = double(app.session.world.tic) * app.loop.tic_length;
  first_person_camera(out, app.views.gimbal, p, R, s, app.views.frame_seconds,
                      app.cl.print_orientation ? stdout : nullptr, time);
  return true;
}

bool orbit_view(App& app, const BikeSim& bike, Camera& out) {
  const MainLoop& L = app.loop;
  OrbitView v;
  frame_point(bike, app.cl.chase_center, v.target);
  double p[3], R[9];
  body_pose(bike.body[BIKE_FRAME], p, R);
  // The heading is the frame's local z axis in world coordinates, which is the third column of the
  // row-ordered rotation.
  v.heading[0] = float(R[2]);
  v.heading[1] = float(R[5]);
  v.heading[2] = float(R[8]);
  const dReal* vel = dBodyGetLinearVel(bike.body[BIKE_FRAME]);
  for (int k = 0; k < 3; ++k) v.velocity[k] = float(vel[k]);
  v.riding = loop_riding(L);
  v.rigid = app.settings.rigid_camera.selected == 1;
  // While riding, distance and height come from the settings and the yaw is left to the orbit
  // camera; otherwise the main loop's orbit yaw, distance and height are used.
  if (v.riding) {
    v.distance = float(app.settings.third_person_distance.value);
    v.height = float(app.settings.third_person_height.value);
  } else {
    v.yaw = L.orbit_yaw;
    v.distance = L.orbit_distance;
    v.height = L.orbit_height;
  }
  v.fov = float(app.settings.fov.value);
  orbit_camera(out, v, &app.loader.track.terrain);
  return true;
}

// The trackside view's camera that follows the console's keyframes.
constexpr int KEYCAM_TRACKSIDE = -3;

// Keyframes win whenever keycam mode is on and keycam_camera yields a camera. Any other change of
// selected camera, and also a change into the keyframes, marks a cut.
bool trackside_view(App& app, const BikeSim* bike, Camera& out) {
  AppViews& V = app.views;
  Scenery& sc = app.loader.track.scenery;
  if (app.console.keycam_mode && keycam_camera(app.console.keys, double(app.session.world.tic), out)) {
    if (V.last_trackside != KEYCAM_TRACKSIDE) V.cut = true;
    V.last_trackside = KEYCAM_TRACKSIDE;
    return true;
  }
  int selected = app.loop.camera_selected;
  bool cut = selected != V.last_trackside;
  V.last_trackside = selected;
  float target[3] = {0, 0, 0};
  if (bike) trackside_target(app, *bike, target);
  // A negative selection or one past the track's cameras uses the free camera; when a bike is
  // viewed, that camera is first turned toward the chase centre.
  if (selected >= 0 && size_t(selected) < sc.cameras.size()) {
    if (!bike) {
      TracksideCamera& c = sc.cameras[size_t(selected)];
      const float at[3] = {c.x, c.y, c.z};
      // With no bike to follow, the selected camera looks one unit along -z from where it stands,
      // using its own field of view.
      float ahead[3] = {c.x, c.y, c.z - 1};
      camera_look_at(out, at, ahead);
      out.fov = c.fov;
    } else {
      trackside_camera(out, sc.cameras[size_t(selected)], target, cut, float(V.frame_seconds));
    }
  } else {
    if (bike) free_camera_aim(free_pose(app), target);
    free_camera_view(out, free_pose(app), float(app.settings.fov.value));
  }
  if (cut) V.cut = true;
  return true;
}

}  // namespace

// False in the rider and orbit views when no bike is viewed, and in any other mode such as idle or
// editor; the trackside and body views need no bike.
bool app_view_camera(App& app, Camera& out) {
  const MainLoop& L = app.loop;
  const BikeSim* bike = viewed_bike(app);
  switch (L.view_mode) {
    case VIEW_RIDER:
      return bike && riding_camera(app, *bike, out);
    case VIEW_ORBIT:
      return bike && orbit_view(app, *bike, out);
    case VIEW_TRACKSIDE:
      return trackside_view(app, bike, out);
    case VIEW_BODY:
      free_camera_view(out, free_pose(app), float(app.settings.fov.value));
      return true;
    default:
      return false;
  }
}

namespace {

// Every scene slot is reset first, so empty slots stay at their defaults. Ghost marks apply only
// in time trials. The section is -1 when the rider's gate counter maps to no sequence entry.
void fill_riders(App& app, SceneFrame& f) {
  const SimWorld& w = app.session.world;
  const LapRace& laps = app.session.laps;
  for (int slot = 0; slot < SCENE_SLOTS; ++slot) {
    SceneRider& rider = f.riders[slot];
    const BikeSim* bike = w.slots[size_t(slot)].bike.get();
    rider = SceneRider();
    if (!bike) continue;
    rider.shown = !sim_hidden(w, slot);
    rider.down = bike_sim_crashed(*bike);
    rider.ghost = app.session.mode == RACE_MODE_TIME_TRIAL && demo_is_ghost(app.demo.reader, slot);
    if (laps.timing) {
      int entry = laps_sequence_gate(laps, laps_gate_counter(laps, slot));
      rider.section = entry >= 0 ? gates_entry_checkpoint(entry) : -1;
    }
    // Takes the first slot whose slot_not_local is 0, unless the frame already holds a player
    // slot.
    if (f.player_slot < 0 && app.loop.slot_not_local[slot] == 0) f.player_slot = slot;
  }
}

// Times are tics times tic length in seconds. The leader is the first in the running order; with
// no order yet, leader laps and finished keep their defaults.
void fill_race(App& app, SceneRace& race) {
  const SimWorld& w = app.session.world;
  LapRace& laps = app.session.laps;
  race.set_up = app.loader.track.loaded;
  race.tic = w.tic;
  race.time = double(w.tic) * app.loop.tic_length;
  race.start_time = double(w.start_tic) * app.loop.tic_length;
  race.laps = app.loader.clock.laps;
  race.board_lap = app.loader.clock.halfway_lap;
  if (laps.order_count > 0) {
    int leader = laps.order[0].slot;
    race.leader_laps = laps_completed(laps, leader);
    race.finished = laps_finished(laps, leader);
  }
}

}  // namespace

void app_view_draw(App& app, int width, int height) {
  AppViews& V = app.views;
  MainLoop& L = app.loop;
  // This is the game-clock step, never negative, and 0 until a camera has been had: from 12.50 to
  // 12.52 it is 0.02.
  V.frame_seconds = V.have_camera ? std::max(L.game_clock - V.last_clock, 0.0) : 0;
  V.last_clock = L.game_clock;
  if (L.view_mode != V.last_view) {
    V.cut = true;
    V.last_view = L.view_mode;
    // Leaving the trackside view forgets its last camera, so coming back to that view counts as a
    // cut in trackside_view.
    if (L.view_mode != VIEW_TRACKSIDE) V.last_trackside = -2;
  }
  if (L.view_mode == VIEW_EDITOR && app.loader.track.loaded) {
    editor_draw(app.editor, app.render, width, height);
    return;
  }
  if (!app.loader.track.loaded || L.view_mode == VIEW_IDLE || L.view_mode == VIEW_EDITOR) return;
  // Works on a copy seeded with the last camera; the stored camera and have_camera change only
  // when the view gives one, so a failed view leaves the old camera for the listener.
  Camera camera = V.camera;
  if (!app_view_camera(app, camera)) return;
  V.camera = camera;
  V.have_camera = true;
  SceneFrame f;
  f.track = &app.loader.track;
  f.world = &app.session.world;
  f.camera = camera;
  f.viewed_slot = L.view_mode == VIEW_RIDER ? L.viewed_slot : -1;
  f.hide_rider = app.settings.hide_rider.selected == 1;
  f.width = width;
  f.height = height;
  fill_race(app, f.race);
  fill_riders(app, f);
  f.ghost_fade_distance = float(app.settings.ghost_fade_distance.value);
  f.bikes = V.bikes;
  f.lens_flare = app.settings.lens_flare.selected == 1;
  f.fugly = app.options.flat_shading;
  f.verbosity = app.cl.verbosity;
  f.lookahead = app.settings.billboard_optimize_lookahead;
  f.script = &app;
  // A lambda that captures nothing converts to a plain function pointer; the scene calls it with
  // f.script (the App) to run the script's frame handler.
  f.script_frame = [](void* c) { app_script_frame(*static_cast<App*>(c)); };
  scene_frame(app.render, V.scene, f);
}

// The camera count is refreshed on every tic. Automatic switching picks the gate camera of the
// viewed rider's checkpoint: checkpoint 2 with gate_camera[2] = 4 and six cameras selects camera
// 4, while -1 or an index out of range keeps the current one.
void app_view_camera_tic(App& app) {
  MainLoop& L = app.loop;
  Scenery& sc = app.loader.track.scenery;
  const BikeSim* bike = viewed_bike(app);
  L.camera_count = int(sc.cameras.size());
  if (L.camera_auto && bike && app.session.laps.timing) {
    const LapRace& laps = app.session.laps;
    int entry = laps_sequence_gate(laps, laps_gate_counter(laps, L.viewed_slot));
    int checkpoint = entry >= 0 ? gates_entry_checkpoint(entry) : -1;
    int camera = checkpoint >= 0 && checkpoint < SCENERY_GATE_CAMERAS ? sc.gate_camera[size_t(checkpoint)] : -1;
    if (camera >= 0 && camera < L.camera_count && camera != L.camera_selected) L.camera_selected = camera;
  }
  // The free camera's zoom runs on every tic in every view mode, driven by the throttle and front
  // brake controls.
  free_camera_zoom_tic(free_pose(app), app.views.zoom_speed, L.controls[CONTROL_THROTTLE],
                       L.controls[CONTROL_FRONT_BRAKE], float(L.tic_length), &app.loader.track.terrain);
}

void app_view_track_loaded(App& app) {
  MainLoop& L = app.loop;
  L.camera_count = int(app.loader.track.scenery.cameras.size());
  // A selection beyond the new track's cameras falls back to -1, the free camera; a valid
  // selection is kept.
  if (L.camera_selected >= L.camera_count) L.camera_selected = -1;
  AppViews& V = app.views;
  if (const BikeSim* bike = viewed_bike(app)) {
    const float above[3] = {0, 5, 0};
    FreeCamera& f = L.free_camera;
    // Five units along the frame's own y axis; with no viewed bike the free camera stays where it
    // was.
    frame_point(*bike, above, f.position);
    double p[3], R[9];
    body_pose(bike->body[BIKE_FRAME], p, R);
    // Takes the x and z parts of the frame's z axis; a bike pointing along world +x gives atan2(1,
    // 0), a quarter turn.
    f.yaw = float(std::atan2(R[2], R[8]));  // looking the way the bike points
    f.pitch = f.roll = 0;
  }
  V.zoom_speed = 0;
  V.gimbal = FirstPersonGimbal();
  V.cut = true;
  V.last_trackside = -2;
  for (TracksideCamera& c : app.loader.track.scenery.cameras) c.work[3] = 0;
  terrain_render_reset(app.render, app.loader.track.terrain);
}

// Does nothing before a track is loaded and the renderer is ready; the tics run are passed on to
// terrain_update.
void app_view_terrain_update(App& app, int tics) {
  if (!app.loader.track.loaded || !app.render.ready) return;
  // In the Editor view a shading texture is refreshed every tic, so edits show at once.
  int delay = app.loop.view_mode == VIEW_EDITOR ? 0 : int(app.settings.reshade_delay.value);
  terrain_update(app.render, app.loader.track.terrain, tics, delay);
}

// Zero or less means no timedemo; otherwise the menu is closed so that frames are drawn at once.
void app_timedemo_begin(App& app) {
  AppViews& V = app.views;
  if (V.timedemo <= 0) return;
  app.loop.menu_screen = MENU_NONE;
  V.timedemo_frames = 0;
  V.timedemo_start = clock_now();
}

void app_timedemo_frame(App& app) {
  AppViews& V = app.views;
  if (V.timedemo <= 0) return;
  FILE* out = app.cl.record_video ? stderr : stdout;  // video frames own standard output when recorded
  // With no track there is nothing to time, so the loop ends at the first frame.
  if (!app.loader.track.loaded) {
    fprintf(out, "timedemo: no track loaded\n");
    log_message("timedemo: no track loaded\n");
    app.loop.quit = true;
    return;
  }
  if (V.timedemo_frames++ == 0) V.timedemo_start = clock_now();  // the first frame's start-up is not counted
  if (app.loop.game_clock < V.timedemo) return;
  double seconds = clock_to_double(clock_now()) - clock_to_double(V.timedemo_start);
  // The first frame only set the start time, so it is left out of the count: 501 frames over 10.00
  // s report 500 frames at 50.0 per second, and 0 s reports 0.
  int frames = V.timedemo_frames - 1;
  double fps = seconds > 0 ? frames / seconds : 0;
  fprintf(out, "timedemo: %d frames in %.2f s = %.1f frames per second\n", frames, seconds, fps);
  fflush(out);
  log_message("timedemo: %d frames in %.2f s = %.1f frames per second\n", frames, seconds, fps);
  app.loop.quit = true;
}
