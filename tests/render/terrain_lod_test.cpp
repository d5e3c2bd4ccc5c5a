// The terrain's mesh tree without GL: node errors and split radii against a
// brute-force reckoning, the budgeted update against the unlimited one, and
// fans that leave no cracks from any camera.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <set>

#include "render/ground_schedule.h"
#include "render/terrain_lod.h"
#include "terrain_fixture.h"

namespace {

float H(const Terrain& t, int i, int k) { return t.heights[size_t(k) * size_t(t.size) + size_t(i)]; }

// The height at (x, z) on triangle (p0, p1, p2) by barycentric weights; false outside it.
bool on_triangle(const float p[3][3], float x, float z, float& h) {
  float d = (p[1][2] - p[2][2]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][2] - p[2][2]);
  float w0 = ((p[1][2] - p[2][2]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (z - p[2][2])) / d;
  float w1 = ((p[2][2] - p[0][2]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (z - p[2][2])) / d;
  float w2 = 1 - w0 - w1;
  const float eps = -1e-5f;
  if (w0 < eps || w1 < eps || w2 < eps) return false;
  h = w0 * p[0][1] + w1 * p[1][1] + w2 * p[2][1];
  return true;
}

// Largest vertical distance of the node's samples from its two corner triangles.
float brute_error(const Terrain& t, int k, int a, int b) {
  int cells = 1 << (t.exponent + 1 - k);
  int x0 = a * cells, z0 = b * cells, x1 = x0 + cells, z1 = z0 + cells;
  auto corner = [&](int x, int z, float out[3]) {
    out[0] = float(x);
    out[1] = H(t, x, z);
    out[2] = float(z);
  };
  float tri[2][3][3];
  if ((a + b) % 2 == 0) {  // diagonal (x0, z0) - (x1, z1)
    corner(x0, z0, tri[0][0]), corner(x1, z0, tri[0][1]), corner(x1, z1, tri[0][2]);
    corner(x0, z0, tri[1][0]), corner(x1, z1, tri[1][1]), corner(x0, z1, tri[1][2]);
  } else {  // diagonal (x1, z0) - (x0, z1)
    corner(x0, z0, tri[0][0]), corner(x1, z0, tri[0][1]), corner(x0, z1, tri[0][2]);
    corner(x1, z0, tri[1][0]), corner(x1, z1, tri[1][1]), corner(x0, z1, tri[1][2]);
  }
  float worst = 0;
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      float h;
      if (!on_triangle(tri[0], float(x), float(z), h)) {
        EXPECT_TRUE(on_triangle(tri[1], float(x), float(z), h));
      }
      worst = std::max(worst, std::fabs(H(t, x, z) - h));
    }
  return worst;
}

std::vector<double> brute_radius2(const Terrain& t, float tau) {
  int s = t.exponent;
  std::vector<double> r2(size_t(terrain_lod_nodes(s)), 0);
  for (int k = s; k >= 0; --k) {
    int side = 1 << k;
    for (int b = 0; b < side; ++b)
      for (int a = 0; a < side; ++a) {
        double r = brute_error(t, k, a, b) / tau + t.extent * std::pow(2.0, -k) * std::sqrt(0.5);
        if (k < s) {
          double m = 0;
          for (int dz = -1; dz <= 2; ++dz)
            for (int dx = -1; dx <= 2; ++dx) {
              bool corner = (dx == -1 || dx == 2) && (dz == -1 || dz == 2);
              int x = 2 * a + dx, z = 2 * b + dz, cs = side * 2;
              if (corner || x < 0 || z < 0 || x >= cs || z >= cs) continue;
              m = std::max(m, r2[size_t(terrain_lod_index(k + 1, x, z))]);
            }
          // A little over the reach from the node's centre to a child's
          // neighbour's centre, sqrt(1.5^2 + 0.5^2) child sides.
          r = std::max(r, std::sqrt(m) + t.extent * std::pow(2.0, -(k + 1)) * 1.5826829301659018);
        }
        r2[size_t(terrain_lod_index(k, a, b))] = r * r;
      }
  }
  return r2;
}

void expect_radii(const TerrainLod& lod, const std::vector<double>& want) {
  ASSERT_EQ(lod.radius2.size(), want.size());
  for (size_t j = 0; j < want.size(); ++j) ASSERT_NEAR(lod.radius2[j], want[j], want[j] * 1e-4 + 1e-3) << "node " << j;
}

}  // namespace

