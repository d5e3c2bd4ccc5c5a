/*
 * Reads a track's lighting text into a Lighting: scene values, sky face images and textures, lens
 * flares and fog. lighting_read resets everything to defaults, loads the text (under 16 MiB, cut
 * at its first zero byte) and splits it into "keyword argument" lines that lighting_statement
 * applies one by one. A bad argument skips only its own line, but an unknown keyword stops
 * reading. Flares span several lines: flare_element lines build up in LightingReader's pending
 * flare until flare_point or flare_vector stores it. Afterwards the values are clamped and
 * normalised, missing sky names get defaults, textures are fetched, and the fog hook receives the
 * final fog even when the file is missing.
 */
#include "track/lighting.h"
#include "track/track_report.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "vfs/vfs.h"
#include "vfs/vfs_scanf.h"

// Label passed to every loading hook.
static const char* const LIGHTING_LOADING = "Loading lighting";

// Texture flags: sky faces clamp so their edges meet; the environment map
// repeats; flare elements keep their alpha for the additive blend.
static const int LIGHTING_SKY_FLAGS = ASSET_TEXTURE_CLAMP;
// The environment face uses these flags; the other sky faces use LIGHTING_SKY_FLAGS.
static const int LIGHTING_ENV_FLAGS = ASSET_TEXTURE_MIPMAP;
static const int LIGHTING_FLARE_FLAGS = ASSET_TEXTURE_CLAMP | ASSET_TEXTURE_ALPHA;

// 16 << 20 is 16 MiB, the size named in the error message.
enum { LIGHTING_FILE_MAX = 16 << 20 };  // a longer file is damaged, not read

// The file's text up to its first zero byte; false when it cannot be opened
// or is too long (which is logged).
static bool lighting_load_text(Vfs& vfs, const char* path, std::string& text) {
  VfsFile* f = vfs_open(vfs, path, "rb");
  if (!f) return false;
  char buffer[4096];
  int n;
  // The size test precedes each append, so reading stops within one buffer of the cap and the
  // check below rejects the text.
  while ((n = vfs_read(f, buffer, int(sizeof buffer))) > 0 && text.size() < LIGHTING_FILE_MAX)
    text.append(buffer, size_t(n));
  vfs_close(f);
  if (text.size() >= LIGHTING_FILE_MAX) {
    track_report(TRACK_ERROR, "lighting: '%s' is 16 MiB or longer and is not read\n", path);
    text.clear();
    return false;
  }
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return true;
}

LightingValues lighting_default_values() {
  // The sun vector starts unnormalised; lighting_finish_values makes it about (0.577, 0.577,
  // 0.577).
  LightingValues v;
  for (int i = 0; i < 3; ++i) {
    v.sun_vector[i] = 1.0f;
    v.sun_color[i] = 1.0f;
    v.ambient[i] = 0.5f;
    v.global_ambient[i] = 0.2f;
  }
  v.near_plane = 0.25f;
  v.far_plane = 5000.0f;
  v.dynamic_lighting = 0;
  return v;
}

void lighting_reset(Lighting& lighting) {
  lighting.values = lighting_default_values();
  for (int i = 0; i < LIGHTING_SKY_COUNT; ++i) {
    lighting.sky_names[i].clear();
    lighting.sky_textures[i] = 0;
  }
  lighting.flares.clear();
  // Flare storage starts empty, and the next read fills it afresh.
  lighting.flares.reserve(16);
  for (int i = 0; i < 3; ++i) lighting.fog_colour[i] = 0.0f;
  lighting.fog_density = 0.0f;
}

const char* lighting_sky_default(int face) {
  static const char* const names[LIGHTING_SKY_COUNT] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                        "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};
  // Out-of-range faces give an empty string.
  return face >= 0 && face < LIGHTING_SKY_COUNT ? names[face] : "";
}

// Length of a vector, 0 when it has none that can divide.
static double lighting_length(const float v[3]) {
  // Squares are taken in double, so large float components cannot overflow; an infinite or NaN
  // length returns 0, like a zero vector.
  double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  return std::isfinite(len) && len > 0 ? len : 0.0;
}

