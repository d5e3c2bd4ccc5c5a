// Ground texture bookkeeping: windows, jobs, stamps and the choice per node.
#include "render/ground_schedule.h"

#include <algorithm>
#include <climits>

// Default construction clears every ring slot (no cell, not rendered) and the camera. One base
// texture spans 64 cells, so exponent 8 gives base_side 4 and 16 states, all -1, which
// ground_schedule_jobs queues at once.
void ground_schedule_init(GroundSchedule& g, int exponent, int reduction) {
  g = GroundSchedule();
  g.exponent = exponent;
  g.reduction = std::max(reduction, 0);
  g.base_side = exponent >= 6 ? 1 << (exponent - 6) : 0;
  g.base_state.assign(size_t(g.base_side) * size_t(g.base_side), -1);
}

// Camera 10 at level 0: (10 - 1) >> 1 = 4, minus 1 gives origin 3, a window over texture cells
// 3..6. The clamp keeps all four textures inside the 2^(s - k) per side.
int ground_window_origin(int camera_cell, int k, int exponent) {
  int o = ((camera_cell - (1 << k)) >> (k + 1)) - 1;
  return std::clamp(o, 0, std::max((1 << (exponent - k)) - GROUND_RING_SIDE, 0));
}

bool ground_in_window(const GroundSchedule& g, int k, int tx, int tz) {
  const GroundRing& r = g.rings[k];
  return tx >= r.origin_x && tz >= r.origin_z && tx < r.origin_x + GROUND_RING_SIDE &&
         tz < r.origin_z + GROUND_RING_SIDE;
}

void ground_schedule_move(GroundSchedule& g, int camera_x, int camera_z) {
  g.camera_x = camera_x;
  g.camera_z = camera_z;
  for (int k = 0; k < GROUND_RINGS; ++k) {
    GroundRing& r = g.rings[k];
    r.origin_x = ground_window_origin(camera_x, k, g.exponent);
    r.origin_z = ground_window_origin(camera_z, k, g.exponent);
    // Four consecutive cells differ mod 4, so the 16 window cells fill the 16 slots one to one. A
    // slot that already holds its cell keeps its rendered flag and stamp.
    for (int dz = 0; dz < GROUND_RING_SIDE; ++dz)
      for (int dx = 0; dx < GROUND_RING_SIDE; ++dx) {
        int tx = r.origin_x + dx, tz = r.origin_z + dz;
        GroundSlot& s = r.slot[ground_slot_index(tx, tz)];
        if (s.tx == tx && s.tz == tz) continue;
        s.tx = tx;
        s.tz = tz;
        s.rendered = false;
        s.stamp = 0;
      }
  }
}

GroundJob ground_job_ring(const GroundSchedule& g, int level, int slot) {
  GroundJob j;
  const GroundSlot& s = g.rings[level].slot[slot];
  j.level = level;
  j.index = slot;
  j.cells = 1 << level;
  // Level 3 with tx 5 covers tile cells 40..47. The result only has meaning once
  // ground_schedule_move has given the slot a cell.
  j.cell_x = s.tx * j.cells;
  j.cell_z = s.tz * j.cells;
  return j;
}

GroundJob ground_job_base(const GroundSchedule& g, int index) {
  GroundJob j;
  j.level = -1;
  j.index = index;
  j.cells = GROUND_BASE_CELLS;
  // Row-major order: with base_side 4, index 6 has its corner at (128, 64). The max with 1 avoids
  // dividing by zero.
  j.cell_x = (index % std::max(g.base_side, 1)) * GROUND_BASE_CELLS;
  j.cell_z = (index / std::max(g.base_side, 1)) * GROUND_BASE_CELLS;
  return j;
}

static bool rings_used(const GroundSchedule& g) { return g.reduction < GROUND_RINGS; }

std::vector<GroundJob> ground_schedule_jobs(const GroundSchedule& g) {
  std::vector<GroundJob> jobs;
  for (size_t i = 0; i < g.base_state.size(); ++i)
    if (g.base_state[i] < 0) jobs.push_back(ground_job_base(g, int(i)));
  // Ring jobs wait for a camera. Levels run from coarsest to finest, and each level adds at most
  // its first unrendered slot.
  if (rings_used(g) && g.camera_x != GROUND_CAMERA_NONE)
    for (int k = GROUND_RINGS - 1; k >= g.reduction; --k) {
      const GroundRing& r = g.rings[k];
      bool found = false;
      for (int dz = 0; dz < GROUND_RING_SIDE && !found; ++dz)
        for (int dx = 0; dx < GROUND_RING_SIDE && !found; ++dx) {
          int slot = ground_slot_index(r.origin_x + dx, r.origin_z + dz);
          if (r.slot[slot].rendered) continue;
          jobs.push_back(ground_job_ring(g, k, slot));
          found = true;
        }
    }
  // The reshade: the oldest out-of-date texture.
  int best = INT_MAX;
  GroundJob oldest;
  if (rings_used(g))
    for (int k = g.reduction; k < GROUND_RINGS; ++k)
      for (int s = 0; s < GROUND_RING_SIDE * GROUND_RING_SIDE; ++s) {
        int stamp = g.rings[k].slot[s].stamp;
        // A candidate must already be rendered, so it never repeats a ring job queued above; base
        // states of -1 fail the > 0 test in the same way.
        if (stamp > 0 && stamp < best && g.rings[k].slot[s].rendered) {
          best = stamp;
          oldest = ground_job_ring(g, k, s);
        }
      }
  for (size_t i = 0; i < g.base_state.size(); ++i)
    if (g.base_state[i] > 0 && g.base_state[i] < best) {
      best = g.base_state[i];
      oldest = ground_job_base(g, int(i));
    }
  if (best != INT_MAX) jobs.push_back(oldest);
  return jobs;
}

