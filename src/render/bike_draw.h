// How the scene asks for bikes and riders to be drawn. The scene decides
// which slots are shown, in what mode and with what opacity; the bike
// drawing (models, liveries, the skinned rider, plates) does the rest. The
// program hands the scene a BikeDrawHooks record with its bike drawing;
// without one the scene draws each bike as plain boxes on its bodies.
#pragma once

struct Renderer;
struct BikeSim;

enum BikeDrawMode {
  BIKE_DRAW_OUTSIDE = 0,              // bike and rider seen from outside
  BIKE_DRAW_FIRST_PERSON_NO_RIDER = 1, // the viewed rider's own bike from his eyes, his body hidden ("hide_rider")
  BIKE_DRAW_FIRST_PERSON = 2,         // the viewed rider's own bike and body from his eyes
};

struct BikeDrawHooks {
  void* context = nullptr;  // handed back to draw
  // Draws one slot's bike and rider. Called inside the 3-D view: projection
  // and camera set (world coordinates), light 0 is the sun, fog as the
  // track has it, depth test on with GL_LEQUAL, alpha test on (GL_GEQUAL
  // 0.75). alpha is 1 for an opaque rider; a fading ghost gets 0 < alpha < 1
  // (blending with GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA is then on and the
  // alpha test off). It must leave texture unit 0 active, shader slot 0
  // current and the model-view matrix as it found them.
  void (*draw)(void* context, Renderer& r, int slot, const BikeSim& bike, int mode, float alpha) = nullptr;
};
