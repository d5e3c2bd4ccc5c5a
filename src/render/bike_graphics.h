// What a rider slot is drawn with: the bike's models in the chosen livery,
// the wheels, the rider's body in his gear, the helmet, and the number
// plate printed with his number in the livery's number colours. Set up
// once per slot when its bike is built; the drawing (bike_draw.h) only
// reads it.
//
// Names. A texture whose file name holds two "-" carries a variant tag, the
// text from the first "-" up to the second ("crf250v2018-alt1-red.png":
// "-alt1"); the models that wear it are then the variants of the catalogue's
// models ("@crf250v2018_frame.jm" becomes "@crf250v2018_frame-alt1.jm"),
// looked for in the game data and then in the texture's own folder.
// Fall-backs. A group (livery, wheels, gear, helmet) whose texture or key
// model does not load falls back to the catalogue's own texture, and its
// models are loaded again for it.
//
// The set-up is GL-free: textures, models and the plate's upload go
// through a loader, so tests record the names asked for.
#pragma once
#include <cstdint>
#include <string>

#include "image/mip_chain.h"

struct GlyphGrid;

// The models of a slot.
enum BikeModelPart {
  BIKE_MODEL_FRAME,
  BIKE_MODEL_FORK_UPPER,
  BIKE_MODEL_FORK_LOWER,
  BIKE_MODEL_SWINGARM,
  BIKE_MODEL_SIDE_PLATES,   // wear the number texture
  BIKE_MODEL_FRONT_PLATE,   // wears the number texture
  BIKE_MODEL_FRONT_WHEEL,
  BIKE_MODEL_REAR_WHEEL,
  BIKE_MODEL_HEAD,          // the helmet
  BIKE_MODEL_BODY,          // skinned, nine bones
  BIKE_MODEL_BODY_FIRST_PERSON,  // skinned: the body seen from its own eyes
  BIKE_MODEL_RIDER_PLATE,   // skinned, wears the number texture
  BIKE_MODEL_PARTS
};

// The textures of a slot, each with its group of models.
enum BikeSkin { BIKE_SKIN_LIVERY, BIKE_SKIN_WHEELS, BIKE_SKIN_GEAR, BIKE_SKIN_HELMET, BIKE_SKINS };

struct BikeMaterial {
  std::string name;           // the texture name in use (after any fall-back)
  uint32_t texture = 0;       // 0 = none
  uint32_t normal_map = 0;    // "_norm" companion, 0 = none
  uint32_t specular_map = 0;  // "_spec" companion (only when shader programs are used), 0 = none
};

struct BikeGraphics {
  bool ready = false;              // set up for a bike
  int catalogue_index = -1;        // the bike's catalogue record
  uint32_t models[BIKE_MODEL_PARTS] = {};  // 0 where the model did not load (not drawn)
  BikeMaterial skins[BIKE_SKINS];
  uint32_t number_texture = 0;     // the printed plate, 0 = none
  uint8_t number_background[3] = {255, 255, 255};  // from the livery's "[numberbackground:r,g,b]"
  uint8_t number_foreground[3] = {0, 0, 0};        // from "[numberforeground:r,g,b]"
  bool number_condensed = false;   // the number was too wide for the numbers font
};

// Where textures and models come from. Every hook must be set.
struct BikeAssetLoader {
  void* context = nullptr;
  // A texture by name; 0 when it does not load.
  uint32_t (*texture)(void* context, const char* name) = nullptr;
  // A companion map by name: 0, quietly, when there is none.
  uint32_t (*map)(void* context, const char* name) = nullptr;
  // A model by name; 0 when it does not load.
  uint32_t (*model)(void* context, const char* name) = nullptr;
  // A texture's comment text ("" for none).
  const char* (*texture_text)(void* context, uint32_t texture) = nullptr;
  // Uploads a plate (clamped, every level) in place of the slot's previous
  // one (0 = none), which is released; returns the new texture.
  uint32_t (*plate)(void* context, const MipChain& chain, uint32_t previous) = nullptr;
  bool specular_maps = false;              // shader programs are in use
  const GlyphGrid* numbers = nullptr;      // "@numbers.png" cut into digits, or none
  const GlyphGrid* condensed = nullptr;    // "@numbers-condensed.png", or none
};

// Sets a slot up for a catalogue record. The number (at most 7 characters
// are printed) and each texture name may be null or empty: the catalogue's
// textures are used then. A bad catalogue index leaves the slot unready.
void bike_graphics_setup(BikeGraphics& g, const BikeAssetLoader& loader, int catalogue_index, const char* number,
                         const char* gear, const char* helmet, const char* livery, const char* wheels);

// The name rules, for the set-up and its tests.
// The variant tag of a texture name ("-alt1"), or "".
std::string bike_variant_tag(const std::string& texture);
// A model name for a tag: cut at the first "-" of its file name (or at its
// extension), then the tag and ".jm".
std::string bike_variant_model(const std::string& model, const std::string& tag);
// The same file name in the texture's folder ("@liveries/" for
// "@liveries/x.png", "@" for a name at the top of the data).
std::string bike_in_texture_folder(const std::string& texture, const std::string& model);
// The number colours a texture's comment text gives, each of three values
// 0..1 clamped and scaled to 0..255; untouched where a marker is missing.
void bike_number_colours(const char* text, uint8_t background[3], uint8_t foreground[3]);
