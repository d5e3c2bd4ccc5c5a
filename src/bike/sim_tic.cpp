// One simulation tic for the whole race, in its fixed order, and what
// belongs to the race-wide tic state: the slots, the start, the gate drop,
// the scenery grid, roost and the suspension graph.
#include "bike/sim_tic.h"

#include <algorithm>
#include <cmath>

#include "bike/bike_spec.h"
#include "bike/physics_world.h"
#include "bike/shape_cache.h"
#include "platform/messages.h"
#include "track/gates.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

constexpr double GATE_TURN = 0.5890486225480862;  // a raised gate's turn, 3 pi / 16
constexpr float GATE_NO_TURN = 3.25f;             // objects turned this far or more are not turned
constexpr double NEAR_OBJECTS = 6;                // ft around a rider's frame
constexpr int GATE_TEST_TICS = 10 * TICS_PER_SECOND;          // the gates are watched for 10 s after the drop

// Hooks are optional; a null one is skipped.
void call(void (*hook)(void*), void* context) {
  if (hook) hook(context);
}

// A scenery object's shape and position, when it has a shape.
bool object_shape(const SimWorld& w, int index, const Shape*& shape, double position[3]) {
  const SceneryObject& o = w.scenery->objects[size_t(index)];
  shape = o.shape && w.shapes ? shape_cache_get(*w.shapes, o.shape) : nullptr;
  // Objects with no shape, no shape cache, or a shape with no spheres take no contact, and callers
  // skip them on false.
  if (!shape || shape->spheres.empty()) return false;
  position[0] = o.x, position[1] = o.y, position[2] = o.z;
  return true;
}

// A scenery object's row-major rotation. Start gates turn with their opening.
void object_rotation(const SimWorld& w, int index, double rotation[9]) {
  const SceneryObject& o = w.scenery->objects[size_t(index)];
  for (int i = 0; i < 9; ++i) rotation[i] = o.orientation[i];
  if (w.gates) {
    for (size_t g = 0; g < w.gates->starting_gates.size(); ++g) {
      if (w.gates->starting_gates[g].object != index) continue;
      double turn = sim_gate_turn(w, int(g));
      // A closed gate (turn 0) keeps its stored orientation. Only the first gate naming this
      // object is applied.
      if (turn == 0) break;
      // Turned about the object's own x axis (its hinge line).
      double c = std::cos(turn), s = std::sin(turn);
      double r[9];
      // Turning about x leaves each row's first entry as it is and rotates the other two. A row
      // (m0, m1, m2) becomes (m0, m1·c + m2·s, −m1·s + m2·c).
      for (int row = 0; row < 3; ++row) {
        const float* m = o.orientation + 3 * row;
        r[3 * row + 0] = m[0];
        r[3 * row + 1] = m[1] * c + m[2] * s;
        r[3 * row + 2] = -m[1] * s + m[2] * c;
      }
      for (int i = 0; i < 9; ++i) rotation[i] = r[i];
      break;
    }
  }
}

// A rider against a fixed object: its turn is only worked out once the
// bounds meet. Any touch stamps the object.
void object_contact(SimWorld& w, BikeSim& bike, int index, const BikeStepContext& ctx) {
  const Shape* shape;
  double at[3], rot[9];
  // The cheap bound test comes first, so the rotation is only built for objects the rider is near.
  if (!object_shape(w, index, shape, at) || !bike_object_near(bike, *shape, at, ctx)) return;
  object_rotation(w, index, rot);
  // gate_drop reads this stamp later in the same sim_tic, before the tic count advances, to stop
  // that gate's fall.
  if (bike_object_collision(bike, *shape, at, rot, ctx)) w.scenery->objects[size_t(index)].last_touch = int(w.tic);
}

// The rider against the fixed objects near him; each touch stamps the object.
void object_contacts(SimWorld& w, BikeSim& bike, const BikeStepContext& ctx) {
  if (!w.scenery) return;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  // The grid is over x and z, so the frame's x (p[0]) and z (p[2]) are used. The scratch list is
  // refilled on every call.
  sim_nearby_objects_into(w, p[0], p[2], w.scratch.nearby);
  for (int index : w.scratch.nearby) object_contact(w, bike, index, ctx);
}

