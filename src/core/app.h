// The process-wide records of the running program, made at start-up and
// handed to the functions that work on them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "bike/physics_world.h"
#include "bike/shape_cache.h"
#include "bike/sim_tic.h"
#include "core/cmdline.h"
#include "core/data_lists.h"
#include "core/loop.h"
#include "core/views.h"
#include "demo/demo_session.h"
#include "editor/editor.h"
#include "net/net_client.h"
#include "race/race_session.h"
#include "robots/robots.h"
#include "bike/setup_trackers.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "settings/capture.h"
#include "settings/global_options.h"
#include "settings/settings.h"
#include "render/bike_drawing.h"
#include "render/hud_draw.h"
#include "render/renderer.h"
#include "script/script_game.h"
#include "script/script_host.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "race/series.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/message_log.h"
#include "vfs/vfs.h"

enum { SLOT_COUNT = 160 };

// What start-up asks of the window.
struct WindowRequest {
  int width = 0, height = 0;  // client size; 0 x 0 means the desktop size
  bool fullscreen = false;
  int colour_bits = 16;       // 32 is asked for as 24
  int depth_bits = 16;
};

struct App {
  Vfs vfs;                       // search folders, file index
  Settings settings;             // the player's settings
  GlobalOptions options;         // derived detail values
  CommandLine cl;                // what the command line asked for
  TrackList tracks;              // every track found
  int track_selected = 0;        // highlighted row of the track menu
  DataLists lists;               // demos, series, texture choices
  Capture capture;               // key or axis capture for a binding, when active
  WindowRequest window_request;  // size and pixel format asked for
  Window* window = nullptr;      // the window and its GL context, or none
  Renderer render;               // GL driver facts, programs, texture and model caches
  BikeDrawing bikes;             // what each slot's bike and rider are drawn with
  MainLoop loop;                 // frame and tic timing, views, controls
  AppViews views;                // the cameras and the scene drawn from them
  bool screenshot_pending = false;  // take a screenshot after the next frame is drawn
  int screenshot_number = 0;     // number of the next screenshot (0 = not yet decided)
  PhysicsWorld physics;          // rigid-body world and contact group
  ShapeCache shapes;             // collision shapes of bikes and scenery
  TrackLoader loader;            // the current track and the race clock
  RaceSession session;           // the race: its riders and tic, lap timing and race control
  DemoSession demo;              // the race's recording and the demo played in it
  Robots robots;                 // the robots' auto pilots and the track's riding lines
  NetClient net;                 // the race-server connection (none open offline)
  MessageLog messages;           // lines shown to the player
  Console console;               // the console's line, history, switches and camera keyframes
  UiKeys ui_keys;                // named keys of the menus and the console
  MenuState menu;               // the menus' lists, pages, search, rider info mark and setup guard
  SeriesBook series;             // the points series found, the one shown and the one entered
  std::vector<std::string> demo_names, demo_files;  // the playback list: short names and file names
  AxisHandle* cursor_axes[2] = {nullptr, nullptr};  // "cursor-x", "cursor-y"
  int pointer_x = -1, pointer_y = -1;  // the pointer in window pixels, as last read
  int window_width = 640, window_height = 480;  // the drawable as last drawn, pixels
  int hide_decals = 0;           // "Hide decals"
  SetupTrackers trackers;        // which setup keys changed since the last report
  FILE* record_audio = nullptr;  // --record-audio file, or none
  bool audio_open = false;       // an audio output is open
  AudioSystem audio;             // the output, the engine and script voices, the listener
  ScriptHost script;             // the track's script (never moves: its heap points back at it)
  ScriptGame script_game;        // what the script sees of the game
  double audio_report_time = 0;  // GameClock of the next engine speed line (--super-debug)
  int lineup[SLOT_COUNT] = {};   // slot codes for the next track load
  int loading_counter = 0;       // frames of the loading screen drawn
  ClockTime loading_last{0, 0};  // when the loading screen was last drawn
  ClockTime loading_start{0, 0}; // when the loading screen first showed
  double status_previous = -1;   // when the last status line showed (seconds), -1 none since the last report
  std::string status_text;       // the text showing since then
  double status_longest = 0;     // the longest gap between two status lines, s
  std::string status_longest_text;  // the text that showed during it
  ClockTime progress_last{0, 0}; // when the last progress screen showed
  int progress_dots = 0;         // dots after its text, 0..3 in turn
  int fps = 0;                   // frames drawn in the last whole second
  int fps_frames = 0;            // frames drawn since fps_since
  double fps_since = 0;          // wall-clock seconds the count began
  RenderStats stats_shown;       // the last frame's drawing counts, for the statistics display
  RenderStats stats_max;         // the largest counts since the display was switched on
  EditorPanel editor_panel;      // the track editor's row values, kept for the whole run
  EditorState editor;            // the track editor (--editor) on the loaded track
  bool close_asked = false;      // a close request met unsaved track edits: the next one quits
};

extern const char* const loamrun_version;

// Start-up: returns -1 when the main loop should run, else the exit status.
int app_start(App& app, int argc, char** argv);
// Shut-down in its fixed order; returns the exit status (0).
int app_shutdown(App& app);
// The whole program.
int app_main(int argc, char** argv);

