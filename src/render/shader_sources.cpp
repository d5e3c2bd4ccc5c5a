// The GLSL 1.10 sources of the seven programs. Per-vertex inputs: position,
// normal, colour, texture unit 0 (base coordinates), unit 1 xyz (tangent),
// unit 2 (four bone weights), unit 3 (four bone indices as floats).
#include <string>

#include "render/shaders.h"

namespace {

// Skinning and the eye-space transform shared by the skinnable vertex
// stages. With nbones 0 the vertex is drawn rigidly; otherwise all four
// influences are summed (empty slots carry weight 0).
const char* const vertex_common = R"(#define MAX_BONE 32
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];
varying vec3 v_eye;
varying vec3 v_normal;
varying vec3 v_tangent;

void skin_one(float w, float fb, inout vec3 p, inout vec3 n, inout vec3 t) {
  int b = int(fb);
  mat3 r = bone_r[b];
  p += w * (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);
  n += w * (r * gl_Normal);
  t += w * (r * gl_MultiTexCoord1.xyz);
}

void transform() {
  if (nbones == 0) {
    vec4 e = gl_ModelViewMatrix * gl_Vertex;
    v_eye = e.xyz / e.w;
    v_normal = normalize(gl_NormalMatrix * gl_Normal);
    v_tangent = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
    gl_Position = ftransform();
  } else {
    vec3 p = vec3(0.0);
    vec3 n = vec3(0.0);
    vec3 t = vec3(0.0);
    skin_one(gl_MultiTexCoord2.x, gl_MultiTexCoord3.x, p, n, t);
    skin_one(gl_MultiTexCoord2.y, gl_MultiTexCoord3.y, p, n, t);
    skin_one(gl_MultiTexCoord2.z, gl_MultiTexCoord3.z, p, n, t);
    skin_one(gl_MultiTexCoord2.w, gl_MultiTexCoord3.w, p, n, t);
    v_eye = (gl_ModelViewMatrix * vec4(p, 1.0)).xyz;
    v_normal = normalize(gl_NormalMatrix * n);
    v_tangent = gl_NormalMatrix * t;
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
  }
}
)";

// The lit vertex stages: light direction, diffuse and ambient terms.
const char* const vertex_lit = R"(varying vec3 v_light;
varying vec4 v_diffuse;
varying vec4 v_ambient;

void main() {
  transform();
  v_light = normalize(gl_LightSource[0].position.xyz);
  v_diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
  v_ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + gl_LightModel.ambient * gl_FrontMaterial.ambient;
  v_ambient.a = min(v_ambient.a, 1.0);
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// The environment vertex stages pass the colour on.
const char* const vertex_env = R"(void main() {
  transform();
  gl_FrontColor = gl_Color;
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// Fog for the lit and terrain fragment stages: z is gl_FragCoord.z divided by gl_FragCoord.w, f is
// clamped to 0..1, and mix gives the fog colour at f = 0 and the unfogged colour at f = 1. With
// density 0, f is 1 and the colour passes unchanged. It is pasted before every main that calls
// fog(), since GLSL 1.10 needs the function declared before the call.
const char* const fragment_fog = R"(vec3 fog(vec3 rgb) {
  float z = gl_FragCoord.z / gl_FragCoord.w;
  float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
  return mix(gl_Fog.color.rgb, rgb, f);
}
)";

// A normal from the normal map in the interpolated tangent frame.
const char* const fragment_normal_map = R"(uniform sampler2D nmap;
vec3 mapped_normal(vec3 n) {
  vec3 t = v_tangent - n * dot(n, v_tangent);
  float l = length(t);
  t = l > 0.0 ? t / l : vec3(0.0);
  vec3 b = cross(n, t);
  return normalize(mat3(t, b, n) * (texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0));
}
)";

// Declares the varyings that vertex_common and vertex_lit write, with the same names and types so
// the programs link. It leads every lit fragment source because fragment_normal_map and
// fragment_lit_main read these names.
const char* const fragment_lit_head = R"(#define MAX_BONE 32
uniform sampler2D tex;
varying vec3 v_eye;
varying vec3 v_normal;
varying vec3 v_tangent;
varying vec3 v_light;
varying vec4 v_diffuse;
varying vec4 v_ambient;
)";

// body(n): the lit fragment for a normal; SPECULAR adds the specular term.
const char* const fragment_lit_main = R"(void main() {
  vec3 n = NORMAL;
  float ndl = dot(n, v_light);
  float rdl = max(dot(reflect(normalize(v_eye), n), v_light), 0.0);
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
  }
  vec4 c = vec4(v_ambient.rgb + v_diffuse.rgb * ndl, v_diffuse.a);
  c *= texture2D(tex, gl_TexCoord[0].st);
  SPECULAR
  gl_FragColor = vec4(fog(c.rgb), c.a);
}
)";

