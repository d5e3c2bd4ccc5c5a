// What the GL driver is and offers, and the extension entry points the
// renderer calls. An entry point is fetched only when the driver lists the
// extension that provides it, and called only when its flag is set: the
// binding hands back pointers even for names the driver does not know.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

struct GlCaps {
  std::string vendor, renderer, version, extensions;  // the driver's strings; "NULL" when it gave none
  int version_major = 1, version_minor = 0;  // parsed from version ("%d.%d"); unchanged when it does not parse
  bool has_generate_mipmap = false;   // "GL_SGIS_generate_mipmap"
  bool has_fbo = false;               // "GL_EXT_framebuffer_object"
  bool has_multitexture = false;      // "GL_ARB_multitexture"
  bool has_fragment_shader = false;   // "GL_ARB_fragment_shader"
  bool has_vertex_shader = false;     // "GL_ARB_vertex_shader"
  bool has_shader_objects = false;    // "GL_ARB_shader_objects" (the shader entry points)
  int texture_units = 1;              // GL_MAX_TEXTURE_UNITS_ARB with multitexture, else 1
  bool shader_capable = false;        // fragment shaders and more than 3 texture units
};

// Entry points; null unless their extension is present.
struct GlProcs {
  // GL_ARB_multitexture
  PFNGLACTIVETEXTUREARBPROC ActiveTextureARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB = nullptr;
  PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB = nullptr;
  PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB = nullptr;
  PFNGLMULTITEXCOORD4FVARBPROC MultiTexCoord4fvARB = nullptr;
  PFNGLMULTITEXCOORD4IVARBPROC MultiTexCoord4ivARB = nullptr;
  // GL_EXT_framebuffer_object
  PFNGLBINDFRAMEBUFFEREXTPROC BindFramebufferEXT = nullptr;
  PFNGLGENFRAMEBUFFERSEXTPROC GenFramebuffersEXT = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC DeleteFramebuffersEXT = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC FramebufferTexture2DEXT = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC CheckFramebufferStatusEXT = nullptr;
  PFNGLGENERATEMIPMAPEXTPROC GenerateMipmapEXT = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC GenRenderbuffersEXT = nullptr;
  PFNGLBINDRENDERBUFFEREXTPROC BindRenderbufferEXT = nullptr;
  PFNGLRENDERBUFFERSTORAGEEXTPROC RenderbufferStorageEXT = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC FramebufferRenderbufferEXT = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC DeleteRenderbuffersEXT = nullptr;
  // GL_ARB_shader_objects (with GL_ARB_vertex_shader / GL_ARB_fragment_shader)
  PFNGLCREATESHADEROBJECTARBPROC CreateShaderObjectARB = nullptr;
  PFNGLSHADERSOURCEARBPROC ShaderSourceARB = nullptr;
  PFNGLCOMPILESHADERARBPROC CompileShaderARB = nullptr;
  PFNGLCREATEPROGRAMOBJECTARBPROC CreateProgramObjectARB = nullptr;
  PFNGLATTACHOBJECTARBPROC AttachObjectARB = nullptr;
  PFNGLDETACHOBJECTARBPROC DetachObjectARB = nullptr;
  PFNGLLINKPROGRAMARBPROC LinkProgramARB = nullptr;
  PFNGLUSEPROGRAMOBJECTARBPROC UseProgramObjectARB = nullptr;
  PFNGLDELETEOBJECTARBPROC DeleteObjectARB = nullptr;
  PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB = nullptr;
  PFNGLGETINFOLOGARBPROC GetInfoLogARB = nullptr;
  PFNGLGETUNIFORMLOCATIONARBPROC GetUniformLocationARB = nullptr;
  PFNGLUNIFORM1IARBPROC Uniform1iARB = nullptr;
  PFNGLUNIFORM1FARBPROC Uniform1fARB = nullptr;
  PFNGLUNIFORM3FVARBPROC Uniform3fvARB = nullptr;
  PFNGLUNIFORM4FVARBPROC Uniform4fvARB = nullptr;
  PFNGLUNIFORMMATRIX3FVARBPROC UniformMatrix3fvARB = nullptr;
  PFNGLUNIFORMMATRIX4FVARBPROC UniformMatrix4fvARB = nullptr;
};

// Exact token match in a space-separated extension string: the name must
// start the string or follow a blank, and end it or be followed by a blank.
// An empty name or one holding a blank is never found.
bool gl_has_extension(const std::string& extensions, const char* name);
// Fills caps from driver strings (no GL needed: tests feed strings). The
// texture units are left as they are.
void gl_caps_from_strings(GlCaps& caps, const char* vendor, const char* renderer, const char* version,
                          const char* extensions);
// Asks the current context: the strings, the flags, the texture units
// ("%d texture units\n" logged with multitexture), shader_capable, and the
// entry points of the extensions present. The caller logs the driver lines.
void gl_query_capabilities(GlCaps& caps, GlProcs& procs);
// "GL_VENDOR: %s\n", "GL_RENDERER: %s\n", "GL_VERSION: %s\n", "GL_EXTENSIONS: %s\n".
void gl_log_capabilities(const GlCaps& caps);
