// The images a player chooses from on the Bike Setup screen: riding gear
// ("rider_body-"), helmets ("rider_head-"), wheels ("wheels-") and, for
// every bike family, liveries under the family's graphics prefix. Each is
// the default image repainted in other colours, so it fits the same models.
#pragma once
#include <string>
#include <vector>

#include "gamedata/gd_image.h"
#include "gamedata/gd_plan.h"

struct GdColour;

// One repainting: every pixel near a colour of the default image takes
// another colour, keeping its shading.
struct GdRepaint {
  double from[3];  // colour of the default image, 0..1
  double to[3];    // its new colour
};

// The default image with each repainting applied: a pixel within reach of a
// "from" colour (the nearest one) is scaled by the ratio of "to" to "from"
// per channel, with dark "from" colours lifted towards "to" instead.
GdImage gd_repaint(const GdImage& image, const std::vector<GdRepaint>& repaints);

// A named choice of a list.
struct GdChoice {
  std::string file;  // stored name, "rider_body-blue.png"
  GdImage image;
};

// The choices of riding gear, helmets and wheels, and the liveries of every
// bike family (two each).
std::vector<GdChoice> gd_gear_choices();
std::vector<GdChoice> gd_helmet_choices();
std::vector<GdChoice> gd_wheel_choices();
std::vector<GdChoice> gd_livery_choices();

// Adds every choice to the plan, in the archive given.
bool gd_choices_plan(GdPlan& plan, const std::string& archive);