void ground_schedule_done(GroundSchedule& g, const GroundJob& job) {
  if (job.level < 0) {
    // An out-of-range base index is ignored; a ring job's level and slot are used unchecked.
    if (job.index >= 0 && size_t(job.index) < g.base_state.size()) g.base_state[size_t(job.index)] = 0;
    return;
  }
  GroundSlot& s = g.rings[job.level].slot[job.index];
  s.rendered = true;
  s.stamp = 0;
}

void ground_schedule_stamp(GroundSchedule& g, int x0, int z0, int x1, int z1) {
  for (int bz = 0; bz < g.base_side; ++bz)
    for (int bx = 0; bx < g.base_side; ++bx) {
      int& state = g.base_state[size_t(bz) * size_t(g.base_side) + size_t(bx)];
      // Only current textures are stamped: a queued one stays -1, and an out-of-date one keeps its
      // older stamp.
      if (state != 0) continue;
      int cx = bx * GROUND_BASE_CELLS, cz = bz * GROUND_BASE_CELLS;
      // Compares the inclusive change range with the texture's half-open span: base texture 1
      // covers 64..127, so a change at 120..130 stamps it and one starting at 128 does not.
      if (cx > x1 || cz > z1 || cx + GROUND_BASE_CELLS <= x0 || cz + GROUND_BASE_CELLS <= z0) continue;
      state = g.frame;
    }
  for (int k = 0; k < GROUND_RINGS; ++k) {
    int cells = 1 << k;
    for (GroundSlot& s : g.rings[k].slot) {
      // A tx of -1 marks a slot without a cell.
      if (!s.rendered || s.stamp != 0 || s.tx < 0) continue;
      int cx = s.tx * cells, cz = s.tz * cells;
      if (cx > x1 || cz > z1 || cx + cells <= x0 || cz + cells <= z0) continue;
      s.stamp = g.frame;
    }
  }
}

// Skipping 0 keeps frame numbers positive, since stamp 0 means current.
void ground_schedule_next_frame(GroundSchedule& g) { g.frame = g.frame >= INT_MAX ? 1 : g.frame + 1; }

int ground_schedule_age(const GroundSchedule& g) {
  int oldest = 0;
  auto consider = [&](int stamp) {
    if (stamp > 0 && (oldest == 0 || stamp < oldest)) oldest = stamp;
  };
  for (const GroundRing& r : g.rings)
    for (const GroundSlot& s : r.slot) consider(s.stamp);
  for (int state : g.base_state) consider(state);
  if (oldest == 0) return 0;
  // Across the wrap the counter restarted at 1.
  return g.frame >= oldest ? g.frame - oldest : INT_MAX - oldest + g.frame;
}

GroundJob ground_texture_for_node(const GroundSchedule& g, int k, int a, int b) {
  // Aligned power-of-two blocks nest, so any ring level at least own holds the whole node in one
  // texture. Exponent 10, k 7: own is 3, and node a = 13 lies in level-4 texture cell 13 >> 1 = 6.
  int own = g.exponent - k;  // tile cells per side of the node: 2^own
  if (rings_used(g) && g.camera_x != GROUND_CAMERA_NONE)
    for (int level = std::max(own, g.reduction); level < GROUND_RINGS; ++level) {
      // The level-`level` texture cell holding the node's corner.
      int shift = level - own;
      int tx = a >> shift, tz = b >> shift;
      if (!ground_in_window(g, level, tx, tz)) continue;
      int slot = ground_slot_index(tx, tz);
      const GroundSlot& s = g.rings[level].slot[slot];
      // The slot must hold exactly that cell and be rendered; otherwise the next coarser level is
      // tried.
      if (!s.rendered || s.tx != tx || s.tz != tz) continue;
      return ground_job_ring(g, level, slot);
    }
  int shift = 6 - own;  // base textures cover 2^6 tile cells
  // When own is above 6, the node is larger than a base texture, and the left shift gives the base
  // texture under its corner.
  int bx = shift >= 0 ? a >> shift : a << -shift, bz = shift >= 0 ? b >> shift : b << -shift;
  bx = std::clamp(bx, 0, std::max(g.base_side - 1, 0));
  bz = std::clamp(bz, 0, std::max(g.base_side - 1, 0));
  return ground_job_base(g, bz * g.base_side + bx);
}
