// The renderer record: made once at start-up, after the window's GL context
// exists, and handed to every drawing function. It holds what the driver
// is, the shader programs, the texture and model caches, the view the
// frame is drawn from and the frame's statistics. Everything that draws
// builds on this layer:
//   render_init / render_shutdown   set-up and the end
//   texture_cache.h                 textures, tile images, animations
//   model_cache.h                   models, skinning, reflections
//   shaders.h                       programs, material_bind
//   render_track.h                  the track loader's asset hooks
#pragma once
#include "image/image_file.h"
#include "render/font.h"
#include "render/gl_ext.h"
#include "render/model_cache.h"
#include "render/shaders.h"
#include "render/texture_cache.h"

struct GlobalOptions;
struct Vfs;
struct LightingValues;

// Counted per frame (render_stats_reset at the frame's start).
struct RenderStats {
  int model_polygons = 0;   // triangles of models drawn
  int model_vertices = 0;   // vertices of models drawn
  int texture_changes = 0;  // binds that changed the texture
  int shader_changes = 0;   // program switches
  int ground_polygons = 0;  // terrain triangles (terrain renderer)
  int billboards = 0;       // billboards drawn (scene)
  int decals = 0;           // decals drawn (terrain renderer)
  int ground_tiles = 0;     // tile cells drawn into ground textures (terrain renderer)
};

// The camera of the frame, for level-of-detail choice and reflections.
struct RenderView {
  float position[3] = {0, 0, 0};                 // world units
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row order; columns are the camera axes in the world
};

// The light set-up of the frame, restored after self-lit meshes.
struct RenderLight {
  float global_ambient[4] = {0.2f, 0.2f, 0.2f, 1};  // light-model ambient
  float ambient[4] = {0.5f, 0.5f, 0.5f, 1};         // light 0 ambient
};

// The fonts as read at start-up (RGBA, "@font.png", "@numbers.png",
// "@numbers-condensed.png"); an empty image where one could not be read.
// The font code finds the glyph cells, builds the levels and uploads them.
enum { RENDER_FONT_MAIN, RENDER_FONT_NUMBERS, RENDER_FONT_NUMBERS_CONDENSED, RENDER_FONTS };

// The HUD images in Renderer::hud.
enum { RENDER_HUD_TACH, RENDER_HUD_SHIFTER, RENDER_HUD_PITBOARD, RENDER_HUD_TITLE };

struct Renderer {
  GlCaps caps;                    // what the driver is and offers
  GlProcs gl;                     // extension entry points (null when absent)
  GlobalOptions* options = nullptr;  // the program's options (render_init fills the paths)
  Vfs* vfs = nullptr;             // where images and models are read from
  int verbosity = 0;              // 0, 1 (--debug) or 2 (--super-debug)
  bool ready = false;             // render_init ran on a current context
  ShaderTable shaders;            // the programs and the current slot
  TextureCache textures;          // textures, tile images, animations, links
  ModelCache models;              // models and their variants
  RenderStats stats;              // this frame's counts
  RenderView view;                // the frame's camera
  RenderLight light;              // the frame's ambient light
  GLuint white_texture = 0;       // 1 x 1 white: the base texture of untextured drawing with programs
  GLuint bound_texture = 0;       // last texture bound through texture_bind (for the change count)
  ImageFile fonts[RENDER_FONTS];  // font images as read (RGBA), for the font code
  Font font[RENDER_FONTS];        // the fonts cut from them; the main font's image freed once uploaded
  TextureHandle hud[4] = {0, 0, 0, 0};  // "tach.png", "shifter.png", "pitboard.png", "title.png"
};

// Start-up, with the context current: queries and logs the driver, decides
// the paths into options (programs built when wanted and possible), sets the
// initial GL state (clear colour, back-face culling, byte-aligned pixel
// transfers, flat shading with --fugly) and logs the outcome ("Shader
// programs in use" or "Shader programs not used"). No textures are loaded.
void render_init(Renderer& r, Vfs& vfs, GlobalOptions& options, int verbosity);
// Loads what start-up shows before any track: the HUD images (full detail,
// permanent) and the font images.
void render_load_startup_images(Renderer& r);
// Deletes every texture, image, model and program (shut-down).
void render_shutdown(Renderer& r);

// The frame's camera: stored for the model code and, with programs, the
// environment rotation uploaded (shader_set_envmat).
void render_view_set(Renderer& r, const float position[3], const float rotation[9]);
// Light 0 from a track's lighting: enabled, directional towards the sun,
// ambient and global ambient as given, diffuse and specular the sun colour.
void render_light_set(Renderer& r, const LightingValues& lighting);
// Exponential fog of this colour and density (density 0: no fog drawn).
void render_fog_set(const float colour[3], float density);
void render_stats_reset(Renderer& r);
