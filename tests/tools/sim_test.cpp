// lr-sim on the generated tracks: robots race on the shipped lines and stop
// beside the line after the finish, the helper rides lap after lap, the same
// run gives the same trace, races of laps and of minutes plus laps run to
// their results file, and bad command lines and control files are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <map>
#include <regex>
#include <string>

#include "test_util.h"

namespace {

// lr-sim on a game folder, with its home folder under home/Loamrun.
CommandRun lr_sim_home(const std::string& game, const std::string& home, const std::string& args) {
  return run_command("env -u KELP_LOGFILE LR_HOME='" + game + "' XDG_DATA_HOME='" + home + "' " LR_SIM_BIN " " + args +
                     " 2>&1");
}
CommandRun lr_sim(const std::string& game, const std::string& args) { return lr_sim_home(game, game + "/xdg", args); }

// The falls of a run ("crashed at X Y Z, S ft/s"): a few at most, and,
// unless `slow_ok`, none at walking pace (a rider toppling over when slow,
// not a crash at speed). The gate-following helper, a plain test driver that
// never puts a foot down, may topple in the slow turns.
void expect_few_falls(const std::string& out, int most, bool slow_ok = false) {
  std::regex crash("crashed at [-0-9.]+ [-0-9.]+ [-0-9.]+, ([0-9.]+) ft/s");
  int falls = 0;
  for (std::sregex_iterator i(out.begin(), out.end(), crash), end; i != end; ++i, ++falls)
    if (!slow_ok) EXPECT_GE(std::stod((*i)[1]), 5.0) << (*i)[0];
  EXPECT_LE(falls, most) << out;
}

struct Sim : ::testing::Test {
  static TempDir* data;
  static void SetUpTestSuite() {
    data = new TempDir;
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, data->path));
  }
  static void TearDownTestSuite() { delete data; }
  TempDir work;
};
TempDir* Sim::data = nullptr;

TEST_F(Sim, TheHelperRidesLapAfterLapAndRepeatsItself) {
  std::string a = work / "a.trace", b = work / "b.trace";
  CommandRun first = lr_sim(data->path, "--helper --laps 2 --seconds 900 --trace '" + a + "'");
  ASSERT_EQ(first.status, 0) << first.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.out, m, std::regex("rider 0 cr125: .* laps (\\d+)"))) << first.out;
  EXPECT_GE(std::stoi(m[1]), 2) << first.out;
  EXPECT_NE(first.out.find("tics per second"), std::string::npos);
  // Whatever falls happen in the turns, none is on the start straight (from
  // the gates at x 270 to the first checkpoint at x 430, z 120 to 190).
  std::regex crash("crashed at ([-0-9.]+) [-0-9.]+ ([-0-9.]+)");
  for (std::sregex_iterator i(first.out.begin(), first.out.end(), crash), end; i != end; ++i) {
    double x = std::stod((*i)[1]), z = std::stod((*i)[2]);
    EXPECT_FALSE(x > 260 && x < 440 && z > 100 && z < 200) << (*i)[0];
  }
  expect_few_falls(first.out, 2, true);

  CommandRun second = lr_sim(data->path, "--helper --laps 2 --seconds 900 --quiet --trace '" + b + "'");
  ASSERT_EQ(second.status, 0) << second.out;
  std::string ta = read_file(a), tb = read_file(b);
  EXPECT_GT(ta.size(), 100000u);
  EXPECT_TRUE(ta == tb) << "traces differ";
}

