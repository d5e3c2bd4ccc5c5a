// The menus: screens 0 to 13 over the running scene, the quit screen, and
// the choice list with pages and type-ahead. Each screen is a table of rows
// (widget, label, setting, action); a layout pass without GL turns the rows
// into rectangles on a 4:3 grid 32 units high, so keys, pointer hit tests
// and the starts of races, time trials, playbacks and series events work
// the same with or without a window. Every editable row is a setting of
// the player's settings (or his bike setup, or a control binding), so what
// a menu changes is what the settings file stores.
//
// The menus reach the rest of the program only through the MenuContext its
// owner fills before each call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "ui/text_field.h"

struct SeriesBook;
struct TrackList;
struct TrackLoadRequest;

enum MenuScreenNumber {
  MENU_SCREEN_NONE = -1,  // riding, no menu
  MENU_SCREEN_MAIN = 0,
  MENU_SCREEN_NEW_RACE = 1,
  MENU_SCREEN_CHOICE_LIST = 2,
  MENU_SCREEN_PLAYBACK = 3,
  MENU_SCREEN_SERIES = 4,
  MENU_SCREEN_SERIES_EVENT = 5,
  MENU_SCREEN_TIME_TRIAL = 6,
  MENU_SCREEN_BIKE_SETUP = 7,
  MENU_SCREEN_SUSPENSION = 8,
  MENU_SCREEN_STABILITY = 9,
  MENU_SCREEN_CONTROLS = 10,
  MENU_SCREEN_GRAPHICS = 11,
  MENU_SCREEN_ADVANCED_GRAPHICS = 12,
  MENU_SCREEN_MULTIPLAYER = 13,
  MENU_SCREENS = 14,        // screens drawn and driven here
  MENU_SCREEN_CONSOLE = 16, // the console's own
  MENU_SCREEN_QUIT = 18,
};

enum {
  MENU_PAGE_ENTRIES = 20,   // entries of a paged list per page
  MENU_ROWS_MAX = 48,       // rows of the largest screen
  MENU_SEARCH_MAX = 255,    // characters of the type-ahead search
  MENU_GRID_UNITS = 32,     // layout units over the 4:3 area's height
  MENU_LINEUP_SLOTS = 160,  // slot codes of a line-up
  MENU_GATES = 40,          // starting gates the New Race screen sets
};

enum MenuWidget {
  MENU_BUTTON,   // acts on enter, keypad enter, space or a click inside it
  MENU_CHOICE,   // one of a list of texts
  MENU_SLIDER,   // a number between bounds, in steps
  MENU_TEXT,     // an edited text
  MENU_BINDING,  // a control binding, changed by pressing a key or moving an axis
  MENU_ENTRY,    // an entry of a paged list (a button labelled by the list)
};

// Where a row's value lives.
enum MenuSource {
  MENU_SOURCE_NONE,
  MENU_SOURCE_CHOICE,   // a choice of the settings (row.choice)
  MENU_SOURCE_SLIDER,   // a slider of the settings (row.slider)
  MENU_SOURCE_TEXT,     // a text of the settings (row.text)
  MENU_SOURCE_GATE,     // starting gate row.arg (0..39)
  MENU_SOURCE_TRACK,    // the track choice, shown by the tracks' display names
  MENU_SOURCE_SETUP,    // the setup key row.key: a number is a slider, a choice a choice, a text a text
  MENU_SOURCE_IMAGES,   // image list row.arg (MenuImageList), selected by the setup key row.key
  MENU_SOURCE_BINDING,  // control binding row.arg (0..19)
};

enum MenuAction {
  MENU_ACT_NONE,
  MENU_ACT_GOTO,           // to screen row.arg
  MENU_ACT_START_RACE,     // New Race "Start"
  MENU_ACT_TIME_TRIAL,     // Time Trial "Start"
  MENU_ACT_PLAY_DEMO,      // a demo of the playback list
  MENU_ACT_SERIES_OPEN,    // a series of the series list
  MENU_ACT_SERIES_ENTER,   // "Enter Next Event"
  MENU_ACT_SERIES_PRACTICE,
  MENU_ACT_SERIES_RESET,
  MENU_ACT_PRESET,         // graphics preset row.arg
  MENU_ACT_SWITCH_MODE,    // "Switch To Selected Mode Now"
  MENU_ACT_CONNECT,        // "Connect" / "Disconnect"
  MENU_ACT_RESTART,        // "Request Restart"
  MENU_ACT_PREV_PAGE,
  MENU_ACT_NEXT_PAGE,
  MENU_ACT_LIST_CANCEL,    // the choice list's "Cancel"
  MENU_ACT_LIST_PICK,      // an entry of the choice list
};

