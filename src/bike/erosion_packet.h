// The erosion packet: one stroke of a wheel's dig samples in a compact,
// little-endian record. The same bytes are applied locally, sent to a race
// server (message 27, which passes them to every client) and kept in demos
// (erosion data blocks); whoever carries them treats them as opaque bytes
// and hands them to erosion_packet_in (erosion.h) or erosion_packet_read.
//
// Layout, positions relative to the terrain's extent T:
//   0       kind, always 1
//   1-2     smallest x step   u16 = round((clamp(v, -1024, 1024) + 1024) x 31.999512),
//   3-4     smallest z step         v = the smallest difference between consecutive samples - 1/16
//   5-6     largest x step          v = the largest difference + 1/16
//   7-8     largest z step
//   9-11    first x           24 bits = round(clamp(x, 0, T) / T x 16777215)
//   12-14   first z
//   15      bits 0-1 weight bits 0-1, bits 2-7 fx as q (fx = q / 64 x 2 - 1)
//   16      bits 0-1 weight bits 2-3, bits 2-7 fz likewise
//   17...   per further sample: x step byte, z step byte, fx byte, fz byte
// A step u16 reads as u16 / 65535 x 2048 - 1024; a step byte b as
// min + b / 255 x (max - min), added to the previous decoded position. The
// encoder takes each step from the previously decoded position, so rounding
// never accumulates along a stroke.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum {
  EROSION_PACKET_KIND = 1,          // the only kind there is
  EROSION_PACKET_HEADER = 17,       // bytes of a packet of one sample
  EROSION_PACKET_STEP = 4,          // bytes of every further sample
  EROSION_STROKE_SAMPLES = 64,      // samples a stroke (and so a packet we write) holds at most
  EROSION_PACKET_MAX = EROSION_PACKET_HEADER + EROSION_PACKET_STEP * (EROSION_STROKE_SAMPLES - 1),  // 269
  EROSION_WEIGHT_MAX = 15,          // largest weight a packet carries
};

// Largest spread of the steps along one axis within a stroke, ft: a larger
// one starts a new stroke, so a step byte stays finer than a quarter foot.
constexpr double EROSION_STEP_RANGE = 64;
// Steps a packet can carry, ft (either way).
constexpr double EROSION_STEP_LIMIT = 1024;
// Margin put around the smallest and largest step, ft.
constexpr double EROSION_STEP_MARGIN = 1.0 / 16;

// One dig sample.
struct ErosionSample {
  double x = 0, z = 0;    // where the wheel touched, world ft
  double fx = 0, fz = 0;  // dig vector: along the force on the wheel, length 0.125..1 for the dig's strength
  int weight = 1;         // tics averaged into it (1..15 once packed)
};

// Packs samples (1..64) into out, which holds EROSION_PACKET_MAX bytes.
// Returns the length, 17 + 4 (count - 1), or 0 when there is nothing to pack
// (no samples, more than 64, or a terrain extent that is not positive).
size_t erosion_packet_write(const ErosionSample* samples, int count, double terrain_size, uint8_t* out);
// Unpacks a packet into samples (replacing what the vector held). False,
// with nothing unpacked, for a packet shorter than 17 bytes, of another kind,
// whose length is not 17 + 4n, or for a terrain extent that is not positive.
bool erosion_packet_read(const uint8_t* packet, size_t length, double terrain_size, std::vector<ErosionSample>& out);
