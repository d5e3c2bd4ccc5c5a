// The menus without a window: keys, the pointer over the laid-out rows, the
// choice list's pages, the starts through a recording stand-in for the
// track loader, the setup change guard and the image lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/setup.h"
#include "platform/messages.h"
#include "race/series.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "ui/menu.h"

namespace {

const uint32_t UP = 0x1148, DOWN = 0x1150, LEFT = 0x114B, RIGHT = 0x114D, ENTER = 0x101C, CLICK = 0x2000;

// A track load as the menus asked for it, with the line-up copied.
struct LoadCall {
  TrackLoadRequest request;
  std::vector<int> lineup;  // empty for none
  std::string demo;         // the demo named, for a playback
};

struct Fixture {
  Settings settings;
  TrackList tracks;
  SeriesBook series;
  std::vector<std::string> demo_names, demo_files;
  MenuState m;
  MenuContext c;
  int screen = MENU_SCREEN_MAIN, cursor = 0;
  bool quit = false;
  std::vector<LoadCall> loads;
  int applied = 0, disconnects = 0, resets = 0;
  std::vector<ControlBinding*> captures;
  std::vector<std::string> posted;

  Fixture() {
    settings_defaults(settings);
    for (int i = 0; i < 25; ++i) {
      char folder[32], name[32];
      snprintf(folder, sizeof folder, "tracks/t%02d", i);
      snprintf(name, sizeof name, "Track %02d", i);
      tracks.tracks.push_back({folder, name});
      settings.track.choices.push_back(folder);
    }
    c.screen = &screen;
    c.cursor = &cursor;
    c.settings = &settings;
    c.tracks = &tracks;
    c.series = &series;
    c.demo_names = &demo_names;
    c.demo_files = &demo_files;
    c.quit = &quit;
    c.width = 800;
    c.height = 600;
    c.hooks.context = this;
    c.hooks.track_load = [](void* f, const TrackLoadRequest& r) {
      static_cast<Fixture*>(f)->record(r, "");
      return true;
    };
    c.hooks.play_demo = [](void* f, const char* name, TrackLoadRequest& r) {
      static_cast<Fixture*>(f)->record(r, name);
      return true;
    };
    c.hooks.disconnect = [](void* f) { ++static_cast<Fixture*>(f)->disconnects; };
    c.hooks.net_reset = [](void* f) { ++static_cast<Fixture*>(f)->resets; };
    c.hooks.setup_apply = [](void* f) { ++static_cast<Fixture*>(f)->applied; };
    c.hooks.capture_start = [](void* f, ControlBinding* b) { static_cast<Fixture*>(f)->captures.push_back(b); };
    message_set_sink([](void* f, const char* text) { static_cast<Fixture*>(f)->posted.push_back(text); }, this);
  }
  ~Fixture() { message_set_sink(nullptr, nullptr); }

