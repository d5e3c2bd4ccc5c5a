// The menus and the points series as the running program holds them: what
// the menus reach, the pointer's moves and drags, the starts through the
// track loader, and the series' results recorded when they are known.
#include "core/app.h"

#include "bike/bike_sim.h"
#include "bike/rider_params.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "ui/menu_draw.h"

namespace {

// Returns null for an index outside 0..SIM_SLOTS-1; otherwise it returns the slot's bike pointer,
// which can itself be null, so callers still check it.
BikeSim* viewed_bike(App& app) {
  int slot = app.loop.viewed_slot;
  if (slot < 0 || slot >= SIM_SLOTS) return nullptr;
  return app.session.world.slots[size_t(slot)].bike.get();
}

// Each hook gets the App back from the untyped context that app_menu_context stores in
// hooks.context.
bool menu_track_load(void* a, const TrackLoadRequest& r) { return app_track_load(*static_cast<App*>(a), r); }

bool menu_play_demo(void* a, const char* name, TrackLoadRequest& r) {
  App& app = *static_cast<App*>(a);
  // A demo that does not open leaves the track the menu named, with no riders of its own.
  if (!app_demo_play(app, name, r)) r.demo = false;
  // The track load runs whether or not the demo opened, so a failed demo still starts the track
  // the request names.
  return app_track_load(app, r);
}

void menu_setup_apply(void* a) {
  App& app = *static_cast<App*>(a);
  BikeSim* bike = viewed_bike(app);
  if (!bike) return;
  // The third argument is true unless the session has arcade switched off, which a race server's
  // no-arcade rule does; the trackers then note the setup as it was applied.
  bike_sim_apply_tuning(*bike, setup_apply(*bike->model, app.settings.setup, !app.session.arcade_off));
  setup_trackers_note_apply(app.trackers, app.settings.setup);
}

void menu_capture_start(void* a, ControlBinding* b) {
  App& app = *static_cast<App*>(a);
  capture_start(app.capture, b, app.loop.game_clock);
}

// "Windowed" takes the stored window size, any other mode its own size (the
// desktop's for "Default Fullscreen").
void menu_video_mode(void* a, int index) {
  App& app = *static_cast<App*>(a);
  const ChoiceSetting& modes = app.settings.video_mode;
  // Nothing changes without a window or for an index outside the choice list.
  if (!app.window || index < 0 || index >= int(modes.choices.size())) return;
  const std::string& mode = modes.choices[size_t(index)];
  int w = 0, h = 0;
  if (mode == "Windowed") {
    window_set_mode(app.window, app.settings.xres, app.settings.yres, 0);
    return;
  }
  // A choice such as "1024x768" gives w 1024 and h 768; any text that sscanf cannot read as two
  // numbers sends 0 and 0 with the fullscreen flag.
  if (sscanf(mode.c_str(), "%dx%d", &w, &h) != 2) w = h = 0;
  window_set_mode(app.window, w, h, WINDOW_FULLSCREEN);
}

void menu_roost_density(void* a, double density) {
  App& app = *static_cast<App*>(a);
  // The density is truncated, so 2.7 becomes 2. It is copied into the live world, so the current
  // race changes at once; app_track_load copies the option into the next race.
  app.options.roost_density = int(density);
  app.session.world.roost_frequency = app.options.roost_density;
}

void menu_reflections(void* a, int on) { static_cast<App*>(a)->options.reflections = on; }

}  // namespace