// Three riders on the grid (robots, all on one bike), a 3-lap race to the
// end and its "@results.txt".
TEST_F(Sim, ARaceOfThreeLapsRunsToItsResultsFile) {
  std::string home = work / "xdg";
  CommandRun r = lr_sim_home(data->path, home, "--riders 3 --laps 3 --seed 7 --bike cr125");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("3 laps: results final, finish laps 3"), std::string::npos) << r.out;
  expect_few_falls(r.out, 4);
  // Over the line the riders slow, leave the racing line and stop beside it
  // (or creep at a walk where the ground beside it climbs), out of the way:
  // all but the last, whose finish ends the race.
  std::regex finished("([0-9.]+) ft/s, .* finished ([0-9.]+) ft off the line");
  int aside = 0, riders = 0;
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), finished), end; i != end; ++i, ++riders)
    if (std::stod((*i)[1]) < 5 && std::stod((*i)[2]) > 20) ++aside;
  EXPECT_EQ(riders, 3) << r.out;
  EXPECT_EQ(aside, 2) << r.out;

  // Each rider stands where the grid formula puts him: at starting gate
  // slot mod g, in row slot div g behind it.
  std::vector<std::array<double, 3>> gates;
  std::regex gate_line("starting gate (\\d+): ([-0-9.]+) ([-0-9.]+) heading ([-0-9.]+)");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), gate_line), end; i != end; ++i)
    gates.push_back({std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
  ASSERT_FALSE(gates.empty()) << r.out;
  int placed = 0;
  std::regex grid_line("grid (\\d+): ([-0-9.]+) ([-0-9.]+)");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), grid_line), end; i != end; ++i, ++placed) {
    size_t slot = size_t(std::stoi((*i)[1]));
    const auto& g = gates[slot % gates.size()];
    double row = double(slot / gates.size());
    EXPECT_NEAR(std::stod((*i)[2]), g[0] + std::sin(g[2]) * (row + 0.0625) * 10, 1e-3) << (*i)[0];
    EXPECT_NEAR(std::stod((*i)[3]), g[1] + std::cos(g[2]) * (row + 0.0625) * 10, 1e-3) << (*i)[0];
  }
  EXPECT_EQ(placed, 3);

  std::string text = read_file(home + "/Loamrun/results.txt");
  ASSERT_NE(text, "<missing>") << r.out;
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, std::regex("^Time=0\\.00\\|Laps=3\\|Track=claypit\\|Date=[0-9]+\r\n")))
      << text;
  EXPECT_NE(text.find("\r\n No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"), std::string::npos)
      << text;
  std::regex row(" *[0-9]{2} \\|        cr125 \\|    3 \\| +[0-9]+:[0-9]{2}\\.[0-9]{3} \\|    [0-9] \\| +[0-9]+:[0-9]{2}"
                 "\\.[0-9]{3}\r\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator()), 3) << text;
  // Every line ends in CR LF.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << at;
}

// A race of a minute and a lap: the lap in which the time ran out is
// finished, then one more.
TEST_F(Sim, ATimedRaceOfAMinuteAndALapEnds) {
  std::string home = work / "xdg";
  CommandRun r = lr_sim_home(data->path, home, "--helper --minutes 1 --laps 1 --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 minutes + 1 laps: results final, finish laps 2"), std::string::npos) << r.out;
  std::string text = read_file(home + "/Loamrun/results.txt");
  EXPECT_EQ(text.rfind("Time=60.00|Laps=1|Track=claypit|Date=", 0), 0u) << text;
  EXPECT_NE(text.find("|    2 |"), std::string::npos) << text;
}

// The gate drops 13 to 15 seconds in, as the seed draws it.
TEST_F(Sim, TheGateDropsThirteenToFifteenSecondsIn) {
  std::set<long> drops;
  for (int seed = 1; seed <= 6; ++seed) {
    CommandRun r = lr_sim(data->path, "--seconds 0.01 --seed " + std::to_string(seed));
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Gate drops at tic (\\d+)"))) << r.out;
    long tic = std::stol(m[1]);
    EXPECT_GE(tic, 1664);
    EXPECT_LE(tic, 1919);
    drops.insert(tic);
    CommandRun again = lr_sim(data->path, "--seconds 0.01 --seed " + std::to_string(seed));
    EXPECT_NE(again.out.find("Gate drops at tic " + std::string(m[1])), std::string::npos);
  }
  EXPECT_GT(drops.size(), 2u);
}

