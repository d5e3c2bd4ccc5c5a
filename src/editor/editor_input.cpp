// Keys, buttons and the editor's tic: the panel takes what happens over it,
// the map the rest; a press on the map starts the mode's stroke or pick and
// the tic carries it on while the button is held.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "track/track_load.h"

namespace {

// Brush modes are those numbered at or below EDITOR_SMUDGE, plus the range from
// EDITOR_LINEAR_PAINT to EDITOR_RADIAL_ADD.
bool brush_mode(int mode) { return mode <= EDITOR_SMUDGE || (mode >= EDITOR_LINEAR_PAINT && mode <= EDITOR_RADIAL_ADD); }

// Hit tests run only after the pointer has moved; the flag is cleared so the next call reuses the
// result.
void update_hover(EditorState& e) {
  if (!e.pointer_moved) return;
  e.pointer_moved = false;
  e.hovered = editor_hit_row(e, e.pointer_x, e.pointer_y);
  e.over_panel = editor_over_panel(e, e.pointer_x, e.pointer_y);
}

void map_press(EditorState& e) {
  // drag_tics restarts at 0, so the first tic of a drag acts at once in modes that act every 16 or
  // 32 tics.
  e.drag_tics = 0;
  e.drag = EDITOR_DRAG_MAP;
  switch (e.mode) {
    case EDITOR_RAISE:
    case EDITOR_LOWER:
    case EDITOR_SMOOTH:
    case EDITOR_SNAP:
      editor_commit(e);
      break;
    case EDITOR_SMUDGE:
      // Smudge starts its leash at the cursor before the stroke.
      editor_cursor(e, e.leash_x, e.leash_z);
      editor_commit(e);
      break;
    case EDITOR_GRADIENT_PLACEMENT:
    case EDITOR_GRADIENT_EDIT: gradient_press(e); break;
    case EDITOR_TIMING_GATE: gate_press(e); break;
    case EDITOR_BILLBOARDS: billboard_press(e); break;
    case EDITOR_STATUES: statue_press(e); break;
    case EDITOR_DECALS: decal_press(e); break;
    default: break;
  }
}

void map_release(EditorState& e) {
  int m = e.mode;
  // Clearing the anchor makes the next stroke start at its own press point instead of joining this
  // one.
  if (brush_mode(m) || m == EDITOR_GRADIENT_PLACEMENT || m == EDITOR_GRADIENT_EDIT || m == EDITOR_TILEMAP)
    e.anchor_x = e.anchor_z = -1;
  if (m <= EDITOR_SNAP) editor_commit(e);
  if (m == EDITOR_GRADIENT_PLACEMENT) gradient_release(e);
}

// The keys of the map.
bool map_key(EditorState& e, uint32_t code) {
  EditorPanel& p = *e.panel;
  float span = editor_view_span(e);
  // Arrow keys pan by a quarter of the view span; '-' zooms out down to the zoom row's minimum,
  // while '=' has no upper bound; '[' and ']' step strength by 0.25 within ±5.
  if (code == e.keys.left) e.cx -= span / 4;
  else if (code == e.keys.right) e.cx += span / 4;
  else if (code == e.keys.up) e.cz -= span / 4;
  else if (code == e.keys.down) e.cz += span / 4;
  else if (code == 8) editor_undo(e);
  else if (code == '-') p.value[EDITOR_ROW_ZOOM] = std::max(p.value[EDITOR_ROW_ZOOM] - 0.5, editor_row_def(EDITOR_ROW_ZOOM).min);
  else if (code == '=') p.value[EDITOR_ROW_ZOOM] += 0.5;
  else if (code == '[') p.value[EDITOR_ROW_STRENGTH] = std::clamp(p.value[EDITOR_ROW_STRENGTH] - 0.25, -5.0, 5.0);
  else if (code == ']') p.value[EDITOR_ROW_STRENGTH] = std::clamp(p.value[EDITOR_ROW_STRENGTH] + 0.25, -5.0, 5.0);
  else if (code == 'f') gradient_flatten(e);
  else if (code == 'l') {
    if ((e.mode <= EDITOR_GRADIENT_EDIT && e.mode != EDITOR_SNAP) || e.mode == EDITOR_TILEMAP) {
      // 'l' toggles the anchor: set, it is cleared; clear, it takes the cursor, so the next stroke
      // runs from there.
      if (editor_anchor_set(e)) {
        e.anchor_x = e.anchor_z = -1;
      } else {
        editor_cursor(e, e.anchor_x, e.anchor_z);
      }
    }
  } else if (code == 'p') editor_export_pov(e);
  else if (code == 's') editor_save(e);
  else if (code == 'u') editor_commit(e);
  else if (code >= '1' && code <= '9') {
    static const int modes[9] = {EDITOR_SMOOTH,        EDITOR_SNAP,         EDITOR_LINEAR_PAINT,
                                 EDITOR_LINEAR_ADD,    EDITOR_RADIAL_PAINT, EDITOR_RADIAL_ADD,
                                 EDITOR_GRADIENT_PLACEMENT, EDITOR_GRADIENT_EDIT, EDITOR_TIMING_GATE};
    // Digits pick from the table in order, so '3' gives index 2, EDITOR_LINEAR_PAINT.
    editor_set_mode(e, modes[code - '1']);
  } else if (e.mode == EDITOR_STATUES && (code == 'i' || code == 'd' || code == 'x' || code == 127)) {
    return statue_key(e, code);
  } else if (e.mode == EDITOR_BILLBOARDS && (code == 'x' || code == 127)) {
    billboard_delete(e);
  } else if (e.mode == EDITOR_DECALS) {
    return decal_key(e, code);
  } else {
    // Returning false tells the caller the key was not used.
    return false;
  }
  return true;
}

// One stroke step of the brush modes: from the anchor (or the cursor) to the cursor.
void brush_step(EditorState& e) {
  float x, z;
  editor_cursor(e, x, z);
  if (e.mode == EDITOR_SMUDGE) {
    // The leash trails the cursor at most 1 unit behind: cursor (10, 0) and leash (0, 0) give len
    // 10 and move the leash to (9, 0). Less than 1 unit away, this step does nothing.
    float dx = e.leash_x - x, dz = e.leash_z - z;
    float len = std::sqrt(dx * dx + dz * dz);
    if (!(len >= 1)) return;
    e.leash_x = x + dx / len;
    e.leash_z = z + dz / len;
  }
  // Each step paints from the previous step's end, or from the cursor on the first step, and then
  // moves the anchor to the cursor, so the steps form one continuous stroke.
  float x0 = editor_anchor_set(e) ? e.anchor_x : x, z0 = editor_anchor_set(e) ? e.anchor_z : z;
  editor_brush_apply(e, x0, z0, x, z, editor_brush_radius(e), editor_brush_focus(e), editor_strength(e));
  e.anchor_x = x;
  e.anchor_z = z;
}

void tile_step(EditorState& e) {
  float x, z;
  editor_cursor(e, x, z);
  float x0 = editor_anchor_set(e) ? e.anchor_x : x, z0 = editor_anchor_set(e) ? e.anchor_z : z;
  tile_paint(e, x0, z0, x, z, editor_brush_radius(e));
  e.anchor_x = x;
  e.anchor_z = z;
}

void map_drag(EditorState& e) {
  int m = e.mode;
  if (brush_mode(m)) {
    // Brushes and tile painting act every 32 tics, snap every 16; the other modes act on every tic
    // of the drag.
    if (e.drag_tics % 32 == 0) brush_step(e);
  } else if (m == EDITOR_SNAP) {
    if (e.drag_tics % 16 == 0) {
      float x, z;
      editor_cursor(e, x, z);
      editor_snap_block(e, x, z);
    }
  } else if (m == EDITOR_GRADIENT_PLACEMENT || m == EDITOR_GRADIENT_EDIT) {
    gradient_drag(e);
  } else if (m == EDITOR_TILEMAP) {
    if (e.drag_tics % 32 == 0) tile_step(e);
  } else if (m == EDITOR_TIMING_GATE) {
    gate_drag(e);
  } else if (m == EDITOR_BILLBOARDS) {
    billboard_drag(e);
  } else if (m == EDITOR_STATUES) {
    statue_drag(e);
  } else if (m == EDITOR_DECALS) {
    decal_drag(e);
  }
  ++e.drag_tics;
}

}  // namespace

