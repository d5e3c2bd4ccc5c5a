/*
 * Routes the art writers' files into the plan under their "@" names with the "@" stripped;
 * gd_art_plan adds the default sky links, then models, sprites and the lap board.
 */
#include "gamedata/art_scenery.h"

#include "gamedata/art_sky.h"

bool gd_art_add_png(GdPlan& plan, const std::string& archive, const char* name, const GdImage& image) {
  GdBytes png;
  // A failed encoding adds nothing to the plan.
  if (!gd_image_png(image, png)) return false;
  gd_art_add_bytes(plan, archive, name, std::move(png));
  return true;
}

void gd_art_add_bytes(GdPlan& plan, const std::string& archive, const char* name, GdBytes bytes,
                      GdEncoding encoding) {
  // Names without a leading "@" pass through unchanged.
  gd_plan_add(plan, archive, name[0] == '@' ? name + 1 : name, encoding, std::move(bytes));
}

void gd_art_add_text(GdPlan& plan, const std::string& archive, const char* name, const std::string& text,
                     GdEncoding encoding) {
  gd_plan_add_text(plan, archive, name[0] == '@' ? name + 1 : name, encoding, text);
}

bool gd_art_plan(GdPlan& plan, const std::string& archive) {
  gd_sky_default_links(plan, archive);
  // The && chain stops at the first part that fails, so later parts add nothing.
  return gd_art_models(plan, archive) && gd_art_sprites(plan, archive) && gd_art_lapboard(plan, archive);
}
