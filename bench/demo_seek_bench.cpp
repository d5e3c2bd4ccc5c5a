// The cost of moving a demo: a ten-minute recording of 8 riders (a state
// block every 16 tics), read tic by tic, and rewound a second (the walk back
// over the length chain plus the reader's refill) from its middle. The race's
// tic is left out: only the clock moves, so the figures are the demo's own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "bike/sim_tic.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "vfs/vfs.h"

namespace {

constexpr int RIDERS = 8;
constexpr int64_t TICS = 10 * 60 * 128;

struct Bench {
  std::string folder;
  Vfs vfs;
  std::unique_ptr<SimWorld> world = std::make_unique<SimWorld>();
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  std::unique_ptr<RaceControl> control = std::make_unique<RaceControl>();
  DemoReader reader;
  DemoRecorder recorder;  // never open: seeking is allowed
  DemoHooks hooks;

  Bench() {
    char name[] = "/tmp/demo-bench-XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    vfs_set_folders(vfs, folder + "/home/", folder + "/game/");
    // Written by the recorder from made-up states.
    DemoHeader h;
    h.track = "tracks/claypit";
    h.riders.resize(RIDERS);
    int slots[RIDERS];
    for (int i = 0; i < RIDERS; ++i) slots[i] = i;
    DemoRecorder rec;
    if (!demo_record_open(rec, vfs, DEMO_RECORDING, h, slots)) abort();
    CompactState s{};
    for (int64_t t = 0; t <= TICS; t += 4) {
      for (int i = 0; i < RIDERS; ++i) {
        s.bytes[0] = uint8_t(t), s.bytes[1] = uint8_t(i);
        state_history_push(world->slots[size_t(i)].history, s, t);
      }
      if (t % 16 == 0) demo_record_states(rec, *world, t);
    }
    demo_record_stop(rec, vfs, 0, 3, 1700);
    hooks.context = this;
    hooks.tic = [](void* c) {
      Bench& b = *static_cast<Bench*>(c);
      b.world->tic += 1;
      demo_read_tic(b.reader, *b.world, b.hooks);
    };
  }
  ~Bench() {
    demo_close(reader);
    vfs_shutdown(vfs);
    std::string cmd = "rm -rf '" + folder + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  void open() {
    if (!demo_open(reader, vfs, DEMO_RECORDING, nullptr)) abort();
    while (demo_take_rider(reader, reader.placed)) {
    }
    world->tic = 0;
    for (SimSlot& s : world->slots) state_history_clear(s.history);
    demo_read_tic(reader, *world, hooks);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

// Reading ahead, tic by tic, through the whole demo.
void BM_ReadTenMinutes(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    b.open();
    while (b.world->tic < TICS) b.hooks.tic(&b);
  }
  state.counters["tics/s"] = benchmark::Counter(double(TICS) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadTenMinutes)->Unit(benchmark::kMillisecond);

// The rewind key in the middle of the demo: back a second, then on again.
void BM_RewindASecond(benchmark::State& state) {
  Bench& b = bench();
  b.open();
  while (b.world->tic < TICS / 2) b.hooks.tic(&b);
  for (auto _ : state) {
    demo_seek(b.reader, b.recorder, *b.world, *b.laps, *b.control, -1, false, b.hooks);
    while (b.world->tic < TICS / 2) b.hooks.tic(&b);
  }
}
BENCHMARK(BM_RewindASecond)->Unit(benchmark::kMicrosecond);

// Rewinding five minutes in one go: the walk back over 2400 block headers.
void BM_RewindFiveMinutes(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    state.PauseTiming();
    b.open();
    while (b.world->tic < TICS) b.hooks.tic(&b);
    state.ResumeTiming();
    demo_seek(b.reader, b.recorder, *b.world, *b.laps, *b.control, -300, false, b.hooks);
  }
}
BENCHMARK(BM_RewindFiveMinutes)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
