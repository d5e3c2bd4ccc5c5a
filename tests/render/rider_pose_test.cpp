// The rider posed from the bodies without GL: the two-segment limb solve
// and the nine bone transforms of the skinned body.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_spec.h"
#include "render/rider_pose.h"

namespace {

double dist(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool finite3(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Bone k of a pose applied to a rest point: R (p - c) + t.
void skin(const RiderPose& pose, int k, const float p[3], double out[3]) {
  const float* r = pose.rotations + 9 * k;  // column order
  double d[3] = {p[0] - pose.centres[3 * k], p[1] - pose.centres[3 * k + 1], p[2] - pose.centres[3 * k + 2]};
  for (int i = 0; i < 3; ++i) out[i] = r[i] * d[0] + r[3 + i] * d[1] + r[6 + i] * d[2] + pose.translations[3 * k + i];
}

// The catalogue's bodies at rest, everything turned about the vertical by
// `yaw` and the bars turned by `steer` about the vertical through the fork.
RiderPoseInput rest_input(const BikeSpec& b, double yaw, double steer) {
  RiderPoseInput in;
  double c = std::cos(yaw), s = std::sin(yaw);
  double turn[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  auto place = [&](BodyPlace& body, const float p[3], double extra) {
    for (int i = 0; i < 3; ++i) body.position[i] = turn[3 * i] * p[0] + turn[3 * i + 1] * p[1] + turn[3 * i + 2] * p[2];
    double ce = std::cos(yaw + extra), se = std::sin(yaw + extra);
    double r[9] = {ce, 0, se, 0, 1, 0, -se, 0, ce};
    for (int i = 0; i < 9; ++i) body.rotation[i] = r[i];
  };
  place(in.frame, b.frame_position, 0);
  place(in.fork_upper, b.fork_upper_position, steer);
  place(in.rider, b.rider_position, 0);
  return in;
}

}  // namespace

TEST(LimbSolve, TableOfReachesNeverLeavesTheLengths) {
  struct Case {
    const char* what;
    double a[3], b[3], pole[3], l1, l2;
    double reach;  // the distance the joint is solved for
  };
  const Case cases[] = {
      {"within reach", {0, 0, 0}, {1.5, 0, 0}, {0.5, -1, 0}, 0.9, 1.15, 1.5},
      {"beyond reach", {0, 0, 0}, {9, 0, 0}, {0, 0, -1}, 0.9, 1.15, 0.95 * 2.05},
      {"target on the root", {1, 2, 3}, {1, 2, 3}, {1, 2, 2}, 1.328, 1.701, 1.701 - 1.328 + 1.0 / 1024},
      {"closer than the difference", {0, 0, 0}, {0, 0.1, 0}, {1, 0, 0}, 2.0, 0.5, 1.5 + 1.0 / 1024},
      {"pole on the line", {0, 0, 0}, {0, -2, 0}, {0, -5, 0}, 1.328, 1.701, 2},
      {"pole on the root", {0, 0, 0}, {2, 0, 0}, {0, 0, 0}, 1.2, 1.2, 2},
      {"equal lengths at the root", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 1, 1, 1.0 / 1024},
      {"no lengths", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 1.0 / 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double m[3];
    limb_solve(c.a, c.b, c.pole, c.l1, c.l2, m);
    ASSERT_TRUE(finite3(m));
    if (c.l1 + c.l2 == 0) continue;
    EXPECT_NEAR(dist(m, c.a), c.l1, 1e-9);
    // The far end the joint was solved for: along the way to the target (or
    // anywhere at that distance when the target is the root).
    double way[3] = {c.b[0] - c.a[0], c.b[1] - c.a[1], c.b[2] - c.a[2]};
    double len = std::sqrt(way[0] * way[0] + way[1] * way[1] + way[2] * way[2]);
    if (len > 0) {
      double end[3] = {c.a[0] + way[0] / len * c.reach, c.a[1] + way[1] / len * c.reach, c.a[2] + way[2] / len * c.reach};
      EXPECT_NEAR(dist(m, end), c.l2, 1e-9);
    }
  }
  // The joint bends towards the pole: a 90-degree elbow exactly.
  double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, pole[3] = {1, 5, 0}, m[3];
  limb_solve(a, b, pole, std::sqrt(2.0), std::sqrt(2.0), m);
  EXPECT_NEAR(m[0], 1, 1e-12);
  EXPECT_NEAR(m[1], 1, 1e-12);
  EXPECT_NEAR(m[2], 0, 1e-12);
}

TEST(RiderPose, BonesJoinAtTheJointsAndTheHandsAndFeetReachTheBike) {
  const BikeSpec& b = bike_catalogue()[0];
  const float* at = b.attachment;
  const float* lengths = at + BIKE_ATTACH_LENGTHS;
  for (bool first_person : {false, true})
  for (double yaw : {0.0, 1.2}) {
    for (double steer : {0.0, 0.4}) {
      SCOPED_TRACE(testing::Message() << "yaw " << yaw << " steer " << steer << (first_person ? " from his eyes" : ""));
      RiderPoseInput in = rest_input(b, yaw, steer);
      in.first_person = first_person;
      RiderPose pose;
      rider_pose(b, in, pose);
      for (int k = 0; k < BIKE_RIDER_BONES; ++k) {
        const float* r = pose.rotations + 9 * k;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            double d = r[3 * i] * r[3 * j] + r[3 * i + 1] * r[3 * j + 1] + r[3 * i + 2] * r[3 * j + 2];
            EXPECT_NEAR(d, i == j ? 1 : 0, 1e-5) << "bone " << k;
          }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pose.centres[3 * k + i], at[BIKE_ATTACH_DRAWING_POINTS + 3 * k + i]);
      }
      for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s ? "right" : "left");
        const float* rest = at + BIKE_ATTACH_DRAWING_POINTS;
        double p[3];
        // The torso carries the shoulders and hips the limbs start from ...
        skin(pose, BIKE_BONE_TORSO, rest + 3 * (BIKE_BONE_LEFT_UPPER_ARM + s), p);
        EXPECT_NEAR(dist(p, pose.shoulder[s]), 0, 1e-5);
        skin(pose, BIKE_BONE_TORSO, rest + 3 * (BIKE_BONE_LEFT_THIGH + s), p);
        EXPECT_NEAR(dist(p, pose.hip[s]), 0, 1e-5);
        // ... each upper segment ends where the lower one starts ...
        skin(pose, BIKE_BONE_LEFT_UPPER_ARM + s, rest + 3 * (BIKE_BONE_LEFT_FOREARM + s), p);
        EXPECT_NEAR(dist(p, pose.elbow[s]), 0, 1e-5);
        skin(pose, BIKE_BONE_LEFT_THIGH + s, rest + 3 * (BIKE_BONE_LEFT_SHIN + s), p);
        EXPECT_NEAR(dist(p, pose.knee[s]), 0, 1e-5);
        // ... and the lower one reaches the grip and the foot on the peg.
        float wrist[3], foot[3];
        for (int i = 0; i < 3; ++i) {
          float arm = rest[3 * (BIKE_BONE_LEFT_FOREARM + s) + i] - rest[3 * (BIKE_BONE_LEFT_UPPER_ARM + s) + i];
          float leg = rest[3 * (BIKE_BONE_LEFT_SHIN + s) + i] - rest[3 * (BIKE_BONE_LEFT_THIGH + s) + i];
          wrist[i] = rest[3 * (BIKE_BONE_LEFT_FOREARM + s) + i] + arm / lengths[0] * lengths[1];
          foot[i] = rest[3 * (BIKE_BONE_LEFT_SHIN + s) + i] + leg / lengths[2] * lengths[3];
        }
        skin(pose, BIKE_BONE_LEFT_FOREARM + s, wrist, p);
        double grip[3];
        const float* g = at + (s ? BIKE_ATTACH_RIGHT_GRIP : BIKE_ATTACH_LEFT_GRIP);
        const double* fr = in.fork_upper.rotation;
        for (int i = 0; i < 3; ++i)
          grip[i] = in.fork_upper.position[i] + fr[3 * i] * g[0] + fr[3 * i + 1] * g[1] + fr[3 * i + 2] * g[2];
        EXPECT_NEAR(dist(p, grip), 0, 1e-5);
        skin(pose, BIKE_BONE_LEFT_SHIN + s, foot, p);
        EXPECT_NEAR(dist(p, pose.ankle[s]), 0, 1e-5);
        double peg[3];
        const float* f = at + (s ? BIKE_ATTACH_RIGHT_FRAME : BIKE_ATTACH_LEFT_FRAME);
        const double* rr = in.frame.rotation;
        for (int i = 0; i < 3; ++i)
          peg[i] = in.frame.position[i] + rr[3 * i] * f[0] + rr[3 * i + 1] * f[1] + rr[3 * i + 2] * f[2];
        EXPECT_LT(dist(pose.ankle[s], peg), 0.3);  // the boot stands on the peg
        // The elbows point outwards, the knees forwards (the bike rides towards -z).
        double out_axis[3] = {std::cos(yaw), 0, -std::sin(yaw)}, fwd[3] = {-std::sin(yaw), 0, -std::cos(yaw)};
        double e = 0, k = 0;
        for (int i = 0; i < 3; ++i) {
          e += (pose.elbow[s][i] - pose.shoulder[s][i]) * out_axis[i] * (s ? 1 : -1);
          k += (pose.knee[s][i] - pose.hip[s][i]) * fwd[i];
        }
        EXPECT_GT(e, 0.3);
        EXPECT_GT(k, 0.5);
      }
      if (yaw == 0 && steer == 0 && first_person) {
        // From his eyes the helmet's eyes are the camera's, and his
        // shoulders are below and behind them, clear of the view ahead.
        double eyes[3];
        const double rest_eyes[3] = {0, at[BIKE_ATTACH_DRAWING_POINTS + 3 * BIKE_BONE_LEFT_UPPER_ARM + 1] +
                                            RIDER_EYE_ABOVE_SHOULDERS,
                                     at[BIKE_ATTACH_DRAWING_POINTS + 3 * BIKE_BONE_LEFT_UPPER_ARM + 2] -
                                         RIDER_EYE_BEFORE_SHOULDERS};
        for (int i = 0; i < 3; ++i)
          eyes[i] = pose.head_rotation[3 * i] * rest_eyes[0] + pose.head_rotation[3 * i + 1] * rest_eyes[1] +
                    pose.head_rotation[3 * i + 2] * rest_eyes[2] + pose.head_origin[i];
        const double camera[3] = {b.rider_position[0] + in.eye[0], b.rider_position[1] + in.eye[1],
                                  b.rider_position[2] + in.eye[2]};
        EXPECT_NEAR(dist(eyes, camera), 0, 1e-5);
        for (int s = 0; s < 2; ++s) {
          EXPECT_LT(pose.shoulder[s][1], camera[1] - 0.3);
          EXPECT_GT(pose.shoulder[s][2], camera[2]);
        }
      }
      if (yaw == 0 && steer == 0 && !first_person) {
        // At rest the shoulders and hips are the record's points on the rider
        // body (which the record gives to about 1/2000 ft).
        for (int s = 0; s < 2; ++s)
          for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pose.shoulder[s][i], b.rider_position[i] + at[(s ? BIKE_ATTACH_RIGHT_HAND : BIKE_ATTACH_LEFT_HAND) + i], 1e-3);
            EXPECT_NEAR(pose.hip[s][i], b.rider_position[i] + at[(s ? BIKE_ATTACH_RIGHT_HIP : BIKE_ATTACH_LEFT_HIP) + i], 1e-3);
          }
        // The helmet sits above the shoulders.
        double head[3];
        for (int i = 0; i < 3; ++i)
          head[i] = pose.head_rotation[3 * i] * 0 + pose.head_rotation[3 * i + 1] * 1.42 + pose.head_rotation[3 * i + 2] * 0 +
                    pose.head_origin[i];
        EXPECT_GT(head[1], pose.shoulder[0][1] + 0.3);
      }
    }
  }
}

