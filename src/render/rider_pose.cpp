#include "render/rider_pose.h"

#include <cmath>

namespace {

struct V3 {
  double x, y, z;
};

V3 v3(const double p[3]) { return {p[0], p[1], p[2]}; }
V3 v3f(const float p[3]) { return {p[0], p[1], p[2]}; }
void put(V3 v, double out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }

// Any unit vector across a (a unit).
V3 across(V3 a) {
  V3 other = std::fabs(a.x) < 0.6 ? V3{1, 0, 0} : V3{0, 1, 0};
  V3 c = cross(a, other);
  return c * (1 / length(c));
}

V3 unit_or(V3 a, V3 fallback) {
  double l = length(a);
  return l > 1e-12 ? a * (1 / l) : fallback;
}

// 3 x 3 rotations, row order.
struct M3 {
  double m[9];
};

M3 m3(const double r[9]) {
  M3 out;
  for (int i = 0; i < 9; ++i) out.m[i] = r[i];
  return out;
}

V3 mul(const M3& r, V3 v) {
  return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
          r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}

M3 mul(const M3& a, const M3& b) {
  M3 out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  return out;
}

// The rotation about a unit axis by an angle.
M3 axis_angle(V3 k, double angle) {
  double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,  //
           t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x,  //
           t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}};
}

// The smallest rotation that turns unit u onto unit v (half a turn about
// an axis across u when they are opposite).
M3 turn_onto(V3 u, V3 v) {
  V3 k = cross(u, v);
  double s = length(k), c = dot(u, v);
  if (s < 1e-9) return c > 0 ? axis_angle({1, 0, 0}, 0) : axis_angle(across(u), M_PI);
  return axis_angle(k * (1 / s), std::atan2(s, c));
}

// A placed bone: R (p - c) + t.
struct Bone {
  M3 r;
  V3 t;
};

V3 apply(const Bone& b, V3 centre, V3 p) { return mul(b.r, p - centre) + b.t; }

void store(RiderPose& out, int bone, V3 centre, const Bone& b) {
  out.centres[3 * bone] = float(centre.x), out.centres[3 * bone + 1] = float(centre.y);
  out.centres[3 * bone + 2] = float(centre.z);
  out.translations[3 * bone] = float(b.t.x), out.translations[3 * bone + 1] = float(b.t.y);
  out.translations[3 * bone + 2] = float(b.t.z);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.rotations[9 * bone + 3 * j + i] = float(b.r.m[3 * i + j]);  // column order
}

const double solve_margin = 1.0 / 1024;
// The share of the bars' turn the upper body follows while drawn.
const double torso_follows_bars = 0.35;
// The head is raised again from the torso's crouch by this share of it, to look ahead.
const double head_lift = 0.7;

}  // namespace

void limb_solve(const double a_[3], const double b_[3], const double pole_[3], double l1, double l2, double out[3]) {
  V3 a = v3(a_), b = v3(b_), pole = v3(pole_);
  l1 = std::fabs(l1), l2 = std::fabs(l2);
  V3 pole_way = pole - a;
  // The way from the root: towards the target, or across the pole when the
  // target sits on the root.
  V3 way = unit_or(b - a, across(unit_or(pole_way, {0, -1, 0})));
  double d = length(b - a);
  double lo = std::fabs(l1 - l2) + solve_margin, hi = 0.95 * (l1 + l2);
  if (d > hi) d = hi;
  if (d < lo) d = lo;
  double h = (l1 * l1 - l2 * l2 + d * d) / (2 * d);
  double off = l1 * l1 - h * h;
  off = off > 0 ? std::sqrt(off) : 0;
  V3 side = pole_way - way * dot(pole_way, way);
  side = unit_or(side, across(way));
  put(a + way * h + side * off, out);
}

BonePose rider_pose_bones(const RiderPose& pose) {
  BonePose b;
  b.count = BIKE_RIDER_BONES;
  b.centres = pose.centres;
  b.translations = pose.translations;
  b.rotations = pose.rotations;
  return b;
}

