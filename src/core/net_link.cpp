// The race-server client as the running program holds it: what the client
// asks of the program (the announced race loaded, the rider's info text,
// the arcade switch, going back offline), the connection step of every tic,
// and the program's ways into it (console chat and files, the menus'
// Connect, Disconnect and Request Restart rows, ruts sent to the server).
#include "core/app.h"

#include <cstring>

#include "bike/bike_sim.h"
#include "bike/rider_params.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"

namespace {

App& app_of(void* c) { return *static_cast<App*>(c); }

std::string find_track(void* c, const std::string& name) {
  App& app = app_of(c);
  for (const TrackInfo& t : app.tracks.tracks)
    if (t.folder == name) return t.folder;
  return "";
}

// The world as a connected race wants it, before the track loader builds
// the riders (the start position and the spectator's hidden bike follow it).
void world_connected(App& app) {
  SimWorld& w = app.session.world;
  const NetClient& n = app.net;
  w.connected = true;
  w.own_slot = n.slot < NET_SLOTS ? int(n.slot) : -1;
  w.spectating = n.riding == NET_NO_SLOT;
  w.remote_delay = w.spectating ? 127 : 0;
  app.session.arcade_off = n.no_arcade;
}

bool load_race(void* c, const NetRaceLoad& load, uint8_t digest[NET_DIGEST_SIZE]) {
  App& app = app_of(c);
  world_connected(app);
  TrackLoadRequest r;
  r.folder = load.folder;
  r.lineup = load.lineup;
  r.record_mode = app.settings.record.selected;
  r.time_limit = load.time_limit;
  r.laps = load.laps;
  r.robot_skill = 0;
  r.multiplayer = true;
  r.server_start_tic = load.start_tic;
  if (!app_track_load(app, r)) return false;
  memcpy(digest, app.loader.track.hash, NET_DIGEST_SIZE);
  // A spectator watches the riders, not his own hidden bike.
  SimWorld& w = app.session.world;
  if (w.spectating) {
    for (int s = 0; s < SIM_SLOTS; ++s)
      if (w.slots[size_t(s)].bike && s != w.own_slot) {
        app.loop.viewed_slot = s;
        break;
      }
  }
  w.viewed_slot = app.loop.viewed_slot;
  return true;
}

NetRiderInfo own_info(App& app) {
  const Setup& s = app.settings.setup;
  NetRiderInfo i;
  i.bike = setup_choice(s, "bike");
  i.gear = app_chosen_texture(app, setup_text(s, "rider_texture"), "rider_body-");
  const char* livery = bike_graphics_prefix(i.bike.c_str());
  i.bike_graphics = livery ? app_chosen_texture(app, setup_text(s, "bike_texture"), livery) : "";
  i.wheel_graphics = app_chosen_texture(app, setup_text(s, "wheel_texture"), "wheels-");
  i.helmet = app_chosen_texture(app, setup_text(s, "head_texture"), "rider_head-");
  i.number = setup_text(s, "number");
  i.name = setup_text(s, "name");
  return i;
}

std::string rider_info(void* c, size_t space) { return net_info_text(own_info(app_of(c)), space); }

bool info_update_due(void* c) {
  App& app = app_of(c);
  int screen = app.loop.menu_screen;
  return app.menu.rider_info_changed && screen != MENU_SCREEN_BIKE_SETUP && screen != MENU_SCREEN_CHOICE_LIST;
}

void info_update_clear(void* c) { app_of(c).menu.rider_info_changed = false; }

bool arcade_off(void* c) {
  App& app = app_of(c);
  app.session.arcade_off = true;
  // The riders driven here lose it at once.
  SimWorld& w = app.session.world;
  for (SimSlot& s : w.slots)
    if (s.bike && s.kind == SIM_LOCAL)
      bike_sim_apply_tuning(*s.bike, setup_apply(*s.bike->model, app.settings.setup, false));
  return strcmp(setup_choice(app.settings.setup, "arcade"), "Yes") == 0;
}

void went_offline(void* c) {
  App& app = app_of(c);
  SimWorld& w = app.session.world;
  w.connected = false;
  w.spectating = false;
  w.own_slot = -1;
  w.remote_delay = 0;
  app.session.arcade_off = false;
  app.loop.online = false;
}

// A finished stroke of ruts goes to the server while connected; it comes
// back to be dug like everyone else's.
bool erosion_send(void* c, const uint8_t* packet, size_t length) {
  NetClient& n = app_of(c).net;
  return net_socket_open(n) && net_send_erosion(n, packet, length);
}

}  // namespace

