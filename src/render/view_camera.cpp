// The cameras: rider's eye, orbit, trackside and free camera.
#include "render/view_camera.h"

#include <algorithm>
#include <cmath>

#include "track/scenery.h"
#include "track/terrain.h"

namespace {

const double pi = 3.14159265358979323846;

// A zero-length vector is left unchanged.
void normalise(double v[3]) {
  double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The axes become columns of the row-major rotation: column 0 is x, 1 is y, 2 is z.
void set_axes(Camera& c, const double x[3], const double y[3], const double z[3]) {
  for (int row = 0; row < 3; ++row) {
    c.rotation[3 * row + 0] = float(x[row]);
    c.rotation[3 * row + 1] = float(y[row]);
    c.rotation[3 * row + 2] = float(z[row]);
  }
}

}  // namespace

void camera_look_along(Camera& c, const float eye[3], const float forward[3]) {
  // The camera looks along -z. A zero or NaN direction fails the test below and becomes z =
  // (0,0,1), which means looking along -z of the world.
  double z[3] = {-forward[0], -forward[1], -forward[2]};
  normalise(z);
  if (!(dot(z, z) > 0.5)) z[0] = 0, z[1] = 0, z[2] = 1;
  // With up = (0,1,0), up x z = (z2, 0, -z0).
  double x[3] = {z[2], 0, -z[0]};  // up x z, level
  // When looking straight up or down, the previous level x axis is kept so the heading does not
  // jump. Without one, (1,0,0) is used.
  if (x[0] * x[0] + x[2] * x[2] < 1e-12) {
    x[0] = c.rotation[0];
    x[1] = 0;
    x[2] = c.rotation[6];
    if (x[0] * x[0] + x[2] * x[2] < 1e-12) x[0] = 1, x[2] = 0;
  }
  normalise(x);
  double y[3];
  // z x x gives y, so the axes stay right-handed and orthonormal.
  cross(z, x, y);
  set_axes(c, x, y, z);
  for (int k = 0; k < 3; ++k) c.position[k] = eye[k];
}

void camera_look_at(Camera& c, const float eye[3], const float target[3]) {
  const float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  camera_look_along(c, eye, f);
}

// Forward is minus the z column.
void camera_forward(const Camera& c, float out[3]) {
  out[0] = -c.rotation[2];
  out[1] = -c.rotation[5];
  out[2] = -c.rotation[8];
}

void first_person_camera(Camera& out, FirstPersonGimbal& g, const double p[3], const double R[9],
                         const FirstPersonSettings& s, double dt, FILE* print, double time) {
  double h = s.height;
  double e[3] = {0, 0.558383 * h + 0.5, -0.79336953 * h - 0.4};
  double eye[3];
  // The offset e is in the body frame (columns of R) and scaled by the eye height setting.
  for (int row = 0; row < 3; ++row) eye[row] = p[row] + R[3 * row] * e[0] + R[3 * row + 1] * e[1] + R[3 * row + 2] * e[2];
  double x[3] = {R[0], R[3], R[6]}, y[3] = {R[1], R[4], R[7]}, z[3] = {R[2], R[5], R[8]};
  // The gimbal lags the camera's roll behind the body. The angle between the last frame's up and
  // the current y, measured about z, is clamped to +-45 degrees.
  if (s.gimbal > 0.5f) {
    if (g.started) {
      double up[3] = {g.up[0], g.up[1], g.up[2]};
      double angle = std::clamp(std::atan2(dot(up, x), dot(up, y)), -pi / 4, pi / 4);
      // For gimbal 50 the rate is 100*0.125 + 5 = 17.5. With dt 0.02 this keeps 1 - 0.35 = 0.65 of
      // the angle, so a 20 degree roll difference leaves the view tilted by 13 degrees. dt is
      // capped at 0.125.
      double rate = 100 * std::pow(1 - 0.01 * s.gimbal, 3) + 5;
      double keep = std::max(0.0, 1 - rate * std::min(dt, 0.125));
      double t = std::tan(keep * angle);
      double tilted[3] = {y[0] + t * x[0], y[1] + t * x[1], y[2] + t * x[2]};
      normalise(tilted);
      // x and y are rebuilt from the tilted up and the body's z, so z itself is unchanged.
      cross(tilted, z, x);
      normalise(x);
      cross(z, x, y);
    }
    g.started = true;
    for (int k = 0; k < 3; ++k) g.up[k] = float(y[k]);
  } else {
    // Turning the gimbal off clears its state, so a later start does not begin from an old up
    // vector.
    g.started = false;
  }
  // The trace shows the eye and axes before the pitch angle below is applied.
  if (print)
    fprintf(print, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", time, eye[0], eye[1], eye[2], x[0],
            x[1], x[2], z[0], z[1], z[2]);
  double a = double(s.angle) * pi / 180;
  // A nonzero angle rotates z and y about x by that many degrees.
  if (a != 0) {
    double ca = std::cos(a), sa = std::sin(a);
    double z2[3], y2[3];
    for (int k = 0; k < 3; ++k) {
      z2[k] = z[k] * ca + y[k] * sa;
      y2[k] = y[k] * ca - z[k] * sa;
    }
    for (int k = 0; k < 3; ++k) z[k] = z2[k], y[k] = y2[k];
  }
  set_axes(out, x, y, z);
  for (int k = 0; k < 3; ++k) out.position[k] = float(eye[k]);
  out.fov = s.fov;
}

void orbit_camera(Camera& out, const OrbitView& v, const Terrain* terrain) {
  double dir[3];
  if (v.riding) {
    dir[0] = v.heading[0];
    dir[1] = 0;
    dir[2] = v.heading[2];
    normalise(dir);
    double speed = std::hypot(double(v.velocity[0]), double(v.velocity[2]));
    if (!v.rigid && speed > 1e-6) {
      // The orbit swings behind the direction of travel as speed rises. w is 0 up to 10, rises
      // linearly to 1 at 30; at 20, w is 0.5.
      double w = speed >= 30 ? 1 : std::clamp((speed - 10) * 0.05, 0.0, 1.0);
      double travel[3] = {-v.velocity[0] / speed, 0, -v.velocity[2] / speed};
      for (int k = 0; k < 3; ++k) dir[k] = dir[k] * (1 - w) + travel[k] * w;
      normalise(dir);
    }
  } else {
    dir[0] = std::sin(double(v.yaw));
    dir[1] = 0;
    dir[2] = std::cos(double(v.yaw));
  }
  float eye[3] = {float(v.target[0] + dir[0] * v.distance), 0, float(v.target[2] + dir[2] * v.distance)};
  float ground = terrain && terrain->size ? terrain_height(*terrain, eye[0], eye[2]) : -1e30f;
  // The eye stays at least 5 above the ground under it. Without terrain the ground is -1e30, which
  // leaves only the target height.
  eye[1] = std::max(v.target[1] + v.height, ground + 5);
  camera_look_at(out, eye, v.target);
  out.fov = v.fov;
}

void trackside_camera(Camera& out, TracksideCamera& cam, const float target[3], bool cut, float dt) {
  float* aim = cam.work;
  // A non-finite target leaves the previous aim in place.
  bool finite = std::isfinite(target[0]) && std::isfinite(target[1]) && std::isfinite(target[2]);
  if (finite) {
    // aim[3] marks whether an aim exists. A cut or the first finite target jumps to it; later
    // targets are followed at TRACKSIDE_AIM_RATE per second.
    if (cut || aim[3] == 0) {
      for (int k = 0; k < 3; ++k) aim[k] = target[k];
      aim[3] = 1;
    } else {
      float follow = std::clamp(TRACKSIDE_AIM_RATE * dt, 0.0f, 1.0f);
      for (int k = 0; k < 3; ++k) aim[k] += (target[k] - aim[k]) * follow;
    }
  }
  const float eye[3] = {cam.x, cam.y, cam.z};
  const float look[3] = {aim[0], aim[1], aim[2]};
  // With no aim yet, the camera looks at its own position, which camera_look_along turns into its
  // fallback direction.
  camera_look_at(out, eye, aim[3] != 0 ? look : eye);
  // A fov of 0 or less means 90; larger values are capped at 172.
  float fov = cam.fov > 0 ? std::min(cam.fov, 172.0f) : 90.0f;
  if (cam.auto_fov_size > 0 && aim[3] != 0) {
    float d = std::sqrt((aim[0] - cam.x) * (aim[0] - cam.x) + (aim[1] - cam.y) * (aim[1] - cam.y) +
                        (aim[2] - cam.z) * (aim[2] - cam.z));
    if (d > 1e-3f) {
      // The angle that auto_fov_size spans at distance d: size 10 at d 20 gives 2*atan(0.25),
      // about 28.1 degrees.
      float zoom = float(2 * std::atan(0.5 * double(cam.auto_fov_size) / d) * 180 / pi);
      // Zoom only narrows the view, never widening past the set fov, and never narrows below
      // TRACKSIDE_FOV_MIN unless the set fov is already narrower.
      fov = std::clamp(zoom, std::min(TRACKSIDE_FOV_MIN, fov), fov);
    }
  }
  out.fov = fov;
}

static void free_forward(const FreeCameraPose& f, float out[3]) {
  // Yaw 0 and pitch 0 give forward (0,0,-1); positive pitch looks up.
  double cp = std::cos(double(*f.pitch));
  out[0] = float(-std::sin(double(*f.yaw)) * cp);
  out[1] = float(std::sin(double(*f.pitch)));
  out[2] = float(-std::cos(double(*f.yaw)) * cp);
}

void free_camera_view(Camera& out, const FreeCameraPose& f, float fov) {
  float forward[3];
  free_forward(f, forward);
  camera_look_along(out, f.position, forward);
  double roll = *f.roll;
  // A zero or non-finite roll leaves the level camera as it is.
  if (roll != 0 && std::isfinite(roll)) {
    // Turned about the view: x and y axes rotate together.
    double c = std::cos(roll), s = std::sin(roll);
    for (int row = 0; row < 3; ++row) {
      double x = out.rotation[3 * row], y = out.rotation[3 * row + 1];
      out.rotation[3 * row] = float(x * c + y * s);
      out.rotation[3 * row + 1] = float(y * c - x * s);
    }
  }
  out.fov = fov;
}

void free_camera_aim(const FreeCameraPose& f, const float target[3]) {
  double dx = target[0] - f.position[0], dy = target[1] - f.position[1], dz = target[2] - f.position[2];
  double flat = std::hypot(dx, dz);
  // The inverse of free_forward. A target at the eye changes nothing; one straight above or below
  // keeps the yaw and sets only the pitch.
  if (!(flat > 1e-6) && !(std::fabs(dy) > 1e-6)) return;
  if (flat > 1e-6) *f.yaw = float(std::atan2(-dx, -dz));
  *f.pitch = float(std::atan2(dy, flat));
  *f.roll = 0;
}

void free_camera_zoom_tic(const FreeCameraPose& f, float& zoom_speed, float throttle, float brake, float tic,
                          const Terrain* terrain) {
  // Held throttle adds 80 per second and brake subtracts 80, capped at +-100. The ease of 60 per
  // second pulls toward 0 every tick, so a held pedal nets 20 per second. For example, at tic 0.1
  // from rest, +8 then -6 leaves 2.
  if (throttle > 0.5f) zoom_speed = std::min(zoom_speed + 80 * tic, 100.0f);
  if (brake > 0.5f) zoom_speed = std::max(zoom_speed - 80 * tic, -100.0f);
  float ease = 60 * tic;
  zoom_speed = zoom_speed > 0 ? std::max(zoom_speed - ease, 0.0f) : std::min(zoom_speed + ease, 0.0f);
  // Below 1e-4 the camera does not move, and its height is not clamped to the terrain.
  if (std::fabs(zoom_speed) <= 1e-4f) return;
  float forward[3];
  free_forward(f, forward);
  for (int k = 0; k < 3; ++k) f.position[k] += forward[k] * zoom_speed * tic;
  // After moving, the camera is kept at least 2 above the terrain.
  if (terrain && terrain->size)
    f.position[1] = std::max(f.position[1], terrain_height(*terrain, f.position[0], f.position[2]) + 2);
}
