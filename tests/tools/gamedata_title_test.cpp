// The generated title picture as the title screen shows it: drawn as high
// as the window and cropped at its sides on screens narrower than 2:1, with
// the main menu over it. The wordmark keeps every letter on a 5:4 screen
// and no row of the main menu stands on it, whatever the window's shape.
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/art_fonts.h"
#include "gamedata/gd_draw.h"
#include "settings/settings.h"
#include "track/track_list.h"
#include "ui/menu.h"

namespace {

// The wordmark's letters are filled in cream, a colour nothing else in the
// picture has.
bool wordmark(const uint8_t* c) { return std::abs(c[0] - 255) <= 6 && std::abs(c[1] - 247) <= 6 && std::abs(c[2] - 230) <= 6; }

TEST(GamedataTitle, TheWordmarkIsWholeOnNarrowScreensAndClearOfTheMainMenu) {
  GdImage im = gd_title_image();
  ASSERT_EQ(im.width, 2 * im.height);
  std::vector<std::pair<int, int>> letters;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (wordmark(&im.pixels[(size_t(y) * size_t(im.width) + size_t(x)) * size_t(im.channels)]))
        letters.push_back({x, y});
  ASSERT_GT(letters.size(), 10000u) << "a wordmark large enough to be the title";
  // A 5:4 screen shows the middle 62.5% of the picture's width (4:3 a little more).
  int left = int(im.width * (1 - 0.625) / 2), right = im.width - left;
  int lo = im.width, hi = 0;
  for (auto [x, y] : letters) lo = std::min(lo, x), hi = std::max(hi, x);
  EXPECT_GE(lo, left + 6) << "with room for the letters' outline";
  EXPECT_LT(hi, right - 6);

  Settings settings;
  settings_defaults(settings);
  TrackList tracks;
  MenuState m;
  int screen = MENU_SCREEN_MAIN, cursor = 0;
  MenuContext c;
  c.screen = &screen;
  c.cursor = &cursor;
  c.settings = &settings;
  c.tracks = &tracks;
  const int sizes[][2] = {{1280, 1024}, {1024, 768}, {1280, 720}, {2048, 1024}, {1280, 900}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    c.width = size[0];
    c.height = size[1];
    MenuLayout l = menu_layout(m, c);
    // The picture on the screen: 2:1, as high as the window, centred.
    double h = std::min<double>(c.height, c.width / 2.0), w = 2 * h;
    double x0 = (c.width - w) / 2, y0 = (c.height - h) / 2, scale = h / im.height;
    int under = 0;
    for (auto [x, y] : letters) {
      double sx = x0 + (x + 0.5) * scale, sy = y0 + (y + 0.5) * scale;
      for (const MenuRowBox& b : l.rows)
        under += b.shown && sx >= b.rect.left && sx < b.rect.right && sy >= b.rect.top && sy < b.rect.bottom;
    }
    EXPECT_EQ(under, 0);
  }
}

}  // namespace
