// The generator's choices for the Bike Setup screen and its points series,
// read the way the game reads them: the image lists built over the file
// names, the series through the series reader.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "bike/bike_spec.h"
#include "gamedata/art_bikes.h"
#include "gamedata/art_choices.h"
#include "gamedata/gd_draw.h"
#include "gamedata/gd_series.h"
#include "race/series.h"
#include "track/track_list.h"
#include "ui/menu.h"

namespace {

// How many pixels of two images of one size differ.
int changed_pixels(const GdImage& a, const GdImage& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += size_t(a.channels))
    n += memcmp(&a.pixels[i], &b.pixels[i], size_t(a.channels)) != 0;
  return n;
}

TEST(GamedataChoices, EveryListOffersRepaintedImages) {
  GdPlan plan;
  ASSERT_TRUE(gd_choices_plan(plan, ""));
  std::vector<std::string> names;
  for (const GdItem& item : plan.items) names.push_back(item.name);
  std::vector<const char*> files;
  for (const std::string& n : names) files.push_back(n.c_str());
  files.push_back(nullptr);
  std::vector<MenuImage> list;
  for (const char* prefix : {"rider_body-", "rider_head-", "wheels-"}) {
    menu_image_list_build(list, files.data(), prefix);
    EXPECT_EQ(list.size(), 4u) << prefix;  // "default" and three more
  }
  // Every bike of the catalogue has liveries to choose from under its prefix.
  for (int i = 0; i < BIKE_MODELS; ++i) {
    menu_image_list_build(list, files.data(), bike_graphics_prefix(bike_catalogue()[i].name));
    ASSERT_EQ(list.size(), 3u) << bike_catalogue()[i].name;
    EXPECT_EQ(list[1].display, "team");
    EXPECT_EQ(list[2].display, "vintage");
  }

  struct Case {
    const char* what;
    GdImage base;
    std::vector<GdChoice> choices;
  } cases[] = {
      {"gear", gd_rider_gear_image(), gd_gear_choices()},
      {"helmets", gd_rider_helmet_image(), gd_helmet_choices()},
      {"wheels", gd_bike_wheels_image(), gd_wheel_choices()},
  };
  for (const Case& c : cases)
    for (const GdChoice& choice : c.choices) {
      ASSERT_EQ(choice.image.width, c.base.width) << choice.file;
      ASSERT_EQ(choice.image.height, c.base.height) << choice.file;
      // A good part of the image takes the new colours; the rest stays.
      int changed = changed_pixels(choice.image, c.base);
      EXPECT_GT(changed, c.base.width * c.base.height / 20) << choice.file;
      EXPECT_LT(changed, c.base.width * c.base.height * 9 / 10) << choice.file;
    }
  // The tyres stay black whatever colour the rims take.
  GdImage base = gd_bike_wheels_image();
  for (const GdChoice& choice : gd_wheel_choices()) {
    int x = int(gd_wheels_tyre.u0 * 128) + 2, y = int(gd_wheels_tyre.y0 * 128) + 2;
    EXPECT_EQ(memcmp(gd_image_pixel(choice.image, x, y), gd_image_pixel(base, x, y), 3), 0) << choice.file;
  }
}

TEST(GamedataChoices, RepaintKeepsShadingAndLeavesFarColoursAlone) {
  GdImage im;
  gd_image_make(im, 3, 1, 3, 0);
  const unsigned char px[9] = {204, 26, 26, 214, 36, 36, 30, 200, 30};  // red, lighter red, green
  memcpy(im.pixels.data(), px, 9);
  GdImage out = gd_repaint(im, {{{0.8, 0.1, 0.1}, {0.1, 0.1, 0.8}}});
  EXPECT_NEAR(out.pixels[0], 26, 1);
  EXPECT_NEAR(out.pixels[2], 204, 1);
  EXPECT_NEAR(out.pixels[3], 36, 1);
  EXPECT_NEAR(out.pixels[5], 214, 1);  // ten levels lighter, still
  EXPECT_EQ(out.pixels[7], 200);  // green is too far to be red
}

TEST(GamedataChoices, SeriesReadsOverTheGeneratedTracksAndTheBrokenOneIsRefused) {
  TrackList tracks;
  tracks.tracks = {{"tracks/claypit", "Clay Pit"}, {"tracks/sandhill", "Sand Hill"}};
  Series cup;
  std::string why;
  ASSERT_TRUE(series_parse(cup, gd_series_cup_text().c_str(), tracks, &why)) << why;
  EXPECT_EQ(cup.name, "Loam Cup");
  EXPECT_EQ(cup.robots.size(), 5u);
  ASSERT_EQ(cup.events.size(), 3u);
  EXPECT_EQ(series_race_days(cup), 2);  // two motos, then the final
  EXPECT_EQ(cup.events[0].day_points[0], 0);
  EXPECT_EQ(cup.events[1].day_points[0], 50);
  EXPECT_EQ(cup.events[2].track, 1);
  // Every robot is in the roster.
  for (int number : cup.robots) EXPECT_TRUE(number >= 20 && number <= 99) << number;

  Series bog;
  EXPECT_FALSE(series_parse(bog, gd_series_missing_track_text().c_str(), tracks, &why));
  EXPECT_NE(why.find("mudbog"), std::string::npos) << why;
}

}  // namespace