  void record(const TrackLoadRequest& r, const std::string& demo) {
    LoadCall call{r, {}, demo};
    if (r.lineup) call.lineup.assign(r.lineup, r.lineup + 160);
    call.request.lineup = nullptr;
    loads.push_back(call);
  }
  void open(int s, int row = 0) {
    screen = s;
    cursor = row;
  }
  void key(uint32_t code) { menu_key(m, c, code); }
  void type(const char* text) {
    for (const char* p = text; *p; ++p) key(uint32_t((unsigned char)*p));
  }
  // The pointer at the middle of a row, or at x pixels along it.
  void point_at(int row, int x = -1) {
    MenuLayout l = menu_layout(m, c);
    const MenuRect& r = l.rows[size_t(row)].rect;
    c.pointer_x = x >= 0 ? x : (r.left + r.right) / 2;
    c.pointer_y = (r.top + r.bottom) / 2;
  }
  const MenuRowBox& box(int row) {
    static MenuLayout l;
    l = menu_layout(m, c);
    return l.rows[size_t(row)];
  }
  std::string value(int row) { return menu_row_value(m, c, screen, row); }
  double setup(const char* key) { return setup_number(settings.setup, key); }
};

TEST(Menu, ScreensHaveTheirRows) {
  const int rows[MENU_SCREENS] = {9, 47, 23, 24, 23, 4, 5, 25, 21, 16, 21, 18, 14, 4};
  for (int s = 0; s < MENU_SCREENS; ++s) EXPECT_EQ(menu_screen_table(s).rows.size(), size_t(rows[s])) << s;
  Fixture f;
  f.open(MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(menu_row_label(f.m, f.c, 1, 7), "Gate 1");
  EXPECT_EQ(menu_row_label(f.m, f.c, 1, 46), "Gate 40");
  EXPECT_EQ(menu_row_label(f.m, f.c, 1, 2), "Track");
  EXPECT_EQ(f.value(2), "Track 00");  // the tracks' names, not their folders
  EXPECT_EQ(menu_row_label(f.m, f.c, MENU_SCREEN_CONTROLS, 1), "Throttle");
  EXPECT_EQ(menu_row_label(f.m, f.c, MENU_SCREEN_CONTROLS, 20), "Screenshot");
  EXPECT_EQ(menu_row_label(f.m, f.c, MENU_SCREEN_SUSPENSION, 6), "Fork Preload");
  EXPECT_EQ(menu_row_label(f.m, f.c, MENU_SCREEN_ADVANCED_GRAPHICS, 13), "Enable Reflections");
}

TEST(Menu, CursorStopsAtTheEndsAndTheKeyReachesTheRow) {
  Fixture f;
  f.open(MENU_SCREEN_MAIN);
  f.key(UP);
  EXPECT_EQ(f.cursor, 0);
  for (int i = 0; i < 20; ++i) f.key(DOWN);
  EXPECT_EQ(f.cursor, 8);
  EXPECT_EQ(f.screen, MENU_SCREEN_MAIN);  // "down" does not press "Quit"
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_QUIT);
  EXPECT_EQ(f.cursor, 0);
  EXPECT_FALSE(f.quit);
  f.key('x');
  EXPECT_TRUE(f.quit);

  // A slider on the last row does not move on "down".
  f.open(MENU_SCREEN_GRAPHICS, 17);
  double before = f.settings.comp_volume.value;
  f.key(DOWN);
  EXPECT_EQ(f.cursor, 17);
  EXPECT_EQ(f.settings.comp_volume.value, before);
  // "Laps" at 50 with "right" stays 50; "left" steps down.
  f.open(MENU_SCREEN_NEW_RACE, 6);
  f.settings.laps.value = 50;
  f.key(RIGHT);
  EXPECT_EQ(f.settings.laps.value, 50);
  f.key(LEFT);
  EXPECT_EQ(f.settings.laps.value, 49);
}

TEST(Menu, TypeAheadSearchesTheBikes) {
  Fixture f;
  setup_read(f.settings.setup, "bike", "cr125");
  f.open(MENU_SCREEN_BIKE_SETUP, 3);
  f.type("y");
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz125");  // the first bike from cr125 on holding "y"
  f.type("z");
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz125");
  EXPECT_EQ(f.m.search, "yz");
  EXPECT_EQ(f.value(3), "\033[31myz\033[0m125");  // the match shown in red
  f.type("q");                                     // nothing holds "yzq": the "q" is dropped
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz125");
  EXPECT_EQ(f.m.search, "yz");
  f.key(9);  // tab: the next bike holding "yz"
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz250f(2007)");
  setup_read(f.settings.setup, "bike", "yz450f(2018)");
  f.key(9);  // past the last yz450f, on to the 50s, then round to the start
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "rs50yz");
  f.key(9);
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz125");
  EXPECT_TRUE(f.m.rider_info_changed);  // a new bike marks the rider info
  f.key(8);                             // backspace clears the search
  EXPECT_EQ(f.m.search, "");
  f.type("YZ2");                        // any case
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz250f(2007)");
  // Another choice row starts its own search.
  f.open(MENU_SCREEN_BIKE_SETUP, 15);
  f.type("e");
  EXPECT_EQ(f.m.search, "e");
  EXPECT_STREQ(setup_choice(f.settings.setup, "arcade"), "Yes");
  f.key(RIGHT);  // a step clears the search and wraps
  EXPECT_STREQ(setup_choice(f.settings.setup, "arcade"), "No");
  EXPECT_EQ(f.m.search, "");
}

