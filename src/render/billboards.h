// Billboards as the scene draws them: depth keys, a radix sort back to
// front, the look-ahead that groups billboards of one texture, and the
// batched quads. The first ROOST_POOL_SIZE billboards of a track are the
// roost particles' (bike/roost_pool.h); a particle sorts one width nearer
// the camera than its base.
#pragma once
#include <cstdint>
#include <vector>

struct Renderer;
struct Billboard;

// A billboard's depth key: 1024 units per foot along the camera's z axis
// (which points backwards), measured from the camera and offset by 2^31,
// so the camera's own key is 2^31, larger keys are nearer the viewer's back
// and smaller ones in front. Distances beyond the 32-bit range clamp to its
// ends instead of wrapping.
constexpr uint32_t BILLBOARD_CAMERA_KEY = 0x80000000u;
uint32_t billboard_key(const float position[3], const float camera[3], const float z_axis[3], float particle_lift);

// One billboard to draw: its key and index.
struct BillboardEntry {
  uint32_t key;
  uint32_t index;
};

// Least-significant-digit radix sort on the key, four passes of 8 bits,
// ascending (back to front); stable. scratch is reused between frames.
void billboard_radix_sort(std::vector<BillboardEntry>& entries, std::vector<BillboardEntry>& scratch);

// Texture grouping with look-ahead L (> 1): at position t the next L - 1
// entries are searched for one with entry t's texture; the first found is
// moved to t + 1 unless, across the view, it overlaps an entry it would
// pass (spans are [centre - half, centre + half]). texture[i] and
// centre/half are by position in `entries`' billboards (indexes).
void billboard_group(std::vector<BillboardEntry>& entries, int lookahead, const std::vector<uint32_t>& texture,
                     const std::vector<float>& centre, const std::vector<float>& half);

// The frame's billboards: keys for every billboard with a texture and some
// alpha in front of the camera, sorted and grouped, drawn as quads standing
// on their base positions and turned about the vertical to face the view;
// one batch per run of one texture. Returns how many were drawn.
struct BillboardDraw {
  std::vector<BillboardEntry> entries, scratch;  // reused between frames
  std::vector<uint32_t> texture;                 // per billboard: GL name (0 none)
  std::vector<float> centre, half;               // per billboard: place and half width across the view
  std::vector<float> vertices;                   // the batch: x y z s t per vertex
  std::vector<uint8_t> colours;                  // the batch: r g b a per vertex
};
int billboards_draw(Renderer& r, BillboardDraw& draw, std::vector<Billboard>& billboards, int particles,
                    const float camera[3], const float rotation[9], int lookahead);
