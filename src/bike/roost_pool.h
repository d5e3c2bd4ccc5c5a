// Roost: the dirt and spray the tyres throw, as a fixed pool of particles on
// a live and a free list. Every particle owns one billboard of the track's
// scenery (the first ROOST_POOL_SIZE billboards, particle k has billboard k):
// emission and the per-tic motion write its position, size and colour
// there, and the scene draws those billboards with the others. A billboard
// whose texture is 0 is not drawn. Nothing is allocated after the pool is
// made: particles only move between the two lists.
#pragma once
#include <array>
#include <cstdint>

#include "bike/tyre.h"

struct RoostKind;
struct Scenery;
struct Terrain;

enum { ROOST_POOL_SIZE = 2000 };

struct RoostParticle {
  TyreVec position{0, 0, 0};        // ft
  TyreVec velocity{0, 0, 0};        // ft/s
  int slot = -1;                    // its billboard in Scenery::billboards, -1 none
  const RoostKind* kind = nullptr;  // the surface's roost record it was thrown with
  int next = -1;                    // next particle of its list, -1 ends it
};

struct RoostPool {
  std::array<RoostParticle, ROOST_POOL_SIZE> particles;
  int live = -1;        // first live particle, -1 none
  int free = -1;        // first free particle, -1 none (the pool is full)
  int live_count = 0;   // particles on the live list
  bool ready = false;   // the free list has been built
};

// At track load, right after the timing gates and before any other
// billboard: appends the particles' billboards to the (empty) list at
// (0, terrain height at (0, 0), 0), size 1, aspect 1, no texture, white, so
// that particle k gets billboard k. Until then particles have none.
void roost_pool_create(RoostPool& pool, Scenery& scenery);
// Every particle free (in pool order), no live list, every billboard of
// the pool without a texture: the end of a track load.
void roost_pool_reset(RoostPool& pool, Scenery* scenery);
// Takes the first free particle for a thrown one and writes its billboard
// (position, the kind's size, texture and colour). False, and the particle
// is dropped, when every particle is live.
bool roost_emit(RoostPool& pool, Scenery* scenery, TyreVec position, TyreVec velocity, const RoostKind& kind);
// One tic of h seconds for every live particle: it flies (p += v h, the
// horizontal velocity times 1 - drag h, the vertical m v_y - 32 h), its
// billboard follows, grows by grow h and fades by the kind's steps; a
// particle falling below the ground goes back to the free list with its
// billboard cleared. Without a terrain every particle goes back.
void roost_move(RoostPool& pool, Scenery* scenery, const Terrain* terrain, double h);
