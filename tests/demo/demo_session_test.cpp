// The demos plugged into a race session: a demo's riders take the empty
// slots with their recorded bikes, numbers and names, and their first states
// are read before the first standings (a watched race is not final at its
// start); a race is recorded when asked, never into the file it plays; the
// time trial's lap ends and restarts.
#include "demo/demo_session.h"

#include <gtest/gtest.h>

#include "bike/bike_spec.h"
#include "bike/erosion_packet.h"
#include "bike/setup.h"
#include "demo_fixture.h"
#include "platform/messages.h"
#include "race/square_track.h"

namespace {

struct Demos : ::testing::Test, DemoHome {
  BikeRig rig;
  std::unique_ptr<CurrentTrack> track = std::make_unique<CurrentTrack>();
  std::unique_ptr<RaceSession> s = std::make_unique<RaceSession>();
  std::unique_ptr<DemoSession> d = std::make_unique<DemoSession>();
  ::Setup player;
  std::vector<std::string> posted;

  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir / "rig"));
    square_track(*track);
    race_session_init(*s, &rig.physics, &rig.shapes);
    setup_defaults(player);
    setup_read(player, "bike", "kx125");
    setup_read(player, "rider_texture", "red");
    s->player_setup = &player;
    s->vfs = &vfs;
    demo_session_init(*d, *s, vfs);
    message_set_sink([](void* c, const char* t) { static_cast<Demos*>(c)->posted.push_back(t); }, this);
  }
  void TearDown() override {
    message_set_sink(nullptr, nullptr);
    demo_session_finish(*d);
    race_session_reset(*s);
    terrain_free(track->terrain);
    bike_rig_close(rig);
  }
  // A load: the previous race reset, riders of these kinds in slots 0, 1, ...
  // and the race set up in a mode.
  void load(std::vector<int> kinds, int mode) {
    demo_session_reset(*d);
    race_session_reset(*s);
    s->mode = mode;
    for (size_t slot = 0; slot < kinds.size(); ++slot) {
      SlotRider r;
      r.kind = kinds[slot];
      demo_session_add_rider(*d, int(slot), r, *track);
    }
    RaceClock clock;
    clock.laps = clock.lap_count = mode == RACE_MODE_TIME_TRIAL ? 1000 : 2;
    clock.start_tic = 1700;
    clock.time_trial = mode == RACE_MODE_TIME_TRIAL;
    clock.first_tic = clock.time_trial ? 300 * 128 : 0;
    race_session_ready(*s, *track, clock);
  }
  int count(const std::string& text) const { return int(std::count(posted.begin(), posted.end(), text)); }
};

