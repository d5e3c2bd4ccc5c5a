#include "render/bike_graphics.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bike/bike_spec.h"
#include "image/number_plate.h"
#include "platform/messages.h"
#include "track/scenery.h"

namespace {

// Where the file name of a path starts (after its last "/", or after a
// leading "@" at the top of the data).
size_t file_start(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) return slash + 1;
  return !name.empty() && name[0] == '@' ? 1 : 0;
}

// The name cut at the first "-" of its file name, else at its extension.
std::string name_base(const std::string& name) {
  size_t start = file_start(name);
  size_t dash = name.find('-', start);
  if (dash != std::string::npos) return name.substr(0, dash);
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot >= start ? name.substr(0, dot) : name;
}

std::string extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot >= file_start(name) ? name.substr(dot) : std::string();
}

// The models each texture is worn by; the first (and, for the wheels,
// the second) must load for the texture to stay.
struct SkinModels {
  int parts[2];   // BikeModelPart, -1 none
  int required;   // how many of them must load
};
const SkinModels skin_models[BIKE_SKINS] = {
    {{BIKE_MODEL_FRAME, -1}, 1},                          // livery (the forks and swing-arm follow below)
    {{BIKE_MODEL_FRONT_WHEEL, BIKE_MODEL_REAR_WHEEL}, 2},  // wheels
    {{BIKE_MODEL_BODY, BIKE_MODEL_BODY_FIRST_PERSON}, 1},  // gear
    {{BIKE_MODEL_HEAD, -1}, 1},                            // helmet
};

// The texture each model wears; the plates wear the number texture.
int wearer_skin(int part) {
  switch (part) {
    case BIKE_MODEL_FRAME:
    case BIKE_MODEL_FORK_UPPER:
    case BIKE_MODEL_FORK_LOWER:
    case BIKE_MODEL_SWINGARM:
      return BIKE_SKIN_LIVERY;
    case BIKE_MODEL_FRONT_WHEEL:
    case BIKE_MODEL_REAR_WHEEL:
      return BIKE_SKIN_WHEELS;
    case BIKE_MODEL_HEAD:
      return BIKE_SKIN_HELMET;
    case BIKE_MODEL_BODY:
    case BIKE_MODEL_BODY_FIRST_PERSON:
      return BIKE_SKIN_GEAR;
    default:
      return -1;
  }
}

const char* part_model_name(const BikeSpec& b, int part) {
  switch (part) {
    case BIKE_MODEL_FRAME: return b.frame_model;
    case BIKE_MODEL_FORK_UPPER: return b.fork_upper_model;
    case BIKE_MODEL_FORK_LOWER: return b.fork_lower_model;
    case BIKE_MODEL_SWINGARM: return b.swingarm_model;
    case BIKE_MODEL_SIDE_PLATES: return b.side_plates_model;
    case BIKE_MODEL_FRONT_PLATE: return b.front_plate_model;
    case BIKE_MODEL_FRONT_WHEEL: return b.front_wheel_model;
    case BIKE_MODEL_REAR_WHEEL: return b.rear_wheel_model;
    case BIKE_MODEL_HEAD: return b.head_model;
    case BIKE_MODEL_BODY: return b.rider_body_model;
    case BIKE_MODEL_BODY_FIRST_PERSON: return b.first_person_model;
    default: return b.rider_plate_model;
  }
}

const char* skin_default(const BikeSpec& b, int skin) {
  switch (skin) {
    case BIKE_SKIN_LIVERY: return b.bike_texture;
    case BIKE_SKIN_WHEELS: return b.wheel_texture;
    case BIKE_SKIN_GEAR: return b.rider_texture;
    default: return b.head_texture;
  }
}

// A model for the texture it will wear: the variant for a tagged texture
// (in the data, then in the texture's folder), else the model itself.
uint32_t model_for(const BikeAssetLoader& L, const std::string& texture, const char* model) {
  std::string tag = bike_variant_tag(texture);
  if (tag.empty()) {
    uint32_t h = L.model(L.context, model);
    if (!h) message_post("Warning: Can't load %.900s", model);
    return h;
  }
  std::string variant = bike_variant_model(model, tag);
  std::string beside = bike_in_texture_folder(texture, variant);
  uint32_t h = L.model(L.context, variant.c_str());
  if (!h && beside != variant) h = L.model(L.context, beside.c_str());
  if (!h) message_post("Warning: Can't load %.450s or %.450s", variant.c_str(), beside.c_str());
  return h;
}

// One texture and the models that wear it.
void load_skin(BikeGraphics& g, const BikeAssetLoader& L, const BikeSpec& b, int skin, const std::string& name) {
  g.skins[skin] = BikeMaterial{};
  g.skins[skin].name = name;
  g.skins[skin].texture = L.texture(L.context, name.c_str());
  for (int part = 0; part < BIKE_MODEL_PARTS; ++part)
    if (wearer_skin(part) == skin) g.models[part] = model_for(L, name, part_model_name(b, part));
}

