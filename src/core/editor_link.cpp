// The track editor as the running program holds it: prepared for every
// track the loader reads while "--editor" is on, its keys, tic and leave
// step in the main loop, the pointer it follows, and "--new" tracks made
// from the field template.
#include "core/app.h"

#include <cstring>

#include "platform/log.h"
#include "render/terrain_render.h"
#include "vfs/vfs.h"

namespace {

bool editor_key(void* c, uint32_t code, bool pressed) { return editor_key(static_cast<App*>(c)->editor, code, pressed); }

void editor_tic(void* c) { editor_tic(static_cast<App*>(c)->editor); }

// Tab leaves the Editor view: the stroke ends, the terrain's drawing starts
// over from the changed ground, and every bike stands on the ground again.
void editor_leave(void* c) {
  App& app = *static_cast<App*>(c);
  editor_leave(app.editor);
  if (!app.loader.track.loaded) return;
  terrain_render_reset(app.render, app.loader.track.terrain);
  sim_lift_riders(app.session.world);
}

void objects_changed(void* c) {
  App& app = *static_cast<App*>(c);
  if (app.loader.track.loaded) sim_scenery_grid_build(app.session.world);
}

}  // namespace

void app_editor_track_read(App& app) {
  if (!app.cl.editor || !app.loader.track.loaded) return;
  EditorState& e = app.editor;
  e.hooks.context = &app;
  e.hooks.objects_changed = objects_changed;
  e.shapes = &app.shapes;
  e.keys = app.ui_keys;
  e.click = app.loop.cursor_left_code;
  e.pan_button = app.loop.cursor_right_code;
  editor_init(e, app.loader.track, app.vfs, app.editor_panel, app.session.world.random);
}

void app_editor_free(App& app) { editor_free(app.editor); }

void app_editor_hooks(App& app, LoopHooks& H) {
  if (!app.cl.editor) return;
  H.editor_key = editor_key;
  H.editor_tic = editor_tic;
  H.editor_leave = editor_leave;
}

void app_editor_frame(App& app) {
  if (app.editor.ready) editor_pointer(app.editor, app.window_width, app.window_height, app.pointer_x, app.pointer_y);
}

bool app_editor_new_track(App& app, const std::string& name) {
  std::string why;
  if (!editor_template_copy(app.vfs, name, why)) {
    fprintf(stderr, "Can't make track 'tracks/%s': %s\n", name.c_str(), why.c_str());
    log_message("Can't make track 'tracks/%s': %s\n", name.c_str(), why.c_str());
    return false;
  }
  log_message("Made track 'tracks/%s' from the field template\n", name.c_str());
  return true;
}
