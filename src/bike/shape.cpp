/*
 * Reads collision shape files into sphere lists and checks every number before anything is kept.
 * shape_load opens a file by name and passes the stream to shape_read. shape_read reads and bounds
 * the count, checks each sphere with shape_sphere_fault, and then rejects the whole shape if
 * shape_bound_radius gives too large a reach. Each failure goes through shape_fail, which stores
 * the message and empties the shape, so a caller never sees a partly read one.
 */
#include "bike/shape.h"

#include <cmath>

#include "vfs/vfs.h"

const char* const SHAPE_BUILTIN_NAMES[SHAPE_BUILTIN_COUNT] = {
    "@generic_frame.shp",    "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",      "@rear_wheel.shp",         "@generic_rider.shp",
};

static bool shape_fail(Shape& shape, std::string& error, std::string text) {
  error = std::move(text);
  shape = Shape{};
  return false;
}

// A sphere's reach is its centre's distance from the body origin plus its radius, worked in
// double. For example, centre (3, 4, 0) with radius 1 reaches 6. An empty list gives 0.
float shape_bound_radius(const std::vector<ShapeSphere>& spheres) {
  double bound = 0;
  for (const ShapeSphere& s : spheres) {
    double reach = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z) + s.radius;
    if (reach > bound) bound = reach;
  }
  return float(bound);
}

// Whether the sphere's numbers can go to the contact code: every number
// finite except mu, which may be +infinity (friction without a limit), and
// none negative except the centre's.
static const char* shape_sphere_fault(const ShapeSphere& s) {
  // mu is tested only for NaN, so +infinity passes; -infinity is then caught by the
  // negative-friction test below.
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) || !std::isfinite(s.radius) ||
      std::isnan(s.mu) || !std::isfinite(s.kp) || !std::isfinite(s.kd))
    return "a number that is not finite";
  if (s.radius < 0) return "a negative radius";
  if (s.radius > SHAPE_RADIUS_MAX) return "a radius over 100 ft";
  if (s.mu < 0) return "a negative friction";
  if (s.kp < 0) return "a negative stiffness";
  if (s.kd < 0) return "a negative damping";
  return nullptr;
}

bool shape_read(Shape& shape, VfsFile* f, std::string& error) {
  shape = Shape{};
  error.clear();
  // Read wide so that a count past the int range is seen as too large rather
  // than cut down to a small number.
  long long count = 0;
  if (vfs_scanf(f, " %lld", &count) != 1) return shape_fail(shape, error, "no sphere count");
  if (count < 0 || count > SHAPE_MAX_SPHERES)
    return shape_fail(shape, error,
                      "sphere count " + std::to_string(count) + " is out of range (0 to " +
                          std::to_string(SHAPE_MAX_SPHERES) + ")");
  // The count must be followed by whitespace or end of stream. "3.5" scans as 3 and leaves '.'
  // next, which is rejected here.
  int after = vfs_peekc(f);
  if (after >= 0 && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '\v' && after != '\f')
    return shape_fail(shape, error, "sphere count is not a whole number");

  std::vector<ShapeSphere> spheres;
  // The count was bounded above, so at most SHAPE_MAX_SPHERES entries are reserved.
  spheres.reserve(size_t(count));
  for (long long i = 0; i < count; ++i) {
    ShapeSphere s;
    if (vfs_scanf(f, "%f %f %f %f %f %f %f", &s.x, &s.y, &s.z, &s.radius, &s.mu, &s.kp, &s.kd) != 7)
      return shape_fail(shape, error,
                        "sphere " + std::to_string(i + 1) + " of " + std::to_string(count) + " is cut short");
    if (const char* fault = shape_sphere_fault(s))
      return shape_fail(shape, error, "sphere " + std::to_string(i + 1) + " has " + fault);
    spheres.push_back(s);
  }
  float bound = shape_bound_radius(spheres);
  // The negated form rejects a NaN bound as well as one that is too large.
  if (!(bound <= SHAPE_REACH_MAX)) return shape_fail(shape, error, "spheres reach more than 1000 ft from the body");
  shape.spheres = std::move(spheres);
  shape.bound_radius = bound;
  return true;
}

ShapeResult shape_load(Shape& shape, Vfs& vfs, const char* name, std::string& error) {
  shape = Shape{};
  error.clear();
  VfsFile* f = vfs_open(vfs, name, "rb");
  // An unopenable file leaves error empty, which sets SHAPE_MISSING apart from SHAPE_DAMAGED.
  if (!f) return SHAPE_MISSING;
  bool ok = shape_read(shape, f, error);
  vfs_close(f);
  return ok ? SHAPE_OK : SHAPE_DAMAGED;
}
