// Inside the scene frame: the stages that draw things other than the sky
// and the terrain (scene_objects.cpp, scene_overlay.cpp).
#pragma once

#include "render/scene.h"

struct Lighting;

// Step 14: every shown slot in order; opacity receives each slot's opacity
// (0 not shown, 1 drawn here, between: a ghost drawn in step 17).
void scene_bikes(Renderer& r, const SceneFrame& f, float opacity[SCENE_SLOTS]);
// Step 17: the ghosts between 0 and 1 with their opacity.
void scene_ghosts(Renderer& r, const SceneFrame& f, const float opacity[SCENE_SLOTS]);
// Step 15: statues lit, then their reflections.
void scene_statues(Renderer& r, SceneState& s, const SceneFrame& f, Scenery& sc);
// Step 18: the riding lines at verbosity 2.
void scene_lines(const SceneFrame& f);
// Step 20: labels in balloons, back to front.
void scene_labels(Renderer& r, SceneState& s, const SceneFrame& f);
// Step 21: the lens flares that are in view, near white and not hidden.
void scene_flares(Renderer& r, SceneState& s, const SceneFrame& f, const Lighting& l);

// The flare test in numbers: a flare's place in camera space (points
// relative to the camera, directions as they are) and what the depth at
// its pixel says. Returns the intensity 0..1 (0: not drawn) given whether
// its pixel is near white and the depth normalised between the near (0)
// and far (1) planes.
float scene_flare_intensity(const float eye[3], bool direction, float half_x, float half_y, bool near_white,
                            float depth);
// The depth buffer value (0..1) as a distance normalised between the planes.
float scene_depth_normalised(float depth, float near_plane, float far_plane);
