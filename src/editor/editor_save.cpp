// Saving the edited track into the home folder, and the POV-Ray export.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "editor/editor.h"
#include "image/model_file.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

namespace {

// One text file into the set, with the writers' messages.
bool stage_text(VfsSaveSet& set, const char* file, const std::string& text) {
  VfsFile* f = vfs_save_set_open(set, file);
  if (!f) {
    message_post("Can't open '%s'\n", file);
    return false;
  }
  // Empty text writes nothing but still closes as written. The close is told whether the write
  // succeeded, and either failure posts a message.
  bool written = text.empty() || vfs_write(f, text.data(), int(text.size())) == int(text.size());
  if (vfs_save_set_close(set, written)) return true;
  message_post("Can't write '%s'\n", file);
  return false;
}

// The attribute lets the compiler check the arguments against the format.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Output longer than 511 characters is cut to 511; a zero or negative result appends nothing.
  if (n > 0) out.append(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
}

bool put(VfsFile* f, const std::string& text) {
  return text.empty() || vfs_write(f, text.data(), int(text.size())) == int(text.size());
}

}  // namespace

bool editor_save(EditorState& e) {
  if (!e.track || !e.vfs) return false;
  CurrentTrack& t = *e.track;
  VfsSaveSet set;
  // Every staged file lands in the track's folder under the "@" home prefix, and progress goes to
  // the save_step hook.
  vfs_save_set_begin(set, *e.vfs, "@" + t.folder);
  set.step = e.hooks.save_step;
  set.step_context = e.hooks.context;
  // The chain stops at the first failure, so later files are not staged.
  bool staged = stage_text(set, "billboards", billboards_format(t.scenery)) &&
                stage_text(set, "timing_gates", gates_format(t.gates)) && terrain_save_stage(t.terrain, set) &&
                stage_text(set, "statues", statues_format(t.scenery)) &&
                stage_text(set, "edinfo", edinfo_format(e));
  if (!staged) {
    // Discarding drops everything staged, so a failed save writes none of the files.
    vfs_save_set_discard(set);
    e.status = "Save failed!";
    log_message("Track '%s' not saved\n", t.folder.c_str());
    return false;
  }
  if (!vfs_save_set_commit(set)) {
    message_post("Can't write '%s'\n", VFS_SAVE_JOURNAL);
    e.status = "Save failed!";
    log_message("Track '%s' not saved\n", t.folder.c_str());
    return false;
  }
  // Only the unsaved bit is cleared; the other modified flags stay.
  t.terrain.modified &= ~TERRAIN_MODIFIED_UNSAVED;
  e.status = "Saved!";
  log_message("Saved track '%s'\n", t.folder.c_str());
  return true;
}

std::string editor_pov_identifier(const std::string& name) {
  std::string s = name;
  if (!s.empty() && s[0] == '@') s.erase(0, 1);
  size_t slash = s.rfind('/');
  // The slash itself is kept here and later becomes '_'. For example, "@models/tree.obj" becomes
  // "/tree.obj", then "/tree", then "_tree".
  if (slash != std::string::npos) s.erase(0, slash);
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  // An identifier may not start with a digit, so "3d" becomes "_3d".
  if (!s.empty() && isdigit(static_cast<unsigned char>(s[0]))) s.insert(0, "_");
  return s;
}

void editor_export_pov(EditorState& e) {
  // The status is set before the checks, so it shows even when nothing is exported.
  e.status = "Pov!";
  if (!e.track || !e.vfs) return;
  const CurrentTrack& t = *e.track;
  const Scenery& sc = t.scenery;
  VfsReplacement r;
  std::string name = "@" + t.folder + "/track.pov";
  if (!vfs_replacement_open(*e.vfs, name.c_str(), r)) return;
  bool ok = true;
  for (const std::string& model : scenery_model_names(sc)) {
    ModelData data;
    if (!model_file_read(*e.vfs, model.c_str(), data)) continue;
    // Models that fail to read are skipped. Once a write fails, ok stays false and the && skips
    // every later write.
    ok = ok && put(r.file, "#declare " + editor_pov_identifier(model) + " = ") && model_export_pov(data, r.file);
  }
  std::string text;
  if (!sc.objects.empty()) {
    text += "#declare statues = union {\n";
    for (const SceneryObject& o : sc.objects) {
      if (o.model_name.empty()) continue;
      text += "\tobject {\n\t\t" + editor_pov_identifier(o.model_name) + "\n";
      if (!o.texture_name.empty()) {
        const std::string& tx = o.texture_name;
        // A name ending in ".ppm" (at least 5 characters) is read as PPM; any other name is read
        // as PNG. A leading '@' is dropped.
        bool ppm = tx.size() >= 5 && tx.compare(tx.size() - 4, 4, ".ppm") == 0;
        std::string plain = tx[0] == '@' ? tx.substr(1) : tx;
        appendf(text, "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n", ppm ? "ppm" : "png",
                plain.c_str());
      }
      const float* m = o.orientation;  // row order; POV-Ray's rows are its columns
      appendf(text, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5],
              m[8]);
      appendf(text, "\t\ttranslate <%f,%f,%f>\n", o.x, o.y, o.z);
      text += "\t}\n";
    }
    text += "}\n";
  }
  text += "#declare billboards = union {\n";
  for (const Billboard& b : sc.billboards) {
    if (b.name.empty()) continue;
    // Each named billboard is written as a call of its identifier with no arguments; unnamed ones
    // are skipped.
    text += "object {\n\t" + editor_pov_identifier(b.name) + "()\n";
    appendf(text, "\ttranslate <%f,%f,%f>\n}\n", b.x, b.y, b.z);
  }
  text += "}\n";
  const Terrain& g = t.terrain;
  text += "#declare ground = height_field {\n\tpng \"terrain.png\"\n";
  // Scaling z by -1 and then moving it by 1 flips the image's 0 to 1 depth back into 0 to 1. The
  // vertical scale and shift map the image onto the terrain's range: min -5 and max 20 scale by 25
  // and lower by 5.
  appendf(text, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n", g.extent, g.max_height - g.min_height,
          g.extent);
  appendf(text, "\ttranslate <0,%f,0>\n}\n", g.min_height);
  ok = ok && put(r.file, text);
  // The file is only replaced when closing succeeds after every write went through.
  if (vfs_replacement_close(r, ok)) vfs_replacement_commit(r);
}
