// The views of the main loop: each frame the camera of the view mode (the
// rider's eye, the free camera body, the orbit, the trackside cameras), the
// scene drawn from it, and the sound heard from it. Also the terrain's
// upkeep after the tics and the frame-rate measurement of --timedemo.
#pragma once
#include "platform/clock.h"
#include "render/bike_draw.h"
#include "render/scene.h"
#include "render/view_camera.h"

struct App;

struct AppViews {
  SceneState scene;              // what the scene keeps between frames
  BikeDrawHooks bikes;           // the bike drawing (none: plain boxes)
  float zoom_speed = 0;           // the free camera's zoom, ft/s along its view (-100..100)
  FirstPersonGimbal gimbal;      // the rider's eye's roll state
  Camera camera;                 // the camera the last frame was drawn from
  bool have_camera = false;      // a frame has been drawn from a camera
  int last_view = -1;            // view mode of the last frame drawn (a change is a cut)
  int last_trackside = -2;       // trackside camera of the last frame (-1 free, -2 none, -3 the keyframes)
  bool cut = true;               // the camera jumped since the last frame: the listener starts at rest
  double last_clock = 0;         // GameClock of the last frame drawn
  double frame_seconds = 0;      // GameClock step since the last frame drawn
  // --timedemo: seconds of game time to draw as fast as possible, then print the rate.
  double timedemo = 0;
  int timedemo_frames = 0;
  ClockTime timedemo_start{0, 0};
};

// Draws the frame's view: the scene from the camera of the view mode (the
// idle view draws nothing here). Leaves the camera for the listener.
void app_view_draw(App& app, int width, int height);
// The camera of the frame's view: the rider's eye, the orbit, the trackside
// view (the console's keyframes while keycam mode is on and there are any,
// else the selected track camera or the free camera looking at the viewed
// bike), the free camera; false for a view without one.
bool app_view_camera(App& app, Camera& out);
// One tic of the trackside view: automatic switching by the viewed rider's
// next gate and the free camera's zoom.
void app_view_camera_tic(App& app);
// A track was loaded: the camera count for the digit keys, the free camera
// 5 above the viewed bike, the terrain's reset.
void app_view_track_loaded(App& app);
// After the frame's tics: the terrain's changed ground and tics of upkeep.
void app_view_terrain_update(App& app, int tics);
// --timedemo: set up before the loop (menu closed, no frame lock); counts a
// frame and, once the game time is up, prints the rate and ends the loop.
void app_timedemo_begin(App& app);
void app_timedemo_frame(App& app);