// A remote rider against the start gates' objects: touching one stops its fall.
void gate_contacts(SimWorld& w, BikeSim& bike, const BikeStepContext& ctx) {
  // Gates are only tested in the window from start_tic up to GATE_TEST_TICS later. gate_drop's own
  // window starts remote_delay tics later than this one.
  if (!w.scenery || !w.gates || w.tic < w.start_tic || w.tic >= w.start_tic + GATE_TEST_TICS) return;
  for (const StartGate& g : w.gates->starting_gates) {
    if (g.object < 0 || size_t(g.object) >= w.scenery->objects.size()) continue;
    object_contact(w, bike, g.object, ctx);
  }
}

// Orders riders by frame speed, slowest first; riders of equal speed keep
// their order in the list. Each speed is read once.
void sort_by_speed(std::vector<BikeSim*>& list, std::vector<SimSpeedOrder>& order) {
  order.clear();
  // Each speed is read once into order, so the comparator never calls bike_sim_speed.
  for (size_t i = 0; i < list.size(); ++i) order.push_back(SimSpeedOrder{bike_sim_speed(*list[i]), int(i), list[i]});
  std::sort(order.begin(), order.end(), [](const SimSpeedOrder& a, const SimSpeedOrder& b) {
    // Ties fall back to list position, which gives the same result as a stable sort.
    return a.speed < b.speed || (!(b.speed < a.speed) && a.index < b.index);
  });
  for (size_t i = 0; i < list.size(); ++i) list[i] = order[i].bike;
}

// Riders that touch each other, slowest first, every pair once. Only pairs
// whose bounding spheres overlap can touch: they are found by sweeping
// along x over the riders' bounds and then taken in the order of the list.
void rider_collisions(SimWorld& w, std::vector<BikeSim*>& list, const BikeStepContext& ctx) {
  sort_by_speed(list, w.scratch.order);
  std::vector<SimSweep>& sweep = w.scratch.sweep;
  std::vector<SimPair>& pairs = w.scratch.pairs;
  sweep.clear();
  pairs.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const BikeSim& b = *list[i];
    // For example, a bound radius of 2 gives a reach of 2.003.
    double reach = b.bound_radius * 1.001 + 0.001;  // wider than the bound test's own margin
    double lo = b.bound_centre[0] - reach, hi = b.bound_centre[0] + reach;
    // A rider whose bounds are not finite never enters the sweep, so it takes no rider contact.
    if (std::isfinite(lo) && std::isfinite(hi)) sweep.push_back(SimSweep{lo, hi, int(i)});
  }
  std::sort(sweep.begin(), sweep.end(), [](const SimSweep& a, const SimSweep& b) {
    return a.lo < b.lo || (!(b.lo < a.lo) && a.index < b.index);
  });
  for (size_t a = 0; a < sweep.size(); ++a)
    for (size_t b = a + 1; b < sweep.size() && sweep[b].lo <= sweep[a].hi; ++b) {
      int i = sweep[a].index, k = sweep[b].index;
      // Each pair is stored as (smaller, larger) list index. Both indices refer to the
      // speed-sorted list.
      if (bike_riders_near(*list[size_t(i)], *list[size_t(k)])) pairs.push_back(SimPair{std::min(i, k), std::max(i, k)});
    }
  // Sorting by first index, then second, resolves collisions in list order, slowest rider first,
  // whatever order the sweep found them in.
  std::sort(pairs.begin(), pairs.end(),
            [](const SimPair& a, const SimPair& b) { return a.first < b.first || (a.first == b.first && a.second < b.second); });
  for (const SimPair& p : pairs) bike_rider_collision(*list[size_t(p.first)], *list[size_t(p.second)], ctx);
}

void place_remote_riders(SimWorld& w) {
  // The compact space is worked out once and shared by every remote rider placed this tic.
  CompactSpace space = compact_space(w.terrain);
  for (SimSlot& slot : w.slots)
    if (slot.bike && slot.kind == SIM_REMOTE)
      state_history_place(slot.history, *slot.bike, w.tic, w.remote_delay, w.demo_version4, space);
}

void contacts_offline(SimWorld& w, const BikeStepContext& ctx) {
  std::vector<BikeSim*>& list = w.scratch.riders;
  list.clear();
  for (SimSlot& slot : w.slots) {
    if (!slot.bike) continue;
    // Offline, remote riders take only gate contacts. All other riders take terrain, object and
    // rider contacts.
    if (slot.kind == SIM_REMOTE) {
      gate_contacts(w, *slot.bike, ctx);
      continue;
    }
    bike_terrain_pass(*slot.bike, ctx);
    object_contacts(w, *slot.bike, ctx);
    list.push_back(slot.bike.get());
  }
  rider_collisions(w, list, ctx);
}

