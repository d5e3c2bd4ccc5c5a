// Engine sound: the pipe rule, the templates, the ".braap" name chain and
// file, the sound table reader with its error lines, and the synthesis
// against a voice position the test chooses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "bike/bike_spec.h"
#include "platform/messages.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

// Raw signed 16-bit little-endian samples.
std::string pcm(const std::vector<int>& values) {
  // Each value is written low byte first; -16384 becomes the bytes 0x00 then 0xC0.
  std::string out;
  for (int v : values) {
    out.push_back(char(v & 255));
    out.push_back(char((v >> 8) & 255));
  }
  return out;
}

// posted collects every message the code under test sends, so tests can compare exact lines.
struct Engine : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  SoundCache cache;
  std::vector<std::string> posted;

  void SetUp() override {
    // The captureless lambda gets posted back through the context pointer.
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  }
  void TearDown() override {
    // The sink is detached before posted is destroyed, and vfs_shutdown keeps the index from
    // carrying over between tests.
    message_set_sink(nullptr, nullptr);
    vfs_shutdown(vfs);
  }
  // Game files in a folder of their own; the index is built on first use.
  void game(const std::string& name, const std::string& data) { write_file(dir / ("game/" + name), data); }
  // Home comes first in search order, so a home file would win over a game file of the same name.
  void open_vfs() { vfs_set_folders(vfs, dir / "home", dir / "game"); }
};

// A tap stores its ring offset as ENGINE_RING minus the delay, so a tap set to ENGINE_RING - 7
// reads back as 7.
int delay(const EnginePipeTap& t) { return ENGINE_RING - t.offset; }

// Each case starts from taps preset to delay 7 and gain 0.25, so any tap engine_pipe_line did not
// write is recognizable. Only taps from max(0, first) on must take the listed delays and gain. The
// call returns 1 in the two cases whose delay is clamped (to 0 and to 32767), and 0 in all others.
TEST(PipeRule, TapDelaysAndGains) {
  struct Case {
    double a, b, c;
    int first, last;
    std::vector<int> delays;  // taps first..last (or just first)
    float gain;
    int clamped;
  } cases[] = {
      {5, 0.918207, -0.85, 0, 15, {386, 382, 377, 373, 368, 363, 359, 354, 349, 345, 340, 335, 330, 325, 320, 315},
       -0.053125f, 0},
      {1.75, 0.3, -0.75, 0, 15, {135, 133, 132, 130, 129, 127, 126, 124, 123, 121, 120, 118, 116, 115, 113, 112},
       -0.046875f, 0},
      {2, 1, -0.5, 3, 3, {154}, -0.5f, 0},
      {2, 1, -0.5, 9, 2, {154}, -0.5f, 0},    // first past last: that tap alone
      {2, 1, -0.5, -4, 0, {154}, -0.5f, 0},   // first clamped to 0
      {-3, 1, -0.5, 5, 5, {0}, -0.5f, 1},     // a negative delay is clamped, not a negative ring index
      {1e9, 1, -0.5, 5, 5, {32767}, -0.5f, 1},
  };
  for (const Case& c : cases) {
    EnginePipeTap taps[ENGINE_TAPS];
    for (EnginePipeTap& t : taps) t = {ENGINE_RING - 7, 0.25f};
    EXPECT_EQ(engine_pipe_line(taps, c.a, c.b, c.c, c.first, c.last), c.clamped);
    int first = std::max(0, c.first);
    for (int i = 0; i < ENGINE_TAPS; ++i) {
      // j indexes the expected delays from the clamped first tap, mirroring the clamp of first to
      // 0.
      int j = i - first;
      if (j >= 0 && j < int(c.delays.size())) {
        EXPECT_EQ(delay(taps[i]), c.delays[size_t(j)]) << c.a << " tap " << i;
        EXPECT_FLOAT_EQ(taps[i].gain, c.gain) << c.a << " tap " << i;
      } else {
        EXPECT_EQ(delay(taps[i]), 7) << "untouched tap " << i;
        EXPECT_FLOAT_EQ(taps[i].gain, 0.25f);
      }
    }
  }
}

