// A track's sky: the five faces of its sky box and its environment map,
// drawn for the track's own sun (see art_sky.cpp for the faces' axes).
#pragma once
#include <string>

#include "gamedata/gd_image.h"
#include "gamedata/gd_plan.h"
#include "gamedata/track_layout.h"

enum {
  GD_SKY_PIXELS = 512,  // side of a face
  GD_SKY_IMAGES = 6,    // north, east, south, west, up, environment map
};
// The middle part of a face's image that the game draws across the face
// (texture coordinates 1/128 to 127/128).
constexpr double GD_SKY_DRAWN = 126.0 / 128;

// "@" name of image 0..5 of a sky: its name followed by "_n.png", "_e.png",
// "_s.png", "_w.png", "_u.png" or "_env.png".
std::string gd_sky_name(const GdSky& sky, int image);
// Adds the sky's five faces (16-bit PNGs) and, when it has its own, its
// environment map, for a sun toward `sun` (need not be unit length). False
// when an image cannot be encoded.
bool gd_sky_add(GdPlan& plan, const std::string& archive, const GdSky& sky, const double sun[3]);
// Adds the game's default sky names ("@sky-n.ppm" .. "@sky-env.ppm") as
// LINK files to the images of the shared sky, named GD_ART_SKY.
void gd_sky_default_links(GdPlan& plan, const std::string& archive);
// Colour (0..1) of the sky seen along (dx, dy, dz).
void gd_sky_colour(const GdSky& sky, const double sun[3], double dx, double dy, double dz, double rgb[3]);
// Where a direction falls on face 0..4, as image coordinates 0..1 (u to the
// right, v down); false when it does not fall on that face.
bool gd_sky_direction_pixel(int face, double dx, double dy, double dz, double& u, double& v);