TEST(TerrainLod, ErrorsAndRadiiMatchBruteForceOnRandomFields) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (int exponent : {2, 3, 4}) {
      Terrain t = terrain_fixture(exponent, seed);
      const float tau = 0.05f;
      TerrainLod lod;
      terrain_lod_init(lod, t, tau);
      EXPECT_TRUE(terrain_errors_update(lod, t, -1));
      for (int k = 0; k <= exponent; ++k)
        for (int b = 0; b < (1 << k); ++b)
          for (int a = 0; a < (1 << k); ++a)
            ASSERT_NEAR(terrain_lod_node_error(t, exponent, k, a, b), brute_error(t, k, a, b), 1e-4f);
      expect_radii(lod, brute_radius2(t, tau));
    }
  }
}

TEST(TerrainLod, BudgetedUpdatesReachTheUnlimitedRadii) {
  Terrain t = terrain_fixture(5, 9);
  TerrainLod full, budgeted;
  terrain_lod_init(full, t, 0.02f);
  terrain_lod_init(budgeted, t, 0.02f);
  terrain_errors_update(full, t, -1);
  int calls = 0;
  while (!terrain_errors_update(budgeted, t, 37)) ASSERT_LT(++calls, 100000);
  EXPECT_GT(calls, 100);  // the budget really split the work
  EXPECT_EQ(budgeted.radius2, full.radius2);

  // A dug patch: the budgeted update of the changed area ends where a fresh
  // unlimited computation of the whole changed field does.
  for (int k = 20; k <= 26; ++k)
    for (int i = 30; i <= 41; ++i) t.heights[size_t(k) * size_t(t.size) + size_t(i)] -= 3.5f;
  terrain_lod_mark_samples(budgeted, 30, 20, 41, 26);
  calls = 0;
  while (!terrain_errors_update(budgeted, t, 50)) ASSERT_LT(++calls, 100000);
  TerrainLod fresh;
  terrain_lod_init(fresh, t, 0.02f);
  terrain_errors_update(fresh, t, -1);
  EXPECT_EQ(budgeted.radius2, fresh.radius2);
  EXPECT_NE(fresh.radius2, full.radius2);
}

namespace {

struct Mesh {
  std::vector<int64_t> edges;                // directed edges: sample << 32 | sample
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> fan_max_x;                // per fan: its largest sample column
  int side = 0;
};

void collect(void* context, const TerrainFan& f) {
  Mesh& m = *static_cast<Mesh*>(context);
  auto id = [&](int i) { return f.z[i] * m.side + f.x[i]; };
  ASSERT_GE(f.count, 6);  // centre, four corners at least, the first again
  ASSERT_LE(f.count, 10);
  ASSERT_EQ(f.x[1], f.x[f.count - 1]);
  ASSERT_EQ(f.z[1], f.z[f.count - 1]);
  m.fan_max_x.push_back(*std::max_element(f.x, f.x + f.count));
  for (int i = 1; i + 1 < f.count; ++i) {
    m.triangles.push_back({id(0), id(i), id(i + 1)});
    for (auto e : {std::make_pair(id(0), id(i)), std::make_pair(id(i), id(i + 1)), std::make_pair(id(i + 1), id(0))})
      m.edges.push_back(int64_t(e.first) << 32 | e.second);
  }
}

// Every edge inside the field is drawn once each way (identical samples on
// both sides); edges on the field's rim once; the triangles tile the field.
void expect_crack_free(const Terrain& t, Mesh& m) {
  int last = t.size - 1;
  auto on_rim = [&](int a, int b) {
    int ax = a % t.size, az = a / t.size, bx = b % t.size, bz = b / t.size;
    return (ax == bx && (ax == 0 || ax == last)) || (az == bz && (az == 0 || az == last));
  };
  std::sort(m.edges.begin(), m.edges.end());
  ASSERT_TRUE(std::adjacent_find(m.edges.begin(), m.edges.end()) == m.edges.end()) << "edge drawn twice the same way";
  for (int64_t e : m.edges) {
    int from = int(e >> 32), to = int(e & 0xFFFFFFFF);
    bool back = std::binary_search(m.edges.begin(), m.edges.end(), int64_t(to) << 32 | from);
    if (on_rim(from, to))
      EXPECT_FALSE(back);
    else
      ASSERT_TRUE(back) << "crack along " << from << "-" << to;
  }
  double area = 0;
  for (const auto& tri : m.triangles) {
    double x0 = tri[0] % t.size, z0 = tri[0] / t.size, x1 = tri[1] % t.size, z1 = tri[1] / t.size;
    double x2 = tri[2] % t.size, z2 = tri[2] / t.size;
    double cross = (x1 - x0) * (z2 - z0) - (x2 - x0) * (z1 - z0);
    // Counter-clockwise seen from above (x right, z toward the bottom of the view).
    ASSERT_LT(cross, 0) << "every fan turns the same way";
    area -= cross / 2;
  }
  EXPECT_DOUBLE_EQ(area, double(last) * last);
}

}  // namespace

