// The drawn rider posed from the simulated bodies, without GL: the torso
// follows the rider body, the hands hold the grips on the steered fork,
// the feet stand on the pegs of the frame, and the elbows and knees come
// from a two-segment solve between them. The result is the skinned body's
// nine bones (bike/bike_spec.h, BikeRiderBone) and the helmet's place.
//
// The rider models stand upright in the rider body's coordinates with the
// arms straight out to the sides: every bone's rest centre is a drawing
// point of the catalogue record. The torso bone carries that upright torso
// onto the catalogue's riding crouch: its hips onto the record's hip points
// on the rider body and its shoulders onto the record's shoulder points
// (the points the crash tethers hang the arms from), which lie the same
// distance apart.
//
// Seen from his own eyes the same rider is moved, whole, so that the eyes
// of his helmet are the camera's: the first-person eye sits lower and
// further back on the rider body than the crouched model's head, and a
// rider's shoulders are below and behind his eyes, so his arms come up
// from below the view to the bars instead of down from above it.
#pragma once
#include "bike/bike_spec.h"
#include "image/model_file.h"

// Where a body is: position (world, ft) and rotation (row order; columns
// are the body's axes in the world).
struct BodyPlace {
  double position[3] = {0, 0, 0};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// What the pose is made from.
struct RiderPoseInput {
  BodyPlace frame, fork_upper, rider;
  bool crashed = false;               // thrown off: the hands reach out, the feet are where they fell
  bool first_person = false;          // seen from his own eyes: posed around the eye, the elbows forward
  double eye[3] = {0, 0.5, -0.4};     // the first-person eye, rider body coordinates (ft)
  double foot_down = 0;               // 0..1: how far the dabbing foot has gone from its peg to the ground
  int dab_side = 0;                   // the foot that dabs: 0 left, 1 right
  double ground = 0;                  // height of the ground under the bike (world y), for the dab
  double feet[2][3] = {{0, 0, 0}, {0, 0, 0}};  // left, right foot (world) while crashed
};

// Bone arrays as the model drawing takes them (BonePose), and the joints
// they were made from, in world coordinates.
struct RiderPose {
  float centres[3 * BIKE_RIDER_BONES] = {};       // rest centres: the drawing points
  float translations[3 * BIKE_RIDER_BONES] = {};  // where each centre is drawn
  float rotations[9 * BIKE_RIDER_BONES] = {};     // column order
  double shoulder[2][3], elbow[2][3], hand[2][3];  // left, right
  double hip[2][3], knee[2][3], ankle[2][3];
  // The helmet: its model (rider body coordinates at rest) is drawn at
  // head_rotation x p + head_origin.
  double head_rotation[9];  // row order
  double head_origin[3];
};

// The middle joint of a limb from root a towards target b: the distance
// d = |b - a| is held within [|l1 - l2| + 1/1024, 0.95 (l1 + l2)]; the joint
// lies h = (l1^2 - l2^2 + d^2) / (2d) along the way from a and
// sqrt(l1^2 - h^2) off it, towards the part of (pole - a) across the way.
// A target on the root, or a pole on the line, still gives a joint at the
// lengths' distance (never a value that is not a number).
void limb_solve(const double a[3], const double b[3], const double pole[3], double l1, double l2, double out[3]);

// Where the rest model's eyes are: above and in front of the middle of
// its shoulders (rider body coordinates at rest, ft). The helmet model is
// made around them.
constexpr double RIDER_EYE_ABOVE_SHOULDERS = 0.55;
constexpr double RIDER_EYE_BEFORE_SHOULDERS = 0.3;

// Poses the rider of a catalogue record.
void rider_pose(const BikeSpec& bike, const RiderPoseInput& in, RiderPose& out);
// The pose as the model drawing takes it.
BonePose rider_pose_bones(const RiderPose& pose);
