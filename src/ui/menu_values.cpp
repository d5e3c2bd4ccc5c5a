/*
 * Moves values between menu rows and the settings they show. Each row's source picks where its
 * value lives: a `Settings` member reached through a pointer-to-member, a gate slot, the track
 * list, a setup entry found by key, an image list held in `MenuState`, or a control binding. The
 * read functions fill a view (`MenuChoiceView`, `MenuSliderView`) or a text copy. The key handlers
 * change that copy, and the write functions store it back, checking the range again themselves.
 * The paged-list helpers at the end count a list's entries, name one entry, count the pages and
 * decide which rows of a paged screen are hidden.
 */
#include "ui/menu_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "bike/setup.h"
#include "race/series.h"
#include "track/track_list.h"

namespace {

// A row without a key gets -1. Any index is still checked by `setup_ready` before it is used.
int setup_index(const MenuRow& row) { return row.key ? setup_key_index(row.key) : -1; }

// Every kind of setup row uses the same index into both `numbers` and `texts`, so both vectors
// must reach `k`.
bool setup_ready(const Setup& s, int k) {
  return k >= 0 && size_t(k) < s.numbers.size() && size_t(k) < s.texts.size();
}

}  // namespace

const MenuRow* menu_row(int screen, int row) {
  const MenuScreen& s = menu_screen_table(screen);
  return row >= 0 && row < int(s.rows.size()) ? &s.rows[size_t(row)] : nullptr;
}

// Case-insensitive substring test, so "TRA" matches "Track 1". An empty part matches any text.
// Each byte is cast to unsigned char before `tolower`, because a negative value there is undefined
// behaviour.
bool menu_contains(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  auto lower = [](char a, char b) { return tolower((unsigned char)a) == tolower((unsigned char)b); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), lower) != text.end();
}

// `out` is reset first, so a false return leaves an empty view. `id` is the address of the stored
// value, and `choice_key` compares it with `m.search_owner` to tell whether the type-ahead text
// belongs to this row.
bool menu_choice_read(const MenuState& m, const MenuContext& c, const MenuRow& row, MenuChoiceView& out) {
  Settings& s = *c.settings;
  out = MenuChoiceView{};
  switch (row.source) {
    case MENU_SOURCE_CHOICE:
    case MENU_SOURCE_GATE: {
      // The gate number is clamped, so an arg below 0 or past the last slot uses the first or the
      // last slot.
      ChoiceSetting& setting = row.source == MENU_SOURCE_GATE ? s.slots[std::clamp(row.arg, 0, SETTINGS_SLOTS - 1)]
                                                              : s.*(row.choice);
      out.texts = setting.choices;
      out.selected = setting.selected;
      out.id = &setting;
      return true;
    }
    case MENU_SOURCE_TRACK:
      // The setting keeps folder names; the player reads the tracks' names.
      if (c.tracks)
        for (const TrackInfo& t : c.tracks->tracks) out.texts.push_back(t.display_name);
      // Without a track list `texts` stays empty, and `choice_key` then returns false without
      // moving anything.
      out.selected = s.track.selected;
      out.id = &s.track;
      return true;
    case MENU_SOURCE_SETUP: {
      int k = setup_index(row);
      if (!setup_ready(s.setup, k) || setup_keys()[size_t(k)].kind != SETUP_CHOICE) return false;
      for (const char* text : setup_keys()[size_t(k)].choices) out.texts.push_back(text);
      // A setup choice is kept among the setup numbers, so the number is truncated to an index
      // here and the index is written back as a number.
      out.selected = int(s.setup.numbers[size_t(k)]);
      out.id = &s.setup.numbers[size_t(k)];
      return true;
    }
    case MENU_SOURCE_IMAGES: {
      int k = setup_index(row);
      if (!setup_ready(s.setup, k) || row.arg < 0 || row.arg >= MENU_IMAGE_LISTS) return false;
      const std::string& chosen = s.setup.texts[size_t(k)];
      // `selected` keeps its reset value when no image's display name equals the stored text.
      for (const MenuImage& image : m.images[row.arg]) {
        if (image.display == chosen) out.selected = int(out.texts.size());
        out.texts.push_back(image.display);
      }
      out.id = &s.setup.texts[size_t(k)];
      return true;
    }
    default:
      return false;
  }
}