void lighting_finish_values(LightingValues& values) {
  // Keeps near in [1/1024, 0.875] and far in [near, 1048576]. Example: near 0 becomes
  // 0.0009765625, and a far of 0.0005 is then raised to match near; a NaN far also becomes near.
  const float near_min = 1.0f / 1024.0f, near_max = 0.875f, far_max = 1048576.0f;
  if (!(values.near_plane >= near_min)) values.near_plane = near_min;  // also catches NaN
  if (values.near_plane > near_max) values.near_plane = near_max;
  if (!(values.far_plane >= values.near_plane))
    values.far_plane = values.near_plane;
  else if (values.far_plane > far_max)
    values.far_plane = far_max;
  double len = lighting_length(values.sun_vector);
  // A sun vector with no usable direction becomes (1, 1, 1) before normalising.
  if (len == 0) {
    for (int i = 0; i < 3; ++i) values.sun_vector[i] = 1.0f;
    len = lighting_length(values.sun_vector);
  }
  // Example: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  for (int i = 0; i < 3; ++i) values.sun_vector[i] = float(values.sun_vector[i] / len);
}

static int lighting_scan(const std::string& text, const char* format, ...) {
  // Every scan starts at the start of the argument, so a statement's fields are always read from
  // its own text.
  ScanString s{text.c_str(), 0};
  ScanSource source = scan_string_source(s);
  va_list args;
  va_start(args, format);
  int n = scan_format(source, format, args);
  va_end(args);
  return n;
}

static bool lighting_finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// " [ %f %f %f ] " with every number finite.
static bool lighting_vector(const std::string& argument, float out[3]) {
  float v[3];
  if (lighting_scan(argument, " [ %f %f %f ] ", &v[0], &v[1], &v[2]) != 3 || !lighting_finite(v, 3)) return false;
  // out is written only on success, so a failed line leaves the old values.
  memcpy(out, v, sizeof v);
  return true;
}

// Only spaces and tabs separate keyword and argument; line ends also trim \r, so CRLF lines read
// like LF lines.
static bool lighting_space(char c) { return c == ' ' || c == '\t'; }
static bool lighting_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// State of one read: the flare being built and the line being read.
struct LightingReader {
  Lighting& lighting;
  const TrackAssets& assets;
  const char* path;
  int line;                // 1-based number of the line being read
  // Pending flare; its elements go into the flares list only when a flare_point or flare_vector
  // line closes it.
  LightingFlare building;  // elements gathered for the next flare_point or flare_vector
  // Keeps the "too many flares" warning to one per read.
  bool flares_full_warned;
};

static void lighting_bad(LightingReader& r, const std::string& keyword, const char* why) {
  // %.64s keeps a long keyword from flooding the log.
  track_report(TRACK_WARNING, "lighting: '%s' line %d: %.64s %s; the line is ignored\n", r.path, r.line, keyword.c_str(), why);
}

static void lighting_finish_flare(LightingReader& r, const std::string& keyword, int kind,
                                  const std::string& argument) {
  float v[3];
  if (!lighting_vector(argument, v)) {
    lighting_bad(r, keyword, "needs [ x y z ] with finite numbers");
    return;
  }
  // When the list is full the finished flare is discarded; it is still reset below, so its
  // elements never pass to the next flare.
  if (int(r.lighting.flares.size()) < LIGHTING_FLARES_MAX) {
    r.building.kind = kind;
    memcpy(r.building.vector, v, sizeof v);
    r.lighting.flares.push_back(std::move(r.building));
  } else if (!r.flares_full_warned) {
    track_report(TRACK_WARNING, "lighting: '%s' has more than %d flares; the rest are ignored\n", r.path, LIGHTING_FLARES_MAX);
    r.flares_full_warned = true;
  }
  r.building = LightingFlare{};
}