void contacts_connected(SimWorld& w, const BikeStepContext& ctx) {
  std::vector<BikeSim*>& others = w.scratch.riders;
  others.clear();
  for (size_t i = 0; i < w.slots.size(); ++i) {
    SimSlot& slot = w.slots[i];
    if (!slot.bike || slot.kind != SIM_REMOTE) continue;
    // The included hook can leave a remote rider out of all contact with the own rider.
    if (w.hooks.included && !w.hooks.included(w.hooks.context, int(i))) continue;
    gate_contacts(w, *slot.bike, ctx);
    others.push_back(slot.bike.get());
  }
  // The remote riders' gate contacts above still happen when there is no valid own rider.
  if (w.own_slot < 0 || w.own_slot >= SIM_SLOTS || !w.slots[size_t(w.own_slot)].bike) return;
  BikeSim& own = *w.slots[size_t(w.own_slot)].bike;
  bike_terrain_pass(own, ctx);
  object_contacts(w, own, ctx);
  sort_by_speed(others, w.scratch.order);
  for (BikeSim* other : others) {
    if (!bike_rider_collision(own, *other, ctx)) continue;
    // A remote rider that is hit is simulated with forces for a while.
    if (other->interaction_timer == 0)
      bike_sim_set_interaction(*other, 1);
    else if (other->interaction_timer < 0.25)
      bike_sim_set_interaction(*other, 0.25);
    if (other->interaction_timer > 0.25) bike_terrain_pass(*other, ctx);
  }
}

bool roost_sink(void* context, const TyreRoostParticle& p) {
  SimWorld& w = *static_cast<SimWorld*>(context);
  // A particle with no kind is refused.
  return p.kind && roost_emit(w.roost, w.scenery, p.position, p.velocity, *p.kind);
}

void wheels_and_roost(SimWorld& w, const BikeStepContext& ctx) {
  std::vector<int>& occupied = w.scratch.occupied;
  occupied.clear();
  for (int i = 0; i < SIM_SLOTS; ++i)
    if (w.slots[size_t(i)].bike) occupied.push_back(i);
  if (occupied.empty()) return;
  const SurfaceTable& surfaces = surfaces_or_empty(w.surfaces);
  TyreRoostSink sink{&w, roost_sink};
  // The starting rider rotates with the tic. The double modulo keeps the result non-negative even
  // for a negative tic. For example, with 3 occupied slots at tic 4, first is 1, so the order is
  // occupied[1], occupied[2], occupied[0].
  size_t first = size_t(((w.tic % int64_t(occupied.size())) + int64_t(occupied.size())) % int64_t(occupied.size()));
  for (size_t n = 0; n < occupied.size(); ++n) {
    BikeSim& bike = *w.slots[size_t(occupied[(first + n) % occupied.size()])].bike;
    for (int wheel = 0; wheel < 2; ++wheel) {
      // Bikes that bike_sim_simulated reports false get their wheel contacts refreshed here before
      // roost reads them.
      if (!bike_sim_simulated(bike)) bike_wheel_contact_refresh(bike, wheel, ctx);
      // Only wheels in the ground spray roost. The negated test also skips a NaN depth.
      if (w.roost_frequency <= 0 || !(bike.wheel[wheel].depth > 0)) continue;
      int budget = tyre_roost_budget(w.roost_frequency, w.random);
      if (budget <= 0) continue;
      const WheelContact& c = bike.wheel[wheel];
      TyreRoostWheel rw;
      dVector3 axle;
      // The axle is the wheel body's x axis expressed in world coordinates.
      dBodyVectorToWorld(c.body, 1, 0, 0, axle);
      const dReal* centre = dBodyGetPosition(c.body);
      const dReal* v = dBodyGetLinearVel(c.body);
      const dReal* spin = dBodyGetAngularVel(c.body);
      rw.wheel = TyreWheel{{centre[0], centre[1], centre[2]}, {axle[0], axle[1], axle[2]}, c.R, c.r};
      rw.motion = TyreMotion{{v[0], v[1], v[2]}, {spin[0], spin[1], spin[2]}};
      rw.contact.point = c.point;
      rw.contact.normal = c.normal;
      rw.contact.depth = c.depth;
      rw.contact_velocity = c.velocity;
      rw.max_spray_angle = wheel == 0 ? TYRE_FRONT_SPRAY_ANGLE : TYRE_REAR_SPRAY_ANGLE;
      tyre_roost_emit(rw, surfaces_get(surfaces, c.surface), budget, uint32_t(w.tic), ctx.h, w.random, sink);
    }
  }
}

