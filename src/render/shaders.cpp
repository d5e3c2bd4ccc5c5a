// Building, selecting and feeding the shader programs; material binding.
#include "render/shaders.h"

#include <vector>

#include "image/model_file.h"
#include "platform/log.h"
#include "render/renderer.h"
#include "settings/global_options.h"

// Logs a non-empty driver log of an object ("%s for %s:\n%s\n").
static void shader_log(Renderer& r, GLhandleARB object, const char* what, const char* name) {
  GLint length = 0;
  r.gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // A length of 0 or less means there is no log. The buffer is one zero byte longer than the
  // reported length, so the text is terminated for log_message even if the driver writes no
  // terminator.
  if (length <= 0) return;
  std::vector<char> text(size_t(length) + 1, '\0');
  GLsizei got = 0;
  r.gl.GetInfoLogARB(object, length, &got, text.data());
  log_message("%s for %s:\n%s\n", what, name, text.data());
}

static bool shader_compile(Renderer& r, GLhandleARB shader, const char* source, const char* what, const char* name) {
  r.gl.ShaderSourceARB(shader, 1, &source, nullptr);
  r.gl.CompileShaderARB(shader);
  // The log is written before the status is checked, so warnings from a compile that succeeds are
  // logged too.
  shader_log(r, shader, what, name);
  GLint status = 0;
  r.gl.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  return status != 0;
}

bool shader_program_build(Renderer& r, ShaderProgram& out, const char* vertex_source, const char* fragment_source,
                          const char* name) {
  // Starts empty so that, on any early false, out holds only the objects created so far;
  // shaders_init then deletes them through shaders_destroy_all.
  out = ShaderProgram();
  if (!vertex_source || !fragment_source) return false;
  out.vertex = r.gl.CreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  out.fragment = r.gl.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  if (!out.vertex || !out.fragment) return false;
  if (!shader_compile(r, out.vertex, vertex_source, "vertex shader status", name)) return false;
  if (!shader_compile(r, out.fragment, fragment_source, "fragment shader status", name)) return false;
  out.program = r.gl.CreateProgramObjectARB();
  if (!out.program) return false;
  r.gl.AttachObjectARB(out.program, out.vertex);
  r.gl.AttachObjectARB(out.program, out.fragment);
  r.gl.LinkProgramARB(out.program);
  shader_log(r, out.program, "link status", name);
  GLint status = 0;
  r.gl.GetObjectParameterivARB(out.program, GL_OBJECT_LINK_STATUS_ARB, &status);
  return status != 0;
}

void shaders_destroy_all(Renderer& r) {
  ShaderTable& t = r.shaders;
  // Deletion needs the shader-object extension and a loaded DeleteObjectARB; without them the
  // slots are only reset to empty.
  bool objects = r.caps.has_shader_objects && r.gl.DeleteObjectARB;
  // Returns to fixed function before the programs are deleted.
  if (objects && t.current != 0) r.gl.UseProgramObjectARB(0);
  for (ShaderProgram& p : t.slot) {
    if (objects) {
      for (GLhandleARB shader : {p.vertex, p.fragment})
        if (shader && p.program) r.gl.DetachObjectARB(p.program, shader);
      for (GLhandleARB object : {p.vertex, p.fragment, p.program})
        if (object) r.gl.DeleteObjectARB(object);
    }
    p = ShaderProgram();
  }
  // The cached envmat locations belonged to the deleted programs; -1 makes shader_set_envmat look
  // them up again.
  t.envmat[0] = t.envmat[1] = -1;
  t.current = 0;
}

bool shaders_init(Renderer& r) {
  const GlCaps& c = r.caps;
  if (!c.has_vertex_shader || !c.has_fragment_shader || !c.has_shader_objects || !r.gl.CreateShaderObjectARB)
    return false;
  // Earlier programs go first, so a repeated init starts from empty slots.
  shaders_destroy_all(r);
  for (int slot = 1; slot < SHADER_SLOTS; ++slot) {
    ShaderProgram& p = r.shaders.slot[slot];
    if (!shader_program_build(r, p, shader_vertex_source(slot), shader_fragment_source(slot), shader_slot_name(slot))) {
      log_message("Shader program %s failed\n", shader_slot_name(slot));
      shaders_destroy_all(r);
      return false;
    }
    log_message("Shader program %s built\n", shader_slot_name(slot));
  }
  // Normal maps go on unit 1 and specular maps on unit 2, matching how material_bind and the
  // terrain drawing bind them. tex stays at unit 0, the value every uniform starts with after
  // linking.
  static const struct {
    int slot;
    const char* uniform;
    int unit;
  } samplers[] = {{SHADER_NORM_LIT, "nmap", 1},  {SHADER_NORM_ENV, "nmap", 1},        {SHADER_NORM_SPEC_LIT, "nmap", 1},
                  {SHADER_NORM_SPEC_LIT, "smap", 2}, {SHADER_TERRAIN_NORMALS, "base", 1}, {SHADER_TERRAIN, "nmap", 1},
                  {SHADER_TERRAIN, "smap", 2}};
  // Each bind switches to its slot and back, so slot 0 is current when init returns.
  for (const auto& s : samplers) shader_bind_sampler(r, s.slot, s.uniform, s.unit);
  return true;
}

