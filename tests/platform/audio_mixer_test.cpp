// The software mixer, bit for bit, through the memory sink and on its own;
// the device back-end on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/clock.h"

namespace {

std::vector<uint8_t> constant(int n, uint8_t value) { return std::vector<uint8_t>(size_t(n), value); }

// The volume that gives a level on the mono output.
int mono_volume_for(int level) {
  for (int v = 0; v <= 32767; ++v) {
    int out[2];
    mixer_levels(v, 0, false, out);
    if (out[0] == level) return v;
  }
  return -1;
}

TEST(Mixer, VolumeAndPanGiveLevels) {
  struct Case {
    int volume, pan;
    bool stereo;
    int left, right;
  } cases[] = {
      {32767, 0, true, 15, 15},     {32767, -32768, true, 31, 0}, {32767, 32767, true, 0, 31},
      {0, 0, true, 0, 0},           {16384, 0, true, 7, 8},       {32767, 0, false, 31, 0},
      {40000, 0, true, 15, 15},     // above the range: clamped, no overflow
      {32767, 99999, true, 0, 31},  // pan clamped too
  };
  for (const Case& c : cases) {
    int out[2];
    mixer_levels(c.volume, c.pan, c.stereo, out);
    EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
    EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
  }
}

TEST(Mixer, LevelTables) {
  Mixer m;
  mixer_build_tables(m);
  for (int L = 1; L < 32; ++L) {
    EXPECT_EQ(m.table[L][127], 0);
    EXPECT_EQ(m.table[L][128], 0);
    EXPECT_EQ(m.table[L][129], 0);
    for (int d = 1; d <= 127; ++d) EXPECT_EQ(m.table[L][128 - d], -m.table[L][128 + d]);
  }
  EXPECT_EQ(m.table[31][255], 126 * 31 / 32);  // 122
  EXPECT_EQ(m.table[31][0], -(127 * 31 / 32));  // -123
  EXPECT_EQ(m.table[16][192], 31);
  EXPECT_EQ(m.table[1][255], 3);
}

TEST(Mixer, ResamplesOnceWhenMade) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 22050, 345, true, false, 16));
  std::vector<uint8_t> ramp(44100);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i * 7);
  Voice* v = mixer_voice_create(m, 44100, ramp.data(), 44100);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->samples->bytes.size(), 22050u);
  for (size_t j = 0; j < 22050; ++j) ASSERT_EQ(v->samples->bytes[j], ramp[2 * j]) << j;
  // Five to three: one whole step and a carry from the remainder 2 of 3.
  const uint8_t five[5] = {10, 20, 30, 40, 50};
  Voice* w = mixer_voice_create(m, 5, five, 36750);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->samples->bytes, (std::vector<uint8_t>{10, 20, 40}));
  const uint8_t three[3] = {10, 20, 30};
  // Up-sampling repeats samples; source rate 0 copies.
  Voice* up = mixer_voice_create(m, 3, three, 11025);
  EXPECT_EQ(up->samples->bytes, (std::vector<uint8_t>{10, 10, 20, 20, 30, 30}));
  Voice* same = mixer_voice_create(m, 3, three, 0);
  EXPECT_EQ(same->samples->bytes, (std::vector<uint8_t>{10, 20, 30}));
  // A length that comes out 0 is refused instead of dividing by it; n x
  // rate past 32 bits still gives the right length.
  EXPECT_EQ(mixer_voice_create(m, 1, three, 44100), nullptr);
  EXPECT_EQ(mixer_voice_create(m, 0, three, 0), nullptr);
  Mixer fast;
  ASSERT_TRUE(mixer_init(fast, 88320, 690, true, false, 16));
  std::vector<uint8_t> long_one(100000, 128);
  Voice* big = mixer_voice_create(fast, 100000, long_one.data(), 8000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->samples->bytes.size(), 1104000u);
  mixer_shutdown(fast);
  mixer_shutdown(m);
}

