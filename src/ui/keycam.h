// Camera keyframes: positions, turns and fields of view pinned to race tics,
// set from the free camera at the console, kept in "@keycam/" files, and
// followed by the trackside view along a smooth path while keycam mode is on.
#pragma once
#include <cstdint>
#include <vector>

struct Vfs;
struct Camera;

struct CameraKey {
  float position[3];   // feet
  float rotation[4];   // quaternion x, y, z, w
  float fov;           // horizontal field of view, degrees
  int tic;             // race tic
};

// Where the keyframes put the camera at a tic.
struct KeycamView {
  float position[3];
  float rotation[4];   // unit quaternion
  float fov;           // degrees
};

// The keyframe list, ascending by tic (equal tics in the order added).
using CameraKeys = std::vector<CameraKey>;

// A keyframe from the free camera: its position, a turn by yaw about the
// vertical axis followed by pitch about the sideways axis (radians), the
// field of view; placed after every keyframe whose tic is not later.
void keycam_add(CameraKeys& keys, const float position[3], float yaw, float pitch, float fov, int tic);
// Removes one keyframe near the tic: the first one later than it (or the one
// before that when both share a tic), else the last; fewer than two: all.
void keycam_delete(CameraKeys& keys, int64_t tic);
// The camera at tic T: the first or last keyframe before or after them,
// else a cubic through the four keyframes around T with tangents scaled by
// the tic gaps and the field of view straight between the two nearest; the
// rotation always of unit length.
// False without keyframes.
bool keycam_view(const CameraKeys& keys, double tic, KeycamView& out);
// The same as the camera the trackside view draws from: the rotation of
// the quaternion (its columns the camera's axes, looking along -z), the
// position and the field of view. False without keyframes (out unchanged).
bool keycam_camera(const CameraKeys& keys, double tic, Camera& out);

// "@keycam/" + name (blanks around it removed; names that are empty or
// climb out of the folder are refused). Reading replaces the list with the
// file's lines of nine values "x y z qx qy qz qw fov tic", stopping at the
// first bad line (the lines before it stay), then sorts by tic. Writing
// puts one "%.4f ... %.2f %d" line per keyframe. False on failure.
bool keycam_read(CameraKeys& keys, Vfs& vfs, const char* name);
bool keycam_write(const CameraKeys& keys, Vfs& vfs, const char* name);
