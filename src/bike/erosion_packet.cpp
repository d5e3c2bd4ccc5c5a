// The erosion packet codec. The encoder and the decoder share the helpers
// below, so the encoder knows exactly where the decoder will put each sample.
#include "bike/erosion_packet.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double STEP_SCALE = 31.999512;    // u16 units per ft of step, about 65535 / 2048
constexpr double POSITION_UNITS = 16777215;  // 24-bit position units across the terrain

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

uint16_t step_word(double v) {
  double u = std::round((std::clamp(finite_or_zero(v), -EROSION_STEP_LIMIT, EROSION_STEP_LIMIT) + 1024) * STEP_SCALE);
  return uint16_t(std::clamp(u, 0.0, 65535.0));
}
double step_word_value(uint16_t u) { return u / 65535.0 * 2048 - 1024; }

uint32_t position_units(double v, double size) {
  double u = std::round(std::clamp(finite_or_zero(v), 0.0, size) / size * POSITION_UNITS);
  return uint32_t(std::clamp(u, 0.0, POSITION_UNITS));
}
double position_value(uint32_t u, double size) { return u / POSITION_UNITS * size; }

// A direction component -1..1 as 6 bits: the nearest q of q / 64 x 2 - 1,
// so 0 is exact.
uint8_t direction_bits(double c) {
  double q = std::round((finite_or_zero(c) + 1) * 32);
  return uint8_t(std::clamp(q, 0.0, 63.0));
}
double direction_value(uint8_t q) { return std::clamp(q / 64.0, 0.0, 1.0) * 2 - 1; }

// The step a step byte stands for.
double step_byte_value(double low, double high, uint8_t b) { return low + b / 255.0 * (high - low); }

// The step byte nearest to a difference.
uint8_t step_byte(double low, double high, double diff) {
  if (!(diff >= low) || !(high > low)) return 0;
  double b = std::round((std::min(diff, high) - low) * 255 / (high - low));
  return uint8_t(std::clamp(b, 0.0, 255.0));
}

void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_u24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
uint32_t get_u24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// A sample's two direction bytes with its weight split over their low bits.
void put_direction(uint8_t* p, const ErosionSample& s) {
  int w = std::clamp(s.weight, 1, int(EROSION_WEIGHT_MAX));
  p[0] = uint8_t(direction_bits(s.fx) << 2 | (w & 3));
  p[1] = uint8_t(direction_bits(s.fz) << 2 | (w >> 2 & 3));
}
void get_direction(const uint8_t* p, ErosionSample& s) {
  s.fx = direction_value(uint8_t(p[0] >> 2));
  s.fz = direction_value(uint8_t(p[1] >> 2));
  s.weight = (p[0] & 3) | (p[1] & 3) << 2;
}

}  // namespace

size_t erosion_packet_write(const ErosionSample* s, int count, double size, uint8_t* out) {
  if (!s || count < 1 || count > EROSION_STROKE_SAMPLES || !(size > 0) || !std::isfinite(size)) return 0;
  // The spread of the steps along each axis, with a margin either side.
  double low[2] = {0, 0}, high[2] = {0, 0};
  for (int i = 1; i < count; ++i) {
    double d[2] = {finite_or_zero(s[i].x) - finite_or_zero(s[i - 1].x),
                   finite_or_zero(s[i].z) - finite_or_zero(s[i - 1].z)};
    for (int a = 0; a < 2; ++a) {
      if (i == 1 || d[a] < low[a]) low[a] = d[a];
      if (i == 1 || d[a] > high[a]) high[a] = d[a];
    }
  }
  uint16_t words[4] = {step_word(low[0] - EROSION_STEP_MARGIN), step_word(low[1] - EROSION_STEP_MARGIN),
                       step_word(high[0] + EROSION_STEP_MARGIN), step_word(high[1] + EROSION_STEP_MARGIN)};
  out[0] = EROSION_PACKET_KIND;
  for (int i = 0; i < 4; ++i) put_u16(out + 1 + 2 * i, words[i]);
  uint32_t x0 = position_units(s[0].x, size), z0 = position_units(s[0].z, size);
  put_u24(out + 9, x0);
  put_u24(out + 12, z0);
  put_direction(out + 15, s[0]);
  // Each step is taken from where the decoder will have put the previous sample.
  double at[2] = {position_value(x0, size), position_value(z0, size)};
  double min_step[2] = {step_word_value(words[0]), step_word_value(words[1])};
  double max_step[2] = {step_word_value(words[2]), step_word_value(words[3])};
  uint8_t* p = out + EROSION_PACKET_HEADER;
  for (int i = 1; i < count; ++i, p += EROSION_PACKET_STEP) {
    double want[2] = {finite_or_zero(s[i].x), finite_or_zero(s[i].z)};
    for (int a = 0; a < 2; ++a) {
      p[a] = step_byte(min_step[a], max_step[a], want[a] - at[a]);
      at[a] += step_byte_value(min_step[a], max_step[a], p[a]);
    }
    put_direction(p + 2, s[i]);
  }
  return size_t(EROSION_PACKET_HEADER + EROSION_PACKET_STEP * (count - 1));
}

bool erosion_packet_read(const uint8_t* packet, size_t length, double size, std::vector<ErosionSample>& out) {
  out.clear();
  if (!packet || length < EROSION_PACKET_HEADER || packet[0] != EROSION_PACKET_KIND) return false;
  if ((length - EROSION_PACKET_HEADER) % EROSION_PACKET_STEP != 0 || !(size > 0) || !std::isfinite(size)) return false;
  double min_step[2] = {step_word_value(get_u16(packet + 1)), step_word_value(get_u16(packet + 3))};
  double max_step[2] = {step_word_value(get_u16(packet + 5)), step_word_value(get_u16(packet + 7))};
  size_t count = 1 + (length - EROSION_PACKET_HEADER) / EROSION_PACKET_STEP;
  out.reserve(count);
  ErosionSample s;
  s.x = position_value(get_u24(packet + 9), size);
  s.z = position_value(get_u24(packet + 12), size);
  get_direction(packet + 15, s);
  out.push_back(s);
  const uint8_t* p = packet + EROSION_PACKET_HEADER;
  for (size_t i = 1; i < count; ++i, p += EROSION_PACKET_STEP) {
    s.x += step_byte_value(min_step[0], max_step[0], p[0]);
    s.z += step_byte_value(min_step[1], max_step[1], p[1]);
    get_direction(p + 2, s);
    out.push_back(s);
  }
  return true;
}