// Classes "450f", "250f" and null get the four-stroke table, factor 0.5 and a first tap delay of
// 386. "125", "250" and "50" get two-stroke, factor 1 and delay 135; "50" alone has a high torque
// of 1.5. The delays 386 and 135 equal tap 0 of the first two PipeRule cases.
TEST_F(Engine, TemplatesByClass) {
  struct Case {
    const char* engine_class;
    float factor, low, high;
    const SoundTable* table;
    int first_delay;
  } cases[] = {
      {"450f", 0.5f, -2.5f, 2.5f, &cache.four_stroke, 386}, {"250f", 0.5f, -2.5f, 2.5f, &cache.four_stroke, 386},
      {nullptr, 0.5f, -2.5f, 2.5f, &cache.four_stroke, 386}, {"125", 1, -3.5f, 3.5f, &cache.two_stroke, 135},
      {"250", 1, -3.5f, 3.5f, &cache.two_stroke, 135},     {"50", 1, -3.5f, 1.5f, &cache.two_stroke, 135},
  };
  for (const Case& c : cases) {
    EngineSound e;
    engine_template(e, cache, c.engine_class);
    EXPECT_EQ(e.firing_factor, c.factor);
    EXPECT_EQ(e.low_torque, c.low);
    EXPECT_EQ(e.high_torque, c.high);
    EXPECT_EQ(e.min_rpm, 1000);
    EXPECT_EQ(e.table, c.table);
    EXPECT_EQ(delay(e.taps[0]), c.first_delay);
  }
  // The built-in cells: one cycle of 1024 samples, the load-0 cell a quarter of the other.
  const SoundTable& four = cache.four_stroke;
  ASSERT_EQ(four.rows, 1);
  ASSERT_EQ(four.columns, 2);
  const double pi = 3.14159265358979323846;
  // Samples 255 and 256 sit on either side of e = 0.25, where the envelope ends; sample 1023 is e
  // = 1.
  for (int i : {0, 100, 255, 256, 700, 1023}) {
    double e = i / 1023.0;
    double v4 = (e < 0.25 ? (1 - 4 * e) * std::sin(16 * pi * e) : 0) + 0.5 * (std::fabs(std::sin(3 * pi * e + 0.5246)) - 0.5);
    double v2 = e < 0.25 ? (1 - 4 * e) * std::sin(8 * pi * e) : 0;
    EXPECT_NEAR((*four.cells[1].data)[size_t(i)], v4, 1e-6) << i;
    EXPECT_NEAR((*four.cells[0].data)[size_t(i)], v4 * 0.25, 1e-6) << i;
    EXPECT_NEAR((*cache.two_stroke.cells[1].data)[size_t(i)], v2, 1e-6) << i;
  }
}

// The extension is dropped: for "kx.v2.png" only ".png". Trailing "-part" pieces of the last name
// are then removed one at a time; the hyphen in the folder "my-bikes" stays.
// "@default<class>.braap" comes last, but only for classes such as "350f" that have a default, and
// never for a null class.
TEST(BraapNames, TheChainFromALivery) {
  struct Case {
    const char* name;
    const char* engine_class;
    std::vector<std::string> chain;
  } cases[] = {
      {"@crf250v2018-red-2.png", "250f",
       {"@crf250v2018-red-2.braap", "@crf250v2018-red.braap", "@crf250v2018.braap", "@default250f.braap"}},
      {"@cr125.png", "125", {"@cr125.braap", "@default125.braap"}},
      {"liveries/my-bikes/kx.v2.png", "250", {"liveries/my-bikes/kx.v2.braap", "@default250.braap"}},
      {"noext-a", "50", {"noext-a.braap", "noext.braap", "@default50.braap"}},
      {"", "450f", {"@default450f.braap"}},
      {"@odd.png", "350f", {"@odd.braap"}},  // a class without a default
      {"@odd.png", nullptr, {"@odd.braap"}},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_braap_names(c.name, c.engine_class), c.chain) << c.name;
}