TEST(Menu, TextRowsInsertOrTypeOver) {
  Fixture f;
  f.open(MENU_SCREEN_BIKE_SETUP, 5);  // "Number" holds "999", cursor at 0
  f.type("1");
  EXPECT_EQ(setup_text(f.settings.setup, "number"), "199");
  f.type("23");
  EXPECT_EQ(setup_text(f.settings.setup, "number"), "123");
  f.type("4");  // full: no room past the third character
  EXPECT_EQ(setup_text(f.settings.setup, "number"), "123");
  EXPECT_EQ(menu_text_cursor(f.m, f.c, 7, 5), 3);
  f.open(MENU_SCREEN_BIKE_SETUP, 4);  // "Name" inserts, from the end of the name
  EXPECT_EQ(menu_text_cursor(f.m, f.c, 7, 4), 13);
  f.type(" Jr");
  EXPECT_EQ(setup_text(f.settings.setup, "name"), "Joe Motocross Jr");
  for (int i = 0; i < 16; ++i) f.key(LEFT);
  f.type("X");
  EXPECT_EQ(setup_text(f.settings.setup, "name"), "XJoe Motocross Jr");
  f.key(RIGHT);
  f.key(8);
  EXPECT_EQ(setup_text(f.settings.setup, "name"), "Xoe Motocross Jr");
  f.key(0x2000 + 1);  // a code above 255 types nothing
  EXPECT_EQ(setup_text(f.settings.setup, "name"), "Xoe Motocross Jr");
  EXPECT_TRUE(f.m.rider_info_changed);
  // "Server" inserts from the end too: backspace takes its last characters.
  f.settings.server_name.text = "race.example";
  f.open(MENU_SCREEN_MULTIPLAYER, 3);
  for (int i = 0; i < 7; ++i) f.key(8);
  f.type("org");
  EXPECT_EQ(f.settings.server_name.text, "race.org");
}

TEST(Menu, SliderFollowsAClickOrADragOnItsBar) {
  Fixture f;
  f.open(MENU_SCREEN_NEW_RACE, 6);  // "Laps" 0..50 in 1s
  const MenuRowBox b = f.box(6);
  ASSERT_LT(b.bar_left, b.bar_right);
  struct Case {
    int x;
    double laps;
  } cases[] = {
      {b.bar_left, 0},
      {b.bar_right + 10, 50},  // past the end, within 15 pixels: the maximum
      {b.bar_left - 14, 0},
      {(b.bar_left + b.bar_right) / 2, std::floor(50.0 * ((b.bar_left + b.bar_right) / 2 - b.bar_left) /
                                                  (b.bar_right - b.bar_left) + 0.5)},
  };
  for (const Case& c : cases) {
    f.settings.laps.value = 25;
    f.point_at(6, c.x);
    f.key(CLICK);
    EXPECT_EQ(f.settings.laps.value, c.laps) << c.x;
  }
  // Too far left of the bar, or on another row: nothing.
  f.settings.laps.value = 25;
  f.point_at(6, b.bar_left - 20);
  f.key(CLICK);
  EXPECT_EQ(f.settings.laps.value, 25);
  f.point_at(5, b.bar_left);
  f.key(CLICK);
  EXPECT_EQ(f.settings.laps.value, 25);
  // A drag moves it; the character 16 (Ctrl+P) typed on the row never does.
  f.point_at(6, b.bar_right);
  f.key(16);
  EXPECT_EQ(f.settings.laps.value, 25);
  menu_drag(f.m, f.c);
  EXPECT_EQ(f.settings.laps.value, 50);
  // A drag on a choice row changes nothing.
  f.open(MENU_SCREEN_NEW_RACE, 3);
  f.point_at(3);
  menu_drag(f.m, f.c);
  EXPECT_EQ(f.settings.record.selected, 0);
}

