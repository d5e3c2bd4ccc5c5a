// The contacts of one rider for a tic: tyres and body shapes against the
// ground, against other riders and against fixed objects.
#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "bike/physics_world.h"
#include "bike/shape.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// The wheels meet other riders and objects as one sphere around the axle.
constexpr double WHEEL_SPHERE_MU = 1.0;
constexpr double WHEEL_SPHERE_KP = 2500;
constexpr double WHEEL_SPHERE_KD = 250;
// Largest spring force of one shape contact: kp × overlap is kept below this, lbf.
constexpr double SHAPE_SPRING_LIMIT = 2500;

TyreVec to_vec(const dReal* p) { return {p[0], p[1], p[2]}; }

TyreWheel wheel_of(const BikeSim& s, int w) {
  const WheelContact& c = s.wheel[w];
  dVector3 axle;
  dBodyVectorToWorld(c.body, 1, 0, 0, axle);
  return TyreWheel{to_vec(dBodyGetPosition(c.body)), to_vec(axle), c.R, c.r};
}

TyreMotion motion_of(dBodyID body) { return TyreMotion{to_vec(dBodyGetLinearVel(body)), to_vec(dBodyGetAngularVel(body))}; }

void make_contact(const BikeStepContext& ctx, dBodyID b1, dBodyID b2, const double pos[3], const double normal[3],
                  double depth, double mu, double kp, double kd, dJointFeedback* feedback) {
  SoftContact soft;
  if (!ctx.physics || !ctx.physics->contacts || !suspension_soft_contact(kp, kd, ctx.h, soft)) return;
  dContact c{};
  c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
  c.surface.mu = std::isinf(mu) ? dInfinity : mu;
  c.surface.soft_erp = soft.erp;
  c.surface.soft_cfm = soft.cfm;
  for (int i = 0; i < 3; ++i) c.geom.pos[i] = pos[i], c.geom.normal[i] = normal[i];
  c.geom.depth = depth;
  dJointID j = dJointCreateContact(ctx.physics->world, ctx.physics->contacts, &c);
  dJointAttach(j, b1, b2);
  if (feedback) dJointSetFeedback(j, feedback);
}

// Bounds are read from shapes whose radii were rounded to float: a little
// slack keeps every rejection on the safe side.
double slack(double reach) { return reach * (1 + 1e-6) + 1e-9; }