// Loads a track and sets up a race on it (the menus, start-up and warp
// restarts call this); false when no track could be loaded.
bool app_track_load(App& app, const TrackLoadRequest& request);
// Opens a demo to be played by the next track load and fills the request
// for it (its track, race and riders); false, with a message, when it does not open.
bool app_demo_play(App& app, const std::string& name, TrackLoadRequest& request);
// The rewind (-1) and skip (+1) keys: a watched demo moves a second.
void app_demo_seek(App& app, int direction);
// A texture a rider chose: an image name ("@...") as it stands, a choice of
// the list whose file names begin with prefix by its shown text, or "" (the
// bike's own) for "default", "" or a choice the data does not hold.
std::string app_chosen_texture(App& app, const std::string& choice, const char* prefix);
// Frees the race and the track (shut-down).
void app_race_free(App& app);
// The simulation tic and the viewed rider's controls, for the main loop.
void app_race_tic(App& app);
void app_race_input(App& app, const RiderInput& in);
// The standings recomputed (running order, finish laps, results and their
// finality, the results file); nothing once the results are final.
void app_race_standings(App& app);

// Shows a shut-down or loading step: drains input, zeroes the controls,
// shows the text on a status screen and logs it.
void app_status_line(App& app, const char* text);
// A loading step under way: at most every 1/8 s the status screen shows
// "%.64s" with no dot, one, two or three in turn.
void app_loading_progress(App& app, const char* text);
// A loading step done: the status screen shows "%.64s...done".
void app_loading_done(App& app, const char* text);
// Draws the status screen (the title screen with a text) as one frame.
void app_status_screen(App& app, const char* text);
// Logs "Max loading delay was %f (%s)\n" for the status lines since the
// last report and starts over.
void app_loading_delay_report(App& app);
// Keeps the loading screen alive during long work (at most 16 frames a second).
void app_loading_pump(App& app);
// Drops every pending input event (while loading or waiting for the window);
// a close request sets the quit flag.
void app_drain_events(App& app);
// Resolves the twenty bindings and feeds them into the main loop's controls.
void app_bind_controls(App& app);
// Releases the axes the bindings hold.
void app_release_controls(App& app);
// The console's view of the program, filled afresh for each key.
ConsoleContext app_console_context(App& app);
// A key for the open menu screen: the console's, the menus' or the quit screen's.
void app_menu_key(void* context, uint32_t code, bool pressed);
// The menus' view of the program, filled afresh for each key, move or frame.
MenuContext app_menu_context(App& app);
// After the file index and the track list: the cursor axes, the playback
// list, the image lists and the points series. app_menu_stop closes the axes.
void app_menu_start(App& app);
void app_menu_stop(App& app);
// Once a frame: the pointer moved drags the slider under it (left button
// held) or puts the menu cursor on the row under it.
void app_menu_pointer(App& app);
// Draws the open menu screen (0..13, or the quit screen) over the frame.
void app_menu_draw(App& app, int width, int height);
// The entered series event's results from the race as it stands (final
// results, a new track load, shut-down).
void app_series_record(App& app);
// A changed setup reaches the viewed bike when it is this machine's and
// (nearly) standing; a moving bike refuses it, with a message when refused
// twice within 10 s.
void app_setup_change_guard(App& app);
// The track editor (--editor): prepared for every track read, freed with
// it; its keys, tic, leave step and view for the main loop (core/editor_link.cpp).
void app_editor_track_read(App& app);
void app_editor_free(App& app);
void app_editor_hooks(App& app, LoopHooks& H);
void app_editor_frame(App& app);
// --new NAME: the field template copied into the home folder's
// "tracks/NAME"; false (with a message on standard error) when it cannot be.
bool app_editor_new_track(App& app, const std::string& name);
// What the race HUD shows this frame: the viewed rider's board and gauges,
// the overlay's lines and, for the first seconds, the track and the race's
// length, or the title of a points series event.
HudRace app_hud(App& app);
// Runs frames until the quit flag is set.
void app_main_loop(App& app);
// The main loop in steps, for tests that run frames one at a time: enter
// (posted lines start reaching the message log), frames (false once the
// quit flag is set), leave.
void app_loop_enter(App& app);
bool app_loop_frame(App& app);
void app_loop_leave(App& app);
// The platform's clock, sleep and events, and the program's hooks, as the
// main loop uses them.
void app_loop_platform(App& app, LoopPlatform& P);
void app_loop_hooks(App& app, LoopHooks& H);
// In warp mode, once the leader has ridden the race's laps: the line-up
// moves one slot on and the next race is loaded (never in place of a demo
// being watched). True when it was.
bool app_warp_restart(App& app);

// The race-server client: links and hooks set up at start-up (and the
// --connect target); the connection step of a tic (false: no simulation tic
// may run yet); the clock-following factor of a frame's step; the Connect
// row's target; the Multiplayer screen's riders table.
void app_net_start(App& app);
bool app_net_tic(App& app);
double app_net_clock_factor(App& app);
void app_net_connect(App& app);
std::vector<MenuNetRider> app_net_riders(App& app);
// The track script: its world pointed at the program's records and its
// hooks into the race and the demos (each track load); started by the
// loader, stopped with the race (what it added taken away, its sounds
// freed); its frame handler, run by the scene; and a script message from
// the race server (sub-message 32) handed to the script (the connection
// records it into the demo being made).
void app_script_attach(App& app);
void app_script_start(App& app, const char* name);
void app_script_stop(App& app);
void app_script_frame(App& app);
void app_script_message_in(App& app, const char* text);

// Sound: opens the recorder's memory sink, or the device (none: silent);
// feeds one frame; appends one tic of the recorder; closes everything.
void app_audio_open(App& app);
void app_audio_frame(App& app);
void app_audio_record_tic(App& app);
void app_audio_close(App& app);
