// Gradients: straight lines on the map carrying a height profile, painted
// into the terrain by the four gradient brushes; Gradient Placement moves
// and turns them, Gradient Edit shapes the profile in a plot on the map.
// They live in the track folder's "edinfo", read when the editor is
// prepared and written last by its save.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

namespace {

// Returns the selected gradient, or null when nothing is selected (index -1) or the index has
// fallen outside the list.
Gradient* current(EditorState& e) {
  return e.gradient >= 0 && e.gradient < int(e.gradients.size()) ? &e.gradients[size_t(e.gradient)] : nullptr;
}

const Gradient* current(const EditorState& e) {
  return e.gradient >= 0 && e.gradient < int(e.gradients.size()) ? &e.gradients[size_t(e.gradient)] : nullptr;
}

// Flags the whole terrain as modified, so anything that reads the painted gradients sees the
// change; it does nothing when no track is loaded.
void mark_modified(EditorState& e) {
  if (e.track) e.track->terrain.modified = TERRAIN_MODIFIED_ALL;
}

// Rise over run of the segment from point i to point i+1; for distances 0 and 50 with heights 0
// and 10 it gives 0.2. A segment of zero length gives 0 instead of dividing by zero.
float segment_slope(const Gradient& g, int i) {
  float span = g.distance[size_t(i) + 1] - g.distance[size_t(i)];
  return span > 0 ? (g.height[size_t(i) + 1] - g.height[size_t(i)]) / span : 0;
}

// Replaces the profile, with one type per point, all straight lines; a point's type governs the
// segment that starts at it.
void set_points(Gradient& g, std::initializer_list<float> distances, std::initializer_list<float> heights) {
  g.distance.assign(distances);
  g.height.assign(heights);
  g.type.assign(g.distance.size(), EDITOR_SEGMENT_LINE);
}

// Removes point k from the three parallel arrays together, so they keep equal lengths.
void erase_point(Gradient& g, int k) {
  g.distance.erase(g.distance.begin() + k);
  g.height.erase(g.height.begin() + k);
  g.type.erase(g.type.begin() + k);
}

// Compares squared distances, so no square root is needed; a point exactly on the radius counts as
// near.
bool near(float ax, float az, float bx, float bz, float radius) {
  float dx = ax - bx, dz = az - bz;
  return dx * dx + dz * dz <= radius * radius;
}

// Rounds v to the nearest multiple of granularity: 7.3 with 0.5 gives round(14.6) = 15, so 7.5. A
// granularity that is zero, negative or NaN leaves v unchanged.
float snap_to(float v, double granularity) {
  if (!(granularity > 0)) return v;
  return float(std::round(double(v) / granularity) * granularity);
}

// Appends a gradient as "New Gradient" makes it; false when the list is full.
bool add_gradient(EditorState& e, float x0, float z0, float x1, float z1) {
  // A full list adds nothing; otherwise the new gradient gets a flat two-point profile from 0 to
  // 50 and becomes the selection, with no point selected.
  if (e.gradients.size() >= EDITOR_GRADIENTS_MAX) return false;
  Gradient g;
  g.x0 = x0;
  g.z0 = z0;
  g.x1 = x1;
  g.z1 = z1;
  set_points(g, {0, 50}, {0, 0});
  e.gradients.push_back(std::move(g));
  e.gradient = int(e.gradients.size()) - 1;
  e.point = -1;
  return true;
}

// Profile height of a gradient at distance s.
float profile_height(const Gradient& g, float s) {
  // Before the first point (or for a NaN s) the first height holds, and past the last point the
  // last height holds. Otherwise upper_bound finds the first distance above s, and the point
  // before it starts the segment. A straight segment interpolates: with distances 0..50, heights
  // 0..10 and s = 20, t = 0.4 gives 4.
  int m = int(g.distance.size());
  if (m == 0) return 0;
  if (!(s >= g.distance[0])) return g.height[0];
  if (s >= g.distance[size_t(m) - 1]) return g.height[size_t(m) - 1];
  int i = int(std::upper_bound(g.distance.begin(), g.distance.end(), s) - g.distance.begin()) - 1;
  i = std::clamp(i, 0, m - 2);
  float d0 = g.distance[size_t(i)], span = g.distance[size_t(i) + 1] - d0;
  float h0 = g.height[size_t(i)], h1 = g.height[size_t(i) + 1];
  if (!(span > 0)) return h0;
  float t = (s - d0) / span;
  if (g.type[size_t(i)] != EDITOR_SEGMENT_CURVE) return h0 + (h1 - h0) * t;
  // For a curve segment the end tangents are scaled by the span and fed to a cubic Hermite
  // polynomial, which gives h0 at t = 0 and h1 at t = 1. Shared tangents make neighbouring curves
  // meet smoothly.
  float m0 = gradient_tangent(g, i) * span, m1 = gradient_tangent(g, i + 1) * span;
  float dh = h1 - h0;
  return h0 + m0 * t + (3 * dh - 2 * m0 - m1) * t * t + (m0 + m1 - 2 * dh) * t * t * t;
}

// Where s lies along the current gradient's line for (x, z), or false.
bool along_line(const Gradient& g, float x, float z, float& s) {
  // The dot product of the offset from the start with the line's direction, divided by L, is the
  // distance along the line in world units. Points off to the side get the same s as their foot on
  // the line. A zero-length or non-finite line gives false.
  float L = gradient_length(g);
  if (!gradient_paintable(g)) return false;
  s = ((x - g.x0) * (g.x1 - g.x0) + (z - g.z0) * (g.z1 - g.z0)) / L;
  return std::isfinite(s);
}

}  // namespace