TEST(TerrainLod, FansLeaveNoCracksFromAnyCamera) {
  Terrain t = terrain_fixture(7, 4);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-20, t.extent + 20);
  for (float tau : {0.5f, 0.05f, 0.005f}) {
    TerrainLod lod;
    terrain_lod_init(lod, t, tau);
    terrain_errors_update(lod, t, -1);
    GroundSchedule g;
    ground_schedule_init(g, t.exponent, 1);
    for (int trial = 0; trial < 12; ++trial) {
      // Cameras anywhere, including exactly over node edges and corners.
      float cam[3] = {place(random), 40, place(random)};
      if (trial == 0) cam[0] = cam[2] = t.extent / 2;
      if (trial == 1) cam[0] = 64 * t.spacing, cam[2] = 32 * t.spacing;
      terrain_lod_clear_split(lod);
      int field = t.size - 1;
      terrain_lod_force(lod, 0, 0, field, field, 64);
      ground_schedule_move(g, int(std::floor(cam[0] / t.spacing)), int(std::floor(cam[2] / t.spacing)));
      for (int k = 1; k < GROUND_RINGS; ++k) {
        int cells = 2 << k;
        terrain_lod_force(lod, g.rings[k].origin_x * cells, g.rings[k].origin_z * cells,
                          (g.rings[k].origin_x + 4) * cells, (g.rings[k].origin_z + 4) * cells, cells);
      }
      terrain_lod_refine(lod, cam[0], cam[2]);
      Mesh m;
      m.side = t.size;
      const float down[3] = {0, -1, 0};
      terrain_lod_fans(lod, t, cam, down, false, collect, &m);
      expect_crack_free(t, m);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TerrainLod, FullDetailDrawsTheTerrainsOwnTriangles) {
  Terrain t = terrain_fixture(3, 5);
  TerrainLod lod;
  terrain_lod_init(lod, t, 1e-6f);
  terrain_errors_update(lod, t, -1);
  terrain_lod_clear_split(lod);
  terrain_lod_refine(lod, t.extent / 2, t.extent / 2);
  Mesh m;
  m.side = t.size;
  const float cam[3] = {t.extent / 2, 50, t.extent / 2}, down[3] = {0, -1, 0};
  terrain_lod_fans(lod, t, cam, down, false, collect, &m);
  ASSERT_EQ(m.triangles.size(), size_t(2 * (t.size - 1) * (t.size - 1)));
  for (const auto& tri : m.triangles) {
    // One cell holds all three samples, and two of them are its diagonal.
    int xs[3], zs[3];
    for (int v = 0; v < 3; ++v) xs[v] = tri[size_t(v)] % t.size, zs[v] = tri[size_t(v)] / t.size;
    int ci = *std::min_element(xs, xs + 3), ck = *std::min_element(zs, zs + 3);
    ASSERT_EQ(*std::max_element(xs, xs + 3), ci + 1);
    ASSERT_EQ(*std::max_element(zs, zs + 3), ck + 1);
    bool even = (ci + ck) % 2 == 0;
    std::set<std::pair<int, int>> corners;
    for (int v = 0; v < 3; ++v) corners.insert({xs[v] - ci, zs[v] - ck});
    std::pair<int, int> d0 = even ? std::make_pair(0, 0) : std::make_pair(1, 0);
    std::pair<int, int> d1 = even ? std::make_pair(1, 1) : std::make_pair(0, 1);
    EXPECT_TRUE(corners.count(d0) && corners.count(d1)) << "triangle off the cell's diagonal at " << ci << "," << ck;
  }
}

TEST(TerrainLod, NodesBehindTheCameraAreLeftOut) {
  Terrain t = terrain_fixture(4, 6);
  TerrainLod lod;
  terrain_lod_init(lod, t, 0.1f);
  terrain_errors_update(lod, t, -1);
  terrain_lod_clear_split(lod);
  terrain_lod_refine(lod, t.extent / 2, t.extent / 2);
  // Standing in the middle looking along +x: nothing wholly at smaller x is drawn.
  const float cam[3] = {t.extent / 2, 30, t.extent / 2}, east[3] = {1, 0, 0};
  Mesh all, ahead;
  all.side = ahead.side = t.size;
  terrain_lod_fans(lod, t, cam, east, false, collect, &all);
  terrain_lod_fans(lod, t, cam, east, true, collect, &ahead);
  EXPECT_LT(ahead.triangles.size(), all.triangles.size());
  for (int most : ahead.fan_max_x) EXPECT_GE(float(most) * t.spacing, cam[0]);
}
