// The program's icon for the desktop's menus and for demo files: a rider
// over a dirt jump against an evening sky, in a rounded square.
#pragma once
#include "gamedata/gd_plan.h"

struct GdImage;

// Sizes of the icon written, in pixels (square).
constexpr int GD_ICON_SIZES[] = {64, 256};  // powers of two, as every image of the game data

// Draws the icon at size x size pixels (RGBA, clear outside the square).
void gd_icon_draw(GdImage& image, int size);
// Adds "icons/loamrun-N.png" for each size, loose in the folder.
bool gd_icon_plan(GdPlan& plan);