// Robots race on the riding lines shipped with the generated tracks: on
// the small track every robot finishes a two-lap race, the results are
// final, and the same seed gives the same race byte for byte.
TEST_F(Sim, RobotsRaceOnTheShippedLinesAndRepeatThemselves) {
  std::string a = work / "a.trace", b = work / "b.trace", home = work / "xdg";
  CommandRun r = lr_sim_home(data->path, home,
                             "tracks/sandhill --riders 4 --laps 2 --skill 1 --seed 3 --trace '" + a + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 laps: results final, finish laps 2"), std::string::npos) << r.out;
  std::regex robot("robot ([0-9]+) \\(slot ([0-9]+), (alder|birch|cedar), [^ ]+\\): laps ([0-9]+), best lap ([0-9]+) "
                   "([0-9.]+) s, falls ([0-9]+), (finished|not finished)");
  int robots = 0;
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), robot), end; i != end; ++i, ++robots) {
    EXPECT_EQ((*i)[8], "finished") << (*i)[0];
    EXPECT_GE(std::stoi((*i)[4]), 2) << (*i)[0];
    EXPECT_GT(std::stod((*i)[6]), 10) << (*i)[0];  // a plausible lap, not a skipped one
  }
  EXPECT_EQ(robots, 4) << r.out;
  expect_few_falls(r.out, 2);
  std::string text = read_file(home + "/Loamrun/results.txt");
  EXPECT_EQ(text.rfind("Time=0.00|Laps=2|Track=sandhill|Date=", 0), 0u) << text;
  // Nothing learned is written unless asked.
  EXPECT_FALSE(file_exists(home + "/Loamrun/tracks/sandhill/lines_amateur"));

  CommandRun again = lr_sim_home(data->path, work / "xdg2",
                                 "tracks/sandhill --riders 4 --laps 2 --skill 1 --seed 3 --quiet --trace '" + b + "'");
  ASSERT_EQ(again.status, 0) << again.out;
  std::string ta = read_file(a), tb = read_file(b);
  EXPECT_GT(ta.size(), 100000u);
  EXPECT_TRUE(ta == tb) << "traces differ";
}

// The shipped lines of each skill: a lone robot's second lap on Clay Pit is
// quicker the more skilled the lines, and plausible for 3300 ft of ruts and
// jumps (between 20 mph and a walk).
TEST_F(Sim, ExpertLinesAreQuickerThanAmateurLinesAndThoseThanNoviceLines) {
  double lap[3] = {};
  for (int skill = 0; skill < 3; ++skill) {
    CommandRun r = lr_sim(data->path, "--laps 2 --seed 5 --skill " + std::to_string(skill));
    ASSERT_EQ(r.status, 0) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("rider 0 [^:]*: .* laps 2 [0-9.]+ ([0-9.]+)"))) << r.out;
    lap[skill] = std::stod(m[1]);
    EXPECT_GT(lap[skill], 3300 / (20 * 1.4666666666666666)) << skill;
    EXPECT_LT(lap[skill], 3300 / 10.0) << skill;
    expect_few_falls(r.out, 1);
  }
  EXPECT_LT(lap[2], lap[1]);
  EXPECT_LT(lap[1], lap[0]);
}

