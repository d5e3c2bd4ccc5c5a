// The recorder: the exact bytes of a recording made from the riders'
// histories, events between state blocks, the header line rewritten in
// place, the backups, and naming a recording.
#include "demo/demo_record.h"

#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace {

// The header open_two writes.
const char* const TWO_RIDERS =
    "LR06 2 0 3   20\n"
    "tracks/claypit\n"
    "cr125|gear|red|spokes|lid\n12\nAnn\n\n"
    "crf250||||\n7\nBo\n\n";

struct Record : ::testing::Test, DemoHome {
  DemoRecorder rec;
  ~Record() override { vfs_close(rec.file); }

  // A recording of two riders in slots 3 and 7.
  void open_two(int64_t time_limit = 0, int laps = 3, int64_t start = 20) {
    DemoHeader h;
    h.time_limit = time_limit;
    h.lap_count = laps;
    h.start_tic = start;
    h.track = "tracks/claypit";
    h.riders = {DemoRider{"cr125", "gear", "red", "spokes", "lid", "12", "Ann"},
                DemoRider{"crf250", "", "", "", "", "7", "Bo"}};
    const int slots[] = {3, 7};
    ASSERT_TRUE(demo_record_open(rec, vfs, DEMO_RECORDING, h, slots));
  }
  // Both riders' states at a tic go into their histories.
  void push(int64_t tic) {
    state_history_push(world->slots[3].history, fake_state(0, tic), tic);
    state_history_push(world->slots[7].history, fake_state(1, tic), tic);
  }
  std::string recording() const { return read_file(home("demos/default.lrdemo")); }
};

// Two riders for 32 tics: state blocks at tics 0, 16 and 32, the one at 16
// holding four states of each rider, the length words chained by XOR.
TEST_F(Record, TwoRidersFor32TicsGiveTheseBytes) {
  open_two();
  for (int64_t t = 0; t <= 32; t += 4) {
    push(t);
    if (t % 16 == 0) demo_record_states(rec, *world, t);
  }
  demo_record_stop(rec, vfs, 0, 3, 20);

  DemoBytes want(TWO_RIDERS);
  want.states(0, {{0, 0}, {1, 0}});
  want.states(16, {{0, 4}, {0, 8}, {0, 12}, {0, 16}, {1, 4}, {1, 8}, {1, 12}, {1, 16}});
  want.states(32, {{0, 20}, {0, 24}, {0, 28}, {0, 32}, {1, 20}, {1, 24}, {1, 28}, {1, 32}});
  std::string got = recording();
  EXPECT_EQ(got, want.bytes);
  ASSERT_EQ(want.offsets.size(), 3u);
  ASSERT_GE(got.size(), want.offsets[2] + 4);
  EXPECT_EQ(got.substr(want.offsets[0], 4), le32(88));
  EXPECT_EQ(got.substr(want.offsets[1], 4), le32(352 ^ 88));
  EXPECT_EQ(got.substr(want.offsets[2], 4), le32(0));  // 352 XOR 352
  EXPECT_EQ(world->slots[3].history.pending, 0);
}

// A chat line between two state blocks lies between them with its own tic,
// in the chain like any block; a tic with nothing pending writes nothing.
TEST_F(Record, AChatLineLiesBetweenTheStateBlocks) {
  open_two();
  push(0);
  demo_record_states(rec, *world, 0);
  demo_record_event(rec, DEMO_BLOCK_CHAT, "hello", 5, 9);
  demo_record_states(rec, *world, 12);  // nothing pending
  push(16);
  demo_record_states(rec, *world, 16);
  demo_record_stop(rec, vfs, 0, 3, 20);

  DemoBytes want(TWO_RIDERS);
  want.states(0, {{0, 0}, {1, 0}});
  want.block(9, DEMO_BLOCK_CHAT, "hello");
  want.states(16, {{0, 16}, {1, 16}});
  EXPECT_EQ(recording(), want.bytes);
}