// An index outside the setting's own range is ignored, so a bad index leaves the setting as it
// was.
void menu_choice_write(MenuState& m, MenuContext& c, const MenuRow& row, int index) {
  Settings& s = *c.settings;
  switch (row.source) {
    case MENU_SOURCE_CHOICE:
    case MENU_SOURCE_GATE: {
      ChoiceSetting& setting = row.source == MENU_SOURCE_GATE ? s.slots[std::clamp(row.arg, 0, SETTINGS_SLOTS - 1)]
                                                              : s.*(row.choice);
      if (index >= 0 && index < int(setting.choices.size())) setting.selected = index;
      break;
    }
    case MENU_SOURCE_TRACK:
      if (c.tracks && index >= 0 && index < int(c.tracks->tracks.size())) s.track.selected = index;
      break;
    case MENU_SOURCE_SETUP: {
      int k = setup_index(row);
      if (setup_ready(s.setup, k) && index >= 0 && index < int(setup_keys()[size_t(k)].choices.size()))
        s.setup.numbers[size_t(k)] = index;
      break;
    }
    case MENU_SOURCE_IMAGES: {
      int k = setup_index(row);
      if (setup_ready(s.setup, k) && row.arg >= 0 && row.arg < MENU_IMAGE_LISTS && index >= 0 &&
          index < int(m.images[row.arg].size()))
        s.setup.texts[size_t(k)] = m.images[row.arg][size_t(index)].display;
      break;
    }
    default:
      break;
  }
}

// Settings sliders give their own value, step and range. A setup row is a slider only when its key
// is a `SETUP_NUMBER`, and the step and range then come from the key table.
bool menu_slider_read(const MenuContext& c, const MenuRow& row, MenuSliderView& out) {
  Settings& s = *c.settings;
  if (row.source == MENU_SOURCE_SLIDER) {
    const SliderSetting& sl = s.*(row.slider);
    out = MenuSliderView{sl.value, sl.step, sl.min, sl.max};
    return true;
  }
  int k = setup_index(row);
  if (row.source != MENU_SOURCE_SETUP || !setup_ready(s.setup, k)) return false;
  const SetupKey& key = setup_keys()[size_t(k)];
  if (key.kind != SETUP_NUMBER) return false;
  out = MenuSliderView{s.setup.numbers[size_t(k)], key.step, key.min, key.max};
  return true;
}

void menu_slider_write(MenuContext& c, const MenuRow& row, double value) {
  Settings& s = *c.settings;
  // Non-finite values are dropped. Any finite value is clamped to the setting's range before it is
  // stored.
  if (!std::isfinite(value)) return;
  if (row.source == MENU_SOURCE_SLIDER) {
    SliderSetting& sl = s.*(row.slider);
    sl.value = std::clamp(value, sl.min, sl.max);
    return;
  }
  int k = setup_index(row);
  if (row.source != MENU_SOURCE_SETUP || !setup_ready(s.setup, k)) return;
  const SetupKey& key = setup_keys()[size_t(k)];
  s.setup.numbers[size_t(k)] = std::clamp(value, key.min, key.max);
}

bool menu_text_read(const MenuContext& c, const MenuRow& row, std::string& text, int& max_length) {
  Settings& s = *c.settings;
  if (row.source == MENU_SOURCE_TEXT) {
    const TextSetting& t = s.*(row.text);
    text = t.text;
    max_length = t.max_length;
    return true;
  }
  int k = setup_index(row);
  if (row.source != MENU_SOURCE_SETUP || !setup_ready(s.setup, k) || setup_keys()[size_t(k)].kind != SETUP_TEXT)
    return false;
  text = s.setup.texts[size_t(k)];
  max_length = setup_keys()[size_t(k)].max_length;
  return true;
}

void menu_text_write(MenuContext& c, const MenuRow& row, const std::string& text) {
  Settings& s = *c.settings;
  if (row.source == MENU_SOURCE_TEXT) {
    TextSetting& t = s.*(row.text);
    // The text is cut to the maximum length, and a negative maximum counts as 0, which leaves an
    // empty string.
    t.text = text.substr(0, size_t(std::max(t.max_length, 0)));
    return;
  }
  int k = setup_index(row);
  if (row.source == MENU_SOURCE_SETUP && setup_ready(s.setup, k))
    s.setup.texts[size_t(k)] = text.substr(0, size_t(std::max(setup_keys()[size_t(k)].max_length, 0)));
}

