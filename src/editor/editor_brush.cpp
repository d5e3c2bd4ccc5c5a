// The height brushes and Snap. Every change is measured against the
// committed heights, so a stroke that passes a point twice never moves it
// further than one pass would: holding the button still raises nothing more.
#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "render/terrain_render.h"
#include "track/track_load.h"

namespace {

// Distance from (px, pz) to the segment (x0, z0)-(x1, z1), or to its nearer
// end when the projection falls outside it.
float segment_distance(float px, float pz, float x0, float z0, float x1, float z1) {
  float dx = x1 - x0, dz = z1 - z0;
  float len2 = dx * dx + dz * dz;
  float t = len2 > 0 ? ((px - x0) * dx + (pz - z0) * dz) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  float ex = x0 + t * dx - px, ez = z0 + t * dz - pz;
  return std::sqrt(ex * ex + ez * ez);
}

bool gradient_mode(int mode) { return mode >= EDITOR_LINEAR_PAINT && mode <= EDITOR_RADIAL_ADD; }

// Smooth's disc mean over the committed heights, kept as a running sum
// along a row: moving one column to the right adds the entering column of
// the disc and takes away the leaving one.
struct DiscMean {
  const std::vector<float>* field = nullptr;
  int n = 0;
  int k = 1;                 // disc radius in points
  std::vector<int> half;     // per row offset j = -(k-1) .. k-1: the half width floor(sqrt(k^2 - j^2))
  double sum = 0;            // of the last computation
  int count = 1;             // samples of the last full computation
  int row = -1, column = -2; // where the sum was last computed

  float at(int i, int r) const {
    i = std::clamp(i, 0, n - 1);
    r = std::clamp(r, 0, n - 1);
    return (*field)[size_t(r) * size_t(n) + size_t(i)];
  }

  void setup(const std::vector<float>& f, int size, int radius) {
    field = &f;
    n = size;
    k = radius;
    half.clear();
    for (int j = -(k - 1); j <= k - 1; ++j) half.push_back(int(std::floor(std::sqrt(double(k) * k - double(j) * j))));
  }

  float mean(int i, int r) {
    if (r == row && i == column + 1) {
      for (int j = -(k - 1), m = 0; j <= k - 1; ++j, ++m) {
        sum += at(i + half[size_t(m)], r + j);
        sum -= at(i - 1 - half[size_t(m)], r + j);
      }
    } else {
      sum = 0;
      count = 0;
      for (int j = -(k - 1), m = 0; j <= k - 1; ++j, ++m)
        for (int c = -half[size_t(m)]; c <= half[size_t(m)]; ++c) {
          sum += at(i + c, r + j);
          ++count;
        }
    }
    row = r;
    column = i;
    return float(sum / std::max(count, 1));
  }
};

// Smudge's mean: committed heights sampled every half grid step from the
// point towards the leash point.
float smudge_mean(const Terrain& t, const std::vector<float>& field, float px, float pz, float ex, float ez,
                  float reach) {
  double sum = 0;
  int count = 0;
  float step = t.spacing / 2;
  // At most a few thousand samples, whatever the strength.
  for (int m = 0; m < 4096; ++m) {
    float s = step * float(m);
    if (!(s < reach) && m > 0) break;
    sum += terrain_field_height(t, field, px + ex * s, pz + ez * s);
    ++count;
  }
  return float(sum / std::max(count, 1));
}

float clamp_height(float h) { return std::clamp(h, -EDITOR_HEIGHT_LIMIT, EDITOR_HEIGHT_LIMIT); }

// The stroke changed heights over grid points i0..i1, k0..k1.
void heights_changed(EditorState& e, int i0, int k0, int i1, int k1) {
  e.status = "Update needed!";
  e.uncommitted = true;
  terrain_region_changed(e.track->terrain, i0, k0, i1, k1);
}

}  // namespace