TEST(RiderPose, TheDabbingFootGoesToTheGroundOnItsSide) {
  const BikeSpec& b = bike_catalogue()[0];
  for (int side : {0, 1}) {
    RiderPoseInput in = rest_input(b, 0, 0);
    in.foot_down = 1;
    in.dab_side = side;
    in.ground = 0.5;
    RiderPose pose;
    rider_pose(b, in, pose);
    EXPECT_NEAR(pose.ankle[side][1], 0.58, 1e-9);
    EXPECT_GT(std::fabs(pose.ankle[side][0]), 1.2);  // out beside the bike
    EXPECT_GT(pose.ankle[1 - side][1], 1.4);         // the other foot stays on its peg
    EXPECT_NEAR(dist(pose.knee[side], pose.hip[side]), b.attachment[BIKE_ATTACH_LENGTHS + 2], 1e-9);
  }
}

TEST(RiderPose, AThrownRiderKeepsHisLimbsWhereverHisFeetLie) {
  const BikeSpec& b = bike_catalogue()[0];
  const float* lengths = b.attachment + BIKE_ATTACH_LENGTHS;
  RiderPoseInput in = rest_input(b, 0, 0);
  in.crashed = true;
  // One foot far away, the other at the hip.
  for (int i = 0; i < 3; ++i) in.feet[0][i] = in.rider.position[i] + 40 * (i + 1);
  RiderPose pose;
  rider_pose(b, in, pose);
  for (int i = 0; i < 3; ++i) in.feet[1][i] = pose.hip[1][i];
  rider_pose(b, in, pose);
  for (float v : pose.translations) ASSERT_TRUE(std::isfinite(v));
  for (float v : pose.rotations) ASSERT_TRUE(std::isfinite(v));
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(dist(pose.shoulder[s], pose.elbow[s]), lengths[0], 1e-9);
    EXPECT_NEAR(dist(pose.hip[s], pose.knee[s]), lengths[2], 1e-9);
  }
}