ControlBinding* menu_binding(const MenuContext& c, const MenuRow& row) {
  // Gives null for rows that are not bindings or whose binding number is out of range. Callers
  // such as `row_key` check for this.
  if (row.source != MENU_SOURCE_BINDING || row.arg < 0 || row.arg >= SETTINGS_BINDINGS) return nullptr;
  return &c.settings->bindings[row.arg];
}

// Playback has Back, the mode choice and Prev Page ahead of its entries, so they start at row 3.
// Other paged screens start at row 2.
int menu_list_first_row(int screen) { return screen == MENU_SCREEN_PLAYBACK ? 3 : 2; }

int menu_list_count(const MenuState& m, const MenuContext& c, int screen) {
  switch (screen) {
    case MENU_SCREEN_CHOICE_LIST: {
      // The choice list counts the texts of the row that opened it, read again on every call, so
      // the count follows the setting as it is now.
      const MenuRow* opener = menu_row(m.list_screen, m.list_row);
      MenuChoiceView view;
      return opener && menu_choice_read(m, c, *opener, view) ? int(view.texts.size()) : 0;
    }
    case MENU_SCREEN_PLAYBACK: return c.demo_names ? int(c.demo_names->size()) : 0;
    case MENU_SCREEN_SERIES: return c.series ? int(c.series->list.size()) : 0;
    default: return 0;
  }
}

std::string menu_list_entry(const MenuState& m, const MenuContext& c, int screen, int index) {
  // The bounds check runs first, and it also makes sure the opener row exists before it is
  // dereferenced below.
  if (index < 0 || index >= menu_list_count(m, c, screen)) return "";
  switch (screen) {
    case MENU_SCREEN_CHOICE_LIST: {
      MenuChoiceView view;
      menu_choice_read(m, c, *menu_row(m.list_screen, m.list_row), view);
      return view.texts[size_t(index)];
    }
    case MENU_SCREEN_PLAYBACK: return (*c.demo_names)[size_t(index)];
    case MENU_SCREEN_SERIES: return c.series->list[size_t(index)].name;
    default: return "";
  }
}

int menu_list_pages(const MenuState& m, const MenuContext& c, int screen) {
  int count = menu_list_count(m, c, screen);
  // Rounds up and never goes below one page. With an empty list the result is 1, and one entry
  // past a full page gives 2.
  return std::max(1, (count + MENU_PAGE_ENTRIES - 1) / MENU_PAGE_ENTRIES);
}

int menu_list_page(const MenuState& m, int screen) {
  if (screen == MENU_SCREEN_CHOICE_LIST) return m.list_page;
  return screen >= 0 && screen < MENU_SCREENS ? m.pages[screen] : 0;
}

// Rows outside the table count as skipped, and rows on unpaged screens never do. Entry rows past
// the end of the list are skipped. Prev Page and Next Page are hidden on the first and last page
// only on the series screen.
bool menu_row_skipped(const MenuState& m, const MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  if (!r) return true;
  if (!menu_screen_table(screen).paged) return false;
  int page = menu_list_page(m, screen);
  if (r->widget == MENU_ENTRY) {
    int index = page * MENU_PAGE_ENTRIES + row - menu_list_first_row(screen);
    return index >= menu_list_count(m, c, screen);
  }
  if (screen == MENU_SCREEN_SERIES) {
    if (r->action == MENU_ACT_PREV_PAGE) return page == 0;
    if (r->action == MENU_ACT_NEXT_PAGE) return page >= menu_list_pages(m, c, screen) - 1;
  }
  return false;
}

std::vector<std::vector<std::string>> menu_net_table(const MenuContext& c) {
  std::vector<std::vector<std::string>> lines;
  // Gives no lines when not net racing. Otherwise it gives a header line and then one line per
  // rider, with the columns in the same order.
  if (!c.net_racing) return lines;
  lines.push_back({"Slot", "Ping", "No.", "Bike", "Name"});
  for (const MenuNetRider& r : c.net_riders)
    lines.push_back({std::to_string(r.slot), std::to_string(r.ping_ms), r.number, r.bike, r.name});
  return lines;
}