TEST_F(Demos, AWatchedDemosRidersAreThereBeforeTheFirstStandings) {
  DemoBytes bytes(demo_header(2, 0, 4, 1500));
  bytes.race(2, 16);
  // A rut the server sent: it digs the ground of the playback.
  ErosionSample ruts[3] = {{400, 300, 0, 1, 4}, {401, 300, 0, 1, 4}, {402, 300.5, 0.5, 0.5, 4}};
  uint8_t packet[EROSION_PACKET_MAX];
  size_t length = erosion_packet_write(ruts, 3, track->terrain.extent, packet);
  ASSERT_GT(length, 0u);
  bytes.block(20, DEMO_BLOCK_EROSION, std::string(reinterpret_cast<const char*>(packet), length));
  bytes.race(2, 400, 32);
  TrackLoadRequest r;
  std::string why;
  ASSERT_TRUE(demo_session_play(*d, put("demos/w.lrdemo", bytes.bytes), r, &why)) << why;
  EXPECT_EQ(r.folder, "tracks/claypit");
  EXPECT_TRUE(r.demo);
  EXPECT_EQ(r.laps, 4);
  EXPECT_EQ(r.start_tic, 1500);
  load({SLOT_RIDER_DEMO, SLOT_RIDER_DEMO, SLOT_RIDER_DEMO}, RACE_MODE_PLAYBACK);
  ASSERT_TRUE(demo_playing(d->reader)) << "opened for this load, kept through its reset";
  for (int slot : {0, 1}) {
    ASSERT_TRUE(s->world.slots[size_t(slot)].bike) << slot;
    EXPECT_EQ(s->world.slots[size_t(slot)].kind, SIM_REMOTE);
    EXPECT_EQ(s->control.entrants[slot].number, std::to_string(10 + slot));
    EXPECT_EQ(s->control.entrants[slot].name, "Rider " + std::to_string(slot));
    EXPECT_EQ(s->control.entrants[slot].bike, "cr125");
    EXPECT_GT(state_history_count(s->world.slots[size_t(slot)].history), 0) << slot;
  }
  EXPECT_FALSE(s->world.slots[2].bike) << "two riders recorded, two placed";
  EXPECT_FALSE(s->control.results_final);
  EXPECT_EQ(erode_queue_length(s->erosion.queue), 3);
  // The race runs from the states.
  for (int i = 0; i < 64; ++i) race_session_tic(*s);
  EXPECT_EQ(s->world.tic, 64);
  EXPECT_FALSE(s->control.results_final);
  // The next load closes it.
  load({SLOT_RIDER_ROBOT}, RACE_MODE_NEW);
  EXPECT_FALSE(demo_playing(d->reader));
}

TEST_F(Demos, ARaceIsRecordedWhenAskedButNeverIntoTheDemoItPlays) {
  d->record = true;
  load({SLOT_RIDER_HUMAN, SLOT_RIDER_ROBOT}, RACE_MODE_NEW);
  ASSERT_TRUE(d->recorder.file);
  for (int i = 0; i < 100; ++i) race_session_tic(*s);
  demo_session_reset(*d);  // the next load finishes it
  EXPECT_FALSE(d->recorder.file);
  std::string recorded = read_file(home("demos/default.lrdemo"));
  EXPECT_EQ(recorded.rfind("LR06 2 0 2 1700\ntracks/flat\nkx125|red|||\n999\nJoe Motocross\n\nrm125||||\n\nRoborider\n\n", 0), 0u)
      << recorded.substr(0, 120);

  // Racing against the recording itself: it is played, not overwritten.
  TrackLoadRequest r;
  ASSERT_TRUE(demo_session_play(*d, DEMO_RECORDING, r, nullptr));
  load({SLOT_RIDER_HUMAN, SLOT_RIDER_DEMO, SLOT_RIDER_DEMO}, RACE_MODE_PLAYBACK);
  EXPECT_EQ(count("Can't record and play from same file - recording disabled"), 1);
  EXPECT_FALSE(d->recorder.file);
  EXPECT_EQ(read_file(home("demos/default.lrdemo")), recorded);
  EXPECT_TRUE(s->world.slots[2].bike);
  EXPECT_FALSE(demo_session_seek(*d, -1)) << "the keys do nothing while racing against a demo";
}

