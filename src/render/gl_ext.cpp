/*
 * Reads the driver's vendor, renderer, version and extension strings into GlCaps and sets the
 * capability flags by exact token match. When a context is current, it also asks for the texture
 * unit count and looks up the entry points of each extension the driver lists.
 * gl_caps_from_strings does the parsing without GL. gl_query_capabilities wraps it with the live
 * queries, and it must run with a current context before any GlProcs pointer is used.
 */
#include "render/gl_ext.h"

#include <cstdio>
#include <cstring>

#include "platform/gl_proc.h"
#include "platform/log.h"

bool gl_has_extension(const std::string& extensions, const char* name) {
  if (!name || !*name || strchr(name, ' ')) return false;
  size_t length = strlen(name);
  // Each occurrence is tried in turn, searching on from one past the last: in "GL_EXT_foo2
  // GL_EXT_foo", "GL_EXT_foo" fails at 0, where "2" follows it, and matches at 12.
  for (size_t at = extensions.find(name); at != std::string::npos; at = extensions.find(name, at + 1)) {
    bool starts = at == 0 || extensions[at - 1] == ' ';
    bool ends = at + length == extensions.size() || extensions[at + length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

void gl_caps_from_strings(GlCaps& caps, const char* vendor, const char* renderer, const char* version,
                          const char* extensions) {
  // Null strings become the text "NULL", so later string use and logging need no null checks.
  caps.vendor = vendor ? vendor : "NULL";
  caps.renderer = renderer ? renderer : "NULL";
  caps.version = version ? version : "NULL";
  caps.extensions = extensions ? extensions : "NULL";
  int major, minor;
  // Only the leading numbers are read: "2.1.2 ..." gives 2 and 1.
  if (sscanf(caps.version.c_str(), "%d.%d", &major, &minor) == 2) {
    caps.version_major = major;
    caps.version_minor = minor;
  }
  caps.has_generate_mipmap = gl_has_extension(caps.extensions, "GL_SGIS_generate_mipmap");
  caps.has_fbo = gl_has_extension(caps.extensions, "GL_EXT_framebuffer_object");
  caps.has_multitexture = gl_has_extension(caps.extensions, "GL_ARB_multitexture");
  caps.has_fragment_shader = gl_has_extension(caps.extensions, "GL_ARB_fragment_shader");
  caps.has_vertex_shader = gl_has_extension(caps.extensions, "GL_ARB_vertex_shader");
  caps.has_shader_objects = gl_has_extension(caps.extensions, "GL_ARB_shader_objects");
  // Uses whatever texture_units the caps already hold.
  caps.shader_capable = caps.has_fragment_shader && caps.texture_units > 3;
}

template <typename T>
static void fetch(T& entry, const char* name) {
  // The address is cast to the field's own function pointer type.
  entry = reinterpret_cast<T>(gl_proc_address(name));
}

void gl_query_capabilities(GlCaps& caps, GlProcs& procs) {
  auto text = [](GLenum e) { return reinterpret_cast<const char*>(glGetString(e)); };
  // Reset to 1 before parsing, so the shader_capable set inside gl_caps_from_strings is false; it
  // is set again below once the real count is known.
  caps.texture_units = 1;
  gl_caps_from_strings(caps, text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION), text(GL_EXTENSIONS));
  if (caps.has_multitexture) {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // A zero or negative answer is taken as 1.
    caps.texture_units = units > 0 ? units : 1;
    log_message("%d texture units\n", caps.texture_units);
  }
  caps.shader_capable = caps.has_fragment_shader && caps.texture_units > 3;

  // Cleared so that pointers from an earlier query never survive for an extension this driver
  // lacks.
  procs = GlProcs();
  if (caps.has_multitexture) {
    fetch(procs.ActiveTextureARB, "glActiveTextureARB");
    fetch(procs.ClientActiveTextureARB, "glClientActiveTextureARB");
    fetch(procs.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
    fetch(procs.MultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    fetch(procs.MultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
    fetch(procs.MultiTexCoord4ivARB, "glMultiTexCoord4ivARB");
  }
  if (caps.has_fbo) {
    fetch(procs.BindFramebufferEXT, "glBindFramebufferEXT");
    fetch(procs.GenFramebuffersEXT, "glGenFramebuffersEXT");
    fetch(procs.DeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    fetch(procs.FramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    fetch(procs.CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    fetch(procs.GenerateMipmapEXT, "glGenerateMipmapEXT");
    fetch(procs.GenRenderbuffersEXT, "glGenRenderbuffersEXT");
    fetch(procs.BindRenderbufferEXT, "glBindRenderbufferEXT");
    fetch(procs.RenderbufferStorageEXT, "glRenderbufferStorageEXT");
    fetch(procs.FramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    fetch(procs.DeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
  }
  // The shader entry points follow GL_ARB_shader_objects alone, not the vertex or fragment flags.
  if (caps.has_shader_objects) {
    fetch(procs.CreateShaderObjectARB, "glCreateShaderObjectARB");
    fetch(procs.ShaderSourceARB, "glShaderSourceARB");
    fetch(procs.CompileShaderARB, "glCompileShaderARB");
    fetch(procs.CreateProgramObjectARB, "glCreateProgramObjectARB");
    fetch(procs.AttachObjectARB, "glAttachObjectARB");
    fetch(procs.DetachObjectARB, "glDetachObjectARB");
    fetch(procs.LinkProgramARB, "glLinkProgramARB");
    fetch(procs.UseProgramObjectARB, "glUseProgramObjectARB");
    fetch(procs.DeleteObjectARB, "glDeleteObjectARB");
    fetch(procs.GetObjectParameterivARB, "glGetObjectParameterivARB");
    fetch(procs.GetInfoLogARB, "glGetInfoLogARB");
    fetch(procs.GetUniformLocationARB, "glGetUniformLocationARB");
    fetch(procs.Uniform1iARB, "glUniform1iARB");
    fetch(procs.Uniform1fARB, "glUniform1fARB");
    fetch(procs.Uniform3fvARB, "glUniform3fvARB");
    fetch(procs.Uniform4fvARB, "glUniform4fvARB");
    fetch(procs.UniformMatrix3fvARB, "glUniformMatrix3fvARB");
    fetch(procs.UniformMatrix4fvARB, "glUniformMatrix4fvARB");
  }
}

void gl_log_capabilities(const GlCaps& caps) {
  // The four driver strings are logged one per line, as stored, so "NULL" appears where the driver
  // gave none.
  log_message("GL_VENDOR: %s\n", caps.vendor.c_str());
  log_message("GL_RENDERER: %s\n", caps.renderer.c_str());
  log_message("GL_VERSION: %s\n", caps.version.c_str());
  log_message("GL_EXTENSIONS: %s\n", caps.extensions.c_str());
}
