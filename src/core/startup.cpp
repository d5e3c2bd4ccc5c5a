// Start-up: from the process entry to the main loop.
#include "core/app.h"

#include <chrono>

#include "platform/log.h"
#include "platform/mem.h"
#include "platform/message_box.h"
#include "platform/shell.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

const char* const loamrun_version = "2021-03-15-1561 snapshot";

// The out-of-memory stop needs to reach the running program's records.
static App* running_app = nullptr;

static void app_out_of_memory() {
  if (running_app) app_audio_close(*running_app);
  if (running_app && running_app->window) window_close(running_app->window);
  message_box("Error", "Out of virtual memory");
  log_message("Out of virtual memory\n");
}

static void app_vfs_pump(void* context) { app_loading_pump(*(App*)context); }

// Window size and pixel format from the video mode, settings and command line.
static void app_choose_window(App& app) {
  WindowRequest& w = app.window_request;
  const std::string mode = app.settings.video_mode.text();
  int mw = 0, mh = 0;
  if (mode == "Windowed") {
    w.width = app.settings.xres;
    w.height = app.settings.yres;
    w.fullscreen = false;
  } else {
    if (sscanf(mode.c_str(), "%dx%d", &mw, &mh) != 2) mw = mh = 0;  // "Default Fullscreen": desktop size
    w.width = mw;
    w.height = mh;
    w.fullscreen = true;
  }
  w.colour_bits = app.cl.depth == 32 ? 24 : app.cl.depth;
  w.depth_bits = app.cl.zdepth;
}