void app_net_start(App& app) {
  NetClient& n = app.net;
  n.race = &app.session;
  n.recorder = &app.demo.recorder;
  n.vfs = &app.vfs;
  n.program_version = loamrun_version;
  n.fake_lag = app.cl.fake_lag;
  n.fake_loss = app.cl.fake_loss;
  n.has_password = !app.cl.password.empty();
  n.password = app.cl.password;
  n.random.seed(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  NetGameHooks& h = n.game;
  h.context = &app;
  h.find_track = find_track;
  h.load_race = load_race;
  h.rider_info = rider_info;
  h.info_update_due = info_update_due;
  h.info_update_clear = info_update_clear;
  h.arcade_off = arcade_off;
  h.went_offline = went_offline;
  app.session.erosion.hooks.context = &app;
  app.session.erosion.hooks.send = erosion_send;
  // The track script hears the server's script messages (the client records
  // them into the demo itself) and, while racing online, its broadcasts go
  // to the server.
  n.script.context = &app;
  n.script.message = [](void* c, const char* text) { app_script_message_in(*static_cast<App*>(c), text); };
  script_set_broadcast(
      app.script, [](void* c, const char* text) { net_script_broadcast(static_cast<App*>(c)->net, text); }, &app);
  net_fixed_files_check(n, app.vfs);
  if (!n.fixed_files_ok)
    log_message("The bike and rider shape files differ from the known ones (%s): online racing is off\n",
                track_hash_hex(n.fixed_digest).c_str());
  if (!app.cl.connect.empty()) {
    net_push_server_name(app.settings.server_history, app.settings.server_name.text);
    net_connect_to(n, app.cl.connect);
  }
}

bool app_net_tic(App& app) {
  NetClient& n = app.net;
  net_tic_step(n, app.loop.game_clock);
  app.loop.online = net_socket_open(n);
  const SimWorld& w = app.session.world;
  // With --debug, how the race follows the server's clock every 5 s.
  if (app.cl.verbosity >= 1 && app.loop.online && w.tic % (5 * TICS_PER_SECOND) == 0 && n.server_tic > 0)
    log_message("net: tic %lld, server tic %u (largest received %u), clock factor %.3f, ping %u tics\n",
                (long long)w.tic, n.server_tic, n.server_tic_max, net_clock_factor(n, w.tic, w.start_tic),
                n.slot < NET_SLOTS ? n.ping[n.slot] : 0);
  app.session.world.viewed_slot = app.loop.viewed_slot;
  return !net_sim_held(n);
}

double app_net_clock_factor(App& app) {
  const SimWorld& w = app.session.world;
  return net_clock_factor(app.net, w.tic, w.start_tic);
}

void app_net_connect(App& app) {
  net_connect_to(app.net, app.settings.server_name.text);
}

std::vector<MenuNetRider> app_net_riders(App& app) {
  std::vector<MenuNetRider> out;
  const NetClient& n = app.net;
  for (int s = 0; s < NET_SLOTS; ++s) {
    if (n.lineup[s] != NET_LINEUP_LOCAL && n.lineup[s] != NET_LINEUP_REMOTE) continue;
    const NetRiderInfo& i = n.info[s];
    out.push_back(MenuNetRider{s, int(double(n.ping[s]) * TIC_SECONDS * 1000), i.number, i.bike, i.name});
  }
  return out;
}