double distance2(const double a[3], const double b[3]) {
  double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Coordinate i of a shape sphere's centre in the world, for a body at c
// turned by r (3 x 4, row-major), as dBodyGetRelPointPos has it: the turned
// offset, then the position.
double world_coordinate(const dReal* c, const dReal* r, const ShapeSphere& q, int i) {
  return (r[4 * i] * q.x + r[4 * i + 1] * q.y + r[4 * i + 2] * q.z) + c[i];
}

// A part's spheres in the world, placed when first asked for after the
// part's bound was placed: most parts meet nothing in most tics.
const BikeSphere* part_spheres(BikeSim& s, BikePart& p) {
  BikeSphere* out = s.spheres.data() + p.first;
  if (p.placed) return out;
  p.placed = true;
  const Shape* shape = s.shape[p.body];
  const dReal* c = dBodyGetPosition(s.body[p.body]);
  const dReal* r = dBodyGetRotation(s.body[p.body]);
  for (int j = 0; j < p.count; ++j) {
    const ShapeSphere& q = shape->spheres[size_t(j)];
    BikeSphere& w = out[j];
    for (int i = 0; i < 3; ++i) w.c[i] = world_coordinate(c, r, q, i);
    w.radius = q.radius;
    w.mu = q.mu;
    w.kp = q.kp;
    w.kd = q.kd;
  }
  return out;
}

// Whether a sphere of a part not yet placed reaches down to the height
// `top`: its height alone, worked out as placing it does.
bool low_sphere(const BikeSim& s, const BikePart& p, double top) {
  const Shape* shape = s.shape[p.body];
  const dReal* c = dBodyGetPosition(s.body[p.body]);
  const dReal* r = dBodyGetRotation(s.body[p.body]);
  for (int j = 0; j < p.count; ++j) {
    const ShapeSphere& q = shape->spheres[size_t(j)];
    if (!(world_coordinate(c, r, q, 1) - q.radius > top)) return true;
  }
  return false;
}

// Spheres of one part (of a rider or a fixed object) for a contact test.
struct PartView {
  dBodyID body = nullptr;         // none: the static world
  uint32_t bit = 0;               // BIKE_PART_* bit
  const double* centre = nullptr; // bounding sphere
  double bound = 0;
  const BikeSphere* spheres = nullptr;  // none: asked of the owner once the bounds meet
  int count = 0;
  BikeSim* owner = nullptr;
  BikePart* part = nullptr;
};

PartView view_of(BikeSim& s, BikePart& p) {
  return PartView{s.body[p.body], p.bit, p.centre, p.bound, nullptr, p.count, &s, &p};
}

const BikeSphere* spheres_of(const PartView& v) { return v.spheres ? v.spheres : part_spheres(*v.owner, *v.part); }

dBodyID active(dBodyID b) { return b && dBodyIsEnabled(b) ? b : nullptr; }

// Every sphere pair of two parts that overlaps: a contact joint (or, when
// `direct`, the spring law as forces). True when any touched.
bool touch_parts(const PartView& a, const PartView& b, bool direct, const BikeStepContext& ctx) {
  double reach = slack(a.bound + b.bound);
  if (distance2(a.centre, b.centre) >= reach * reach) return false;
  bool touched = false;
  const BikeSphere* first = spheres_of(a);
  const BikeSphere* second = nullptr;
  for (int i = 0; i < a.count; ++i) {
    const BikeSphere& s1 = first[i];
    double near = slack(s1.radius + b.bound);
    if (distance2(s1.c, b.centre) >= near * near) continue;
    if (!second) second = spheres_of(b);
    for (int k = 0; k < b.count; ++k) {
      const BikeSphere& s2 = second[k];
      double d2 = distance2(s1.c, s2.c), sum = s1.radius + s2.radius;
      if (d2 >= sum * sum * (1 + 1e-12)) continue;
      double d = std::sqrt(d2);
      double e = sum - d;
      if (!(e > 0) || !(d > 1e-9)) continue;
      touched = true;
      double n[3], at[3];
      for (int j = 0; j < 3; ++j) {
        n[j] = (s1.c[j] - s2.c[j]) / d;  // pushes the first part away from the second
        at[j] = s1.c[j] - n[j] * (s1.radius - e / 2);
      }
      double mu = std::min(s1.mu, s2.mu), kd = std::min(s1.kd, s2.kd);
      double kp = std::min({double(s1.kp), double(s2.kp), SHAPE_SPRING_LIMIT / e});
      dBodyID b1 = active(a.body), b2 = active(b.body);
      if (!direct) {
        // A disabled body (a rider placed from states) stands in as the
        // static world, so the contact does not wake it.
        if (b1) {
          make_contact(ctx, b1, b2, at, n, e, mu, kp, kd, nullptr);
        } else if (b2) {
          const double turned[3] = {-n[0], -n[1], -n[2]};
          make_contact(ctx, b2, nullptr, at, turned, e, mu, kp, kd, nullptr);
        }
        continue;
      }
      dVector3 v1 = {0, 0, 0}, v2 = {0, 0, 0};
      if (a.body) dBodyGetPointVel(a.body, at[0], at[1], at[2], v1);
      if (b.body) dBodyGetPointVel(b.body, at[0], at[1], at[2], v2);
      double approach = (v2[0] - v1[0]) * n[0] + (v2[1] - v1[1]) * n[1] + (v2[2] - v1[2]) * n[2];
      double f = std::clamp(kp * e + kd * approach, -BIKE_DIRECT_CONTACT_LIMIT, BIKE_DIRECT_CONTACT_LIMIT);
      if (!std::isfinite(f)) continue;
      if (b1) dBodyAddForceAtPos(b1, f * n[0], f * n[1], f * n[2], at[0], at[1], at[2]);
      if (b2) dBodyAddForceAtPos(b2, -f * n[0], -f * n[1], -f * n[2], at[0], at[1], at[2]);
    }
  }
  return touched;
}

// The highest grid point of the cells under a part's bound (beyond the
// grid the edge heights go on): the triangles there lie between the grid
// points, so a sphere of the part whose lowest point is higher cannot touch
// the ground. +infinity when it cannot be told.
double ground_top(const Terrain& t, const BikePart& part) {
  if (t.size < 2 || !(t.spacing > 0)) return INFINITY;
  double reach = slack(part.bound);
  double inv = 1.0 / t.spacing;
  // Far beyond the grid the sphere query moves a centre in to just past the
  // edge: so does the part here, which keeps the cells it reads among these.
  auto in = [&](double w) { return std::clamp(w, -reach, double(t.extent) + reach); };
  double x = in(part.centre[0]), z = in(part.centre[2]);
  auto index = [&](double w) { return std::clamp(std::floor(w * inv), -1.0, double(t.size)); };
  double i0 = index(x - reach), i1 = index(x + reach) + 1;
  double k0 = index(z - reach), k1 = index(z + reach) + 1;
  if (!(i0 <= i1) || !(k0 <= k1)) return INFINITY;
  float top = -INFINITY;
  for (int k = int(k0); k <= int(k1); ++k)
    for (int i = int(i0); i <= int(i1); ++i) top = std::max(top, terrain_sample(t, i, k));
  return top;
}

void place_if_stale(BikeSim& s, const BikeStepContext& ctx) {
  if (s.placed_tic != ctx.tic) bike_place_parts(s, ctx.tic);
}

}  // namespace

