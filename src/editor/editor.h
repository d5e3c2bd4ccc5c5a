// The track editor: with "--editor" a top view of the loaded track in which
// a track maker shapes the terrain with brushes and gradients, moves the
// timing gates, places copies of billboards, statues and decals, paints the
// tile map, and saves every file it changed into the home folder.
//
// The editor changes the track only in memory and only through the track's
// own records and edit functions (terrain_set_point, the scenery's add
// functions, the writers); nothing reaches the disk before editor_save,
// which stages every file and puts them in place together (vfs_save_set).
// Heights keep an undo ring of snapshots.
//
// Everything here but editor_draw works without GL: the tests drive the
// tools on an in-memory track. World axes are the terrain's: x and z
// horizontal, y up; in the top view screen x runs along +x and screen y
// downwards along +z.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ui/text_field.h"

struct CurrentTrack;
struct Decal;
struct Renderer;
struct ShapeCache;
struct Terrain;
struct Vfs;

// The modes, in the order of the panel's mode rows (rows 0..15).
enum EditorMode {
  EDITOR_RAISE,
  EDITOR_LOWER,
  EDITOR_SMOOTH,
  EDITOR_SMUDGE,
  EDITOR_SNAP,
  EDITOR_LINEAR_PAINT,  // "Gradient Linear Paint"
  EDITOR_LINEAR_ADD,    // "Gradient Linear Add"
  EDITOR_RADIAL_PAINT,  // "Gradient Radial Paint"
  EDITOR_RADIAL_ADD,    // "Gradient Radial Add"
  EDITOR_GRADIENT_PLACEMENT,
  EDITOR_GRADIENT_EDIT,
  EDITOR_TIMING_GATE,
  EDITOR_BILLBOARDS,
  EDITOR_STATUES,
  EDITOR_TILEMAP,  // "Tilemap Edit"
  EDITOR_DECALS,
  EDITOR_MODES,
};

// The panel's rows after the mode rows. Their numbers are what key and
// pointer handling use.
enum EditorRow {
  EDITOR_ROW_SUBMODE = 16,
  EDITOR_ROW_SAVE,
  EDITOR_ROW_ZOOM,
  EDITOR_ROW_STRENGTH,
  EDITOR_ROW_FOCUS,
  EDITOR_ROW_RADIUS,
  EDITOR_ROW_BILLBOARD_SPACING,
  EDITOR_ROW_BILLBOARD_HEIGHT,
  EDITOR_ROW_NEW_GRADIENT,
  EDITOR_ROW_COPY_GRADIENT,
  EDITOR_ROW_SEGMENT_TYPE,
  EDITOR_ROW_GRANULARITY,
  EDITOR_ROW_SET_FROM_TERRAIN,
  EDITOR_ROW_FLATTEN,
  EDITOR_ROW_SET_SWITCH,
  EDITOR_ROW_CLEAR_SWITCH,
  EDITOR_ROW_TILE,
  EDITOR_ROW_SHOW_COLLIDABLE,
  EDITOR_ROW_SNAP_TO_GRADIENT,
  EDITOR_ROW_DECAL_SPACING,
  EDITOR_ROW_ORIENTATION,
  EDITOR_ROW_HIDE_DIFFERENT,
  EDITOR_ROW_LEVEL,
  EDITOR_ROWS,
};

enum EditorRowKind { EDITOR_KIND_MODE, EDITOR_KIND_BUTTON, EDITOR_KIND_CHOICE, EDITOR_KIND_SLIDER };

// Choices of the choice rows, by index.
enum { EDITOR_ASSIGN, EDITOR_RAISE_ONLY, EDITOR_LOWER_ONLY };                    // "SubMode"
enum { EDITOR_SEGMENT_LINE, EDITOR_SEGMENT_CURVE };                              // "Segment Type"
enum { EDITOR_ORIENT_COPY, EDITOR_ORIENT_RANDOM, EDITOR_ORIENT_FLOW, EDITOR_ORIENT_FLOW2, EDITOR_ORIENT_UPHILL };
enum { EDITOR_LEVEL_TOP, EDITOR_LEVEL_UNDER, EDITOR_LEVEL_OVER, EDITOR_LEVEL_BOTTOM };  // "Level"

enum {
  EDITOR_UNDO_LEVELS = 8,          // snapshots of the undo ring
  EDITOR_GRADIENT_POINTS_MAX = 65536,  // profile points of one gradient
  EDITOR_GRADIENTS_MAX = 4096,     // gradients of one track
  EDITOR_EDINFO_LINE_MAX = 1000,   // characters of an "edinfo" line
  EDITOR_POINTER_MOVE = 16,        // the pointer-move event a dragged row gets each tic
};