float gradient_length(const Gradient& g) { return std::hypot(g.x1 - g.x0, g.z1 - g.z0); }

bool gradient_paintable(const Gradient& g) {
  float L = gradient_length(g);
  return std::isfinite(L) && L > 0;
}

// True for a profile of at most two points that are all at height zero, as made by New Gradient or
// flatten, and also for an empty profile.
bool gradient_trivial(const Gradient& g) {
  if (g.distance.size() > 2) return false;
  for (float h : g.height)
    if (h != 0) return false;
  return true;
}

// End points take the slope of their only segment. An inner point takes the slope of a straight
// segment before it. When both segments are curves it takes their mean, and after a curve into a
// straight segment it takes the straight slope, so the curve runs into the line without a kink.
// Indices out of range give 0.
float gradient_tangent(const Gradient& g, int k) {
  int m = int(g.distance.size());
  if (m < 2 || k < 0 || k >= m) return 0;
  if (k == 0) return segment_slope(g, 0);
  if (k == m - 1) return segment_slope(g, m - 2);
  if (g.type[size_t(k) - 1] != EDITOR_SEGMENT_CURVE) return segment_slope(g, k - 1);
  if (g.type[size_t(k)] == EDITOR_SEGMENT_CURVE) return (segment_slope(g, k - 1) + segment_slope(g, k)) / 2;
  return segment_slope(g, k);
}

float gradient_profile_height(const EditorState& e, float s) {
  const Gradient* g = current(e);
  return g ? profile_height(*g, s) : 0;
}

// Height for the linear brushes: constant across the line, varying only with the distance along
// it.
float gradient_linear_height(const EditorState& e, float x, float z) {
  const Gradient* g = current(e);
  float s;
  return g && along_line(*g, x, z, s) ? profile_height(*g, s) : 0;
}

// Height for the radial brushes, using the distance from the start point as s. In front of the
// start, a point at (3, 4) for a line from (0, 0) to (10, 0) gets s = 5. Behind the start, the
// part along the line is removed, so (-3, 4) has dot = -3, becomes (0, 4) and gets s = 4.
float gradient_radial_height(const EditorState& e, float x, float z) {
  const Gradient* g = current(e);
  if (!g || !gradient_paintable(*g)) return 0;
  float L = gradient_length(*g);
  float ux = (g->x1 - g->x0) / L, uz = (g->z1 - g->z0) / L;
  float ax = x - g->x0, az = z - g->z0;
  float dot = ax * ux + az * uz;
  // Behind the start the profile runs on as a ridge along the line.
  if (dot < 0) {
    ax -= dot * ux;
    az -= dot * uz;
  }
  return profile_height(*g, std::sqrt(ax * ax + az * az));
}

