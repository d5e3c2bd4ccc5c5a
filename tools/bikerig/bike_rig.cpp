/*
 * Builds and runs the bike test rig. bike_rig_open writes each generated collision shape into a
 * folder, points the rig's Vfs at that folder as its only search folder so the shape cache can
 * load the shapes, builds the terrain and creates the physics world; bike_rig_close takes these
 * down again. bike_rig_add builds a bike and lowers or raises it onto the ground. bike_rig_tic
 * makes all contacts, takes one world step, clears the contacts and then applies each bike's
 * forces for the next step, either through bike_physics_step or through the rig's own chain with
 * its balance torque.
 */
#include "bikerig/bike_rig.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "bike/bike_spec.h"
#include "gamedata/bike_shapes.h"
#include "gamedata/gd_model.h"

void bike_rig_terrain_shaped(Terrain& t, int exponent, float d, const std::function<float(int, int)>& height) {
  t = Terrain{};
  t.exponent = exponent;
  // For exponent 8 and d = 4 this gives 513 points a side, an extent of 2048, and 256 × 256 tiles
  // of side 8, each spanning two spacings. Every tile is 0, and tile_count is 1.
  t.size = (1 << (exponent + 1)) + 1;
  t.tile_side = 1 << exponent;
  t.spacing = d;
  t.inv_spacing = 1 / d;
  t.extent = float(t.size - 1) * d;
  t.tile_size = 2 * d;
  t.heights.resize(size_t(t.size) * size_t(t.size));
  // Min and max are seeded from point (0, 0) so that they start from a real height. Heights are
  // stored row by row in k, with i varying fastest.
  t.min_height = t.max_height = height(0, 0);
  for (int k = 0; k < t.size; ++k)
    for (int i = 0; i < t.size; ++i) {
      float h = height(i, k);
      t.heights[size_t(k) * size_t(t.size) + size_t(i)] = h;
      t.min_height = std::min(t.min_height, h);
      t.max_height = std::max(t.max_height, h);
    }
  t.tiles.assign(size_t(t.tile_side) * size_t(t.tile_side), 0);
  t.tile_count = 1;
}

void bike_rig_terrain(Terrain& t, int exponent, float d, float slope) {
  // The lambda ignores i, and since z = k·d, the height is slope·z.
  bike_rig_terrain_shaped(t, exponent, d, [&](int, int k) { return slope * float(k) * d; });
}

bool bike_rig_open(BikeRig& rig, const std::string& folder, int exponent, float spacing, float slope) {
  rig.folder = folder;
  for (const GdBikeShape& shape : gd_bike_shapes()) {
    // shape.name + 1 drops the first character of the stored name.
    std::ofstream out(folder + "/" + (shape.name + 1), std::ios::binary);
    out << gd_shape_text(shape.spheres);
  }
  // With an empty home, the shape folder serves as search folder 0 as well.
  vfs_set_folders(rig.vfs, "", folder);
  shape_cache_init(rig.shapes, rig.vfs);
  bike_rig_terrain(rig.terrain, exponent, spacing, slope);
  return physics_world_create(rig.physics);
}

void bike_rig_close(BikeRig& rig) {
  // The bikes are destroyed before the physics world they were built in.
  for (auto& b : rig.bikes) bike_sim_destroy(*b);
  rig.bikes.clear();
  physics_world_destroy(rig.physics);
  shape_cache_free(rig.shapes);
  vfs_shutdown(rig.vfs);
}

double bike_rig_ground(const BikeRig& rig, double x, double z) {
  return terrain_height(rig.terrain, float(x), float(z));
}

BikeSim* bike_rig_add(BikeRig& rig, int catalogue_index, double x, double z, double lift) {
  auto bike = std::make_unique<BikeSim>();
  // If the build fails, the unique_ptr frees the bike and the caller gets null.
  if (!bike_sim_build(*bike, rig.physics, &rig.shapes, catalogue_index, int(rig.bikes.size()), false)) return nullptr;
  const BikeSpec& b = *bike->model;
  // Rest pose has the front axle at smaller z: it already faces -z. Lift it
  // so the lower of the two tyres just touches the ground under it.
  double ground_front = bike_rig_ground(rig, x, z - (b.frame_position[2] - b.front_wheel.axle[2]));
  double ground_rear = bike_rig_ground(rig, x, z + (b.rear_wheel.axle[2] - b.frame_position[2]));
  double front_bottom = b.front_wheel.axle[1] - b.front_wheel.rim_radius - b.front_wheel.tyre_radius;
  double rear_bottom = b.rear_wheel.axle[1] - b.rear_wheel.rim_radius - b.rear_wheel.tyre_radius;
  // Each term is the lift that puts one tyre's bottom on the ground, and the larger one wins. If
  // the front needs 0.2 and the rear 0.5, dy is 0.5: the rear touches and the front sits 0.3 above
  // the ground.
  double dy = std::max(ground_front - front_bottom, ground_rear - rear_bottom);
  // The shift is relative to the rest frame position, so the frame ends over (x, z).
  bike_sim_move(*bike, x - b.frame_position[0], dy + lift, z - b.frame_position[2]);
  rig.bikes.push_back(std::move(bike));
  // The pointer stays valid while rig.bikes owns the bike, that is, until bike_rig_close.
  return rig.bikes.back().get();
}

