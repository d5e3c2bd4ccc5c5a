// Riding lines: where the line gates lie, the file and its damaged forms,
// what a new line does to a table (taken, duplicate, eviction, too slow),
// the pruning at load, the cost modes, the connection rule and the route
// chains against a brute-force search.
#include "robots/riding_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "line_fixture.h"
#include "track/gates.h"

namespace {

TEST(LineLayout, TimingOnlyGatesDoNotSplitLinesAndLapsWrap) {
  // First lap 0 1 2 3 with gate 2 timing only (as 100002); normal lap 1 2 3 0.
  GateSet g = gate_set({0, 1, 100002, 3}, {1, 2, 3, 0}, 6);
  LineLayout L;
  lines_layout(L, g);
  EXPECT_EQ(L.first_lap, 3);
  EXPECT_EQ(L.normal_lap, 4);
  EXPECT_EQ(lines_table_count(L), 7);
  EXPECT_FALSE(lines_is_line_gate(L, 2));
  EXPECT_TRUE(lines_is_line_gate(L, 3));
  // Sequence index -> line gate number (line gates before it).
  const int64_t before[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 6}, {8, 7}, {12, 11}};
  for (const auto& row : before) EXPECT_EQ(lines_gates_before(L, row[0]), row[1]) << row[0];
  // Line gate number -> sequence index, and -> table (the normal lap repeats).
  const int64_t index[][2] = {{0, 0}, {2, 3}, {3, 4}, {6, 7}, {7, 8}, {11, 12}};
  for (const auto& row : index) EXPECT_EQ(lines_gate_index(L, row[0]), row[1]) << row[0];
  const int64_t table[][2] = {{-1, -1}, {0, 0}, {2, 2}, {3, 3}, {6, 6}, {7, 3}, {10, 6}, {11, 3}};
  for (const auto& row : table) EXPECT_EQ(lines_table_of(L, row[0]), row[1]) << row[0];
  // The gate geometry of 100002 is checkpoint 2.
  EXPECT_EQ(gates_entry_checkpoint(100005), 5);

  // A set that cannot time laps has no tables.
  LineLayout none;
  lines_layout(none, gate_set({0, 1}, {0, 1}));
  EXPECT_EQ(lines_table_count(none), 0);
  EXPECT_EQ(lines_table_of(none, 0), -1);
}

TEST(LineFile, WritesAndReadsATableBack) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  ASSERT_EQ(t.tables.size(), 6u);
  ASSERT_EQ(lines_offer(t, 2, straight(5), 100, 260, 0), LINE_TAKEN);
  ASSERT_EQ(lines_offer(t, 2, straight(7, 0, 8), 90, 250, 0), LINE_TAKEN);
  ASSERT_EQ(lines_offer(t, 5, straight(3, 50), 80, 170, 0), LINE_TAKEN);
  RidingLine& l = t.tables[2][0];
  lines_record_run(l, 101, 262);
  lines_record_run(l, 99, 255);
  lines_record_fail(l);
  l.points[1].speed = -31.5f;  // airborne
  l.points[2].lean = -0.25f;

  std::string text = lines_text(t);
  EXPECT_EQ(text.rfind("ct03 6 ", 0), 0u) << text.substr(0, 40);
  LineTable back;
  back.layout = t.layout;
  ASSERT_TRUE(lines_read_text(back, text.data(), text.size(), "test"));
  for (size_t k = 0; k < t.tables.size(); ++k) {
    EXPECT_EQ(lines_used(back.tables[k]), lines_used(t.tables[k])) << k;
    for (int i = 0; i < lines_used(t.tables[k]); ++i) {
      const RidingLine &a = t.tables[k][size_t(i)], &b = back.tables[k][size_t(i)];
      EXPECT_EQ(b.time1, a.time1);
      EXPECT_EQ(b.time2, a.time2);
      EXPECT_EQ(b.runs, a.runs);
      EXPECT_EQ(b.fails, a.fails);
      EXPECT_EQ(b.best1, a.best1);
      EXPECT_EQ(b.best2, a.best2);
      EXPECT_EQ(b.sum1, a.sum1);
      EXPECT_EQ(b.sum2, a.sum2);
      EXPECT_GT(b.serial, 0);
      ASSERT_EQ(b.points.size(), a.points.size());
      for (size_t p = 0; p < a.points.size(); ++p) {
        EXPECT_NEAR(b.points[p].x, a.points[p].x, 1e-5);
        EXPECT_NEAR(b.points[p].z, a.points[p].z, 1e-5);
        EXPECT_NEAR(b.points[p].speed, a.points[p].speed, 1e-5);
        EXPECT_NEAR(b.points[p].lean, a.points[p].lean, 1e-5);
      }
    }
  }
  // The same table gives the same text.
  EXPECT_EQ(lines_text(back), text);
}