// Heights a tool may write: the terrain file stores any finite range, but
// quantises it to 16 bits, so a height far out of this would flatten the rest.
constexpr float EDITOR_HEIGHT_LIMIT = 65536.0f;
// Memory the undo ring may take; a terrain whose snapshots need more keeps
// fewer levels (never below two, which undo one step).
constexpr size_t EDITOR_UNDO_BUDGET = size_t(512) << 20;

// One row of the panel.
struct EditorRowDef {
  const char* label;
  int kind;                   // EditorRowKind
  double initial, step, min, max;  // sliders; choices: initial index
  const char* const* choices; // choice texts, or none
  int choice_count;
  int shown;                  // the mode it is shown in, -1 always
};
// The table of rows 0..EDITOR_ROWS - 1.
const EditorRowDef& editor_row_def(int row);

// The row values: kept for the whole process, whichever track is loaded.
struct EditorPanel {
  double value[EDITOR_ROWS] = {};  // sliders their value, choices their index, other rows 0
};
void editor_panel_defaults(EditorPanel& panel);
inline int editor_choice(const EditorPanel& p, int row) { return int(p.value[row]); }

// A straight line on the map with a height profile along it.
struct Gradient {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;  // line start and end, world units
  std::vector<float> distance;  // profile points: distance along the line from its start, increasing
  std::vector<float> height;    // their world heights
  std::vector<uint8_t> type;    // per point the segment that begins there: EDITOR_SEGMENT_LINE or _CURVE
};

// One undo snapshot.
struct EditorSnapshot {
  std::vector<float> heights;    // n x n
  std::vector<uint8_t> shading;  // n x n x 3
  std::vector<uint8_t> normals;  // n x n x 3 when the terrain keeps packed normals
};

// What the editor asks of the rest of the program; any may be null.
struct EditorHooks {
  void* context = nullptr;
  // Scenery objects moved, came or went: the collision grid is rebuilt.
  void (*objects_changed)(void* context) = nullptr;
  // A save's steps, for tests that stop the writer part way (see vfs_save_set).
  void (*save_step)(void* context, const char* what) = nullptr;
};

enum EditorDrag { EDITOR_DRAG_NONE, EDITOR_DRAG_MAP, EDITOR_DRAG_ROW };

struct EditorState {
  bool ready = false;            // prepared for the loaded track
  CurrentTrack* track = nullptr; // terrain, surfaces, gates, scenery
  Vfs* vfs = nullptr;            // where "edinfo" is read and the saves go
  EditorPanel* panel = nullptr;  // the row values (the process keeps them)
  std::mt19937* random = nullptr;  // the program's generator (tile looks, random angles)
  EditorHooks hooks;
  const ShapeCache* shapes = nullptr;  // collision shapes ("Show Collidable"), or none
  UiKeys keys;                   // named keys: arrows, enter, keypad enter
  uint32_t click = 0x2000, pan_button = 0x2002;  // "cursor-left", "cursor-right"

  int mode = EDITOR_RAISE;
  // The window and pointer as last given (editor_pointer), pixels.
  int width = 640, height = 480;
  int pointer_x = 0, pointer_y = 0;
  bool pointer_moved = true;     // since the hovered row was last worked out
  int hovered = -1;              // panel row under the pointer, -1 none
  bool over_panel = false;       // the pointer is over the panel's area
  int drag = EDITOR_DRAG_NONE;   // EditorDrag
  int drag_row = -1;             // the row a row drag began on
  int drag_tics = 0;             // tics since the press
  bool panning = false;          // the right button is held
  int pan_x = 0, pan_y = 0;      // pointer when panning last moved the view
  int pick = 0;                  // what the last map press picked (0, 1, 2; meaning per mode)
  float cx = 0, cz = 0;          // world position at the window's centre
  float anchor_x = -1, anchor_z = -1;  // start of the next stroke segment; set when x >= 0
  float leash_x = 0, leash_z = 0;      // Smudge's leash point
  std::string status = "OK";     // the panel's last line
  std::string search;            // a choice row's type-ahead text
  int search_row = -1;           // the row it belongs to

  bool uncommitted = false;      // heights changed since the last commit
  std::vector<float> committed;  // n x n heights as of the last commit
  std::vector<EditorSnapshot> undo;  // the ring (levels allocated as first used)
  int undo_levels = EDITOR_UNDO_LEVELS;  // ring size for this terrain
  int undo_position = 0;         // next snapshot to write
  int undo_count = 0;            // snapshots held, 0..undo_levels