BikeStepContext bike_rig_context(BikeRig& rig) {
  BikeStepContext ctx;
  ctx.physics = &rig.physics;
  ctx.terrain = &rig.terrain;
  ctx.surfaces = &rig.surfaces;
  ctx.tic = rig.tic;
  // A start tic of 0 makes the 256-tic check in bike_rig_tic count from the rig's first tic.
  ctx.start_tic = 0;
  ctx.knockout = rig.knockout;
  ctx.assists = rig.hooks;
  return ctx;
}

namespace {

// The rider's balance, as far as the rig needs it: a roll torque that rights
// the frame and a steering torque that holds the fork straight.
void balance(BikeSim& s) {
  // The roll torque about the frame's local z axis grows with lean and local roll rate and scales
  // with total mass. At a lean of 0.1 with no roll rate and a mass of 100, it is −4000. The
  // steering term works the same way on the hinge angle and its rate.
  dBodyID frame = s.body[BIKE_FRAME];
  double lean = bike_sim_lean_angle(s);
  const dReal* w = dBodyGetAngularVel(frame);
  dVector3 local;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
  double mass = s.params.total_mass;
  dBodyAddRelTorque(frame, 0, 0, -(400 * lean + 60 * local[2]) * mass);
  dJointID head = s.joint[BIKE_STEERING_HEAD];
  dJointAddHingeTorque(head, -(200 * dJointGetHingeAngle(head) + 10 * dJointGetHingeAngleRate(head)));
}

}  // namespace

void bike_rig_tic(BikeRig& rig) {
  BikeStepContext ctx = bike_rig_context(rig);
  // Contacts are made before the world step and cleared just after it, so each tic starts with
  // none.
  for (auto& b : rig.bikes) bike_terrain_pass(*b, ctx);
  for (size_t i = 0; i < rig.bikes.size(); ++i)
    for (size_t k = i + 1; k < rig.bikes.size(); ++k) bike_rider_collision(*rig.bikes[i], *rig.bikes[k], ctx);
  dWorldStep(rig.physics.world, ctx.h);
  physics_contacts_clear(rig.physics);
  for (auto& p : rig.bikes) {
    BikeSim& s = *p;
    if (rig.assists) {
      bike_physics_step(s, ctx);
      continue;
    }
    // After 256 tics, a bike moving slower than 5 is marked spoiled.
    if (ctx.tic > ctx.start_tic + 256 && bike_sim_speed(s) < 5) s.spoiled = true;
    s.hold_timer = crash_hold_step(s.hold_timer);
    bike_crash_detect(s, ctx);
    bike_crashed_step(s, ctx);
    bike_rider_spring_step(s, ctx);
    bike_suspension_step(s);
    if (rig.balance) balance(s);
    bike_drivetrain_step(s, ctx);
    bike_joint_balance(s, ctx);
    bike_feet_step(s, ctx);
    bike_store_rider_velocity(s, ctx.tic);
  }
  rig.tic += 1;
}

bool bike_rig_broken(const BikeSim& s) {
  // Position, linear velocity and angular velocity of every body are checked, and then the engine
  // speed.
  for (dBodyID b : s.body) {
    const dReal* p = dBodyGetPosition(b);
    const dReal* v = dBodyGetLinearVel(b);
    const dReal* w = dBodyGetAngularVel(b);
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p[i]) || !std::isfinite(v[i]) || !std::isfinite(w[i])) return true;
  }
  return !std::isfinite(s.drive.engine_speed);
}

double bike_rig_max_body_speed(const BikeSim& s) {
  double m = 0;
  for (dBodyID b : s.body) {
    const dReal* v = dBodyGetLinearVel(b);
    m = std::max(m, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  }
  return m;
}