// --- Buttons -------------------------------------------------------------------------

void gradient_new(EditorState& e) {
  // The new gradient starts at the view centre and runs 50 units along +x.
  if (add_gradient(e, e.cx, e.cz, e.cx + 50, e.cz)) mark_modified(e);
}

void gradient_copy(EditorState& e) {
  const Gradient* g = current(e);
  if (!g) {
    e.status = "No gradient selected";
    return;
  }
  // A full list makes no copy and sets no status.
  if (e.gradients.size() >= EDITOR_GRADIENTS_MAX) return;
  Gradient copy = *g;
  float L = gradient_length(*g);
  // Sideways by 10 units; a line without length moves along x.
  float ox = 10, oz = 0;
  if (gradient_paintable(*g)) {
    // (dz, -dx) / L is the unit normal of the line, so the copy is offset by 10 units sideways. A
    // line from (0, 0) to (50, 0) gives ox = 0 and oz = -10.
    ox = 10 * (g->z1 - g->z0) / L;
    oz = -10 * (g->x1 - g->x0) / L;
  }
  copy.x0 += ox;
  copy.x1 += ox;
  copy.z0 += oz;
  copy.z1 += oz;
  e.gradients.push_back(std::move(copy));
  e.gradient = int(e.gradients.size()) - 1;
  e.point = -1;
  mark_modified(e);
}

// Keeps the line but resets the profile to height zero over its whole length, with a non-finite
// length treated as 0.
void gradient_flatten(EditorState& e) {
  Gradient* g = current(e);
  if (!g) return;
  float L = gradient_length(*g);
  if (!std::isfinite(L)) L = 0;
  set_points(*g, {0, L}, {0, 0});
  e.point = -1;
  mark_modified(e);
}

