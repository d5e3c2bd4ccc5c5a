// The screens as data: each a table of rows with their widget, label,
// setting, action and what follows a change.
#include "ui/menu.h"

namespace {

// Fields not set here keep `MenuRow`'s defaults. `row_key` runs the action on enter, space or a
// click inside the row.
MenuRow button(const char* label, int action, int arg = 0, int flags = 0) {
  MenuRow r;
  r.widget = MENU_BUTTON;
  r.label = label;
  r.action = action;
  r.arg = arg;
  r.flags = flags;
  return r;
}
// A button whose action is `MENU_ACT_GOTO`, with the target screen carried in `arg`.
MenuRow go(const char* label, int screen, int flags = 0) { return button(label, MENU_ACT_GOTO, screen, flags); }

// Reads and writes the setting through the pointer-to-member. No label is set here, so
// `menu_row_label` falls back to the setting's own label.
MenuRow choice(ChoiceSetting Settings::*setting, int flags = 0) {
  MenuRow r;
  r.widget = MENU_CHOICE;
  r.source = MENU_SOURCE_CHOICE;
  r.choice = setting;
  r.flags = flags;
  return r;
}
MenuRow slider(SliderSetting Settings::*setting, int flags = 0) {
  MenuRow r;
  r.widget = MENU_SLIDER;
  r.source = MENU_SOURCE_SLIDER;
  r.slider = setting;
  r.flags = flags;
  return r;
}
// Enter or a click opens the track list, titled by `list_title`. Other keys step or type-ahead
// through the tracks' display names.
MenuRow track_row() {
  MenuRow r;
  r.widget = MENU_CHOICE;
  r.source = MENU_SOURCE_TRACK;
  r.flags = MENU_ROW_OPENS_LIST;
  r.list_title = "Choose Track";
  return r;
}
// The key string is turned into an index by `setup_key_index` on every read. A key that doesn't
// resolve, or whose kind doesn't match the widget, makes the reads fail, and `row_key` then leaves
// the row alone.
MenuRow setup_row(int widget, const char* label, const char* key, int flags) {
  MenuRow r;
  r.widget = widget;
  r.label = label;
  r.source = MENU_SOURCE_SETUP;
  r.key = key;
  r.flags = flags;
  return r;
}
// The default `MENU_ROW_GUARD` makes `row_key` call `menu_setup_guard` after each key other than
// up or down. Passing explicit flags replaces the default, and 0 drops the guard.
MenuRow setup_slider(const char* label, const char* key, int flags = MENU_ROW_GUARD) {
  return setup_row(MENU_SLIDER, label, key, flags);
}
MenuRow setup_choice(const char* label, const char* key, int flags = MENU_ROW_GUARD) {
  return setup_row(MENU_CHOICE, label, key, flags);
}
// A choice over `m.images[list]`, stored by display text. `MENU_ROW_MARK` sets
// `rider_info_changed` after a key, and `MENU_ROW_OPENS_LIST` sends enter and clicks to the list
// screen.
MenuRow images(const char* label, int list, const char* key, const char* title) {
  MenuRow r = setup_row(MENU_CHOICE, label, key, MENU_ROW_MARK | MENU_ROW_OPENS_LIST);
  r.source = MENU_SOURCE_IMAGES;
  r.arg = list;
  r.list_title = title;
  return r;
}
// The label is the list entry at `page * MENU_PAGE_ENTRIES + row - first row`. Rows past the
// list's end are skipped.
MenuRow entry(int action) {
  MenuRow r;
  r.widget = MENU_ENTRY;
  r.action = action;
  return r;
}

// A paged list's rows: its entries, then "Next Page".
void page_rows(std::vector<MenuRow>& rows, int action) {
  // `menu_layout`'s `paged` places the entries from `menu_list_first_row` onward and Next Page
  // right after them, so these rows must directly follow the screen's leading rows.
  for (int i = 0; i < MENU_PAGE_ENTRIES; ++i) rows.push_back(entry(action));
  rows.push_back(button("Next Page", MENU_ACT_NEXT_PAGE));
}

std::vector<MenuScreen> build_screens() {
  // Screens not filled below, such as the quit screen, keep no rows. `menu_key` handles quit
  // before looking at the table and returns on a screen with no rows.
  std::vector<MenuScreen> s(MENU_SCREENS);
  const int wide = MENU_ROW_WIDE;

  // The main screen sets no title here.
  s[MENU_SCREEN_MAIN].rows = {
      go("New Race", MENU_SCREEN_NEW_RACE, wide),         go("Playback Race", MENU_SCREEN_PLAYBACK, wide),
      go("Points Series", MENU_SCREEN_SERIES, wide),      go("Time Trial", MENU_SCREEN_TIME_TRIAL, wide),
      go("Multiplayer", MENU_SCREEN_MULTIPLAYER, wide),   go("Bike Setup", MENU_SCREEN_BIKE_SETUP, wide),
      go("Graphics/Sound Setup", MENU_SCREEN_GRAPHICS, wide), go("Customize Controls", MENU_SCREEN_CONTROLS, wide),
      go("Quit", MENU_SCREEN_QUIT, wide),
  };

  MenuScreen& race = s[MENU_SCREEN_NEW_RACE];
  race.title = "New Race";
  // The layout puts rows 0 to 6 in the left column by their index. Adding or reordering rows here
  // moves them in the layout too.
  race.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN), button("Start", MENU_ACT_START_RACE), track_row(),
               choice(&Settings::record),                  choice(&Settings::skill),
               slider(&Settings::minutes),                 slider(&Settings::laps)};
  // One gate row per slot, with the slot number in `arg`. `new_race` lays them out as two columns
  // of twenty after row 6.
  for (int g = 0; g < MENU_GATES; ++g) {
    MenuRow r;
    r.widget = MENU_CHOICE;
    r.source = MENU_SOURCE_GATE;
    r.arg = g;
    race.rows.push_back(r);
  }

  MenuScreen& list = s[MENU_SCREEN_CHOICE_LIST];
  list.paged = true;
  // Cancel and Prev Page fill rows 0 and 1, so the entries begin at row 2.
  list.rows = {button("Cancel", MENU_ACT_LIST_CANCEL), button("Prev Page", MENU_ACT_PREV_PAGE)};
  page_rows(list.rows, MENU_ACT_LIST_PICK);

  MenuScreen& playback = s[MENU_SCREEN_PLAYBACK];
  playback.title = "Playback Race";
  playback.paged = true;
  // Three leading rows make the entries start at row 3, which matches `menu_list_first_row` for
  // this screen.
  playback.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN), choice(&Settings::playback_mode),
                   button("Prev Page", MENU_ACT_PREV_PAGE)};
  page_rows(playback.rows, MENU_ACT_PLAY_DEMO);

  MenuScreen& series = s[MENU_SCREEN_SERIES];
  series.title = "Points Series";
  series.paged = true;
  // On this screen only, Prev Page is hidden on the first page and Next Page on the last.
  series.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN), button("Prev Page", MENU_ACT_PREV_PAGE)};
  page_rows(series.rows, MENU_ACT_SERIES_OPEN);

  // No title is set here. `menu_title` shows the selected series' name instead, when one is
  // selected.
  s[MENU_SCREEN_SERIES_EVENT].rows = {
      go("Back to Points Series List", MENU_SCREEN_SERIES), button("Enter Next Event", MENU_ACT_SERIES_ENTER),
      button("Practice Next Event", MENU_ACT_SERIES_PRACTICE), button("Reset Points", MENU_ACT_SERIES_RESET)};

  MenuScreen& trial = s[MENU_SCREEN_TIME_TRIAL];
  trial.title = "Time Trial";
  trial.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN), button("Start", MENU_ACT_TIME_TRIAL), track_row(),
                slider(&Settings::ghost_fade_distance), choice(&Settings::time_trial_abort)};

  MenuScreen& bike = s[MENU_SCREEN_BIKE_SETUP];
  bike.title = "Bike Setup";
  // Explicit flags drop the guard. `MENU_ROW_BIKE` calls `menu_bike_changed` whenever a key
  // changes the selected index.
  MenuRow bike_choice = setup_choice("Bike", "bike", MENU_ROW_OPENS_LIST | MENU_ROW_BIKE);
  bike_choice.list_title = "Choose Bike";
  // `MENU_SCREEN_BIKE_SETUP` puts rows 0 to 12 in the first column and 13 onward in a second one.
  // Counting down, row 13 is "Braking Torque (Rear)", so it heads the second column.
  bike.rows = {
      go("Back to Main Menu", MENU_SCREEN_MAIN),
      go("Suspension and Gearing", MENU_SCREEN_SUSPENSION),
      go("Advanced Stability Setup", MENU_SCREEN_STABILITY),
      bike_choice,
      setup_row(MENU_TEXT, "Name", "name", MENU_ROW_MARK),
      setup_row(MENU_TEXT, "Number", "number", MENU_ROW_MARK | MENU_ROW_OVERWRITE),
      images("Riding Gear", MENU_IMAGES_GEAR, "rider_texture", "Choose Riding Gear"),
      images("Helmet", MENU_IMAGES_HELMET, "head_texture", "Choose Helmet"),
      images("Bike Graphics", MENU_IMAGES_BIKE, "bike_texture", "Choose Bike Graphics"),
      images("Wheel Graphics", MENU_IMAGES_WHEELS, "wheel_texture", "Choose Wheel Graphics"),
      setup_slider("Stability", "stability", MENU_ROW_GUARD | MENU_ROW_STABILITY),
      setup_slider("Auto Clutch RPMs", "auto_clutch_rpms"),
      setup_slider("Braking Torque (Front)", "brake_torque"),
      setup_slider("Braking Torque (Rear)", "rear_brake_torque"),
      setup_slider("Max Dab Speed (MPH)", "max_dab_speed"),
      setup_choice("Arcade Physics", "arcade"),
      setup_choice("Front Brake", "front_brake"),
      setup_choice("Rear Brake", "rear_brake"),
      setup_choice("Stop Wheelies", "stop_wheelies"),
      setup_choice("Automatic Shifting", "auto_shift"),
      setup_choice("Dab When Stopped", "auto_dab"),
      setup_choice("Sticky Sit/Dab", "sticky_dab", 0),
      setup_choice("Realign After Fall", "auto_align"),
      setup_choice("Reversed Steering", "reverse_steering", 0),
      setup_choice("Lean Indicator", "lean_indicator", 0),
  };

  MenuScreen& suspension = s[MENU_SCREEN_SUSPENSION];
  suspension.title = "Suspension and Gearing";
  suspension.rows = {go("Back to Bike Setup Menu", MENU_SCREEN_BIKE_SETUP)};
  // Each pair is a label and a setup key. Every pair becomes a guarded setup slider after the Back
  // row, so the screen has 21 rows.
  static const char* const suspension_rows[20][2] = {
      {"Fork High Speed Compression Damping", "fork_compression_adjustment"},
      {"Fork Low Speed Compression Damping", "fork_slow_compression_adjustment"},
      {"Fork High Speed Rebound Damping", "fork_rebound_adjustment"},
      {"Fork Low Speed Rebound Damping", "fork_slow_rebound_adjustment"},
      {"Fork Spring Rate", "fork_spring_rate_adjustment"},
      {"Fork Preload", "fork_preload_adjustment"},
      {"Fork Oil Level", "fork_oil_level_adjustment"},
      {"Shock High Speed Compression Damping", "shock_compression_adjustment"},
      {"Shock Low Speed Compression Damping", "shock_slow_compression_adjustment"},
      {"Shock High Speed Rebound Damping", "shock_rebound_adjustment"},
      {"Shock Low Speed Rebound Damping", "shock_slow_rebound_adjustment"},
      {"Shock Spring Rate", "shock_spring_rate_adjustment"},
      {"Shock Preload", "shock_preload_adjustment"},
      {"Countershaft Sprocket", "front_sprocket_adjustment"},
      {"Rear Sprocket", "rear_sprocket_adjustment"},
      {"Rider Vertical Spring", "rider_yspring"},
      {"Rider Vertical Damping", "rider_ydamping"},
      {"Rider Forward Spring", "rider_zspring"},
      {"Rider Forward Damping", "rider_zdamping"},
      {"Rider Mass Distribution", "rider_mass_distribution"},
  };
  for (const auto& row : suspension_rows) suspension.rows.push_back(setup_slider(row[0], row[1]));

  MenuScreen& stability = s[MENU_SCREEN_STABILITY];
  stability.title = "Advanced Stability Setup";
  stability.rows = {go("Back to Bike Setup Menu", MENU_SCREEN_BIKE_SETUP)};
  // Label and setup key pairs, each added as a guarded slider after the Back row.
  static const char* const stability_rows[15][2] = {
      {"Leveling", "leveling"},
      {"Roll Damping", "roll_damping"},
      {"Roll Limit Angle", "roll_limit_angle"},
      {"Roll Limit Factor", "roll_limit_factor"},
      {"Steering Damping", "steering_damping"},
      {"Steering Strength", "steering_strength"},
      {"Max Steering Force", "max_steering_force"},
      {"Direct Steering", "direct_steering"},
      {"Slow Damping Speed", "slow_damping_speed"},
      {"Slow Damping Factor", "slow_damping_factor"},
      {"Landing Damping Falloff", "land_damping_falloff"},
      {"Landing Damping Factor", "land_damping_factor"},
      {"Full Lock Speed", "full_lock_speed"},
      {"Restricted Lock Speed", "restricted_lock_speed"},
      {"Restricted Lock Angle", "restricted_lock"},
  };
  for (const auto& row : stability_rows) stability.rows.push_back(setup_slider(row[0], row[1]));

  MenuScreen& controls = s[MENU_SCREEN_CONTROLS];
  controls.title = "Customize Controls";
  controls.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN)};
  // One row per binding, with the binding number in `arg`. `menu_layout` writes each shown row's
  // rectangle back into its binding.
  for (int b = 0; b < SETTINGS_BINDINGS; ++b) {
    MenuRow r;
    r.widget = MENU_BINDING;
    r.source = MENU_SOURCE_BINDING;
    r.arg = b;
    controls.rows.push_back(r);
  }

  MenuScreen& graphics = s[MENU_SCREEN_GRAPHICS];
  graphics.title = "Graphics/Sound Setup";
  graphics.rows = {
      go("Back to Main Menu", MENU_SCREEN_MAIN),
      go("Advanced Graphics Setup", MENU_SCREEN_ADVANCED_GRAPHICS),
      button("Use Compatibility Settings", MENU_ACT_PRESET, 0),
      button("Use High FPS Settings", MENU_ACT_PRESET, 1),
      button("Use Normal Settings", MENU_ACT_PRESET, 2),
      button("Use High Detail Settings", MENU_ACT_PRESET, 3),
      choice(&Settings::video_mode),
      button("Switch To Selected Mode Now", MENU_ACT_SWITCH_MODE),
      choice(&Settings::hide_rider),
      choice(&Settings::rigid_camera),
      slider(&Settings::fov),
      slider(&Settings::first_person_height),
      slider(&Settings::first_person_angle),
      slider(&Settings::first_person_gimbal),
      slider(&Settings::third_person_height),
      slider(&Settings::third_person_distance),
      slider(&Settings::volume),
      slider(&Settings::comp_volume),
  };

  MenuScreen& advanced = s[MENU_SCREEN_ADVANCED_GRAPHICS];
  advanced.title = "Advanced Graphics Setup";
  advanced.rows = {
      go("Back to Graphics/Sound Menu", MENU_SCREEN_GRAPHICS),
      slider(&Settings::ground_detail),
      slider(&Settings::ground_texture_detail),
      choice(&Settings::ground_texture_dim),
      choice(&Settings::ground_mipmaps),
      choice(&Settings::texture_compress),
      choice(&Settings::render_texture),
      choice(&Settings::use_shader),
      slider(&Settings::model_detail),
      slider(&Settings::model_texture_detail),
      slider(&Settings::roost_density, MENU_ROW_ROOST),
      slider(&Settings::reshade_delay),
      choice(&Settings::lens_flare),
      choice(&Settings::reflections, MENU_ROW_REFLECTIONS),
  };

  MenuScreen& multiplayer = s[MENU_SCREEN_MULTIPLAYER];
  multiplayer.title = "Multiplayer";
  MenuRow server;
  server.widget = MENU_TEXT;
  server.source = MENU_SOURCE_TEXT;
  server.text = &Settings::server_name;
  // `MENU_ROW_SERVER` lets page up and page down on this row walk the server history before the
  // key reaches the text field.
  server.flags = MENU_ROW_SERVER;
  // The Connect button's label is replaced by "Disconnect" or "Connect" depending on
  // `socket_open`.
  multiplayer.rows = {go("Back to Main Menu", MENU_SCREEN_MAIN), button("Connect", MENU_ACT_CONNECT),
                      button("Request Restart", MENU_ACT_RESTART), server};
  return s;
}

}  // namespace

const MenuScreen& menu_screen_table(int screen) {
  // The tables are built once, on the first call, as function-local statics, whose initialisation
  // C++ runs only once even across threads.
  static const std::vector<MenuScreen> screens = build_screens();
  static const MenuScreen none;
  // An out-of-range screen gets an empty screen with no rows, so callers see zero rows rather than
  // indexing past the vector.
  return screen >= 0 && screen < MENU_SCREENS ? screens[size_t(screen)] : none;
}