// The first line is written again when the recording ends: in place, so a
// value that outgrew the line (a timed race's lap count of 1000000) never
// runs into the track line.
TEST_F(Record, TheFirstLineIsRewrittenInPlace) {
  struct Case {
    int64_t limit;
    int laps;
    int64_t start;
    const char* first;  // the line after stopping
  } cases[] = {
      {7680, 2, 1700, "LR06 2 7680 2 1700\n"},      // nothing changed
      {7680, 2, 1800, "LR06 2 7680 2 1800\n"},      // a new start tic of the same width
      {7680, 2, 64, "LR06 2 7680 2   64\n"},        // narrower: padded
      {7680, 1000000, 1700, "LR06 2 7680 2 1700\n"},  // wider: the values it began with
  };
  for (const Case& c : cases) {
    open_two(7680, 2, 1700);
    push(0);
    demo_record_states(rec, *world, 0);
    demo_record_stop(rec, vfs, c.limit, c.laps, c.start);
    std::string got = recording();
    EXPECT_EQ(got.substr(0, got.find('\n') + 1), c.first) << c.laps << " " << c.start;
    EXPECT_EQ(got.compare(strlen(c.first), 15, "tracks/claypit\n"), 0) << got.substr(0, 40);
    // And the file still reads.
    VfsFile* f = vfs_open(vfs, DEMO_RECORDING, "rb");
    DemoHeader h;
    EXPECT_TRUE(demo_header_read(f, h, nullptr, nullptr));
    vfs_close(f);
    EXPECT_EQ(h.riders.size(), 2u);
    EXPECT_EQ(h.track, "tracks/claypit");
    for (int i = 0; i < SIM_SLOTS; ++i) state_history_clear(world->slots[size_t(i)].history);
  }
}

// With B backups the B previous recordings stay, default00 the newest.
TEST_F(Record, BackupsKeepTheOlderRecordings) {
  struct Case {
    int backups;
    std::vector<std::string> before;  // default, default00, default01, default02
    std::vector<std::string> after;   // "<missing>" where none
  } cases[] = {
      {0, {"new", "a", "", ""}, {"new", "a", "<missing>", "<missing>"}},  // to be overwritten
      {1, {"new", "a", "", ""}, {"<missing>", "new", "<missing>", "<missing>"}},
      {3, {"new", "a", "b", "c"}, {"<missing>", "new", "a", "b"}},
      {200, {"new", "", "", ""}, {"<missing>", "new", "<missing>", "<missing>"}},
  };
  const char* names[] = {"demos/default.lrdemo", "demos/default00.lrdemo", "demos/default01.lrdemo",
                         "demos/default02.lrdemo"};
  for (const Case& c : cases) {
    (void)system(("rm -rf '" + home("demos") + "'").c_str());
    for (int i = 0; i < 4; ++i)
      if (!c.before[size_t(i)].empty()) write_file(home(names[i]), c.before[size_t(i)]);
    demo_rotate_backups(vfs, c.backups);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_file(home(names[i])), c.after[size_t(i)]) << c.backups << " " << names[i];
  }
}

// "namedemo" names the recording being made; it is renamed when it ends.
TEST_F(Record, ARecordingIsRenamedWhenNamed) {
  EXPECT_STREQ(demo_record_name(rec, "race1"), "Not currently recording a demo");
  struct Case {
    const char* args;
    const char* file;
  } cases[] = {{"race1", "race1.lrdemo"}, {"  race1.lrdemo more", "race1.lrdemo"}, {"lrdemo", "lrdemo.lrdemo"}};
  for (const Case& c : cases) {
    open_two();
    EXPECT_STREQ(demo_record_name(rec, c.args), "Demo name updated");
    demo_record_stop(rec, vfs, 0, 3, 20);
    EXPECT_TRUE(file_exists(home(std::string("demos/") + c.file))) << c.args;
    EXPECT_FALSE(file_exists(home("demos/default.lrdemo"))) << c.args;
    (void)system(("rm -rf '" + home("demos") + "'").c_str());
  }
  open_two();
  EXPECT_STREQ(demo_record_name(rec, std::string(1017, 'x').c_str()), "Name too long");
  EXPECT_STREQ(demo_record_name(rec, std::string(1016, 'x').c_str()), "Demo name updated");
  rec.time_trial = true;
  EXPECT_STREQ(demo_record_name(rec, "lap"), "Not currently recording a demo");
}

}  // namespace