void shader_select(Renderer& r, int slot) {
  // Reselecting the current slot is skipped, which spares a GL call and a shader_changes count. A
  // slot without a program is refused, so current always names a built program or 0.
  if (slot < 0 || slot >= SHADER_SLOTS || slot == r.shaders.current) return;
  if (slot != 0 && !r.shaders.slot[slot].program) return;
  r.gl.UseProgramObjectARB(r.shaders.slot[slot].program);
  r.shaders.current = slot;
  ++r.stats.shader_changes;
}

GLhandleARB shader_program_handle(const Renderer& r, int slot) {
  return slot >= 1 && slot < SHADER_SLOTS ? r.shaders.slot[slot].program : 0;
}

void shader_bind_sampler(Renderer& r, int slot, const char* uniform, int unit) {
  if (!shader_program_handle(r, slot)) return;
  shader_select(r, slot);
  // The uniform call acts on the current program, hence the switch. A location of -1 means the
  // name is absent or unused and sets nothing.
  GLint location = r.gl.GetUniformLocationARB(r.shaders.slot[slot].program, uniform);
  if (location != -1) r.gl.Uniform1iARB(location, unit);
  shader_select(r, 0);
}

void shader_set_envmat(Renderer& r, const float rotation[9]) {
  static const int slots[2] = {SHADER_ENV, SHADER_NORM_ENV};
  if (!shader_program_handle(r, SHADER_ENV) || !shader_program_handle(r, SHADER_NORM_ENV)) return;
  // Row order in, column order for GL: the transpose.
  float columns[9];
  // Example: rotation[1], row 0 column 1, lands at columns[3], the first entry of the second
  // column.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) columns[3 * col + row] = rotation[3 * row + col];
  for (int k = 0; k < 2; ++k) {
    shader_select(r, slots[k]);
    GLint& location = r.shaders.envmat[k];
    // The location is looked up once per program and stored in r.shaders.envmat through the
    // reference.
    if (location == -1) location = r.gl.GetUniformLocationARB(r.shaders.slot[slots[k]].program, "envmat");
    if (location != -1) r.gl.UniformMatrix3fvARB(location, 1, GL_FALSE, columns);
  }
  shader_select(r, 0);
}

void shader_set_bones(Renderer& r, const BonePose& pose) {
  // Works on whichever program is current, so the caller selects the slot first. The terrain
  // programs lack these uniforms and get -1, so nothing is uploaded to them.
  int slot = r.shaders.current;
  if (slot < 1 || slot >= SHADER_SLOTS) return;
  ShaderProgram& p = r.shaders.slot[slot];
  if (!p.bones_looked_up) {
    p.nbones = r.gl.GetUniformLocationARB(p.program, "nbones");
    p.bone_c = r.gl.GetUniformLocationARB(p.program, "bone_c");
    p.bone_t = r.gl.GetUniformLocationARB(p.program, "bone_t");
    p.bone_r = r.gl.GetUniformLocationARB(p.program, "bone_r");
    p.bones_looked_up = true;
  }
  int count = pose.count;
  // A negative or too large count, or any missing array, falls back to 0. nbones 0 sends the
  // vertex stage down its rigid path, and the arrays are then not read.
  if (count < 0 || count > MODEL_BONES_MAX || !pose.centres || !pose.translations || !pose.rotations) count = 0;
  if (p.nbones != -1) r.gl.Uniform1iARB(p.nbones, count);
  if (count < 1) return;
  if (p.bone_c != -1) r.gl.Uniform3fvARB(p.bone_c, count, pose.centres);
  if (p.bone_t != -1) r.gl.Uniform3fvARB(p.bone_t, count, pose.translations);
  if (p.bone_r != -1) r.gl.UniformMatrix3fvARB(p.bone_r, count, GL_FALSE, pose.rotations);
}

// Binds a texture on a unit, enabled or (name 0) disabled.
static void unit_bind(Renderer& r, GLenum unit, GLuint name) {
  // Leaves the given unit active; material_bind makes unit 0 active again itself.
  r.gl.ActiveTextureARB(unit);
  if (name) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void material_bind(Renderer& r, TextureHandle base, TextureHandle normal_map, TextureHandle specular_map) {
  bool shaders = r.options && r.options->use_shaders;
  if (shaders && r.gl.ActiveTextureARB) {
    GLuint normal = texture_gl_name(r, normal_map), specular = texture_gl_name(r, specular_map);
    // Without a normal map, both map units are switched off, so maps left from a previous material
    // are not sampled.
    if (!normal) {
      unit_bind(r, GL_TEXTURE2_ARB, 0);
      unit_bind(r, GL_TEXTURE1_ARB, 0);
      shader_select(r, SHADER_LIT);
    } else if (specular) {
      unit_bind(r, GL_TEXTURE2_ARB, specular);
      unit_bind(r, GL_TEXTURE1_ARB, normal);
      shader_select(r, SHADER_NORM_SPEC_LIT);
    } else {
      unit_bind(r, GL_TEXTURE2_ARB, 0);
      unit_bind(r, GL_TEXTURE1_ARB, normal);
      shader_select(r, SHADER_NORM_LIT);
    }
    // Units 2 and 1 are set first and unit 0 is made active last, so the base texture below lands
    // on unit 0.
    r.gl.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (texture_gl_name(r, base)) {
    texture_bind(r, base);
  } else if (shaders) {
    // Programs always sample the base texture: untextured drawing uses white.
    glBindTexture(GL_TEXTURE_2D, r.white_texture);
    // Recorded by hand because the direct glBindTexture bypasses texture_bind.
    r.bound_texture = r.white_texture;
  } else {
    texture_bind(r, 0);
  }
}