TEST(Menu, PointerFindsTheRowUnderIt) {
  Fixture f;
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1280, 600}, std::pair{640, 1000}}) {
    f.c.width = w;
    f.c.height = h;
    f.open(MENU_SCREEN_NEW_RACE);
    MenuLayout l = menu_layout(f.m, f.c);
    // The 4:3 area is centred; a unit is 1/32 of its height.
    float area_h = std::min(float(h), w * 0.75f);
    EXPECT_FLOAT_EQ(l.unit, area_h / 32);
    for (int row : {0, 6, 7, 26, 27, 46}) {
      f.point_at(row);
      EXPECT_EQ(menu_hit_test(f.m, f.c), row) << w << "x" << h << " row " << row;
      const MenuRect& r = l.rows[size_t(row)].rect;
      EXPECT_GE(r.left, 0);
      EXPECT_LE(r.right, w);
      EXPECT_LE(r.bottom, h);
    }
    // On a row's edge is not inside it.
    f.c.pointer_x = l.rows[0].rect.left;
    f.c.pointer_y = (l.rows[0].rect.top + l.rows[0].rect.bottom) / 2;
    EXPECT_EQ(menu_hit_test(f.m, f.c), -1);
  }
  // Binding rows keep their rectangles in the settings.
  f.open(MENU_SCREEN_CONTROLS);
  MenuLayout l = menu_layout(f.m, f.c);
  EXPECT_EQ(f.settings.bindings[0].rect[1], l.rows[1].rect.top);
}

TEST(Menu, ChoiceListPagesAndReturns) {
  Fixture f;
  f.open(MENU_SCREEN_NEW_RACE, 2);
  f.key(ENTER);  // the track row opens the list
  EXPECT_EQ(f.screen, MENU_SCREEN_CHOICE_LIST);
  EXPECT_EQ(menu_title(f.m, f.c), "Choose Track");
  EXPECT_EQ(menu_row_label(f.m, f.c, 2, 2), "Track 00");
  // Page 1 of 25 entries shows 5; "down" from the fifth lands on "Next Page",
  // which keeps page 1 there.
  f.open(MENU_SCREEN_CHOICE_LIST, 22);
  f.key(ENTER);
  EXPECT_EQ(f.m.list_page, 1);
  EXPECT_EQ(menu_row_label(f.m, f.c, 2, 2), "Track 20");
  EXPECT_EQ(menu_row_label(f.m, f.c, 2, 7), "");
  f.cursor = 6;
  f.key(DOWN);
  EXPECT_EQ(f.cursor, 22);
  f.key(UP);
  EXPECT_EQ(f.cursor, 6);
  f.open(MENU_SCREEN_CHOICE_LIST, 22);
  f.key(ENTER);
  EXPECT_EQ(f.m.list_page, 1);
  // An empty entry has no rectangle to point at.
  f.point_at(3);
  EXPECT_EQ(menu_hit_test(f.m, f.c), 3);
  EXPECT_FALSE(f.box(10).shown);
  // Picking the third entry of page 1 selects track 22 and goes back.
  f.open(MENU_SCREEN_CHOICE_LIST, 4);
  f.key(' ');
  EXPECT_EQ(f.screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(f.cursor, 0);
  EXPECT_EQ(f.settings.track.selected, 22);
  // "Prev Page" twice stays on page 0; Cancel changes nothing.
  f.open(MENU_SCREEN_NEW_RACE, 2);
  f.key(ENTER);
  f.open(MENU_SCREEN_CHOICE_LIST, 1);
  f.key(ENTER);
  f.key(ENTER);
  EXPECT_EQ(f.m.list_page, 0);
  f.open(MENU_SCREEN_CHOICE_LIST, 0);
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_NEW_RACE);
  EXPECT_EQ(f.settings.track.selected, 22);
}