// A fresh context is built on every call, holding pointers to state the menus may change and
// copies of values that hold for this frame only.
MenuContext app_menu_context(App& app) {
  MainLoop& L = app.loop;
  MenuContext c;
  c.screen = &L.menu_screen;
  c.cursor = &L.menu_cursor;
  c.settings = &app.settings;
  c.tracks = &app.tracks;
  c.series = &app.series;
  c.demo_names = &app.demo_names;
  c.demo_files = &app.demo_files;
  c.files = vfs_file_list(app.vfs);
  c.quit = &L.quit;
  c.clock = L.game_clock;
  c.width = app.window_width;
  c.height = app.window_height;
  c.pointer_x = app.pointer_x;
  c.pointer_y = app.pointer_y;
  c.rotate_lineup = app.cl.rotate_lineup;
  c.socket_open = net_socket_open(app.net);
  c.net_racing = c.socket_open && app.net.state == NET_STATE_RACING;
  // The rider list is gathered only on the multiplayer screen while racing, so other screens skip
  // that work.
  if (c.net_racing && L.menu_screen == MENU_SCREEN_MULTIPLAYER) c.net_riders = app_net_riders(app);
  int slot = L.viewed_slot;
  BikeSim* bike = viewed_bike(app);
  // slot_not_local is 0 only for a slot whose bike was built as a local rider, so viewed_local
  // means the player's own bike.
  c.viewed_local = bike && slot >= 0 && slot < SLOT_COUNT && L.slot_not_local[slot] == 0;
  c.viewed_speed = bike ? bike_sim_speed(*bike) : 0;
  c.capturing = app.capture.binding;
  c.track_modified = editor_unsaved(app.editor);
  c.click = L.cursor_left_code;
  c.keys = app.ui_keys;
  c.hooks.context = &app;
  c.hooks.track_load = menu_track_load;
  c.hooks.play_demo = menu_play_demo;
  c.hooks.setup_apply = menu_setup_apply;
  c.hooks.capture_start = menu_capture_start;
  c.hooks.video_mode = menu_video_mode;
  c.hooks.roost_density = menu_roost_density;
  c.hooks.reflections = menu_reflections;
  c.hooks.connect = [](void* a) { app_net_connect(*static_cast<App*>(a)); };
  c.hooks.disconnect = [](void* a) { net_request_disconnect(static_cast<App*>(a)->net); };
  c.hooks.net_reset = [](void* a) { net_drop_connection(static_cast<App*>(a)->net); };
  c.hooks.restart = [](void* a) { net_send_restart_request(static_cast<App*>(a)->net); };
  return c;
}

// Without a window both axes stay null, and app_menu_pointer then keeps the stored pointer
// position.
void app_menu_start(App& app) {
  InputDevices* devices = app.window ? window_devices(app.window) : nullptr;
  app.cursor_axes[0] = devices ? axis_open(devices, "cursor-x") : nullptr;
  app.cursor_axes[1] = devices ? axis_open(devices, "cursor-y") : nullptr;
  // The two demo lists are rebuilt in step, so index i names and locates the same demo in both.
  app.demo_names.clear();
  app.demo_files.clear();
  for (const DemoName& d : app.lists.demos) {
    app.demo_names.push_back(d.short_name);
    app.demo_files.push_back(d.full);
  }
  menu_image_lists_build(app.menu, vfs_file_list(app.vfs), app.settings.setup);
  series_list_load(app.series, app.vfs, app.tracks, app.cl.verbosity);
}

void app_menu_stop(App& app) {
  // Each axis is closed and cleared, so a later pointer read falls back to the stored position and
  // a repeated stop closes nothing twice.
  for (AxisHandle*& a : app.cursor_axes) {
    if (a) axis_close(a);
    a = nullptr;
  }
}

void app_menu_pointer(App& app) {
  MainLoop& L = app.loop;
  int x = app.cursor_axes[0] ? axis_read(app.cursor_axes[0]) : app.pointer_x;
  int y = app.cursor_axes[1] ? axis_read(app.cursor_axes[1]) : app.pointer_y;
  bool moved = x != app.pointer_x || y != app.pointer_y;
  app.pointer_x = x;
  app.pointer_y = y;
  // A read of (100, 40) after (100, 40) counts as no move and returns here, so a still pointer
  // never overrides a cursor moved by keys.
  if (!moved || L.menu_screen < 0 || L.menu_screen >= MENU_SCREENS) return;
  MenuContext c = app_menu_context(app);
  if (L.left_button) {
    if (!L.menu_shut_off) menu_drag(app.menu, c);
  } else if (!capture_active(app.capture)) {
    int row = menu_hit_test(app.menu, c);
    // A negative row means the pointer is over no row, and the cursor stays where it was.
    if (row >= 0) L.menu_cursor = row;
  }
}

void app_menu_draw(App& app, int width, int height) {
  int screen = app.loop.menu_screen;
  // The quit screen draws even though it lies outside the normal screen range.
  if ((screen < 0 || screen >= MENU_SCREENS) && screen != MENU_SCREEN_QUIT) return;
  // The size is stored before the context is built, because the context copies the window width
  // and height.
  app.window_width = width;
  app.window_height = height;
  MenuContext c = app_menu_context(app);
  menu_draw(app.render, app.menu, c, loamrun_version);
}

void app_series_record(App& app) {
  // A negative pending means no series event is entered. A track load and a race reset each call
  // this first, so the race that was just run is the one recorded.
  if (app.series.pending < 0) return;
  series_record(app.series, series_finishers(app.session), &app.vfs);
}
