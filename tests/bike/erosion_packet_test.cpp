// The erosion packet: its bytes for one sample, weights and directions,
// strokes of 64 samples without drift, and packets that are refused.
#include "bike/erosion_packet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kSize = 1024;  // terrain extent of the packets here, ft

// Little-endian readers: the packet stores its fields low byte first, and these rebuild them that
// way.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }

// Writes the samples into a packet and reads them back at the same terrain size. A failed read is
// reported through EXPECT_TRUE, but the result is still returned. When length is given, it
// receives the number of bytes written.
std::vector<ErosionSample> round_trip(const std::vector<ErosionSample>& in, size_t* length = nullptr) {
  uint8_t packet[EROSION_PACKET_MAX];
  size_t n = erosion_packet_write(in.data(), int(in.size()), kSize, packet);
  if (length) *length = n;
  std::vector<ErosionSample> out;
  EXPECT_TRUE(erosion_packet_read(packet, n, kSize, out));
  return out;
}

TEST(ErosionPacket, OneSampleIsSeventeenBytes) {
  ErosionSample s;
  s.x = 256, s.z = 768.5;
  s.fx = 0.5, s.fz = -0.5;
  s.weight = 6;  // binary 0110: bits 0-1 = 2, bits 2-3 = 1
  uint8_t p[EROSION_PACKET_MAX];
  // A lone sample takes 17 bytes: a kind byte, four 16-bit spread bounds, two 24-bit positions and
  // two direction bytes that also carry the weight.
  ASSERT_EQ(erosion_packet_write(&s, 1, kSize, p), 17u);
  EXPECT_EQ(p[0], 1);
  // No steps: the spread is the margin either side of 0.
  uint16_t low = uint16_t(std::lround((1024 - 1.0 / 16) * 31.999512));
  // Both axes get the same pair of bounds, since neither axis has a step.
  uint16_t high = uint16_t(std::lround((1024 + 1.0 / 16) * 31.999512));
  EXPECT_EQ(u16(p + 1), low);
  EXPECT_EQ(u16(p + 3), low);
  EXPECT_EQ(u16(p + 5), high);
  EXPECT_EQ(u16(p + 7), high);
  // Positions are stored as fractions of the terrain size in 24 bits: 256/1024 × 16777215 =
  // 4194303.75, which rounds to 4194304.
  EXPECT_EQ(u24(p + 9), uint32_t(std::lround(256.0 / kSize * 16777215)));
  EXPECT_EQ(u24(p + 12), uint32_t(std::lround(768.5 / kSize * 16777215)));
  // Each direction byte holds q = (f + 1) × 32 in its upper six bits and two weight bits below it:
  // (0.5 + 1) × 32 = 48 and (-0.5 + 1) × 32 = 16.
  EXPECT_EQ(p[15], 48 << 2 | 2);  // fx 0.5 is q 48
  EXPECT_EQ(p[16], 16 << 2 | 1);  // fz -0.5 is q 16
  std::vector<ErosionSample> out;
  ASSERT_TRUE(erosion_packet_read(p, 17, kSize, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].x, 256, 1e-4);
  EXPECT_NEAR(out[0].z, 768.5, 1e-4);
  EXPECT_EQ(out[0].fx, 0.5);
  EXPECT_EQ(out[0].fz, -0.5);
  EXPECT_EQ(out[0].weight, 6);
}

// The weight is kept in four bits and the direction in six. So weight 16 comes back as 15, and +1,
// whose q would be 64, reads back as 63. Positions are clamped to 0..kSize.
TEST(ErosionPacket, WeightsDirectionsAndPositionsAsTheyArePacked) {
  struct Case {
    const char* name;
    double x, fx;
    int weight;
    double want_x, want_fx;
    int want_weight;
  } cases[] = {
      {"a sample of 16 tics carries weight 15", 10, 0.25, 16, 10, 0.25, 15},
      {"weight 1", 10, 0.25, 1, 10, 0.25, 1},
      {"no dig direction (0) is exact", 10, 0, 15, 10, 0, 15},
      {"-1 is the lowest direction", 10, -1, 3, 10, -1, 3},
      {"+1 reads back as the highest, 63/32 - 1", 10, 1, 3, 10, 63.0 / 32 - 1, 3},
      {"a position off the terrain is put on its edge", -40, 0.5, 2, 0, 0.5, 2},
      {"and beyond the far edge", 2000, 0.5, 2, kSize, 0.5, 2},
  };
  for (const Case& c : cases) {
    ErosionSample s;
    // fz mirrors fx so that both direction bytes are checked, and z stays inside the terrain.
    s.x = c.x, s.z = 500, s.fx = c.fx, s.fz = -c.fx, s.weight = c.weight;
    std::vector<ErosionSample> out = round_trip({s});
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_NEAR(out[0].x, c.want_x, 1e-4) << c.name;
    EXPECT_EQ(out[0].fx, c.want_fx) << c.name;
    EXPECT_EQ(out[0].weight, c.want_weight) << c.name;
  }
}