void rider_pose(const BikeSpec& bike, const RiderPoseInput& in, RiderPose& out) {
  const float* at = bike.attachment;
  auto rest = [&](int bone) { return v3f(at + BIKE_ATTACH_DRAWING_POINTS + 3 * bone); };
  const float* lengths = at + BIKE_ATTACH_LENGTHS;
  double upper_arm = lengths[0], forearm = lengths[1], thigh = lengths[2], shin = lengths[3];

  M3 rider_r = m3(in.rider.rotation), frame_r = m3(in.frame.rotation), fork_r = m3(in.fork_upper.rotation);
  V3 rider_p = v3(in.rider.position), frame_p = v3(in.frame.position), fork_p = v3(in.fork_upper.position);

  // The torso, in rider body coordinates: the upright rest torso (hips to
  // shoulders) turned onto the crouch of the record's points, then turned a
  // little with the bars about the rider's vertical.
  V3 rest_hips = rest(BIKE_BONE_TORSO);
  V3 rest_shoulders = (rest(BIKE_BONE_LEFT_UPPER_ARM) + rest(BIKE_BONE_RIGHT_UPPER_ARM)) * 0.5;
  V3 hips = (v3f(at + BIKE_ATTACH_LEFT_HIP) + v3f(at + BIKE_ATTACH_RIGHT_HIP)) * 0.5;
  V3 shoulders = (v3f(at + BIKE_ATTACH_LEFT_HAND) + v3f(at + BIKE_ATTACH_RIGHT_HAND)) * 0.5;
  M3 crouch = turn_onto(unit_or(rest_shoulders - rest_hips, {0, 1, 0}), unit_or(shoulders - hips, {0, 1, 0}));
  V3 grip_world[2];
  for (int s = 0; s < 2; ++s)
    grip_world[s] = fork_p + mul(fork_r, v3f(at + (s ? BIKE_ATTACH_RIGHT_GRIP : BIKE_ATTACH_LEFT_GRIP)));
  // The bars' line in rider body coordinates (the transpose turns world into body).
  M3 rider_t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rider_t.m[3 * i + j] = rider_r.m[3 * j + i];
  V3 bars = mul(rider_t, grip_world[1] - grip_world[0]);
  double bars_turn = in.crashed ? 0 : std::atan2(-bars.z, bars.x);
  M3 torso_local = mul(axis_angle({0, 1, 0}, torso_follows_bars * bars_turn), crouch);
  Bone torso{mul(rider_r, torso_local), rider_p + mul(rider_r, hips)};

  // The helmet: carried by the torso, raised about the neck to look ahead.
  V3 neck = rest_shoulders;
  double crouch_angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(unit_or(rest_shoulders - rest_hips, {0, 1, 0}),
                                                                       unit_or(shoulders - hips, {0, 1, 0})))));
  M3 lift = axis_angle({1, 0, 0}, head_lift * crouch_angle);
  M3 head_r = mul(torso.r, lift);
  if (in.first_person) {
    // The whole rider moves so that his eyes are where the camera is.
    V3 eyes_rest = neck + V3{0, RIDER_EYE_ABOVE_SHOULDERS, -RIDER_EYE_BEFORE_SHOULDERS};
    V3 eyes = apply(torso, rest_hips, neck) + mul(head_r, eyes_rest - neck);
    torso.t = torso.t + (rider_p + mul(rider_r, v3(in.eye)) - eyes);
  }
  store(out, BIKE_BONE_TORSO, rest_hips, torso);
  Bone head{head_r, apply(torso, rest_hips, neck)};
  for (int i = 0; i < 9; ++i) out.head_rotation[i] = head.r.m[i];
  put(head.t - mul(head.r, neck), out.head_origin);

  for (int s = 0; s < 2; ++s) {
    double side = s ? 1 : -1;
    int upper = BIKE_BONE_LEFT_UPPER_ARM + s, lower = BIKE_BONE_LEFT_FOREARM + s;
    int thigh_bone = BIKE_BONE_LEFT_THIGH + s, shin_bone = BIKE_BONE_LEFT_SHIN + s;

    // Arm: shoulder on the torso, hand on the grip, the elbow out and back.
    V3 shoulder = apply(torso, rest_hips, rest(upper));
    V3 hand = grip_world[s];
    V3 elbow_pole = shoulder + mul(rider_r, in.first_person ? V3{side * 1.0, -0.3, -0.8} : V3{side * 1.2, -1.2, 0.2});
    if (in.crashed) {
      hand = shoulder + mul(torso.r, V3{side * 0.4, -1.2, -1.0});
      elbow_pole = shoulder + mul(torso.r, V3{side * 1.5, 0, 0.5});
    }
    double elbow_[3];
    limb_solve(&shoulder.x, &hand.x, &elbow_pole.x, upper_arm, forearm, elbow_);
    V3 elbow = v3(elbow_);
    V3 arm_rest = unit_or(rest(lower) - rest(upper), {side, 0, 0});
    M3 base = in.crashed ? torso.r : rider_r;
    Bone upper_b{mul(turn_onto(mul(base, arm_rest), unit_or(elbow - shoulder, mul(base, arm_rest))), base), shoulder};
    Bone lower_b{mul(turn_onto(mul(base, arm_rest), unit_or(hand - elbow, mul(base, arm_rest))), base), elbow};
    store(out, upper, rest(upper), upper_b);
    store(out, lower, rest(lower), lower_b);

    // Leg: hip on the torso, the foot on the peg, the knee forward and out.
    V3 hip = apply(torso, rest_hips, rest(thigh_bone));
    V3 peg = frame_p + mul(frame_r, v3f(at + (s ? BIKE_ATTACH_RIGHT_FRAME : BIKE_ATTACH_LEFT_FRAME)));
    V3 ankle = peg + mul(frame_r, V3{0, 0.12, 0.18});
    if (s == in.dab_side && in.foot_down > 0) {
      // The dabbing foot goes out and forward to the ground beside the bike.
      V3 down = peg + mul(frame_r, V3{side * 0.8, 0, -0.5});
      down.y = in.ground + 0.08;
      double f = in.foot_down > 1 ? 1 : in.foot_down;
      ankle = ankle + (down - ankle) * f;
    }
    V3 knee_pole = hip + mul(rider_r, V3{side * 0.5, -0.4, -2.0});
    if (in.crashed) {
      ankle = v3(in.feet[s]);
      knee_pole = hip + mul(torso.r, V3{side * 0.5, 0, -2.0});
    }
    double knee_[3];
    limb_solve(&hip.x, &ankle.x, &knee_pole.x, thigh, shin, knee_);
    V3 knee = v3(knee_);
    V3 leg_rest = unit_or(rest(shin_bone) - rest(thigh_bone), {0, -1, 0});
    base = in.crashed ? torso.r : frame_r;
    Bone thigh_b{mul(turn_onto(mul(base, leg_rest), unit_or(knee - hip, mul(base, leg_rest))), base), hip};
    Bone shin_b{mul(turn_onto(mul(base, leg_rest), unit_or(ankle - knee, mul(base, leg_rest))), base), knee};
    store(out, thigh_bone, rest(thigh_bone), thigh_b);
    store(out, shin_bone, rest(shin_bone), shin_b);

    put(shoulder, out.shoulder[s]);
    put(elbow, out.elbow[s]);
    put(hand, out.hand[s]);
    put(hip, out.hip[s]);
    put(knee, out.knee[s]);
    put(ankle, out.ankle[s]);
  }
}
