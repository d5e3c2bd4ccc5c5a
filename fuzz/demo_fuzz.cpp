// Feeds arbitrary bytes to the demo reader as a demo file: the header is
// checked, the riders given slots, the file read ahead of a race for a few
// hundred tics, and rewound and skipped through; nothing may be read out of
// bounds, and every state stored must belong to a slot a rider was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "bike/sim_tic.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "platform/messages.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "vfs/vfs.h"

namespace {

std::string fuzz_folder() {
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/demo-fuzz-XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
  }
  return folder;
}

struct Run {
  std::unique_ptr<SimWorld> world = std::make_unique<SimWorld>();
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  std::unique_ptr<RaceControl> control = std::make_unique<RaceControl>();
  DemoReader reader;
  DemoRecorder recorder;
  DemoHooks hooks;
};

void tic(void* context) {
  Run& r = *static_cast<Run*>(context);
  r.world->tic += 1;
  demo_read_tic(r.reader, *r.world, r.hooks);
}

void erosion(void*, const uint8_t* bytes, int length) {
  // Every byte handed over must be readable.
  volatile uint8_t sum = 0;
  for (int i = 0; i < length; ++i) sum = uint8_t(sum + bytes[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run* run = nullptr;
  if (!run) {
    run = new Run;
    message_set_sink([](void*, const char*) {}, nullptr);
  }
  Run& r = *run;
  std::string path = fuzz_folder() + "/fuzz.lrdemo";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  Vfs vfs;
  vfs_set_folders(vfs, fuzz_folder() + "/home/", fuzz_folder() + "/game/");
  SimWorld& w = *r.world;
  for (SimSlot& s : w.slots) state_history_clear(s.history);
  w.tic = 0;
  w.erosion_level = 0;
  r.hooks.context = &r;
  r.hooks.tic = tic;
  r.hooks.erosion = erosion;
  if (demo_open(r.reader, vfs, path, nullptr)) {
    int riders = int(r.reader.header.riders.size());
    if (riders > DEMO_RIDERS_MAX) abort();
    // All riders but the last two get slots, from slot 3 on.
    for (int slot = 3; slot < 3 + riders - 2 && demo_take_rider(r.reader, slot); ++slot) {
    }
    demo_read_tic(r.reader, w, r.hooks);
    while (w.tic < 300 && w.tic >= 0) tic(&r);
    demo_seek(r.reader, r.recorder, w, *r.laps, *r.control, -1, false, r.hooks);
    demo_seek(r.reader, r.recorder, w, *r.laps, *r.control, +1, false, r.hooks);
    demo_seek(r.reader, r.recorder, w, *r.laps, *r.control, -3, false, r.hooks);
    if (r.reader.position < r.reader.first_block) abort();
    for (int slot = 0; slot < SIM_SLOTS; ++slot) {
      bool given = slot >= 3 && slot < 3 + riders - 2;
      const StateHistory& h = w.slots[size_t(slot)].history;
      if (!given && state_history_count(h) != 0) abort();
      for (int age = 0; age < state_history_count(h); ++age)
        if (state_history_entry(h, age)->tic < 0) abort();
    }
    if (w.erosion_level < 0) abort();
  }
  demo_close(r.reader);
  vfs_shutdown(vfs);
  return 0;
}