void false_start(SimWorld& w, BikeSim& bike) {
  // While a hold is running, it counts down one per call and pins brakes on, throttle and clutch
  // at 0, and dab on. Movement is not checked again during this time.
  if (w.false_start_hold > 0) {
    w.false_start_hold -= 1;
    bike.drive.front_brake = bike.drive.rear_brake = 1;
    bike.drive.throttle = 0;
    bike.drive.clutch = 0;
    bike.controls.dab = 1;
    bike.controls.back_up = 0;
    bike.player.front_brake = bike.player.rear_brake = 1;
    bike.player.dab = 1;
    return;
  }
  if (w.tic >= w.start_tic) return;
  bike.controls.dab = 1;
  bike.player.dab = 1;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  double dx = p[0] - w.start_position[0], dy = p[1] - w.start_position[1], dz = p[2] - w.start_position[2];
  // A squared distance of 9 means the frame has moved 3 ft or more from start_position before the
  // start.
  if (dx * dx + dy * dy + dz * dz >= 9) {
    // The hold covers the tics from now to 15 s after start_tic. The rider is therefore held until
    // start_tic + 15 s, however early he moved.
    w.false_start_hold = w.start_tic + 15 * TICS_PER_SECOND - w.tic;
    message_post("15 second false start penalty");
  }
}

void riders_step(SimWorld& w, const BikeStepContext& ctx) {
  for (size_t i = 0; i < w.slots.size(); ++i) {
    SimSlot& slot = w.slots[i];
    if (!slot.bike) continue;
    BikeSim& bike = *slot.bike;
    if (slot.kind == SIM_ROBOT && w.hooks.autopilot) w.hooks.autopilot(w.hooks.context, int(i), bike);
    if (slot.kind == SIM_REMOTE && w.connected && bike.interaction_timer > 0) {
      double was = bike.interaction_timer;
      // The timer counts down by h and stops at 0. bike_sim_set_interaction is called only when
      // the timer crosses 0.25; otherwise the value is stored directly.
      double now = std::max(0.0, was - ctx.h);
      if ((was > 0.25) != (now > 0.25))
        bike_sim_set_interaction(bike, now);
      else
        bike.interaction_timer = now;
    }
    // The false-start check applies only to the own local rider in a connected race.
    if (slot.kind == SIM_LOCAL && w.connected && int(i) == w.own_slot) false_start(w, bike);
    bike_physics_step(bike, ctx);
    // Offline every rider's line is recorded; connected, only local riders' lines are.
    if ((!w.connected || slot.kind == SIM_LOCAL) && w.hooks.line_recorder)
      w.hooks.line_recorder(w.hooks.context, int(i), bike);
  }
}

void erosion(SimWorld& w) {
  // There is no erosion at level 0 or below, without a hook, or while spectating a connected race.
  // Remote riders never erode.
  if (w.erosion_level <= 0 || !w.hooks.erosion || (w.connected && w.spectating)) return;
  for (size_t i = 0; i < w.slots.size(); ++i) {
    SimSlot& slot = w.slots[i];
    if (!slot.bike || slot.kind == SIM_REMOTE) continue;
    for (int wheel = 0; wheel < 2; ++wheel) w.hooks.erosion(w.hooks.context, int(i), *slot.bike, wheel);
  }
}

