// The cameras the scene is drawn from, without GL: the rider's eye with its
// gimbal, the orbit around the viewed bike, the trackside cameras with their
// automatic zoom, and the free camera. Each gives a position, a rotation
// (row order; its columns are the camera's x, y and z axes in the world,
// the camera looking along -z) and a horizontal field of view in degrees.
#pragma once
#include <cstdio>

struct Terrain;
struct TracksideCamera;

struct Camera {
  float position[3] = {0, 0, 0};
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float fov = 90;  // degrees, horizontal
};

// A camera at eye looking along forward (any length), its x axis level.
// Looking straight up or down keeps the previous heading's x axis (or +x).
void camera_look_along(Camera& c, const float eye[3], const float forward[3]);
// The same, looking at a point.
void camera_look_at(Camera& c, const float eye[3], const float target[3]);
// The view direction (-z axis) of a camera.
void camera_forward(const Camera& c, float out[3]);

// --- The rider's eye -------------------------------------------------------------

// The roll state of the eye's gimbal: the up vector shown last frame.
struct FirstPersonGimbal {
  bool started = false;
  float up[3] = {0, 1, 0};
};

struct FirstPersonSettings {
  float height = 0;   // "first_person_height", 0..1: raises and moves the eye back
  float angle = 0;    // "first_person_angle", degrees the view is pitched down
  float gimbal = 0;   // "first_person_gimbal", 0..100; above 0.5 the horizon lags the body's roll
  float fov = 110;    // "fov"
};

// The eye point (0, 0.558383 h + 0.5, -0.79336953 h - 0.4) of the rider's
// upper body (position and row-order rotation), with the body's rotation.
// With the gimbal on, the roll against last frame's up vector is clamped to
// pi/4 and only (1 - (100 (1 - 0.01 g)^3 + 5) min(dt, 0.125)) of it (never
// less than none) is kept, so the horizon follows the body's roll with a lag.
// With print set the camera is written there as "t=%f p0=%f p1=%f p2=%f
// x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n" (time, eye, x and z axes after the
// gimbal); then the view is pitched down by the angle.
void first_person_camera(Camera& out, FirstPersonGimbal& gimbal, const double body_position[3],
                         const double body_rotation[9], const FirstPersonSettings& s, double dt, FILE* print,
                         double time);

// --- Orbit -------------------------------------------------------------------------

struct OrbitView {
  float target[3] = {0, 0, 0};    // the chase centre in the world
  float heading[3] = {0, 0, 1};   // the bike's z axis (pointing back) in the world
  float velocity[3] = {0, 0, 0};  // the bike frame's velocity, ft/s
  bool riding = false;            // the viewed slot is driven here
  bool rigid = false;             // "rigid_camera": no turn toward the travel
  float yaw = 0, distance = 10, height = 5;  // the orbit's own (not riding) or the settings' (riding)
  float fov = 110;
};
// Behind the bike (riding) or at the orbit's yaw, at least 5 above the
// ground under it, looking at the target.
void orbit_camera(Camera& out, const OrbitView& v, const Terrain* terrain);

// --- Trackside -----------------------------------------------------------------------

// How far a trackside camera's aim follows its target each second, and the
// narrowest view its zoom goes to.
constexpr float TRACKSIDE_AIM_RATE = 6;
constexpr float TRACKSIDE_FOV_MIN = 1;
// A trackside camera looking at a target (the viewed bike): its aim, kept in
// the camera's working values (work[0..2] the point aimed at, work[3] 1 once
// aimed), follows the target smoothly; a cut aims at once. Its field of view
// is its own, or with an automatic size the angle that size spans at the
// target's distance (at least TRACKSIDE_FOV_MIN, at most its own).
void trackside_camera(Camera& out, TracksideCamera& cam, const float target[3], bool cut, float dt);

// The free camera: placed 5 above the viewed bike at a track load, moved by
// the zoom, aimed by the console; the trackside view with no track camera
// selected looks from it at the viewed bike. Its angles are radians: yaw
// about the vertical (0 looks along -z, positive turns left), then pitch
// (up positive), then roll about the view.
struct FreeCameraPose {
  float* position;  // 3 floats, feet
  float* yaw;
  float* pitch;
  float* roll;
};
// The free camera's own view (the Body view).
void free_camera_view(Camera& out, const FreeCameraPose& f, float fov);
// Turns the free camera toward a point (its roll cleared).
void free_camera_aim(const FreeCameraPose& f, const float target[3]);
// One tic of the zoom speed (ft/s along the view, -100..100): throttle and
// brake controls above 0.5 speed it up toward or away (80 ft/s^2), it eases
// back to 0 (60 ft/s^2), and while it moves the camera slides along its
// view, at least 2 above the ground.
void free_camera_zoom_tic(const FreeCameraPose& f, float& zoom_speed, float throttle, float brake, float tic,
                          const Terrain* terrain);