TEST(Menu, SeriesListHidesItsPageButtonsAtTheEnds) {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.series.list.push_back(Series{});
  f.open(MENU_SCREEN_SERIES, 0);
  f.key(DOWN);  // over the hidden "Prev Page" to the first series
  EXPECT_EQ(f.cursor, 2);
  f.key(DOWN);
  f.key(DOWN);
  f.key(DOWN);  // nothing below the third: "Next Page" is hidden on the only page
  EXPECT_EQ(f.cursor, 4);
  f.key(UP);
  f.key(UP);
  f.key(UP);
  EXPECT_EQ(f.cursor, 0);
}

TEST(Menu, NewRaceStartsWithTheGatesAndRotatesThem) {
  Fixture f;
  f.settings.minutes.value = 2.5;
  f.settings.laps.value = 3.9;
  f.settings.record.selected = 1;
  f.settings.skill.selected = 2;
  f.settings.track.selected = 4;
  f.c.socket_open = true;
  f.open(MENU_SCREEN_NEW_RACE, 1);
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_NONE);
  ASSERT_EQ(f.loads.size(), 1u);
  const LoadCall& call = f.loads[0];
  EXPECT_EQ(call.request.folder, "tracks/t04");
  EXPECT_FALSE(call.request.demo);
  EXPECT_EQ(call.request.record_mode, 1);
  EXPECT_EQ(call.request.time_limit, 19200);  // trunc(60 x 2.5 x 128)
  EXPECT_EQ(call.request.laps, 3);
  EXPECT_EQ(call.request.robot_skill, 2);
  EXPECT_EQ(f.disconnects, 1);
  EXPECT_EQ(f.resets, 1);
  // Defaults: robots at gates 18, 19, 21, 22, 23 and the human at 20.
  ASSERT_EQ(call.lineup.size(), 160u);
  EXPECT_EQ(call.lineup[17], 2);
  EXPECT_EQ(call.lineup[19], 1);
  EXPECT_EQ(call.lineup[0], 0);
  EXPECT_EQ(call.lineup[40], 0);

  // Each start with a rotation of 1 moves every gate one up; gate 40's
  // choice leaves the forty, gate 1 becomes empty.
  struct Case {
    int rotation;
    int human;  // gate index of the human after one start
  } cases[] = {{1, 20}, {0, 19}, {-1, 18}, {161, 20}, {-161, 18}};
  for (const Case& c : cases) {
    Fixture g;
    g.c.rotate_lineup = c.rotation;
    g.settings.slots[39].selected = 3;
    g.open(MENU_SCREEN_NEW_RACE, 1);
    g.key(ENTER);
    EXPECT_EQ(g.settings.slots[c.human].selected, 1) << c.rotation;
    if (c.rotation == 1) {
      EXPECT_EQ(g.settings.slots[0].selected, 0);
      EXPECT_EQ(g.m.lineup[40], 3);  // gate 40's choice, no longer shown
      g.open(MENU_SCREEN_NEW_RACE, 1);
      g.key(ENTER);
      EXPECT_EQ(g.loads[1].lineup[20], 1);  // the next start rides the rotated line-up
    }
    if (c.rotation == -1) {
      EXPECT_EQ(g.settings.slots[38].selected, 3);  // wraps the other way
    }
  }
}

