// Scenery objects: placement, loading what they name, the "statues" file and
// its writer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "track/scenery.h"
#include "track/track_report.h"
#include "track/track_text.h"
#include "vfs/vfs.h"

static const float kTwoPi = 6.2831853071795864f;

// Objects with a texture ask for mipmapped textures; the maps likewise.
static const int kObjectTextureFlags = ASSET_TEXTURE_MIPMAP;

// Fills `out` as a row-major 3x3 matrix whose columns are the object's x, up and z axes, and
// returns a turn distance. Angles at or above SCENERY_FACING_ANGLE get the identity matrix and a
// distance of 2 raised to the angle. Every other angle returns 0. Angles above -2π tilt with the
// given normal. At or below -2π the object stays upright.
float scenery_orientation(float out[9], float angle, float nx, float ny, float nz) {
  if (angle >= SCENERY_FACING_ANGLE) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(out, identity, sizeof identity);
    // 2^128 is no longer a float: beyond that the object turns at any distance
    // that can be told apart anyway.
    return std::exp2(std::fmin(angle, 127.0f));
  }
  float s = std::sin(angle), c = std::cos(angle);
  float up[3] = {0, 1, 0};
  // kTwoPi is the cut-off here: an angle of -2π or less keeps up = (0, 1, 0) whatever normal is
  // passed in.
  if (angle > -kTwoPi) {
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (std::isfinite(len) && len > 0 && ny > 0) {
      up[0] = nx / len;
      up[1] = ny / len;
      up[2] = nz / len;
    }
  }
  // z axis: the heading (sin, 0, cos) lifted into the ground plane, so that
  // seen from above it still points along the heading; x axis = up x z. On
  // flat ground this is the plain turn about the vertical.
  float az[3] = {s, -(s * up[0] + c * up[2]) / up[1], c};
  // On flat ground, up = (0, 1, 0) and az = (sin, 0, cos), which already has length 1, so ax =
  // (cos, 0, -sin). For angle 0 this gives ax = (1, 0, 0) and az = (0, 0, 1), which is the
  // identity.
  float zlen = std::sqrt(az[0] * az[0] + az[1] * az[1] + az[2] * az[2]);
  for (float& v : az) v /= zlen;
  float ax[3] = {up[1] * az[2] - up[2] * az[1], up[2] * az[0] - up[0] * az[2], up[0] * az[1] - up[1] * az[0]};
  // Each row r holds ax[r], up[r], az[r], so the three axes sit in the matrix's columns.
  for (int row = 0; row < 3; ++row) {
    out[row * 3 + 0] = ax[row];
    out[row * 3 + 1] = up[row];
    out[row * 3 + 2] = az[row];
  }
  return 0;
}

// Without a height hook the ground is flat at y = 0.
static float scenery_height_at(const Scenery& scenery, float x, float z) {
  return scenery.hooks.height ? scenery.hooks.height(scenery.hooks.context, x, z) : 0.0f;
}

// Forward differences one unit along +x and +z. Example: heights 0 here, 1 at x+1 and 0 at z+1
// give dx = 1, dz = 0 and n = (-1, 1, 0)/√2. A non-finite length, such as a hook returning
// infinity, falls back to (0, 1, 0).
void scenery_ground_normal(const Scenery& scenery, float x, float z, float out[3]) {
  float h = scenery_height_at(scenery, x, z);
  float dx = scenery_height_at(scenery, x + 1, z) - h;
  float dz = scenery_height_at(scenery, x, z + 1) - h;
  // (0, dz, 1) x (1, dx, 0)
  float n[3] = {-dx, 1, -dz};
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!std::isfinite(len)) {
    n[0] = 0, n[2] = 0, len = 1;
  }
  for (int i = 0; i < 3; ++i) out[i] = n[i] / len;
}

// Out-of-range indices are ignored. The object's y is the ground height plus its own height
// offset. The ground normal is fetched only under the same angle conditions in which
// scenery_orientation would tilt.
void scenery_place_object(Scenery& scenery, int index) {
  if (index < 0 || size_t(index) >= scenery.objects.size()) return;
  SceneryObject& o = scenery.objects[size_t(index)];
  o.y = scenery_height_at(scenery, o.x, o.z) + o.height;
  float n[3] = {0, 1, 0};
  if (o.angle < SCENERY_FACING_ANGLE && o.angle > -kTwoPi) scenery_ground_normal(scenery, o.x, o.z, n);
  o.turn_distance = scenery_orientation(o.orientation, o.angle, n[0], n[1], n[2]);
}

