// The terrain's view-dependent mesh, without GL: a complete quadtree over
// the height field whose nodes carry a split radius, the per-frame choice of
// which nodes to split, and the crack-free fans that draw the leaves.
//
// Node (k, a, b) is node (a, b) of level k; level 0 is the whole field and
// level s (the terrain's size exponent) the finest, whose nodes cover 2 x 2
// height cells around a centre sample. A level-k node covers
// 2^(s + 1 - k) cells per side and is stored at offset(k) + a + b 2^k,
// offset(k) = (4^k - 1) / 3.
//
// Split radii: a node's error E is the largest vertical distance between
// its samples and the two triangles spanned by its corners (the diagonal
// alternating like the terrain's cells: nodes with a + b even join their
// low corner to their high one). Its radius is E / threshold plus its half
// diagonal, raised so that it reaches at least one child-size past every
// child and every child's edge neighbour: a node is split whenever a child
// or a child's neighbour is, which keeps neighbouring leaves within one
// level of each other. The work is resumable under a budget.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Terrain;

// Work units of the error computation: one per sample visited, this many
// per node (two triangles) started.
constexpr long TERRAIN_LOD_NODE_WORK = 20;
// The budget of one simulation tic.
constexpr long TERRAIN_LOD_TIC_BUDGET = 8000;
// Half diagonal per node side and the nesting reach per child side.
constexpr double TERRAIN_LOD_HALF_DIAGONAL = 0.7071067811865476;
constexpr double TERRAIN_LOD_NEST_REACH = 1.5826829301659018;

struct TerrainLod {
  int exponent = 0;              // s: the finest level
  int size = 0;                  // samples per side, 2^(s + 1) + 1
  float extent = 0;              // W: world width of the field
  float spacing = 1;             // world units between samples
  float threshold = 1;           // error threshold (GlobalOptions terrain_error), > 0
  std::vector<float> radius2;    // per node: split radius squared, world units^2
  std::vector<uint32_t> dirty;   // per node: its radius must be recomputed
  std::vector<uint32_t> split;   // per node, this frame: subdivide it
  int dirty_count = 0;           // nodes whose dirty bit is set
  // The resumable cursor: the level being worked through (-1 idle), the next
  // node index within it, and inside a started node the next row and the
  // largest error so far.
  int level = -1;
  long node = 0;
  int row = -1;                  // -1: the node at the cursor is not started
  float partial = 0;
};

// Index of node (k, a, b).
inline long terrain_lod_offset(int k) { return long(((int64_t(1) << (2 * k)) - 1) / 3); }
inline long terrain_lod_index(int k, int a, int b) { return terrain_lod_offset(k) + a + (long(b) << k); }
inline long terrain_lod_nodes(int exponent) { return terrain_lod_offset(exponent + 1); }
// Height cells per side of a level-k node.
inline int terrain_lod_cells(const TerrainLod& lod, int k) { return 1 << (lod.exponent + 1 - k); }

// Sets the tree up for a terrain (every radius 0, every node dirty, cursor
// at the finest level). The threshold must be above 0.
void terrain_lod_init(TerrainLod& lod, const Terrain& terrain, float threshold);
// The error of one node measured over every sample it covers.
float terrain_lod_node_error(const Terrain& terrain, int exponent, int k, int a, int b);
// Own radius (no nesting) for an error at level k.
double terrain_lod_own_radius(const TerrainLod& lod, int k, float error);
// Works through dirty nodes, finest level first, for at most `budget` units
// (negative: no limit), resuming where the last call stopped. True when no
// node is left dirty.
bool terrain_errors_update(TerrainLod& lod, const Terrain& terrain, long budget);
// Heights changed at samples i0..i1 x k0..k1 (inclusive): the finest nodes
// holding them become dirty (their ancestors follow as the work reaches them).
void terrain_lod_mark_samples(TerrainLod& lod, int i0, int k0, int i1, int k1);

// The frame's split choice. Clear it, force nodes, then refine.
void terrain_lod_clear_split(TerrainLod& lod);
// Marks every node overlapping cells x0..x1, z0..z1 (half open, height
// cells) that is larger than max_cells per side.
void terrain_lod_force(TerrainLod& lod, int x0, int z0, int x1, int z1, int max_cells);
// From the root: a node is split when it was forced or the camera's
// horizontal distance to its centre is below its radius; the finest level
// never is.
void terrain_lod_refine(TerrainLod& lod, float camera_x, float camera_z);
inline bool terrain_lod_is_split(const TerrainLod& lod, long index) { return lod.split[size_t(index >> 5)] >> (index & 31) & 1; }

// One leaf as a triangle fan: the centre sample, then 4 to 8 samples around
// it counter-clockwise seen from above, the first repeated at the end.
struct TerrainFan {
  int k, a, b;      // the node
  int count;        // samples in x and z (centre and closing sample included)
  int x[10], z[10];  // sample columns and rows
};

// Visits the leaves front to back from a camera (position in world units,
// unit view direction), skipping nodes that lie wholly behind it (with cull
// false, none). A fan's edge midpoint is present when the node across that
// edge is split; a finest-level node also takes it when the finest node
// across the edge is drawn, so full detail is the terrain's own triangles.
void terrain_lod_fans(const TerrainLod& lod, const Terrain& terrain, const float camera[3], const float direction[3],
                      bool cull, void (*fan)(void* context, const TerrainFan& f), void* context);