void gradient_set_from_terrain(EditorState& e) {
  Gradient* g = current(e);
  // Needs the committed terrain heights; with none, or with a terrain grid of one sample or fewer,
  // the profile is left as it is.
  if (!g || !e.track || e.committed.empty()) return;
  const Terrain& t = e.track->terrain;
  float L = gradient_length(*g);
  if (!std::isfinite(L) || t.size <= 1) return;
  // One sample per grid step, but never more points than a profile keeps.
  double step = std::max(double(t.spacing), double(L) / (EDITOR_GRADIENT_POINTS_MAX - 2));
  std::vector<float> dist, height;
  float ux = L > 0 ? (g->x1 - g->x0) / L : 0, uz = L > 0 ? (g->z1 - g->z0) / L : 0;
  auto sample = [&](float s) {
    dist.push_back(s);
    height.push_back(terrain_field_height(t, e.committed, g->x0 + ux * s, g->z0 + uz * s));
  };
  // Samples at m * step while short of L, at most EDITOR_GRADIENT_POINTS_MAX - 1 times, then adds
  // L itself. With step 4 and L = 10 the samples are 0, 4, 8 and 10, so the profile never exceeds
  // the maximum point count.
  for (int m = 0; double(m) * step < double(L) && m < EDITOR_GRADIENT_POINTS_MAX - 1; ++m) sample(float(double(m) * step));
  if (dist.empty() || dist.back() < L) sample(L);
  g->distance = dist;
  g->height = height;
  // Every segment starts as a curve; the two passes below turn long straight runs into lines and
  // drop curve points that add nothing.
  g->type.assign(dist.size(), EDITOR_SEGMENT_CURVE);
  // Straight runs, from the end towards the start.
  auto slope = [&](int i) { return segment_slope(*g, i); };
  const float collinear = 1.0f / 8192;
  const float min_run = 2.8284271247461903f * t.spacing;
  int end = int(g->distance.size()) - 1;
  // Walking back from the end, start moves left while neighbouring slopes agree within 1/8192. A
  // run of two or more segments that is at least min_run long collapses to one straight segment
  // from start to end. The work runs from the end, so erasing points never shifts the indices
  // still to be checked.
  while (end >= 2) {
    int start = end - 1;
    while (start >= 1 && std::fabs(slope(start - 1) - slope(start)) < collinear) --start;
    if (start < end - 1 && g->distance[size_t(end)] - g->distance[size_t(start)] >= min_run) {
      for (int k = end - 1; k > start; --k) erase_point(*g, k);
      g->type[size_t(start)] = EDITOR_SEGMENT_LINE;
      end = start;
    } else {
      end = end - 1;
    }
  }
  // Thinning of the curves.
  float tolerance = 1.0f / 128;
  // Six passes with the tolerance doubling from 1/128 to 1/4 height units. A point between two
  // curve segments goes when its height lies within the tolerance of the chord between its
  // neighbours. Each pass runs from the end so erasures don't skip points.
  for (int pass = 0; pass < 6; ++pass, tolerance *= 2)
    for (int k = int(g->distance.size()) - 2; k >= 1; --k) {
      if (g->type[size_t(k) - 1] != EDITOR_SEGMENT_CURVE || g->type[size_t(k)] != EDITOR_SEGMENT_CURVE) continue;
      float d0 = g->distance[size_t(k) - 1], d1 = g->distance[size_t(k) + 1];
      float h0 = g->height[size_t(k) - 1], h1 = g->height[size_t(k) + 1];
      float line = d1 > d0 ? h0 + (h1 - h0) * (g->distance[size_t(k)] - d0) / (d1 - d0) : h0;
      if (std::fabs(g->height[size_t(k)] - line) < tolerance) erase_point(*g, k);
    }
  e.point = -1;
  mark_modified(e);
}

void gradient_segment_type_changed(EditorState& e) {
  Gradient* g = current(e);
  if (!g || e.point < 0 || e.point >= int(g->type.size())) return;
  // Sets the selected point's type, and with it the segment that starts there, from the panel's
  // segment type choice.
  g->type[size_t(e.point)] = uint8_t(editor_choice(*e.panel, EDITOR_ROW_SEGMENT_TYPE) == EDITOR_SEGMENT_CURVE);
  mark_modified(e);
}

// --- Placement and Edit -----------------------------------------------------------------

void gradient_press(EditorState& e) {
  Gradient* g = current(e);
  if (!g) return;
  float x, z;
  editor_cursor(e, x, z);
  float radius = editor_pick_radius(e);
  if (e.mode == EDITOR_GRADIENT_PLACEMENT) {
    // In Placement, a press near the selected gradient's start picks it (1), near its end picks
    // the end (2). Otherwise pick stays 0, so this press drags nothing; the last-listed gradient
    // with an end under the cursor becomes the selection.
    if (near(g->x0, g->z0, x, z, radius)) {
      e.pick = 1;
    } else if (near(g->x1, g->z1, x, z, radius)) {
      e.pick = 2;
    } else {
      e.pick = 0;
      for (int i = int(e.gradients.size()) - 1; i >= 0; --i) {
        const Gradient& o = e.gradients[size_t(i)];
        if (near(o.x0, o.z0, x, z, radius) || near(o.x1, o.z1, x, z, radius)) {
          e.gradient = i;
          e.point = -1;
          break;
        }
      }
    }
    return;
  }
  // In Edit the profile is plotted from the line's start point: distance runs along +x and height
  // runs along -z.
  if (e.mode != EDITOR_GRADIENT_EDIT || g->distance.empty()) return;
  e.pick = 0;
  int m = int(g->distance.size());
  for (int k = 0; k < m; ++k)
    if (near(g->x0 + g->distance[size_t(k)], g->z0 - g->height[size_t(k)], x, z, radius)) {
      e.point = k;
      e.pick = 1;
      e.panel->value[EDITOR_ROW_SEGMENT_TYPE] = g->type[size_t(k)];
      return;
    }
  // Otherwise, when there is room, a new point goes where the cursor is, inside the segment whose
  // plotted x range holds it. It takes that segment's type, so both halves keep the old shape
  // kind.
  if (m >= EDITOR_GRADIENT_POINTS_MAX) return;
  for (int k = 0; k + 1 < m; ++k) {
    float a = g->x0 + g->distance[size_t(k)], b = g->x0 + g->distance[size_t(k) + 1];
    if (!(x > a && x < b)) continue;
    g->distance.insert(g->distance.begin() + k + 1, x - g->x0);
    g->height.insert(g->height.begin() + k + 1, g->z0 - z);
    g->type.insert(g->type.begin() + k + 1, g->type[size_t(k)]);
    e.point = k + 1;
    e.pick = 1;
    e.panel->value[EDITOR_ROW_SEGMENT_TYPE] = g->type[size_t(k) + 1];
    mark_modified(e);
    return;
  }
}