TEST(LineFile, ADamagedRecordEndsTheReadingAndKeepsWhatCameBefore) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  const std::string line = " 2 10 20 0 1000000 1000000 0 0 0  [ 1 2 3 ] 4 0  [ 5 6 7 ] 8 0 ";
  const std::string head = "ct03 6  2 " + line;  // the first table's first line, then its second
  std::string empty_tables;
  for (int i = 0; i < 5; ++i) empty_tables += " 0 ";
  auto one = [&](const std::string& record) { return head + record + empty_tables; };
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    int kept;  // lines read
  };
  const Case cases[] = {
      {"good", "ct03 6  1 " + line + empty_tables, true, 1},
      // The header decides whether the file is this track's at all.
      {"no tables at all", "", false, 0},
      {"another format", "ct02 6 " + empty_tables + " 0 ", false, 0},
      {"table count of another track", "ct03 7 " + empty_tables + " 0 0 ", false, 0},
      {"negative table count", "ct03 -6 ", false, 0},
      {"huge table count", "ct03 99999999999 ", false, 0},
      // A damaged record after a good one: the good one stays.
      {"point count past the limit", one(" 100000 10 20 0 0 0 0 0 0 "), false, 1},
      {"negative point count", one(" -2 10 20 0 0 0 0 0 0 "), false, 1},
      {"negative time", one(" 1 -10 20 0 0 0 0 0 0  [ 1 2 3 ] 4 0 "), false, 1},
      {"fewer points than counted", head + " 3 10 20 0 0 0 0 0 0  [ 1 2 3 ] 4 0 ", false, 1},
      {"point without brackets", one(" 1 10 20 0 0 0 0 0 0  1 2 3 4 0 "), false, 1},
      {"a word for a number", one(" 1 10 x 0 0 0 0 0 0  [ 1 2 3 ] 4 0 "), false, 1},
      {"not a number in a point", one(" 1 10 20 0 0 0 0 0 0  [ 1 nan 3 ] 4 0 "), false, 1},
      {"a point at 3e38 ft", one(" 1 10 20 0 0 0 0 0 0  [ 3e38 2 3 ] 4 0 "), false, 1},
      {"a point 2 million ft down", one(" 1 10 20 0 0 0 0 0 0  [ 1 -2e6 3 ] 4 0 "), false, 1},
      {"a speed of 1e30 ft/s", one(" 1 10 20 0 0 0 0 0 0  [ 1 2 3 ] 1e30 0 "), false, 1},
      {"a lean of 100 rad", one(" 1 10 20 0 0 0 0 0 0  [ 1 2 3 ] 4 -100 "), false, 1},
      {"cut inside a line", head + line.substr(0, 30), false, 1},
      {"negative line count in the next table", "ct03 6  1 " + line + " -1 ", false, 1},
      {"cut between tables", "ct03 6  1 " + line + " 0  0 ", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines_read_text(t, c.text.data(), c.text.size(), "test"), c.ok);
    int lines = 0;
    for (const LineSlots& s : t.tables) lines += lines_used(s);
    EXPECT_EQ(lines, c.kept);
    if (c.kept > 0) {
      EXPECT_EQ(t.tables[0][0].points[1].x, 5);
    }
  }

  // Lines past the 45th of a table are read and dropped.
  std::string many = "ct03 6  50 ";
  for (int i = 0; i < 50; ++i) many += line;
  many += empty_tables;
  ASSERT_TRUE(lines_read_text(t, many.data(), many.size(), "test"));
  EXPECT_EQ(lines_used(t.tables[0]), LINE_SLOTS);
  EXPECT_EQ(t.tables[0][44].points.size(), 2u);
}

