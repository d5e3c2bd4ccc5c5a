// lr-telemetry on a race of two robots recorded by lr-sim through the game's
// recorder: the CSV holds the demo's own states of the lap, read back into
// the same numbers; a comparison gives the lap-time difference at the finish;
// demos that are damaged, cut short or asked for what they do not hold are
// refused with a message and status 1, and nothing is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bike/compact_state.h"
#include "demo/demo_play.h"
#include "platform/tic.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

struct Telemetry : ::testing::Test {
  static TempDir* data;
  static std::string demo;
  static void SetUpTestSuite() {
    data = new TempDir;
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, *data / "game"));
    demo = *data / "race.lrdemo";
    CommandRun sim = run_command("env -u KELP_LOGFILE LR_HOME=" + shell_quote(*data / "game") +
                                 " XDG_DATA_HOME=" + shell_quote(*data / "xdg") + " " LR_SIM_BIN
                                 " --riders 2 --laps 2 --quiet --record-to " + shell_quote(demo) + " 2>&1");
    ASSERT_EQ(sim.status, 0) << sim.out;
  }
  static void TearDownTestSuite() { delete data; }
  TempDir work;

  // lr-telemetry in the work folder; out and err apart.
  struct Ran {
    int status;
    std::string out, err;
  };
  Ran telemetry(const std::string& args) {
    CommandRun r = run_command("cd " + shell_quote(work.path) + " && env -u KELP_LOGFILE LR_HOME=" +
                               shell_quote(*data / "game") + " XDG_DATA_HOME=" + shell_quote(work / "xdg") +
                               " " LR_TELEMETRY_BIN " " + args + " > out 2> err");
    return {r.status, read_file(work / "out"), read_file(work / "err")};
  }
};
TempDir* Telemetry::data = nullptr;
std::string Telemetry::demo;

// The CSV as named columns of numbers (an empty field is NaN).
struct Csv {
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows;
  double at(size_t row, const char* name) const {
    for (size_t c = 0; c < names.size(); ++c)
      if (names[c] == name) return rows[row][c];
    ADD_FAILURE() << "no column " << name;
    return NAN;
  }
};
Csv read_csv(const std::string& text) {
  Csv csv;
  std::istringstream in(text);
  std::string line, field;
  std::getline(in, line);
  for (std::istringstream h(line); std::getline(h, field, ',');) csv.names.push_back(field);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream l(line);
    for (size_t c = 0; c < csv.names.size(); ++c) {
      std::getline(l, field, ',');
      row.push_back(field.empty() ? NAN : std::stod(field));
    }
    csv.rows.push_back(row);
  }
  return csv;
}

// One rider's states in the demo by tic, through the game's own reader.
std::map<int64_t, CompactState> demo_states(const std::string& path, int rider) {
  std::map<int64_t, CompactState> out;
  Vfs vfs;
  DemoReader r;
  std::string why;
  EXPECT_TRUE(demo_open(r, vfs, path, &why)) << why;
  DemoBlock b;
  while (demo_block_next(r, b) == 1) {
    if (b.type != DEMO_BLOCK_STATES) continue;
    for (size_t e = 0; e + DEMO_ENTRY_SIZE <= b.length; e += DEMO_ENTRY_SIZE) {
      const uint8_t* p = r.payload.data() + e;
      if (p[0] != rider) continue;
      CompactState s;
      memcpy(s.bytes, p + 5, COMPACT_STATE_SIZE);
      out.emplace(demo_get_u32(p + 1), s);
    }
  }
  demo_close(r);
  return out;
}