static void lighting_add_element(LightingReader& r, const std::string& keyword, const std::string& argument) {
  // An element past the limit is dropped, and the pending flare keeps the elements it already has.
  if (int(r.building.elements.size()) >= LIGHTING_FLARE_ELEMENTS_MAX) {
    lighting_bad(r, keyword, "would be a ninth element of one flare");
    return;
  }
  float v[6];
  char texture[1024];
  // The texture is fetched while the element is parsed, one request per element line.
  int n = lighting_scan(argument, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        texture);
  if (n != 7 || !lighting_finite(v, 6)) {
    lighting_bad(r, keyword, "needs [ a b ] [ r g b ] size texture with finite numbers");
    return;
  }
  LightingFlareElement e;
  e.pair[0] = v[0];
  e.pair[1] = v[1];
  for (int i = 0; i < 3; ++i) e.colour[i] = v[2 + i];
  e.value = v[5];
  e.texture_name = texture;
  e.texture = track_asset_texture(r.assets, texture, LIGHTING_FLARE_FLAGS);
  r.building.elements.push_back(std::move(e));
}

// One statement; false when the keyword is unknown and reading must stop.
static bool lighting_statement(LightingReader& r, const std::string& keyword, const std::string& argument) {
  // Index i matches sky_names[i] and lighting_sky_default(i).
  static const char* const sky_keywords[LIGHTING_SKY_COUNT] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
  LightingValues& values = r.lighting.values;
  struct VectorKeyword {
    const char* name;
    float* target;
  };
  // The table points each keyword at its array in values, so one branch parses all four vectors.
  const VectorKeyword vectors[] = {{"sun_vector", values.sun_vector},
                                   {"sun_color", values.sun_color},
                                   {"ambient", values.ambient},
                                   {"global_ambient", values.global_ambient}};
  for (const VectorKeyword& k : vectors) {
    if (keyword != k.name) continue;
    float v[3];
    if (!lighting_vector(argument, v))
      lighting_bad(r, keyword, "needs [ x y z ] with finite numbers");
    else if (k.target == values.sun_vector && lighting_length(v) == 0)
      lighting_bad(r, keyword, "has no direction");  // the sun keeps the direction it had
    else
      memcpy(k.target, v, sizeof v);
    return true;
  }
  for (int i = 0; i < LIGHTING_SKY_COUNT; ++i) {
    if (keyword != sky_keywords[i]) continue;
    // The argument is the rest of the trimmed line, so an image name may contain inner spaces; it
    // is not checked here.
    if (argument.empty())
      lighting_bad(r, keyword, "needs an image name");
    else
      r.lighting.sky_names[i] = argument;
    return true;
  }
  if (keyword == "flare_element") {
    lighting_add_element(r, keyword, argument);
  } else if (keyword == "flare_point") {
    lighting_finish_flare(r, keyword, LIGHTING_FLARE_POINT, argument);
  } else if (keyword == "flare_vector") {
    lighting_finish_flare(r, keyword, LIGHTING_FLARE_VECTOR, argument);
  } else if (keyword == "fog") {
    float v[4];
    if (lighting_scan(argument, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) != 4 || !lighting_finite(v, 4)) {
      lighting_bad(r, keyword, "needs [ r g b ] density with finite numbers");
    } else {
      memcpy(r.lighting.fog_colour, v, sizeof(float) * 3);
      // A negative density becomes 0.
      r.lighting.fog_density = v[3] > 0 ? v[3] : 0.0f;  // the fog cannot thin the view below clear air
    }
  } else if (keyword == "dynamic_lighting") {
    long long on;
    // Any positive number turns dynamic lighting on; zero or a negative number turns it off.
    if (lighting_scan(argument, "%lld", &on) != 1)
      lighting_bad(r, keyword, "needs a number");
    else
      values.dynamic_lighting = on > 0 ? 1 : 0;
  } else if (keyword == "near_plane" || keyword == "far_plane") {
    float v;
    // Stored unclamped; lighting_finish_values clamps after the whole file, so the order of
    // near_plane and far_plane lines does not matter.
    if (lighting_scan(argument, "%f", &v) != 1 || !std::isfinite(v))
      lighting_bad(r, keyword, "needs a finite number");
    else
      (keyword == "near_plane" ? values.near_plane : values.far_plane) = v;
  } else {
    // Statements before this line stay applied; later lines are not read.
    track_report(TRACK_WARNING | TRACK_TO_PLAYER, "Error reading lighting: Unknown identifier '%.950s'\n", keyword.c_str());
    return false;
  }
  return true;
}