TEST_F(Engine, SetUpFindsTheFirstFileOfTheChain) {
  game("default125.braap", "minrpm 1500\n");
  game("crf250v2018.braap", "minrpm 1700\n");
  // Both .braap files are written before the folders are set and the index is first used.
  open_vfs();
  BikeSpec bike{};
  strcpy(bike.engine_class, "125");
  strcpy(bike.bike_texture, "@cr125.png");
  EngineSound e;
  // A null output gives no voice, and a null last argument takes the name from the bike texture.
  engine_sound_setup(e, nullptr, cache, vfs, &bike, nullptr);
  EXPECT_EQ(e.voice, nullptr) << "no output, no voice";
  EXPECT_EQ(e.braap, "@default125.braap");
  EXPECT_EQ(e.min_rpm, 1500);
  EXPECT_EQ(e.firing_factor, 1);
  strcpy(bike.engine_class, "250f");
  strcpy(bike.bike_texture, "@crf250v2018-blue.png");
  // Setting up the same EngineSound again: "-blue" has no file, so "@crf250v2018.braap" is found
  // before "@default250f.braap".
  engine_sound_setup(e, nullptr, cache, vfs, &bike, nullptr);
  EXPECT_EQ(e.braap, "@crf250v2018.braap");
  EXPECT_EQ(e.min_rpm, 1700);
  // A name of its own wins; a class with nothing found keeps the template.
  strcpy(bike.engine_class, "350f");
  // The name passed last overrides the bike texture. The min_rpm of 1000, the template's, replaces
  // the 1700 just set, so setup starts each bike from the template rather than the previous state.
  engine_sound_setup(e, nullptr, cache, vfs, &bike, "@nothing-here.png");
  EXPECT_EQ(e.braap, "");
  EXPECT_EQ(e.min_rpm, 1000);
  EXPECT_EQ(e.table, &cache.four_stroke);
  EXPECT_EQ(e.write_position, ENGINE_START_WRITE);
  EXPECT_EQ(e.firing_frequency, 10);
  EXPECT_EQ(e.previous_rpm, 1000);
  EXPECT_EQ(e.cells[0].weight, 0);
}

// Shows several parsing rules: '#' starts a comment anywhere on a line, and the unknown "mystery"
// line is skipped without a message. Spaces around the soundtable name are trimmed to "@t.tbl".
TEST_F(Engine, BraapDirectives) {
  game("a.raw", pcm({16384, -16384, 0, 8192}));
  // Table text is "SOUNDTABLE rows columns", then the row rpm line and the column load line, then
  // one line per cell. A cell line here is an empty remap ended by -1, a cycle count of 1 and the
  // sample name.
  game("t.tbl", "SOUNDTABLE 1 1\n0\n0\n-1 1 @a.raw\n");
  game("bike.braap",
       "# a comment line\n"
       "minrpm 1200 # trailing comment\n"
       "lowtorque -4\nhightorque 30\n"
       "bias 10 -20 30\n"
       "scale 1 0.98\n"
       "mystery 1 2 3\n"
       "soundtable   @t.tbl  \n");
  open_vfs();
  EngineSound e;
  engine_template(e, cache, "450f");
  VfsFile* f = vfs_open(vfs, "@bike.braap", "rb");
  ASSERT_NE(f, nullptr);
  engine_braap_read(e, cache, vfs, f, "@bike.braap");
  vfs_close(f);
  EXPECT_EQ(e.min_rpm, 1200);
  EXPECT_EQ(e.low_torque, -4);
  EXPECT_EQ(e.high_torque, 30);
  ASSERT_EQ(e.bias_count, 3);
  EXPECT_EQ(e.bias[1], -20);
  ASSERT_EQ(e.scale_count, 2);
  EXPECT_FLOAT_EQ(e.scale[1], 0.98f);
  ASSERT_NE(e.table, nullptr);
  EXPECT_EQ(e.table->name, "@t.tbl");
  EXPECT_EQ(e.table->cells[0].count, 4);
  // 16384 / 32768 = 0.5 and -16384 gives -0.5, so samples are scaled by 1/32768.
  EXPECT_FLOAT_EQ((*e.table->cells[0].data)[0], 0.5f);
  EXPECT_FLOAT_EQ((*e.table->cells[0].data)[1], -0.5f);
  // No pipe line: every gain 0 and the file's own delays.
  const int delays[ENGINE_TAPS] = {77, 72, 67, 62, 57, 52, 47, 42, 37, 32, 26, 21, 16, 10, 5, 0};
  for (int i = 0; i < ENGINE_TAPS; ++i) {
    EXPECT_EQ(delay(e.taps[i]), delays[i]);
    EXPECT_EQ(e.taps[i].gain, 0);
  }
  EXPECT_TRUE(posted.empty());
  // The same table again comes from the cache.
  EXPECT_EQ(sound_cache_table(cache, vfs, "@t.tbl"), e.table);
}

