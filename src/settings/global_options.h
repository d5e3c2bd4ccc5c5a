// GlobalOptions: the process-wide rendering and detail values. They are
// derived here and nowhere else: from the settings at start-up, then
// overridden by the command line's detail switches, then completed by the
// renderer's path decision once it knows what the GL driver offers.
#pragma once

struct Settings;

// Terrain texture rendering methods (the terrain's TERRAIN_TEXTURE_* values).
enum {
  RENDER_TEXTURE_SOFTWARE = 1,  // composed on the CPU, uploaded with TexSubImage
  RENDER_TEXTURE_COPY = 2,      // composed in the back buffer, CopyTexSubImage
  RENDER_TEXTURE_DIRECT = 3,    // composed into the texture through framebuffer objects
};

struct GlobalOptions {
  // The outcome of the renderer's set-up (global_options_decide_paths).
  bool use_shaders = false;       // the shader programs are built and in force
  bool shader_terrain = false;    // terrain may use the terrain programs (a track's lighting must ask too)
  int texture_method = RENDER_TEXTURE_DIRECT;  // terrain texture rendering method 1..3
  // From the settings.
  bool want_shaders = true;       // "use_shader": Yes
  bool shader_method = false;     // "render_texture" is "Shaders/Copy" or "Shaders/Direct"
  bool ground_mipmaps = true;     // "ground_mipmaps"
  int texture_compress = 1;       // "texture_compress": 0 No, 1 Yes (as the image's text says), 2 Always
  int ground_texture_dim = 128;   // ground texture side, texels (32 << choice)
  int ground_texture_reduction = 1;  // mip levels dropped from ground textures, 0..10
  float terrain_error = 0.125f / 50;  // terrain error threshold (0.125 / ground_detail), always > 0
  int model_texture_reduction = 1;   // mip levels dropped from model textures, 0..10
  float lod_scale = 1;            // model level-of-detail distance scale
  float lod_bias = 0;             // model level-of-detail bias, world units
  int reflections = 1;            // 0 off, 1 on
  int roost_density = 250;        // roost particles, 0..1000
  // Command line only.
  float max_detail_distance = 70; // full terrain detail within this distance, world units
  float fade_distance = 75;       // terrain detail has faded out here (max_detail_distance + 5)
  bool no_vertex_arrays = false;  // --novertexarrays: immediate mode
  bool flat_shading = false;      // --fugly
  int erode_strength = 0;         // --erode: offline erosion strength in 1/1024 units
};

// The smallest terrain error threshold: finer terrain than this means a
// division by zero ("--detail 0").
constexpr float GLOBAL_TERRAIN_ERROR_MIN = 1e-6f;

// The values that follow from the settings alone.
void global_options_from_settings(GlobalOptions& g, const Settings& s);

// The command-line switches that override the settings' values: name,
// whether it takes a value, and what it does (false: the value does not
// parse, "Bad arg for <name>").
struct GlobalOptionSwitch {
  const char* name;
  bool takes_value;
  bool (*apply)(GlobalOptions& g, const char* value);
};
// The switch with this exact name, or none.
const GlobalOptionSwitch* global_options_switch(const char* name);

// The path decision once the driver is known: use_shaders = shader_capable
// and wanted and build_programs() succeeded (it is not called otherwise);
// shader_terrain = use_shaders and a "Shaders/..." method; the texture
// method from the "render_texture" choice.
void global_options_decide_paths(GlobalOptions& g, bool shader_capable, bool (*build_programs)(void* context),
                                 void* context);
