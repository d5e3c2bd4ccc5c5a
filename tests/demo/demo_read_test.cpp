// Reading demos: which headers are valid, both walks over the blocks, the
// states reaching the right slots at the right tics a second ahead of the
// race, the events, the time trial's shift, old row files, and damaged files.
#include <gtest/gtest.h>

#include <functional>

#include "demo/demo_play.h"
#include "demo_fixture.h"
#include "platform/messages.h"

namespace {

// Lines posted while it lives.
struct Posted {
  std::vector<std::string> lines;
  Posted() {
    message_set_sink([](void* c, const char* text) { static_cast<Posted*>(c)->lines.push_back(text); }, this);
  }
  ~Posted() { message_set_sink(nullptr, nullptr); }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

struct Read : ::testing::Test, DemoHome {
  DemoReader r;
  DemoHooks hooks;
  ~Read() override { demo_close(r); }

  // Opens bytes as a demo and gives its riders slots first, first + 1, ...
  void open(const std::string& bytes, int first = 0, int slots = 160) {
    std::string why;
    ASSERT_TRUE(demo_open(r, vfs, put("demos/t.lrdemo", bytes), &why)) << why;
    for (int s = first; s < first + slots && s < SIM_SLOTS && demo_take_rider(r, s); ++s) {
    }
  }
  // The race moves on a tic, and the reader runs.
  void tic_to(int64_t tic) {
    while (world->tic < tic) {
      world->tic += 1;
      demo_read_tic(r, *world, hooks);
    }
  }
  const StateHistory& history(int slot) const { return world->slots[size_t(slot)].history; }
};

TEST_F(Read, HeadersAreCheckedLineByLine) {
  struct Case {
    const char* text;
    bool valid;
    int version = 0, riders = 0;
    int64_t start = 0;
  } cases[] = {
      {"LR06 1 0 3 1700\ntracks/claypit\ncr125|a|b|c|d\n12\nAnn\n\n", true, 6, 1, 1700},
      {"LR06 1 0 3 1700\ntracks/claypit\ncr125|a|b|c|d\n12\nAnn\nextra\n\n", true, 6, 1, 1700},
      {"LR05 2 0 3\nt\ncr125\n1\nkx125|||\n2\n", true, 5, 2, 1792},  // no start tic: 14 s
      {"LR4 0 0\nt\n", true, 4, 0, 1792},
      {"LR03 0 0 3 1700\nt\n", false},
      {"LR07 0 0 3 1700\nt\n", false},
      {"LR06 161 0 3 1700\nt\n", false},
      {"LR06 -1 0 3 1700\nt\n", false},
      {"LR06 1\nt\n", false},
      {"XY06 0 0 3 1700\nt\n", false},
      {"LR06 0 0 3 1700\nt", false},                                  // track line unended
      {"LR06 1 0 3 1700\nt\ncr125|a|b|c|d\n12\nAnn\n", false},       // no empty line
      {"LR06 2 0 3 1700\nt\ncr125||||\n12\nAnn\n\n", false},           // a rider short
      {"", false},
  };
  for (const Case& c : cases) {
    std::string why;
    bool ok = demo_open(r, vfs, put("demos/h.lrdemo", c.text), &why);
    EXPECT_EQ(ok, c.valid) << c.text << ": " << why;
    EXPECT_EQ(demo_playing(r), c.valid);
    if (!ok) {
      EXPECT_FALSE(why.empty());
      EXPECT_TRUE(r.header.riders.empty());
      continue;
    }
    EXPECT_EQ(r.header.version, c.version) << c.text;
    EXPECT_EQ(int(r.header.riders.size()), c.riders) << c.text;
    EXPECT_EQ(r.header.start_tic, c.start) << c.text;
    EXPECT_EQ(r.first_block, int64_t(strlen(c.text))) << c.text;
  }
  // A header line longer than a line may be; a number cut to 3 characters.
  EXPECT_FALSE(demo_open(r, vfs, put("demos/h.lrdemo", "LR06 0 0 3 1700\n" + std::string(1100, 't') + "\n"), nullptr));
  ASSERT_TRUE(demo_open(r, vfs, put("demos/h.lrdemo", "LR06 1 0 3 1700\nt\nyz250f|g|b|w|h\n1234\nAnn\n\n"), nullptr));
  const DemoRider& a = r.header.riders[0];
  EXPECT_EQ(a.bike + "/" + a.gear + "/" + a.bike_graphics + "/" + a.wheel_graphics + "/" + a.helmet, "yz250f/g/b/w/h");
  EXPECT_EQ(a.number, "123");
  EXPECT_EQ(a.name, "Ann");
  EXPECT_FALSE(demo_open(r, vfs, "@demos/none.lrdemo", nullptr));
}

// Forwards block by block, or backwards by the chain of length words: the
// same blocks either way, and the walk back ends at the first block.
TEST_F(Read, TheForwardWalkAndTheBackWalkFindTheSameBlocks) {
  DemoBytes d(demo_header(2));
  d.race(2, 64);
  d.block(70, DEMO_BLOCK_CHAT, "hi");
  d.block(70, DEMO_BLOCK_SCRIPT, "");
  d.block(71, DEMO_BLOCK_EROSION, std::string(300, 'e'));
  d.block(72, 9, "unknown");
  d.states(80, {{1, 80}});
  open(d.bytes);
  std::vector<std::vector<int64_t>> forward, backward;
  DemoBlock b;
  while (demo_block_next(r, b) == 1) forward.push_back({b.offset, b.tic, b.type, b.length});
  ASSERT_EQ(forward.size(), d.offsets.size());
  for (size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(forward[i][0], int64_t(d.offsets[i]));
  EXPECT_EQ(r.position, int64_t(d.bytes.size()));
  while (demo_block_back(r, b)) backward.insert(backward.begin(), {b.offset, b.tic, b.type, b.length});
  EXPECT_EQ(backward, forward);
  EXPECT_EQ(r.position, r.first_block);
  EXPECT_EQ(r.previous_length, 0u);
  // And forwards again from there.
  ASSERT_EQ(demo_block_next(r, b), 1);
  EXPECT_EQ(b.tic, 0u);
  EXPECT_EQ(b.length, 2u * DEMO_ENTRY_SIZE);
}

// A chain that points into the header stops the walk back: header text is
// never taken for a block.
TEST_F(Read, ABrokenChainNeverReachesTheHeader) {
  DemoBytes d(demo_header(1));
  d.race(1, 32);
  open(d.bytes);
  DemoBlock b;
  while (demo_block_next(r, b) == 1) {
  }
  // Now the middle block's length word claims a block of 4000 bytes before it.
  std::string broken = d.bytes;
  broken.replace(d.offsets[1], 4, le32(176 ^ 4000));
  write_file(home("demos/t.lrdemo"), broken);
  ASSERT_TRUE(demo_block_back(r, b));
  EXPECT_EQ(b.offset, int64_t(d.offsets[2]));
  ASSERT_TRUE(demo_block_back(r, b));
  EXPECT_EQ(b.offset, int64_t(d.offsets[1]));
  EXPECT_FALSE(demo_block_back(r, b));
  EXPECT_EQ(r.position, int64_t(d.offsets[1]));
}

// Each rider's states reach the slot he was given, at their own tics, up
// to a second ahead of the race; a rider left without a slot is reported.
TEST_F(Read, StatesFillTheRidersHistoriesAhead) {
  Posted posted;
  DemoBytes d(demo_header(3));
  d.race(3, 400);
  open(d.bytes, 5, 2);  // two free slots for three riders
  EXPECT_EQ(r.slot_of[0], 5);
  EXPECT_EQ(r.slot_of[1], 6);
  EXPECT_EQ(r.slot_of[2], -1);
  demo_read_tic(r, *world, hooks);  // at the end of loading
  // Blocks up to the first one more than 64 tics ahead.
  EXPECT_EQ(r.read_ahead, 80);
  EXPECT_EQ(held_tics(history(5)).front(), 0);
  EXPECT_EQ(held_tics(history(5)).back(), 80);
  tic_to(200);
  std::vector<int64_t> tics = held_tics(history(6));
  EXPECT_EQ(tics.back(), 272);
  EXPECT_EQ(tics.size(), 69u);  // 0, 4, ..., 272
  for (int slot : {5, 6})
    for (int age = 0; age < state_history_count(history(slot)); ++age) {
      const StateHistoryEntry* e = state_history_entry(history(slot), age);
      EXPECT_EQ(rider_of(e->state), slot - 5);
      EXPECT_EQ(tic_of(e->state), e->tic);
    }
  EXPECT_EQ(posted.count("add_state_to_history: slot out of range"), 69);
  EXPECT_EQ(state_history_count(history(7)), 0);
}

// Chat is shown, the erode command sets the strength, erosion data is
// handed over once however often it is read, script messages reach the
// script (cut to 1023 characters).
TEST_F(Read, EventsTakeEffectAsTheyAreRead) {
  Posted posted;
  std::vector<std::string> erosion, script;
  struct Seen {
    std::vector<std::string>*erosion, *script;
  } seen{&erosion, &script};
  hooks.context = &seen;
  hooks.erosion = [](void* c, const uint8_t* bytes, int n) {
    static_cast<Seen*>(c)->erosion->push_back(std::string(reinterpret_cast<const char*>(bytes), size_t(n)));
  };
  hooks.script_message = [](void* c, const char* text) { static_cast<Seen*>(c)->script->push_back(text); };
  DemoBytes d(demo_header(1));
  d.states(0, {{0, 0}});
  d.block(2, DEMO_BLOCK_CHAT, "Ann: go");
  d.block(3, DEMO_BLOCK_ERODE, "erode 3");
  d.block(4, DEMO_BLOCK_EROSION, "packet");
  d.block(5, DEMO_BLOCK_SCRIPT, std::string(2000, 's'));
  d.states(16, {{0, 16}});
  open(d.bytes);
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(posted.count("Ann: go"), 1);
  EXPECT_EQ(world->erosion_level, 3);
  EXPECT_EQ(erosion, std::vector<std::string>{"packet"});
  ASSERT_EQ(script.size(), 1u);
  EXPECT_EQ(script[0].size(), 1023u);
  // Back to the start and through again: the erosion is not applied twice.
  DemoBlock b;
  while (demo_block_back(r, b)) {
  }
  r.read_ahead = 0;
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(posted.count("Ann: go"), 2);
  EXPECT_EQ(erosion.size(), 1u);
  EXPECT_EQ(script.size(), 2u);
  // An erode command out of range is held to it.
  DemoBytes e(demo_header(1));
  e.block(0, DEMO_BLOCK_ERODE, "erode -5");
  open(e.bytes);
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(world->erosion_level, 0);
}

// The first state block takes a watched race to its tic; a time trial's
// ghost is shifted instead so that its first tic plays now.
TEST_F(Read, TheFirstStateBlockSetsTheClockOrTheGhostsShift) {
  DemoBytes d(demo_header(1));
  d.block(0, DEMO_BLOCK_CHAT, "x");
  d.states(38400, {{0, 38400}});
  d.states(38416, {{0, 38404}, {0, 38416}});
  open(d.bytes);
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(world->tic, 38400);
  EXPECT_EQ(held_tics(history(0)), (std::vector<int64_t>{38400, 38404, 38416}));

  state_history_clear(world->slots[0].history);
  world->tic = 5000;
  open(d.bytes);
  r.time_trial = true;
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(world->tic, 5000);
  EXPECT_EQ(held_tics(history(0)), (std::vector<int64_t>{5000, 5004, 5016}));
}

// Versions 4 and 5: one 39-byte state per rider per tic, from tic 0, read
// up to 8 tics ahead.
TEST_F(Read, OldFilesAreRowsOfStates) {
  std::string bytes = "LR05 2 0 3 1700\ntracks/claypit\ncr125\n1\nkx125\n2\n";
  for (int t = 0; t < 40; ++t)
    for (int rider = 0; rider < 2; ++rider) bytes += std::string(reinterpret_cast<const char*>(fake_state(rider, t).bytes), 39);
  open(bytes, 3);
  demo_read_tic(r, *world, hooks);
  EXPECT_EQ(held_tics(history(4)), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  tic_to(100);  // the file ends at tic 39
  EXPECT_EQ(held_tics(history(3)).back(), 39);
  for (int slot : {3, 4}) {
    const StateHistoryEntry* e = state_history_entry(history(slot), 0);
    EXPECT_EQ(rider_of(e->state), slot - 3);
    EXPECT_EQ(tic_of(e->state), 39);
  }
}

// A damaged file: a state block of a broken length is skipped; a length
// beyond any demo, or a file cut off, ends reading where it breaks.
TEST_F(Read, DamageStopsReadingWhereItIs) {
  struct Case {
    const char* what;
    std::function<void(DemoBytes&)> damage;
    int64_t last;         // the newest state read
    bool message;         // the player is told
  } cases[] = {
      {"a short state block", [](DemoBytes& d) { d.block(40, DEMO_BLOCK_STATES, std::string(43, 'x')); d.states(48, {{0, 48}}); }, 48, false},
      {"a length beyond any demo", [](DemoBytes& d) { d.bytes += le32(uint32_t(DEMO_PAYLOAD_MAX + 1) ^ d.previous) + le32(40) + "\x01"; }, 32, true},
      {"a file cut off", [](DemoBytes& d) { d.states(48, {{0, 48}}); d.bytes.resize(d.bytes.size() - 10); }, 32, false},
      {"a header cut off", [](DemoBytes& d) { d.bytes += le32(44 ^ d.previous).substr(0, 3); }, 32, false},
  };
  for (const Case& c : cases) {
    Posted posted;
    DemoBytes d(demo_header(1));
    d.race(1, 32);
    c.damage(d);
    open(d.bytes);
    world->tic = 0;
    state_history_clear(world->slots[0].history);
    tic_to(100);
    EXPECT_EQ(held_tics(history(0)).back(), c.last) << c.what;
    EXPECT_EQ(posted.count("playback stops there"), c.message ? 1 : 0) << c.what;
    EXPECT_TRUE(r.at_end) << c.what;
  }
}

}  // namespace