static void lighting_parse(LightingReader& r, const char* text, const LightingHooks& hooks) {
  size_t pos = 0;
  // Blank lines count as well, so line numbers match the file.
  for (r.line = 1; text[pos]; ++r.line) {
    size_t start = pos, end = pos;
    while (text[end] && text[end] != '\n') ++end;
    // The position moves to the next line before trimming, so every path out of this iteration
    // advances.
    pos = text[end] ? end + 1 : end;
    // The progress hook is called once for every line, blank ones included.
    if (hooks.loading_progress) hooks.loading_progress(hooks.context, LIGHTING_LOADING);
    while (start < end && lighting_space(text[start])) ++start;
    while (end > start && lighting_trailing_space(text[end - 1])) --end;
    if (start == end) continue;
    size_t key_end = start;
    while (key_end < end && !lighting_space(text[key_end])) ++key_end;
    size_t arg = key_end;
    while (arg < end && lighting_space(text[arg])) ++arg;
    std::string keyword(text + start, key_end - start);
    // Everything after the keyword and its separating spaces, with inner spaces kept.
    std::string argument(text + arg, end - arg);
    if (!lighting_statement(r, keyword, argument)) return;
  }
}

static void lighting_set_fog(const Lighting& lighting, const LightingHooks& hooks) {
  if (hooks.set_fog) hooks.set_fog(hooks.context, lighting.fog_colour, lighting.fog_density);
}

bool lighting_read(Lighting& lighting, Vfs& vfs, const char* path, const TrackAssets& assets,
                   const LightingHooks& hooks) {
  // Resetting first means a missing or rejected file leaves only the defaults, with nothing from
  // an earlier read.
  lighting_reset(lighting);
  std::string text;
  if (!lighting_load_text(vfs, path, text)) {
    // The defaults replace whatever the previous track set, fog included.
    lighting_finish_values(lighting.values);
    lighting_set_fog(lighting, hooks);
    return false;
  }
  if (hooks.loading_begin) hooks.loading_begin(hooks.context, LIGHTING_LOADING);
  // line is 0 until lighting_parse numbers the lines.
  LightingReader r{lighting, assets, path, 0, LightingFlare{}, false};
  lighting_parse(r, text.c_str(), hooks);
  // Elements with no closing flare_point or flare_vector are reported and discarded with the
  // reader.
  if (!r.building.elements.empty())
    track_report(TRACK_WARNING, "lighting: '%s': %d flare elements after the last flare_point or flare_vector are unused\n", path,
                int(r.building.elements.size()));
  lighting_finish_values(lighting.values);
  for (int i = 0; i < LIGHTING_SKY_COUNT; ++i) {
    if (lighting.sky_names[i].empty()) lighting.sky_names[i] = lighting_sky_default(i);
    // The environment face repeats and mipmaps; the others clamp.
    int flags = i == LIGHTING_SKY_ENV ? LIGHTING_ENV_FLAGS : LIGHTING_SKY_FLAGS;
    lighting.sky_textures[i] = track_asset_texture(assets, lighting.sky_names[i].c_str(), flags);
  }
  // loading_begin and loading_done are called only when the file loads; a missing file skips both.
  if (hooks.loading_done) hooks.loading_done(hooks.context, LIGHTING_LOADING);
  // Fog goes to the hook after every statement has been read, so only the file's last fog line
  // takes effect.
  lighting_set_fog(lighting, hooks);
  return true;
}