TEST(Mixer, WritesWrapAndKeepTheLastOfTooMany) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 44100, 100, true, false, 16));
  std::vector<uint8_t> silence = constant(32768, 128);
  Voice* v = mixer_voice_create(m, 32768, silence.data(), 0);
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
  mixer_voice_write(v, 40000, data.data(), 0);
  const std::vector<uint8_t>& b = v->samples->bytes;
  // The last 32768 samples, from position 7232 on.
  for (int i = 0; i < 32768; ++i) ASSERT_EQ(b[size_t((7232 + i) % 32768)], data[size_t(7232 + i)]) << i;
  // A short write across the end wraps to the start.
  const uint8_t four[4] = {1, 2, 3, 4};
  mixer_voice_write(v, 4, four, 32766);
  EXPECT_EQ(b[32766], 1);
  EXPECT_EQ(b[32767], 2);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 4);
  mixer_voice_write(v, 1, four, -1);  // negative positions count from the end
  EXPECT_EQ(b[32767], 1);
  mixer_shutdown(m);
}

TEST(MemorySink, MixesBitExactFragments) {
  AudioOutput* out = audio_open_memory(nullptr, 22050, 8);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(audio_open_memory(nullptr, 22050, 8), nullptr) << "one output at a time";
  std::vector<uint8_t> loud = constant(100, 200);
  Voice* v = voice_create(out, 100, loud.data(), 0);
  ASSERT_NE(v, nullptr);
  int size = 0;
  const uint8_t* bytes = audio_pull(out, &size);
  ASSERT_EQ(size, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 128) << "not started";
  EXPECT_EQ(voice_set_loop(v, true), 1);
  EXPECT_EQ(voice_start(v), 1);
  EXPECT_EQ(voice_position(v), 0);
  bytes = audio_pull(out, &size);
  // Volume 32767, pan 0: level 15 on both sides; T_15(200) = 71 x 15 / 32.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 128 + 71 * 15 / 32) << i;
  EXPECT_EQ(voice_position(v), 8);
  voice_set_pan(v, -32768);
  bytes = audio_pull(out, &size);
  // The level changes wait for a middle crossing: a constant wave has none,
  // so the whole fragment keeps the old levels.
  EXPECT_EQ(bytes[0], 128 + 33);
  EXPECT_EQ(bytes[1], 128 + 33);
  voice_free(v);
  audio_close(out);
  // Closed: another may open; bad formats are refused.
  EXPECT_EQ(audio_open_memory(nullptr, 0, 690), nullptr);
  EXPECT_EQ(audio_open_memory(nullptr, 88320, 0), nullptr);
  out = audio_open_memory(nullptr, 88320, 690);
  ASSERT_NE(out, nullptr);
  audio_pull(out, &size);
  EXPECT_EQ(size, 1380);
  EXPECT_EQ(audio_pump(out), 1);
  audio_close(out);
  // Without an output nothing fails and nothing plays.
  EXPECT_EQ(voice_create(nullptr, 100, loud.data(), 0), nullptr);
  EXPECT_EQ(voice_start(nullptr), 0);
  EXPECT_EQ(voice_position(nullptr), 0);
  EXPECT_EQ(audio_pull(nullptr, &size), nullptr);
}

