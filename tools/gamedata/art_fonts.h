// The fonts and HUD images of the game data (art_fonts.cpp, art_hud.cpp).
#pragma once
#include <string>

#include "gamedata/gd_image.h"
#include "gamedata/gd_plan.h"

// "@font.png": "!" to "~" in one row of cells as wide as each character,
// white with coverage as alpha. Empty when the system font is missing.
GdImage gd_main_font();
// The plate number fonts: one row of ten digit cells, "0" to "9", black with
// coverage as alpha.
GdImage gd_numbers_font(bool condensed);

// The HUD: the tachometer dial (0 to 16000 rpm over 270 degrees, its middle
// left clear for the gear), the 3 x 3 gear atlas ("1" to "6", "N"), the pit
// board, and the title picture (2:1).
GdImage gd_tach_image();
GdImage gd_shifter_image();
GdImage gd_pitboard_image();
GdImage gd_title_image();

// Adds "font.png" and the HUD images at the top of the folder (or of
// archive). False when one cannot be made (the system font is missing).
bool gd_fonts_plan(GdPlan& plan, const std::string& archive);