// A full table of untested lines far apart, each with the given time 2.
void fill(LineTable& t, int index, const std::function<int(int)>& time2) {
  for (int i = 0; i < LINE_SLOTS; ++i)
    ASSERT_EQ(lines_offer(t, index, straight(4, 0, float(10 * i)), 10, time2(i), 0), LINE_TAKEN);
}

TEST(LineBook, AFreeSlotTakesAnyLineAndADuplicateIsRefused) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  // However slow, the first line of an empty table is kept.
  EXPECT_EQ(lines_offer(t, 1, straight(5), 100000, 200000, 0), LINE_TAKEN);
  EXPECT_EQ(lines_used(t.tables[1]), 1);
  // Within 1/16 ft and 1/16 ft/s of every point: the same line.
  std::vector<LinePoint> near = straight(5);
  for (LinePoint& p : near) p.x += 0.05f, p.speed += 0.05f;
  EXPECT_EQ(lines_offer(t, 1, near, 10, 20, 0), LINE_DUPLICATE);
  near[3].z += 0.2f;
  EXPECT_EQ(lines_offer(t, 1, near, 10, 20, 0), LINE_TAKEN);
  EXPECT_EQ(lines_offer(t, 1, straight(6), 10, 20, 0), LINE_TAKEN);  // another point count
  EXPECT_EQ(lines_offer(t, 1, {}, 10, 20, 0), LINE_REFUSED);
  EXPECT_EQ(lines_offer(t, 9, straight(5), 10, 20, 0), LINE_REFUSED);
  EXPECT_EQ(lines_offer(t, -1, straight(5), 10, 20, 0), LINE_REFUSED);
  // Serials are new for every line taken.
  EXPECT_NE(t.tables[1][0].serial, t.tables[1][1].serial);
}

TEST(LineBook, AFullTableGivesWayOnlyToAClearlyFasterLine) {
  // Every slot untested with time 2 of 1000 (expected 1250), so the choice
  // falls on the slowest, the one with 1200 (expected 1500).
  struct Row {
    int time2;
    LineOffer result;
  };
  const Row rows[] = {{1200, LINE_EVICTED}, {1201, LINE_TOO_SLOW}, {1100, LINE_EVICTED}, {1250, LINE_TOO_SLOW}};
  for (const Row& row : rows) {
    LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
    fill(t, 2, [](int i) { return i == 7 ? 1200 : 1000; });
    int old = t.tables[2][7].serial;
    EXPECT_EQ(lines_offer(t, 2, straight(9, 500), 50, row.time2, 0), row.result) << row.time2;
    bool replaced = t.tables[2][7].serial != old;
    EXPECT_EQ(replaced, row.result == LINE_EVICTED);
    if (replaced) {
      EXPECT_EQ(t.tables[2][7].time2, row.time2);
      EXPECT_EQ(t.tables[2][7].runs, 0);
      EXPECT_EQ(t.tables[2][7].best1, LINE_NO_TIME);
    }
  }
}