TEST(Mixer, TheBudgetGoesToTheLoudestAndTheRestKeepTime) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 22050, 50, false, false, 16));
  std::vector<Voice*> voices;
  std::vector<uint8_t> wave(1000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(129 + i % 100);  // never below the middle
  for (int level = 31; level >= 12; --level) {
    Voice* v = mixer_voice_create(m, 1000, wave.data(), 0);
    mixer_voice_set_volume(v, mono_volume_for(level));
    ASSERT_EQ(v->level[0], level);
    mixer_voice_set_loop(v, true);
    mixer_voice_start(v);
    voices.push_back(v);
  }
  mixer_mix(m);  // starts them all
  mixer_mix(m);
  // Levels 31 .. 16 are heard, 15 .. 12 not.
  for (int i = 0; i < 50; ++i) {
    int expected = 0;
    uint8_t u = wave[size_t(50 + i)];
    for (int level = 31; level >= 16; --level) expected += m.table[level][u];
    ASSERT_EQ(m.output[size_t(i)], std::min(255, 128 + expected)) << i;
  }
  for (Voice* v : voices) EXPECT_EQ(mixer_voice_position(v), 100);
  // A faster voice that is not heard moves as far as a heard one would.
  mixer_voice_set_rate(voices.back(), 33075);
  mixer_voice_set_rate(voices.front(), 33075);
  mixer_mix(m);
  EXPECT_EQ(mixer_voice_position(voices.back()), mixer_voice_position(voices.front()));
  // 1.5 samples a step, its fraction 11025 x (2^31 / 22050) a little short of a half.
  EXPECT_EQ(mixer_voice_position(voices.front()), 174);
  mixer_shutdown(m);
}

TEST(Mixer, LevelChangesAndRestartsWaitForTheMiddleCrossing) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 22050, 100, false, false, 16));
  // A square wave: 64 samples high, 64 low.
  std::vector<uint8_t> square(128);
  for (int i = 0; i < 128; ++i) square[size_t(i)] = i < 64 ? 200 : 56;
  Voice* v = mixer_voice_create(m, 128, square.data(), 0);
  mixer_voice_set_loop(v, true);
  mixer_voice_set_volume(v, mono_volume_for(15));
  mixer_voice_start(v);
  mixer_mix(m);  // samples 0 .. 99 at level 15
  EXPECT_EQ(m.output[0], 128 + m.table[15][200]);
  EXPECT_EQ(m.output[70], 128 + m.table[15][56]);
  mixer_voice_set_volume(v, mono_volume_for(31));
  mixer_mix(m);  // samples 100 .. 127 are still low at level 15; from 128 (high) level 31
  for (int i = 0; i < 28; ++i) ASSERT_EQ(m.output[size_t(i)], 128 + m.table[15][56]) << i;
  for (int i = 28; i < 92; ++i) ASSERT_EQ(m.output[size_t(i)], 128 + m.table[31][200]) << i;
  EXPECT_EQ(m.output[92], 128 + m.table[31][56]);
  // A restart mid-wave: the old level plays on to the crossing, then the
  // voice starts over from sample 0.
  EXPECT_EQ(mixer_voice_position(v), 72);  // 200 samples in
  mixer_voice_start(v);
  EXPECT_EQ(mixer_voice_position(v), 0) << "a restart is pending";
  mixer_mix(m);
  // Samples 72 .. 127 (low) keep going, then 0, 1, ... (high).
  for (int i = 0; i < 56; ++i) ASSERT_EQ(m.output[size_t(i)], 128 + m.table[31][56]) << i;
  for (int i = 56; i < 100; ++i) ASSERT_EQ(m.output[size_t(i)], 128 + m.table[31][200]) << i;
  EXPECT_EQ(mixer_voice_position(v), 44);
  mixer_shutdown(m);
}

