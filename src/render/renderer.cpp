// The renderer's start-up and end, the frame's camera, light and fog.
#include "render/renderer.h"

#include "image/texture_image.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/gl_setup.h"
#include "render/text_draw.h"
#include "settings/global_options.h"
#include "track/lighting.h"

// This is the callback for global_options_decide_paths, which hands the Renderer back through the
// context pointer so the shader programs can be built there.
static bool build_programs(void* context) { return shaders_init(*static_cast<Renderer*>(context)); }

void render_init(Renderer& r, Vfs& vfs, GlobalOptions& options, int verbosity) {
  r.vfs = &vfs;
  r.options = &options;
  r.verbosity = verbosity;
  // The capabilities must be known before the paths are decided, because shader_capable and
  // has_fbo are read just below.
  gl_query_capabilities(r.caps, r.gl);
  gl_log_capabilities(r.caps);
  global_options_decide_paths(options, r.caps.shader_capable, build_programs, &r);
  // Without framebuffer objects the direct method cannot be had: the
  // software method is what the terrain would fall back to.
  if (options.texture_method == RENDER_TEXTURE_DIRECT && !r.caps.has_fbo)
    options.texture_method = RENDER_TEXTURE_SOFTWARE;
  log_message(options.use_shaders ? "Shader programs in use\n" : "Shader programs not used\n");
  gl_initial_state(options.flat_shading);
  // The programs fog by the GL fog density whether or not fog is enabled;
  // GL starts it at 1. No fog until a track's lighting sets it.
  static const float no_colour[3] = {0, 0, 0};
  render_fog_set(no_colour, 0);
  static const unsigned char white[4] = {255, 255, 255, 255};
  // This is a 1 x 1 white texture with nearest filtering, which programs sample when drawing
  // untextured. The bind is undone and bound_texture reset so texture_bind's record does not claim
  // a texture is still bound.
  glGenTextures(1, &r.white_texture);
  glBindTexture(GL_TEXTURE_2D, r.white_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
  r.ready = true;
}

void render_load_startup_images(Renderer& r) {
  static const char* const hud[4] = {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.png"};
  // HUD names start with "!@" and font names with "@". Each font slot is emptied first, so a
  // failed read leaves an empty image, posts a message and moves on to the next font.
  // fonts_prepare then works from whatever was read.
  for (int i = 0; i < 4; ++i) r.hud[i] = texture_load(r, hud[i]);
  static const char* const fonts[RENDER_FONTS] = {"@font.png", "@numbers.png", "@numbers-condensed.png"};
  for (int i = 0; i < RENDER_FONTS; ++i) {
    ImageFile image;
    r.fonts[i] = ImageFile();
    if (!image_read_still(*r.vfs, fonts[i], image)) {
      message_post("Can't open font '%.512s'", fonts[i]);
      continue;
    }
    image_to_rgba(image);
    r.fonts[i] = std::move(image);
  }
  fonts_prepare(r);
}

void render_shutdown(Renderer& r) {
  // The caches are purged even if render_init never ran, but GL objects are deleted only when
  // ready. The fields are reset either way, so a second call finds nothing left to delete.
  texture_cache_purge(r, true);
  model_cache_purge(r, true);
  if (r.ready) {
    shaders_destroy_all(r);
    if (r.white_texture) glDeleteTextures(1, &r.white_texture);
  }
  r.white_texture = 0;
  for (ImageFile& f : r.fonts) f = ImageFile();
  for (Font& f : r.font) f = Font();
  r.ready = false;
}

void render_view_set(Renderer& r, const float position[3], const float rotation[9]) {
  for (int k = 0; k < 3; ++k) r.view.position[k] = position[k];
  for (int k = 0; k < 9; ++k) r.view.rotation[k] = rotation[k];
  // Only the program path needs the environment rotation uploaded; the stored copy above serves
  // the model code on both paths.
  if (r.options && r.options->use_shaders) shader_set_envmat(r, rotation);
}

void render_light_set(Renderer& r, const LightingValues& l) {
  for (int k = 0; k < 3; ++k) {
    r.light.global_ambient[k] = l.global_ambient[k];
    r.light.ambient[k] = l.ambient[k];
  }
  r.light.global_ambient[3] = r.light.ambient[3] = 1;
  // w = 0 makes light 0 directional. GL transforms the position by the current model-view, so the
  // caller must set the view before this call.
  float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
  float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
  glEnable(GL_LIGHT0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, r.light.global_ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, r.light.ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

void render_fog_set(const float colour[3], float density) {
  float c[4] = {colour[0], colour[1], colour[2], 1};
  // In exponential mode, a density of 0 gives a fog factor of 1 everywhere, so nothing is fogged
  // even while GL_FOG is enabled.
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, density);
  glFogfv(GL_FOG_COLOR, c);
}

void render_stats_reset(Renderer& r) { r.stats = RenderStats(); }
