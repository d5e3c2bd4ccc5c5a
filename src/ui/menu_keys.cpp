// Keys and the pointer in the menus: the cursor moves over the rows, and
// the row under it takes the key by its kind: buttons act, choices step or
// search by typing, sliders step or follow a click, texts are edited,
// binding rows start a capture.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "bike/setup.h"
#include "ui/menu.h"
#include "ui/menu_actions.h"
#include "ui/menu_values.h"

namespace {

bool is_enter(const MenuContext& c, uint32_t code) { return code == c.keys.enter || code == c.keys.keypad_enter; }

// A typed character the type-ahead takes: a blank or a printable character.
bool is_printable(uint32_t code) { return (code >= 32 && code < 127) || (code >= 160 && code < 256); }

// Whether the pointer is strictly inside the row as laid out for the window.
bool pointer_inside(const MenuContext& c, const MenuLayout& layout, int row) {
  if (row < 0 || row >= int(layout.rows.size()) || !layout.rows[size_t(row)].shown) return false;
  const MenuRect& r = layout.rows[size_t(row)].rect;
  return c.pointer_x > r.left && c.pointer_x < r.right && c.pointer_y > r.top && c.pointer_y < r.bottom;
}

bool clicked_inside(const MenuState& m, const MenuContext& c, uint32_t code, int row) {
  return code == c.click && pointer_inside(c, menu_layout(m, c), row);
}

// The type-ahead search of a choice: the selected entry moves to the first
// entry, from itself on, that holds the search text; a character that
// matches nothing is taken back.
bool choice_key(MenuState& m, MenuContext& c, int row, uint32_t code, MenuChoiceView& v) {
  int count = int(v.texts.size());
  if (m.search_owner != v.id) {
    m.search.clear();
    m.search_owner = v.id;
  }
  if (count == 0) return false;
  int start = std::clamp(v.selected, 0, count - 1);
  int sel = start;
  if (code == 8) {
    m.search.clear();
  } else if (code == 9) {
    sel = (sel + 1) % count;
    for (int i = 0; i < count && !menu_contains(v.texts[size_t(sel)], m.search); ++i) sel = (sel + 1) % count;
  } else if (is_printable(code)) {
    if (m.search.size() >= MENU_SEARCH_MAX) return false;
    m.search.push_back(char(code));
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
      int at = (start + i) % count;
      if (menu_contains(v.texts[size_t(at)], m.search)) {
        sel = at;
        found = true;
      }
    }
    if (!found) {
      m.search.pop_back();
      sel = start;
    }
  } else if (is_enter(c, code) || code == c.keys.right || clicked_inside(m, c, code, row)) {
    sel = (sel + 1) % count;
    m.search.clear();
  } else if (code == c.keys.left) {
    sel = (sel + count - 1) % count;
    m.search.clear();
  } else {
    return false;
  }
  v.selected = sel;
  return true;
}

// A slider takes "left" and "right" as one step, and a click or a drag
// inside its row near its bar as the value under the pointer.
bool slider_key(const MenuState& m, MenuContext& c, int row, uint32_t code, bool drag, MenuSliderView& v) {
  double value = v.value;
  if (!drag && code == c.keys.left) {
    value -= v.step;
  } else if (!drag && code == c.keys.right) {
    value += v.step;
  } else if (drag || code == c.click) {
    MenuLayout layout = menu_layout(m, c);
    if (!pointer_inside(c, layout, row)) return false;
    const MenuRowBox& box = layout.rows[size_t(row)];
    int x = c.pointer_x;
    if (x < box.bar_left - 15 || x > box.bar_right + 15 || box.bar_right <= box.bar_left || !(v.step > 0))
      return false;
    double along = double(x - box.bar_left) / double(box.bar_right - box.bar_left);
    value = std::floor((v.max - v.min) * along / v.step + 0.5) * v.step + v.min;
  } else {
    return false;
  }
  v.value = std::clamp(value, v.min, v.max);
  return true;
}

// The server row's page up and page down walk the server history.
void server_browse(MenuState& m, MenuContext& c, uint32_t code, std::string& text, int& cursor) {
  const std::string* history = c.settings->server_history;
  if (code == c.keys.page_up) {
    if (m.server_browse >= SETTINGS_HISTORY - 1) return;
    int next = m.server_browse + 1;
    if (next == 0 && history[0] == text) next = 1;
    if (next >= SETTINGS_HISTORY || history[next].empty()) return;
    m.server_browse = next;
    text = history[next];
  } else if (code == c.keys.page_down) {
    if (m.server_browse < 0) return;
    if (m.server_browse == 0) {
      m.server_browse = -1;
      return;
    }
    text = history[--m.server_browse];
  } else {
    return;
  }
  cursor = std::min(cursor, int(text.size()));
}

