// The track script as the running program holds it: started by the track
// loader once the race is ready, its tic handler run by the race's tic, its
// frame handler by the scene, script messages from the race server and from
// demos handed to it, and everything it did undone when the race is reset.
#include "core/app.h"
#include "platform/log.h"

namespace {

App& app_of(void* c) { return *static_cast<App*>(c); }

void script_tic_hook(void* c) {
  App& app = app_of(c);
  script_tic(app.script, app.session.world.tic);
  script_game_settle(app.script_game);
}

void script_message_hook(void* c, const char* text) { script_message(app_of(c).script, text); }

}  // namespace

void app_script_attach(App& app) {
  ScriptGame& g = app.script_game;
  g.race = &app.session;
  g.track = &app.loader.track;
  g.clock = &app.loader.clock;
  g.render = &app.render;
  g.audio = &app.audio;
  g.vfs = &app.vfs;
  g.camera = app.views.have_camera ? &app.views.camera : nullptr;
  app.script.world = script_game_world(g);
  app.session.hooks.script = &app;
  app.session.hooks.script_tic = script_tic_hook;
  app.demo.owner.owner = &app;
  app.demo.owner.script_message = script_message_hook;
}

void app_script_start(App& app, const char* name) {
  app_script_stop(app);
  // In the editor the script stays off: the billboards and statues it adds
  // would be saved with the track's own and added again at the next load.
  if (app.cl.editor) {
    log_message("The track script %s does not run in the editor\n", name);
    return;
  }
  script_game_begin(app.script_game);
  // A spectator sees the race 127 tics behind: so does the script.
  app.script.view_delay = app.session.world.connected && app.session.world.spectating ? 127 : 0;
  script_load(app.script, app.vfs, name);
  script_game_settle(app.script_game);
}

void app_script_stop(App& app) {
  script_unload(app.script);
  script_game_end(app.script_game);
}

void app_script_frame(App& app) {
  app.script_game.camera = app.views.have_camera ? &app.views.camera : nullptr;
  script_frame(app.script, app.session.world.tic);
  script_game_settle(app.script_game);
}

void app_script_message_in(App& app, const char* text) {
  if (text) script_message(app.script, text);
}