// What follows a key a row handles.
enum MenuRowFlag {
  MENU_ROW_MARK = 1,         // the rider info changed mark is set
  MENU_ROW_GUARD = 2,        // the setup change guard runs
  MENU_ROW_OPENS_LIST = 4,   // enter, keypad enter or a click anywhere open the choice list
  MENU_ROW_BIKE = 8,         // a new bike rebuilds its graphics list and selects "default"
  MENU_ROW_STABILITY = 16,   // "*" opens the advanced screen; a new whole number recomputes the presets
  MENU_ROW_ROOST = 32,       // the live roost density follows
  MENU_ROW_REFLECTIONS = 64, // the live reflection switch follows
  MENU_ROW_SERVER = 128,     // page up / page down browse the server history
  MENU_ROW_OVERWRITE = 256,  // a text row typing over (else inserting)
  MENU_ROW_WIDE = 512,       // a button as wide as the main menu's
};

struct MenuRow {
  int widget = MENU_BUTTON;            // MenuWidget
  const char* label = nullptr;         // none: the setting's own label
  int source = MENU_SOURCE_NONE;       // MenuSource
  ChoiceSetting Settings::*choice = nullptr;
  SliderSetting Settings::*slider = nullptr;
  TextSetting Settings::*text = nullptr;
  const char* key = nullptr;           // setup key
  int arg = 0;                         // screen, gate, binding, image list, preset
  int action = MENU_ACT_NONE;          // MenuAction
  int flags = 0;                       // MenuRowFlag bits
  const char* list_title = nullptr;    // the choice list's title, for rows that open it
};

struct MenuScreen {
  const char* title = "";   // none shown for the main menu
  std::vector<MenuRow> rows;
  bool paged = false;       // a list of pages: the cursor skips empty and hidden rows
};

// The table of a screen 0..13; an empty screen for any other number.
const MenuScreen& menu_screen_table(int screen);

// The four image choice lists.
enum MenuImageList { MENU_IMAGES_GEAR, MENU_IMAGES_HELMET, MENU_IMAGES_BIKE, MENU_IMAGES_WHEELS, MENU_IMAGE_LISTS };

struct MenuImage {
  std::string image;    // "@" + file name without a final ".scram"; "" for "default"
  std::string display;  // the name after the prefix, without ".png" / ".scram"
};

// One window rectangle, pixels, y downwards.
struct MenuRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Where the layout puts a row.
struct MenuRowBox {
  bool shown = false;       // hidden and empty rows have no rectangle
  MenuRect rect;            // the whole row
  float x = 0, y = 0, w = 0;  // the same in layout units (top left, width)
  float label_w = 0;        // units: a setting's label box
  float value_w = 0;        // units: a slider's value box
  int bar_left = 0, bar_right = 0;  // a slider's bar, pixels
  int column = 0;           // column of the screen the row is in
};

struct MenuLayout {
  float x0 = 0, y0 = 0;     // the 4:3 area's top left, pixels
  float unit = 1;           // pixels per layout unit (one text line)
  std::vector<MenuRowBox> rows;
  float below = 0;          // layout units: the first free line under the rows
  float right = 0;          // layout units: right of the widest column
};

struct MenuState {
  // The choice list: the row that opened it, where it returns, its page.
  int list_screen = -1, list_row = -1;
  int list_return = MENU_SCREEN_MAIN;
  int list_page = 0;
  std::string list_title;
  int pages[MENU_SCREENS] = {};           // page of the playback and series lists
  // Type-ahead: the text, and the choice it belongs to.
  std::string search;
  const void* search_owner = nullptr;
  // Cursor of each text row once a key has reached it; until then a row
  // that inserts has it at the end of its text (typing adds to the name),
  // a row that types over at 0.
  int text_cursor[MENU_SCREENS][MENU_ROWS_MAX] = {};
  bool text_cursor_set[MENU_SCREENS][MENU_ROWS_MAX] = {};
  std::vector<MenuImage> images[MENU_IMAGE_LISTS];
  int server_browse = -1;                 // server history entry shown, -1 the edited text
  bool rider_info_changed = false;        // read and cleared by the race client
  double setup_refused = 0;               // GameClock seconds of the last refused setup change
  int lineup[MENU_LINEUP_SLOTS] = {};     // the line-up handed to the last start
};