int app_start(App& app, int argc, char** argv) {
  running_app = &app;
  mem_set_out_of_memory_handler(app_out_of_memory);
  if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
    vfs_open_home(app.vfs);
    return 0;
  }

  // Home folder, log and game data.
  const char* home = vfs_search_folder(app.vfs, 0);
  if (home) vfs_make_parents(home);
  log_message("KELP_LOGFILE=%slastlog.txt", home ? home : "");
  if (vfs_find_game_data(app.vfs) < 0) {
    message_box("Problem starting Loamrun", "Can't find game data\n");
    log_message("Can't find game data\n");
    log_close();
    return 1;
  }
  log_message("Loamrun version %s\n", loamrun_version);
  settings_defaults(app.settings);  // also empties the server-name history
  editor_panel_defaults(app.editor_panel);
  const DisplayMode* modes = display_modes();
  for (const DisplayMode* m = modes; m->width || m->height; ++m)
    if (m->bits == modes[0].bits)
      app.settings.video_mode.choices.push_back(std::to_string(m->width) + "x" + std::to_string(m->height));

  // Settings before the command line, then the values derived from them.
  settings_read(app.settings, app.vfs);
  global_options_from_settings(app.options, app.settings);

  switch (cmdline_parse(argc, argv, app.cl, app.options, app.settings, stderr)) {
    case CMDLINE_ERROR:
      log_close();
      return 1;
    case CMDLINE_OPEN_HOME:
      vfs_open_home(app.vfs);
      log_close();
      return 0;
    case CMDLINE_OK:
      break;
  }
  if (!app.cl.connect.empty()) app.cl.start_track.clear();
  // The display switches asked for on the command line are switched on.
  for (auto [asked, shown] : {std::pair{app.cl.draw_fps, &app.settings.draw_fps},
                              std::pair{app.cl.draw_time, &app.settings.draw_time},
                              std::pair{app.cl.draw_ping, &app.settings.draw_ping},
                              std::pair{app.cl.draw_speed, &app.settings.draw_speed},
                              std::pair{app.cl.draw_render_stats, &app.console.render_stats}})
    if (asked) *shown = 1;
  app_choose_window(app);
  const WindowRequest& wr = app.window_request;
  app.window = window_open("Loamrun", wr.width, wr.height, wr.colour_bits | (wr.fullscreen ? WINDOW_FULLSCREEN : 0), 0,
                           wr.depth_bits, 0, 0);
  if (!app.window) {
    fprintf(stderr, "Can't open the game window (is there a display?)\n");
    log_close();
    return 1;
  }

  // The file index and everything found in it.
  app.vfs.pump = app_vfs_pump;
  app.vfs.pump_context = &app;
  app_loading_pump(app);
  vfs_file_list(app.vfs);
  // A close request seen while loading ends the program once the step is done.
  if (app.loop.quit) return app_shutdown(app);
  // --new NAME: the field template becomes the home folder's "tracks/NAME", which is loaded.
  if (!app.cl.new_track.empty()) {
    if (!app_editor_new_track(app, app.cl.new_track)) {
      window_close(app.window);
      app.window = nullptr;
      log_close();
      return 1;
    }
    app.cl.start_track = "tracks/" + app.cl.new_track;
  }
  const Setup& setup = app.settings.setup;
  if (tracks_scan(app.tracks, app.vfs, app.cl.verbosity) == 0) {
    fprintf(stderr, "No tracks found\n");
    log_message("No tracks found\n");
    window_close(app.window);
    app.window = nullptr;
    log_close();
    return 1;
  }
  data_lists_collect_demos(app.lists, app.vfs, app.cl.verbosity);
  // A track named on the command line that is not there is an error, not
  // a reason to load another one.
  if (!app.cl.start_track.empty() && tracks_find(app.tracks, app.cl.start_track) < 0) {
    fprintf(stderr, "No track '%s'\n", app.cl.start_track.c_str());
    log_message("No track '%s'\n", app.cl.start_track.c_str());
    log_message("Tracks found:\n");
    for (const TrackInfo& t : app.tracks.tracks) log_message("  %s (%s)\n", t.folder.c_str(), t.display_name.c_str());
    window_close(app.window);
    app.window = nullptr;
    log_close();
    return 1;
  }
  const std::string& wanted = app.cl.start_track.empty() ? app.settings.wanted_track : app.cl.start_track;
  int selected = tracks_find(app.tracks, wanted);
  app.track_selected = selected < 0 ? 0 : selected;
  app.settings.track.choices.clear();
  for (const TrackInfo& t : app.tracks.tracks) app.settings.track.choices.push_back(t.folder);
  app.settings.track.selected = app.track_selected;
  // The menus' lists (playback, images) and the points series, which name tracks.
  app_menu_start(app);

  // Audio: the recorder's file, or nothing.
  if (!app.cl.record_audio.empty()) {
    app.record_audio = fopen(app.cl.record_audio.c_str(), "wb");
    if (!app.record_audio) {
      fprintf(stderr, "Can't open '%s' for writing: no audio will be recorded\n", app.cl.record_audio.c_str());
      log_message("Can't open '%s' for writing: no audio will be recorded\n", app.cl.record_audio.c_str());
    }
  }
  app_audio_open(app);

  // Wait until the window can be drawn, then ask the driver what it is.
  Drawable d;
  bool drawable = false;
  while (!app.loop.quit && !(drawable = frame_begin(app.window, d))) {
    app_drain_events(app);
    window_sleep(app.window, 0, 62500);
  }
  if (!drawable) return app_shutdown(app);
  render_init(app.render, app.vfs, app.options, app.cl.verbosity);
  render_load_startup_images(app.render);
  app.views.bikes = bike_drawing_hooks(app.bikes);  // the scene draws every bike and rider through it
  frame_end(app.window);

  // The controls, the working lists and the physics world are made whether
  // or not that first swap succeeded: later steps rely on them.
  loop_init(app.loop);
  app_bind_controls(app);
  if (!physics_world_create(app.physics)) {
    fprintf(stderr, "Can't create the physics world\n");
    app_shutdown(app);
    return 1;
  }

  for (int i = 0; i < SLOT_COUNT; ++i) {
    app.loop.slot_not_local[i] = 1;
    app.lineup[i] = 0;
  }
  if (app.cl.demo_file.empty()) app.lineup[0] = 2;
  MainLoop& L = app.loop;
  L.menu_screen = app.cl.connect.empty() ? MENU_MAIN : MENU_NONE;
  L.show_pause = !app.cl.hidden_pause;
  L.show_hud = !app.cl.hidden_hud;
  L.lock_fps = app.cl.lock_fps;
  L.warp = app.cl.warp;
  L.editor_enabled = app.cl.editor;
  // --timedemo rides from the rider's view with seven robots beside him,
  // or plays the demo named on the command line.
  app.views.timedemo = app.cl.timedemo;
  if (app.cl.timedemo > 0 && app.cl.demo_file.empty()) {
    app.lineup[0] = LINEUP_HUMAN;
    for (int i = 1; i < 8; ++i) app.lineup[i] = LINEUP_ROBOT;
  }
  L.spy = app.settings.spy != 0;
  L.reverse_steering = strcmp(setup_choice(setup, "reverse_steering"), "Yes") == 0;
  L.sticky_dab = strcmp(setup_choice(setup, "sticky_dab"), "Yes") == 0;

  // The race side: collision shapes, the program's one generator seeded
  // with the time, and the track asked for on the command line. A demo
  // named there brings its own track and race; any other race is recorded
  // when the settings ask.
  shape_cache_init(app.shapes, app.vfs);
  app.session.world.random.seed(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  app.loader.random = &app.session.world.random;
  TrackLoadRequest request;
  bool demo = !app.cl.demo_file.empty() && app_demo_play(app, app.cl.demo_file, request);
  if (demo) app.cl.start_track = request.folder;
  if (!app.cl.start_track.empty()) {
    if (!demo) {
      request.folder = app.tracks.tracks[size_t(app.track_selected)].folder;
      request.laps = 1000;
      request.record_mode = app.settings.record.selected;
    }
    request.lineup = app.lineup;
    request.demo = !app.cl.demo_file.empty();
    request.robot_skill = app.settings.skill.selected;
    app.cl.start_track.clear();
    app_track_load(app, request);
  }
  app_net_start(app);
  return -1;
}

int app_main(int argc, char** argv) {
  App* app = new App;
  int status = app_start(*app, argc, argv);
  if (status < 0) {
    app_main_loop(*app);
    status = app_shutdown(*app);
  }
  running_app = nullptr;
  delete app;
  return status;
}
