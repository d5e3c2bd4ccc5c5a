// The roost particle pool and its per-tic motion.
#include "bike/roost_pool.h"

#include <algorithm>
#include <cmath>

#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// Null scenery, slot -1 or a slot past the list gives null, and callers then skip the billboard
// writes.
Billboard* slot_of(Scenery* scenery, int slot) {
  if (!scenery || slot < 0 || size_t(slot) >= scenery->billboards.size()) return nullptr;
  return &scenery->billboards[size_t(slot)];
}

// Steps may be negative; the clamp holds 0..255. Example: 250 + 10 gives 255, and 5 - 8 gives 0.
uint8_t faded(uint8_t value, int8_t step) { return uint8_t(std::clamp(int(value) + int(step), 0, 255)); }

}  // namespace

void roost_pool_create(RoostPool& pool, Scenery& scenery) {
  for (int k = 0; k < ROOST_POOL_SIZE; ++k) {
    int index = scenery_add_billboard(scenery, 0, 0, 0, 1, 1, "");
    pool.particles[size_t(k)].slot = index;
  }
  roost_pool_reset(pool, &scenery);
}

void roost_pool_reset(RoostPool& pool, Scenery* scenery) {
  for (int k = 0; k < ROOST_POOL_SIZE; ++k) {
    RoostParticle& p = pool.particles[size_t(k)];
    p.kind = nullptr;
    // The free list runs 0, 1, …, ROOST_POOL_SIZE - 1, then -1.
    p.next = k + 1 < ROOST_POOL_SIZE ? k + 1 : -1;
    if (Billboard* b = slot_of(scenery, p.slot)) b->texture = 0;
  }
  pool.free = 0;
  pool.live = -1;
  pool.live_count = 0;
  pool.ready = true;
}

bool roost_emit(RoostPool& pool, Scenery* scenery, TyreVec position, TyreVec velocity, const RoostKind& kind) {
  // Builds the lists on first use if no reset has run.
  if (!pool.ready) roost_pool_reset(pool, scenery);
  int k = pool.free;
  if (k < 0) return false;
  RoostParticle& p = pool.particles[size_t(k)];
  pool.free = p.next;
  p.position = position;
  p.velocity = velocity;
  p.kind = &kind;
  // New particles go to the head, so the live list runs newest first.
  p.next = pool.live;
  pool.live = k;
  pool.live_count += 1;
  if (Billboard* b = slot_of(scenery, p.slot)) {
    b->x = float(position.x), b->y = float(position.y), b->z = float(position.z);
    b->size = kind.size;
    b->height = 0;
    b->aspect = 1;
    b->texture = kind.texture;
    b->r = kind.colour[0], b->g = kind.colour[1], b->b = kind.colour[2], b->a = kind.colour[3];
  }
  return true;
}

void roost_move(RoostPool& pool, Scenery* scenery, const Terrain* terrain, double h) {
  int previous = -1;
  // previous moves only past kept particles, so unlinking a freed one reaches the last kept node,
  // or the head.
  for (int k = pool.live; k >= 0;) {
    RoostParticle& p = pool.particles[size_t(k)];
    // next is read first because freeing the particle overwrites p.next.
    int next = p.next;
    bool landed = true;
    if (terrain && p.kind) {
      const RoostKind& kind = *p.kind;
      p.position = tyre_add(p.position, tyre_scale(p.velocity, h));
      // Example: drag 2 and h 0.01 give m = 0.98; gravity adds -32 h ft/s to the vertical
      // velocity.
      double m = 1 - kind.drag * h;
      p.velocity.x *= m;
      p.velocity.z *= m;
      p.velocity.y = m * p.velocity.y - 32 * h;
      Billboard* b = slot_of(scenery, p.slot);
      if (b) {
        b->x = float(p.position.x), b->y = float(p.position.y), b->z = float(p.position.z);
        b->size = float(b->size + kind.grow * h);
        b->r = faded(b->r, kind.fade[0]), b->g = faded(b->g, kind.fade[1]);
        b->b = faded(b->b, kind.fade[2]), b->a = faded(b->a, kind.fade[3]);
      }
      // A particle with broken numbers is dropped rather than kept forever.
      bool finite = std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z);
      // Only a descending particle below the ground lands; one still rising through a slope keeps
      // flying.
      landed = !finite || (p.velocity.y < 0 && p.position.y < terrain_height(*terrain, float(p.position.x),
                                                                               float(p.position.z)));
    }
    // With no terrain or no kind, landed stays true, so the particle is freed.
    if (landed) {
      if (Billboard* b = slot_of(scenery, p.slot)) b->texture = 0;
      if (previous < 0)
        pool.live = next;
      else
        pool.particles[size_t(previous)].next = next;
      p.kind = nullptr;
      // The freed particle goes to the head of the free list, so it is the next one emit takes.
      p.next = pool.free;
      pool.free = k;
      pool.live_count -= 1;
    } else {
      previous = k;
    }
    k = next;
  }
}
