/*
 * Carries out what the menu rows do. menu_activate looks up the row, works out which list entry it
 * stands for from the screen's page, and dispatches on the row's action. Race, time trial,
 * playback and series starts all call leave_for_race first. They then fill a TrackLoadRequest and
 * hand it to a hook in the context. The line-up array in MenuState is filled by these starts and
 * passed to the loader by pointer. Every hook is optional, and each call checks that it is set
 * before using it.
 */
#include "ui/menu_actions.h"

#include <algorithm>
#include <cmath>

#include "bike/setup.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "race/series.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "ui/menu_values.h"
#include "vfs/vfs.h"

namespace {

// The file that recording writes: a playback of it can't be recorded into it.
const char* const recording_file = "@demos/default.lrdemo";

// A race leaves the menus and the race server.
void leave_for_race(MenuContext& c) {
  // The menus close first. The disconnect only happens while a socket is open, but the net reset
  // is requested whenever its hook exists.
  menu_goto(c, MENU_SCREEN_NONE);
  if (c.socket_open && c.hooks.disconnect) c.hooks.disconnect(c.hooks.context);
  if (c.hooks.net_reset) c.hooks.net_reset(c.hooks.context);
}

// Returns false both when no loader hook is set and when the hook reports failure;
// start_series_event enters the series only on true.
bool load(MenuContext& c, const TrackLoadRequest& r) {
  return c.hooks.track_load && c.hooks.track_load(c.hooks.context, r);
}

// The selected track's folder, or "" with no tracks.
std::string track_folder(const MenuContext& c) {
  // Clamping keeps a stale selection in range: with 3 tracks and selected 7, track 2's folder is
  // used, and a negative selection picks track 0.
  if (!c.tracks || c.tracks->tracks.empty()) return "";
  int i = std::clamp(c.settings->track.selected, 0, int(c.tracks->tracks.size()) - 1);
  return c.tracks->tracks[size_t(i)].folder;
}

// Tics of a race of so many minutes: trunc(60 x minutes / tic length).
int64_t minutes_tics(double minutes) {
  // Example: 2.5 minutes is 150 seconds, divided by the tic length and truncated toward zero.
  double tics = std::trunc(60 * minutes / TIC_SECONDS);
  // NaN, infinite, zero or negative counts give 0, so no undefined conversion to int64_t happens.
  return std::isfinite(tics) && tics > 0 ? int64_t(tics) : 0;
}

void start_race(MenuState& m, MenuContext& c) {
  Settings& s = *c.settings;
  // Checking before leave_for_race means that with no tracks the menus and the connection stay as
  // they are.
  if (track_folder(c).empty()) return;
  int* lineup = m.lineup;
  std::fill(lineup, lineup + MENU_LINEUP_SLOTS, 0);
  // Only the first MENU_GATES entries come from the slot choices; the rest stay 0.
  for (int g = 0; g < MENU_GATES; ++g) lineup[g] = s.slots[g].selected;
  leave_for_race(c);
  TrackLoadRequest r;
  r.folder = track_folder(c);
  r.lineup = lineup;
  r.record_mode = s.record.selected;
  r.time_limit = minutes_tics(s.minutes.value);
  // Laps truncate toward zero, so 3.9 becomes 3; a non-finite value becomes 0.
  r.laps = std::isfinite(s.laps.value) ? int(std::trunc(s.laps.value)) : 0;
  r.robot_skill = s.skill.selected;
  // The result is not checked, so the rotation below happens whether or not the load worked.
  load(c, r);
  // The next start uses the line-up moved on by the rotation; the loader
  // kept its own copy. Entry i moves to i + rotation, wrapping both ways.
  int rotated[MENU_LINEUP_SLOTS];
  // The double modulo turns a negative rotation into a forward one: with 8 slots and rotate_lineup
  // -1, shift is ((-1 % 8) + 8) % 8 = 7.
  int shift = ((c.rotate_lineup % MENU_LINEUP_SLOTS) + MENU_LINEUP_SLOTS) % MENU_LINEUP_SLOTS;
  for (int i = 0; i < MENU_LINEUP_SLOTS; ++i) rotated[(i + shift) % MENU_LINEUP_SLOTS] = lineup[i];
  std::copy(rotated, rotated + MENU_LINEUP_SLOTS, lineup);
  for (int g = 0; g < MENU_GATES; ++g) {
    int count = int(s.slots[g].choices.size());
    // The rotated entries go back into the slot choices, clamped to each slot's range (0 when a
    // slot has no choices), so the menu shows the next line-up.
    s.slots[g].selected = std::clamp(lineup[g], 0, std::max(count - 1, 0));
  }
}

// Works like a race start, but with no line-up and a fixed 1000 laps; record mode and time limit
// keep TrackLoadRequest's initial values.
void start_time_trial(MenuContext& c) {
  if (track_folder(c).empty()) return;
  leave_for_race(c);
  TrackLoadRequest r;
  r.folder = track_folder(c);
  r.lineup = nullptr;
  r.laps = 1000;
  r.robot_skill = c.settings->skill.selected;
  load(c, r);
}

void play_demo(MenuState& m, MenuContext& c, int index) {
  // A bad index returns before leave_for_race, so the menus stay open.
  if (!c.demo_files || index < 0 || index >= int(c.demo_files->size())) return;
  Settings& s = *c.settings;
  std::string name = "@" + (*c.demo_files)[size_t(index)];
  // Any playback mode other than 1 keeps an all-zero line-up and record 0.
  bool race_against = s.playback_mode.selected == 1;
  std::fill(m.lineup, m.lineup + MENU_LINEUP_SLOTS, 0);
  int record = 0;
  if (race_against) {
    int human = 0;
    // Scanning the gates downward lets the lowest gate whose slot choice is 1 win; if there is
    // none, gate 0 gets the 1.
    for (int g = MENU_GATES - 1; g >= 0; --g)
      if (s.slots[g].selected == 1) human = g;
    m.lineup[human] = 1;
    record = s.record.selected;
    if (record && vfs_name_compare(name.c_str(), recording_file) == 0) {
      message_post("Can't record and play from same file - recording disabled");
      record = 0;
    }
  }
  leave_for_race(c);
  TrackLoadRequest r;
  r.folder = track_folder(c);
  r.lineup = m.lineup;
  r.demo = true;
  r.record_mode = record;
  r.laps = 10;
  r.robot_skill = s.skill.selected;
  // The request goes to the play_demo hook with the file name instead of through load.
  if (c.hooks.play_demo) c.hooks.play_demo(c.hooks.context, name.c_str(), r);
}

// The selected series, or none.
Series* selected_series(MenuContext& c) {
  SeriesBook* book = c.series;
  // Returns null when there is no book or the selected index is out of range.
  if (!book || book->selected < 0 || book->selected >= int(book->list.size())) return nullptr;
  return &book->list[size_t(book->selected)];
}

// Starts the selected series' next event; entered (not practised) it waits
// for its results.
void start_series_event(MenuState& m, MenuContext& c, bool practice) {
  Series* s = selected_series(c);
  // Nothing happens without a series or track list, or once every event has run (events_run equal
  // to the event count).
  if (!s || !c.tracks || s->events_run >= int(s->events.size())) return;
  // An entry (not practice) is refused while this series is the one pending its results.
  if (!practice && c.series->pending == c.series->selected) return;
  TrackLoadRequest r;
  // series_event_request fills r and m.lineup; if it fails, the menus stay open.
  if (!series_event_request(*s, *c.tracks, c.settings->record.selected, m.lineup, r)) return;
  // The track selection follows the event, so the menus show its track afterwards.
  c.settings->track.selected = s->events[size_t(s->events_run)].track;
  int index = c.series->selected;
  leave_for_race(c);
  // Only a successful load of a real entry calls series_enter.
  if (load(c, r) && !practice) series_enter(*c.series, index);
}

void connect_row(MenuState& m, MenuContext& c) {
  Settings& s = *c.settings;
  // While connected, the row disconnects and stays in the menus.
  if (c.socket_open) {
    if (c.hooks.disconnect) c.hooks.disconnect(c.hooks.context);
    return;
  }
  // The name goes to the front of the history unless it is already there.
  const std::string& name = s.server_name.text;
  // Example: history [a, b, c] and name d give [d, a, b], and the last entry is dropped. Name a
  // leaves the history unchanged. The comparison uses the whole name, but only its first 126
  // characters are stored.
  if (!name.empty() && name != s.server_history[0]) {
    for (int i = SETTINGS_HISTORY - 1; i > 0; --i) s.server_history[i] = s.server_history[i - 1];
    s.server_history[0] = name.substr(0, 126);
    m.server_browse = -1;
  }
  if (!c.hooks.connect) {
    message_post("Can't connect: this build has no race server client");
    return;
  }
  c.hooks.connect(c.hooks.context);
  // The menus close only once the connect hook has been called.
  menu_goto(c, MENU_SCREEN_NONE);
}

void page(MenuState& m, MenuContext& c, int screen, int step) {
  int pages = menu_list_pages(m, c, screen);
  // The choice list keeps its page in m.list_page, while other screens keep theirs in m.pages
  // indexed by screen.
  int& p = screen == MENU_SCREEN_CHOICE_LIST ? m.list_page : m.pages[screen];
  // Going back stops at page 0. Going forward stops at the last page, and an empty list resets the
  // page to 0.
  if (step < 0)
    p = std::clamp(p - 1, 0, pages - 1);
  else
    p = menu_list_count(m, c, screen) == 0 ? 0 : std::min(p + 1, pages - 1);
}

// The choice list's entry: back where the list was opened, and the choice
// takes the entry (the bike only when it is another one).
void list_pick(MenuState& m, MenuContext& c, int index) {
  const MenuRow* opener = menu_row(m.list_screen, m.list_row);
  // The return screen is restored before any check, so even an invalid pick closes the list.
  menu_goto(c, m.list_return);
  MenuChoiceView v;
  if (!opener || !menu_choice_read(m, c, *opener, v) || index < 0 || index >= int(v.texts.size())) return;
  // Picking the bike that is already chosen does nothing, so its graphics list and texture choice
  // are not reset.
  if ((opener->flags & MENU_ROW_BIKE) && index == v.selected) return;
  menu_choice_write(m, c, *opener, index);
  if (opener->flags & MENU_ROW_BIKE) menu_bike_changed(m, c);
}

}  // namespace

