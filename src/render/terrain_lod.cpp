// The terrain's quadtree: split radii under a work budget, the frame's
// split choice and the leaves' fans.
#include "render/terrain_lod.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "track/terrain.h"

namespace {

// Flags are packed 32 to a word: flag j lives in word j >> 5 at bit j & 31.
bool bit(const std::vector<uint32_t>& bits, long j) { return bits[size_t(j >> 5)] >> (j & 31) & 1; }
void bit_set(std::vector<uint32_t>& bits, long j) { bits[size_t(j >> 5)] |= uint32_t(1) << (j & 31); }
void bit_clear(std::vector<uint32_t>& bits, long j) { bits[size_t(j >> 5)] &= ~(uint32_t(1) << (j & 31)); }

float height(const Terrain& t, int i, int k) { return t.heights[size_t(k) * size_t(t.size) + size_t(i)]; }

// The plane of a node's two corner triangles at sample (i, k).
struct NodePlane {
  int x0, z0, cells;
  float h00, h10, h01, h11;
  bool even;  // a + b even: the diagonal joins (x0, z0) and (x1, z1)
  // Interpolates the node's two triangles at sample (i, k), with u and v running 0 to 1 across the
  // node. For example, with even set, u = 1 and v = 0 gives h10, and u = v = 1 gives h11.
  float at(int i, int k) const {
    float u = float(i - x0) / float(cells), v = float(k - z0) / float(cells);
    if (even) {
      if (v <= u) return h10 + (1 - u) * (h00 - h10) + v * (h11 - h10);
      return h01 + u * (h11 - h01) + (1 - v) * (h00 - h01);
    }
    // Odd nodes split along the other diagonal, from (x1, z0) to (x0, z1). Points with u + v <= 1
    // fall in the triangle holding corner (x0, z0).
    if (u + v <= 1) return h00 + u * (h10 - h00) + v * (h01 - h00);
    return h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
  }
};

NodePlane node_plane(const Terrain& t, int exponent, int k, int a, int b) {
  NodePlane p;
  // Level k covers 2^(exponent + 1 - k) cells per side. The finest level therefore spans 2 cells
  // (3 samples), and the root spans the whole field.
  p.cells = 1 << (exponent + 1 - k);
  p.x0 = a * p.cells;
  p.z0 = b * p.cells;
  int x1 = p.x0 + p.cells, z1 = p.z0 + p.cells;
  p.h00 = height(t, p.x0, p.z0);
  p.h10 = height(t, x1, p.z0);
  p.h01 = height(t, p.x0, z1);
  p.h11 = height(t, x1, z1);
  p.even = ((a + b) & 1) == 0;
  return p;
}

// Returns the largest vertical gap between the samples of row k and the node's triangles. Rows are
// the unit of work the budgeted update charges and resumes by.
float row_error(const Terrain& t, const NodePlane& p, int k) {
  float worst = 0;
  for (int i = p.x0; i <= p.x0 + p.cells; ++i) worst = std::max(worst, std::fabs(height(t, i, k) - p.at(i, k)));
  return worst;
}

// Out-of-field nodes are ignored, and a node that is already dirty is not counted again, so
// dirty_count matches the number of set flags.
void mark(TerrainLod& lod, int k, int a, int b) {
  int side = 1 << k;
  if (k < 0 || a < 0 || b < 0 || a >= side || b >= side) return;
  long j = terrain_lod_index(k, a, b);
  if (bit(lod.dirty, j)) return;
  bit_set(lod.dirty, j);
  ++lod.dirty_count;
}

// The largest stored R^2 among a level-k node's children and their edge
// neighbours at level k + 1.
float nest_max(const TerrainLod& lod, int k, int a, int b) {
  int side = 1 << (k + 1), ca = 2 * a, cb = 2 * b;
  // The first four entries are the children. The other eight are the level-(k + 1) nodes sharing
  // an edge with the 2x2 child block, two on each side.
  static const int around[12][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-1, 0}, {-1, 1},
                                    {2, 0}, {2, 1}, {0, -1}, {1, -1}, {0, 2}, {1, 2}};
  float m = 0;
  for (const auto& d : around) {
    int x = ca + d[0], z = cb + d[1];
    if (x < 0 || z < 0 || x >= side || z >= side) continue;
    m = std::max(m, lod.radius2[size_t(terrain_lod_index(k + 1, x, z))]);
  }
  return m;
}

