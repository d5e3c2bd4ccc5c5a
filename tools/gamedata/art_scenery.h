// The shared scenery files every track uses: models with their textures and
// collision shapes, billboard and flagger sprites, decals, roost and flare
// images. All are drawn from plain shapes and noise.
#pragma once
#include <string>

#include "gamedata/gd_image.h"
#include "gamedata/gd_plan.h"

// Adds every shared scenery file to the plan (loose when archive is "").
// False when an image cannot be encoded.
bool gd_art_plan(GdPlan& plan, const std::string& archive);
// Adds one image as a PNG under the "@" name (stored without the "@").
bool gd_art_add_png(GdPlan& plan, const std::string& archive, const char* name, const GdImage& image);

// Adds encoded bytes, or text, under the "@" name (stored without the "@").
void gd_art_add_bytes(GdPlan& plan, const std::string& archive, const char* name, GdBytes bytes,
                      GdEncoding encoding = GD_PLAIN);
void gd_art_add_text(GdPlan& plan, const std::string& archive, const char* name, const std::string& text,
                     GdEncoding encoding = GD_PLAIN);

// The parts, each adding its files.
bool gd_art_models(GdPlan& plan, const std::string& archive);
bool gd_art_sprites(GdPlan& plan, const std::string& archive);
bool gd_art_lapboard(GdPlan& plan, const std::string& archive);

// The lap board the track scripts paint (GD_ART_LAPBOARD): a drawable
// ".seq" whose one sequence entry shows frame 0, with frames to paste from.
// Every frame is GD_LAPBOARD_W x GD_LAPBOARD_H, RGBA.
enum {
  GD_LAPBOARD_W = 256,
  GD_LAPBOARD_H = 128,
  GD_LAPBOARD_PANEL = 0,      // the board: "LAP" over an empty field, the flag's place on the right
  GD_LAPBOARD_GLYPHS = 1,     // "0".."9" and "/" in cells of GLYPH_W x GLYPH_H from (0, 0), clear between
  GD_LAPBOARD_GREEN = 2,      // the flag's place with a green flag (racing)
  GD_LAPBOARD_WHITE = 3,      // ... a white flag (last lap)
  GD_LAPBOARD_CHEQUERED = 4,  // ... the chequered flag (finish)
  GD_LAPBOARD_FRAMES = 5,
  GD_LAPBOARD_GLYPH_W = 20,
  GD_LAPBOARD_GLYPH_H = 56,
  GD_LAPBOARD_TEXT_X = 16,    // where the lap's glyphs begin
  GD_LAPBOARD_TEXT_Y = 58,
  GD_LAPBOARD_FLAG_X = 176,   // the flag's place: from here to the right edge
};