void gate_drop(SimWorld& w, double h) {
  if (!w.gates) return;
  // There is one drop entry per gate, kept in the same order as starting_gates.
  w.gate_drop.resize(w.gates->starting_gates.size());
  int64_t start = w.start_tic + w.remote_delay;
  // Before the start (plus remote_delay), every entry is reset to its defaults.
  if (w.tic < start) {
    for (SimGateDrop& d : w.gate_drop) d = SimGateDrop{};
    return;
  }
  // After the test window, the entries stay as they were last left.
  if (w.tic >= start + GATE_TEST_TICS) return;
  for (size_t g = 0; g < w.gate_drop.size(); ++g) {
    SimGateDrop& d = w.gate_drop[g];
    int object = w.gates->starting_gates[g].object;
    bool touched = w.scenery && object >= 0 && size_t(object) < w.scenery->objects.size() &&
                   w.scenery->objects[size_t(object)].last_touch == int(w.tic);
    // A touch this tic stops the fall, but the opening keeps its current value.
    if (touched) {
      d.speed = 0;
      continue;
    }
    // Speed grows by 32 per second each second, capped at 8, and the opening falls by speed·h to a
    // floor of 0. From rest, the cap is reached after 0.25 s of untouched fall.
    d.speed = float(std::min(d.speed + 32 * h, 8.0));
    d.opening = float(std::max(d.opening - d.speed * h, 0.0));
  }
}

void graph_sample(SimWorld& w) {
  SimSuspensionGraph& g = w.graph;
  // While the graph is hidden, the index is parked at SIM_GRAPH_SAMPLES. When it is shown again,
  // the rings are zeroed and sampling restarts at 0.
  if (!g.shown) {
    g.index = SIM_GRAPH_SAMPLES;
    return;
  }
  if (g.index >= SIM_GRAPH_SAMPLES) {
    for (auto& ring : g.fork) std::fill(std::begin(ring), std::end(ring), 0.0f);
    for (auto& ring : g.shock) std::fill(std::begin(ring), std::end(ring), 0.0f);
    g.index = 0;
  }
  // With no bike in the graphed slot, no sample is taken, though the reset above still happens.
  if (g.slot < 0 || g.slot >= SIM_SLOTS || !w.slots[size_t(g.slot)].bike) return;
  BikeSuspensionSample s = bike_sim_suspension_sample(*w.slots[size_t(g.slot)].bike);
  g.fork[0][g.index] = float(s.fork_position);
  g.fork[1][g.index] = float(s.fork_speed);
  g.fork[2][g.index] = float(s.fork_share);
  g.shock[0][g.index] = float(s.shock_position);
  g.shock[1][g.index] = float(s.shock_speed);
  g.shock[2][g.index] = float(s.shock_share);
  // The index wraps, so the rings hold the latest SIM_GRAPH_SAMPLES samples.
  g.index = (g.index + 1) % SIM_GRAPH_SAMPLES;
}

}  // namespace

void sim_world_clear(SimWorld& w) {
  for (int i = 0; i < SIM_SLOTS; ++i) sim_slot_remove(w, i);
  roost_pool_reset(w.roost, w.scenery);
  for (auto& cell : w.grid) cell.clear();
  w.gate_drop.clear();
  w.tic = 0;
  w.start_tic = 0;
  w.false_start_hold = 0;
  // Parking the index makes the next shown sample start from zeroed rings.
  w.graph.index = SIM_GRAPH_SAMPLES;
}

BikeSim* sim_slot_add(SimWorld& w, int slot, int catalogue_index, int kind, bool first_person) {
  if (slot < 0 || slot >= SIM_SLOTS || !w.physics) return nullptr;
  // The old bike is removed first. If the build fails, the slot stays empty and null is returned.
  sim_slot_remove(w, slot);
  auto bike = std::make_unique<BikeSim>();
  if (!bike_sim_build(*bike, *w.physics, w.shapes, catalogue_index, slot, first_person)) return nullptr;
  SimSlot& s = w.slots[size_t(slot)];
  s.bike = std::move(bike);
  s.kind = kind;
  state_history_clear(s.history);
  return s.bike.get();
}

void sim_remote_tuning(BikeSim& b) {
  bike_sim_set_interaction(b, 0);
  b.params.roll_damping = 100;
  b.params.full_lock_speed = 5;
  b.params.restricted_lock_speed = 50;
  b.params.restricted_lock = 0.04363323;
}

void sim_slot_remove(SimWorld& w, int slot) {
  if (slot < 0 || slot >= SIM_SLOTS) return;
  SimSlot& s = w.slots[size_t(slot)];
  // The bike is destroyed through bike_sim_destroy before its owner is released, and its history
  // is cleared either way.
  if (s.bike) bike_sim_destroy(*s.bike);
  s.bike.reset();
  state_history_clear(s.history);
}

