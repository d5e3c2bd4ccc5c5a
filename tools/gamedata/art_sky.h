// A track's sky: the five faces of its sky box and its environment map,
// drawn for the track's own sun (see art_sky.cpp for the faces' axes).
#pragma once
#include <string>

#include "gamedata/gd_image.h"
#include "gamedata/track_layout.h"

enum {
  GD_SKY_PIXELS = 512,  // side of a face
  GD_SKY_IMAGES = 6,    // north, east, south, west, up, environment map
};

// "@" name of image 0..5 of a sky: its name followed by "_n.png", "_e.png",
// "_s.png", "_w.png", "_u.png" or "_env.png".
std::string gd_sky_name(const GdSky& sky, int image);
// The six images for a sun toward `sun` (need not be unit length).
void gd_sky_images(const GdSky& sky, const double sun[3], GdImage out[GD_SKY_IMAGES]);
// Colour (0..1) of the sky seen along (dx, dy, dz).
void gd_sky_colour(const GdSky& sky, const double sun[3], double dx, double dy, double dz, double rgb[3]);
// Where a direction falls on face 0..4, as image coordinates 0..1 (u to the
// right, v down); false when it does not fall on that face.
bool gd_sky_direction_pixel(int face, double dx, double dy, double dz, double& u, double& v);
