// The field template the game's "--new NAME" copies into a new track: a
// flat square field of grass (with dirt and their blends to paint), a
// starting gate of eight places, four checkpoints and a finish laid round a
// simple loop, and one billboard, one statue and one decal beside the start
// for the track maker to copy from. It lives in "templates/field/"; the game
// lists no track there.
#pragma once
#include "gamedata/gd_plan.h"

// Folder of the template in the game data (the game's EDITOR_TEMPLATE_FOLDER).
#define GD_TEMPLATE_FOLDER "templates/field/"

// Adds the template's files to the plan, loose; false when a part cannot be made.
bool gd_template_plan(GdPlan& plan);