void text_key(MenuState& m, MenuContext& c, int screen, int row, const MenuRow& r, uint32_t code) {
  TextField field;
  if (!menu_text_read(c, r, field.text, field.max_length)) return;
  int& cursor = m.text_cursor[screen][row];
  cursor = menu_text_cursor(m, c, screen, row);
  m.text_cursor_set[screen][row] = true;
  if (r.flags & MENU_ROW_SERVER) server_browse(m, c, code, field.text, cursor);
  field.cursor = cursor;
  field.insert = !(r.flags & MENU_ROW_OVERWRITE);
  text_field_key(field, code, c.keys);
  cursor = field.cursor;
  menu_text_write(c, r, field.text);
}

// One key (or the drag) for the row under the cursor.
void row_key(MenuState& m, MenuContext& c, int screen, int row, uint32_t code, bool drag) {
  const MenuRow& r = *menu_row(screen, row);
  // Only a slider follows the pointer.
  if (drag && r.widget != MENU_SLIDER) return;
  bool moved = !drag && (code == c.keys.up || code == c.keys.down);
  switch (r.widget) {
    case MENU_BUTTON:
    case MENU_ENTRY:
      if (is_enter(c, code) || code == ' ' || clicked_inside(m, c, code, row)) menu_activate(m, c, screen, row);
      return;
    case MENU_CHOICE: {
      if ((r.flags & MENU_ROW_OPENS_LIST) && (is_enter(c, code) || code == c.click)) {
        menu_open_list(m, c, screen, row);
        break;
      }
      MenuChoiceView v;
      if (!menu_choice_read(m, c, r, v)) return;
      int before = v.selected;
      if (choice_key(m, c, row, code, v)) menu_choice_write(m, c, r, v.selected);
      if ((r.flags & MENU_ROW_BIKE) && v.selected != before) menu_bike_changed(m, c);
      break;
    }
    case MENU_SLIDER: {
      if (!drag && (r.flags & MENU_ROW_STABILITY) && code == '*') {
        menu_goto(c, MENU_SCREEN_STABILITY);
        return;
      }
      MenuSliderView v;
      if (!menu_slider_read(c, r, v)) return;
      double before = v.value;
      if (slider_key(m, c, row, code, drag, v)) menu_slider_write(c, r, v.value);
      if ((r.flags & MENU_ROW_STABILITY) && std::floor(before) != std::floor(v.value))
        setup_apply_stability(c.settings->setup, v.value);
      break;
    }
    case MENU_TEXT:
      text_key(m, c, screen, row, r, code);
      break;
    case MENU_BINDING: {
      ControlBinding* b = menu_binding(c, r);
      if (b && (is_enter(c, code) || clicked_inside(m, c, code, row)) && c.hooks.capture_start)
        c.hooks.capture_start(c.hooks.context, b);
      break;
    }
  }
  if (moved) return;
  if (r.flags & MENU_ROW_MARK) m.rider_info_changed = true;
  if (r.flags & MENU_ROW_GUARD) menu_setup_guard(m, c);
  MenuSliderView sv;
  if ((r.flags & MENU_ROW_ROOST) && c.hooks.roost_density && menu_slider_read(c, r, sv))
    c.hooks.roost_density(c.hooks.context, sv.value);
  MenuChoiceView cv;
  if ((r.flags & MENU_ROW_REFLECTIONS) && c.hooks.reflections && menu_choice_read(m, c, r, cv))
    c.hooks.reflections(c.hooks.context, cv.selected);
}

// "down" and "up" on a paged screen step over empty entries and hidden
// page buttons; with nothing to land on the cursor stays.
int paged_move(const MenuState& m, const MenuContext& c, int screen, int cursor, int step) {
  int rows = int(menu_screen_table(screen).rows.size());
  for (int at = cursor + step; at >= 0 && at < rows; at += step)
    if (!menu_row_skipped(m, c, screen, at)) return at;
  return cursor;
}

}  // namespace

void menu_key(MenuState& m, MenuContext& c, uint32_t code) {
  int screen = *c.screen;
  if (screen == MENU_SCREEN_QUIT) {
    if (c.quit) *c.quit = true;
    return;
  }
  const MenuScreen& table = menu_screen_table(screen);
  int rows = int(table.rows.size());
  if (rows == 0) return;
  int& cursor = *c.cursor;
  cursor = std::clamp(cursor, 0, rows - 1);
  if (code == c.keys.down || code == c.keys.up) {
    int step = code == c.keys.down ? 1 : -1;
    cursor = table.paged ? paged_move(m, c, screen, cursor, step) : std::clamp(cursor + step, 0, rows - 1);
  }
  row_key(m, c, screen, cursor, code, false);
}

void menu_drag(MenuState& m, MenuContext& c) {
  int screen = *c.screen;
  const MenuScreen& table = menu_screen_table(screen);
  if (*c.cursor < 0 || *c.cursor >= int(table.rows.size())) return;
  row_key(m, c, screen, *c.cursor, 0, true);
}

int menu_hit_test(const MenuState& m, const MenuContext& c) {
  MenuLayout layout = menu_layout(m, c);
  for (int i = 0; i < int(layout.rows.size()); ++i)
    if (pointer_inside(c, layout, i)) return i;
  return -1;
}
