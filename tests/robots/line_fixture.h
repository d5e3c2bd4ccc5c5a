// Gate sets, straight lines and empty tables for the riding-lines tests.
#pragma once
#include <vector>

#include "robots/riding_lines.h"
#include "track/gates.h"

// A gate set of n checkpoints in a row, both laps listing them in order;
// entries given as + 100000 are timing only.
inline GateSet gate_set(const std::vector<int>& first, const std::vector<int>& normal, int checkpoints = 12) {
  GateSet g;
  for (int i = 0; i < checkpoints; ++i) {
    Checkpoint c{};
    c.position[0] = float(100 * i);
    c.size = 20;
    g.checkpoints.push_back(c);
  }
  g.sequence = first;
  g.sequence.insert(g.sequence.end(), normal.begin(), normal.end());
  g.first_lap_length = int(first.size());
  g.normal_lap_length = int(normal.size());
  for (int e : first) g.first_lap_counted += gates_entry_counted(e);
  for (int e : normal) g.normal_lap_counted += gates_entry_counted(e);
  return g;
}

// A straight line of n points along x from x0, speeds v, 4 ft apart.
inline std::vector<LinePoint> straight(int n, float x0 = 0, float z = 0, float v = 30) {
  std::vector<LinePoint> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[size_t(i)] = LinePoint{x0 + 4.0f * i, 1, z, v, 0};
  return p;
}

inline LineTable table_for(const GateSet& g) {
  LineTable t;
  lines_layout(t.layout, g);
  lines_table_reset(t, t.layout);
  return t;
}
