// Placing voices: distance gain, pan and Doppler, the listener across camera
// cuts, the engine voices of a race's riders and the script sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "bike/bike_spec.h"
#include "bike/sim_tic.h"
#include "bikerig/bike_rig.h"
#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/messages.h"
#include "test_util.h"

namespace {

TEST(Place, DistanceGain) {
  struct Case {
    double r, gain;
  } cases[] = {{0, 1}, {0.5, 1}, {1, 1}, {49, 0.5}, {97, 1.0 / 3}, {-5, 1}, {INFINITY, 0}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(sound_distance_gain(c.r), c.gain) << c.r;
}

TEST(Place, Doppler) {
  const double c = 1 / SOUND_SECONDS_PER_FOOT;  // 1140.63 ft/s
  const double L[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  const double S[3] = {100, 0, 0};  // the listener is at -x from the source
  struct Case {
    double vs[3], vl[3], factor;
  } cases[] = {
      {{-0.1 * c, 0, 0}, {0, 0, 0}, 1 / 0.9},    // the source comes at the listener at a tenth of sound
      {{0.1 * c, 0, 0}, {0, 0, 0}, 1 / 1.1},     // and goes away
      {{0, 0, 0}, {0.1 * c, 0, 0}, 1.1},         // the listener comes at the source
      {{0, 50, 0}, {0, 0, 50}, 1},               // across the line between them: no shift
      {{-0.9 * c, 0, 0}, {0, 0, 0}, 0.125},      // faster than 7/8 of sound: capped
      {{NAN, 0, 0}, {0, 0, 0}, 1},
      {{0, 0, 0}, {INFINITY, 0, 0}, 1},
  };
  for (const Case& k : cases) EXPECT_NEAR(sound_doppler(S, k.vs, L, k.vl), k.factor, 1e-6) << k.vs[0] << " " << k.vl[0];
  const double near[3] = {0.01, 0, 0};
  const double fast[3] = {-500, 0, 0};
  EXPECT_EQ(sound_doppler(near, fast, L, still), 1) << "within 1/32 ft";
  EXPECT_EQ(sound_rate(0), 100);
  EXPECT_EQ(sound_rate(NAN), 100);
  EXPECT_EQ(sound_rate(44100 / 0.9), 49000);
  EXPECT_EQ(sound_rate(1e9), 1000000);
}

TEST(Place, Pan) {
  const double L[3] = {0, 0, 0}, R[3] = {1, 0, 0};
  struct Case {
    double S[3];
    int pan;
  } cases[] = {
      {{10, 0, 0}, 32767},     // on the right
      {{-10, 0, 0}, -32767},   // on the left
      {{0, 0, -10}, 0},        // straight ahead
      {{10, 0, -10}, 23169},   // half way right: 32767 x 0.7071, truncated
      {{0.01, 0, 0}, 0},       // within 1/32 ft
      {{NAN, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sound_pan(c.S, L, R), c.pan) << c.S[0] << " " << c.S[2];
  EXPECT_EQ(sound_volume(0.5), 16383);
  EXPECT_EQ(sound_volume(7), 32767);
  EXPECT_EQ(sound_volume(-1), 0);
  EXPECT_EQ(sound_volume(NAN), 0);
}

TEST(Place, ListenerVelocityStaysSaneAcrossCuts) {
  AudioListener l;
  const double right[3] = {0, 0, 2};
  const double a[3] = {0, 5, 0}, b[3] = {10, 5, 0}, far[3] = {5000, 5, 0};
  audio_listener_follow(l, a, right, 0.1, false);
  EXPECT_EQ(l.velocity[0], 0) << "a first place is at rest";
  EXPECT_EQ(l.right[2], 1) << "the axis is made unit";
  audio_listener_follow(l, b, right, 0.1, false);
  EXPECT_DOUBLE_EQ(l.velocity[0], 100);
  audio_listener_follow(l, b, right, 0, false);
  EXPECT_DOUBLE_EQ(l.velocity[0], 100) << "no time passed: as it was";
  audio_listener_follow(l, far, right, 1.0 / 60, false);
  EXPECT_EQ(l.velocity[0], 0) << "a jump is a cut";
  EXPECT_EQ(l.position[0], 5000);
  audio_listener_follow(l, b, right, 0.1, true);
  EXPECT_EQ(l.velocity[0], 0) << "a named cut";
  const double bad[3] = {NAN, 0, 0};
  audio_listener_follow(l, bad, right, 0.1, false);
  EXPECT_EQ(l.position[0], 10) << "ignored";
}

// Riders in a physics world, heard through the memory sink.
struct Race : ::testing::Test {
  TempDir dir;
  BikeRig rig;
  SimWorld w;
  AudioSystem audio;

  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir.path));
    w.physics = &rig.physics;
    w.shapes = &rig.shapes;
    w.terrain = &rig.terrain;
    audio.output = audio_open_memory(nullptr, 88320, 690);
    ASSERT_NE(audio.output, nullptr);
  }
  void TearDown() override {
    audio_release(audio);
    audio_close(audio.output);
    sim_world_clear(w);
    bike_rig_close(rig);
  }
  BikeSim* rider(int slot, int model, double x, double z, int kind) {
    BikeSim* b = sim_slot_add(w, slot, model, kind, false);
    const BikeSpec& s = *b->model;
    bike_sim_move(*b, x - s.frame_position[0], 0.0, z - s.frame_position[2]);
    return b;
  }
  static int volume(const EngineSound& e) { return e.voice->volume; }
};

TEST_F(Race, EngineVoicesFollowTheSlotsAndArePlaced) {
  BikeSim* own = rider(0, 0, 100, 100, SIM_LOCAL);
  rider(3, 9, 100 + 48, 100, SIM_ROBOT);  // 48 ft to the right of the first frame
  AudioMix mix;
  mix.viewed_slot = 0;
  mix.volume = 10;
  mix.comp_volume = 5;
  audio_listener_at_bike(audio.listener, *own);
  audio_frame(audio, rig.vfs, w, mix);
  const EngineSound& mine = audio.engines[0].sound;
  const EngineSound& other = audio.engines[3].sound;
  ASSERT_NE(mine.voice, nullptr);
  ASSERT_NE(other.voice, nullptr);
  EXPECT_EQ(audio.engines[1].sound.voice, nullptr);
  EXPECT_EQ(mine.firing_factor, strcmp(own->model->engine_class, "125") == 0 ? 1.0f : 0.5f);
  EXPECT_EQ(volume(mine), 32767);
  // Half level at 49 ft, times comp_volume / 10.
  double gain = sound_distance_gain(48);
  EXPECT_NEAR(volume(other), 0.5 * gain * 32767, 40);
  EXPECT_GT(std::abs(other.voice->pan), 30000) << "heard from the side";
  EXPECT_EQ(mine.voice->pan, 0);
  EXPECT_EQ(mine.voice->rate, 44100);
  EXPECT_EQ(mine.write_position, (ENGINE_START_WRITE + ENGINE_BATCH_MAX) % ENGINE_RING) << "synthesised";
  // With comp_volume 0 only the viewed rider is heard; a menu silences all.
  mix.comp_volume = 0;
  audio_place_voices(audio, w, mix);
  EXPECT_EQ(volume(other), 0);
  EXPECT_EQ(volume(mine), 32767);
  mix.frame_factor = 0;
  audio_place_voices(audio, w, mix);
  EXPECT_EQ(volume(mine), 0);
  // An emptied slot loses its voice; a new bike in a slot gets a new one.
  sim_slot_remove(w, 3);
  audio_frame(audio, rig.vfs, w, mix);
  EXPECT_EQ(audio.engines[3].sound.voice, nullptr);
  EXPECT_EQ(audio.engines[3].bike, nullptr);
}

// The engine's ".braap" is looked up from the livery the bike is drawn in
// (the drawing's choice after its fall-backs), not the catalogue's.
TEST_F(Race, TheEngineSoundsAsTheLiveryTheBikeWears) {
  BikeSim* own = rider(0, 0, 100, 100, SIM_LOCAL);
  rider(1, 0, 140, 100, SIM_ROBOT);
  const std::string texture = own->model->bike_texture;  // "@<family>.png"
  const std::string stem = texture.substr(0, texture.rfind('.'));
  write_file(dir / (stem.substr(1) + ".braap"), "minrpm 1111\n");
  write_file(dir / (stem.substr(1) + "-red.braap"), "minrpm 1234\n");
  audio_engine_livery(audio, 0, own, stem + "-red.png");
  audio_engine_livery(audio, 1, own, stem + "-red.png");  // said of another bike than slot 1's
  AudioMix mix;
  audio_frame(audio, rig.vfs, w, mix);
  EXPECT_EQ(audio.engines[0].sound.braap, stem + "-red.braap");
  EXPECT_EQ(audio.engines[0].sound.min_rpm, 1234);
  EXPECT_EQ(audio.engines[1].sound.braap, stem + ".braap");
  // Drawn in the catalogue's livery after all: heard as it.
  audio_engine_livery(audio, 0, own, "");
  audio_frame(audio, rig.vfs, w, mix);
  EXPECT_EQ(audio.engines[0].sound.braap, stem + ".braap");
  EXPECT_EQ(audio.engines[0].sound.min_rpm, 1111);
}

TEST_F(Race, ScriptSounds) {
  write_file(dir / "sounds/clank.raw", std::string("\x00\x40\x00\xc0\x00\x00\x7f", 7));  // 0x40, 0xc0, 0x00 and half a sample
  write_file(dir / "sounds/empty.raw", "");
  std::string clank = dir / "sounds/clank.raw";
  EXPECT_EQ(audio_script_add(audio, rig.vfs, clank.c_str()), 0);
  EXPECT_EQ(audio_script_add(audio, rig.vfs, clank.c_str()), 1) << "the same file again";
  EXPECT_EQ(audio.scripts[1].voice->samples, audio.scripts[0].voice->samples) << "shares the samples";
  EXPECT_EQ(audio.scripts[0].voice->samples->bytes, (std::vector<uint8_t>{0xc0, 0x40, 0x80}));
  EXPECT_EQ(audio_script_add(audio, rig.vfs, (dir / "sounds/empty.raw").c_str()), 0);
  EXPECT_EQ(audio_script_add(audio, rig.vfs, (dir / "sounds/none.raw").c_str()), 0);
  EXPECT_EQ(audio.scripts.size(), 2u) << "failures add nothing";
  EXPECT_FALSE(audio.scripts[0].voice->loop);
  EXPECT_FALSE(audio.scripts[0].voice->playing);
  EXPECT_EQ(audio.scripts[0].voice->volume, 0);
  // Numbers outside the loaded sounds change nothing.
  EXPECT_EQ(audio_script_start(audio, 2), 0);
  EXPECT_EQ(audio_script_volume(audio, -1, 1), 0);
  EXPECT_EQ(audio_script_position(audio, 7, 0, 0, 0), 0);
  EXPECT_EQ(audio_script_start(audio, 1), 1);
  EXPECT_EQ(audio_script_loop(audio, 1, true), 1);
  EXPECT_TRUE(audio.scripts[1].voice->loop);
  // Placed: a rate never set plays at 100 a second; the volume is its own
  // level by distance, by `volume` and by `comp_volume`.
  EXPECT_EQ(audio_script_volume(audio, 1, 0.5), 1);
  EXPECT_EQ(audio_script_position(audio, 1, 49, 0, 0), 1);
  AudioMix mix;
  mix.volume = 10;
  mix.comp_volume = 10;
  audio_place_voices(audio, w, mix);
  EXPECT_EQ(audio.scripts[1].voice->rate, 100);
  EXPECT_EQ(audio.scripts[1].voice->volume, sound_volume(0.25));
  EXPECT_EQ(audio_script_rate(audio, 1, 22050), 1);
  EXPECT_EQ(audio_script_velocity(audio, 1, -0.1 / SOUND_SECONDS_PER_FOOT, 0, 0), 1);
  audio_place_voices(audio, w, mix);
  EXPECT_NEAR(audio.scripts[1].voice->rate, 22050 / 0.9, 1);
  // At most 256.
  while (audio.scripts.size() < AUDIO_SCRIPT_SOUNDS) ASSERT_GT(audio_script_add(audio, rig.vfs, clank.c_str()), 0);
  EXPECT_EQ(audio_script_add(audio, rig.vfs, clank.c_str()), -1);
  audio_script_clear(audio);
  EXPECT_TRUE(audio.scripts.empty());
}

// Script sounds and engine sample files come through one reader with one
// cap, each decoded its own way: a file of the cap's length plays, one
// sample more is refused before memory runs out.
TEST_F(Race, ScriptSoundsAndEngineSamplesShareOneCappedReader) {
  std::vector<std::string> posted;
  message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  std::string full(size_t(SOUND_SAMPLES_MAX) * 2, '\0');
  full[0] = 0x34, full[1] = 0x12;  // 0x1234
  full[full.size() - 2] = 0x00, full[full.size() - 1] = char(0x80);  // -32768
  write_file(dir / "sounds/full.raw", full);
  write_file(dir / "sounds/over.raw", full + "\x01\x02");
  std::string at_cap = dir / "sounds/full.raw", over = dir / "sounds/over.raw";

  EXPECT_EQ(audio_script_add(audio, rig.vfs, at_cap.c_str()), 0);
  ASSERT_EQ(audio.scripts.size(), 1u);
  const std::vector<uint8_t>& bytes = audio.scripts[0].voice->samples->bytes;
  ASSERT_EQ(bytes.size(), size_t(SOUND_SAMPLES_MAX));
  EXPECT_EQ(bytes.front(), 0x12 + 128);  // the high byte, made unsigned
  EXPECT_EQ(bytes.back(), 0);
  SoundSamples engine = sound_samples_read(rig.vfs, at_cap.c_str());
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->size(), size_t(SOUND_SAMPLES_MAX));
  EXPECT_EQ(engine->front(), 0x1234 / 32768.0f);  // the whole sample, as a fraction
  EXPECT_EQ(engine->back(), -1.0f);
  EXPECT_TRUE(posted.empty());

  EXPECT_EQ(audio_script_add(audio, rig.vfs, over.c_str()), 0);
  EXPECT_EQ(audio.scripts.size(), 1u) << "refused, not added";
  EXPECT_EQ(sound_samples_read(rig.vfs, over.c_str()), nullptr);
  const std::string message = "'" + over + "' is longer than 1048576 samples\n";
  EXPECT_EQ(posted, (std::vector<std::string>{message, message}));
  message_set_sink(nullptr, nullptr);
}

}  // namespace