// A node's radius from its finished error; its parent, and when the radius
// changed the parents of its edge neighbours, become dirty.
void node_finish(TerrainLod& lod, int k, int a, int b, float error) {
  double r = terrain_lod_own_radius(lod, k, error);
  if (k < lod.exponent) {
    // Taking the largest nearby child radius plus a reach term makes a parent's radius enclose its
    // children's and their neighbours'. That way, refine reaches a child only through a split
    // parent.
    double reach = double(lod.extent) * std::ldexp(1.0, -(k + 1)) * TERRAIN_LOD_NEST_REACH;
    r = std::max(r, std::sqrt(double(nest_max(lod, k, a, b))) + reach);
  }
  long j = terrain_lod_index(k, a, b);
  float r2 = float(r * r);
  // Exact comparison: only a real change in r^2 needs to wake the neighbours' parents, whose
  // nest_max reads this node.
  bool changed = lod.radius2[size_t(j)] != r2;
  lod.radius2[size_t(j)] = r2;
  bit_clear(lod.dirty, j);
  --lod.dirty_count;
  if (k == 0) return;
  // The parent is always re-marked because its own radius depends on this node through nest_max.
  mark(lod, k - 1, a >> 1, b >> 1);
  if (!changed) return;
  static const int edge[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  int side = 1 << k;
  for (const auto& d : edge) {
    int x = a + d[0], z = b + d[1];
    if (x >= 0 && z >= 0 && x < side && z < side) mark(lod, k - 1, x >> 1, z >> 1);
  }
}

}  // namespace

// Rebuilds everything from scratch. A threshold of zero or below becomes 1, which keeps error /
// threshold finite.
void terrain_lod_init(TerrainLod& lod, const Terrain& t, float threshold) {
  lod = TerrainLod();
  lod.exponent = t.exponent;
  lod.size = t.size;
  lod.extent = t.extent;
  lod.spacing = t.spacing;
  lod.threshold = threshold > 0 ? threshold : 1;
  long nodes = terrain_lod_nodes(t.exponent);
  lod.radius2.assign(size_t(nodes), 0);
  lod.dirty.assign(size_t((nodes + 31) / 32), 0);
  lod.split.assign(lod.dirty.size(), 0);
  // Only the finest level starts dirty: the rest follows as it is reached.
  int side = 1 << t.exponent;
  for (int b = 0; b < side; ++b)
    for (int a = 0; a < side; ++a) mark(lod, t.exponent, a, b);
  // Setting level to the finest level starts a pass at once, so the first terrain_errors_update
  // call has work waiting.
  lod.level = t.exponent;
}

// Full, unbudgeted error of one node: the worst row_error over all its rows.
float terrain_lod_node_error(const Terrain& t, int exponent, int k, int a, int b) {
  NodePlane p = node_plane(t, exponent, k, a, b);
  float worst = 0;
  for (int z = p.z0; z <= p.z0 + p.cells; ++z) worst = std::max(worst, row_error(t, p, z));
  return worst;
}

// Error divided by threshold, plus a term that scales with the node's side (extent * 2^-k). A
// larger error or a smaller threshold makes the node split from farther away.
double terrain_lod_own_radius(const TerrainLod& lod, int k, float error) {
  return double(error) / lod.threshold + double(lod.extent) * std::ldexp(1.0, -k) * TERRAIN_LOD_HALF_DIAGONAL;
}

// Does at most about budget units of work, or everything when budget is negative. State is kept
// between calls in level, node, row and partial. Returns true once nothing is dirty, and also when
// the tree is empty or sized for another terrain.
bool terrain_errors_update(TerrainLod& lod, const Terrain& t, long budget) {
  if (lod.radius2.empty() || t.size != lod.size) return true;
  bool unlimited = budget < 0;
  while (lod.dirty_count > 0 && (unlimited || budget > 0)) {
    // Levels run from finest to coarsest, so every child is finished before its parent reads it in
    // nest_max.
    if (lod.level < 0) {  // a new pass
      lod.level = lod.exponent;
      lod.node = 0;
      lod.row = -1;
    }
    int k = lod.level, side = 1 << k;
    long count = long(side) * side;
    long base = terrain_lod_offset(k);
    // The next dirty node of the level, 32 at a time.
    while (lod.node < count && lod.row < 0) {
      long j = base + lod.node;
      uint32_t word = lod.dirty[size_t(j >> 5)] >> (j & 31);
      if (word & 1) break;
      // Jumps to the next set flag in this word, or to the word's end. For example, with j & 31 =
      // 5 and the next flag at bit 9, ctz gives 4 and node advances to bit 9. A jump may overshoot
      // count, which the check below handles.
      long skip = word ? __builtin_ctz(word) : 32 - (j & 31);
      lod.node += std::max(skip, 1L);
      // Each scan step costs one unit. The scan itself never stops for budget, so budget can go
      // negative here.
      if (!unlimited) --budget;
    }
    if (lod.node >= count) {
      lod.level = k - 1;  // level done (-1: the pass is over)
      lod.node = 0;
      lod.row = -1;
      continue;
    }
    int a = int(lod.node % side), b = int(lod.node / side);
    NodePlane p = node_plane(t, lod.exponent, k, a, b);
    if (lod.row < 0) {
      lod.row = p.z0;
      lod.partial = 0;
      // The fixed node cost is charged only when a node is started, not when a half-done node is
      // resumed.
      if (!unlimited) budget -= TERRAIN_LOD_NODE_WORK;
    }
    while (lod.row <= p.z0 + p.cells && (unlimited || budget > 0)) {
      lod.partial = std::max(lod.partial, row_error(t, p, lod.row));
      ++lod.row;
      if (!unlimited) budget -= p.cells + 1;
    }
    // row and partial are kept, so the next call continues this node from the same row.
    if (lod.row <= p.z0 + p.cells) break;  // out of work inside the node
    node_finish(lod, k, a, b, lod.partial);
    lod.row = -1;
    ++lod.node;
  }
  // With nothing dirty, level is set to -1 to mark the tree idle, so a later mark_samples knows to
  // start a new pass.
  if (lod.dirty_count == 0) {
    lod.level = -1;
    lod.row = -1;
  }
  return lod.dirty_count == 0;
}

