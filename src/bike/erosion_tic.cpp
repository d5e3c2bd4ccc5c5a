// The race's erosion hooks: each wheel's step in the tic (with the erosion
// log) and the consumer once a frame.
#include <cmath>
#include <cstdio>

#include "bike/erosion.h"
#include "bike/sim_tic.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// The first slot with a locally driven bike, or -1.
int first_local_slot(const SimWorld& w) {
  for (int i = 0; i < SIM_SLOTS; ++i)
    if (w.slots[size_t(i)].bike && w.slots[size_t(i)].kind == SIM_LOCAL) return i;
  return -1;
}

void append_wheel(std::string& text, const char* name, const ErosionWheelLog& v) {
  char line[512];
  snprintf(line, sizeof line, "%s:\nspeed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n", name, v.speed, v.slip,
           v.fx, v.fz, v.pfx, v.pfz);
  text += line;
}

// A log entry when the rider has come far enough from the newest one.
void log_step(Erosion& e, const BikeSim& bike) {
  ErosionLog& log = e.log;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  double away = 1000000;
  if (!log.entries.empty()) {
    const ErosionLogEntry& last = log.entries.back();
    away = std::sqrt((p[0] - last.x) * (p[0] - last.x) + (p[1] - last.y) * (p[1] - last.y) +
                     (p[2] - last.z) * (p[2] - last.z));
  }
  if (!(away > log.spacing)) return;
  ErosionLogEntry entry;
  entry.x = float(p[0]), entry.y = float(p[1]), entry.z = float(p[2]);
  const WheelStroke* s = &e.strokes[size_t(2 * bike.slot)];
  append_wheel(entry.text, "front", s[0].log);
  append_wheel(entry.text, "rear", s[1].log);
  if (entry.text.size() > EROSION_LOG_TEXT) entry.text.resize(EROSION_LOG_TEXT);
  log.entries.push_back(entry);
}

}  // namespace

void erosion_tic_wheel(Erosion& e, SimWorld& w, int slot, BikeSim& bike, int wheel) {
  if (!w.terrain || slot != bike.slot) return;
  erosion_wheel_step(e, *w.terrain, surfaces_or_empty(w.surfaces), bike, wheel, w.tic);
  if (wheel == 1 && (e.log.flags & 1) && slot == first_local_slot(w)) log_step(e, bike);
}

int erosion_frame(Erosion& e, const SimWorld& w, Terrain& terrain, const SurfaceTable& surfaces) {
  if (w.erosion_level <= 0) return 0;
  double at[2];
  const double* rider = nullptr;
  int local = first_local_slot(w);
  if (local >= 0) {
    const dReal* p = dBodyGetPosition(w.slots[size_t(local)].bike->body[BIKE_FRAME]);
    at[0] = p[0], at[1] = p[2];
    rider = at;
  }
  // Only the erosion may change the ground of a race under a server.
  int lock = terrain.edit_lock;
  terrain.edit_lock = 0;
  int done = erosion_consume(e, terrain, surfaces, rider, w.erosion_level, w.tic);
  terrain.edit_lock = lock;
  return done;
}