  std::vector<Gradient> gradients;
  int gradient = -1;             // current gradient, -1 none
  int point = -1;                // selected profile point of the current gradient, -1 none

  int checkpoint = -1;           // current checkpoint
  int billboard = 0;             // current billboard (the template of copies)
  int last_billboard = -1;       // the copy placed last while dragging
  int statue = 0;                // current scenery object
  int decal = 0;                 // current decal
  std::vector<int> selection;    // selected decals (never the current one)
  int tile_max = 255;            // the "Tile" row's maximum for this track
};

// --- Life ---------------------------------------------------------------------

// Prepares the editor for a loaded track: resets the state, commits the
// loaded heights into the first snapshot, sets the tile row's range, reads
// "edinfo" and clears the terrain's modified flags. The panel, generator and
// hooks given are kept; the track must outlive the state (editor_free).
void editor_init(EditorState& e, CurrentTrack& track, Vfs& vfs, EditorPanel& panel, std::mt19937& random);
// Releases the heights, the undo ring, the gradients and the selection.
void editor_free(EditorState& e);
// Whether the track holds changes not yet saved (the quit screen warns).
bool editor_unsaved(const EditorState& e);

// --- Input --------------------------------------------------------------------

// The window size and pointer (pixels) for the next key or tic.
void editor_pointer(EditorState& e, int width, int height, int x, int y);
// One input event while the Editor view is shown and no menu is open;
// true when the editor used it. Tab is never used.
bool editor_key(EditorState& e, uint32_t code, bool pressed);
// One tic in the Editor view (also while a menu is open).
void editor_tic(EditorState& e);
// Tab leaves the Editor view: the stroke in hand ends and the view's drags stop.
void editor_leave(EditorState& e);

// --- Derived quantities ---------------------------------------------------------

float editor_field_width(const EditorState& e);  // W = (n - 1) d
float editor_view_span(const EditorState& e);    // V = W / 2^Zoom
float editor_world_per_pixel(const EditorState& e);  // B = V / h
void editor_cursor(const EditorState& e, float& x, float& z);
float editor_marker_unit(const EditorState& e);  // u = max(V / 100, 1)
float editor_pick_radius(const EditorState& e);  // u / 2
float editor_brush_radius(const EditorState& e);  // Radius x B
float editor_brush_focus(const EditorState& e);   // Focus x Radius x B
float editor_strength(const EditorState& e);      // 2^Strength
inline bool editor_anchor_set(const EditorState& e) { return e.anchor_x >= 0; }

// --- Heights --------------------------------------------------------------------

// Commit: the heights become the committed heights and a new undo snapshot
// (when anything changed since the last); shows "OK".
void editor_commit(EditorState& e);
// Undo: restores the snapshot before the last ("Undo!"), or shows "No more
// undo levels!". Refused under the terrain's edit lock.
void editor_undo(EditorState& e);
// One brush step from (x0, z0) to (x1, z1) in the current mode.
void editor_brush_apply(EditorState& e, float x0, float z0, float x1, float z1, float outer, float inner,
                        float amount);
// Snap's step: the block under (x, z) flattened onto its corners' plane.
void editor_snap_block(EditorState& e, float x, float z);
// Snap's block under (x, z): first grid column and row and its size in points.
void editor_snap_bounds(const EditorState& e, float x, float z, int& i0, int& k0, int& size);

// --- Saving ---------------------------------------------------------------------

// Writes billboards, timing gates, terrain (with decals), statues and
// "edinfo" into the home folder, all staged first and put in place together;
// shows "Saved!" and clears the unsaved bit only when every file went in.
bool editor_save(EditorState& e);
// Writes "track.pov" into the track folder ("Pov!").
void editor_export_pov(EditorState& e);
// The POV-Ray identifier of a file name.
std::string editor_pov_identifier(const std::string& name);

// --- Gradients (editor_gradient.cpp) ------------------------------------------------