void terrain_lod_mark_samples(TerrainLod& lod, int i0, int k0, int i1, int k1) {
  if (lod.radius2.empty()) return;
  int last = (1 << lod.exponent) - 1;
  // Finest node a holds samples 2a .. 2a + 2.
  int a0 = std::clamp((std::min(i0, i1) - 1) >> 1, 0, last), a1 = std::clamp(std::max(i0, i1) >> 1, 0, last);
  int b0 = std::clamp((std::min(k0, k1) - 1) >> 1, 0, last), b1 = std::clamp(std::max(k0, k1) >> 1, 0, last);
  for (int b = b0; b <= b1; ++b)
    for (int a = a0; a <= a1; ++a) mark(lod, lod.exponent, a, b);
  // A pass already past the finest level picks these up in the next pass;
  // an idle tree starts one.
  if (lod.level < 0) {
    lod.level = lod.exponent;
    lod.node = 0;
    lod.row = -1;
  }
}

// Clears every split flag. The frame's force and refine calls then rebuild them.
void terrain_lod_clear_split(TerrainLod& lod) { std::fill(lod.split.begin(), lod.split.end(), 0u); }

// Splits every node overlapping the half-open sample box [x0, x1) x [z0, z1) whose side exceeds
// max_cells. For example, with exponent 8 and max_cells 64, levels 0 to 2 (512, 256 and 128 cells)
// are forced. The finest level is never split.
void terrain_lod_force(TerrainLod& lod, int x0, int z0, int x1, int z1, int max_cells) {
  if (lod.split.empty() || x1 <= x0 || z1 <= z0) return;
  int field = 1 << (lod.exponent + 1);
  for (int k = 0; k < lod.exponent; ++k) {
    int cells = field >> k;
    if (cells <= max_cells) break;
    int side = 1 << k;
    int a0 = std::max(x0 / cells, 0), a1 = std::min((x1 - 1) / cells, side - 1);
    int b0 = std::max(z0 / cells, 0), b1 = std::min((z1 - 1) / cells, side - 1);
    for (int b = b0; b <= b1; ++b)
      for (int a = a0; a <= a1; ++a) bit_set(lod.split, terrain_lod_index(k, a, b));
  }
}

static void refine(TerrainLod& lod, int k, int a, int b, float cx, float cz) {
  if (k >= lod.exponent) return;
  long j = terrain_lod_index(k, a, b);
  float half = float(terrain_lod_cells(lod, k)) * lod.spacing * 0.5f;
  // Distance from the camera to the node's centre, in world units, on the x-z plane only.
  float dx = float(a) * 2 * half + half - cx, dz = float(b) * 2 * half + half - cz;
  if (!bit(lod.split, j)) {
    // A NaN distance fails the < test, so the node stays unsplit. Forced nodes skip the test but
    // still recurse.
    if (!(dx * dx + dz * dz < lod.radius2[size_t(j)])) return;
    bit_set(lod.split, j);
  }
  for (int c = 0; c < 4; ++c) refine(lod, k + 1, 2 * a + (c & 1), 2 * b + (c >> 1), cx, cz);
}

void terrain_lod_refine(TerrainLod& lod, float camera_x, float camera_z) {
  if (lod.split.empty()) return;
  refine(lod, 0, 0, 0, camera_x, camera_z);
}