TEST(Menu, TimeTrialAndPlaybackStarts) {
  Fixture f;
  f.settings.skill.selected = 1;
  f.open(MENU_SCREEN_TIME_TRIAL, 1);
  f.key(ENTER);
  ASSERT_EQ(f.loads.size(), 1u);
  EXPECT_TRUE(f.loads[0].lineup.empty());  // no line-up: the time trial
  EXPECT_EQ(f.loads[0].request.laps, 1000);
  EXPECT_EQ(f.loads[0].request.time_limit, 0);
  EXPECT_EQ(f.loads[0].request.record_mode, 0);
  EXPECT_EQ(f.loads[0].request.robot_skill, 1);
  EXPECT_EQ(f.disconnects, 0);  // no socket open
  EXPECT_EQ(f.resets, 1);

  f.demo_names = {"default", "clay"};
  f.demo_files = {"demos/default.lrdemo", "demos/clay.lrdemo"};
  f.settings.record.selected = 1;
  f.open(MENU_SCREEN_PLAYBACK, 3);
  f.key(ENTER);  // "Playback Only": nobody rides, nothing is recorded
  ASSERT_EQ(f.loads.size(), 2u);
  EXPECT_EQ(f.loads[1].demo, "@demos/default.lrdemo");
  EXPECT_TRUE(f.loads[1].request.demo);
  EXPECT_EQ(f.loads[1].request.laps, 10);
  EXPECT_EQ(f.loads[1].request.record_mode, 0);
  for (int v : f.loads[1].lineup) EXPECT_EQ(v, 0);

  f.settings.playback_mode.selected = 1;  // "Race Against": the first human gate
  f.open(MENU_SCREEN_PLAYBACK, 4);
  f.key(ENTER);
  EXPECT_EQ(f.loads[2].lineup[19], 1);
  EXPECT_EQ(f.loads[2].request.record_mode, 1);
  EXPECT_TRUE(f.posted.empty());
  f.open(MENU_SCREEN_PLAYBACK, 3);  // the recording's own file is never recorded into
  f.key(ENTER);
  EXPECT_EQ(f.loads[3].request.record_mode, 0);
  ASSERT_EQ(f.posted.size(), 1u);
  EXPECT_EQ(f.posted[0], "Can't record and play from same file - recording disabled");
}

TEST(Menu, SeriesEventsStartThroughTheLoader) {
  Fixture f;
  Series s;
  s.name = "Cup";
  s.robots = {20, 31, 42};
  s.skill = 1;
  s.events.resize(2);
  for (SeriesEvent& e : s.events) {
    e.track = 7;
    e.minutes = 1;
    e.laps = 2;
    e.positions.assign(4, 3);
    e.day_placing.assign(4, 3);
  }
  f.series.list.push_back(s);
  f.open(MENU_SCREEN_SERIES, 2);
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_SERIES_EVENT);
  EXPECT_EQ(menu_title(f.m, f.c), "Cup");
  f.cursor = 2;  // practice: not pending
  f.key(ENTER);
  ASSERT_EQ(f.loads.size(), 1u);
  EXPECT_EQ(f.series.pending, -1);
  EXPECT_EQ(f.loads[0].request.folder, "tracks/t07");
  EXPECT_EQ(f.loads[0].request.time_limit, 7680);
  EXPECT_EQ(f.loads[0].request.robot_skill, 1);
  EXPECT_EQ(f.loads[0].lineup[3], 1);
  EXPECT_EQ(f.settings.track.selected, 7);
  f.open(MENU_SCREEN_SERIES_EVENT, 1);
  f.key(ENTER);  // entered: pending until its results
  EXPECT_EQ(f.loads.size(), 2u);
  EXPECT_EQ(f.series.pending, 0);
  f.open(MENU_SCREEN_SERIES_EVENT, 1);
  f.key(ENTER);  // already pending: nothing
  EXPECT_EQ(f.loads.size(), 2u);
  EXPECT_EQ(f.screen, MENU_SCREEN_SERIES_EVENT);
  f.series.list[0].events_run = 2;
  f.series.pending = -1;
  f.key(ENTER);  // no events left: nothing
  EXPECT_EQ(f.loads.size(), 2u);
  f.cursor = 3;
  f.key(ENTER);  // "Reset Points"
  EXPECT_EQ(f.series.list[0].events_run, 0);
}

