// Which ground textures exist, what ground each one covers and which to
// draw next, without GL. Ground textures are made at run time from the
// tiles, decals and shading of the ground they cover:
//   base textures  one per 64 x 64 tile cells, covering the whole field;
//   ring levels    k = 0..5, a 4 x 4 window of textures around the camera,
//                  each covering 2^k x 2^k tile cells; a texture is found by
//                  its cell index modulo 4, so a moving window reuses the
//                  textures whose cells left it for the cells that entered.
// Textures that the ground under them changed for carry the frame number
// at which they went out of date and are drawn again oldest first.
#pragma once
#include <cstdint>
#include <vector>

enum {
  GROUND_RINGS = 6,          // ring levels 0..5
  GROUND_RING_SIDE = 4,      // textures per side of a ring window
  GROUND_BASE_CELLS = 64,    // tile cells per side of a base texture
  GROUND_EXPONENT_MIN = 7,   // smallest terrain size exponent the windows fit in
  GROUND_CAMERA_NONE = -1000000,  // camera cell before the first frame with a camera
};

// One ring texture.
struct GroundSlot {
  int tx = -1, tz = -1;  // the window cell it holds (level-k texture units), -1 none
  bool rendered = false; // drawn since it took that cell
  int stamp = 0;         // frame it went out of date, 0 current
};

struct GroundRing {
  int origin_x = 0, origin_z = 0;  // window origin in level-k texture units
  GroundSlot slot[GROUND_RING_SIDE * GROUND_RING_SIDE];  // by (tx mod 4) + 4 (tz mod 4)
};

// What to draw: a ring texture or a base texture, with the tile cells it covers.
struct GroundJob {
  int level = -1;   // ring level, or -1 for a base texture
  int index = -1;   // slot within the ring, or base texture index
  int cell_x = 0, cell_z = 0, cells = 0;  // tile cells: the corner and cells per side
};

struct GroundSchedule {
  int exponent = 0;           // terrain size exponent s (tile map 2^s per side)
  int reduction = 0;          // finest ring level used (ground_texture_reduction); above 5: base textures only
  GroundRing rings[GROUND_RINGS];
  int base_side = 0;          // base textures per side, 2^(s - 6)
  std::vector<int> base_state;  // -1 draw now, 0 current, > 0 out-of-date stamp
  int frame = 1;              // frame counter, 1..2147483647
  int camera_x = GROUND_CAMERA_NONE, camera_z = GROUND_CAMERA_NONE;  // camera cell (height cells)
};

// Sets up the textures of a terrain of exponent s (at least 7): every base
// texture to be drawn at once, every ring slot empty.
void ground_schedule_init(GroundSchedule& g, int exponent, int reduction);
// Window origin of ring level k for a camera coordinate in height cells:
// ((camera - 2^k) >> (k + 1)) - 1 clamped to 0 .. 2^(s - k) - 4.
int ground_window_origin(int camera_cell, int k, int exponent);
// Moves every window to the camera (height cells); slots whose cell left the
// window take the cell that entered and are no longer rendered.
void ground_schedule_move(GroundSchedule& g, int camera_x, int camera_z);
// The slot holding level-k window cell (tx, tz).
inline int ground_slot_index(int tx, int tz) { return (tx & 3) + 4 * (tz & 3); }
// Whether level-k window cell (tx, tz) lies in the window.
bool ground_in_window(const GroundSchedule& g, int k, int tx, int tz);

// The textures to draw this frame, in order: every base texture in state -1,
// then per level from 5 down to the reduction the first slot of the window
// (row by row) not yet rendered, then the out-of-date texture with the
// smallest stamp. The caller draws them and reports each with
// ground_schedule_done.
std::vector<GroundJob> ground_schedule_jobs(const GroundSchedule& g);
void ground_schedule_done(GroundSchedule& g, const GroundJob& job);
// The cells a ring slot or base texture covers.
GroundJob ground_job_ring(const GroundSchedule& g, int level, int slot);
GroundJob ground_job_base(const GroundSchedule& g, int index);

// The ground under tile cells x0..x1, z0..z1 (inclusive) changed: every
// base texture and rendered ring texture over it without a stamp gets the
// current frame number.
void ground_schedule_stamp(GroundSchedule& g, int x0, int z0, int x1, int z1);
// The frame counter moves on (2147483647 wraps to 1).
void ground_schedule_next_frame(GroundSchedule& g);
// Current frame minus the oldest stamp, 0 when none ("Terrain texture age").
int ground_schedule_age(const GroundSchedule& g);

// The texture to cover a node of level k (tree level, 2^(s - k) tile cells
// per side) at node (a, b): the finest ring level at least the node's own
// size level and the reduction whose window holds the node and whose
// texture there is rendered; else its base texture.
GroundJob ground_texture_for_node(const GroundSchedule& g, int k, int a, int b);