TEST(Mixer, EndsWrapsAndFractionalRates) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 16384, 10, false, false, 16));  // 2^31 / 16384 has no remainder
  std::vector<uint8_t> ramp(16);
  for (int i = 0; i < 16; ++i) ramp[size_t(i)] = uint8_t(130 + 8 * i);
  Voice* once = mixer_voice_create(m, 16, ramp.data(), 0);
  mixer_voice_set_volume(once, mono_volume_for(31));
  mixer_voice_start(once);
  mixer_mix(m);
  EXPECT_EQ(mixer_voice_position(once), 10);
  mixer_mix(m);  // plays 10 .. 15, then ends and is silent
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.output[size_t(i)], 128 + m.table[31][ramp[size_t(10 + i)]]);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(m.output[size_t(i)], 128);
  EXPECT_FALSE(once->playing);
  EXPECT_EQ(mixer_voice_position(once), 0);
  // One and a half samples per output sample: 0, 1, 3, 4, 6, 7, 9, ...
  mixer_voice_set_loop(once, true);
  mixer_voice_set_rate(once, 24576);
  mixer_voice_start(once);
  mixer_mix(m);
  const int steps[10] = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m.output[size_t(i)], 128 + m.table[31][ramp[size_t(steps[i])]]) << i;
  mixer_mix(m);  // 15, then wraps: 16 -> 0, 18 -> 2, ...
  EXPECT_EQ(m.output[0], 128 + m.table[31][ramp[15]]);
  EXPECT_EQ(m.output[1], 128 + m.table[31][ramp[0]]);
  EXPECT_EQ(m.output[2], 128 + m.table[31][ramp[2]]);
  EXPECT_TRUE(once->playing);
  // A stopped voice leaves after the next mix; 16-bit output doubles bytes.
  mixer_voice_stop(once);
  mixer_mix(m);
  EXPECT_FALSE(once->playing);
  Mixer wide;
  ASSERT_TRUE(mixer_init(wide, 22050, 4, false, true, 16));
  const uint8_t top[1] = {255};
  Voice* w = mixer_voice_create(wide, 1, top, 0);
  mixer_voice_set_loop(w, true);
  mixer_voice_start(w);
  mixer_mix(wide);
  ASSERT_EQ(wide.output.size(), 8u);
  int16_t s = int16_t(wide.output[0] | (wide.output[1] << 8));
  EXPECT_EQ(s, wide.table[31][255] * 256);
  mixer_shutdown(wide);
  mixer_shutdown(m);
}

TEST(Mixer, ClonesShareSamplesAndOutliveEachOther) {
  Mixer m;
  ASSERT_TRUE(mixer_init(m, 22050, 10, true, false, 16));
  const uint8_t data[4] = {1, 2, 3, 4};
  Voice* a = mixer_voice_create(m, 4, data, 0);
  mixer_voice_set_volume(a, 1000);
  Voice* b = mixer_voice_clone(a);
  EXPECT_EQ(b->samples, a->samples);
  EXPECT_EQ(b->volume, 1000);
  EXPECT_FALSE(b->playing);
  mixer_voice_free(a);
  EXPECT_EQ(b->samples->bytes[3], 4);
  mixer_shutdown(m);  // frees b
  EXPECT_EQ(m.voices, nullptr);
}

TEST(AudioOptions, MixAheadFragments) {
  EXPECT_EQ(audio_mixahead_fragments(10), 1);
  EXPECT_EQ(audio_mixahead_fragments(15), 1);
  EXPECT_EQ(audio_mixahead_fragments(125), 8);
  EXPECT_EQ(audio_mixahead_fragments(515), 32);
  EXPECT_EQ(audio_mixahead_fragments(600), 32);
  EXPECT_EQ(audio_mixahead_fragments(int64_t(1) << 40), 32);
  EXPECT_EQ(audio_mixahead_fragments(-5), 1);
}

// The device back-end on SDL's dummy driver: its thread mixes and the voice
// moves on. A driver that does not exist leaves the program silent.
TEST(AudioDevice, DummyDriverPlaysAndMissingDriverIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(audio_open_device(nullptr), nullptr);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioOutput* out = audio_open_device(nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(audio_rate(out), 22050);
  int size = 5;
  EXPECT_EQ(audio_pull(out, &size), nullptr);
  EXPECT_EQ(size, 0);
  std::vector<uint8_t> data = constant(32768, 160);
  Voice* v = voice_create(out, 32768, data.data(), 0);
  voice_set_loop(v, true);
  voice_start(v);
  int moved = 0;
  for (int i = 0; i < 100 && moved == 0; ++i) {
    clock_sleep(0, 20000);
    moved = voice_position(v);
  }
  EXPECT_GT(moved, 0);
  voice_free(v);
  audio_close(out);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
