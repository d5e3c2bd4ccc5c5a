// The layout pass: the rows of a screen placed on a grid whose 4:3 area
// (centred in the window) is 32 units high, one unit a text line; the title
// at the top left, the first row two units below it and a row every
// 1 + 3 x 0.125 units. Also the texts a row shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/series.h"
#include "ui/menu.h"
#include "ui/menu_values.h"

namespace {

constexpr float BORDER = 0.125f;                // box border, units
constexpr float PITCH = 1 + 3 * BORDER;         // from one row to the next
constexpr float FIRST_ROW = 2.5f;               // top of the first row (the title's at 0.5)
constexpr float LEFT = 1;                       // left margin
constexpr float CHAR_UNITS = 0.6f;              // a digit's width, roughly, for sizing value boxes

// Where one row goes: a column's left, the row's place in the column, its
// width, and the width of a setting's label box.
struct Place {
  float x;
  int line;
  float w;
  int column;
  float label;
};

// Rows 0..6 on the left, the forty gates in two columns of twenty.
Place new_race(int row) {
  if (row < 7) return {LEFT, row, 14.5f, 0, 6};
  int g = row - 7;
  return {g < 20 ? 16.25f : 29.5f, g % 20, 12.75f, g < 20 ? 1 : 2, 4.5f};
}

// A paged list: its buttons on the left, the entries on the right.
Place paged(int screen, int row) {
  int first = menu_list_first_row(screen);
  int last = first + MENU_PAGE_ENTRIES;  // "Next Page"
  float left_w = screen == MENU_SCREEN_PLAYBACK ? 15.5f : 12.5f;
  if (row >= first && row < last) return {LEFT + left_w + 1, row - first, 40.5f - left_w, 1, 0};
  return {LEFT, row < first ? row : first, left_w, 0, 7};
}

Place place(int screen, int row) {
  switch (screen) {
    case MENU_SCREEN_MAIN: return {LEFT, row, 15, 0, 0};
    case MENU_SCREEN_NEW_RACE: return new_race(row);
    case MENU_SCREEN_CHOICE_LIST:
    case MENU_SCREEN_PLAYBACK:
    case MENU_SCREEN_SERIES: return paged(screen, row);
    case MENU_SCREEN_SERIES_EVENT: return {LEFT, row, 16, 0, 0};
    case MENU_SCREEN_TIME_TRIAL: return {LEFT, row, 24, 0, 12};
    case MENU_SCREEN_BIKE_SETUP: return row < 13 ? Place{LEFT, row, 20, 0, 9} : Place{21.75f, row - 13, 20, 1, 10};
    case MENU_SCREEN_SUSPENSION: return {LEFT, row, 29, 0, 17};
    case MENU_SCREEN_STABILITY: return {LEFT, row, 26, 0, 11};
    case MENU_SCREEN_CONTROLS: return {LEFT, row, 22, 0, 9};
    case MENU_SCREEN_GRAPHICS: return {LEFT, row, 24, 0, 11};
    case MENU_SCREEN_ADVANCED_GRAPHICS: return {LEFT, row, 25, 0, 12};
    case MENU_SCREEN_MULTIPLAYER: return {LEFT, row, 26, 0, 6};
    default: return {LEFT, row, 24, 0, 10};
  }
}

int px(float v) { return int(std::lround(v)); }

}  // namespace

void menu_area(int width, int height, float& x0, float& y0, float& unit) {
  float w = float(std::max(width, 1)), h = float(std::max(height, 1));
  // The 4:3 area: the window's full height when it is wider than 4:3, its
  // full width otherwise.
  float area_w = w, area_h = h;
  if (w * 3 > h * 4)
    area_w = h * 4 / 3;
  else
    area_h = w * 3 / 4;
  x0 = (w - area_w) / 2;
  y0 = (h - area_h) / 2;
  unit = area_h / float(MENU_GRID_UNITS);
}

MenuLayout menu_layout(const MenuState& m, const MenuContext& c) {
  MenuLayout out;
  int screen = *c.screen;
  menu_area(c.width, c.height, out.x0, out.y0, out.unit);
  const MenuScreen& table = menu_screen_table(screen);
  out.rows.resize(table.rows.size());
  for (int i = 0; i < int(table.rows.size()); ++i) {
    MenuRowBox& box = out.rows[size_t(i)];
    Place p = place(screen, i);
    box.x = p.x;
    box.y = FIRST_ROW + p.line * PITCH;
    box.w = p.w;
    box.column = p.column;
    box.label_w = p.label;
    out.below = std::max(out.below, box.y + 1 + BORDER);
    out.right = std::max(out.right, box.x + box.w + BORDER);
    if (menu_row_skipped(m, c, screen, i)) continue;
    box.shown = true;
    auto X = [&](float u) { return px(out.x0 + u * out.unit); };
    auto Y = [&](float u) { return px(out.y0 + u * out.unit); };
    box.rect = MenuRect{X(box.x - BORDER), Y(box.y - BORDER), X(box.x + box.w + BORDER), Y(box.y + 1 + BORDER)};
    const MenuRow& r = table.rows[size_t(i)];
    if (r.widget == MENU_SLIDER) {
      // Label, then the value in a box as wide as "%.2f" of max(maximum, 1000), then the bar.
      MenuSliderView v;
      menu_slider_read(c, r, v);
      char widest[64];
      snprintf(widest, sizeof widest, "%.2f", std::max(v.max, 1000.0));
      box.value_w = float(strlen(widest)) * CHAR_UNITS + 0.5f;
      box.bar_left = X(box.x + box.label_w + box.value_w + 0.5f);
      // Short of the row's end: a click a little past the bar, still inside
      // the row, reaches the maximum.
      box.bar_right = X(box.x + box.w - 0.75f);
    }
    if (r.widget == MENU_BINDING) {
      if (ControlBinding* b = menu_binding(c, r)) {
        b->rect[0] = box.rect.left;
        b->rect[1] = box.rect.top;
        b->rect[2] = box.rect.right;
        b->rect[3] = box.rect.bottom;
      }
    }
  }
  return out;
}