// The name with its extension (from the last "." after the last "/") cut off.
static std::string scenery_without_extension(const std::string& name) {
  // Example: "dir/rock.obj" gives "dir/rock". For "a.b/c" the dot comes before the slash, so the
  // name is returned whole.
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

static bool scenery_ends_with(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// For a texture ending in "-repeat.png", "-repeat.ppm" or "-repeat.seq", the kind goes before the
// "-repeat" part, and the extensions are tried in the order seq, png, ppm. Example:
// "@grass-repeat.png" with "_norm" gives "@grass_norm-repeat.seq", "@grass_norm-repeat.png" and
// "@grass_norm-repeat.ppm". Any other name follows the model rule.
std::vector<std::string> scenery_companion_names(const std::string& texture, const char* kind) {
  static const char* const repeat_tails[] = {"-repeat.png", "-repeat.ppm", "-repeat.seq"};
  std::vector<std::string> names;
  for (const char* tail : repeat_tails) {
    if (!scenery_ends_with(texture, tail)) continue;
    std::string stem = texture.substr(0, texture.size() - strlen(tail));
    for (const char* ext : {"-repeat.seq", "-repeat.png", "-repeat.ppm"}) names.push_back(stem + kind + ext);
    return names;
  }
  return scenery_model_companion_names(texture, kind);
}

// Example: "rock.obj" with "_spec" gives "rock_spec.seq", "rock_spec.png" and "rock_spec.ppm".
std::vector<std::string> scenery_model_companion_names(const std::string& model, const char* kind) {
  std::string stem = scenery_without_extension(model);
  std::vector<std::string> names;
  for (const char* ext : {".seq", ".png", ".ppm"}) names.push_back(stem + kind + ext);
  return names;
}

// One companion map: the texture's names first, then the model's.
static uint32_t scenery_object_map(const TrackAssets& assets, const SceneryObject& o, const char* kind) {
  uint32_t handle = scenery_first_texture(assets, scenery_companion_names(o.texture_name, kind), kObjectTextureFlags);
  // A handle of 0 means no texture-based name loaded, so the model-based names are tried next.
  if (!handle)
    handle = scenery_first_texture(assets, scenery_model_companion_names(o.model_name, kind), kObjectTextureFlags);
  return handle;
}

// The word "null" in a file and a null pointer both mean no name. Both become empty, and
// statues_format writes "null" back.
static std::string scenery_given(const char* name) {
  if (!name || strcmp(name, "null") == 0) return std::string();
  return name;
}

// Returns the new object's index, or -1 for a non-finite number or a full table. A texture is
// loaded only together with a model, and the normal and specular maps only when shaders are on.
int scenery_add_object(Scenery& scenery, float x, float height, float z, float angle, const char* model,
                       const char* texture, const char* shape) {
  float numbers[4] = {x, height, z, angle};
  if (!scenery_finite(numbers, 4) || scenery.objects.size() >= SCENERY_MAX_OBJECTS) return -1;
  const TrackAssets& assets = scenery.hooks.assets;
  SceneryObject o;
  o.model_name = scenery_given(model);
  o.texture_name = scenery_given(texture);
  o.shape_name = scenery_given(shape);
  o.x = x;
  o.height = height;
  o.z = z;
  o.angle = angle;
  if (!o.model_name.empty()) o.model = track_asset_model(assets, o.model_name.c_str());
  if (!o.model_name.empty() && !o.texture_name.empty()) {
    o.texture = track_asset_texture(assets, o.texture_name.c_str(), kObjectTextureFlags);
    if (scenery.hooks.shaders) {
      o.normal_map = scenery_object_map(assets, o, "_norm");
      o.specular_map = scenery_object_map(assets, o, "_spec");
    }
  }
  if (!o.shape_name.empty()) {
    // With an exists hook, a missing shape file is reported and never loaded. Without one, the
    // load is tried and a 0 result is reported.
    bool missing = assets.exists && !assets.exists(assets.context, o.shape_name.c_str());
    if (!missing) o.shape = track_asset_shape(assets, o.shape_name.c_str());
    if (missing || (!assets.exists && !o.shape))
      track_report(TRACK_WARNING | TRACK_TO_PLAYER, "Warning: missing shape file %.900s", o.shape_name.c_str());
  }
  // The object is pushed first because scenery_place_object finds it by index.
  scenery.objects.push_back(std::move(o));
  int index = int(scenery.objects.size()) - 1;
  scenery_place_object(scenery, index);
  return index;
}

// Names are kept in order of first appearance; repeats are dropped.
std::vector<std::string> scenery_model_names(const Scenery& scenery) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const SceneryObject& o : scenery.objects)
    if (!o.model_name.empty() && seen.insert(o.model_name).second) names.push_back(o.model_name);
  return names;
}