bool editor_key(EditorState& e, uint32_t code, bool pressed) {
  // Code 9 is never handled here; any key below 256 that is pressed shows its code on the status
  // line.
  if (!e.ready || !e.panel || code == 9) return false;
  if (pressed && code < 256) {
    char text[64];
    if (code >= 32 && code < 127)
      snprintf(text, sizeof text, "Pressed 0x%02x ('%c')", code, char(code));
    else
      snprintf(text, sizeof text, "Pressed 0x%02x", code);
    e.status = text;
  }
  update_hover(e);
  // A click on a panel row drives that row and turns the drag into a row drag. A click on the
  // panel off any row does nothing, and only a click on the map starts a press. A release ends a
  // map stroke only when the drag began on the map.
  if (code == e.click) {
    if (pressed) {
      if (e.hovered >= 0) {
        editor_row_key(e, e.hovered, code);
        e.drag = EDITOR_DRAG_ROW;
        e.drag_row = e.hovered;
      } else if (!e.over_panel) {
        map_press(e);
      }
    } else {
      if (e.drag == EDITOR_DRAG_MAP) map_release(e);
      e.drag = EDITOR_DRAG_NONE;
      e.drag_row = -1;
    }
    return true;
  }
  if (code == e.pan_button) {
    e.panning = pressed;
    e.pan_x = e.pointer_x;
    e.pan_y = e.pointer_y;
    return true;
  }
  // Releases of other keys are ignored; a pressed key goes to the hovered row, else to the map.
  if (!pressed) return false;
  if (e.hovered >= 0) {
    editor_row_key(e, e.hovered, code);
    return true;
  }
  return map_key(e, code);
}

void editor_tic(EditorState& e) {
  if (!e.ready || !e.track || !e.panel) return;
  Terrain& t = e.track->terrain;
  // Checks bit 4 of the terrain's modified flags; the status message is set once, until
  // uncommitted is cleared elsewhere.
  if ((t.modified & 4) && !e.uncommitted) {
    e.uncommitted = true;
    e.status = "Update needed!";
  }
  update_hover(e);
  if (e.panning) {
    float b = editor_world_per_pixel(e);
    // Moves the view centre against the pointer's motion, scaled by world units per pixel, so the
    // map follows the pointer.
    e.cx += float(e.pan_x - e.pointer_x) * b;
    e.cz += float(e.pan_y - e.pointer_y) * b;
    e.pan_x = e.pointer_x;
    e.pan_y = e.pointer_y;
  }
  // A held row drag sends pointer moves only while the pointer stays on the row where it began.
  if (e.drag == EDITOR_DRAG_ROW && e.hovered == e.drag_row) editor_row_key(e, e.drag_row, EDITOR_POINTER_MOVE);
  if (e.drag == EDITOR_DRAG_MAP) map_drag(e);
}

void editor_leave(EditorState& e) {
  // Losing focus ends a map stroke just as a release would, so anchors are cleared and pending
  // work is committed.
  if (e.drag == EDITOR_DRAG_MAP) map_release(e);
  e.drag = EDITOR_DRAG_NONE;
  e.drag_row = -1;
  e.panning = false;
}
