// A race recorded by lr-sim through the real recorder and played back: the
// played-back riders are placed from exactly the recorded states tic for
// tic, the results come out the same, and seeking back and forth leaves
// them so.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "bike/state_history.h"
#include "test_util.h"

namespace {

CommandRun lr_sim(const std::string& game, const std::string& home, const std::string& args) {
  return run_command("env -u KELP_LOGFILE LR_HOME='" + game + "' XDG_DATA_HOME='" + home + "' " LR_SIM_BIN " " + args +
                     " 2>&1");
}

// A trace: a header line, then per tic one 39-byte state per rider.
struct Trace {
  int riders = 0;
  std::vector<CompactState> states;  // tic-major
  int tics() const { return riders ? int(states.size()) / riders : 0; }
  // The state after the tic that brought the clock to t (t >= 1).
  const CompactState& at(int t, int rider) const { return states[size_t((t - 1) * riders + rider)]; }
};

Trace read_trace(const std::string& path) {
  Trace t;
  std::string bytes = read_file(path);
  size_t end = bytes.find('\n');
  if (end == std::string::npos || sscanf(bytes.c_str(), "lr-sim trace: %d riders", &t.riders) != 1) return t;
  for (size_t at = end + 1; at + 39 <= bytes.size(); at += 39) {
    CompactState s;
    memcpy(s.bytes, bytes.data() + at, 39);
    t.states.push_back(s);
  }
  return t;
}

// The rows of a results table: number, laps, total time in seconds.
struct Row {
  std::string number;
  int laps;
  double total;
};
std::vector<Row> result_rows(const std::string& out) {
  std::vector<Row> rows;
  std::regex row(" *([0-9]+) \\| +cr125 \\| +([0-9]+) \\| +([0-9]+):([0-9]{2}\\.[0-9]{3}) \\|");
  for (std::sregex_iterator i(out.begin(), out.end(), row), end; i != end; ++i)
    rows.push_back(Row{(*i)[1], std::stoi((*i)[2]), std::stoi((*i)[3]) * 60 + std::stod((*i)[4])});
  return rows;
}

// Every crossing time of the results file's gate lines, in order.
std::vector<double> crossing_times(const std::string& out) {
  std::vector<double> times;
  std::regex number("(^|\\n)( +-?[0-9]+\\.[0-9]{3})+");
  for (std::sregex_iterator i(out.begin(), out.end(), number), end; i != end; ++i) {
    std::string line = (*i)[0];
    for (size_t at = 0; at < line.size();) {
      char* stop;
      double v = strtod(line.c_str() + at, &stop);
      if (stop == line.c_str() + at) {
        ++at;
        continue;
      }
      times.push_back(v);
      at = size_t(stop - line.c_str());
    }
  }
  return times;
}

struct DemoRace : ::testing::Test {
  static TempDir* data;
  static CommandRun recorded, played;
  static std::string demo;
  static void SetUpTestSuite() {
    data = new TempDir;
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, data->path + "/game"));
    recorded = lr_sim(data->path + "/game", data->path + "/a",
                      "--riders 2 --laps 1 --seed 3 --bike cr125 --record --quiet --trace '" + data->path + "/a.trace'");
    demo = data->path + "/a/Loamrun/demos/default.lrdemo";
    played = lr_sim(data->path + "/game", data->path + "/b", "--play '" + demo + "' --quiet --trace '" + data->path + "/b.trace'");
  }
  static void TearDownTestSuite() { delete data; }
};
TempDir* DemoRace::data = nullptr;
CommandRun DemoRace::recorded, DemoRace::played;
std::string DemoRace::demo;