TEST(LineBook, TheEvictionChoice) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  fill(t, 0, [](int) { return 1000; });
  LineSlots& s = t.tables[0];

  // Expected times: runs n, fails f: 640 f / (n + f) + sum2 / n.
  lines_record_run(s[0], 100, 400);
  lines_record_run(s[0], 100, 600);
  lines_record_fail(s[0]);
  EXPECT_DOUBLE_EQ(lines_expected(s[0]), 640.0 / 3 + 500);
  lines_record_fail(s[1]);
  EXPECT_DOUBLE_EQ(lines_expected(s[1]), 1000 * 1.25 + 640);
  EXPECT_DOUBLE_EQ(lines_expected(s[2]), 1250);

  // Few proven lines: the slowest of those failing at least as often as they
  // run; the failing one (1890) here.
  EXPECT_EQ(lines_eviction_choice(s), 1);
  // A slower proven line is not chosen while few lines are proven...
  for (int k = 0; k < 3; ++k) lines_record_run(s[30], 2000, 4000);
  EXPECT_EQ(lines_eviction_choice(s), 1);
  // ...but is once more than 22 are.
  for (int i = 2; i < 25; ++i) lines_record_run(s[size_t(i)], 100, 900);
  EXPECT_EQ(lines_eviction_choice(s), 30);

  // Every line failing more than it runs: the slowest goes.
  LineTable u = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  fill(u, 0, [](int i) { return i == 12 ? 1300 : 1000; });
  for (RidingLine& l : u.tables[0]) lines_record_fail(l);
  EXPECT_EQ(lines_eviction_choice(u.tables[0]), 12);

  // A line that starts where no other does counts 3/4 of its time: two
  // lines of 1000 sharing a start lose to a lone one of 1300 (975).
  LineTable v = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  for (int i = 0; i < LINE_SLOTS; ++i) {
    float z = i < 2 ? 0.5f * float(i) : float(10 * i);  // slots 0 and 1 start 0.5 ft apart
    int time2 = i < 2 ? 1000 : (i == 5 ? 1300 : 500);
    ASSERT_EQ(lines_offer(v, 0, straight(4, 0, z), 10, time2, 0), LINE_TAKEN);
  }
  EXPECT_EQ(lines_eviction_choice(v.tables[0]), 0);
}

TEST(LineBook, PruningTakesAFullTableDownToFortyThree) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  // 44 parallel lines along x, the slowest in slot 9, and one that crosses
  // them all (along z).
  for (int i = 0; i < LINE_SLOTS - 1; ++i)
    ASSERT_EQ(lines_offer(t, 3, straight(30, 0, float(3 * i)), 10, i == 9 ? 1500 : 1000, 0), LINE_TAKEN);
  std::vector<LinePoint> across(40);
  for (int i = 0; i < 40; ++i) across[size_t(i)] = LinePoint{50, 1, -5.0f + 4 * i, 30, 0};
  ASSERT_EQ(lines_offer(t, 3, across, 10, 900, 0), LINE_TAKEN);
  ASSERT_TRUE(lines_cross(t.tables[3][44], t.tables[3][0]));
  ASSERT_FALSE(lines_cross(t.tables[3][0], t.tables[3][1]));
  lines_prune(t);
  EXPECT_EQ(lines_used(t.tables[3]), LINE_PRUNE_TO);
  EXPECT_TRUE(t.tables[3][44].points.empty());  // the crossing line went first
  EXPECT_TRUE(t.tables[3][9].points.empty());   // then the eviction choice
  // A table of 43 or fewer is left alone.
  LineTable u = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  for (int i = 0; i < LINE_PRUNE_TO; ++i) lines_offer(u, 0, straight(4, 0, float(3 * i)), 10, 100, 0);
  lines_prune(u);
  EXPECT_EQ(lines_used(u.tables[0]), LINE_PRUNE_TO);
}

