// The generated engine sounds, played by the game's own synthesis: each
// class default reads without a message and repeats at its engine's firing
// frequency, rpm by rpm; two-strokes fire twice as often as four-strokes at
// the same rpm, a 125 is brighter than a 450, and nothing clips much.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "bike/bike_spec.h"
#include "gamedata/gd_engine_sounds.h"
#include "platform/messages.h"
#include "sound_measure.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

// Engine sounds are generated once per suite into a temporary folder, which a Vfs with an empty
// home folder serves as its game folder. Each test gets its own SoundCache and collects every
// posted message in posted, so a message from any setup can fail a test.
class GeneratedSounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    GdPlan plan;
    // gd_plan_write then puts the planned files under dir_->path, the folder vfs_ reads from.
    gd_engine_sounds_plan(plan, "");
    ASSERT_TRUE(gd_plan_write(plan, dir_->path));
    vfs_ = new Vfs;
    vfs_set_folders(*vfs_, "", dir_->path);
  }
  // The Vfs is shut down and deleted before dir_ is released, the reverse of the order
  // SetUpTestSuite made them in.
  static void TearDownTestSuite() {
    vfs_shutdown(*vfs_);
    delete vfs_;
    delete dir_;
  }
  void SetUp() override {
    // The sink is cleared in TearDown so no later test pushes into a destroyed fixture's vector.
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  }
  void TearDown() override { message_set_sink(nullptr, nullptr); }

  // The class's engine set up as a bike of that class would be.
  void engine(const char* engine_class, EngineSound& e) {
    // Value-initialising zeroes every field, so only the engine class and the livery name differ
    // from zero.
    BikeSpec bike{};
    strcpy(bike.engine_class, engine_class);
    strcpy(bike.bike_texture, "@no-such-livery.png");
    engine_sound_setup(e, nullptr, cache, *vfs_, &bike, nullptr);
  }
  // Seconds of the engine at a steady rpm and load, as 8-bit samples played back.
  std::vector<float> run(EngineSound& e, double rpm, double load, double seconds) {
    // Load picks a torque between the engine's two ends: with low 10 and high 60, load 0.2 gives
    // 10 + 0.2 * 50 = 20.
    double torque = e.low_torque + load * (e.high_torque - e.low_torque);
    std::vector<float> out;
    // Play starts ENGINE_AHEAD samples behind the write position and moves 735 samples per call,
    // one 60 Hz frame at 44100 samples a second.
    int play = e.write_position - ENGINE_AHEAD;
    uint8_t bytes[ENGINE_BATCH_MAX];
    while (out.size() < seconds * ENGINE_RATE) {
      // Adding ENGINE_RING before the modulo keeps the result non-negative when play started below
      // zero.
      play = (play + 735 + ENGINE_RING) % ENGINE_RING;  // a frame at 60 a second
      int first = 0;
      int n = engine_make(e, play, rpm, torque, bytes, &first);
      // Unsigned bytes centred on 127 become floats: 0 gives -1, 127 gives 0, and 255 gives about
      // 1.008, which counts as clipped below.
      for (int i = 0; i < n; ++i) out.push_back((bytes[i] - 127) / 127.0f);
    }
    return out;
  }

  static TempDir* dir_;
  static Vfs* vfs_;
  SoundCache cache;
  std::vector<std::string> posted;
};

TempDir* GeneratedSounds::dir_ = nullptr;
Vfs* GeneratedSounds::vfs_ = nullptr;

TEST_F(GeneratedSounds, EveryClassRepeatsAtItsFiringFrequency) {
  for (const GdEngineClass& c : gd_engine_classes()) {
    EngineSound e;
    engine(c.engine_class, e);
    EXPECT_EQ(e.braap, "@" + gd_engine_braap_name(c));
    ASSERT_NE(e.table, nullptr);
    EXPECT_EQ(e.table->rows, int(c.rows.size()));
    EXPECT_EQ(e.firing_factor, c.two_stroke ? 1.0f : 0.5f);
    for (double rpm : {3000.0, 9000.0}) {
      for (double load : {0.2, 1.0}) {
        std::vector<float> x = run(e, rpm, load, 1.0);
        // The first 22050 samples, half a second, are dropped so only the settled sound is
        // measured.
        std::vector<float> steady(x.begin() + 22050, x.end());
        // Four-strokes fire every second turn: 9000 rpm * 0.5 / 60 = 75 Hz; a two-stroke at 3000
        // rpm gives 50 Hz. The highest case, 150 Hz, lies inside the 10 to 400 Hz search.
        double firing = rpm * e.firing_factor / 60;
        EXPECT_GT(sound_rms(steady), 0.03) << c.engine_class << " at " << rpm << " rpm, load " << load;
        double f = sound_fundamental(sound_envelope(steady, ENGINE_RATE, 1), ENGINE_RATE, 10, 400);
        EXPECT_NEAR(f, firing, firing * 0.04) << c.engine_class << " at " << rpm << " rpm, load " << load;
        size_t clipped = 0;
        for (float v : steady) clipped += std::fabs(v) > 0.999f;
        // Fewer than 1% of samples may sit at full scale.
        EXPECT_LT(clipped, steady.size() / 100) << c.engine_class << " at " << rpm << " rpm, load " << load;
      }
    }
  }
  // The streamed message is only evaluated on failure, so front() is only read when posted has an
  // entry.
  EXPECT_TRUE(posted.empty()) << posted.front();
}

TEST_F(GeneratedSounds, ATwoStroke125IsNotAFourStroke450) {
  EngineSound small, big;
  engine("125", small);
  engine("450f", big);
  std::vector<float> a = run(small, 8000, 1, 1.0), b = run(big, 8000, 1, 1.0);
  a.erase(a.begin(), a.begin() + 22050);
  b.erase(b.begin(), b.begin() + 22050);
  double fa = sound_fundamental(sound_envelope(a, ENGINE_RATE, 1), ENGINE_RATE, 10, 400);
  double fb = sound_fundamental(sound_envelope(b, ENGINE_RATE, 1), ENGINE_RATE, 10, 400);
  // At 8000 rpm the 125 fires at about 133 Hz and the 450f at about 67 Hz, a ratio of 2.
  EXPECT_NEAR(fa / fb, 2, 0.1) << "a two-stroke fires every turn";
  double ca = sound_centroid(a, ENGINE_RATE), cb = sound_centroid(b, ENGINE_RATE);
  EXPECT_GT(ca, 1.5 * cb) << "the 125 is brighter: " << ca << " Hz against " << cb << " Hz";
}

TEST_F(GeneratedSounds, TheGateClankIsShortAndDies) {
  std::vector<float> clank = gd_gate_clank();
  EXPECT_LT(clank.size(), size_t(2 * 44100));
  // The first and last 4410 samples are a tenth of a second each; the tail must carry under a
  // twentieth of the head's RMS.
  std::vector<float> start(clank.begin(), clank.begin() + 4410), end(clank.end() - 4410, clank.end());
  EXPECT_GT(sound_rms(start), 0.05);
  EXPECT_LT(sound_rms(end), sound_rms(start) / 20);
}

}  // namespace
