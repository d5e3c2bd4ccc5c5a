// Bikes and riders drawn: every slot's graphics (bike_graphics.h) set up
// through the renderer's caches, and each frame a bike's rigid parts at
// their bodies, the rider skinned on the pose of rider_pose.h, the helmet,
// the number plates and the reflection layer. The scene calls the drawing
// through the hooks of bike_draw.h.
#pragma once
#include "render/bike_draw.h"
#include "render/bike_graphics.h"
#include "image/number_plate.h"
#include "render/rider_pose.h"

struct Renderer;
struct BikeSim;

enum { BIKE_DRAW_SLOTS = 160 };

struct BikeDrawing {
  BikeGraphics slots[BIKE_DRAW_SLOTS];  // per rider slot
  GlyphGrid numbers, condensed;         // the number fonts cut from the renderer's font images
  uint32_t environment = 0;             // the track's environment image ("sky_env"), 0 = none
  Renderer* loading = nullptr;          // the loader's renderer (bike_drawing_loader)
  int loading_slot = 0;                 // the slot being set up, for the plate's name
};

// The loader of the set-up on the renderer's caches: textures and models
// loaded (and kept by the track's generation), maps only where the file
// index has them, the plate uploaded clamped under the name "#plate<slot>"
// in place of the slot's previous plate. The number fonts are cut from the
// renderer's font images first.
BikeAssetLoader bike_drawing_loader(Renderer& r, BikeDrawing& d);
// Sets one slot up (bike_graphics_setup through the renderer).
void bike_drawing_setup(Renderer& r, BikeDrawing& d, int slot, int catalogue_index, const char* number,
                        const char* gear, const char* helmet, const char* livery, const char* wheels);
// The hooks the scene draws bikes through (context: the BikeDrawing).
BikeDrawHooks bike_drawing_hooks(BikeDrawing& d);

// Where the bodies of a simulated bike are, for the pose.
void rider_pose_input(const BikeSim& bike, RiderPoseInput& in);

// Draws one bike and rider in world coordinates at the current model-view:
// mode BikeDrawMode, alpha the global opacity (material alpha of every part,
// the reflection layer included). Restores what it changes: the enables,
// the blending, the material, texture unit 0 active, shader slot 0.
void bike_draw(Renderer& r, const BikeGraphics& g, const BikeSim& bike, int mode, float alpha, uint32_t environment);