TEST_F(Sim, ControlFilesDriveTheRiders) {
  std::string controls = work / "controls";
  // Two riders: slot 0 holds full throttle from the drop, slot 1 stays put.
  write_file(controls, "# tic slot steer throttle front rear shift clutch dab back_up lean\n"
                       "0 1 0 0 1 1\n"
                       "1900 0 0 1\n");
  CommandRun r = lr_sim(data->path, "--riders 2 --seconds 20 --controls '" + controls + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::smatch m0, m1;
  ASSERT_TRUE(std::regex_search(r.out, m0, std::regex("rider 0 cr125: at [^,]*, ([0-9.]+) ft/s"))) << r.out;
  ASSERT_TRUE(std::regex_search(r.out, m1, std::regex("rider 1 cr125: at [^,]*, ([0-9.]+) ft/s"))) << r.out;
  EXPECT_GT(std::stod(m0[1]), 20);
  EXPECT_LT(std::stod(m1[1]), 1);

  write_file(controls, "5 0 0 1\n3 0 0 1\n");
  EXPECT_EQ(lr_sim(data->path, "--controls '" + controls + "'").status, 1);  // tics go backwards
  write_file(controls, "5 200 0 1\n");
  EXPECT_EQ(lr_sim(data->path, "--controls '" + controls + "'").status, 1);  // no such slot
  EXPECT_EQ(lr_sim(data->path, "--controls '" + (work / "missing") + "'").status, 1);
  EXPECT_EQ(lr_sim(data->path, "--riders 0").status, 2);
  EXPECT_EQ(lr_sim(data->path, "--seconds -1").status, 2);
  EXPECT_EQ(lr_sim(data->path, "--laps -2").status, 2);
  EXPECT_EQ(lr_sim(data->path, "--minutes nan").status, 2);
  EXPECT_EQ(lr_sim(data->path, "tracks/nowhere").status, 1);
  EXPECT_EQ(lr_sim(data->path, "--erode many").status, 2);
}

// The erosion summary: dig points, volume, deepest, the ridden line's
// lowering, the share of it an inch or more down, and the terrain digest.
struct ErosionLine {
  long long points = 0;
  double deepest = 0, lowered = 0, inch = 0;
  std::string terrain;
};
ErosionLine erosion_line(const CommandRun& r) {
  ErosionLine e;
  std::smatch m;
  EXPECT_TRUE(std::regex_search(r.out, m,
                                std::regex("Erosion: (\\d+) dig points, [0-9.]+ cubic ft moved, deepest ([0-9.]+) ft, "
                                           "ridden line lowered ([-0-9.]+) ft on average and ([0-9]+)% of it an inch "
                                           "or more \\(\\d+ points\\), terrain ([0-9a-f]{16})")))
      << r.out;
  if (m.empty()) return e;
  e.points = std::stoll(m[1]);
  e.deepest = std::stod(m[2]);
  e.lowered = std::stod(m[3]);
  e.inch = std::stod(m[4]);
  e.terrain = m[5];
  return e;
}

// A rider who presses nothing waits at the gate while the robots ride off.
TEST_F(Sim, AnIdleRiderWaitsAtTheGateWhileTheRobotsRide) {
  CommandRun r = lr_sim(data->path, "--riders 3 --idle 1 --seconds 25");
  ASSERT_EQ(r.status, 0) << r.out;
  std::map<int, int> gates;
  std::regex rider_line("rider (\\d+) [^\\n]*gates (\\d+)");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), rider_line), end; i != end; ++i)
    gates[std::stoi((*i)[1])] = std::stoi((*i)[2]);
  ASSERT_EQ(gates.size(), 3u) << r.out;
  EXPECT_GE(gates[0], 1) << r.out;
  EXPECT_EQ(gates[1], 0) << r.out;
  EXPECT_GE(gates[2], 1) << r.out;
  for (const char* bad : {"--riders 3 --idle 3", "--idle -1", "--idle one", "--idle"})
    EXPECT_EQ(lr_sim(data->path, bad).status, 2) << bad;
}

