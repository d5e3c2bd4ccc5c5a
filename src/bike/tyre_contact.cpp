// Where a wheel's torus meets the terrain triangles, and the surface there.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bike/tyre.h"
#include "track/terrain.h"

namespace {

// Depth handed back for a wheel that cannot be measured (zero axle, NaN).
constexpr double kNoDepth = -1e30;

double length(TyreVec v) { return std::sqrt(tyre_dot(v, v)); }

bool finite(TyreVec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The rim circle: centre, unit axle and radius.
struct Rim {
  TyreVec c;
  TyreVec a;
  double R;
};

// Squared distance from a point to the rim circle.
double rim_distance2(const Rim& rim, TyreVec p) {
  TyreVec d = tyre_sub(p, rim.c);
  double h = tyre_dot(d, rim.a);
  TyreVec radial = tyre_sub(d, tyre_scale(rim.a, h));
  double rho = length(radial);
  return h * h + (rho - rim.R) * (rho - rim.R);
}

// A triangle with its unit normal and what every inside test of it uses:
// the edges, which way round its corners go about the normal, and the
// rounding allowed at its edges.
struct Triangle {
  TyreVec t[3];
  TyreVec edge[3];  // corner e to corner e + 1
  TyreVec n;
  double sign;  // +1 when the corners go anticlockwise about n
  double eps;
  bool area;  // a triangle without area has no inside
};

Triangle triangle_of(const TyreVec (&t)[3], TyreVec n) {
  Triangle out;
  for (int e = 0; e < 3; ++e) out.t[e] = t[e];
  out.n = n;
  double winding = tyre_dot(tyre_cross(tyre_sub(t[1], t[0]), tyre_sub(t[2], t[0])), n);
  out.area = winding != 0;
  out.sign = winding > 0 ? 1 : -1;
  double scale = 0;
  for (int e = 0; e < 3; ++e) {
    out.edge[e] = tyre_sub(t[(e + 1) % 3], t[e]);
    scale = std::max(scale, tyre_dot(out.edge[e], out.edge[e]));
  }
  out.eps = 1e-9 * scale;
  return out;
}

// True when p, on the triangle's plane, lies inside it (edges included),
// whichever way round its corners are given.
bool inside_triangle(TyreVec p, const Triangle& t) {
  if (!t.area) return false;
  for (int e = 0; e < 3; ++e) {
    double side = t.sign * tyre_dot(tyre_cross(t.edge[e], tyre_sub(p, t.t[e])), t.n);
    if (side < -t.eps) return false;
  }
  return true;
}

// Candidate roots of c0 + c1 t + c2 t^2: the real roots, or the real part of
// a complex pair. Returns how many were written.
int quadratic_roots(double c2, double c1, double c0, double out[2]) {
  if (c2 == 0) {
    if (c1 == 0) return 0;
    out[0] = -c0 / c1;
    return 1;
  }
  double disc = c1 * c1 - 4 * c2 * c0;
  if (disc < 0) {
    out[0] = -c1 / (2 * c2);
    return 1;
  }
  // The form that does not subtract nearly equal numbers.
  double q = -0.5 * (c1 + std::copysign(std::sqrt(disc), c1));
  out[0] = q / c2;
  out[1] = q != 0 ? c0 / q : 0;
  return 2;
}

// Real roots of the monic cubic t^3 + a t^2 + b t + c: three, or one
// (out[0]) with the real part of the complex pair written to out[1].
int cubic_roots(double a, double b, double c, double out[3]) {
  // t = y - a/3 gives y^3 + p y + q.
  double a3 = a / 3;
  double p = b - a * a3;
  double q = 2 * a3 * a3 * a3 - a3 * b + c;
  double hq = q / 2, tp = p / 3;
  double disc = hq * hq + tp * tp * tp;
  // A double root rounds either way: within rounding it is taken as real.
  if (disc > 1e-12 * (hq * hq + std::fabs(tp * tp * tp))) {
    double u = std::cbrt(-hq - std::copysign(std::sqrt(disc), hq));
    out[0] = (u != 0 ? u - tp / u : 0) - a3;
    out[1] = (-a - out[0]) / 2;  // the three roots sum to -a
    return 1;
  }
  double r = std::sqrt(-tp);
  if (r == 0) {
    out[0] = out[1] = -a3;
    return 1;
  }
  double theta = std::acos(std::clamp(-hq / (r * r * r), -1.0, 1.0));
  for (int k = 0; k < 3; ++k) out[k] = 2 * r * std::cos((theta + 2 * std::numbers::pi * k) / 3) - a3;
  return 3;
}

// Candidate roots of c[0] + c[1] t + ... + c[4] t^4: every real root, and the
// real parts of complex ones (a tangent's double root may come out as a
// complex pair with a tiny imaginary part). Leading coefficients that are
// negligible over [0, 1] are dropped. Returns how many were written.
int quartic_roots(const double c[5], double out[4]) {
  double scale = 0;
  for (int i = 0; i < 5; ++i) scale = std::max(scale, std::fabs(c[i]));
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  const double negligible = 1e-7 * scale;
  if (std::fabs(c[4]) <= negligible) {
    if (std::fabs(c[3]) <= negligible) return quadratic_roots(c[2], c[1], c[0], out);
    int n = cubic_roots(c[2] / c[3], c[1] / c[3], c[0] / c[3], out);
    return n == 1 ? 2 : n;
  }
  // Monic, then t = y - b/4 gives y^4 + p y^2 + q y + r.
  double b = c[3] / c[4], cc = c[2] / c[4], d = c[1] / c[4], e = c[0] / c[4];
  double b2 = b * b;
  double p = cc - 3 * b2 / 8;
  double q = d - b * cc / 2 + b2 * b / 8;
  double r = e - b * d / 4 + b2 * cc / 16 - 3 * b2 * b2 / 256;
  double shift = -b / 4;
  int n = 0;
  // The resolvent m^3 + p m^2 + (p^2/4 - r) m - q^2/8 has a root m >= 0;
  // with it the quartic splits into two quadratics.
  double m3[3];
  int nm = cubic_roots(p, p * p / 4 - r, -q * q / 8, m3);
  double m = m3[0];
  for (int i = 1; i < nm; ++i) m = std::max(m, m3[i]);
  // A small m (the quartic nearly even in y) is worked out with a large
  // relative error that q / (2 s) below would magnify: polish it. It is
  // then a simple root with the others far off, where Newton steps hold.
  if (m > 0 && m < 1e-3 * (std::fabs(p) + std::sqrt(std::fabs(r)))) {
    auto f = [&](double x) { return ((x + p) * x + (p * p / 4 - r)) * x - q * q / 8; };
    for (int it = 0; it < 3; ++it) {
      double df = (3 * m + 2 * p) * m + (p * p / 4 - r);
      if (df == 0) break;
      double next = m - f(m) / df;
      if (!(next > 0) || !(std::fabs(f(next)) < std::fabs(f(m)))) break;
      m = next;
    }
  }
  double y[4];
  if (m > 0 && q != 0) {
    double s = std::sqrt(2 * m);
    n = quadratic_roots(1, -s, p / 2 + m + q / (2 * s), y);
    n += quadratic_roots(1, s, p / 2 + m - q / (2 * s), y + n);
  } else {
    // y^4 + p y^2 + r: a quadratic in y^2.
    double z[2];
    int nz = quadratic_roots(1, p, r, z);
    for (int i = 0; i < nz; ++i) {
      if (z[i] > 0) {
        y[n++] = std::sqrt(z[i]);
        y[n++] = -std::sqrt(z[i]);
      } else {
        y[n++] = 0;
      }
    }
  }
  for (int i = 0; i < n; ++i) out[i] = y[i] + shift;
  return n;
}

}  // namespace

double tyre_rim_segment_distance(TyreVec centre, TyreVec axle, double R, TyreVec a, TyreVec b, TyreVec& closest) {
  // Along the segment P(t) = a + t d, t in [0, 1], with w = P - centre:
  // h = axle . w is the height over the wheel plane and rho = |w - h axle|
  // the distance from the axle line; the squared distance to the rim is
  // D = h^2 + (rho - R)^2 = |w|^2 - 2 R rho + R^2. D' = 0 where
  // (w . d) rho = R (w . d - h (axle . d)); squaring gives the quartic
  // (w . d)^2 rho^2 - R^2 (u . ud)^2 = 0, with u and ud the parts of w and d
  // across the axle, since rho^2 = |u|^2 is quadratic and u . ud = w . d -
  // h (axle . d) linear in t. Its roots in [0, 1] and the two ends are where
  // the distance can be smallest (the squaring adds the stationary points of
  // the distance to the far side of the rim; they are only measured and lose).
  TyreVec d = tyre_sub(b, a), w0 = tyre_sub(a, centre);
  double h0 = tyre_dot(axle, w0), hd = tyre_dot(axle, d);
  TyreVec u0 = tyre_sub(w0, tyre_scale(axle, h0)), ud = tyre_sub(d, tyre_scale(axle, hd));
  double alpha = tyre_dot(w0, d), beta = tyre_dot(d, d);       // w . d = alpha + beta t
  double e = tyre_dot(u0, u0), g = tyre_dot(u0, ud), dd = tyre_dot(ud, ud);  // rho^2 = e + 2 g t + dd t^2
  double R2 = R * R;
  const double quartic[5] = {
      alpha * alpha * e - R2 * g * g,
      2 * alpha * alpha * g + 2 * alpha * beta * e - 2 * R2 * g * dd,
      alpha * alpha * dd + 4 * alpha * beta * g + beta * beta * e - R2 * dd * dd,
      2 * alpha * beta * dd + 2 * beta * beta * g,
      beta * beta * dd,
  };
  // The quartic's factor that holds at the nearest points, unsquared:
  // F = (w . d) rho - R (u . ud). Roots are polished on it: a root of the
  // quartic is often one of a close pair (the nearest point and its mirror
  // on the far side), which Newton steps on the quartic itself creep along.
  auto stationary = [&](double t, double& slope) {
    double rho = std::sqrt(std::max(e + (2 * g + dd * t) * t, 0.0));
    double A = alpha + beta * t, B = g + dd * t;
    slope = rho > 0 ? beta * rho + A * B / rho - R * dd : 0;
    return A * rho - R * B;
  };
  auto distance2 = [&](double t) { return rim_distance2(Rim{centre, axle, R}, tyre_add(a, tyre_scale(d, t))); };

  double best_t = 0, best = distance2(0);
  double at_end = distance2(1);
  if (at_end < best) best = at_end, best_t = 1;
  double roots[4];
  int n = quartic_roots(quartic, roots);
  if (n == 0 && beta > 0) {
    // No quartic: the segment runs along the axle line (or has no length
    // across it), where the nearest rim point is the one nearest the centre.
    roots[n++] = -alpha / beta;
  }
  for (int i = 0; i < n; ++i) {
    double t = roots[i], slope;
    double f = stationary(t, slope);
    for (int it = 0; it < 4 && slope != 0; ++it) {
      double next_slope, next = t - f / slope;
      double next_f = stationary(next, next_slope);
      if (!(std::fabs(next_f) < std::fabs(f))) break;
      t = next, f = next_f, slope = next_slope;
    }
    if (!(t > 0 && t < 1)) continue;
    double dist = distance2(t);
    if (dist < best) best = dist, best_t = t;
  }
  closest = tyre_add(a, tyre_scale(d, best_t));
  return std::sqrt(std::max(best, 0.0));
}

namespace {

// A distance the rim cannot come nearer the segment from a along d than:
// every rim point is R from the centre.
double rim_segment_bound(const Rim& rim, TyreVec a, TyreVec d) {
  TyreVec w = tyre_sub(rim.c, a);
  double dd = tyre_dot(d, d);
  double t = dd > 0 ? std::clamp(tyre_dot(w, d) / dd, 0.0, 1.0) : 0;
  return length(tyre_sub(w, tyre_scale(d, t))) - rim.R;
}

// The rim (unit axle) against the inside of one triangle (unit normal n):
// the depth and point where the foot of the rim point nearest the plane, or
// a point where the rim passes through the plane, lies inside it; kNoDepth
// when its edges decide.
TyreContact rim_triangle_inside(const Rim& rim, double r, const Triangle& tri, TyreVec np, double nplen) {
  const TyreVec(&t)[3] = tri.t;
  const TyreVec n = tri.n;
  TyreContact out;
  out.normal = n;
  out.point = t[0];
  out.depth = kNoDepth;

  // The rim point nearest the plane lies against the normal projected into
  // the wheel plane (np, of length nplen). A wheel lying flat has every rim
  // point at one height: take the one towards the triangle.
  TyreVec e1;  // unit direction from the centre to that rim point
  if (nplen > 1e-9) {
    e1 = tyre_scale(np, -1 / nplen);
  } else {
    TyreVec mid = tyre_scale(tyre_add(tyre_add(t[0], t[1]), t[2]), 1.0 / 3);
    TyreVec d = tyre_sub(mid, rim.c);
    d = tyre_sub(d, tyre_scale(rim.a, tyre_dot(d, rim.a)));
    if (length(d) < 1e-9) d = tyre_cross(rim.a, std::fabs(rim.a.x) < 0.9 ? TyreVec{1, 0, 0} : TyreVec{0, 1, 0});
    e1 = tyre_scale(d, 1 / length(d));
  }
  TyreVec q = tyre_add(rim.c, tyre_scale(e1, rim.R));
  double s = tyre_dot(tyre_sub(q, t[0]), n);  // signed height of that rim point over the plane
  TyreVec foot = tyre_sub(q, tyre_scale(n, s));
  if (inside_triangle(foot, tri)) {
    out.point = foot;
    out.depth = r - s;
    return out;
  }

  // Beside the triangle: where the rim passes through its plane inside it
  // the distance is 0.
  double sc = tyre_dot(tyre_sub(rim.c, t[0]), n);
  if (nplen > 1e-9 && rim.R > 0) {
    double cosine = sc / (rim.R * nplen);
    if (cosine >= -1 && cosine <= 1) {
      TyreVec e2 = tyre_cross(rim.a, e1);
      double sine = std::sqrt(1 - cosine * cosine);
      for (int sign = -1; sign <= 1; sign += 2) {
        TyreVec p = tyre_add(rim.c, tyre_add(tyre_scale(e1, rim.R * cosine), tyre_scale(e2, rim.R * sine * sign)));
        if (inside_triangle(p, tri)) {
          out.point = p;
          out.depth = r;
          return out;
        }
      }
    }
  }
  return out;
}

// The rim against the edges of a triangle whose inside did not decide: the
// nearest edge point (the corners are the edges' ends). An edge is measured
// only where it could come nearer the rim than `limit` (and than a nearer
// edge of the triangle) by more than rounding: the triangle then either
// keeps its nearest edge or is sure to lose to a triangle that came
// nearer, and comes back with kNoDepth.
TyreContact rim_triangle_edges(const Rim& rim, double r, const Triangle& tri, double limit) {
  const TyreVec(&t)[3] = tri.t;
  TyreContact out;
  out.normal = tri.n;
  out.point = t[0];
  out.depth = kNoDepth;
  const double margin = 1e-9;
  double best = -1;
  for (int e = 0; e < 3; ++e) {
    const TyreVec &a = t[e], &b = t[(e + 1) % 3];
    double reach = best < 0 ? limit : std::min(limit, best);
    if (rim_segment_bound(rim, a, tri.edge[e]) > reach + margin) continue;
    TyreVec p;
    double dist = tyre_rim_segment_distance(rim.c, rim.a, rim.R, a, b, p);
    if (best < 0 || dist < best) best = dist, out.point = p;
  }
  if (best >= 0) out.depth = r - best;
  return out;
}

}  // namespace

TyreContact tyre_torus_triangle(const TyreWheel& wheel, const TyreVec (&t)[3], TyreVec normal) {
  TyreContact out;
  out.normal = normal;
  out.point = t[0];
  out.depth = kNoDepth;
  double alen = length(wheel.axle), nlen = length(normal);
  if (!(alen > 0) || !(nlen > 0) || !finite(wheel.centre) || !finite(wheel.axle) || !finite(normal) ||
      !finite(t[0]) || !finite(t[1]) || !finite(t[2]) || !std::isfinite(wheel.R) || !std::isfinite(wheel.r))
    return out;
  Rim rim{wheel.centre, tyre_scale(wheel.axle, 1 / alen), wheel.R};
  TyreVec n = tyre_scale(normal, 1 / nlen);
  Triangle tri = triangle_of(t, n);
  TyreVec np = tyre_sub(n, tyre_scale(rim.a, tyre_dot(n, rim.a)));
  TyreContact inside = rim_triangle_inside(rim, wheel.r, tri, np, length(np));
  return inside.depth > kNoDepth ? inside : rim_triangle_edges(rim, wheel.r, tri, INFINITY);
}

TyreCellRange tyre_cells_under(const Terrain& terrain, TyreVec centre, double reach) {
  TyreCellRange range;
  int n = terrain.size;
  if (n < 2 || !(terrain.spacing > 0) || !std::isfinite(centre.x) || !std::isfinite(centre.z) ||
      !std::isfinite(reach) || reach < 0)
    return range;
  double d = terrain.spacing;
  // Beyond the grid the ground is its edge continued (the samples clamp), so
  // the cells within reach of the grid past its edges count too. Indices are
  // worked out in double and clipped before they become ints, so a wheel far
  // away cannot overflow them.
  double band = std::min(std::ceil(2 * reach / d), double(n));
  auto cell = [&](double w) { return std::clamp(std::floor(w / d), -band, double(n - 2) + band); };
  range.i0 = int(cell(centre.x - reach));
  range.i1 = int(cell(centre.x + reach));
  range.k0 = int(cell(centre.z - reach));
  range.k1 = int(cell(centre.z + reach));
  return range;
}

bool tyre_wheel_contact(const Terrain& terrain, const TyreWheel& wheel, TyreContact& contact) {
  contact = TyreContact();
  double reach = wheel.R + wheel.r;
  if (!(reach > 0) || !finite(wheel.axle) || !(length(wheel.axle) > 0) || !finite(wheel.centre) ||
      !std::isfinite(wheel.R) || !std::isfinite(wheel.r))
    return false;
  if (terrain.size < 2) return false;
  // Past the grid's edge the ground continues the edge, level outwards, as
  // every terrain query has it: a wheel far outside is searched for just past
  // the edge and its contact moved back.
  TyreWheel near = wheel;
  double extent = double(terrain.size - 1) * terrain.spacing;
  near.centre.x = std::clamp(wheel.centre.x, -reach, extent + reach);
  near.centre.z = std::clamp(wheel.centre.z, -reach, extent + reach);
  TyreCellRange cells = tyre_cells_under(terrain, near.centre, reach);
  if (cells.i0 > cells.i1 || cells.k0 > cells.k1) return false;
  int n = terrain.size;
  double d = terrain.spacing;
  // Within the square only the cells under the torus itself: along a world
  // axis it reaches R sqrt(1 - (axle . axis)^2) + r from its centre.
  TyreVec axle = tyre_scale(wheel.axle, 1 / length(wheel.axle));
  auto tight = [&](double centre, double along, int& lo, int& hi) {
    double ext = wheel.R * std::sqrt(std::max(0.0, 1 - along * along)) + wheel.r;
    lo = std::max(lo, int(std::clamp(std::floor((centre - ext) / d), double(lo), double(hi))));
    hi = std::min(hi, int(std::clamp(std::floor((centre + ext) / d), double(lo), double(hi))));
  };
  tight(near.centre.x, axle.x, cells.i0, cells.i1);
  tight(near.centre.z, axle.z, cells.k0, cells.k1);
  Rim rim{near.centre, axle, wheel.R};
  // A triangle of the grid that the wheel may touch.
  struct Candidate {
    Triangle tri;
    TyreVec across;  // the normal less its part along the axle
    double across_length;
    TyreContact inside;
    int triangle;
  };
  // A triangle of the grid with its unit upper normal, and that normal's
  // part across the axle; false when it cannot be touched: without area, or
  // with the rim's lowest point over its plane (R times the normal's share
  // across the axle below the centre) r or more.
  auto triangle = [&](int i, int k, int second, Candidate& c) {
    auto corner = [&](int ci, int ck) { return TyreVec{ci * d, terrain_sample(terrain, ci, ck), ck * d}; };
    TyreVec t[3];
    if ((i + k) & 1) {
      if (!second) t[0] = corner(i, k), t[1] = corner(i + 1, k), t[2] = corner(i, k + 1);
      else t[0] = corner(i + 1, k + 1), t[1] = corner(i, k + 1), t[2] = corner(i + 1, k);
    } else {
      if (!second) t[0] = corner(i, k), t[1] = corner(i + 1, k), t[2] = corner(i + 1, k + 1);
      else t[0] = corner(i, k), t[1] = corner(i + 1, k + 1), t[2] = corner(i, k + 1);
    }
    TyreVec normal = tyre_cross(tyre_sub(t[1], t[0]), tyre_sub(t[2], t[0]));
    if (normal.y < 0) normal = tyre_scale(normal, -1);
    double len = std::sqrt(tyre_dot(normal, normal));
    if (!(len > 0)) return false;
    normal = tyre_scale(normal, 1 / len);
    c.across = tyre_sub(normal, tyre_scale(axle, tyre_dot(normal, axle)));
    c.across_length = length(c.across);
    if (!(tyre_dot(tyre_sub(near.centre, t[0]), normal) - wheel.R * c.across_length < wheel.r)) return false;
    c.tri = triangle_of(t, normal);
    return true;
  };
  // First every triangle's inside: where it holds the nearest point the
  // depth is known, and bounds which edges elsewhere are worth measuring.
  // Then the triangles in grid order, the first of the deepest winning.
  // The triangle's index in the grid, -1 past the edge.
  auto triangle_index = [&](int i, int k, int second) {
    bool inside = i >= 0 && k >= 0 && i < n - 1 && k < n - 1;
    return inside ? k * 2 * (n - 1) + 2 * i + second : -1;
  };
  // Every field of a kept candidate is written before it is read: the
  // store is left as it comes.
  union Kept {
    Candidate c;
    Kept() {}
  };
  Kept kept[48];
  Candidate spare;  // a triangle past the store's end, measured for `known` only
  int count = 0;
  bool all_kept = true;
  double known = 0;
  for (int k = cells.k0; k <= cells.k1; ++k)
    for (int i = cells.i0; i <= cells.i1; ++i)
      for (int second = 0; second < 2; ++second) {
        Candidate& c = count < int(std::size(kept)) ? kept[count].c : spare;
        if (!triangle(i, k, second, c)) continue;
        c.inside = rim_triangle_inside(rim, wheel.r, c.tri, c.across, c.across_length);
        c.triangle = triangle_index(i, k, second);
        known = std::max(known, c.inside.depth);
        if (&c == &spare)
          all_kept = false;
        else
          ++count;
      }
  TyreContact best;
  best.depth = 0;
  bool found = false;
  auto consider = [&](const Candidate& c) {
    TyreContact got = c.inside;
    if (!(got.depth > kNoDepth))
      got = rim_triangle_edges(rim, wheel.r, c.tri, wheel.r - std::max(known, best.depth));
    if (!(got.depth > best.depth)) return;
    best = got;
    best.triangle = c.triangle;
    found = true;
  };
  if (all_kept) {
    for (int j = 0; j < count; ++j) consider(kept[j].c);
  } else {
    // A fine grid under a wheel: more triangles than are kept, so each is
    // made again.
    for (int k = cells.k0; k <= cells.k1; ++k)
      for (int i = cells.i0; i <= cells.i1; ++i)
        for (int second = 0; second < 2; ++second) {
          Candidate c;
          if (!triangle(i, k, second, c)) continue;
          c.inside = rim_triangle_inside(rim, wheel.r, c.tri, c.across, c.across_length);
          c.triangle = triangle_index(i, k, second);
          consider(c);
        }
  }
  if (!found) return false;
  best.point.x += wheel.centre.x - near.centre.x;
  best.point.z += wheel.centre.z - near.centre.z;
  contact = best;
  return true;
}

int tyre_surface_index(const Terrain& terrain, const SurfaceTable& surfaces, TyreVec point) {
  int tile = terrain_tile_at(terrain, float(point.x), float(point.z));
  int count = surfaces_count(surfaces);
  if (count <= 0) return 0;
  return std::clamp(tile, 0, count - 1);
}