TEST_F(Demos, TheTimeTrialsLapsAndRestarts) {
  // The owner draws the ghost: it hears of each one with its looks in place.
  struct Told {
    DemoSession* d;
    std::vector<std::pair<int, std::string>> ghosts;
  } told{d.get(), {}};
  d->owner.owner = &told;
  d->owner.ghost_added = [](void* c, int slot, const BikeSim&) {
    Told& t = *static_cast<Told*>(c);
    t.ghosts.emplace_back(slot, t.d->riders[slot].gear);
  };
  load({SLOT_RIDER_HUMAN}, RACE_MODE_TIME_TRIAL);
  ASSERT_TRUE(d->recorder.file);
  EXPECT_EQ(d->recorder.path, "@tracks/flat/lastlap.lrdemo");
  EXPECT_EQ(laps_gate_counter(s->laps, 0), 3);  // the run-up to the line
  for (int i = 0; i < 40; ++i) race_session_tic(*s);
  laps_set_gate_counter(s->laps, 0, 6, s->world.slots[0].bike.get());  // over the line
  demo_session_time_trial_tic(*d);
  EXPECT_TRUE(file_exists(home("tracks/flat/fastlap.lrdemo")));
  ASSERT_TRUE(s->world.slots[1].bike) << "the ghost";
  EXPECT_EQ(s->world.slots[1].kind, SIM_REMOTE);
  EXPECT_FALSE(bike_sim_simulated(*s->world.slots[1].bike));
  EXPECT_EQ(s->control.entrants[1].name, "Joe Motocross");
  EXPECT_EQ(told.ghosts, (std::vector<std::pair<int, std::string>>{{1, "red"}}));
  EXPECT_EQ(laps_gate_counter(s->laps, 0), 5);
  // Still on the line: no second lap.
  laps_set_gate_counter(s->laps, 0, 6, s->world.slots[0].bike.get());
  demo_session_time_trial_tic(*d);
  EXPECT_TRUE(s->world.slots[1].bike);
  // Backing up puts the player back at the start: a fresh recording from
  // there, no ghost.
  for (int i = 0; i < 40; ++i) race_session_tic(*s);
  laps_set_gate_counter(s->laps, 0, 3, s->world.slots[0].bike.get());
  demo_session_time_trial_tic(*d);
  EXPECT_FALSE(s->world.slots[1].bike);
  EXPECT_TRUE(d->recorder.file);
  DemoReader again;
  std::string why;
  ASSERT_TRUE(demo_open(again, vfs, "@tracks/flat/lastlap.lrdemo", &why)) << why;
  DemoBlock b;
  ASSERT_EQ(demo_block_next(again, b), 1);
  EXPECT_EQ(int64_t(b.tic), s->world.tic);
  demo_close(again);
}

}  // namespace

// A message for the track script that came from the race server goes into
// the recording at its tic (cut at 1023 characters); playing the recording
// hands it to the script again.
TEST_F(Demos, ScriptMessagesAreRecordedAndPlayedBack) {
  d->record = true;
  load({SLOT_RIDER_HUMAN}, RACE_MODE_NEW);
  ASSERT_TRUE(d->recorder.file);
  for (int i = 0; i < 40; ++i) race_session_tic(*s);
  demo_session_script_message(*d, "7 lap board to lap 2");
  for (int i = 0; i < 40; ++i) race_session_tic(*s);
  demo_session_script_message(*d, std::string(1500, 'x').c_str());
  for (int i = 0; i < 40; ++i) race_session_tic(*s);
  demo_session_reset(*d);

  struct Heard {
    std::vector<std::string> texts;
    std::vector<int64_t> tics;
    RaceSession* race;
  } heard{{}, {}, s.get()};
  d->owner.owner = &heard;
  d->owner.script_message = [](void* c, const char* text) {
    Heard& h = *static_cast<Heard*>(c);
    h.texts.push_back(text);
    h.tics.push_back(h.race->world.tic);
  };
  TrackLoadRequest r;
  ASSERT_TRUE(demo_session_play(*d, DEMO_RECORDING, r, nullptr));
  d->record = false;
  load({SLOT_RIDER_DEMO}, RACE_MODE_PLAYBACK);
  for (int i = 0; i < 130; ++i) race_session_tic(*s);
  ASSERT_EQ(heard.texts.size(), 2u);
  EXPECT_EQ(heard.texts[0], "7 lap board to lap 2");
  EXPECT_EQ(heard.texts[1], std::string(DEMO_TEXT_MAX, 'x'));
  // They take effect as the reader comes to them (it reads ahead), in order.
  EXPECT_LE(heard.tics[0], 40);
  EXPECT_LE(heard.tics[1], 80);
  EXPECT_LT(heard.tics[0], heard.tics[1]);
}