std::string menu_title(const MenuState& m, const MenuContext& c) {
  int screen = *c.screen;
  if (screen == MENU_SCREEN_CHOICE_LIST) return m.list_title;
  if (screen == MENU_SCREEN_SERIES_EVENT && c.series && c.series->selected >= 0 &&
      c.series->selected < int(c.series->list.size()))
    return c.series->list[size_t(c.series->selected)].name;
  return menu_screen_table(screen).title;
}

std::string menu_row_label(const MenuState& m, const MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  if (!r) return "";
  if (r->widget == MENU_ENTRY)
    return menu_list_entry(m, c, screen,
                           menu_list_page(m, screen) * MENU_PAGE_ENTRIES + row - menu_list_first_row(screen));
  if (r->action == MENU_ACT_CONNECT) return c.socket_open ? "Disconnect" : "Connect";
  if (r->label) return r->label;
  const Settings& s = *c.settings;
  switch (r->source) {
    case MENU_SOURCE_CHOICE: return (s.*(r->choice)).label;
    case MENU_SOURCE_GATE: return s.slots[std::clamp(r->arg, 0, SETTINGS_SLOTS - 1)].label;
    case MENU_SOURCE_TRACK: return s.track.label;
    case MENU_SOURCE_SLIDER: return (s.*(r->slider)).label;
    case MENU_SOURCE_TEXT: return (s.*(r->text)).label;
    case MENU_SOURCE_BINDING: return menu_binding(c, *r)->label;
    default: return "";
  }
}

std::string menu_row_value(const MenuState& m, const MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  if (!r) return "";
  char text[2048];
  switch (r->widget) {
    case MENU_CHOICE: {
      MenuChoiceView v;
      if (!menu_choice_read(m, c, *r, v) || v.selected < 0 || v.selected >= int(v.texts.size())) return "";
      const std::string& shown = v.texts[size_t(v.selected)];
      if (m.search_owner != v.id || m.search.empty()) return shown;
      // The part the type-ahead matched, in red.
      for (size_t at = 0; at + m.search.size() <= shown.size(); ++at)
        if (menu_contains(shown.substr(at, m.search.size()), m.search))
          return shown.substr(0, at) + "\033[31m" + shown.substr(at, m.search.size()) + "\033[0m" +
                 shown.substr(at + m.search.size());
      return shown;
    }
    case MENU_SLIDER: {
      MenuSliderView v;
      if (!menu_slider_read(c, *r, v)) return "";
      snprintf(text, sizeof text, "%.2f", v.value);
      return text;
    }
    case MENU_TEXT: {
      std::string t;
      int max_length;
      return menu_text_read(c, *r, t, max_length) ? t : "";
    }
    case MENU_BINDING: {
      const ControlBinding* b = menu_binding(c, *r);
      if (!b) return "";
      if (c.capturing == b) return "<<PRESS A KEY>>";
      if (b->key_name) {
        snprintf(text, sizeof text, "%.1023s", b->key_name);
      } else if (b->axis_name) {
        snprintf(text, sizeof text, "%.1000s %s", b->axis_name, b->high < 0 ? "(Negative)" : "(Positive)");
      } else {
        return "None";
      }
      return text;
    }
    default:
      return "";
  }
}

double menu_slider_fill(const MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  MenuSliderView v;
  if (!r || r->widget != MENU_SLIDER || !menu_slider_read(c, *r, v)) return -1;
  if (!(v.max > v.min)) return 0;
  return std::clamp((v.value - v.min) / (v.max - v.min), 0.0, 1.0);
}

int menu_text_cursor(const MenuState& m, const MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  std::string t;
  int max_length;
  if (!r || r->widget != MENU_TEXT || !menu_text_read(c, *r, t, max_length)) return -1;
  if (!m.text_cursor_set[screen][row]) return r->flags & MENU_ROW_OVERWRITE ? 0 : int(t.size());
  return std::clamp(m.text_cursor[screen][row], 0, int(t.size()));
}