bool skin_complete(const BikeGraphics& g, int skin) {
  if (!g.skins[skin].texture) return false;
  const SkinModels& m = skin_models[skin];
  for (int k = 0; k < m.required; ++k)
    if (!g.models[m.parts[k]]) return false;
  return true;
}

// The companion maps of a texture: its own names, then the names its base
// and tag make, then those of the catalogue texture's base and the tag.
void load_maps(BikeMaterial& m, const BikeAssetLoader& L, const std::string& catalogue_texture) {
  std::string tag = bike_variant_tag(m.name);
  std::vector<std::string> names = {m.name, name_base(m.name) + tag + extension(m.name),
                                    name_base(catalogue_texture) + tag + extension(catalogue_texture)};
  for (size_t i = 0; i < names.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || names[j] == names[i];
    if (seen) continue;
    if (!m.normal_map)
      for (const std::string& n : scenery_companion_names(names[i], "_norm"))
        if ((m.normal_map = L.map(L.context, n.c_str())) != 0) break;
    if (!m.specular_map && L.specular_maps)
      for (const std::string& n : scenery_companion_names(names[i], "_spec"))
        if ((m.specular_map = L.map(L.context, n.c_str())) != 0) break;
    if (m.normal_map && (m.specular_map || !L.specular_maps)) break;
  }
}

bool colour_marker(const char* text, const char* marker, uint8_t out[3]) {
  const char* at = strstr(text, marker);
  if (!at) return false;
  float c[3];
  if (sscanf(at + strlen(marker), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return false;
  for (int k = 0; k < 3; ++k) {
    float v = c[k] == c[k] ? c[k] : 0;  // a value that is not a number reads as 0
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    out[k] = uint8_t(v * 255 + 0.5f);
  }
  return true;
}

}  // namespace

std::string bike_variant_tag(const std::string& texture) {
  size_t first = texture.find('-', file_start(texture));
  if (first == std::string::npos) return "";
  size_t second = texture.find('-', first + 1);
  if (second == std::string::npos) return "";
  return texture.substr(first, second - first);
}

std::string bike_variant_model(const std::string& model, const std::string& tag) {
  return name_base(model) + tag + ".jm";
}

std::string bike_in_texture_folder(const std::string& texture, const std::string& model) {
  std::string folder = texture.substr(0, file_start(texture));
  return folder + model.substr(file_start(model));
}

void bike_number_colours(const char* text, uint8_t background[3], uint8_t foreground[3]) {
  if (!text) return;
  colour_marker(text, "[numberbackground:", background);
  colour_marker(text, "[numberforeground:", foreground);
}

void bike_graphics_setup(BikeGraphics& g, const BikeAssetLoader& L, int catalogue_index, const char* number,
                         const char* gear, const char* helmet, const char* livery, const char* wheels) {
  uint32_t previous_plate = g.number_texture;
  g = BikeGraphics{};
  g.number_texture = previous_plate;
  const BikeSpec* entry = bike_spec(catalogue_index);
  if (!entry) return;
  const BikeSpec& b = *entry;
  g.catalogue_index = catalogue_index;

  const char* given[BIKE_SKINS] = {livery, wheels, gear, helmet};
  for (int skin = 0; skin < BIKE_SKINS; ++skin) {
    std::string fallback = skin_default(b, skin);
    bool chosen = given[skin] && *given[skin];
    load_skin(g, L, b, skin, chosen ? given[skin] : fallback);
    if (chosen && !skin_complete(g, skin) && fallback != given[skin]) load_skin(g, L, b, skin, fallback);
    load_maps(g.skins[skin], L, fallback);
  }
  // The plates wear the number texture: their models have no variants.
  for (int part : {BIKE_MODEL_SIDE_PLATES, BIKE_MODEL_FRONT_PLATE, BIKE_MODEL_RIDER_PLATE})
    g.models[part] = model_for(L, "", part_model_name(b, part));

  bike_number_colours(L.texture_text(L.context, g.skins[BIKE_SKIN_LIVERY].texture), g.number_background,
                      g.number_foreground);
  static const GlyphGrid none;
  MipChain plate;
  if (number_plate_image(plate, number ? number : "", NUMBER_PLATE_SIDE, NUMBER_PLATE_SIDE, g.number_background,
                         g.number_foreground, L.numbers ? *L.numbers : none, L.condensed ? *L.condensed : none,
                         &g.number_condensed))
    g.number_texture = L.plate(L.context, plate, previous_plate);
  g.ready = true;
}
