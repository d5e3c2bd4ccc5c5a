// One pass of the main loop per frame: draw, record, measure, run tics.
#include "core/app.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "platform/messages.h"
#include "render/frame_capture.h"
#include "render/gl_setup.h"
#include "platform/tic.h"
#include "race/race_overlay.h"
#include "render/hud.h"
#include "render/hud_draw.h"
#include "render/terrain_render.h"
#include "ui/screens.h"

// These adapt the LoopPlatform callbacks to the window and clock, with the App as context.
static ClockTime platform_now(void*) { return clock_now(); }
// Sleeping, the loop keeps taking the window's events as they come.
static void platform_sleep(void* c, int64_t s, int32_t us) { window_sleep(((App*)c)->window, s, us); }
static bool platform_poll(void* c, InputEvent& out) { return event_poll(((App*)c)->window, out); }
static bool platform_wait_until(void* c, ClockTime t, InputEvent& out) {
  return event_wait_until(((App*)c)->window, t, out);
}

// One simulation tic: the race steps, the series record is called on every tic while results are
// final, and then the tic's audio is recorded.
static void app_sim_tic(void* c) {
  App& app = *(App*)c;
  app_race_tic(app);
  if (app.session.control.results_final) app_series_record(app);
  app_audio_record_tic(app);
}

static void app_rider_input(void* c, const RiderInput& in) { app_race_input(*(App*)c, in); }

void app_read_axes(void* context);
bool app_capture_event(void* context, const InputEvent& e);
void app_capture_tic(void* context);

static void app_screenshot_key(void* c) { ((App*)c)->screenshot_pending = true; }
static void app_demo_seek_key(void* c, int direction) { app_demo_seek(*(App*)c, direction); }

static void app_refresh_viewed(App& app) {
  MainLoop& L = app.loop;
  bool valid = L.viewed_slot >= 0 && L.viewed_slot < SIM_SLOTS;
  // viewed_has_bike needs a loaded track, a slot within SIM_SLOTS and a bike in that slot.
  L.viewed_has_bike = app.loader.track.loaded && valid && app.session.world.slots[size_t(L.viewed_slot)].bike != nullptr;
}

// The previous or next rider in the running order, stopping at either end.
static void app_view_step(void* c, int direction) {
  App& app = *(App*)c;
  const LapRace& race = app.session.laps;
  if (race.order_count <= 0) return;
  int place = -1;
  for (int i = 0; i < race.order_count; ++i)
    if (race.order[i].slot == app.loop.viewed_slot) place = i;
  // A viewed slot missing from the order jumps to the first rider going forward or the last going
  // back. Otherwise the step is clamped, so with 5 riders, +1 from place 4 stays at 4.
  int next = place < 0 ? (direction > 0 ? 0 : race.order_count - 1)
                       : std::clamp(place + direction, 0, race.order_count - 1);
  app.loop.viewed_slot = race.order[next].slot;
  app_refresh_viewed(app);
}

// Chooses the view for this frame from the track and the viewed slot.
static void app_decide_view(App& app) {
  MainLoop& L = app.loop;
  // This is refreshed first so the choices below see the current slot's bike.
  app_refresh_viewed(app);
  if (!L.track_loaded) {
    L.view_mode = VIEW_IDLE;
  } else if (L.view_mode == VIEW_IDLE) {
    // Leaving Idle starts on the rider view when the viewed slot has a bike.
    L.view_mode = L.viewed_has_bike ? VIEW_RIDER : VIEW_TRACKSIDE;
  } else if (L.spy && L.view_mode == VIEW_TRACKSIDE) {
  } else if (loop_riding(L) && L.view_mode != VIEW_EDITOR && L.view_mode != VIEW_ORBIT) {
    // A locally ridden slot is held in the rider view except in Editor or Orbit, and spy keeps a
    // trackside view on it.
    L.view_mode = VIEW_RIDER;
  }
  // A loaded track with no bike in the viewed slot always ends up trackside, whatever the view
  // was, the Editor included.
  if (L.track_loaded && !L.viewed_has_bike) L.view_mode = VIEW_TRACKSIDE;
}

static void app_take_screenshot(App& app, int width, int height) {
  app.screenshot_pending = false;
  // The starting number is taken from the file list only while the counter is still 0.
  if (app.screenshot_number == 0) app.screenshot_number = frame_first_screenshot_number(vfs_file_list(app.vfs));
  std::vector<unsigned char> rgb = frame_read_pixels(width, height);
  if (rgb.empty()) return;
  // The number is used up before saving, so a failed save does not reuse it.
  int n = app.screenshot_number++;
  // Posted lines reach the player and the log alike.
  if (frame_save_screenshot(app.vfs, n, width, height, rgb))
    message_post("Saved \"screenshot%03d.png\"", n);
  else
    message_post("Can't save \"screenshot%03d.png\"", n);
}