// Replaces SPECULAR in slots 1 and 3: the material's specular colour times the light's, raised to
// the material shininess. rdl is already 0 wherever fragment_lit_main found the light behind the
// normal, so no highlight shows there.
const char* const specular_material =
    "c.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb * pow(rdl, gl_FrontMaterial.shininess);";
// Replaces SPECULAR in slot 5. The colour comes from smap, the exponent from its alpha as a * 128
// + 0.125, so alpha 0 gives 0.125 and alpha 0.5 gives 64.125. Only alpha 1 reaches 127.875 or more
// (128.125) and falls back to the material shininess; the next 8-bit value, 254/255, gives about
// 127.62. smap must be declared ahead of it, which Sources does for slot 5.
const char* const specular_map =
    "vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "  float e = s.a * 128.0 + 0.125;\n"
    "  if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"
    "  c.rgb += s.rgb * gl_LightSource[0].specular.rgb * pow(rdl, e);";

// Head of both environment fragment sources, without light varyings. envmat, uploaded by
// shader_set_envmat, turns the reflected eye vector before the angular lookup. A vertical
// reflection has zero xz length and takes d = 0, so it lands on st (0.5, 0.5) without dividing by
// zero. The result is tinted by gl_Color, which vertex_env passes on.
const char* const fragment_env_head = R"(#define MAX_BONE 32
uniform sampler2D tex;
uniform mat3 envmat;
varying vec3 v_eye;
varying vec3 v_normal;
varying vec3 v_tangent;
)";

// Angular map: straight up at the centre, straight down on the rim.
const char* const fragment_env_main = R"(void main() {
  vec3 n = NORMAL;
  vec3 v = normalize(envmat * reflect(v_eye, n));
  float l = length(v.xz);
  vec2 d = l > 0.0 ? v.xz / l : vec2(0.0);
  vec2 st = d * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535 + 0.5;
  gl_FragColor = texture2D(tex, st) * gl_Color;
}
)";

// Vertex stage of slot 6, used while composing ground normals. Unit 0 coordinates pass through for
// the decal's normal map. tc is the vertex run through texture matrix 1 with w divided out;
// compose_normals loads that matrix so the -1..1 compose quad maps onto the area's part of the
// base normals.
const char* const terrain_normals_vertex = R"(#define MAX_BONE 32
varying vec2 tc;
void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  vec4 p = gl_TextureMatrix[1] * gl_Vertex;
  tc = p.xy / p.w;
  gl_Position = ftransform();
}
)";

// The tile normal is read with y and z swapped and x negated. Its xz part is then turned by the
// screen direction of the s derivative, so a rotated decal keeps its normals aligned; a zero
// derivative uses (1, 0), which means no turn. The base normal, with y rebuilt from x and z,
// becomes the up axis r1 of the frame. The xz length is capped at 126/128, and green is
// overwritten by the base green, which terrain_fragment_main reads as len. Alpha stays the tile's,
// for blending.
const char* const terrain_normals_fragment = R"(#define MAX_BONE 32
uniform sampler2D tex;
uniform sampler2D base;
varying vec2 tc;
void main() {
  vec4 tile = texture2D(tex, gl_TexCoord[0].st);
  vec4 b = texture2D(base, tc);
  vec2 c0 = vec2(dFdx(gl_TexCoord[0].s), -dFdy(gl_TexCoord[0].s));
  float l = length(c0);
  c0 = l > 0.0 ? c0 / l : vec2(1.0, 0.0);
  mat2 m = mat2(c0, vec2(-c0.y, c0.x));
  vec3 n = tile.xzy * 2.0 - 1.0;
  n.x = -n.x;
  n.xz = m * n.xz;
  vec3 r0 = vec3(1.0, 0.0, 0.0);
  vec3 r1 = b.xyz * 2.0 - 1.0;
  r1.y = sqrt(max(1.0 - r1.z * r1.z - r1.x * r1.x, 0.0));
  vec3 r2 = normalize(cross(r0, r1));
  r0 = normalize(cross(r1, r2));
  n = normalize(mat3(r0, r1, r2) * n);
  float h = dot(n.xz, n.xz);
  float limit = 126.0 / 128.0;
  if (h > limit * limit) {
    n.y = 0.0;
    n = n * (limit / sqrt(h));
  }
  vec3 rgb = (n + 1.0) * 0.5;
  rgb.g = b.g;
  gl_FragColor = vec4(rgb, tile.a);
}
)";

// Vertex stage of slot 7. It has no skinning and no normal or tangent varyings, because the normal
// comes from the normal map per fragment. Unlike vertex_lit, v_ambient leaves out the global
// ambient term.
const char* const terrain_vertex = R"(#define MAX_BONE 32
varying vec3 v_eye;
varying vec3 v_light;
varying vec4 v_diffuse;
varying vec4 v_ambient;
void main() {
  vec4 e = gl_ModelViewMatrix * gl_Vertex;
  v_eye = e.xyz / e.w;
  v_light = normalize(gl_LightSource[0].position.xyz);
  v_diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
  v_ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
  v_ambient.a = min(v_ambient.a, 1.0);
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
)";