// Calls into the rest of the program; any may be null.
struct MenuHooks {
  void* context = nullptr;
  // Loads a track for a race, time trial or series event; false when no
  // track could be loaded.
  bool (*track_load)(void* context, const TrackLoadRequest& request) = nullptr;
  // Opens a demo ("@" + its name) and loads its track with the request (the
  // demo's own race length replaces the request's).
  bool (*play_demo)(void* context, const char* name, TrackLoadRequest& request) = nullptr;
  void (*disconnect)(void* context) = nullptr;  // drop the race server's connection
  void (*net_reset)(void* context) = nullptr;   // the network state back to offline
  void (*connect)(void* context) = nullptr;     // to the server named by the settings
  void (*restart)(void* context) = nullptr;     // ask the server for a restart
  void (*setup_apply)(void* context) = nullptr; // the setup reaches the viewed bike
  void (*capture_start)(void* context, ControlBinding* binding) = nullptr;
  void (*video_mode)(void* context, int index) = nullptr;  // switch the window to a video mode now
  void (*roost_density)(void* context, double density) = nullptr;
  void (*reflections)(void* context, int on) = nullptr;
};

// The program as the menus see it, filled by the owner before each call.
struct MenuContext {
  int* screen = nullptr;                   // required: MenuScreen
  int* cursor = nullptr;                   // required: the menu cursor
  Settings* settings = nullptr;            // required
  const TrackList* tracks = nullptr;       // required for the track rows and starts
  SeriesBook* series = nullptr;            // the series list, or none
  const std::vector<std::string>* demo_names = nullptr;  // display names of the demo list
  const std::vector<std::string>* demo_files = nullptr;  // their file index names
  const char* const* files = nullptr;      // the file list the image lists are built from
  bool* quit = nullptr;                    // the quit screen sets it
  double clock = 0;                        // GameClock seconds
  int width = 640, height = 480;           // window, pixels
  int pointer_x = -1, pointer_y = -1;      // pointer, window pixels
  int rotate_lineup = 0;                   // "--rotate-lineup"
  bool socket_open = false;                // connected to a race server (or trying)
  bool viewed_local = false;               // the viewed slot holds this machine's bike
  double viewed_speed = 0;                 // its speed, ft/s
  const ControlBinding* capturing = nullptr;  // the binding whose key is being captured
  bool track_modified = false;             // the track editor holds unsaved changes (quit screen)
  uint32_t click = 0x2000;                 // the left mouse button's code
  UiKeys keys;
  MenuHooks hooks;
};

// --- Keys and pointer ----------------------------------------------------------

// One key press (or a click) for the current screen; the quit screen sets
// the quit flag on any key. "esc" is the main loop's own.
void menu_key(MenuState& m, MenuContext& c, uint32_t code);
// The pointer moved with the left button held: a slider under it follows.
void menu_drag(MenuState& m, MenuContext& c);
// The first row (in row order) whose rectangle strictly holds the pointer, -1 none.
int menu_hit_test(const MenuState& m, const MenuContext& c);

// --- Layout -------------------------------------------------------------------

// The 4:3 area of a window of width x height pixels: its top left and the
// pixels of one layout unit (1/32 of its height).
void menu_area(int width, int height, float& x0, float& y0, float& unit);
// The rows of the current screen laid out for the window. Fills the binding
// rows' rectangles in the settings.
MenuLayout menu_layout(const MenuState& m, const MenuContext& c);
// A row's label as shown (list entries, "Connect"/"Disconnect", settings' labels).
std::string menu_row_label(const MenuState& m, const MenuContext& c, int screen, int row);
// A row's value as shown: a choice's text (with the type-ahead match in red),
// a slider's "%.2f", a text, a binding's key or axis; "" for buttons.
std::string menu_row_value(const MenuState& m, const MenuContext& c, int screen, int row);
// The current screen's title.
std::string menu_title(const MenuState& m, const MenuContext& c);
// A slider row's fill, 0..1; -1 for other rows.
double menu_slider_fill(const MenuContext& c, int screen, int row);
// A text row's cursor (0..its length), -1 for other rows.
int menu_text_cursor(const MenuState& m, const MenuContext& c, int screen, int row);

// --- Image lists and the setup ---------------------------------------------------

// Builds one image list: "default" first, then every ".png" (or ".png.scram")
// of the file list, companion maps ("_norm", "_spec") left out, whose name
// after its last "/" begins with the prefix (any case).
void menu_image_list_build(std::vector<MenuImage>& list, const char* const* files, const char* prefix);
// Builds the four lists for the setup's bike (riding gear "rider_body-",
// helmets "rider_head-", the bike's graphics prefix, wheels "wheels-").
void menu_image_lists_build(MenuState& m, const char* const* files, const Setup& setup);
// The image name the setup's choice of a list stands for ("" for default or
// a choice the list does not hold).
std::string menu_image_name(const MenuState& m, const Setup& setup, int list);

// The setup change guard: the setup reaches the viewed bike when it is this
// machine's and moves at most 0.125 ft/s; a faster bike refuses it, with
// "Settings not applied.  Mechanic can't keep up error." when refused
// again within 10 s. Nothing happens for a bike that is not the player's.
void menu_setup_guard(MenuState& m, MenuContext& c);