// Each rejected line posts one message and leaves the template's value. "bias 5 inf 7" keeps only
// the 5 before the bad value. A bare "scale" keeps the template's single 1 and posts nothing.
// "pipe -2" is accepted with its delay clamped to 0, posting a message.
TEST_F(Engine, BraapRefusesNumbersThatAreNot) {
  game("bad.braap",
       "pipe nan 1 -0.5 3 3\n"
       "pipe 2 1 -0.5 3 3\n"
       "pipe 1 1 inf\n"
       "minrpm nan\n"
       "bias 5 inf 7\n"
       "scale\n"
       "pipe -2 1 -0.5 4 4\n");
  open_vfs();
  EngineSound e;
  engine_template(e, cache, "125");
  VfsFile* f = vfs_open(vfs, "@bad.braap", "rb");
  engine_braap_read(e, cache, vfs, f, "@bad.braap");
  vfs_close(f);
  // The accepted second pipe line matches PipeRule's (2, 1, -0.5) case: tap 3 gets delay 154.
  EXPECT_EQ(delay(e.taps[3]), 154);
  EXPECT_EQ(e.taps[3].gain, -0.5f);
  EXPECT_EQ(delay(e.taps[4]), 0);
  EXPECT_EQ(e.min_rpm, 1000);
  ASSERT_EQ(e.bias_count, 1);
  EXPECT_EQ(e.bias[0], 5);
  EXPECT_EQ(e.scale_count, 1);
  EXPECT_EQ(e.scale[0], 1);
  EXPECT_EQ(posted, (std::vector<std::string>{"@bad.braap: bad pipe line\n", "@bad.braap: bad pipe line\n",
                                              "@bad.braap: bad minrpm\n", "@bad.braap: bad bias value\n",
                                              "@bad.braap: pipe delay out of range, clamped\n"}));
}

// Reads a table from text with samples from a fixed set.
struct Tables : Engine {
  // Sample names resolve only from this map; an unknown name returns null, which stands in for a
  // missing or unreadable sample file.
  std::map<std::string, SoundSamples> samples;
  bool read(const std::string& text, SoundTable& t) {
    game("t.tbl", text);
    open_vfs();
    VfsFile* f = vfs_open(vfs, "@t.tbl", "rb");
    SoundSampleSource source{this, [](void* c, const char* name) -> SoundSamples {
                               auto& s = static_cast<Tables*>(c)->samples;
                               auto found = s.find(name);
                               return found == s.end() ? nullptr : found->second;
                             }};
    // "t" is the name used in the final "Error reading 't'" line.
    bool ok = sound_table_read(t, f, "t", source);
    if (f) vfs_close(f);
    return ok;
  }
};