// The nmap red and blue give x and z, y is rebuilt as sqrt(1 - x² - z²), and green is len, which
// scales both diffuse and specular. A normal capped at xz length 126/128 gets a y of about 0.18.
// smap red is the specular strength, and green * 128 + 0.125 is the exponent.
const char* const terrain_fragment_main = R"(uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;
varying vec3 v_eye;
varying vec3 v_light;
varying vec4 v_diffuse;
varying vec4 v_ambient;
void main() {
  vec2 st = gl_TexCoord[0].st;
  vec3 rgb = texture2D(nmap, st).rgb;
  float len = rgb.g;
  vec3 n = rgb * 2.0 - 1.0;
  n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));
  n = normalize(gl_NormalMatrix * n);
  float ndl = dot(n, v_light);
  float rdl = max(dot(reflect(normalize(v_eye), n), v_light), 0.0);
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
  }
  vec4 c = vec4(v_ambient.rgb + v_diffuse.rgb * ndl * len, v_diffuse.a);
  c *= texture2D(tex, st);
  vec4 s = texture2D(smap, st);
  c.rgb += s.r * gl_LightSource[0].specular.rgb * pow(rdl, s.g * 128.0 + 0.125) * len;
  gl_FragColor = vec4(fog(c.rgb), c.a);
}
)";

// Replaces only the first occurrence and returns the text unchanged when what is absent. The match
// is case-sensitive, so the lowercase normalize and v_normal in the texts are never taken for
// NORMAL.
std::string replace(std::string text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

struct Sources {
  std::string vertex[SHADER_SLOTS];
  std::string fragment[SHADER_SLOTS];
  Sources() {
    std::string skin = vertex_common;
    // The three lit slots share one vertex source and the two environment slots share another. All
    // five get the skinning code first because their main calls transform().
    vertex[SHADER_LIT] = vertex[SHADER_NORM_LIT] = vertex[SHADER_NORM_SPEC_LIT] = skin + vertex_lit;
    vertex[SHADER_ENV] = vertex[SHADER_NORM_ENV] = skin + vertex_env;
    vertex[SHADER_TERRAIN_NORMALS] = terrain_normals_vertex;
    vertex[SHADER_TERRAIN] = terrain_vertex;

    std::string lit = std::string(fragment_lit_head) + fragment_fog;
    // lit_main carries the material specular term for slots 1 and 3. Slot 5 starts again from the
    // unreplaced template so that it can take the map term instead.
    std::string lit_main = replace(fragment_lit_main, "SPECULAR", specular_material);
    fragment[SHADER_LIT] = lit + replace(lit_main, "NORMAL", "normalize(v_normal)");
    fragment[SHADER_NORM_LIT] =
        lit + fragment_normal_map + replace(lit_main, "NORMAL", "mapped_normal(normalize(v_normal))");
    // smap is declared ahead of the specular_map code that samples it, and fragment_normal_map
    // declares nmap.
    fragment[SHADER_NORM_SPEC_LIT] = lit + "uniform sampler2D smap;\n" + fragment_normal_map +
                                     replace(replace(fragment_lit_main, "SPECULAR", specular_map), "NORMAL",
                                             "mapped_normal(normalize(v_normal))");
    fragment[SHADER_ENV] = std::string(fragment_env_head) + replace(fragment_env_main, "NORMAL", "normalize(v_normal)");
    fragment[SHADER_NORM_ENV] = std::string(fragment_env_head) + fragment_normal_map +
                                replace(fragment_env_main, "NORMAL", "mapped_normal(normalize(v_normal))");
    fragment[SHADER_TERRAIN_NORMALS] = terrain_normals_fragment;
    // The terrain fragment has no head of its own, because its main declares its uniforms and
    // varyings; only the fog function goes before it.
    fragment[SHADER_TERRAIN] = std::string("#define MAX_BONE 32\n") + fragment_fog + terrain_fragment_main;
  }
};

// A function-local static: the sources are built on first use and live until exit, which keeps the
// c_str pointers handed out below valid.
const Sources& sources() {
  static const Sources s;
  return s;
}

}  // namespace

const char* shader_slot_name(int slot) {
  static const char* const names[SHADER_SLOTS] = {"none", "lit",      "env",   "norm_lit", "norm_env",
                                                  "norm_spec_lit", "terrain_normals", "terrain"};
  // The array order matches the ShaderSlot values 0..7; any slot out of range reads as "none".
  return slot >= 0 && slot < SHADER_SLOTS ? names[slot] : "none";
}

const char* shader_vertex_source(int slot) {
  // Slot 0 is fixed function and has no source, and the null return makes shader_program_build
  // fail for it.
  return slot >= 1 && slot < SHADER_SLOTS ? sources().vertex[slot].c_str() : nullptr;
}

const char* shader_fragment_source(int slot) {
  return slot >= 1 && slot < SHADER_SLOTS ? sources().fragment[slot].c_str() : nullptr;
}