void gradient_drag(EditorState& e) {
  Gradient* g = current(e);
  if (!g) return;
  float x, z;
  editor_cursor(e, x, z);
  if (e.mode == EDITOR_GRADIENT_PLACEMENT) {
    // Dragging the start moves the whole line when it carries a profile. With a trivial profile
    // only the start moves, so the line's length changes and release stretches the flat profile
    // over it.
    if (e.pick == 1) {
      float dx = x - g->x0, dz = z - g->z0;
      g->x0 = x;
      g->z0 = z;
      if (!gradient_trivial(*g)) {
        g->x1 += dx;
        g->z1 += dz;
      }
      mark_modified(e);
    } else if (e.pick == 2) {
      if (gradient_trivial(*g)) {
        g->x1 = x;
        g->z1 = z;
      } else {
        float rx = x - g->x0, rz = z - g->z0;
        float len = std::sqrt(rx * rx + rz * rz);
        float reach = g->distance.empty() ? 0 : g->distance.back();
        if (len > 0) {
          g->x1 = g->x0 + rx / len * reach;
          g->z1 = g->z0 + rz / len * reach;
        }
      }
      mark_modified(e);
    }
    return;
  }
  if (e.mode != EDITOR_GRADIENT_EDIT || e.pick != 1 || e.point < 0 || e.point >= int(g->distance.size())) return;
  // Edit drags snap both distance and height to the panel's granularity, and a non-finite result
  // leaves the point where it is.
  double granularity = e.panel->value[EDITOR_ROW_GRANULARITY];
  int m = int(g->distance.size()), k = e.point;
  float s = snap_to(x - g->x0, granularity), h = snap_to(g->z0 - z, granularity);
  if (!std::isfinite(s) || !std::isfinite(h)) return;
  g->height[size_t(k)] = h;
  // End points change only their height; their distances stay put, so the profile keeps its span.
  if (k > 0 && k < m - 1) {
    // Dragged onto or past a neighbour, an inner point goes.
    if (s <= g->distance[size_t(k) - 1] || s >= g->distance[size_t(k) + 1]) {
      erase_point(*g, k);
      e.point = -1;
      e.pick = 0;
    } else {
      g->distance[size_t(k)] = s;
    }
  }
  mark_modified(e);
}

void gradient_release(EditorState& e) {
  Gradient* g = current(e);
  if (!g || e.mode != EDITOR_GRADIENT_PLACEMENT) return;
  // A flat profile spans the line's new length.
  if ((e.pick == 1 || e.pick == 2) && gradient_trivial(*g)) gradient_flatten(e);
}

// --- "edinfo" -----------------------------------------------------------------------------