int png_height(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 20;
  return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST_F(Telemetry, TheCsvHoldsTheLapsOwnStatesAndReadsBackIntoTheSameNumbers) {
  Ran r = telemetry(shell_quote(demo) + " --rider 1 --lap 2 --out lap");
  ASSERT_EQ(r.status, 0) << r.err;
  Csv csv = read_csv(read_file(work / "lap.csv"));
  ASSERT_GT(csv.rows.size(), 100u);
  std::map<int64_t, CompactState> states = demo_states(demo, 1);

  // Every state of the lap, in order, and no other.
  int64_t first = int64_t(csv.at(0, "tic")), last = int64_t(csv.at(csv.rows.size() - 1, "tic"));
  size_t in_lap = 0;
  for (const auto& [tic, s] : states) in_lap += tic >= first && tic <= last;
  EXPECT_EQ(csv.rows.size(), in_lap);
  EXPECT_LT(csv.at(0, "time_s"), 4 * TIC_SECONDS + 1e-9);  // the lap starts at the row's tic or just before

  for (size_t i = 0; i < csv.rows.size(); ++i) {
    int64_t tic = int64_t(csv.at(i, "tic"));
    SCOPED_TRACE("tic " + std::to_string(tic));
    auto found = states.find(tic);
    ASSERT_NE(found, states.end());
    const uint8_t* b = found->second.bytes;
    // Read straight from the record's bytes.
    int field = b[36] & 7;
    bool crashed = field == COMPACT_GEAR_CRASHED;
    EXPECT_EQ(csv.at(i, "crashed"), crashed ? 1 : 0);
    if (!crashed) {
      EXPECT_EQ(csv.at(i, "gear"), std::min(field, 5) + 1);
      EXPECT_NEAR(csv.at(i, "throttle"), (b[36] >> 4) / 15.0, 1e-6);
    }
    EXPECT_NEAR(csv.at(i, "rpm"), (b[37] | b[38] << 8) / 65535.0 * 32768, 0.006);
    EXPECT_NEAR(csv.at(i, "fork_travel"), 1 - b[19] / 255.0, 1e-5);
    EXPECT_NEAR(csv.at(i, "shock_travel"), 1 - b[18] / 255.0, 1e-5);
    EXPECT_TRUE(std::isnan(csv.at(i, "front_brake")) && std::isnan(csv.at(i, "rear_brake")));  // not recorded
    if (i == 0) continue;
    // Time and distance run on; the speed is the path over the time.
    double dt = csv.at(i, "time_s") - csv.at(i - 1, "time_s");
    EXPECT_NEAR(dt, double(tic - int64_t(csv.at(i - 1, "tic"))) * TIC_SECONDS, 1e-4);
    double step = std::hypot(csv.at(i, "x_ft") - csv.at(i - 1, "x_ft"), csv.at(i, "y_ft") - csv.at(i - 1, "y_ft"),
                             csv.at(i, "z_ft") - csv.at(i - 1, "z_ft"));
    EXPECT_NEAR(csv.at(i, "distance_ft") - csv.at(i - 1, "distance_ft"), step, 0.01);
  }
  // Over a second the mean speed is the distance over the time.
  for (size_t i = 32; i < csv.rows.size(); i += 97) {
    double feet = csv.at(i, "distance_ft") - csv.at(i - 32, "distance_ft");
    double seconds = csv.at(i, "time_s") - csv.at(i - 32, "time_s");
    double mean = 0;
    for (size_t j = i - 31; j <= i; ++j) mean += csv.at(j, "speed_mph") / 32;
    EXPECT_NEAR(mean * 1.4666666666666666, feet / seconds, 0.05 * feet / seconds + 0.3) << "row " << i;
  }
  // Robots ride on the ground most of the lap.
  size_t airborne = 0;
  for (size_t i = 0; i < csv.rows.size(); ++i) airborne += csv.at(i, "airborne") == 1;
  EXPECT_LT(airborne, csv.rows.size() / 4);
  EXPECT_GT(png_height(read_file(work / "lap.png")), 600);
  EXPECT_NE(r.out.find("lap 2 of 2"), std::string::npos) << r.out;
}

TEST_F(Telemetry, AComparisonEndsOnTheDifferenceOfTheLapTimes) {
  Ran one = telemetry(shell_quote(demo) + " --rider 0 --lap 2 --out a");
  Ran two = telemetry(shell_quote(demo) + " --rider 1 --lap 2 --out b");
  Ran both = telemetry(shell_quote(demo) + " --rider 0 --lap 2 --compare " + shell_quote(demo + ":1:2") + " --out ab");
  ASSERT_EQ(both.status, 0) << both.err;
  std::smatch a, b, d;
  ASSERT_TRUE(std::regex_search(one.out, a, std::regex("lap 2 of 2: (\\d+):([0-9.]+)"))) << one.out;
  ASSERT_TRUE(std::regex_search(two.out, b, std::regex("lap 2 of 2: (\\d+):([0-9.]+)"))) << two.out;
  ASSERT_TRUE(std::regex_search(both.out, d, std::regex("([-+][0-9.]+) s at the finish"))) << both.out;
  double ta = std::stoi(a[1]) * 60 + std::stod(a[2]), tb = std::stoi(b[1]) * 60 + std::stod(b[2]);
  EXPECT_NEAR(std::stod(d[1]), ta - tb, 0.002);
  // The comparison adds a panel.
  EXPECT_GT(png_height(read_file(work / "ab.png")), png_height(read_file(work / "a.png")));
}

TEST_F(Telemetry, BadDemosAndRequestsAreRefusedWithAMessage) {
  std::string good = read_file(demo);
  size_t header_end = good.find("\n\n", good.find("\n\n") + 1);  // past the first riders' lines
  write_file(work / "text.lrdemo", "this is not a demo\n");
  write_file(work / "empty.lrdemo", "");
  write_file(work / "riders.lrdemo", "LR06 999 0 2 1792\ntracks/claypit\n");
  write_file(work / "header.lrdemo", good.substr(0, header_end + 2));  // the header and no states
  write_file(work / "cut.lrdemo", good.substr(0, good.size() * 3 / 4));  // the second lap cut off
  // A block whose length word claims more than a demo holds, a third of the way in.
  std::vector<int64_t> offsets;
  {
    Vfs vfs;
    DemoReader r;
    ASSERT_TRUE(demo_open(r, vfs, demo, nullptr));
    DemoBlock b;
    while (demo_block_next(r, b) == 1) offsets.push_back(b.offset);
    demo_close(r);
  }
  ASSERT_GT(offsets.size(), 30u);
  std::string bad_length = good;
  bad_length.replace(size_t(offsets[offsets.size() / 3]), 4, "\xff\xff\xff\x7f");
  write_file(work / "length.lrdemo", bad_length);
  // A rider whose states lie days into the race: refused at once, not played to.
  std::string far = good.substr(0, header_end + 2);
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string payload;
  for (uint32_t tic : {4000000000u, 4000000004u})
    payload += std::string(1, '\0') + u32(tic) + good.substr(good.size() - COMPACT_STATE_SIZE);
  far += u32(uint32_t(payload.size())) + u32(4000000004u) + std::string(1, char(DEMO_BLOCK_STATES)) + payload;
  write_file(work / "far.lrdemo", far);
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"missing.lrdemo", "can't read"},
      {"text.lrdemo", "can't read"},
      {"empty.lrdemo", "can't read"},
      {"riders.lrdemo", "can't read"},
      {"header.lrdemo", "no ride"},
      {"far.lrdemo", "no ride"},
      {"cut.lrdemo --lap 2", "completed 1 lap in"},
      {"length.lrdemo --lap 2", "completed 0 laps"},
      {shell_quote(demo) + " --rider 7", "holds 2 riders"},
      {shell_quote(demo) + " --lap 9", "--lap takes 1 to 2"},
      {shell_quote(demo) + " --compare missing.lrdemo", "--compare: can't read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Ran r = telemetry(c.args + " --out x");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("lr-telemetry: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(work / "x.csv"));
    EXPECT_FALSE(file_exists(work / "x.png"));
  }
}

}  // namespace