std::vector<int> sim_occupied(const SimWorld& w) {
  std::vector<int> out;
  for (int i = 0; i < SIM_SLOTS; ++i)
    if (w.slots[size_t(i)].bike) out.push_back(i);
  return out;
}

BikeStepContext sim_step_context(SimWorld& w) {
  BikeStepContext ctx;
  ctx.physics = w.physics;
  ctx.terrain = w.terrain;
  ctx.surfaces = w.surfaces;
  ctx.tic = w.tic;
  ctx.start_tic = w.start_tic;
  ctx.knockout = w.knockout;
  ctx.assists = &w.assists;
  return ctx;
}

void sim_race_start(SimWorld& w) {
  w.tic = 0;
  w.false_start_hold = 0;
  for (size_t i = 0; i < w.slots.size(); ++i) {
    SimSlot& s = w.slots[i];
    if (!s.bike) continue;
    BikeSim& b = *s.bike;
    // Remote riders get the remote tuning with interaction 0; every other rider starts with
    // interaction 1.
    if (s.kind == SIM_REMOTE) {
      sim_remote_tuning(b);
    } else {
      bike_sim_set_interaction(b, 1);
    }
    // The start position comes from the own local rider. With own_slot < 0, each local rider
    // overwrites it in turn, so the last one wins.
    if (s.kind == SIM_LOCAL && (w.own_slot < 0 || int(i) == w.own_slot)) {
      const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
      for (int k = 0; k < 3; ++k) w.start_position[k] = p[k];
    }
  }
  // There is one fresh drop entry per gate, or none when there are no gates.
  w.gate_drop.assign(w.gates ? w.gates->starting_gates.size() : 0, SimGateDrop{});
  sim_scenery_grid_build(w);
  roost_pool_reset(w.roost, w.scenery);
  w.graph.index = SIM_GRAPH_SAMPLES;
}

int sim_grid_cell(float coordinate, float terrain_size) {
  // A size that is zero, negative or NaN maps every coordinate to cell 0.
  if (!(terrain_size > 0)) return 0;
  // cell = floor((coordinate / size − 1/8) · 32/3), clamped to the grid. For example, with size
  // 1024, coordinate 128 gives cell 0, and 512 gives (0.5 − 0.125) · 32/3 = 4.
  double c = std::floor((double(coordinate) / terrain_size - 1.0 / 8) * 32.0 / 3);
  if (!(c >= 0)) return 0;  // also NaN
  return c > SIM_SCENERY_GRID - 1 ? SIM_SCENERY_GRID - 1 : int(c);
}

void sim_scenery_grid_build(SimWorld& w) {
  for (auto& cell : w.grid) cell.clear();
  if (!w.scenery || !w.terrain) return;
  float size = w.terrain->extent;
  for (size_t i = 0; i < w.scenery->objects.size(); ++i) {
    const SceneryObject& o = w.scenery->objects[i];
    const Shape* shape = o.shape && w.shapes ? shape_cache_get(*w.shapes, o.shape) : nullptr;
    if (!shape || shape->spheres.empty()) continue;
    float r = shape->bound_radius;
    // An object goes into every cell its bound square touches, counting both end cells, so one
    // object can sit in several cells.
    int x0 = sim_grid_cell(o.x - r, size), x1 = sim_grid_cell(o.x + r, size);
    int z0 = sim_grid_cell(o.z - r, size), z1 = sim_grid_cell(o.z + r, size);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) w.grid[size_t(z * SIM_SCENERY_GRID + x)].push_back(int(i));
  }
}

std::vector<int> sim_nearby_objects(const SimWorld& w, double x, double z) {
  std::vector<int> out;
  sim_nearby_objects_into(w, x, z, out);
  return out;
}

