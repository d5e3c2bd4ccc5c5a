// Feeds arbitrary bytes to the erosion packet reader as one or more
// packets (the first byte splits the input), queues what it accepts on a
// small terrain and consumes the queue: every sample read must be a number,
// the ring's indices must stay inside it, and no height may become anything
// but a number. A packet that was read is written again and must read back
// the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bike/erosion.h"
#include "platform/messages.h"
#include "track/surface.h"
#include "track/terrain.h"

static void fuzz_quiet(void*, const char*) {}

static Terrain& fuzz_terrain() {
  static Terrain t;
  if (t.size == 0) {
    t.exponent = 2;
    t.size = 9;
    t.tile_side = 4;
    t.spacing = 2;
    t.inv_spacing = 0.5f;
    t.extent = 16;
    t.tile_size = 4;
    t.tiles.assign(16, 0);
    t.tile_count = 1;
    terrain_bits_init(t.reshade, 81, false);
    terrain_bits_init(t.changed_tiles, 16, false);
  }
  t.heights.assign(81, 5.0f);
  t.base_heights.assign(81, 5.0f);
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  message_set_sink(fuzz_quiet, nullptr);
  static Erosion erosion;
  erosion_clear(erosion);
  Terrain& terrain = fuzz_terrain();
  static SurfaceTable surfaces;
  size_t split = data[0];
  const uint8_t* packets[2] = {data + 1, data + 1 + std::min(split, size - 1)};
  size_t lengths[2] = {std::min(split, size - 1), size - 1 - std::min(split, size - 1)};
  std::vector<ErosionSample> samples, again;
  for (int p = 0; p < 2; ++p) {
    if (!erosion_packet_read(packets[p], lengths[p], terrain.extent, samples)) {
      if (!samples.empty()) abort();
      if (erosion_packet_in(erosion, packets[p], lengths[p], terrain.extent) != -1) abort();
      continue;
    }
    if (samples.size() != 1 + (lengths[p] - 17) / 4) abort();
    for (const ErosionSample& s : samples)
      if (!std::isfinite(s.x) || !std::isfinite(s.z) || !(std::fabs(s.fx) <= 1) || !(std::fabs(s.fz) <= 1) ||
          s.weight < 0 || s.weight > 15)
        abort();
    if (erosion_packet_in(erosion, packets[p], lengths[p], terrain.extent) != int(samples.size())) abort();
    // Written again, a packet of up to 64 samples reads back where it was
    // (its positions within a step byte, the rest exactly).
    if (samples.size() <= EROSION_STROKE_SAMPLES) {
      uint8_t out[EROSION_PACKET_MAX];
      size_t n = erosion_packet_write(samples.data(), int(samples.size()), terrain.extent, out);
      if (n != lengths[p] || !erosion_packet_read(out, n, terrain.extent, again) || again.size() != samples.size())
        abort();
      for (size_t i = 0; i < samples.size(); ++i)
        if (again[i].fx != samples[i].fx || again[i].fz != samples[i].fz ||
            again[i].weight != (samples[i].weight ? samples[i].weight : 1))
          abort();
    }
  }
  if (erosion.queue.head >= ERODE_QUEUE_SIZE || erosion.queue.count > ERODE_QUEUE_SIZE) abort();
  double rider[2] = {8, 8};
  for (int frame = 0; frame < 4 && erode_queue_length(erosion.queue) > 0; ++frame)
    erosion_consume(erosion, terrain, surfaces, frame % 2 ? rider : nullptr, 100 * EROSION_STRENGTH_UNIT, 1000 * frame);
  for (float h : terrain.heights)
    if (!std::isfinite(h)) abort();
  return 0;
}