// The drawing counts of the frame before, with their maxima since the
// statistics display was switched on.
static std::vector<std::string> app_render_stat_lines(App& app) {
  const Terrain& t = app.loader.track.terrain;
  bool loaded = app.loader.track.loaded;
  // Terrain counts are 0 without a loaded track.
  return hud_render_stat_lines(app.stats_shown, app.stats_max, loaded ? terrain_texture_age(t) : 0,
                               loaded ? terrain_reshades_pending(t) : 0, erode_queue_length(app.session.erosion.queue));
}

HudRace app_hud(App& app) {
  MainLoop& L = app.loop;
  const SimWorld& w = app.session.world;
  const RaceControl& rc = app.session.control;
  HudRace h;
  h.world = &w;
  h.laps = &app.session.laps;
  h.control = &rc;
  h.track = &app.loader.track;
  h.viewed_slot = L.viewed_slot;
  h.time_trial = rc.mode == RACE_MODE_TIME_TRIAL;
  // The lean indicator shows only when the setup choice is exactly "Yes".
  h.lean_indicator = strcmp(setup_choice(app.settings.setup, "lean_indicator"), "Yes") == 0;
  h.map_scale = app.settings.map_scale;
  h.suspension_graph = app.console.suspension_graph != 0;
  h.race_length = race_length_text(rc.time_limit, rc.lap_count);
  // In a series with a title, the title replaces the race length text.
  if (app.session.mode == RACE_MODE_SERIES && !app.session.title.empty()) {
    h.series = true;
    h.race_length = app.session.title;
  }
  // Before the start tic the race time is held at 0.
  h.race_seconds = std::max<double>(0, double(w.tic - w.start_tic) * TIC_SECONDS);
  const BikeSim* bike = L.viewed_slot >= 0 && L.viewed_slot < SIM_SLOTS ? w.slots[size_t(L.viewed_slot)].bike.get()
                                                                         : nullptr;
  // The caption naming the rider goes only on a bike this machine is not riding.
  if (bike && !loop_riding(L)) {
    const RaceEntrant& e = rc.entrants[L.viewed_slot];
    h.caption = race_text("%s %s (%s)", e.number.c_str(), e.name.c_str(), e.bike.c_str());
  }
  OverlayTextInput in;
  in.draw_fps = app.settings.draw_fps != 0;
  in.draw_time = app.settings.draw_time != 0;
  in.draw_ping = app.settings.draw_ping != 0;
  in.draw_speed = app.settings.draw_speed != 0;
  in.fps = app.fps;
  in.race_tics = w.tic - w.start_tic;
  in.connected = w.connected;
  // Ping values are asked for only while the socket is open.
  if (net_socket_open(app.net)) net_ping_values(app.net, w.tic, in.ping_ms, in.offset_ms);
  in.speed = bike ? bike_sim_speed(*bike) : 0;
  in.render_stats = app.console.render_stats != 0;
  if (in.render_stats) in.render_stat_lines = app_render_stat_lines(app);
  in.dabbing = bike && bike->dabbing;
  in.message_lines = app.settings.message_lines;
  in.messages = message_log_shown(app.messages, app.settings.message_lines);
  h.corner_lines = overlay_text_lines(in);
  return h;
}

// The frame's drawing counts are kept for the statistics display, which
// shows the frame before's.
static void app_frame_stats(App& app) {
  RenderStats& s = app.render.stats;
  // The counts are copied before the reset, so the display on the next frame shows this frame's
  // drawing.
  app.stats_shown = s;
  RenderStats& m = app.stats_max;
  m.ground_polygons = std::max(m.ground_polygons, s.ground_polygons);
  m.model_polygons = std::max(m.model_polygons, s.model_polygons);
  m.billboards = std::max(m.billboards, s.billboards);
  m.decals = std::max(m.decals, s.decals);
  m.texture_changes = std::max(m.texture_changes, s.texture_changes);
  m.shader_changes = std::max(m.shader_changes, s.shader_changes);
  render_stats_reset(app.render);
}