// Profile height at a distance along the current gradient (0 without one).
float gradient_profile_height(const EditorState& e, float s);
float gradient_linear_height(const EditorState& e, float x, float z);
float gradient_radial_height(const EditorState& e, float x, float z);
// The tangent slope at profile point k of a gradient.
float gradient_tangent(const Gradient& g, int k);
float gradient_length(const Gradient& g);
// Whether a gradient can be painted: a line of finite, non-zero length.
bool gradient_paintable(const Gradient& g);
// A profile of at most two points, all at height 0.
bool gradient_trivial(const Gradient& g);
// The buttons and "f".
void gradient_new(EditorState& e);
void gradient_copy(EditorState& e);
void gradient_flatten(EditorState& e);
void gradient_set_from_terrain(EditorState& e);
// Map press, tic and release of Gradient Placement and Gradient Edit.
void gradient_press(EditorState& e);
void gradient_drag(EditorState& e);
void gradient_release(EditorState& e);
// The selected point's segment type follows the "Segment Type" row.
void gradient_segment_type_changed(EditorState& e);
// "edinfo": read at preparation (a missing file is no error), written last by the save.
void edinfo_read(EditorState& e);
std::string edinfo_format(const EditorState& e);

// --- Scenery and surfaces (editor_objects.cpp, editor_tiles.cpp, editor_decals.cpp) --

void gate_press(EditorState& e);
void gate_drag(EditorState& e);
void gate_switch_point(EditorState& e, bool set);  // rows "Set/Clear AI Switch Point"
// "Gate not referenced", "Switch Point: Yes/No/Mixed".
std::string gate_switch_status(const EditorState& e);
void billboard_press(EditorState& e);
void billboard_drag(EditorState& e);
void billboard_delete(EditorState& e);
void billboard_height_changed(EditorState& e);  // the "Height" row
void statue_press(EditorState& e);
void statue_drag(EditorState& e);
bool statue_key(EditorState& e, uint32_t code);  // "i", "d", "x", Delete
void statue_snap_to_gradient(EditorState& e);
// The "Tile" row's maximum: the last plain surface before the first blend.
int tile_row_maximum(const CurrentTrack& track);
void tile_paint(EditorState& e, float x0, float z0, float x1, float z1, float radius);
void decal_press(EditorState& e);
void decal_drag(EditorState& e);
bool decal_key(EditorState& e, uint32_t code);  // "m", "M", "x", "X", Delete, "d", "{", "}"
void decal_place(EditorState& e, bool at_spacing);
int decal_insert_index(const EditorState& e, int i);
// The decal list the editor works on (the terrain's), or none.
std::vector<Decal>* editor_decals(EditorState& e);
// Whether decal i shows with "Hide different" (same kind as the current one).
bool decal_visible(const EditorState& e, int i);

// --- The panel (editor_panel.cpp) ------------------------------------------------------

constexpr float EDITOR_PANEL_UNITS = 64;  // the window's height in panel units
constexpr float EDITOR_PANEL_WIDTH = 21, EDITOR_ROW_WIDTH = 20, EDITOR_ROW_HEIGHT = 1.5f;
constexpr float EDITOR_SLIDER_BAR_LEFT = 11, EDITOR_SLIDER_BAR_RIGHT = 19.5f;  // panel units

// One line of the panel as laid out: a row, or a line of text.
struct EditorPanelLine {
  int row = -1;      // the row, or -1 for an information line
  std::string text;  // the information line
  float y = 0;       // top, panel units from the window's top
};
std::vector<EditorPanelLine> editor_panel_lines(const EditorState& e);
// Whether a row is shown in the current mode.
bool editor_row_shown(const EditorState& e, int row);
// A row's value as shown ("" for modes and buttons).
std::string editor_row_value(const EditorState& e, int row);
// The row under the pointer, -1 none (also when the pointer is over the
// panel between rows, which editor_over_panel tells).
int editor_hit_row(const EditorState& e, int px, int py);
bool editor_over_panel(const EditorState& e, int px, int py);
// A key or click for a row; true when used.
bool editor_row_key(EditorState& e, int row, uint32_t code);
// Selects a mode (committing first when it changes).
void editor_set_mode(EditorState& e, int mode);

// --- New tracks (editor_template.cpp) ----------------------------------------------------

// The folder of the field template in the game data: a flat square field
// with a starting gate, checkpoints and a finish, and one billboard, statue
// and decal to copy from.
constexpr const char* EDITOR_TEMPLATE_FOLDER = "templates/field";
// Copies the template into the home folder as "tracks/NAME" (its "desc"
// naming the track NAME) and rebuilds the file index so that the track list
// finds it. False, with the reason, when a track of that name exists, the
// name is not a plain folder name or the template is missing or damaged.
bool editor_template_copy(Vfs& vfs, const std::string& name, std::string& why);

// --- Drawing (editor_draw.cpp) ---------------------------------------------------------

// The Editor view for the window: terrain from above, scenery, the mode's
// overlay and the panel.
void editor_draw(EditorState& e, Renderer& r, int width, int height);