TEST(Menu, SetupChangeGuard) {
  Fixture f;
  f.c.viewed_local = true;
  f.c.viewed_speed = 30;
  f.c.clock = 100;
  f.open(MENU_SCREEN_SUSPENSION, 6);  // "Fork Preload"
  f.key(RIGHT);
  EXPECT_EQ(f.setup("fork_preload_adjustment"), 51);  // the setting changes
  EXPECT_EQ(f.applied, 0);                            // the bike does not
  EXPECT_TRUE(f.posted.empty());
  f.c.clock = 109;
  f.key(RIGHT);  // again within 10 s: the mechanic can't keep up
  ASSERT_EQ(f.posted.size(), 1u);
  EXPECT_EQ(f.posted[0], "Settings not applied.  Mechanic can't keep up error.");
  f.c.clock = 125;
  f.key(RIGHT);  // 16 s after the last refusal: quietly refused
  EXPECT_EQ(f.posted.size(), 1u);
  f.c.viewed_speed = 0.1;  // stopped: any setup row applies everything
  f.open(MENU_SCREEN_BIKE_SETUP, 11);
  f.key(LEFT);
  EXPECT_EQ(f.applied, 1);
  f.c.viewed_local = false;  // watching another rider: only the setting changes
  f.key(LEFT);
  EXPECT_EQ(f.applied, 1);
  // Rows without the guard never apply.
  f.c.viewed_local = true;
  f.open(MENU_SCREEN_BIKE_SETUP, 23);
  f.key(RIGHT);
  EXPECT_EQ(f.applied, 1);
}

TEST(Menu, StabilityRecomputesTheAdvancedValuesOnAWholeNumber) {
  Fixture f;
  f.open(MENU_SCREEN_BIKE_SETUP, 10);
  f.key(LEFT);
  f.key(LEFT);  // 100 -> 98
  ::Setup expected;
  setup_defaults(expected);
  setup_apply_stability(expected, 98);
  EXPECT_EQ(f.setup("restricted_lock"), setup_number(expected, "restricted_lock"));
  f.key('*');
  EXPECT_EQ(f.screen, MENU_SCREEN_STABILITY);
}

TEST(Menu, BindingRowsCaptureAKey) {
  Fixture f;
  f.open(MENU_SCREEN_CONTROLS, 1);
  EXPECT_EQ(f.value(1), "x");
  f.key(ENTER);
  ASSERT_EQ(f.captures.size(), 1u);
  EXPECT_EQ(f.captures[0], &f.settings.bindings[0]);
  f.c.capturing = &f.settings.bindings[0];
  EXPECT_EQ(f.value(1), "<<PRESS A KEY>>");
  f.c.capturing = nullptr;
  ControlBinding& b = f.settings.bindings[1];
  binding_parse(b, "(0.1,-0.9)XInputGamepad0 axis 1");
  EXPECT_EQ(f.value(2), "XInputGamepad0 axis 1 (Negative)");
  binding_parse(b, "");
  EXPECT_EQ(f.value(2), "None");
  f.open(MENU_SCREEN_CONTROLS, 3);
  f.point_at(3);
  f.key(CLICK);
  ASSERT_EQ(f.captures.size(), 2u);
  EXPECT_EQ(f.captures[1], &f.settings.bindings[2]);
}

