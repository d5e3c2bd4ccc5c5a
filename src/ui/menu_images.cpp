// The four image choice lists of the Bike Setup screen: riding gear,
// helmets, bike graphics (by the bike's graphics prefix) and wheels.
#include <cstring>

#include "bike/bike_spec.h"
#include "bike/setup.h"
#include "ui/menu.h"
#include "vfs/vfs.h"

namespace {

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  // The tail is compared with vfs_name_compare, so suffixes match the way the VFS compares names.
  return s.size() >= n && vfs_name_compare(s.c_str() + s.size() - n, suffix) == 0;
}

void cut_suffix(std::string& s, const char* suffix) {
  if (ends_with(s, suffix)) s.resize(s.size() - strlen(suffix));
}

const char* const list_keys[MENU_IMAGE_LISTS] = {"rider_texture", "head_texture", "bike_texture", "wheel_texture"};

}  // namespace

void menu_image_list_build(std::vector<MenuImage>& list, const char* const* files, const char* prefix) {
  // Entry 0 is always "default", with an empty image. A null file list leaves only that entry.
  list.assign(1, MenuImage{"", "default"});
  size_t prefix_length = strlen(prefix);
  for (const char* const* f = files; f && *f; ++f) {
    std::string name = *f;
    if (!ends_with(name, ".png") && !ends_with(name, ".png.scram")) continue;
    // Normal and specular maps go with their images; they are no choice.
    if (ends_with(name, "_norm.png") || ends_with(name, "_spec.png") || ends_with(name, "_norm.png.scram") ||
        ends_with(name, "_spec.png.scram"))
      continue;
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Example: with prefix "rider_body-", the file "x/rider_body-red.png.scram" adds image
    // "@x/rider_body-red.png" and display "red".
    if (base.size() < prefix_length || vfs_name_compare(base.substr(0, prefix_length).c_str(), prefix) != 0) continue;
    MenuImage image;
    image.image = "@" + name;
    cut_suffix(image.image, ".scram");
    image.display = base.substr(prefix_length);
    cut_suffix(image.display, ".scram");
    cut_suffix(image.display, ".png");
    list.push_back(std::move(image));
  }
}

void menu_image_lists_build(MenuState& m, const char* const* files, const Setup& setup) {
  // bike_graphics_prefix may give null for a bike outside the catalogue, which leaves only
  // "default".
  const char* bike_prefix = bike_graphics_prefix(setup_choice(setup, "bike"));
  menu_image_list_build(m.images[MENU_IMAGES_GEAR], files, "rider_body-");
  menu_image_list_build(m.images[MENU_IMAGES_HELMET], files, "rider_head-");
  // A bike outside the catalogue has no graphics of its own.
  if (bike_prefix)
    menu_image_list_build(m.images[MENU_IMAGES_BIKE], files, bike_prefix);
  else
    m.images[MENU_IMAGES_BIKE].assign(1, MenuImage{"", "default"});
  menu_image_list_build(m.images[MENU_IMAGES_WHEELS], files, "wheels-");
}

// Returns the image whose display name equals the setup text under the list's key. An out-of-range
// list or no match returns "", and so does "default", whose image is empty.
std::string menu_image_name(const MenuState& m, const Setup& setup, int list) {
  if (list < 0 || list >= MENU_IMAGE_LISTS) return "";
  const std::string& chosen = setup_text(setup, list_keys[list]);
  for (const MenuImage& image : m.images[list])
    if (image.display == chosen) return image.image;
  return "";
}
