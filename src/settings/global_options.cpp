/*
 * Turns the saved settings into the process-wide GlobalOptions and keeps the table of command-line
 * switches that override them. global_options_from_settings runs first and writes every
 * settings-derived field; a switch found by global_options_switch then overwrites single fields
 * through its apply function; global_options_decide_paths runs last, once the GL driver is known,
 * and combines want_shaders and shader_method with what the driver can do. All three work on the
 * same GlobalOptions record, so a switch applied before the settings are read would be overwritten
 * by them.
 */
#include "settings/global_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "settings/settings.h"

void global_options_from_settings(GlobalOptions& g, const Settings& s) {
  // A ground detail of 0 would divide by zero: it means the coarsest terrain.
  g.terrain_error = s.ground_detail.value > 0 ? float(0.125 / s.ground_detail.value) : 0.125f;
  // Higher detail drops fewer mip levels: a setting of 9 gives 1, and 10 gives 0.
  g.ground_texture_reduction = std::clamp(10 - int(s.ground_texture_detail.value), 0, 10);
  g.model_texture_reduction = std::clamp(10 - int(s.model_texture_detail.value), 0, 10);
  // The Resolution choice index shifts 32: choice 1 gives 64, choice 5 gives 1024.
  g.ground_texture_dim = 32 << std::clamp(s.ground_texture_dim.selected, 0, 5);
  // Model detail 75 gives 0.5 and 50 gives 1; below 50 the value passes 1 and is cubed, so detail
  // 0 gives 2 cubed, 8.
  double scale = std::clamp(100 - s.model_detail.value, 0.0, 100.0) * 0.02;
  if (scale > 1) scale = scale * scale * scale;
  g.lod_scale = float(scale);
  // Model detail 10 or below gives a bias of 50, 30 or above gives 0, and 20 gives 25.
  g.lod_bias = float(50 - 50 * std::clamp((s.model_detail.value - 10) * 0.05, 0.0, 1.0));
  g.roost_density = int(s.roost_density.value);
  g.texture_compress = std::clamp(s.texture_compress.selected, 0, 2);
  g.reflections = s.reflections.selected;
  g.ground_mipmaps = s.ground_mipmaps.selected != 0;
  g.want_shaders = s.use_shader.selected != 0;
  static const struct {
    const char* text;
    int method;
    bool shaders;
  } methods[] = {{"Software", RENDER_TEXTURE_SOFTWARE, false},     {"Hardware/Copy", RENDER_TEXTURE_COPY, false},
                 {"Hardware/Direct", RENDER_TEXTURE_DIRECT, false}, {"Shaders/Copy", RENDER_TEXTURE_COPY, true},
                 {"Shaders/Direct", RENDER_TEXTURE_DIRECT, true}};
  // The texts are distinct, so at most one row matches; an unknown text leaves texture_method and
  // shader_method as they were.
  for (const auto& m : methods)
    if (strcmp(s.render_texture.text(), m.text) == 0) {
      g.texture_method = m.method;
      g.shader_method = m.shaders;
    }
}

void global_options_decide_paths(GlobalOptions& g, bool shader_capable, bool (*build_programs)(void*),
                                 void* context) {
  // The && chain calls build_programs only when the driver can and the player wants shaders; a
  // null function counts as failure.
  g.use_shaders = shader_capable && g.want_shaders && build_programs && build_programs(context);
  g.shader_terrain = g.use_shaders && g.shader_method;
}

namespace {

// A null value (switch given without its argument) fails instead of reaching sscanf.
bool scan_int(const char* v, int& out) { return v && sscanf(v, "%d", &out) == 1; }
// out == out is false only for NaN, so "nan" does not parse.
bool scan_float(const char* v, float& out) { return v && sscanf(v, "%f", &out) == 1 && out == out; }

// Each apply returns false only when its value does not parse; the flag switches return the true
// they assign.
const GlobalOptionSwitch switches[] = {
    {"--fugly", false, [](GlobalOptions& g, const char*) { return g.flat_shading = true; }},
    {"--novertexarrays", false, [](GlobalOptions& g, const char*) { return g.no_vertex_arrays = true; }},
    {"--texture-detail", true,
     [](GlobalOptions& g, const char* v) {
       int n;
       if (!scan_int(v, n)) return false;
       // The switch allows at most 4 dropped levels, fewer than the settings' 0..10.
       g.ground_texture_reduction = g.model_texture_reduction = std::clamp(n, 0, 4);
       return true;
     }},
    {"--ground-texture-detail", true,
     [](GlobalOptions& g, const char* v) {
       int n;
       if (!scan_int(v, n)) return false;
       g.ground_texture_reduction = std::clamp(n, 0, 4);
       return true;
     }},
    {"--roostfrequency", true,
     [](GlobalOptions& g, const char* v) {
       int n;
       if (!scan_int(v, n)) return false;
       g.roost_density = std::clamp(n, 0, 1000);
       return true;
     }},
    {"--detail", true,
     [](GlobalOptions& g, const char* v) {
       float f;
       if (!scan_float(v, f)) return false;
       // The terrain divides by the threshold: 0 (or less) asks for the finest terrain.
       g.terrain_error = std::max(f, GLOBAL_TERRAIN_ERROR_MIN);
       return true;
     }},
    {"--max-detail-distance", true,
     [](GlobalOptions& g, const char* v) {
       float f;
       if (!scan_float(v, f)) return false;
       // Keeps the fade distance 5 beyond full detail, as the defaults 70 and 75 are.
       g.max_detail_distance = f;
       g.fade_distance = f + 5;
       return true;
     }},
    {"--lod-scale", true,
     [](GlobalOptions& g, const char* v) {
       float f;
       if (!scan_float(v, f)) return false;
       // The clamp keeps the scale positive: "--lod-scale 0" becomes 1e-6.
       g.lod_scale = std::clamp(f, 1e-6f, 1e6f);
       return true;
     }},
    {"--lod-bias", true,
     [](GlobalOptions& g, const char* v) {
       float f;
       // Unlike the other float switches, this one refuses infinities as well as NaN.
       if (!scan_float(v, f) || !std::isfinite(f)) return false;
       g.lod_bias = f;
       return true;
     }},
};

}  // namespace

// Names match exactly and case-sensitively; null for an unknown switch.
const GlobalOptionSwitch* global_options_switch(const char* name) {
  for (const GlobalOptionSwitch& s : switches)
    if (strcmp(s.name, name) == 0) return &s;
  return nullptr;
}
