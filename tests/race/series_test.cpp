// Points series: the file reader, the next event's gates, race day
// placings, totals and the table, results recorded, the standings file.
#include <gtest/gtest.h>

#include <cstring>

#include "race/series.h"
#include "test_util.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_roster.h"
#include "vfs/vfs.h"

namespace {

TrackList two_tracks() {
  TrackList t;
  t.tracks = {{"tracks/claypit", "Clay Pit"}, {"tracks/sandhill", "Sand Hill"}};
  return t;
}

// Forty numbers: first, then 40 - first values counting down by one (0 below).
std::string points(int first) {
  std::string out;
  for (int i = 0; i < 40; ++i) out += std::to_string(first - i > 0 ? first - i : 0) + " ";
  return out;
}
std::string zeros() { return points(0); }

// An event: name, track, minutes, laps, moto points, race day points.
std::string event(const std::string& name, const std::string& track, int minutes, int laps, int moto,
                  int day) {
  return name + " " + track + " " + std::to_string(minutes) + " " + std::to_string(laps) + "\n" + points(moto) +
         "\n" + (day ? points(day) : zeros()) + "\n";
}

// Three robots (20, 31, 42); a race day of two motos on Clay Pit, then a
// single event on Sand Hill.
std::string cup_text() {
  return "\"Clay Cup\" 3 Amateur 20 31 42\n3\n" + event("\"Moto 1\"", "claypit", 0, 3, 25, 0) +
         event("\"Moto 2\"", "claypit", 0, 3, 25, 50) + event("Final", "sandhill", 5, 1, 25, 100);
}

Series parsed(const std::string& text) {
  Series s;
  std::string why;
  EXPECT_TRUE(series_parse(s, text.c_str(), two_tracks(), &why)) << why;
  s.standings_file = "@series/cup.series_standings";
  return s;
}

// Sets event e's finishing positions and counts it as run.
void result(Series& s, int e, std::vector<int> positions) {
  s.events[size_t(e)].positions = positions;
  s.events_run = e + 1;
  series_compute_standings(s);
}

TEST(Series, ReadsNamesRobotsAndEvents) {
  Series s = parsed(cup_text());
  EXPECT_EQ(s.name, "Clay Cup");
  EXPECT_EQ(s.skill, 1);
  EXPECT_EQ(s.robots, (std::vector<int>{20, 31, 42}));
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].name, "Moto 1");
  EXPECT_EQ(s.events[1].track, 0);
  EXPECT_EQ(s.events[2].name, "Final");
  EXPECT_EQ(s.events[2].track, 1);
  EXPECT_EQ(s.events[2].minutes, 5);
  EXPECT_EQ(s.events[2].laps, 1);
  EXPECT_EQ(s.events[2].moto_points[0], 25);
  EXPECT_EQ(s.events[2].day_points[1], 99);
  EXPECT_EQ(s.events[0].positions, (std::vector<int>{3, 3, 3, 3}));  // nobody placed yet
  EXPECT_EQ(s.events_run, 0);
}

