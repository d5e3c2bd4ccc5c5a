// The cost of a second of audio: the engine synthesis of 8 and 40 engines
// (the generated engine sounds, rpm sweeping, a frame every 1/60 s), and the
// software mixer with 8 and 40 engine voices playing at 22050 (the sound
// device's default) and at 88320 a second (the audio recorder's rate).
// Each iteration is one second of audio: the time column is the cost of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "bike/bike_spec.h"
#include "gamedata/gd_engine_sounds.h"
#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "vfs/vfs.h"

#include <unistd.h>

namespace {

// The generated engine sounds in a scratch folder, read through the file system.
struct Sounds {
  std::string folder;
  Vfs vfs;
  SoundCache cache;
  Sounds() {
    char name[] = "/tmp/audio-bench-XXXXXX";
    folder = mkdtemp(name);
    GdPlan plan;
    gd_engine_sounds_plan(plan, "");
    gd_plan_write(plan, folder);
    vfs_set_folders(vfs, folder + "/home", folder);
  }
  ~Sounds() {
    vfs_shutdown(vfs);
    std::string cmd = "rm -rf '" + folder + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
};

Sounds& sounds() {
  static Sounds s;
  return s;
}

void synthesis(benchmark::State& state) {
  const int engines = int(state.range(0));
  const char* classes[] = {"125", "250f", "450f", "250", "50"};
  std::vector<std::unique_ptr<EngineSound>> e;
  for (int i = 0; i < engines; ++i) {
    BikeSpec bike{};
    strcpy(bike.engine_class, classes[i % 5]);
    e.push_back(std::make_unique<EngineSound>());
    engine_sound_setup(*e.back(), nullptr, sounds().cache, sounds().vfs, &bike, nullptr);
  }
  std::vector<int> play(size_t(engines), 0);
  uint8_t out[ENGINE_BATCH_MAX];
  double t = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame, t += 1.0 / 60) {
      for (int i = 0; i < engines; ++i) {
        double rpm = 6000 + 5000 * std::sin(t * 0.7 + i);
        play[size_t(i)] = (play[size_t(i)] + 735) % ENGINE_RING;
        int first = 0;
        engine_make(*e[size_t(i)], play[size_t(i)], rpm, 5 + 5 * std::sin(t + i), out, &first);
        benchmark::DoNotOptimize(out[0]);
      }
    }
  }
  state.SetLabel(std::to_string(engines) + " engines, per second of audio");
}

void mixer(benchmark::State& state) {
  const int voices = int(state.range(0)), rate = int(state.range(1));
  Mixer m;
  mixer_init(m, rate, rate / 64, true, false, 16);
  std::vector<uint8_t> wave(ENGINE_RING);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.05));
  for (int i = 0; i < voices; ++i) {
    Voice* v = mixer_voice_create(m, ENGINE_RING, wave.data(), 0);
    mixer_voice_set_loop(v, true);
    mixer_voice_set_rate(v, 44100 + 97 * i);
    mixer_voice_set_volume(v, 32767 - 700 * i);
    mixer_voice_set_pan(v, (i * 3001) % 65536 - 32768);
    mixer_voice_start(v);
  }
  for (auto _ : state) {
    for (int f = 0; f < 64; ++f) mixer_mix(m);
    benchmark::DoNotOptimize(m.output[0]);
  }
  mixer_shutdown(m);
  state.SetLabel(std::to_string(voices) + " voices at " + std::to_string(rate) + ", per second of audio");
}

}  // namespace

BENCHMARK(synthesis)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(mixer)->Args({8, 22050})->Args({40, 22050})->Args({8, 88320})->Args({40, 88320})->Unit(benchmark::kMillisecond);