static void app_draw_frame(App& app) {
  MainLoop& L = app.loop;
  Drawable d;
  // Without a drawable this frame, nothing is drawn and no screenshot is taken.
  if (!frame_begin(app.window, d)) return;
  app.window_width = d.width;
  app.window_height = d.height;
  // A window the player resized keeps its size next time.
  if (strcmp(app.settings.video_mode.text(), "Windowed") == 0 && !window_is_fullscreen(app.window)) {
    app.settings.xres = d.width;
    app.settings.yres = d.height;
  }
  app_frame_stats(app);
  gl_clear_frame();
  app_view_draw(app, d.width, d.height);
  gl_projection_2d(d.width, d.height);
  Renderer& r = app.render;
  if (L.view_mode == VIEW_IDLE) {
    title_screen_draw(r, d.width, d.height, nullptr, loamrun_version);
  } else if (L.show_hud && L.view_mode != VIEW_BODY && L.view_mode != VIEW_EDITOR) {
    // The HUD goes over the scene.
    app.session.world.graph.shown = app.console.suspension_graph != 0;
    app.session.world.graph.slot = L.viewed_slot;
    HudRace hud = app_hud(app);
    // Gauges go on the Rider and Orbit views and the overlay on Rider and Trackside; with manual
    // trackside cameras the caption is dropped.
    if (L.view_mode == VIEW_RIDER || L.view_mode == VIEW_ORBIT) hud_draw_gauges(r, hud, d.width, d.height);
    if (L.view_mode == VIEW_TRACKSIDE && !L.camera_auto) hud.caption.clear();
    if (L.view_mode == VIEW_RIDER || L.view_mode == VIEW_TRACKSIDE) hud_draw_overlay(r, hud, d.width, d.height);
  }
  // While the pause banner shows, no video frame is written; otherwise each frame outside Idle
  // goes to standard output as a PPM image.
  if (L.paused && L.show_pause) {
    hud_draw_grid_line(r, 1, "Paused", d.width, d.height);
  } else if (app.cl.record_video && L.view_mode != VIEW_IDLE) {
    std::vector<unsigned char> rgb = frame_read_pixels(d.width, d.height);
    if (!rgb.empty()) frame_write_ppm(stdout, d.width, d.height, rgb);
  }
  if (L.menu_screen == MENU_CONSOLE) console_draw(r, app.console, app.messages, d.width, d.height);
  app_menu_draw(app, d.width, d.height);
  // The screenshot is read after the menus are drawn, so it includes them, and before frame_end.
  if (app.screenshot_pending) app_take_screenshot(app, d.width, d.height);
  if (app.cl.glfinish) gl_finish();
  frame_end(app.window);
}

// Frames drawn in each whole second of wall-clock time ("FPS - %d").
static void app_count_frame(App& app) {
  double now = clock_to_double(clock_now());
  ++app.fps_frames;
  // The count is published once a full second has passed, so 58 frames in that second shows 58.
  if (now - app.fps_since >= 1) {
    app.fps = app.fps_frames;
    app.fps_frames = 0;
    app.fps_since = now;
  }
}

// After the frame's tics: one erosion step, message ageing and the
// setup-change report.
static void app_frame_upkeep(App& app, int tics) {
  MainLoop& L = app.loop;
  // Erosion runs only with a track loaded, and the terrain view update gets the number of tics run
  // this frame.
  if (app.loader.track.loaded) race_session_erosion_frame(app.session, app.loader.track);
  app_view_terrain_update(app, tics);
  message_log_age(app.messages, L.game_clock);
  if (setup_trackers_due(app.trackers, L.game_clock)) {
    std::string line;
    if (setup_trackers_report(app.trackers, app.settings.setup, line)) {
      // Online the change goes to the others as a chat line.
      if (L.online)
        net_send_chat(app.net, line.data(), line.size());
      else
        message_post("%s", line.c_str());
    }
  }
}

bool app_warp_restart(App& app) {
  MainLoop& L = app.loop;
  // A demo being watched is its own race, never replaced by another.
  if (!L.warp || L.online || !app.loader.track.loaded || app.session.mode == RACE_MODE_PLAYBACK ||
      app.session.laps.order_count <= 0)
    return false;
  // Warp restarts only when the leader, the first in the running order, has completed the track's
  // lap count.
  if (laps_completed(app.session.laps, app.session.laps.order[0].slot) < app.loader.clock.laps) return false;
  // Everyone moves one slot on, the last to the front.
  std::rotate(app.lineup, app.lineup + SLOT_COUNT - 1, app.lineup + SLOT_COUNT);
  TrackLoadRequest request;
  request.folder = app.loader.track.folder;
  request.lineup = app.lineup;
  // The time limit is given in tics: 5 minutes at a tic of 0.01 seconds is 30000.
  request.time_limit = int64_t(app.settings.minutes.value * 60 / L.tic_length);
  request.laps = int(app.settings.laps.value);
  request.robot_skill = app.settings.skill.selected;
  request.erosion = app.options.erode_strength;
  // This returns true only when a new track load was asked for and app_track_load returned true.
  return app_track_load(app, request);
}