TEST(Menu, ImageListsAndTheBikeChoice) {
  const char* files[] = {"rider_body-red.png",
                         "gear/rider_body-blue.png.scram",
                         "rider_body-red_norm.png",
                         "rider_body-red_spec.png.scram",
                         "rider_body-notes.txt",
                         "rider_head-gold.png",
                         "wheels-black.png",
                         "crf250v2018-team.png",
                         "yz250fv2014-blue.png",
                         "yz250fv2014-white.png",
                         "my_rider_body-x.png",
                         nullptr};
  std::vector<MenuImage> gear;
  menu_image_list_build(gear, files, "rider_body-");
  ASSERT_EQ(gear.size(), 3u);
  EXPECT_EQ(gear[0].display, "default");
  EXPECT_EQ(gear[0].image, "");
  EXPECT_EQ(gear[1].display, "red");
  EXPECT_EQ(gear[1].image, "@rider_body-red.png");
  EXPECT_EQ(gear[2].display, "blue");
  EXPECT_EQ(gear[2].image, "@gear/rider_body-blue.png");

  Fixture f;
  f.c.files = files;
  setup_read(f.settings.setup, "bike", "yz250f(2017)");
  menu_image_lists_build(f.m, files, f.settings.setup);
  ASSERT_EQ(f.m.images[MENU_IMAGES_BIKE].size(), 3u);  // the bike's own graphics prefix
  EXPECT_EQ(f.m.images[MENU_IMAGES_WHEELS].size(), 2u);
  // Choose the second bike graphics through the list.
  f.open(MENU_SCREEN_BIKE_SETUP, 8);
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_CHOICE_LIST);
  EXPECT_EQ(menu_title(f.m, f.c), "Choose Bike Graphics");
  EXPECT_TRUE(f.m.rider_info_changed);
  f.cursor = 4;
  f.key(ENTER);
  EXPECT_EQ(setup_text(f.settings.setup, "bike_texture"), "white");
  EXPECT_EQ(menu_image_name(f.m, f.settings.setup, MENU_IMAGES_BIKE), "@yz250fv2014-white.png");
  // The same bike again keeps them.
  f.m.rider_info_changed = false;
  f.open(MENU_SCREEN_BIKE_SETUP, 3);
  f.key(ENTER);
  EXPECT_EQ(menu_title(f.m, f.c), "Choose Bike");
  f.open(MENU_SCREEN_CHOICE_LIST, 22);  // yz250f(2017) is on page 2
  f.key(ENTER);
  f.key(ENTER);
  f.cursor = 2 + 9;
  f.key(ENTER);
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "yz250f(2017)");
  EXPECT_EQ(setup_text(f.settings.setup, "bike_texture"), "white");
  EXPECT_FALSE(f.m.rider_info_changed);
  // Another bike: its own list, "default" chosen.
  f.open(MENU_SCREEN_BIKE_SETUP, 3);
  f.key(ENTER);
  f.cursor = 2 + 7;  // crf250(2018)
  f.key(ENTER);
  EXPECT_STREQ(setup_choice(f.settings.setup, "bike"), "crf250(2018)");
  EXPECT_EQ(setup_text(f.settings.setup, "bike_texture"), "default");
  EXPECT_EQ(f.m.images[MENU_IMAGES_BIKE].size(), 2u);
  EXPECT_TRUE(f.m.rider_info_changed);
}

TEST(Menu, ServerRowBrowsesTheHistory) {
  Fixture f;
  f.settings.server_name.text = "a.example";
  f.settings.server_history[0] = "a.example";
  f.settings.server_history[1] = "b.example";
  f.open(MENU_SCREEN_MULTIPLAYER, 3);
  const uint32_t PGUP = 0x1149, PGDN = 0x1151;
  f.key(PGUP);  // entry 0 is the text already: on to entry 1
  EXPECT_EQ(f.settings.server_name.text, "b.example");
  f.key(PGUP);  // entry 2 is empty: stays
  EXPECT_EQ(f.settings.server_name.text, "b.example");
  f.key(PGDN);
  EXPECT_EQ(f.settings.server_name.text, "a.example");
  f.key(PGDN);
  f.key(PGDN);
  EXPECT_EQ(f.settings.server_name.text, "a.example");
  // Without a race server client, Connect says so and stays.
  f.settings.server_name.text = "c.example";
  f.open(MENU_SCREEN_MULTIPLAYER, 1);
  f.key(ENTER);
  EXPECT_EQ(f.screen, MENU_SCREEN_MULTIPLAYER);
  EXPECT_EQ(f.settings.server_history[0], "c.example");
  EXPECT_EQ(f.settings.server_history[2], "b.example");
  EXPECT_EQ(f.posted.size(), 1u);
}

}  // namespace