void sim_nearby_objects_into(const SimWorld& w, double x, double z, std::vector<int>& out) {
  out.clear();
  if (!w.terrain) return;
  float size = w.terrain->extent;
  // The query square reaches NEAR_OBJECTS feet each way from the point.
  int x0 = sim_grid_cell(float(x - NEAR_OBJECTS), size), x1 = sim_grid_cell(float(x + NEAR_OBJECTS), size);
  int z0 = sim_grid_cell(float(z - NEAR_OBJECTS), size), z1 = sim_grid_cell(float(z + NEAR_OBJECTS), size);
  for (int cz = z0; cz <= z1; ++cz)
    for (int cx = x0; cx <= x1; ++cx) {
      const std::vector<int>& cell = w.grid[size_t(cz * SIM_SCENERY_GRID + cx)];
      out.insert(out.end(), cell.begin(), cell.end());
    }
  // Sorting and removing duplicates gives each object once, in ascending index, even when it sits
  // in several of the scanned cells.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void sim_tic(SimWorld& w) {
  // Without a physics world, nothing happens and the tic does not advance.
  if (!w.physics || !w.physics->world) return;
  BikeStepContext ctx = sim_step_context(w);
  call(w.hooks.script_tic, w.hooks.context);
  // Remote riders are placed and every bike's parts are set before contacts, so contacts see this
  // tic's positions.
  place_remote_riders(w);
  for (SimSlot& slot : w.slots)
    if (slot.bike) bike_place_parts(*slot.bike, w.tic);
  if (w.connected)
    contacts_connected(w, ctx);
  else
    contacts_offline(w, ctx);
  wheels_and_roost(w, ctx);
  // The world steps only after all contacts and roost for this tic are in place. Its contacts are
  // cleared straight after.
  dWorldStep(w.physics->world, ctx.h);
  w.steps += 1;
  physics_contacts_clear(*w.physics);
  erosion(w);
  riders_step(w, ctx);
  roost_move(w.roost, w.scenery, w.terrain, ctx.h);
  gate_drop(w, ctx.h);
  int64_t old = w.tic;
  w.tic += 1;
  // For a connected race, the results hook runs once every 512 tics, on tics 510, 1022 and so on.
  if (w.connected && old % 512 == 510) call(w.hooks.results, w.hooks.context);
  call(w.hooks.demo_record, w.hooks.context);
  call(w.hooks.demo_read, w.hooks.context);
  call(w.hooks.time_trial, w.hooks.context);
  graph_sample(w);
}

void sim_skip(SimWorld& w, double seconds) {
  if (!std::isfinite(seconds)) return;
  // The target is rounded to whole tics and clamped at 0. A target equal to the current tic takes
  // the forward branch and runs no tic.
  int64_t target = w.tic + int64_t(std::llround(seconds * TICS_PER_SECOND));
  if (target < 0) target = 0;
  if (target >= w.tic) {
    int roost = w.roost_frequency;
    // Roost is turned off while tics are replayed, then restored.
    w.roost_frequency = 0;
    while (w.tic < target) sim_tic(w);
    w.roost_frequency = roost;
    return;
  }
  // Going back, crossings are cut at the target and histories are cleared before one tic runs at
  // the new time.
  if (w.hooks.cut_crossings) w.hooks.cut_crossings(w.hooks.context, target);
  for (SimSlot& s : w.slots) state_history_clear(s.history);
  w.tic = target;
  sim_tic(w);
}

bool sim_hidden(const SimWorld& w, int slot) {
  if (slot < 0 || slot >= SIM_SLOTS) return true;
  const SimSlot& s = w.slots[size_t(slot)];
  if (!s.bike) return true;
  // While spectating a connected race, a local rider is shown only in the viewed slot.
  if (s.kind == SIM_LOCAL && w.connected && w.spectating) return slot != w.viewed_slot;
  if (s.kind != SIM_REMOTE) return false;
  // A remote rider is hidden by its delayed history, or in a connected race when the included hook
  // leaves it out.
  if (state_history_hidden(s.history, w.tic, w.remote_delay)) return true;
  if (w.connected && w.hooks.included && !w.hooks.included(w.hooks.context, slot)) return true;
  return false;
}

double sim_gate_turn(const SimWorld& w, int gate) {
  if (!w.gates || gate < 0 || size_t(gate) >= w.gates->starting_gates.size()) return 0;
  const StartGate& g = w.gates->starting_gates[size_t(gate)];
  // An object turned by GATE_NO_TURN or more never turns with its gate.
  if (w.scenery && g.object >= 0 && size_t(g.object) < w.scenery->objects.size() &&
      w.scenery->objects[size_t(g.object)].angle >= GATE_NO_TURN)
    return 0;
  // A gate with no drop entry yet turns as if fully open, opening 1.0.
  double opening = size_t(gate) < w.gate_drop.size() ? w.gate_drop[size_t(gate)].opening : 1.0;
  return opening * GATE_TURN;
}