// Every tic each played-back rider is placed from the state the recorded
// rider's states give for that tic, byte for byte; at every recorded tic
// he stands exactly where the recorded rider stood.
TEST_F(DemoRace, EveryRiderIsPlacedWhereHeWasTicForTic) {
  ASSERT_EQ(recorded.status, 0) << recorded.out;
  ASSERT_EQ(played.status, 0) << played.out;
  EXPECT_EQ(read_file(demo).rfind("LR06 2 0 1 ", 0), 0u);
  Trace a = read_trace(data->path + "/a.trace"), b = read_trace(data->path + "/b.trace");
  ASSERT_EQ(a.riders, 2);
  ASSERT_EQ(b.riders, 2);
  ASSERT_GT(a.tics(), 128 * 60);
  ASSERT_GE(b.tics(), a.tics());
  // The recorder's view: each rider's state every 4 tics and at the last
  // tic (the grid's state at tic 0 is not traced: the first tics are left out).
  int last = a.tics();
  int compared = 0, samples = 0, placed_exactly = 0;
  for (int rider = 0; rider < 2; ++rider) {
    StateHistory h;
    int next = 4;  // the next recorded tic to hand over
    for (int t = 1; t <= last; ++t) {
      // The states up to 64 tics ahead of t, as the reader keeps them.
      for (; next <= t + 64 && next <= last; next = next + 4 > last && next < last ? last : next + 4)
        state_history_push(h, a.at(next, rider), next);
      if (t <= 4) continue;
      CompactTarget want;
      ASSERT_TRUE(state_history_target(h, t, 0, false, want));
      ASSERT_EQ(memcmp(want.target.bytes, b.at(t, rider).bytes, 39), 0) << "rider " << rider << " tic " << t;
      ++compared;
      if (t % 4 != 0) continue;
      ++samples;
      placed_exactly += memcmp(a.at(t, rider).bytes, b.at(t, rider).bytes, 9) == 0;  // frame position
    }
  }
  EXPECT_EQ(compared, 2 * (last - 4));
  EXPECT_EQ(placed_exactly, samples);
}

// The played-back race finishes the same: the same riders in the same
// order with the same laps and gates. Times agree to two tics: a ridden
// rider is gate-tested after the world's step, a placed one where his
// states put him (a tic behind, between states on the line between them).
TEST_F(DemoRace, TheResultsMatchTheRecordedRace) {
  std::vector<Row> want = result_rows(recorded.out), got = result_rows(played.out);
  ASSERT_EQ(want.size(), 2u) << recorded.out;
  ASSERT_EQ(got.size(), want.size()) << played.out;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].number, want[i].number);
    EXPECT_EQ(got[i].laps, want[i].laps);
    EXPECT_NEAR(got[i].total, want[i].total, 2.5 / 128) << want[i].number;
  }
  std::vector<double> a = crossing_times(recorded.out), b = crossing_times(played.out);
  ASSERT_GT(a.size(), 10u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_GE(b[i], a[i]) << i;
    EXPECT_LE(b[i], a[i] + 2.5 / 128) << i;
  }
}

// Rewinding past the finish turns the final results unofficial and takes
// the crossings back; skipping and rewinding on, the race ends as before.
TEST_F(DemoRace, GatesAndResultsFollowSeeksBothWays) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(played.out, m, std::regex("([0-9]+) tics in"))) << played.out;
  long end = std::stol(m[1]);
  std::string seeks = " --seek 3000:5 --seek 9000:-1 --seek " + std::to_string(end + 200) + ":-40 --seek " +
                      std::to_string(end + 300) + ":1";
  CommandRun r = lr_sim(data->path + "/game", data->path + "/c", "--play '" + demo + "' --quiet" + seeks);
  ASSERT_EQ(r.status, 0) << r.out;
  std::regex line("seek at tic ([0-9]+) by (-?[0-9]+) s: moved, tic ([0-9]+), results (final|not final), gates ([0-9]+) ([0-9]+)");
  std::vector<std::smatch> lines;
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), line), e; i != e; ++i) lines.push_back(*i);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(std::stol(lines[0][3]), 3000 + 640);
  EXPECT_EQ(std::stol(lines[1][3]), 9000 - 128);
  // 40 s back from after the end: both had finished, at least one has not now.
  EXPECT_EQ(lines[2][4], "not final");
  std::smatch g;
  ASSERT_TRUE(std::regex_search(played.out, g, std::regex("rider 0 cr125: .* gates ([0-9]+), laps")));
  int finished_gates = std::stoi(g[1]);
  EXPECT_LT(std::stoi(lines[2][5]) + std::stoi(lines[2][6]), 2 * finished_gates) << lines[2][0];
  // The results at the end are those of the race played straight through.
  std::vector<Row> want = result_rows(played.out), got = result_rows(r.out);
  ASSERT_EQ(got.size(), want.size()) << r.out;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].number, want[i].number);
    EXPECT_EQ(got[i].total, want[i].total);
  }
  EXPECT_EQ(crossing_times(r.out), crossing_times(played.out));
}

}  // namespace