// The cell "2 0 1 -1 3 b" is remap 2 0 1 ended by -1, then cycles 3 and sample b. In "5 -1 3.9 a",
// the cycles 3.9 give 3 and the remap 5 gives 5 mod 3 = 2.
TEST_F(Tables, AWholeTable) {
  samples["a"] = std::make_shared<std::vector<float>>(300, 0.5f);
  samples["b"] = std::make_shared<std::vector<float>>(90, -0.5f);
  SoundTable t;
  ASSERT_TRUE(read("SOUNDTABLE 2 2\n1000 6000\n0 1\n"
                   "-1 1 a\n"
                   "2 0 1 -1 3 b\n"
                   "5 -1 3.9 a\n"
                   "-1 2 b\n",
                   t));
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(t.columns, 2);
  EXPECT_EQ(t.row_rpm, (std::vector<float>{1000, 6000}));
  EXPECT_EQ(t.column_load, (std::vector<float>{0, 1}));
  EXPECT_EQ(t.cells[1].remap, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(t.cells[1].cycles, 3);
  // The count is the length of sample b, 90.
  EXPECT_EQ(t.cells[1].count, 90);
  EXPECT_EQ(t.cells[2].remap, (std::vector<int>{2})) << "taken modulo the cycle count";
  EXPECT_EQ(t.cells[2].cycles, 3) << "the integer part";
  EXPECT_TRUE(posted.empty());
}

// Every failure returns false, leaves t untouched (checked through its name), and ends with "Error
// reading 't'". A failing cell line first posts "(row, column)" with its cause: an unknown sample,
// a non-numeric or negative remap entry, or a cycle count of 0, NaN or 1e12. A size error or a NaN
// rpm posts only the size line or the final line.
TEST_F(Tables, ErrorsDropTheTableWithTheirLines) {
  samples["a"] = std::make_shared<std::vector<float>>(300, 0.5f);
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {"Error reading 't'\n"}},
      {"SOUNDTABLE 1 2\n0\n0\n", {"Error reading 't'\n"}},                             // a number missing
      {"SOUNDTABLE 1 2\n0\n0 1\n-1 1 a\n-1 1 b\n", {"(0, 1) Error reading 'b'\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\n0\n0\n3 x -1 1 a\n", {"(0, 0) Bad remap entry\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\n0\n0\n-2 -1 1 a\n", {"(0, 0) Bad remap entry\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\n0\n0\n-1 0 a\n", {"(0, 0) Bad cycle count\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\n0\n0\n-1 nan a\n", {"(0, 0) Bad cycle count\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\n0\n0\n-1 1e12 a\n", {"(0, 0) Bad cycle count\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 0 2\n", {"Bad sound table size 0 x 2\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 -3\n", {"Bad sound table size 1 x -3\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 99999 99999\n", {"Bad sound table size 99999 x 99999\n", "Error reading 't'\n"}},
      {"SOUNDTABLE 1 1\nnan\n0\n-1 1 a\n", {"Error reading 't'\n"}},
  };
  for (const Case& c : cases) {
    posted.clear();
    SoundTable t;
    t.name = "before";
    EXPECT_FALSE(read(c.text, t)) << c.text;
    EXPECT_EQ(t.name, "before") << "left as it was";
    EXPECT_EQ(posted, c.lines) << c.text;
  }
}

// The table fails on cell (0, 1), so the 125's two-stroke template table stays in place.
TEST_F(Engine, AFailedTableLeavesTheTemplatesTable) {
  game("a.raw", pcm({1000, 2000}));
  game("t.tbl", "SOUNDTABLE 1 2\n0\n0 1\n-1 1 @a.raw\n-1 1 @missing.raw\n");
  game("default125.braap", "soundtable @t.tbl\n");
  open_vfs();
  BikeSpec bike{};
  strcpy(bike.engine_class, "125");
  EngineSound e;
  engine_sound_setup(e, nullptr, cache, vfs, &bike, nullptr);
  EXPECT_EQ(e.braap, "@default125.braap");
  EXPECT_EQ(e.table, &cache.two_stroke);
  EXPECT_EQ(posted, (std::vector<std::string>{"(0, 1) Error reading '@missing.raw'\n", "Error reading '@t.tbl'\n"}));
  // Another bike with the same table: the failure is remembered, not repeated.
  engine_sound_setup(e, nullptr, cache, vfs, &bike, nullptr);
  EXPECT_EQ(posted.size(), 2u);
}

// -32768 maps to exactly -1 and 32767 to 32767/32768. The odd trailing byte is dropped, and both
// an empty and a missing file give null.
TEST_F(Engine, SampleFiles) {
  game("odd.raw", pcm({-32768, 32767}) + "x");  // a trailing half sample is left out
  game("empty.raw", "");
  open_vfs();
  SoundSamples s = sound_samples_read(vfs, "@odd.raw");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ((*s)[0], -1.0f);
  EXPECT_FLOAT_EQ((*s)[1], 32767 / 32768.0f);
  EXPECT_EQ(sound_samples_read(vfs, "@empty.raw"), nullptr);
  EXPECT_EQ(sound_samples_read(vfs, "@none.raw"), nullptr);
}

// An engine playing a table made in the test.
struct Synth : ::testing::Test {
  SoundCache cache;
  SoundTable table;
  EngineSound e;

  void SetUp() override {
    engine_template(e, cache, "450f");
    // The ring is sized and zeroed here. A zero phase_step means no firing happens until
    // engine_fire sets one.
    e.ring.assign(ENGINE_RING, 0.0f);
    e.phase_step = 0;
  }
  static SoundSamples constant(int n, float v) { return std::make_shared<std::vector<float>>(size_t(n), v); }
  // Every cell gets the same constant 0.1 samples, so only weights, steps and phases tell the
  // cells apart.
  void use(int rows, int columns, std::vector<float> rpm, std::vector<float> load, int samples, int cycles) {
    table.rows = rows;
    table.columns = columns;
    table.row_rpm = rpm;
    table.column_load = load;
    table.cells.assign(size_t(rows * columns), SoundCell{});
    for (SoundCell& c : table.cells) c.data = constant(samples, 0.1f), c.count = samples, c.cycles = cycles;
    e.table = &table;
  }
};

TEST_F(Synth, FiringStepsAndCellRestarts) {
  // A cell of 4096 samples holding 4 cycles at 6000 rpm: 50 firings a
  // second, 1024 samples each, stepped 1024 x 50 / 44100 x 1024.
  use(1, 1, {0}, {0}, 4096, 4);
  // 6000 rpm is 100 revolutions a second; the 450f's factor 0.5 gives 50 firings. phase_step is
  // 50/44100 in units of 2^24. The cell step and phase carry 10 fractional bits, so sample 1024 is
  // 1024 x 1024.
  engine_fire(e, 6000, 1);
  EXPECT_EQ(e.firing_frequency, 50);
  EXPECT_EQ(e.phase_step, int(std::lround(16777216.0 * 50 / 44100)));
  EXPECT_EQ(e.firing_count, 1);
  for (const EngineCellPlay& c : e.cells) {
    EXPECT_EQ(c.step, int64_t(1024.0 * 50 / 44100 * 1024));
    EXPECT_EQ(c.phase, 1024 * 1024) << "firing 1 plays segment 1";
  }
  engine_fire(e, 6000, 1);
  EXPECT_EQ(e.cells[0].phase, 2048 * 1024);
  // Two-strokes fire once a revolution; nothing fires slower than 5 Hz or
  // below the minimum rpm.
  e.firing_factor = 1;
  // With factor 1, 6000 / 60 gives 100 Hz.
  engine_fire(e, 6000, 1);
  EXPECT_EQ(e.firing_frequency, 100);
  // min_rpm 200 would give 200 / 60, about 3.3 Hz, under the 5 Hz floor. min_rpm 1500 gives 1500 /
  // 60 = 25 Hz, and NaN rpm gives the same 25.
  e.min_rpm = 200;
  engine_fire(e, 0, 1);
  EXPECT_EQ(e.firing_frequency, 5);
  e.min_rpm = 1500;
  engine_fire(e, 0, 1);
  EXPECT_EQ(e.firing_frequency, 25);
  engine_fire(e, NAN, 1);
  EXPECT_EQ(e.firing_frequency, 25);
  engine_fire(e, 1e12, 1);
  EXPECT_EQ(e.firing_frequency, 11025) << "bounded";
}

// Weights are bilinear: 5000 rpm lies 0.75 of the way from 2000 to 6000, and the load is 0.25. So
// (lower row, lower column) gets 0.25 x 0.75. Out-of-range rpm or load clamps to an edge, with
// weight 0 on the other cell.
TEST_F(Synth, FourCellsWeighedByRpmAndLoad) {
  use(2, 2, {2000, 6000}, {0, 1}, 1000, 1);
  struct Case {
    double rpm, load;
    double weights[4];  // (lower row, lower column), (upper, lower), (lower, upper), (upper, upper)
    int rows[2], columns[2];
  } cases[] = {
      {5000, 0.25, {0.25 * 0.75, 0.75 * 0.75, 0.25 * 0.25, 0.75 * 0.25}, {0, 1}, {0, 1}},
      {1000, 0.5, {0.5, 0, 0.5, 0}, {0, 0}, {0, 1}},  // below the first row: row 0 twice
      {9000, 1, {1, 0, 0, 0}, {1, 1}, {1, 1}},        // above the last: the last row and column
      {6000, -3, {1, 0, 0, 0}, {1, 1}, {0, 1}},
  };
  for (const Case& c : cases) {
    engine_fire(e, c.rpm, c.load);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.cells[i].weight, c.weights[i], 1e-6) << c.rpm << " cell " << i;
    const int rows[4] = {c.rows[0], c.rows[1], c.rows[0], c.rows[1]};
    const int columns[4] = {c.columns[0], c.columns[0], c.columns[1], c.columns[1]};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(e.cells[i].data, table.cells[size_t(rows[i] * 2 + columns[i])].data->data()) << c.rpm << " " << i;
  }
}

TEST_F(Synth, RemapOrderAndFiringIrregularities) {
  use(1, 1, {0}, {0}, 3000, 3);
  table.cells[0].remap = {2, 0, 1};
  const int64_t segment = 1000 * 1024;
  // These phases equal the segment remap[firing count mod 3]. Firing 1 takes remap[1] = 0 and
  // firing 3 takes remap[0] = 2.
  const int64_t expected[6] = {0, segment, 2 * segment, 0, segment, 2 * segment};
  for (int i = 0; i < 6; ++i) {
    engine_fire(e, 6000, 1);
    EXPECT_EQ(e.cells[0].phase, expected[i]) << "firing " << i + 1;
  }
  // Bias and scale go round firing by firing.
  e.firing_count = 0;
  e.min_rpm = 0;
  e.bias[0] = 600, e.bias[1] = -600, e.bias_count = 2;
  e.scale[0] = 1, e.scale[1] = 1, e.scale[2] = 0.5, e.scale_count = 3;
  // After the reset, the i-th firing takes bias[i mod 2] and scale[i mod 3]. The third gives (6000
  // + 600) x 0.5 = 3300, and the sixth (6000 - 600) x 0.5 = 2700.
  const double rpm[6] = {6600, 5400, 3300, 5400, 6600, 2700};
  for (int i = 0; i < 6; ++i) {
    engine_fire(e, 6000, 1);
    EXPECT_NEAR(e.firing_frequency, rpm[i] * 0.5 / 60, 1e-3) << i;
  }
}

TEST_F(Synth, FramesRunAheadOfPlaybackAndFeedThePipe) {
  use(1, 1, {0}, {0}, 4000, 1);
  // Made up to 4410 samples past the play position, at most 8820 a frame.
  uint8_t out[ENGINE_BATCH_MAX];
  int first = 0;
  // With the play position 100 short of write minus ENGINE_AHEAD, 100 samples are made. first
  // reports where they start, and the write position moves on.
  EXPECT_EQ(engine_make(e, ENGINE_START_WRITE - ENGINE_AHEAD + 100, 3000, 0, out, &first), 100);
  EXPECT_EQ(first, ENGINE_START_WRITE);
  EXPECT_EQ(e.write_position, ENGINE_START_WRITE + 100);
  EXPECT_EQ(engine_make(e, ENGINE_START_WRITE + 100 - ENGINE_AHEAD, 3000, 0, out, &first), 0);
  // Here the count made is capped at ENGINE_BATCH_MAX.
  EXPECT_EQ(engine_make(e, 0, 3000, 0, out, &first), ENGINE_BATCH_MAX);
  // Nothing fires (no phase step) and no cell is weighed: only the pipe
  // sounds. One tap 10 samples back at half gain echoes an impulse.
  for (EnginePipeTap& t : e.taps) t.gain = 0;
  e.taps[0] = {ENGINE_RING - 10, 0.5f};
  e.ring.assign(ENGINE_RING, 0.0f);
  e.write_position = 100;
  e.ring[90] = 1;
  // Tap delay 10 at gain 0.5 echoes the impulse at 90 to 100 (0.5), 110 (0.25) and 120 (0.125).
  // out[0] is the sample at 100.
  int n = engine_make(e, 100 - ENGINE_AHEAD + 25, 3000, 0, out, &first);
  ASSERT_EQ(n, 25);
  EXPECT_FLOAT_EQ(e.ring[100], 0.5f);
  EXPECT_FLOAT_EQ(e.ring[110], 0.25f);
  EXPECT_FLOAT_EQ(e.ring[120], 0.125f);
  EXPECT_EQ(e.ring[101], 0);
  EXPECT_EQ(out[0], 191);  // (0.5 + 1) x 127 rounded
  EXPECT_EQ(out[1], 127);  // 0
  // Values beyond the 8-bit range are clamped; bad readings do no harm.
  e.ring[200] = 100;
  e.write_position = 210;
  e.taps[0].gain = 1;
  // The NaN rpm and infinite load still make one sample, and the output saturates at 255.
  n = engine_make(e, 210 - ENGINE_AHEAD + 1, NAN, INFINITY, out, &first);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(e.ring[210], 16);
  EXPECT_EQ(out[0], 255);
}

// Load is (torque - low) / (high - low), clamped to 0..1: (6 + 2) / 16 = 0.5. NaN and an empty
// torque range give 0.
TEST_F(Synth, LoadFromTorque) {
  e.low_torque = -2, e.high_torque = 14;
  EXPECT_DOUBLE_EQ(engine_load(e, 6), 0.5);
  EXPECT_EQ(engine_load(e, -10), 0);
  EXPECT_EQ(engine_load(e, 40), 1);
  EXPECT_EQ(engine_load(e, NAN), 0);
  e.high_torque = e.low_torque;
  EXPECT_EQ(engine_load(e, 3), 0) << "no division by a zero torque range";
}

}  // namespace