// Writes through the context's pointers, so the screen and cursor are stored outside MenuContext.
void menu_goto(MenuContext& c, int screen) {
  *c.screen = screen;
  *c.cursor = 0;
}

void menu_open_list(MenuState& m, MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  m.list_screen = screen;
  m.list_row = row;
  // Cancelling or picking returns to the screen the list was opened from.
  m.list_return = screen;
  m.list_page = 0;
  // A missing row or one without a list title gives an empty title.
  m.list_title = r && r->list_title ? r->list_title : "";
  menu_goto(c, MENU_SCREEN_CHOICE_LIST);
}

void menu_bike_changed(MenuState& m, MenuContext& c) {
  Setup& setup = c.settings->setup;
  menu_image_lists_build(m, c.files, setup);
  int k = setup_key_index("bike_texture");
  // The key is looked up by name; if it is unknown or past the setup's texts, nothing is reset.
  if (k >= 0 && size_t(k) < setup.texts.size()) setup.texts[size_t(k)] = "default";
  m.rider_info_changed = true;
}

void menu_activate(MenuState& m, MenuContext& c, int screen, int row) {
  const MenuRow* r = menu_row(screen, row);
  if (!r) return;
  // Example: on page 2 with 10 entries per page, row 5 and a first list row of 3 give entry 2·10 +
  // 5 − 3 = 22. Rows above the list give negatives, which the helpers reject.
  int entry = menu_list_page(m, screen) * MENU_PAGE_ENTRIES + row - menu_list_first_row(screen);
  switch (r->action) {
    case MENU_ACT_GOTO: menu_goto(c, r->arg); break;
    case MENU_ACT_START_RACE: start_race(m, c); break;
    case MENU_ACT_TIME_TRIAL: start_time_trial(c); break;
    case MENU_ACT_PLAY_DEMO: play_demo(m, c, entry); break;
    case MENU_ACT_SERIES_OPEN:
      // Only a valid entry selects a series and opens its event screen.
      if (c.series && entry >= 0 && entry < int(c.series->list.size())) {
        c.series->selected = entry;
        menu_goto(c, MENU_SCREEN_SERIES_EVENT);
      }
      break;
    case MENU_ACT_SERIES_ENTER: start_series_event(m, c, false); break;
    case MENU_ACT_SERIES_PRACTICE: start_series_event(m, c, true); break;
    case MENU_ACT_SERIES_RESET:
      if (Series* s = selected_series(c)) series_reset_points(*s);
      break;
    case MENU_ACT_PRESET: settings_apply_preset(*c.settings, r->arg); break;
    case MENU_ACT_SWITCH_MODE:
      if (c.hooks.video_mode) c.hooks.video_mode(c.hooks.context, c.settings->video_mode.selected);
      break;
    case MENU_ACT_CONNECT: connect_row(m, c); break;
    case MENU_ACT_RESTART:
      // The restart is requested only with a socket open, but the menus close either way.
      if (c.socket_open && c.hooks.restart) c.hooks.restart(c.hooks.context);
      menu_goto(c, MENU_SCREEN_NONE);
      break;
    case MENU_ACT_PREV_PAGE: page(m, c, screen, -1); break;
    case MENU_ACT_NEXT_PAGE: page(m, c, screen, +1); break;
    case MENU_ACT_LIST_CANCEL: menu_goto(c, m.list_return); break;
    case MENU_ACT_LIST_PICK: list_pick(m, c, entry); break;
    default: break;
  }
}

void menu_setup_guard(MenuState& m, MenuContext& c) {
  // Does nothing unless the viewed bike is local. At a speed of 0.125 or less, the setup is
  // applied through the hook. Above that it is refused.
  if (!c.viewed_local) return;
  if (c.viewed_speed <= 0.125) {
    if (c.hooks.setup_apply) c.hooks.setup_apply(c.hooks.context);
    return;
  }
  // The message is posted only for a refusal within 10 clock units of the previous one. For
  // example, refusals at 3 and 8 post at 8, and each refusal moves setup_refused.
  if (c.clock - m.setup_refused < 10) message_post("Settings not applied.  Mechanic can't keep up error.");
  m.setup_refused = c.clock;
}