SceneryFileStatus scenery_read_statues(Scenery& scenery, Vfs& vfs, const std::string& folder) {
  SceneryFileStatus status;
  // Recorded before anything is read, so statues_format writes back only the objects from this
  // file onward.
  scenery.first_statue = int(scenery.objects.size());
  std::string name = scenery_file_name(folder, "statues");
  VfsFile* f = vfs_open(vfs, name.c_str(), "rb");
  // No file gives a status with nothing found and no entries.
  if (!f) return status;
  status.found = true;
  vfs_skip_space(f);
  char model[SCENERY_NAME_MAX + 1], texture[SCENERY_NAME_MAX + 1], shape[SCENERY_NAME_MAX + 1];
  // Entries are numbered from 1 for the warnings. The loop ends when peeking finds no more input.
  for (int entry = 1; vfs_peekc(f) >= 0; ++entry) {
    float v[4];
    // The trailing space in the format eats white space after each entry, so the peek after the
    // last entry sees the end of the file.
    int got = vfs_scanf(f, "[ %f %f %f ] %f %1023s %1023s %1023s ", &v[0], &v[1], &v[2], &v[3], model, texture, shape);
    // A partial match leaves the read position inside the entry, so reading stops instead of
    // trying to resync.
    if (got != 7) {
      scenery_warn(status, "statues warning: entry %d does not convert, the rest is ignored\n", entry);
      break;
    }
    // All seven fields were consumed, so only this entry is lost and reading goes on.
    if (!scenery_finite(v, 4)) {
      scenery_warn(status, "statues warning: entry %d has a number that is not finite, skipped\n", entry);
      continue;
    }
    if (scenery.objects.size() >= SCENERY_MAX_OBJECTS) {
      scenery_warn(status, "statues warning: more than %d objects, the rest is ignored\n", SCENERY_MAX_OBJECTS);
      break;
    }
    if (scenery.hooks.progress) scenery.hooks.progress(scenery.hooks.context, "Loading statues");
    // Only objects actually added are counted.
    if (scenery_add_object(scenery, v[0], v[1], v[2], v[3], model, texture, shape) >= 0) ++status.entries;
  }
  vfs_close(f);
  return status;
}

static const char* scenery_or_null(const std::string& name) { return name.empty() ? "null" : name.c_str(); }

// Writes objects from first_statue onward, with a negative value read as 0. The format mirrors the
// reader's. Empty names are written as "null" so each line keeps all three words. "%f" keeps six
// decimal places.
std::string statues_format(const Scenery& scenery) {
  std::string text;
  for (size_t i = size_t(std::max(scenery.first_statue, 0)); i < scenery.objects.size(); ++i) {
    const SceneryObject& o = scenery.objects[i];
    track_appendf(text, "[%f %f %f] %f %s %s %s\n", o.x, o.height, o.z, o.angle, scenery_or_null(o.model_name),
                   scenery_or_null(o.texture_name), scenery_or_null(o.shape_name));
  }
  return text;
}

// Returns whatever scenery_save_file reports.
bool statues_write(const Scenery& scenery, Vfs& vfs, const std::string& folder) {
  return scenery_save_file(vfs, folder, "statues", statues_format(scenery));
}
