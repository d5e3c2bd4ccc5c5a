// The scene frame: once per displayed frame the program picks a camera and
// calls scene_frame, which draws in a fixed order the sky, the terrain,
// bikes and riders, statues, billboards, translucent ghosts, debug lines,
// labels and the lens flare; keeps the render statistics; switches the
// race props and the flaggers; and reports stages that take too long
// ("Stutter in %s - %f seconds"). The HUD and menus are drawn afterwards in
// a 2-D projection.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/bike_draw.h"
#include "render/billboards.h"
#include "render/view_camera.h"

struct Renderer;
struct CurrentTrack;
struct SimWorld;
struct Scenery;

enum { SCENE_SLOTS = 160 };

// What the scene needs to know of each rider slot.
struct SceneRider {
  bool shown = false;  // a bike that is to be drawn
  bool ghost = false;  // a time-trial ghost: fades out near the player's bike
  bool down = false;   // the rider has fallen (a flagger on his section waves)
  int section = -1;    // checkpoint of the section the rider is on, -1 none
};

// The race as the props show it.
struct SceneRace {
  bool set_up = false;       // a race is set up on the track
  double time = 0;           // seconds: current tic x tic length
  double start_time = 0;     // seconds: the gate drop
  int64_t tic = 0;           // current tic (animated textures)
  int leader_laps = 0;       // laps the leader has completed
  int laps = 0;              // laps of the race (the last lap is laps - 1 completed)
  int board_lap = 0;         // the lap the lap board shows its second face on
  bool finished = false;     // the leader has finished
};

// Text attached to a place in the scene, drawn in a balloon facing the camera.
struct SceneLabel {
  float position[3] = {0, 0, 0};
  std::string text;  // one line per "\n"
};

struct SceneFrame {
  CurrentTrack* track = nullptr;     // terrain, surfaces, lighting, scenery, gates; none: nothing but the clear
  const SimWorld* world = nullptr;   // the riders and their bikes
  Camera camera;                     // where the frame is drawn from
  int viewed_slot = -1;              // drawn from its rider's eyes (first-person mode), -1 none
  bool hide_rider = false;           // "hide_rider": the viewed rider's body is left out
  int width = 640, height = 480;     // drawable, pixels
  SceneRace race;
  SceneRider riders[SCENE_SLOTS];
  int player_slot = -1;              // the player's bike (ghosts fade near it), -1 none
  float ghost_fade_distance = 10;    // "ghost_fade_distance", ft
  BikeDrawHooks bikes;               // none: plain boxes on the bikes' bodies
  bool lens_flare = true;            // "lens_flare"
  bool fugly = false;                // --fugly: no sky, the screen cleared
  int verbosity = 0;                 // 2 draws the robots' riding lines
  int lookahead = 8;                 // billboard_optimize_lookahead
  // The riding lines shown at verbosity 2: x y z per point, one strip each.
  const std::vector<std::vector<float>>* lines = nullptr;
  // The script interface: its frame handler, and the statue changes it queued.
  void* script = nullptr;
  void (*script_frame)(void* script) = nullptr;
  void (*statue_changes)(void* script, Scenery& scenery) = nullptr;
  // Label text: draws a line of text with its left end at the origin of the
  // current model-view, in units of the text's own height (none: balloons only).
  void* text = nullptr;
  void (*text_draw)(void* text, Renderer& r, const char* line) = nullptr;
  float (*text_width)(void* text, const char* line) = nullptr;
};

// What the scene keeps between frames.
struct SceneState {
  double stutter_threshold = 0;  // seconds, 0 off (console "stutter")
  double stutter_mark = 0;       // wall clock of the last stage mark
  float half_x = 1, half_y = 0.75f;  // the last projection's half extents at distance 1
  float near_plane = 0.25f, far_plane = 5000;
  BillboardDraw billboards;
  int flagger_generation = -1;      // texture generation of the flagger textures below
  std::vector<uint32_t> course_idle;  // per course flagger: the texture it stands with
  int start_face = -1, board_face = -1;  // which of their textures the props show (-1 none yet)
  std::vector<SceneLabel> labels;
  std::unordered_map<uint32_t, float> model_radius;  // model handle -> bounding radius
};

// Half extents of the view at distance 1: f = tan(fov pi / 360); wider
// than 4:3 keeps the vertical 0.75 f and widens the horizontal to
// f 0.75 w / h, otherwise the horizontal is f and the vertical f h / w.
void projection_extents(int width, int height, float fov, float& half_x, float& half_y);
// Viewport and frustum (the half extents times the near distance); the
// extents are kept for the lens flare.
void projection_set(SceneState& s, int width, int height, float fov, float near_plane, float far_plane);
// A ghost's opacity at a distance from the player's bike: 0 within half the
// fade distance, 1 from the fade distance on. A fade distance of 0 (or
// less, or not a number) counts as 1/16 ft, so the ghost shows.
float scene_ghost_opacity(float distance, float fade_distance);
// The stage mark: with a threshold set, a gap above it since the last mark
// is reported ("Stutter in %s - %f seconds").
void scene_stutter_mark(SceneState& s, const char* stage);

void scene_frame(Renderer& r, SceneState& s, const SceneFrame& f);