TEST(ErosionPacket, SixtyFourSamplesWithoutDrift) {
  // A curving path with uneven spacing: steps of 0.4 to 1.6 ft, turning.
  std::vector<ErosionSample> path;
  double x = 300, z = 300, heading = 0;
  for (int i = 0; i < EROSION_STROKE_SAMPLES; ++i) {
    ErosionSample s;
    s.x = x, s.z = z;
    s.fx = std::sin(heading), s.fz = std::cos(heading);
    s.weight = 1 + i % 15;
    path.push_back(s);
    // Steps run from 0.4 to 1.6 ft as the sine swings, and the heading turns 0.09 rad with each
    // sample.
    double step = 1.0 + 0.6 * std::sin(i * 0.7);
    heading += 0.09;
    x += step * std::sin(heading);
    z += step * std::cos(heading);
  }
  size_t length = 0;
  std::vector<ErosionSample> out = round_trip(path, &length);
  // The first sample costs the full 17 bytes, and each of the other 63 adds four.
  EXPECT_EQ(length, 17u + 4 * 63);
  ASSERT_EQ(out.size(), path.size());
  // Each step byte is one 255th of the step spread (with its margins); a
  // sample is never further off than half of that, however far along.
  double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9};
  for (size_t i = 1; i < path.size(); ++i) {
    double d[2] = {path[i].x - path[i - 1].x, path[i].z - path[i - 1].z};
    for (int a = 0; a < 2; ++a) low[a] = std::min(low[a], d[a]), high[a] = std::max(high[a], d[a]);
  }
  for (size_t i = 0; i < path.size(); ++i) {
    for (int a = 0; a < 2; ++a) {
      // Per axis, this is the range of the actual steps plus the writer's margins. The
      // half-quantum bound must hold at the last sample as at the first, so rounding errors must
      // not accumulate along the stroke.
      double spread = high[a] - low[a] + 1.0 / 8 + 1.0 / 32;
      double off = a == 0 ? out[i].x - path[i].x : out[i].z - path[i].z;
      EXPECT_LE(std::fabs(off), spread / 255 / 2 + 1e-4) << "sample " << i << " axis " << a;
    }
    // One direction quantum is 1/32, so every heading must come back within that.
    EXPECT_NEAR(out[i].fx, path[i].fx, 1.0 / 32 + 1e-12) << i;
    EXPECT_EQ(out[i].weight, path[i].weight) << i;
  }
}

TEST(ErosionPacket, ShortForeignAndOddPacketsAreRefused) {
  ErosionSample two[2];
  two[1].x = 1;
  uint8_t good[EROSION_PACKET_MAX];
  size_t n = erosion_packet_write(two, 2, kSize, good);
  // Two samples: 17 bytes for the first plus four for the second, whose x step of 1 gives the
  // spread a width.
  ASSERT_EQ(n, 21u);
  std::vector<ErosionSample> out(3);
  EXPECT_FALSE(erosion_packet_read(good, 16, kSize, out)) << "short";
  // A refused read leaves the output empty, even though it held three samples before.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(erosion_packet_read(good, 0, kSize, out)) << "empty";
  EXPECT_FALSE(erosion_packet_read(nullptr, 21, kSize, out)) << "none";
  EXPECT_FALSE(erosion_packet_read(good, 20, kSize, out)) << "part of a sample";
  EXPECT_FALSE(erosion_packet_read(good, n, 0, out)) << "no terrain";
  good[0] = 2;
  EXPECT_FALSE(erosion_packet_read(good, n, kSize, out)) << "another kind";
  // Nothing to write either.
  EXPECT_EQ(erosion_packet_write(two, 0, kSize, good), 0u);
  // 65 samples exceed a 64-sample stroke, and a zero terrain size leaves nothing to scale
  // positions against, so both writes return 0.
  EXPECT_EQ(erosion_packet_write(two, 65, kSize, good), 0u);
  EXPECT_EQ(erosion_packet_write(two, 2, 0, good), 0u);
}

}  // namespace