namespace {

struct FanWalk {
  const TerrainLod* lod;
  const Terrain* terrain;
  float cam[3], dir[3];
  bool cull;
  void (*fan)(void*, const TerrainFan&);
  void* context;
};

// Positions outside the field count as unsplit.
bool split_at(const TerrainLod& lod, int k, int a, int b) {
  int side = 1 << k;
  if (a < 0 || b < 0 || a >= side || b >= side) return false;
  return terrain_lod_is_split(lod, terrain_lod_index(k, a, b));
}

// Whether the node across an edge of (k, a, b) is drawn at k or finer (at
// the finest level the field's rim counts too: nothing lies across it).
bool neighbour_has_midpoint(const TerrainLod& lod, int k, int a, int b) {
  // Below the finest level, an edge gets a midpoint exactly when the neighbour across it is split,
  // that is, drawn finer.
  if (k < lod.exponent) return split_at(lod, k, a, b);
  int side = 1 << k;
  if (a < 0 || b < 0 || a >= side || b >= side) return true;
  // A finest-level neighbour is drawn at level k only if its parent is split. With exponent 0, the
  // lone root counts as drawn.
  return k == 0 || split_at(lod, k - 1, a >> 1, b >> 1);
}

void emit(FanWalk& w, int k, int a, int b) {
  const TerrainLod& lod = *w.lod;
  // Builds a closed fan in sample coordinates: the centre, then the corners going round from (x0,
  // z0) through (x0, z1), (x1, z1) and (x1, z0) back to (x0, z0). Each edge midpoint is inserted
  // only where it is needed. This gives 6 to 10 vertices.
  int cells = terrain_lod_cells(lod, k), h = cells / 2;
  int x0 = a * cells, z0 = b * cells, x1 = x0 + cells, z1 = z0 + cells, xc = x0 + h, zc = z0 + h;
  TerrainFan f;
  f.k = k;
  f.a = a;
  f.b = b;
  f.count = 0;
  auto put = [&](int x, int z) {
    f.x[f.count] = x;
    f.z[f.count] = z;
    ++f.count;
  };
  put(xc, zc);
  put(x0, z0);
  if (neighbour_has_midpoint(lod, k, a - 1, b)) put(x0, zc);
  put(x0, z1);
  if (neighbour_has_midpoint(lod, k, a, b + 1)) put(xc, z1);
  put(x1, z1);
  if (neighbour_has_midpoint(lod, k, a + 1, b)) put(x1, zc);
  put(x1, z0);
  if (neighbour_has_midpoint(lod, k, a, b - 1)) put(xc, z0);
  put(x0, z0);
  w.fan(w.context, f);
}

// Whether a node lies wholly behind the plane through the camera across the view.
bool behind(const FanWalk& w, int k, int a, int b) {
  const TerrainLod& lod = *w.lod;
  float size = float(terrain_lod_cells(lod, k)) * lod.spacing;
  // Chooses the box corner that lies farthest along the view direction, using the highest or
  // lowest terrain height as y. If even that corner is behind the camera plane, the whole node is.
  float x = float(a) * size + (w.dir[0] > 0 ? size : 0);
  float z = float(b) * size + (w.dir[2] > 0 ? size : 0);
  float y = w.dir[1] > 0 ? w.terrain->max_height : w.terrain->min_height;
  return (x - w.cam[0]) * w.dir[0] + (y - w.cam[1]) * w.dir[1] + (z - w.cam[2]) * w.dir[2] < 0;
}

void walk(FanWalk& w, int k, int a, int b) {
  if (w.cull && behind(w, k, a, b)) return;
  const TerrainLod& lod = *w.lod;
  if (k >= lod.exponent || !terrain_lod_is_split(lod, terrain_lod_index(k, a, b))) {
    emit(w, k, a, b);
    return;
  }
  // Children nearest the camera first: the quadrant it lies in, its two
  // neighbours, then the far one.
  float size = float(terrain_lod_cells(lod, k)) * lod.spacing;
  // The camera's half of the node on each axis picks the child drawn first, giving a near-to-far
  // order.
  int qx = w.cam[0] >= (float(a) + 0.5f) * size ? 1 : 0;
  int qz = w.cam[2] >= (float(b) + 0.5f) * size ? 1 : 0;
  const int order[4][2] = {{qx, qz}, {1 - qx, qz}, {qx, 1 - qz}, {1 - qx, 1 - qz}};
  for (const auto& c : order) walk(w, k + 1, 2 * a + c[0], 2 * b + c[1]);
}

}  // namespace

void terrain_lod_fans(const TerrainLod& lod, const Terrain& terrain, const float camera[3], const float direction[3],
                      bool cull, void (*fan)(void*, const TerrainFan&), void* context) {
  // Nothing is drawn before the first clear_split (empty flags) or when no callback is given.
  if (lod.split.empty() || !fan) return;
  FanWalk w{&lod, &terrain, {camera[0], camera[1], camera[2]}, {direction[0], direction[1], direction[2]}, cull, fan,
            context};
  walk(w, 0, 0, 0);
}