namespace {

// Whether the line starts with the keyword followed by white space or its end.
const char* keyword(const char* line, const char* word) {
  size_t n = strlen(word);
  if (strncmp(line, word, n) != 0) return nullptr;
  char c = line[n];
  // Requiring white space or the end after the word stops "add_gradient" from matching a longer
  // word; the return points just past the word so its numbers can be parsed.
  if (c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return nullptr;
  return line + n;
}

// Points in increasing distance: sorted, and of equal distances the first kept.
void order_points(Gradient& g) {
  size_t m = g.distance.size();
  std::vector<size_t> order(m);
  for (size_t i = 0; i < m; ++i) order[i] = i;
  // Sorts indices, not points, so the three arrays move together. The stable sort keeps file order
  // among equal distances, and the loop keeps only the first of them.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return g.distance[a] < g.distance[b]; });
  Gradient sorted;
  for (size_t i : order) {
    if (!sorted.distance.empty() && !(g.distance[i] > sorted.distance.back())) continue;
    sorted.distance.push_back(g.distance[i]);
    sorted.height.push_back(g.height[i]);
    sorted.type.push_back(g.type[i]);
  }
  g.distance = std::move(sorted.distance);
  g.height = std::move(sorted.height);
  g.type = std::move(sorted.type);
}

}  // namespace

void edinfo_read(EditorState& e) {
  e.gradients.clear();
  // Clearing first means a missing track, file system or file leaves an empty list with nothing
  // selected.
  e.gradient = e.point = -1;
  if (!e.track || !e.vfs) return;
  std::string name = "@" + e.track->folder + "/edinfo";
  VfsFile* f = vfs_open(*e.vfs, name.c_str(), "rb");
  if (!f) return;
  char line[EDITOR_EDINFO_LINE_MAX + 2];
  Gradient* last = nullptr;
  while (vfs_gets(f, line, int(sizeof line))) {
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    if (const char* rest = keyword(p, "add_gradient")) {
      float v[4];
      if (sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) continue;
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) continue;
      // When add_gradient refuses because the list is full, last is cleared, so the points that
      // follow are dropped instead of joining the previous gradient.
      if (!add_gradient(e, v[0], v[1], v[2], v[3])) {
        last = nullptr;
        continue;
      }
      last = &e.gradients.back();
      // The default two-point profile is removed, so the profile consists only of this gradient's
      // add_point lines; a gradient with none ends with an empty profile.
      last->distance.clear();
      last->height.clear();
      last->type.clear();
    } else if (const char* rest = keyword(p, "add_point")) {
      int type = 0;
      float s = 0, h = 0;
      if (!last || sscanf(rest, "%d %f %f", &type, &s, &h) != 3) continue;
      // Non-finite values and points past the per-gradient maximum are skipped. Heights are
      // clamped to ±EDITOR_HEIGHT_LIMIT, and type 1 reads as a curve, any other value as a line.
      if (!std::isfinite(s) || !std::isfinite(h) || last->distance.size() >= EDITOR_GRADIENT_POINTS_MAX) continue;
      last->distance.push_back(s);
      last->height.push_back(std::clamp(h, -EDITOR_HEIGHT_LIMIT, EDITOR_HEIGHT_LIMIT));
      last->type.push_back(type == 1 ? EDITOR_SEGMENT_CURVE : EDITOR_SEGMENT_LINE);
    }
  }
  vfs_close(f);
  // File order is not trusted, so each profile is sorted by distance with duplicate distances
  // removed before use.
  for (Gradient& g : e.gradients) order_points(g);
  e.point = -1;
}

// Writes the same "add_gradient" and "add_point" lines that edinfo_read parses, each number with
// six decimals.
std::string edinfo_format(const EditorState& e) {
  std::string out;
  char line[256];
  for (const Gradient& g : e.gradients) {
    snprintf(line, sizeof line, "add_gradient %f %f %f %f\n", double(g.x0), double(g.z0), double(g.x1), double(g.z1));
    out += line;
    for (size_t k = 0; k < g.distance.size(); ++k) {
      snprintf(line, sizeof line, "add_point %d %f %f\n", int(g.type[k]), double(g.distance[k]), double(g.height[k]));
      out += line;
    }
  }
  return out;
}