void app_loop_platform(App& app, LoopPlatform& P) {
  P.context = &app;
  P.now = platform_now;
  // --timedemo draws frames as fast as they come: no sleeping.
  P.sleep = app.views.timedemo > 0 ? [](void*, int64_t, int32_t) {} : platform_sleep;
  P.poll = platform_poll;
  P.wait_until = platform_wait_until;
}

void app_loop_hooks(App& app, LoopHooks& H) {
  H.context = &app;
  H.sim_tic = app_sim_tic;
  H.rider_input = app_rider_input;
  H.screenshot = app_screenshot_key;
  H.demo_seek = app_demo_seek_key;
  H.read_axes = app_read_axes;
  H.capture_event = app_capture_event;
  H.capture_tic = app_capture_tic;
  // The hooks reach the App through the context pointer; capture-free lambdas convert to the plain
  // function pointers.
  H.camera_tic = [](void* c) { app_view_camera_tic(*static_cast<App*>(c)); };
  H.menu_key = app_menu_key;
  H.view_step = app_view_step;
  H.net_tic = [](void* c) { return app_net_tic(*static_cast<App*>(c)); };
  H.quit_asked = [](void* c) {
    App& app = *static_cast<App*>(c);
    // Unsaved track edits: the quit screen asks first, and a second close quits.
    if (!editor_unsaved(app.editor) || app.close_asked) return true;
    app.close_asked = true;
    app.loop.menu_screen = MENU_QUIT;
    app.loop.menu_cursor = 0;
    return false;
  };
  // Editor hooks are added only when the editor is enabled; otherwise the loop finds them null and
  // skips them.
  app_editor_hooks(app, H);
}

void app_loop_enter(App& app) {
  MainLoop& L = app.loop;
  // --timedemo: frames as fast as they come, each a fixed step of game time.
  if (app.views.timedemo > 0) {
    // The fixed step is a thirtieth of a second, because loop_frame_step returns the locked
    // period.
    L.lock_fps = 30;
    app_timedemo_begin(app);
  }
  // The first frame's measurement starts from here.
  L.previous_frame = clock_now();
  app.messages.message_lines = &app.settings.message_lines;
  // The message log reads the line count and game clock through these pointers until
  // app_loop_leave detaches it.
  app.messages.clock = &L.game_clock;
  message_log_attach(app.messages);
}

bool app_loop_frame(App& app) {
  MainLoop& L = app.loop;
  LoopPlatform P;
  // Platform and hooks are rebuilt every frame, so a change of timedemo state takes effect on the
  // next frame.
  app_loop_platform(app, P);
  LoopHooks H;
  app_loop_hooks(app, H);
  L.spy = app.settings.spy != 0;  // the console may switch it
  app_decide_view(app);
  // loop_dispatch compares against this to keep presses from a menu that changed during the frame.
  L.menu_at_frame_start = L.menu_screen;
  L.menu_shut_off = false;
  // Drawing and audio come before the measurement, so their time counts in this frame's step.
  app_draw_frame(app);
  app_count_frame(app);
  app_audio_frame(app);
  double step = loop_frame_step(L, P);
  // Online the game clock follows the server's.
  L.online = net_socket_open(app.net);
  // Online, the step is scaled by the net clock factor before both clocks advance.
  if (L.online) step *= app_net_clock_factor(app);
  L.real_time += step;
  L.game_clock += step;
  app_menu_pointer(app);
  app_editor_frame(app);
  int tics = loop_run_tics(L, P, H);
  // A finished warp race loads the next one after the tics.
  app_warp_restart(app);
  app_frame_upkeep(app, tics);
  app_timedemo_frame(app);
  // The next frame is measured from this frame's measurement, not from when upkeep ended.
  L.previous_frame = L.frame_now;
  return !L.quit;
}

void app_loop_leave(App&) { message_log_detach(); }

void app_main_loop(App& app) {
  app_loop_enter(app);
  // The loop ends once quit is set or a frame returns false.
  while (!app.loop.quit && app_loop_frame(app)) {
  }
  app_loop_leave(app);
}
