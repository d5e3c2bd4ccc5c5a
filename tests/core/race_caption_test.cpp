// What the race shows at its start, through the menus and the track loader
// with the generated game data and no window: a points series event its
// title, any other race the track's name and the race's length.
#include <gtest/gtest.h>

#include <memory>

#include "core/app.h"
#include "test_util.h"

namespace {

struct RaceCaption : ::testing::Test {
  TempDir dir;
  std::unique_ptr<App> app = std::make_unique<App>();

  void SetUp() override {
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, dir / "game"));
    vfs_set_folders(app->vfs, dir / "home", dir / "game");
    vfs_file_list(app->vfs);
    settings_defaults(app->settings);
    ASSERT_GT(tracks_scan(app->tracks, app->vfs, 0), 0);
    ASSERT_TRUE(physics_world_create(app->physics));
    shape_cache_init(app->shapes, app->vfs);
    loop_init(app->loop);
    app_menu_start(*app);
    ASSERT_FALSE(app->series.list.empty());
  }
  void TearDown() override {
    physics_contacts_destroy(app->physics);
    app_race_free(*app);
    physics_world_destroy(app->physics);
    vfs_shutdown(app->vfs);
  }
  // Activates a row of a menu screen as Enter does.
  void activate(int screen, int row) {
    app->loop.menu_screen = screen;
    app->loop.menu_cursor = row;
    MenuContext c = app_menu_context(*app);
    menu_key(app->menu, c, c.keys.enter);
  }
};

TEST_F(RaceCaption, ASeriesEventShowsItsTitleAndANewRaceItsTrackAndLength) {
  app->series.selected = 0;
  const Series& series = app->series.list[0];
  ASSERT_EQ(series.events_run, 0);
  const std::string title = series.events[0].name;
  for (int row : {1, 2}) {  // "Enter Next Event", then "Practice Next Event"
    SCOPED_TRACE(row);
    if (row == 2) app->series.pending = -1;
    activate(MENU_SCREEN_SERIES_EVENT, row);
    ASSERT_TRUE(app->loader.track.loaded);
    HudRace h = app_hud(*app);
    EXPECT_TRUE(h.series);
    EXPECT_EQ(h.race_length, title);
  }
  activate(MENU_SCREEN_NEW_RACE, 1);  // "Start"
  ASSERT_TRUE(app->loader.track.loaded);
  HudRace h = app_hud(*app);
  EXPECT_FALSE(h.series);
  EXPECT_EQ(h.race_length, race_length_text(app->session.control.time_limit, app->session.control.lap_count));
}

}  // namespace