TEST(Series, RefusesWhatDoesNotRead) {
  std::string head = "Cup 1 Novice 20 1\n";
  std::string good = event("E", "claypit", 0, 2, 10, 10);
  std::string thirty_nine;
  for (int i = 0; i < 39; ++i) thirty_nine += "1 ";
  struct Case {
    const char* what;
    std::string text;
    const char* why;  // part of the reason given
  } cases[] = {
      {"a track that is not installed", "Cup 1 Novice 20 2\n" + good + event("E2", "mudbath", 0, 2, 10, 10),
       "'mudbath' is not installed"},
      {"forty robots overrun the gate picks", "Cup 40 Expert " + std::string(40 * 3, ' ') + "\n1\n" + good,
       "40 robots"},
      {"a negative robot count", "Cup -1 Expert 1\n" + good, "-1 robots"},
      {"no events", "Cup 0 Novice 0\n", "0 events"},
      {"too many events", "Cup 0 Novice 1001\n" + good, "1001 events"},
      {"thirty-nine moto points", head + "E claypit 0 2 " + thirty_nine, "ends"},
      {"a word for a number", head + "E claypit five 2\n" + points(10) + zeros(), "not a whole number"},
      {"an unclosed quote", "\"Cup 1 Novice 20 1\n" + good, "closing quote"},
      {"a name over 1023 characters", std::string(1024, 'x') + " 0 Novice 1\n" + good, "longer than"},
      {"a file cut short", head, "ends"},
  };
  for (const Case& c : cases) {
    Series s;
    std::string why;
    EXPECT_FALSE(series_parse(s, c.text.c_str(), two_tracks(), &why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
  // The forty-robot file with thirty-nine robots reads.
  std::string robots;
  for (int i = 0; i < 39; ++i) robots += std::to_string(20 + i) + " ";
  Series s;
  EXPECT_TRUE(series_parse(s, ("Cup 39 Expert " + robots + "\n1\n" + good).c_str(), two_tracks(), nullptr));
  EXPECT_EQ(s.skill, 2);
}

TEST(Series, FirstEventGridsRobotsInOrderThenThePlayer) {
  Series s = parsed(cup_text());
  int lineup[160];
  ASSERT_TRUE(series_next_lineup(s, lineup));
  EXPECT_EQ(lineup[0], 1020);
  EXPECT_EQ(lineup[1], 1031);
  EXPECT_EQ(lineup[2], 1042);
  EXPECT_EQ(lineup[3], LINEUP_HUMAN);
  for (int i = 4; i < 160; ++i) EXPECT_EQ(lineup[i], 0);
}

TEST(Series, LaterEventsPickGatesInReverseOrderOfTheLastResult) {
  Series s = parsed(cup_text());
  // Robot 0 first, the player second, robot 2 third, robot 1 not placed.
  result(s, 0, {0, 3, 2, 1});
  int lineup[160];
  ASSERT_TRUE(series_next_lineup(s, lineup));
  EXPECT_EQ(lineup[6], 1031);   // robot 1, not placed, picks first
  EXPECT_EQ(lineup[8], 1042);   // robot 2
  EXPECT_EQ(lineup[10], LINEUP_HUMAN);
  EXPECT_EQ(lineup[12], 1020);  // the winner picks last
  int used = 0;
  for (int v : lineup) used += v != 0;
  EXPECT_EQ(used, 4);

  // Fifteen robots and more pick from the middle outwards; the winner of
  // thirty-nine robots and the player still gets a gate.
  std::string text = "Big 39 Expert";
  for (int i = 0; i < 39; ++i) text += " " + std::to_string(20 + i);
  text += "\n2\n" + event("A", "claypit", 0, 1, 25, 0) + event("B", "claypit", 0, 1, 25, 0);
  Series big = parsed(text);
  std::vector<int> positions(40);
  for (int k = 0; k < 40; ++k) positions[size_t(k)] = k;  // robot 0 won, the player last
  result(big, 0, positions);
  ASSERT_TRUE(series_next_lineup(big, lineup));
  EXPECT_EQ(lineup[10], LINEUP_HUMAN);  // last picks first: gate 11
  EXPECT_EQ(lineup[9], 1058);           // robot 38
  EXPECT_EQ(lineup[39], 1020);          // the winner picks last
  used = 0;
  for (int v : lineup) used += v != 0;
  EXPECT_EQ(used, 40);

  result(big, 1, positions);
  EXPECT_FALSE(series_next_lineup(big, lineup));  // every event run
}

TEST(Series, EventRequestCarriesTheEventsRaceAndTheSeriesSkill) {
  Series s = parsed(cup_text());
  result(s, 0, {0, 1, 2, 3});
  result(s, 1, {0, 1, 2, 3});
  int lineup[160];
  TrackLoadRequest r;
  ASSERT_TRUE(series_event_request(s, two_tracks(), 1, lineup, r));
  EXPECT_EQ(r.folder, "tracks/sandhill");
  EXPECT_EQ(r.lineup, lineup);
  EXPECT_FALSE(r.demo);
  EXPECT_EQ(r.record_mode, 1);
  EXPECT_EQ(r.time_limit, 5 * 60 * 128);
  EXPECT_EQ(r.laps, 1);
  EXPECT_EQ(r.robot_skill, 1);
  result(s, 2, {0, 1, 2, 3});
  EXPECT_FALSE(series_event_request(s, two_tracks(), 0, lineup, r));
}

// Huge race lengths and points from a hostile file: the time limit is held
// at what a demo can carry, and totals add up without wrapping.
TEST(Series, HugeMinutesAndPointsNeitherWrapNorGoNegative) {
  struct Length {
    int minutes;
    int64_t tics;
  } lengths[] = {{5, 5 * 60 * 128},
                 {279620, int64_t(279620) * 60 * 128},  // the last whole minute below the limit
                 {279621, SERIES_TIME_LIMIT_MAX},
                 {2147483647, SERIES_TIME_LIMIT_MAX},
                 {-3, 0},
                 {-2147483647 - 1, 0}};
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.minutes);
    Series s = parsed("S 1 Novice 20\n1\nOnly claypit " + std::to_string(l.minutes) + " 0\n" + zeros() + "\n" +
                      points(10) + "\n");
    int lineup[160];
    TrackLoadRequest r;
    ASSERT_TRUE(series_event_request(s, two_tracks(), 0, lineup, r));
    EXPECT_EQ(r.time_limit, l.tics);
  }

  // Three race days of one event, each worth 2^31 - 1 to the winner and
  // -2^31 to the second.
  std::string day = "2147483647 -2147483648 ";
  for (int i = 2; i < 40; ++i) day += "0 ";
  std::string text = "S 1 Novice 20\n3\n";
  for (int e = 0; e < 3; ++e) text += "E" + std::to_string(e) + " claypit 0 1\n" + points(25) + "\n" + day + "\n";
  Series s = parsed(text);
  for (int e = 0; e < 3; ++e) result(s, e, {0, 1});
  EXPECT_EQ(series_total(s, 0), 3 * int64_t(2147483647));
  EXPECT_EQ(series_total(s, 1), -3 * int64_t(2147483648));
  SeriesTable t = series_table(s, "1");
  EXPECT_EQ(t.rows[0].number, "20");
  EXPECT_EQ(t.rows[0].total, 3 * int64_t(2147483647));
  EXPECT_TRUE(t.rows[1].player);
}

TEST(Series, RaceDayPlacingsComeFromMotoPointsTiesToTheSecondMoto) {
  Series s = parsed(cup_text());
  // Moto points 25, 24, 23, 22. Moto 1: robot 0 first, robot 1 second,
  // robot 2 third, the player fourth. Moto 2: the player first, robot 1
  // second, robot 2 third, robot 0 fourth. Sums: robot 0 47, robot 1 48,
  // robot 2 46, player 47: robot 1 wins the day; robot 0 and the player tie
  // and the player, better in moto 2, takes second.
  result(s, 0, {0, 1, 2, 3});
  result(s, 1, {3, 1, 2, 0});
  const SeriesEvent& day = s.events[1];
  EXPECT_EQ(day.day_placing, (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(series_total(s, 1), 50);
  EXPECT_EQ(series_total(s, 3), 49);
  EXPECT_EQ(series_total(s, 0), 48);
  EXPECT_EQ(series_total(s, 2), 47);
  // The final is a race day of its own: its sums start afresh.
  result(s, 2, {3, 2, 1, 0});
  EXPECT_EQ(s.events[2].day_placing, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(series_total(s, 3), 49 + 100);
  EXPECT_EQ(series_total(s, 1), 50 + 98);
}

TEST(Series, TableShowsRaceDaysSortedByTotal) {
  Series s = parsed(cup_text());
  EXPECT_EQ(series_race_days(s), 2);
  result(s, 0, {0, 1, 2, 3});
  SeriesTable t = series_table(s, "7");
  EXPECT_EQ(t.header, (std::vector<std::string>{"No.", "Total", "Rd 1", "Rd 2"}));
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[0].number, "20");
  EXPECT_EQ(t.rows[0].days[0], "- (1-)");  // only the first moto run
  EXPECT_EQ(t.rows[0].days[1], "");
  EXPECT_EQ(t.rows[3].number, "7");        // no totals yet: series order, the player last
  EXPECT_TRUE(t.rows[3].player);

  result(s, 1, {3, 1, 2, 0});
  t = series_table(s, "7");
  EXPECT_EQ(t.rows[0].number, "31");
  EXPECT_EQ(t.rows[0].total, 50);
  EXPECT_EQ(t.rows[0].days[0], "50 (2-2)");
  EXPECT_EQ(t.rows[1].number, "7");
  EXPECT_EQ(t.rows[1].days[0], "49 (4-1)");
  result(s, 2, {3, 2, 1, 0});
  t = series_table(s, "7");
  EXPECT_EQ(t.rows[0].number, "7");
  EXPECT_EQ(t.rows[0].days[1], "100 (1)");
  EXPECT_EQ(series_next_event_line(s), "Clay Cup Final Standings");

  // Equal totals: the better placing of the latest counted race day first.
  std::string tens;
  for (int i = 0; i < 40; ++i) tens += "10 ";
  Series tie = parsed("T 1 Novice 20\n1\nOnly claypit 0 1\n" + points(25) + "\n" + tens + "\n");
  EXPECT_EQ(series_next_event_line(tie), "Next Event: Only");
  result(tie, 0, {1, 0});
  t = series_table(tie, "1");
  EXPECT_EQ(t.rows[0].total, t.rows[1].total);
  EXPECT_TRUE(t.rows[0].player);
}

TEST(Series, RecordsThePendingEventFromTheRaceOrder) {
  Series s = parsed(cup_text());
  SeriesBook book;
  book.list.push_back(s);
  // Not pending: nothing is recorded.
  std::vector<SeriesFinisher> order = {{false, true, "42"}, {true, true, "31"}, {false, true, "20"},
                                       {false, true, "77"}, {false, true, "31"}};
  EXPECT_FALSE(series_record(book, order, nullptr));
  EXPECT_EQ(book.list[0].events_run, 0);

  series_enter(book, 0);
  ASSERT_TRUE(series_record(book, order, nullptr));
  EXPECT_EQ(book.pending, -1);
  // Robot 42 first, the player second (his plate "31" is not robot 31's),
  // robot 20 third, a stranger skipped, robot 31 fourth.
  EXPECT_EQ(book.list[0].events[0].positions, (std::vector<int>{2, 3, 0, 1}));
  EXPECT_EQ(book.list[0].events_run, 1);

  // An abandoned race: the player had not finished and is not placed.
  series_enter(book, 0);
  std::vector<SeriesFinisher> running = {{true, false, "999"}, {false, true, "20"}};
  ASSERT_TRUE(series_record(book, running, nullptr));
  EXPECT_EQ(book.list[0].events[1].positions, (std::vector<int>{0, 3, 3, 3}));

  // Points reset after the event was entered: its results no longer count.
  series_enter(book, 0);
  series_reset_points(book.list[0]);
  EXPECT_FALSE(series_record(book, order, nullptr));
  EXPECT_EQ(book.pending, -1);
  EXPECT_EQ(book.list[0].events_run, 0);
}

TEST(Series, StandingsFileReadsBackTheSame) {
  TempDir dir;
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home", dir / "game");
  SeriesBook book;
  book.list.push_back(parsed(cup_text()));
  series_enter(book, 0);
  ASSERT_TRUE(series_record(book, {{false, true, "31"}, {true, true, "7"}, {false, true, "20"}}, &vfs));
  series_enter(book, 0);
  ASSERT_TRUE(series_record(book, {{true, true, "7"}, {false, true, "42"}}, &vfs));
  EXPECT_EQ(read_file(dir / "home/series/cup.series_standings"), "3 1 4 2 \n4 4 2 1 \n");

  Series again = parsed(cup_text());
  series_read_standings(again, read_file(dir / "home/series/cup.series_standings").c_str(), nullptr);
  EXPECT_EQ(again.events_run, 2);
  for (int e = 0; e < 2; ++e) {
    EXPECT_EQ(again.events[size_t(e)].positions, book.list[0].events[size_t(e)].positions);
    EXPECT_EQ(again.events[size_t(e)].day_placing, book.list[0].events[size_t(e)].day_placing);
  }
  SeriesTable a = series_table(again, "7"), b = series_table(book.list[0], "7");
  for (size_t i = 0; i < a.rows.size(); ++i) EXPECT_EQ(a.rows[i].days, b.rows[i].days);
}

TEST(Series, StandingsFileCountsOnlyCompleteSoundEvents) {
  struct Case {
    const char* text;
    int run;
    bool complained;
  } cases[] = {
      {"", 0, false},
      {"1 2 3 4\n1 2", 1, false},                // the last event is short
      {"1 2 3 4 4 3 2 1", 2, false},             // line breaks play no part
      {"1 2 3 4\n1 2 3 4\n1 2 3 4\n1 2 3 4", 3, false},  // no more than the events
      {"1 2 3 4\n0 2 3 4", 1, true},             // a position of 0 would index before the tables
      {"1 2 3 4\n1 2 -3 4", 1, true},
      {"1 2 3 4\n1 2 3 99", 1, true},            // beyond "not placed"
      {"1 2 x 4", 0, false},
  };
  for (const Case& c : cases) {
    Series s = parsed(cup_text());
    std::string why;
    series_read_standings(s, c.text, &why);
    EXPECT_EQ(s.events_run, c.run) << c.text;
    EXPECT_EQ(!why.empty(), c.complained) << c.text;
  }
}

TEST(Series, ListReadsEverySeriesFileAndLeavesOutBadOnes) {
  TempDir dir;
  write_file(dir / "game/series/cup.series", cup_text());
  write_file(dir / "game/series/broken.series", "Broken 1 Novice 20 1\n" + event("E", "nowhere", 0, 1, 1, 1));
  write_file(dir / "game/series/readme.txt", "not a series");
  write_file(dir / "home/series/cup.series_standings", "1 2 3 4\n");
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home", dir / "game");
  SeriesBook book;
  series_list_load(book, vfs, two_tracks(), 0);
  ASSERT_EQ(book.list.size(), 1u);
  EXPECT_EQ(book.list[0].name, "Clay Cup");
  EXPECT_EQ(book.list[0].file, "series/cup.series");
  EXPECT_EQ(book.list[0].standings_file, "@series/cup.series_standings");
  EXPECT_EQ(book.list[0].events_run, 1);
  vfs_shutdown(vfs);
}

}  // namespace