TEST_F(Sim, LapsWithErosionLeaveRutsOnTheLine) {
  std::string picture = work / "ground.pgm";
  CommandRun r = lr_sim(data->path, "--laps 3 --erode 10 --quiet --ground-change '" + picture + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  ErosionLine e = erosion_line(r);
  EXPECT_GT(e.points, 3000);
  EXPECT_GT(e.deepest, 0.2);
  EXPECT_GT(e.lowered, 0.005);  // the line is down, not just shuffled
  EXPECT_GE(e.inch, 3);
  // The picture: one pixel a grid point, mostly unchanged, darker where dug.
  std::string pgm = read_file(picture);
  ASSERT_EQ(pgm.compare(0, 15, "P5\n513 513\n255\n"), 0);
  size_t dark = 0;
  for (size_t i = 15; i < pgm.size(); ++i) dark += uint8_t(pgm[i]) < 128 - 4;
  EXPECT_EQ(pgm.size(), 15u + 513 * 513);
  EXPECT_GT(dark, 500u);
  EXPECT_LT(dark, 513u * 513 / 10);

  // Without erosion nothing is dug and no summary is printed.
  CommandRun none = lr_sim(data->path, "--seconds 20 --quiet");
  EXPECT_EQ(none.out.find("Erosion:"), std::string::npos);
}

TEST_F(Sim, TheSameRunDigsTheSameGround) {
  CommandRun a = lr_sim(data->path, "--riders 3 --seconds 90 --erode 20 --quiet");
  CommandRun b = lr_sim(data->path, "--riders 3 --seconds 90 --erode 20 --quiet");
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  ErosionLine first = erosion_line(a), second = erosion_line(b);
  EXPECT_GT(first.points, 100);
  EXPECT_EQ(first.terrain, second.terrain);
  EXPECT_EQ(first.points, second.points);
}

// A points series of two motos, one race day, over the two generated
// tracks: the robots and the player (ridden by the helper) run each event
// to its final results, the standings file is written, and a second run
// reads it back to the same table without racing again.
TEST_F(Sim, ASeriesOfTwoEventsRunsToItsStandings) {
  std::string points, none;
  for (int i = 0; i < 40; ++i) {
    points += std::to_string(i < 25 ? 25 - i : 0) + " ";
    none += "0 ";
  }
  std::string game = work / "game";
  ASSERT_EQ(system(("cp -r '" + data->path + "' '" + game + "'").c_str()), 0);
  write_file(game + "/series/duo.series", "\"Duo Cup\" 3 Expert 20 44 83\n2\n\"Moto 1\" claypit 0 1\n" + points +
                                              "\n" + none + "\n\"Moto 2\" sandhill 0 1\n" + points + "\n" + points + "\n");
  std::string home = work / "xdg";
  CommandRun r = lr_sim_home(game, home, "--series series/duo.series --seed 3 --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Event 1, Moto 1 at tracks/claypit: results final"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Event 2, Moto 2 at tracks/sandhill: results final"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Duo Cup Final Standings"), std::string::npos) << r.out;
  // Two lines of four places, each a place of 1..4 given once (nobody
  // left unplaced when the results are final).
  std::string standings = read_file(home + "/Loamrun/series/duo.series_standings");
  std::regex line("(\\d) (\\d) (\\d) (\\d) \n");
  int lines = 0;
  for (std::sregex_iterator i(standings.begin(), standings.end(), line), end; i != end; ++i, ++lines) {
    std::set<int> places;
    for (int k = 1; k <= 4; ++k) places.insert(std::stoi((*i)[k]));
    EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4})) << standings;
  }
  EXPECT_EQ(lines, 2) << standings;
  // The table: four riders, the totals the race day's points in order.
  size_t table = r.out.find("No.");
  ASSERT_NE(table, std::string::npos);
  std::string shown = r.out.substr(table, r.out.find("Standings written") - table);
  EXPECT_NE(shown.find("25 (") , std::string::npos) << shown;

  CommandRun again = lr_sim_home(game, home, "--series series/duo.series --quiet");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("2 events, 3 robots, 2 run"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Event "), std::string::npos) << again.out;
  size_t table2 = again.out.find("No.");
  ASSERT_NE(table2, std::string::npos);
  EXPECT_EQ(again.out.substr(table2, again.out.find("Standings written") - table2), shown);
  EXPECT_EQ(read_file(home + "/Loamrun/series/duo.series_standings"), standings);

  CommandRun missing = lr_sim_home(game, home, "--series series/bog_trotter.series --quiet");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("No series"), std::string::npos) << missing.out;
}

}  // namespace
