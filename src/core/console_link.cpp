// The console as the running program holds it: what its commands reach,
// the keys of its screen, and the setup change guard that a setup read at
// the console (or changed in a menu) goes through.
#include "core/app.h"

#include <cstring>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/rider_params.h"
#include "bike/setup.h"
#include "platform/messages.h"

namespace {

void console_setup_read(void* c, bool) {
  App& app = *static_cast<App*>(c);
  // The bike may have changed: its graphics list is rebuilt, and the four
  // image choices follow the texts read.
  menu_image_lists_build(app.menu, vfs_file_list(app.vfs), app.settings.setup);
  app.menu.rider_info_changed = true;
  app_setup_change_guard(app);
}

// The viewed bike's exhaust pipe, by the engine sound's pipe rule.
void console_pipe(void* c, const ConsolePipe& p) {
  App& app = *static_cast<App*>(c);
  int slot = app.loop.viewed_slot;
  if (slot < 0 || slot >= AUDIO_SLOTS) return;
  engine_pipe_line(app.audio.engines[size_t(slot)].sound.taps, p.length, p.span, p.gain, p.first_tap, p.last_tap);
}

// The viewed slot's bike, or none.
BikeSim* viewed_bike(App& app) {
  int slot = app.loop.viewed_slot;
  if (slot < 0 || slot >= SIM_SLOTS) return nullptr;
  return app.session.world.slots[size_t(slot)].bike.get();
}

}  // namespace

ConsoleContext app_console_context(App& app) {
  ConsoleContext c;
  MainLoop& L = app.loop;
  c.log = &app.messages;
  c.settings = &app.settings;
  c.vfs = &app.vfs;
  c.tracks = &app.tracks;
  c.track = app.loader.track.loaded ? &app.loader.track : nullptr;
  c.clock = L.game_clock;
  c.tic = app.session.world.tic;
  BikeSim* bike = viewed_bike(app);
  c.viewed_engine_class = bike && bike->model ? bike->model->engine_class : nullptr;
  c.camera_position = L.free_camera.position;
  c.camera_yaw = &L.free_camera.yaw;
  c.camera_pitch = &L.free_camera.pitch;
  c.camera_roll = &L.free_camera.roll;
  c.frame_histogram = L.histogram;
  c.stutter_threshold = &L.stutter_threshold;
  c.force_reload = &app.loader.force_reload;
  c.hide_decals = &app.hide_decals;
  c.erosion_log_flags = &app.session.erosion.log.flags;
  c.erosion_log_spacing = &app.session.erosion.log.spacing;
  c.hooks.context = &app;
  c.hooks.setup_read = console_setup_read;
  c.hooks.pipe = console_pipe;
  c.hooks.name_demo = [](void* a, const char* args) {
    return demo_record_name(static_cast<App*>(a)->demo.recorder, args);
  };
  c.hooks.render_stats_reset = [](void* a) { static_cast<App*>(a)->stats_max = RenderStats(); };
  c.hooks.erosion_log_clear = [](void* a) { static_cast<App*>(a)->session.erosion.log.entries.clear(); };
  c.hooks.connected = [](void* a) { return net_socket_open(static_cast<App*>(a)->net); };
  c.hooks.send_chat = [](void* a, const char* text, int length) {
    net_send_chat(static_cast<App*>(a)->net, text, size_t(length > 0 ? length : 0));
  };
  c.hooks.send_file = [](void* a, const char* name) { net_offer_file(static_cast<App*>(a)->net, name); };
  // The ground's redraw joins as the terrain renderer is built.
  return c;
}

void app_menu_key(void* context, uint32_t code, bool pressed) {
  App& app = *static_cast<App*>(context);
  if (!pressed) return;
  if (app.loop.menu_screen == MENU_CONSOLE) {
    ConsoleContext c = app_console_context(app);
    console_key(app.console, c, code, app.ui_keys);
    return;
  }
  MenuContext c = app_menu_context(app);
  menu_key(app.menu, c, code);
  // The loop reads these two of the setup on every tic.
  app.loop.reverse_steering = strcmp(setup_choice(app.settings.setup, "reverse_steering"), "Yes") == 0;
  app.loop.sticky_dab = strcmp(setup_choice(app.settings.setup, "sticky_dab"), "Yes") == 0;
}

void app_setup_change_guard(App& app) {
  MenuContext c = app_menu_context(app);
  menu_setup_guard(app.menu, c);
}
