// The panel down the left edge of the Editor view: the table of rows, the
// lines the panel shows for the current mode, where the pointer is on it,
// and what a key or a click does to a row. No GL: the drawing reads the
// same lines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "track/track_load.h"
#include "ui/menu_values.h"

namespace {

// A choice row's value is an index into its list here.
const char* const submodes[] = {"Assign", "Raise Only", "Lower Only"};
const char* const segment_types[] = {"Line", "Curve"};
const char* const no_yes[] = {"No", "Yes"};
const char* const orientations[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const levels[] = {"Top", "Under Current", "Over Current", "Bottom"};

// The fields are label, kind, initial, step, min, max, choices, choice_count and shown. shown is
// the one mode whose panel lists the row, or -1 for every mode.
#define MODE(label) {label, EDITOR_KIND_MODE, 0, 0, 0, 0, nullptr, 0, -1}
#define BUTTON(label, shown) {label, EDITOR_KIND_BUTTON, 0, 0, 0, 0, nullptr, 0, shown}
#define CHOICE(label, initial, list, shown) {label, EDITOR_KIND_CHOICE, initial, 0, 0, 0, list, int(std::size(list)), shown}
#define SLIDER(label, initial, step, lo, hi, shown) {label, EDITOR_KIND_SLIDER, initial, step, lo, hi, nullptr, 0, shown}

// The order must match the EDITOR_ROW_ indices. Mode rows come first because editor_row_key passes
// a mode row's index to editor_set_mode as the mode number. The two Spacing rows are told apart
// only by the mode that shows them.
const EditorRowDef rows[EDITOR_ROWS] = {
    MODE("Raise"),
    MODE("Lower"),
    MODE("Smooth"),
    MODE("Smudge"),
    MODE("Snap"),
    MODE("Gradient Linear Paint"),
    MODE("Gradient Linear Add"),
    MODE("Gradient Radial Paint"),
    MODE("Gradient Radial Add"),
    MODE("Gradient Placement"),
    MODE("Gradient Edit"),
    MODE("Timing Gate"),
    MODE("Billboards"),
    MODE("Statues"),
    MODE("Tilemap Edit"),
    MODE("Decals"),
    CHOICE("SubMode", EDITOR_ASSIGN, submodes, -1),
    BUTTON("Save", -1),
    SLIDER("Zoom", 1, 0.125, -3, 8, -1),
    SLIDER("Strength", 3, 0.25, -5, 5, -1),
    SLIDER("Focus", 0.5, 0.03125, 0, 1, -1),
    SLIDER("Radius", 64, 1, 1, 128, -1),
    SLIDER("Spacing", 1, 0.25, 0.25, 1000, EDITOR_BILLBOARDS),
    SLIDER("Height", 0, 0.25, -50, 50, EDITOR_BILLBOARDS),
    BUTTON("New Gradient", EDITOR_GRADIENT_PLACEMENT),
    BUTTON("Copy Gradient", EDITOR_GRADIENT_PLACEMENT),
    CHOICE("Segment Type", EDITOR_SEGMENT_LINE, segment_types, EDITOR_GRADIENT_EDIT),
    SLIDER("Granularity", 0, 0.0625, 0, 1, EDITOR_GRADIENT_EDIT),
    BUTTON("Set From Terrain", EDITOR_GRADIENT_EDIT),
    BUTTON("Flatten", EDITOR_GRADIENT_EDIT),
    BUTTON("Set AI Switch Point", EDITOR_TIMING_GATE),
    BUTTON("Clear AI Switch Point", EDITOR_TIMING_GATE),
    SLIDER("Tile", 0, 1, 0, 255, EDITOR_TILEMAP),
    CHOICE("Show Collidable", 0, no_yes, EDITOR_STATUES),
    BUTTON("Snap to Gradient", EDITOR_STATUES),
    SLIDER("Spacing", 0.75, 0.0625, 0.25, 4, EDITOR_DECALS),
    CHOICE("Orientation", EDITOR_ORIENT_FLOW, orientations, EDITOR_DECALS),
    CHOICE("Hide different", 0, no_yes, EDITOR_DECALS),
    CHOICE("Level", EDITOR_LEVEL_OVER, levels, EDITOR_DECALS),
};

#undef MODE
#undef BUTTON
#undef CHOICE
#undef SLIDER

// Pixels of one panel unit.
float unit_pixels(const EditorState& e) { return float(std::max(e.height, 1)) / EDITOR_PANEL_UNITS; }

// Formats that use one conversion ignore b; the output is cut at 127 characters.
std::string format(const char* f, double a, double b = 0) {
  char text[128];
  snprintf(text, sizeof text, f, a, b);
  return text;
}

bool is_enter(const EditorState& e, uint32_t code) { return code == e.keys.enter || code == e.keys.keypad_enter; }

// The Tile slider's top comes from the state at run time; every other slider's comes from the
// table.
double slider_max(const EditorState& e, int row) {
  return row == EDITOR_ROW_TILE ? double(e.tile_max) : rows[row].max;
}

// A row's value changed: what follows from it.
void row_changed(EditorState& e, int row) {
  // Only these two rows act at the moment of change; other rows take effect wherever their value
  // is read.
  switch (row) {
    case EDITOR_ROW_BILLBOARD_HEIGHT: billboard_height_changed(e); break;
    case EDITOR_ROW_SEGMENT_TYPE: gradient_segment_type_changed(e); break;
    default: break;
  }
}

void button(EditorState& e, int row) {
  switch (row) {
    case EDITOR_ROW_SAVE: editor_save(e); break;
    case EDITOR_ROW_NEW_GRADIENT: gradient_new(e); break;
    case EDITOR_ROW_COPY_GRADIENT: gradient_copy(e); break;
    case EDITOR_ROW_SET_FROM_TERRAIN: gradient_set_from_terrain(e); break;
    case EDITOR_ROW_FLATTEN: gradient_flatten(e); break;
    case EDITOR_ROW_SET_SWITCH: gate_switch_point(e, true); break;
    case EDITOR_ROW_CLEAR_SWITCH: gate_switch_point(e, false); break;
    case EDITOR_ROW_SNAP_TO_GRADIENT: statue_snap_to_gradient(e); break;
    default: break;
  }
}

// A choice steps, or its type-ahead moves it to the next entry holding the
// typed text (a character that matches nothing is taken back).
bool choice_key(EditorState& e, int row, uint32_t code) {
  const EditorRowDef& def = rows[row];
  int count = def.choice_count;
  // The stored value is clamped before stepping, so a value out of range still steps from a valid
  // entry.
  int selected = std::clamp(editor_choice(*e.panel, row), 0, count - 1);
  // The type-ahead text belongs to one row; moving to another row starts it afresh.
  if (e.search_row != row) {
    e.search.clear();
    e.search_row = row;
  }
  if (is_enter(e, code) || code == ' ' || code == e.keys.right || code == e.click) {
    // Steps wrap: with 5 entries, 4 goes to 0, and going left from 0 reaches 4.
    selected = (selected + 1) % count;
    e.search.clear();
  } else if (code == e.keys.left) {
    selected = (selected + count - 1) % count;
    e.search.clear();
  } else if (code == 8) {
    e.search.clear();
    return true;
  } else if (code > 32 && code < 256 && code != 127) {
    if (e.search.size() >= 255) return true;
    e.search.push_back(char(code));
    bool found = false;
    // The search starts at the current entry itself, so a selection that still matches the longer
    // text stays put.
    for (int i = 0; i < count && !found; ++i) {
      int at = (selected + i) % count;
      if (menu_contains(def.choices[at], e.search)) {
        selected = at;
        found = true;
      }
    }
    if (!found) e.search.pop_back();
  } else {
    return true;
  }
  // The comparison is against the raw stored value, so an out-of-range value is rewritten even
  // when the clamped index did not move.
  if (selected != editor_choice(*e.panel, row)) {
    e.panel->value[row] = selected;
    row_changed(e, row);
  }
  return true;
}

bool slider_key(EditorState& e, int row, uint32_t code) {
  const EditorRowDef& def = rows[row];
  double value = e.panel->value[row], hi = slider_max(e, row);
  if (code == e.keys.left) {
    value -= def.step;
  } else if (code == e.keys.right) {
    value += def.step;
  } else if (code == e.click || code == EDITOR_POINTER_MOVE) {
    float unit = unit_pixels(e);
    float left = EDITOR_SLIDER_BAR_LEFT * unit, right = EDITOR_SLIDER_BAR_RIGHT * unit;
    // A click on the row's label leaves the value alone.
    if (float(e.pointer_x) < left - unit / 2 || float(e.pointer_x) > right + unit / 2) return true;
    double along = std::clamp((double(e.pointer_x) - left) / double(right - left), 0.0, 1.0);
    // The value snaps to whole steps above the minimum. For Radius (1 to 128, step 1), along = 0.5
    // gives floor(63.5 + 0.5) = 64, so 65.
    value = std::floor((hi - def.min) * along / def.step + 0.5) * def.step + def.min;
  } else {
    return true;
  }
  // max(hi, min) keeps the clamp range ordered when the Tile maximum falls below the minimum.
  value = std::clamp(value, def.min, std::max(hi, def.min));
  if (value != e.panel->value[row]) {
    e.panel->value[row] = value;
    row_changed(e, row);
  }
  return true;
}

}  // namespace

// An out-of-range row gets the nearest end of the table rather than failing.
const EditorRowDef& editor_row_def(int row) { return rows[std::clamp(row, 0, EDITOR_ROWS - 1)]; }

void editor_panel_defaults(EditorPanel& panel) {
  for (int i = 0; i < EDITOR_ROWS; ++i) panel.value[i] = rows[i].initial;
}

bool editor_row_shown(const EditorState& e, int row) {
  if (row < 0 || row >= EDITOR_ROWS) return false;
  return rows[row].shown < 0 || rows[row].shown == e.mode;
}

std::string editor_row_value(const EditorState& e, int row) {
  if (row < 0 || row >= EDITOR_ROWS || !e.panel) return "";
  const EditorRowDef& def = rows[row];
  if (def.kind == EDITOR_KIND_CHOICE)
    return def.choices[std::clamp(editor_choice(*e.panel, row), 0, def.choice_count - 1)];
  if (def.kind == EDITOR_KIND_SLIDER) return format("%.2f", e.panel->value[row]);
  return "";
}

void editor_set_mode(EditorState& e, int mode) {
  if (mode < 0 || mode >= EDITOR_MODES) return;
  // A real change of mode commits first; choosing the current mode again does nothing else.
  if (mode != e.mode) editor_commit(e);
  e.mode = mode;
}

// Lines are laid top to bottom in panel units, starting at 0.25, each EDITOR_ROW_HEIGHT tall.
// editor_hit_row rebuilds this same list, so clicks land on the rows as they are laid out.
std::vector<EditorPanelLine> editor_panel_lines(const EditorState& e) {
  std::vector<EditorPanelLine> lines;
  float y = 0.25f;
  auto row = [&](int r) {
    EditorPanelLine l;
    l.row = r;
    l.y = y;
    lines.push_back(l);
    y += EDITOR_ROW_HEIGHT;
  };
  auto text = [&](const std::string& t) {
    EditorPanelLine l;
    l.text = t;
    l.y = y;
    lines.push_back(l);
    y += EDITOR_ROW_HEIGHT;
  };
  // The mode rows, SubMode, Save and the brush sliders are listed in every mode.
  for (int r = 0; r <= EDITOR_ROW_RADIUS; ++r) row(r);
  text(format("Actual Radius: %.2f (%.2f)", editor_brush_radius(e), editor_brush_focus(e)));
  text(format("Actual Strength: %.3f", editor_strength(e)));
  const CurrentTrack* t = e.track;
  switch (e.mode) {
    case EDITOR_BILLBOARDS: {
      row(EDITOR_ROW_BILLBOARD_SPACING);
      row(EDITOR_ROW_BILLBOARD_HEIGHT);
      const std::vector<Billboard>* b = t ? &t->scenery.billboards : nullptr;
      bool valid = b && e.billboard >= 0 && e.billboard < int(b->size());
      text(valid && !(*b)[size_t(e.billboard)].name.empty() ? (*b)[size_t(e.billboard)].name : "[none]");
      break;
    }
    case EDITOR_GRADIENT_PLACEMENT: {
      row(EDITOR_ROW_NEW_GRADIENT);
      row(EDITOR_ROW_COPY_GRADIENT);
      bool valid = e.gradient >= 0 && e.gradient < int(e.gradients.size());
      text(format("Length: %.2f", valid ? gradient_length(e.gradients[size_t(e.gradient)]) : 0.0f));
      break;
    }
    case EDITOR_GRADIENT_EDIT: {
      row(EDITOR_ROW_SEGMENT_TYPE);
      row(EDITOR_ROW_GRANULARITY);
      // Leaves a three-unit gap before the gradient's buttons.
      y += 3;
      row(EDITOR_ROW_SET_FROM_TERRAIN);
      row(EDITOR_ROW_FLATTEN);
      bool valid = e.gradient >= 0 && e.gradient < int(e.gradients.size());
      if (valid && e.point >= 0 && e.point < int(e.gradients[size_t(e.gradient)].distance.size())) {
        const Gradient& g = e.gradients[size_t(e.gradient)];
        int k = e.point;
        // A curve's own slope at the point; a line's is that of the line it begins.
        bool curve = g.type[size_t(k)] == EDITOR_SEGMENT_CURVE;
        // The last point has no following line, so it uses its own tangent.
        float slope = curve || k + 1 >= int(g.distance.size()) ? gradient_tangent(g, k) : gradient_tangent(g, k + 1);
        text(format("Slope: %.3f", slope));
        text(format("Height: %.2f", g.height[size_t(k)]));
      }
      break;
    }
    case EDITOR_TIMING_GATE:
      text(gate_switch_status(e));
      row(EDITOR_ROW_SET_SWITCH);
      row(EDITOR_ROW_CLEAR_SWITCH);
      break;
    case EDITOR_TILEMAP: {
      row(EDITOR_ROW_TILE);
      int tile = int(e.panel->value[EDITOR_ROW_TILE]);
      bool valid = t && tile >= 0 && tile < int(t->surfaces.surfaces.size());
      text(valid ? t->surfaces.surfaces[size_t(tile)].name : "");
      // Room for the surface's preview square.
      y += 4;
      break;
    }
    case EDITOR_STATUES:
      row(EDITOR_ROW_SHOW_COLLIDABLE);
      row(EDITOR_ROW_SNAP_TO_GRADIENT);
      break;
    case EDITOR_DECALS:
      for (int r = EDITOR_ROW_DECAL_SPACING; r <= EDITOR_ROW_LEVEL; ++r) row(r);
      break;
    default: break;
  }
  float x, z;
  editor_cursor(e, x, z);
  // Shows the cursor's x, terrain height and z, with height 0 when no track is loaded.
  float h = t ? terrain_height(t->terrain, x, z) : 0;
  char where[160];
  snprintf(where, sizeof where, "%.2f %.2f %.2f", double(x), double(h), double(z));
  text(where);
  text(e.status);
  return lines;
}

bool editor_over_panel(const EditorState& e, int px, int py) {
  float unit = unit_pixels(e);
  return px >= 0 && py >= 0 && py < e.height && float(px) < EDITOR_PANEL_WIDTH * unit;
}

int editor_hit_row(const EditorState& e, int px, int py) {
  if (!editor_over_panel(e, px, py)) return -1;
  float unit = unit_pixels(e);
  float ux = float(px) / unit, uy = float(py) / unit;
  // The panel may be wider than the rows; the strip to their right hits nothing.
  if (ux >= EDITOR_ROW_WIDTH) return -1;
  for (const EditorPanelLine& l : editor_panel_lines(e))
    if (l.row >= 0 && uy >= l.y && uy < l.y + EDITOR_ROW_HEIGHT) return l.row;
  return -1;
}

bool editor_row_key(EditorState& e, int row, uint32_t code) {
  if (!editor_row_shown(e, row)) return false;
  const EditorRowDef& def = rows[row];
  // Enter, keypad enter, space and a click all activate mode and button rows.
  bool act = is_enter(e, code) || code == ' ' || code == e.click;
  switch (def.kind) {
    case EDITOR_KIND_MODE:
      if (act) editor_set_mode(e, row);
      return true;
    case EDITOR_KIND_BUTTON:
      if (act) button(e, row);
      return true;
    case EDITOR_KIND_CHOICE:
      // Pointer movement does not step a choice, though a slider follows it while dragging.
      if (code == EDITOR_POINTER_MOVE) return true;
      return choice_key(e, row, code);
    case EDITOR_KIND_SLIDER:
      return slider_key(e, row, code);
  }
  return false;
}