void editor_brush_apply(EditorState& e, float x0, float z0, float x1, float z1, float outer, float inner,
                        float amount) {
  if (!e.track || e.committed.empty()) return;
  Terrain& t = e.track->terrain;
  int n = t.size;
  if (n <= 1 || e.committed.size() != size_t(n) * size_t(n)) return;
  if (!(outer > 0) || !std::isfinite(outer) || !std::isfinite(x0) || !std::isfinite(z0) || !std::isfinite(x1) ||
      !std::isfinite(z1) || !std::isfinite(amount))
    return;
  inner = std::clamp(inner, 0.0f, outer);
  int mode = e.mode;
  if (gradient_mode(mode)) {
    if (e.gradient < 0 || e.gradient >= int(e.gradients.size())) {
      e.status = "No gradient selected";
      return;
    }
    // A line without length has no place along it: nothing is painted.
    if (!gradient_paintable(e.gradients[size_t(e.gradient)])) {
      e.status = "Gradient has no length";
      return;
    }
  }
  float d = t.spacing;
  auto index = [&](double v, bool up) {
    double c = up ? std::ceil(v / d) : std::floor(v / d);
    return int(std::clamp(c, 0.0, double(n - 1)));
  };
  int i0 = index(std::min(x0, x1) - outer, false), i1 = index(std::max(x0, x1) + outer, true);
  int k0 = index(std::min(z0, z1) - outer, false), k1 = index(std::max(z0, z1) + outer, true);
  int submode = editor_choice(*e.panel, EDITOR_ROW_SUBMODE);
  DiscMean disc;
  if (mode == EDITOR_SMOOTH) disc.setup(e.committed, n, std::clamp(int(amount), 1, 1024));
  float ex = 0, ez = 0;
  if (mode == EDITOR_SMUDGE) {
    float lx = e.leash_x - x1, lz = e.leash_z - z1;
    float len = std::sqrt(lx * lx + lz * lz);
    if (len > 0) {
      ex = lx / len;
      ez = lz / len;
    }
  }
  float scale = std::clamp(amount, 0.0f, 1.0f);
  for (int k = k0; k <= k1; ++k)
    for (int i = i0; i <= i1; ++i) {
      float px = float(i) * d, pz = float(k) * d;
      float D = segment_distance(px, pz, x0, z0, x1, z1);
      if (!(D < outer)) continue;
      float q = 1;
      if (D >= inner) {
        float u = (D - inner) / (outer - inner);
        q = 1 - 3 * u * u + 2 * u * u * u;
      }
      size_t j = size_t(k) * size_t(n) + size_t(i);
      float S = e.committed[j];
      float V = 0;
      switch (mode) {
        case EDITOR_RAISE: V = amount * q; break;
        case EDITOR_LOWER: V = -amount * q; break;
        case EDITOR_SMOOTH: V = (disc.mean(i, k) - S) * q; break;
        case EDITOR_SMUDGE: V = (smudge_mean(t, e.committed, px, pz, ex, ez, amount * d) - S) * q; break;
        case EDITOR_LINEAR_PAINT: V = (gradient_linear_height(e, px, pz) - S) * q; break;
        case EDITOR_LINEAR_ADD: V = gradient_linear_height(e, px, pz) * q; break;
        case EDITOR_RADIAL_PAINT: V = (gradient_radial_height(e, px, pz) - S) * q; break;
        case EDITOR_RADIAL_ADD: V = gradient_radial_height(e, px, pz) * q; break;
        default: return;
      }
      float C = t.heights[j];
      if (!(std::fabs(V) > std::fabs(C - S))) continue;
      float T = S + V;
      if (gradient_mode(mode)) {
        float step = V * scale;
        T = V < 0 ? std::max(S + V, C + step) : std::min(S + V, C + step);
      }
      if (submode == EDITOR_RAISE_ONLY) T = std::max(T, S);
      if (submode == EDITOR_LOWER_ONLY) T = std::min(T, S);
      if (!std::isfinite(T)) continue;
      terrain_set_point(t, i, k, clamp_height(T));
    }
  heights_changed(e, i0, k0, i1, k1);
}

void editor_snap_bounds(const EditorState& e, float x, float z, int& i0, int& k0, int& size) {
  const Terrain& t = e.track->terrain;
  float d = t.spacing;
  float g = editor_strength(e);
  int k = 1;
  if (d < g) {
    k = 2;
    while (float(k) * d < g && k < t.size) k *= 2;
  }
  int n = t.size;
  int i = int(std::clamp(std::floor(double(x) / d), 0.0, double(n - 1)));
  int r = int(std::clamp(std::floor(double(z) / d), 0.0, double(n - 1)));
  i0 = i / k * k;
  k0 = r / k * k;
  size = k;
}

void editor_snap_block(EditorState& e, float x, float z) {
  if (!e.track || e.committed.empty()) return;
  Terrain& t = e.track->terrain;
  int n = t.size;
  if (n <= 1 || e.committed.size() != size_t(n) * size_t(n) || !std::isfinite(x) || !std::isfinite(z)) return;
  // Only a cursor over the field snaps.
  if (x < 0 || z < 0 || x > t.extent || z > t.extent) return;
  int bi, bk, k;
  editor_snap_bounds(e, x, z, bi, bk, k);
  // The corners are read inside the grid: a block at the far edge takes
  // the edge's heights for the corners beyond it.
  auto H = [&](int i, int r) {
    i = std::clamp(i, 0, n - 1);
    r = std::clamp(r, 0, n - 1);
    return e.committed[size_t(r) * size_t(n) + size_t(i)];
  };
  float h00 = H(bi, bk), h10 = H(bi + k, bk), h01 = H(bi, bk + k), h11 = H(bi + k, bk + k);
  bool odd = ((bi / k) + (bk / k)) & 1;
  int i1 = std::min(bi + k, n - 1), k1 = std::min(bk + k, n - 1);
  for (int r = bk; r <= k1; ++r)
    for (int i = bi; i <= i1; ++i) {
      float fu = float(i - bi) / float(k), fv = float(r - bk) / float(k);
      float h;
      if (odd) {
        h = fu + fv <= 1 ? h00 + fu * (h10 - h00) + fv * (h01 - h00)
                         : h11 + (1 - fu) * (h01 - h11) + (1 - fv) * (h10 - h11);
      } else {
        h = fv <= fu ? h10 + (1 - fu) * (h00 - h10) + fv * (h11 - h10)
                     : h01 + fu * (h11 - h01) + (1 - fv) * (h00 - h01);
      }
      terrain_set_point(t, i, r, clamp_height(h));
    }
  heights_changed(e, bi - 1, bk - 1, i1 + 1, k1 + 1);
}