TEST(LineCost, TheFourModes) {
  auto line = [](int runs, int fails, int64_t sum2) {
    RidingLine l;
    l.points = straight(3);
    l.runs = runs;
    l.fails = fails;
    l.sum2 = sum2;
    return l;
  };
  struct Row {
    int runs, fails;
    int64_t sum2;
    double mode[4];
  };
  const double U = LINE_UNTESTED_COST;
  const Row rows[] = {
      {0, 0, 0, {U, U, U, 0}},
      {1, 0, 700, {U, U, 700, 5000}},            // bit length of 1: 1
      {4, 1, 2000, {U, U, 640 * 0.8 + 500, 8000}},  // n + 4f = 8: 4 bits
      {5, 0, 2500, {500, 500, 500, 7000}},       // 5: 3 bits
      {6, 2, 3000, {160 + 500, 640 * (1.1428572 * 0.25) + 500, 640 + 500, 8000}},  // 14: 4 bits
      {7, 7, 7000, {320 + 1000, 640 * (1.1428572 * 0.5) + 1000, 640 + 1000, 10000}},  // 35: 6 bits
      {1, 5, 100, {U, U, 640 + 100, 100000}},   // n + f > 5 and 4n < f
  };
  for (const Row& r : rows) {
    RidingLine l = line(r.runs, r.fails, r.sum2);
    for (int mode = 0; mode < 4; ++mode) {
      EXPECT_NEAR(lines_cost(l, mode), r.mode[mode], 1e-6) << r.runs << " runs, " << r.fails << " fails, mode " << mode;
    }
  }
}

TEST(LineRoute, LinesConnectWhereOneEndsOnTheOthersCircle) {
  RidingLine l, m;
  // A quarter circle of radius 50 about (0, 0), then lines starting beyond it.
  for (int i = 0; i <= 6; ++i) {
    double a = i * 3.14159265358979 / 12;
    l.points.push_back(LinePoint{float(50 * std::cos(a)), 0, float(50 * std::sin(a)), 40, 0});
  }
  auto from = [](double radius, double angle, double step, float speed) {
    RidingLine r;
    for (int i = 0; i < 3; ++i) {
      double a = angle + i * step;
      r.points.push_back(LinePoint{float(radius * std::cos(a)), 0, float(radius * std::sin(a)), speed, 0});
    }
    return r;
  };
  const double next = 7 * 3.14159265358979 / 12, step = 3.14159265358979 / 12;
  EXPECT_TRUE(lines_connect(l, from(50, next, step, 40)));
  EXPECT_TRUE(lines_connect(l, from(52, next, step, 40)));    // 2 ft out
  EXPECT_FALSE(lines_connect(l, from(53, next, step, 40)));   // 3 ft out
  EXPECT_TRUE(lines_connect(l, from(50, next, step, 25)));    // 15 ft/s slower
  EXPECT_FALSE(lines_connect(l, from(50, next, step, 24)));   // 16 ft/s slower
  RidingLine spiral = from(50, next, step, 40);
  spiral.points[1].x *= 1.06f, spiral.points[1].z *= 1.06f;   // leaves the circle at once
  EXPECT_FALSE(lines_connect(l, spiral));
  EXPECT_FALSE(lines_connect(from(50, 0, step, 40), RidingLine{}));

  // On a straight the circle is far off to the side: the next straight
  // connects when it carries on in line.
  RidingLine a, b, c;
  a.points = straight(5);
  b.points = straight(5, 20);
  c.points = straight(5, 20, 3);
  EXPECT_TRUE(lines_connect(a, b));
  EXPECT_FALSE(lines_connect(a, c));
  double centre[2], radius;
  LinePoint p{1, 0, 1, 0, 0};
  lines_circle(p, p, p, centre, &radius);  // all in one place: no division by zero
  EXPECT_TRUE(std::isfinite(radius));
  lines_circle(a.points[0], a.points[1], a.points[2], centre, &radius);
  EXPECT_TRUE(std::isfinite(centre[0]) && std::isfinite(centre[1]) && std::isfinite(radius));
}