SimGridPlace sim_grid_place(const GateSet* gates, float terrain_size, int slot) {
  size_t g = gates ? gates->starting_gates.size() : 0;
  // With no gates, riders line up 5 ft apart along x from the terrain's centre.
  if (g == 0) return SimGridPlace{terrain_size / 2.0 + 5.0 * slot, terrain_size / 2.0, 0};
  // slot % g picks the gate and slot / g the row, and each row stands 10 ft further along the
  // heading. For example, with 4 gates, slot 5 uses gate 1, row 1, 10.625 ft from that gate's
  // position.
  const StartGate& gate = gates->starting_gates[size_t(slot) % g];
  double row = double(size_t(slot) / g);
  double h = gate.heading;
  return SimGridPlace{gate.position[0] + std::sin(h) * (row + 0.0625) * 10,
                      gate.position[2] + std::cos(h) * (row + 0.0625) * 10, h};
}

namespace {

// Whether any wheel or shaped part of a bike is in the ground.
bool touches_ground(const BikeSim& b, const Terrain& terrain) {
  for (int w = 0; w < 2; ++w) {
    const WheelContact& c = b.wheel[w];
    dVector3 axle;
    dBodyVectorToWorld(c.body, 1, 0, 0, axle);
    const dReal* p = dBodyGetPosition(c.body);
    TyreWheel wheel{{p[0], p[1], p[2]}, {axle[0], axle[1], axle[2]}, c.R, c.r};
    TyreContact contact;
    // Any wheel contact counts, while a body sphere needs a depth over 0.
    if (tyre_wheel_contact(terrain, wheel, contact)) return true;
  }
  for (int k = 0; k < BIKE_BODY_COUNT; ++k) {
    const Shape* shape = b.shape[k];
    if (!shape) continue;
    for (const ShapeSphere& q : shape->spheres) {
      dVector3 c;
      dBodyGetRelPointPos(b.body[k], q.x, q.y, q.z, c);
      TerrainContact tc;
      if (terrain_sphere_contact(terrain, TerrainVec{float(c[0]), float(c[1]), float(c[2])}, q.radius, tc) &&
          tc.depth > 0)
        return true;
    }
  }
  return false;
}

}  // namespace

void sim_lift_riders(SimWorld& w) {
  for (SimSlot& s : w.slots) {
    BikeSim* b = s.bike.get();
    if (!b) continue;
    // The rider is raised 0.125 ft, then stepped up 0.25 ft while any part touches, up to 400
    // steps, then lowered 0.125 ft. A rider that never touches ends where it started.
    bike_sim_move(*b, 0, 0.125, 0);
    if (w.terrain)
      for (int step = 0; step < 400 && touches_ground(*b, *w.terrain); ++step) bike_sim_move(*b, 0, 0.25, 0);
    bike_sim_move(*b, 0, -0.125, 0);
    bike_parts_moved(*b);
  }
  // Contacts built before the lift are cleared once after all riders have moved.
  if (w.physics) physics_contacts_clear(*w.physics);
}

void sim_place_rider(const Terrain* terrain, BikeSim& b, const SimGridPlace& place) {
  // A bike without a model, or a place that is not finite, is left as it is.
  if (!b.model || !std::isfinite(place.x) || !std::isfinite(place.z) || !std::isfinite(place.heading)) return;
  const double up[3] = {0, 1, 0};
  const BikeSpec& s = *b.model;
  bike_sim_turn(b, up, place.heading);
  const dReal* f = dBodyGetPosition(b.body[BIKE_FRAME]);
  double ground = 0;
  if (terrain && terrain->size > 0) {
    // Ground height is read at the terrain sample nearest to the place, with indices rounded from
    // position times inv_spacing.
    int i = int(std::lround(place.x * terrain->inv_spacing));
    int k = int(std::lround(place.z * terrain->inv_spacing));
    ground = terrain_sample(*terrain, i, k);
  }
  // The frame is moved to the place, with its height set to the ground plus the spec's frame
  // height.
  bike_sim_move(b, place.x - f[0], ground + s.frame_position[1] - f[1], place.z - f[2]);
  if (!terrain) return;
  // From there, the rider is stepped up 0.25 ft while any part touches, up to 400 steps.
  for (int step = 0; step < 400 && touches_ground(b, *terrain); ++step) bike_sim_move(b, 0, 0.25, 0);
}