bool bike_wheel_contact_refresh(BikeSim& s, int w, const BikeStepContext& ctx) {
  if (!s.model || w < 0 || w > 1) return false;
  WheelContact& c = s.wheel[w];
  if (c.last_tic == ctx.tic) return c.depth > 0;
  c.last_tic = ctx.tic;
  c.has_joint = false;
  TyreContact contact;
  TyreWheel wheel = wheel_of(s, w);
  if (!ctx.terrain || !tyre_wheel_contact(*ctx.terrain, wheel, contact)) {
    c.depth = 0;
    return false;
  }
  c.point = contact.point;
  c.normal = contact.normal;
  c.depth = contact.depth;
  c.velocity = tyre_point_velocity(wheel, motion_of(c.body), contact.point);
  c.surface = tyre_surface_index(*ctx.terrain, surfaces_or_empty(ctx.surfaces), contact.point);
  return true;
}

uint32_t bike_terrain_pass(BikeSim& s, const BikeStepContext& ctx) {
  if (!s.model) return 0;
  s.collided = 0;
  s.rider_collided = false;
  s.touching = 0;
  uint32_t touched = 0;
  const SurfaceTable& surfaces = surfaces_or_empty(ctx.surfaces);
  double factor = s.params.arcade ? tyre_arcade_friction(bike_sim_lean_angle(s)) : 1.0;

  for (int w = 0; w < 2; ++w) {
    WheelContact& c = s.wheel[w];
    c.last_tic = ctx.tic;
    c.has_joint = false;
    c.depth = 0;
    c.feedback = dJointFeedback{};
    TyreJointPlan plan;
    if (!ctx.terrain ||
        !tyre_contact_plan(*ctx.terrain, surfaces, wheel_of(s, w), motion_of(c.body), factor, ctx.h, plan))
      continue;
    c.point = plan.contact.point;
    c.normal = plan.contact.normal;
    c.depth = plan.contact.depth;
    c.velocity = plan.contact_velocity;
    c.surface = plan.surface;
    touched |= w == 0 ? BIKE_PART_FRONT_WHEEL : BIKE_PART_REAR_WHEEL;
    if (ctx.physics && ctx.physics->contacts) {
      dContact k{};
      k.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
      k.surface.mu = plan.mu;
      k.surface.soft_erp = plan.softness.erp;
      k.surface.soft_cfm = plan.softness.cfm;
      k.geom.pos[0] = plan.contact.point.x, k.geom.pos[1] = plan.contact.point.y, k.geom.pos[2] = plan.contact.point.z;
      k.geom.normal[0] = plan.contact.normal.x, k.geom.normal[1] = plan.contact.normal.y;
      k.geom.normal[2] = plan.contact.normal.z;
      k.geom.depth = plan.contact.depth;
      if (plan.has_direction) {
        k.surface.mode |= dContactFDir1;
        k.fdir1[0] = plan.direction.x, k.fdir1[1] = plan.direction.y, k.fdir1[2] = plan.direction.z;
      }
      dJointID j = dJointCreateContact(ctx.physics->world, ctx.physics->contacts, &k);
      dJointAttach(j, c.body, nullptr);
      dJointSetFeedback(j, &c.feedback);
      c.has_joint = true;
    }
    dBodyAddForce(c.body, plan.roll_force.x, plan.roll_force.y, plan.roll_force.z);
  }

  if (ctx.terrain) {
    place_if_stale(s, ctx);
    for (int p = 0; p < s.part_count; ++p) {
      BikePart& part = s.parts[p];
      if (part.bit & BIKE_PART_WHEELS) continue;  // the tyres above
      // The sphere query reads in float: a millimetre spare covers it.
      double top = ground_top(*ctx.terrain, part) + 1e-3;
      if (part.centre[1] - slack(part.bound) > top) continue;
      dBodyID body = s.body[part.body];
      if (!part.placed && !low_sphere(s, part, top)) continue;
      const BikeSphere* spheres = part_spheres(s, part);
      for (int i = 0; i < part.count; ++i) {
        const BikeSphere& q = spheres[i];
        if (q.c[1] - q.radius > top) continue;
        TerrainContact tc;
        if (!terrain_sphere_contact(*ctx.terrain, TerrainVec{float(q.c[0]), float(q.c[1]), float(q.c[2])},
                                    float(q.radius), tc))
          continue;
        if (!(tc.depth > 0)) continue;
        const double at[3] = {tc.point.x, tc.point.y, tc.point.z};
        const double n[3] = {tc.normal.x, tc.normal.y, tc.normal.z};
        make_contact(ctx, body, nullptr, at, n, tc.depth, q.mu, BIKE_SHAPE_TERRAIN_KP, BIKE_SHAPE_TERRAIN_KD,
                     nullptr);
        touched |= part.bit;
      }
    }
  }

  if (touched & ~BIKE_PART_WHEELS) s.spoiled = true;
  if ((touched & BIKE_PART_RIDER) && s.crash_counter == 0 && s.hold_timer >= 0) {
    dVector3 up;
    dBodyVectorToWorld(s.body[BIKE_RIDER], 0, 1, 0, up);
    const dReal* v = dBodyGetLinearVel(s.body[BIKE_RIDER]);
    if (crash_upside_down(up[1], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) bike_crash(s, ctx, CRASH_UPSIDE_DOWN);
  }
  s.touching = touched;
  return touched;
}

void bike_place_parts(BikeSim& s, int64_t tic) {
  s.placed_tic = tic;
  s.part_count = 0;
  if (!s.model) return;
  const int shaped[] = {BIKE_FRAME, BIKE_FORK_UPPER, BIKE_FORK_LOWER, BIKE_SWINGARM, BIKE_RIDER};
  size_t needed = 2;
  for (int b : shaped)
    if (s.shape[b]) needed += s.shape[b]->spheres.size();
  if (s.spheres.size() < needed) s.spheres.resize(needed);
  int n = 0;
  for (int w = 0; w < 2; ++w) {
    BikePart& p = s.parts[s.part_count++];
    p.bit = w == 0 ? BIKE_PART_FRONT_WHEEL : BIKE_PART_REAR_WHEEL;
    p.body = w == 0 ? BIKE_FRONT_WHEEL : BIKE_REAR_WHEEL;
    const dReal* c = dBodyGetPosition(s.body[p.body]);
    BikeSphere& q = s.spheres[size_t(n)];
    for (int i = 0; i < 3; ++i) p.centre[i] = q.c[i] = c[i];
    p.bound = q.radius = s.wheel[w].R + s.wheel[w].r;
    q.mu = float(WHEEL_SPHERE_MU);
    q.kp = float(WHEEL_SPHERE_KP);
    q.kd = float(WHEEL_SPHERE_KD);
    p.first = n++;
    p.count = 1;
    p.placed = true;
  }
  for (int b : shaped) {
    const Shape* shape = s.shape[b];
    if (!shape || shape->spheres.empty()) continue;
    BikePart& p = s.parts[s.part_count++];
    p.bit = 1u << b;
    p.body = b;
    p.bound = shape->bound_radius;
    p.first = n;
    p.count = int(shape->spheres.size());
    p.placed = false;  // the spheres when first asked for
    n += p.count;
    const dReal* c = dBodyGetPosition(s.body[b]);
    for (int i = 0; i < 3; ++i) p.centre[i] = c[i];
  }
  const dReal* f = dBodyGetPosition(s.body[BIKE_FRAME]);
  double reach = 0;
  for (int i = 0; i < 3; ++i) s.bound_centre[i] = f[i];
  for (int i = 0; i < s.part_count; ++i)
    reach = std::max(reach, std::sqrt(distance2(s.parts[i].centre, s.bound_centre)) + s.parts[i].bound);
  s.bound_radius = reach;
}

bool bike_riders_near(const BikeSim& a, const BikeSim& b) {
  double reach = slack(a.bound_radius + b.bound_radius);
  return distance2(a.bound_centre, b.bound_centre) < reach * reach;
}

uint32_t bike_rider_collision(BikeSim& a, BikeSim& b, const BikeStepContext& ctx) {
  if (!a.model || !b.model || &a == &b) return 0;
  place_if_stale(a, ctx);
  place_if_stale(b, ctx);
  if (!bike_riders_near(a, b)) return 0;
  bool direct = a.rider_collided || b.rider_collided;
  uint32_t mask_a = 0, mask_b = 0;
  // Every part of b lies within b's bound: a part of a clear of that bound
  // (with room for the rounding of both bounds) meets none of them.
  for (int i = 0; i < a.part_count; ++i) {
    PartView pa = view_of(a, a.parts[i]);
    double clear = slack(slack(pa.bound + b.bound_radius));
    if (distance2(pa.centre, b.bound_centre) >= clear * clear) continue;
    for (int k = 0; k < b.part_count; ++k)
      if (touch_parts(pa, view_of(b, b.parts[k]), direct, ctx)) {
        mask_a |= a.parts[i].bit;
        mask_b |= b.parts[k].bit;
      }
  }
  if (!mask_a) return 0;
  a.rider_collided = b.rider_collided = true;
  a.collided |= mask_a;
  b.collided |= mask_b;
  const uint32_t front = BIKE_PART_FRONT_WHEEL | BIKE_PART_FORK_LOWER;
  if ((mask_a & front) && (mask_b & front) && bike_sim_speed(a) >= 10) {
    a.hold_timer = std::max(a.hold_timer, 64.0);
    b.hold_timer = std::max(b.hold_timer, 64.0);
  }
  return mask_a | mask_b << 8;
}

bool bike_object_near(BikeSim& s, const Shape& shape, const double position[3], const BikeStepContext& ctx) {
  if (!s.model) return false;
  place_if_stale(s, ctx);
  double reach = slack(s.bound_radius + shape.bound_radius);
  return distance2(s.bound_centre, position) < reach * reach;
}

uint32_t bike_object_collision(BikeSim& s, const Shape& shape, const double position[3], const double rotation[9],
                               const BikeStepContext& ctx) {
  if (!s.model || shape.spheres.empty()) return 0;
  if (!bike_object_near(s, shape, position, ctx)) return 0;
  // The object's spheres in the world, once for all the rider's parts.
  const size_t count = shape.spheres.size();
  BikeSphere local[64];
  std::vector<BikeSphere> large;
  BikeSphere* placed = local;
  if (count > std::size(local)) {
    large.resize(count);
    placed = large.data();
  }
  const double* r = rotation;
  for (size_t j = 0; j < count; ++j) {
    const ShapeSphere& q = shape.spheres[j];
    BikeSphere& w = placed[j];
    for (int k = 0; k < 3; ++k) w.c[k] = position[k] + r[3 * k] * q.x + r[3 * k + 1] * q.y + r[3 * k + 2] * q.z;
    w.radius = q.radius;
    w.mu = q.mu;
    w.kp = q.kp;
    w.kd = q.kd;
  }
  PartView object{nullptr, 0, position, shape.bound_radius, placed, int(count)};
  uint32_t mask = 0;
  for (int i = 0; i < s.part_count; ++i)
    if (touch_parts(view_of(s, s.parts[i]), object, false, ctx)) mask |= s.parts[i].bit;
  if (mask & BIKE_PART_RIDER) {
    const dReal* v = dBodyGetLinearVel(s.body[BIKE_RIDER]);
    if (crash_object_touch(s.crash_counter, s.hold_timer, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))
      bike_crash(s, ctx, CRASH_OBJECT);
  }
  return mask;
}