// Brute force: every chain of one line per table; the cost of the cheapest
// starting with each line of the first table.
std::array<double, LINE_SLOTS> brute(const LineTable& t, const std::vector<int>& chain, int mode) {
  std::array<double, LINE_SLOTS> best;
  best.fill(std::numeric_limits<double>::infinity());
  std::function<double(size_t, int)> rest = [&](size_t k, int slot) -> double {
    const RidingLine& l = t.tables[size_t(chain[k])][size_t(slot)];
    double own = lines_cost(l, mode);
    if (k + 1 == chain.size() || lines_used(t.tables[size_t(chain[k + 1])]) == 0) return own;
    double cheapest = std::numeric_limits<double>::infinity();
    for (int j = 0; j < LINE_SLOTS; ++j) {
      const RidingLine& m = t.tables[size_t(chain[k + 1])][size_t(j)];
      if (m.points.empty()) continue;
      cheapest = std::min(cheapest, (lines_connect(l, m) ? 0 : LINE_BROKEN_LINK) + rest(k + 1, j));
    }
    return own + cheapest;
  };
  for (int i = 0; i < LINE_SLOTS; ++i)
    if (!t.tables[size_t(chain[0])][size_t(i)].points.empty()) best[size_t(i)] = rest(0, i);
  return best;
}

TEST(LineRoute, TheChainSearchFindsWhatTryingEveryChainFinds) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 40; ++trial) {
    LineTable t = table_for(gate_set({0, 1, 2, 3}, {0, 1, 2, 3}));
    // Four tables of 0 to 3 lines along x, each line 30 ft long, starting
    // where the tables meet with a sideways offset of 0 to 3 ft.
    for (int k = 0; k < 4; ++k) {
      int lines = int(random() % 4);
      if (k == 0) lines = std::max(lines, 1);
      for (int i = 0; i < lines; ++i) {
        float z = 1.5f * float(i) + float(random() % 2);  // never the same line twice
        std::vector<LinePoint> p = straight(8, float(28 * k), z);
        ASSERT_EQ(lines_offer(t, k, p, 100, 200 + int(random() % 50), 0), LINE_TAKEN);
        RidingLine& l = t.tables[size_t(k)][size_t(i)];
        for (int r = int(random() % 8); r > 0; --r) lines_record_run(l, 90, 190 + int(random() % 60));
        for (int f = int(random() % 3); f > 0; --f) lines_record_fail(l);
      }
    }
    std::vector<int> chain = {0, 1, 2, 3};
    for (int mode = 0; mode < 4; ++mode) {
      auto dp = lines_chain_costs(t, chain, mode);
      auto bf = brute(t, chain, mode);
      for (int i = 0; i < LINE_SLOTS; ++i) EXPECT_DOUBLE_EQ(dp[size_t(i)], bf[size_t(i)]) << trial << " " << mode;
    }
  }
}

TEST(LineRoute, RouteChainsNameTheCheapestProvenLines) {
  LineTable t = table_for(gate_set({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}));
  // The grid chain steps through tables 1 and 3: a fast and a slow line in
  // each, all connecting (one straight), the fast ones proven.
  for (int k : {1, 3}) {
    lines_offer(t, k, straight(8, float(60 * k)), 50, 100, 0);
    lines_offer(t, k, straight(8, float(60 * k), 0.5f), 50, 100, 0);
    for (int r = 0; r < 5; ++r) lines_record_run(t.tables[size_t(k)][0], 50, 100);
    for (int r = 0; r < 5; ++r) lines_record_run(t.tables[size_t(k)][1], 60, 150);
  }
  lines_routes(t, 0);
  for (int k : {1, 3}) EXPECT_EQ(t.route[0][size_t(k)], t.tables[size_t(k)][0].serial) << k;
  EXPECT_EQ(t.route[0][2], 0);
  // Lines with fewer than 5 runs name no line.
  t.tables[3][0].runs = t.tables[3][1].runs = 4;
  lines_routes(t, 0);
  EXPECT_EQ(t.route[2][3], 0);
  EXPECT_EQ(lines_chain_from(t.layout, 1, 3), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(lines_chain_from(t.layout, 8, 3), (std::vector<int>{8, 5, 7}));  // wraps into the normal lap
}

}  // namespace
