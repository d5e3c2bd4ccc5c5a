// The scene frame in its fixed order, the projection, the sky, the race
// props, the flaggers and the stage marks.
#include "render/scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "bike/sim_tic.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "render/renderer.h"
#include "render/scene_parts.h"
#include "render/terrain_render.h"
#include "settings/global_options.h"
#include "track/track_load.h"

void projection_extents(int width, int height, float fov, float& half_x, float& half_y) {
  double f = std::tan(double(fov) * 3.14159265358979323846 / 360);
  double w = std::max(width, 1), h = std::max(height, 1);
  if (w / h > 4.0 / 3.0) {
    half_y = float(0.75 * f);
    half_x = float(f * 0.75 * w / h);
  } else {
    half_x = float(f);
    half_y = float(f * h / w);
  }
}

void projection_set(SceneState& s, int width, int height, float fov, float near_plane, float far_plane) {
  projection_extents(width, height, fov, s.half_x, s.half_y);
  s.near_plane = near_plane;
  s.far_plane = far_plane;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-s.half_x * near_plane, s.half_x * near_plane, -s.half_y * near_plane, s.half_y * near_plane, near_plane,
            far_plane);
  glMatrixMode(GL_MODELVIEW);
}

float scene_ghost_opacity(float distance, float fade_distance) {
  float g = fade_distance > 0.0625f ? fade_distance : 0.0625f;  // also catches a NaN
  if (!std::isfinite(distance)) return 1;
  return std::clamp((distance - g / 2) / (g - g / 2), 0.0f, 1.0f);
}

void scene_stutter_mark(SceneState& s, const char* stage) {
  double now = clock_to_double(clock_now());
  if (s.stutter_threshold > 0 && s.stutter_mark > 0 && now - s.stutter_mark > s.stutter_threshold)
    message_post("Stutter in %s - %f seconds", stage, now - s.stutter_mark);
  s.stutter_mark = now;
}

namespace {

// --- Race props and flaggers -------------------------------------------------------

// Shows texture `face` of a prop's billboard: the old animation pauses, the
// new one starts at the tic.
void prop_show(Renderer& r, Billboard& b, const uint32_t* textures, int face, int& shown, int64_t tic) {
  if (face == shown || !textures[face]) return;
  if (shown >= 0 && textures[shown]) anim_texture_pause(r, textures[shown]);
  anim_texture_restart(r, textures[face], tic);
  b.texture = textures[face];
  shown = face;
}

void race_props(Renderer& r, SceneState& s, const SceneFrame& f, Scenery& sc, const Terrain& terrain) {
  const SceneRace& race = f.race;
  StartFlagger& sf = sc.start_flagger;
  if (sf.present && sf.billboard >= 0 && size_t(sf.billboard) < sc.billboards.size()) {
    Billboard& b = sc.billboards[size_t(sf.billboard)];
    double since = race.time - race.start_time;
    double move = sf.walk_time;
    double u = move > 0 ? std::clamp((since - 1) / move, 0.0, 1.0) : (since - 1 >= 0 ? 1.0 : 0.0);
    float x = float(sf.start[0] + u * (sf.end[0] - sf.start[0]));
    float z = float(sf.start[2] + u * (sf.end[2] - sf.start[2]));
    float height = float(sf.start[1] + u * (sf.end[1] - sf.start[1]));
    b.x = x;
    b.z = z;
    b.y = height + (terrain.size ? terrain_height(terrain, x, z) : 0);
    int face = since < 0.1 ? 0 : since < 0.4 ? 1 : since < 1 ? 2 : since < 1 + std::max(move, 0.0) ? 3 : 4;
    prop_show(r, b, sf.textures, face, s.start_face, race.tic);
  }
  SecondFlagger& board = sc.second_flagger;
  if (board.present && board.billboard >= 0 && size_t(board.billboard) < sc.billboards.size()) {
    int face = race.finished                                  ? 4
               : race.laps > 0 && race.leader_laps == race.laps - 1 ? 3
               : race.board_lap > 0 && race.leader_laps + 1 == race.board_lap ? 2
                                                                          : 1;
    prop_show(r, sc.billboards[size_t(board.billboard)], board.textures, face, s.board_face, race.tic);
  }
}

void flaggers(Renderer& r, SceneState& s, const SceneFrame& f, Scenery& sc) {
  // The textures the course flaggers stand with, taken once per track.
  if (s.flagger_generation != r.textures.generation || s.course_idle.size() != sc.course_flaggers.size()) {
    s.flagger_generation = r.textures.generation;
    s.course_idle.assign(sc.course_flaggers.size(), 0);
    for (size_t i = 0; i < sc.course_flaggers.size(); ++i) {
      int b = sc.course_flaggers[i].billboard;
      if (b >= 0 && size_t(b) < sc.billboards.size()) s.course_idle[i] = sc.billboards[size_t(b)].texture;
    }
    s.start_face = s.board_face = -1;
  }
  for (size_t i = 0; i < sc.course_flaggers.size(); ++i) {
    CourseFlagger& cf = sc.course_flaggers[i];
    cf.waving = false;
    for (int slot = 0; slot < SCENE_SLOTS && !cf.waving; ++slot) {
      const SceneRider& rider = f.riders[slot];
      if (!rider.shown || !rider.down || rider.section < 0) continue;
      for (int c : cf.checkpoints)
        if (c >= 0 && c == rider.section) cf.waving = true;
    }
    if (cf.billboard < 0 || size_t(cf.billboard) >= sc.billboards.size()) continue;
    uint32_t want = cf.waving && cf.texture ? cf.texture : s.course_idle[i];
    sc.billboards[size_t(cf.billboard)].texture = want;
  }
}

// --- Sky ---------------------------------------------------------------------------

// The sky box is a unit cube around the eye, drawn at the far end of the
// depth range. Its own frustum, with the view's half extents, keeps all of
// it between the clipping planes: every point of it in view is at least
// 1 / sqrt(1 + hx^2 + hy^2) in front of the eye and at most sqrt(3), so the
// track's near plane (up to 0.875 ft) never cuts a hole in it at the
// screen's edges, at any field of view.
void sky_projection(const SceneState& s) {
  double near_plane = 0.5 / std::sqrt(1.0 + double(s.half_x) * s.half_x + double(s.half_y) * s.half_y);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(-s.half_x * near_plane, s.half_x * near_plane, -s.half_y * near_plane, s.half_y * near_plane, near_plane,
            2);
  glMatrixMode(GL_MODELVIEW);
}

void sky_projection_end() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void sky(Renderer& r, const Lighting& l) {
  static const float faces[5][3][3] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // north
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // east
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // south
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // west
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // up: the image's top is north
  };
  const float lo = 1.0f / 128, hi = 127.0f / 128;
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  for (int face = 0; face < 5; ++face) {
    if (!texture_gl_name(r, l.sky_textures[face])) continue;
    texture_bind(r, l.sky_textures[face]);
    const float* F = faces[face][0];
    const float* R = faces[face][1];
    const float* U = faces[face][2];
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (const auto& c : corners) {
      float s = lo + (hi - lo) * (c[0] + 1) * 0.5f, t = lo + (hi - lo) * (1 - c[1]) * 0.5f;
      glTexCoord2f(s, t);
      glVertex3f(F[0] + c[0] * R[0] + c[1] * U[0], F[1] + c[0] * R[1] + c[1] * U[1], F[2] + c[0] * R[2] + c[1] * U[2]);
    }
    glEnd();
    if (face == LIGHTING_SKY_U) continue;
    // There is no image below: each side's bottom row runs on down to the
    // point under the eye, so ground beyond the terrain or the far plane
    // shows the colour of the sky's horizon, not the bare clear colour.
    glBegin(GL_TRIANGLES);
    for (float c : {-1.0f, 1.0f}) {
      glTexCoord2f(lo + (hi - lo) * (c + 1) * 0.5f, hi);
      glVertex3f(F[0] + c * R[0] - U[0], F[1] + c * R[1] - U[1], F[2] + c * R[2] - U[2]);
    }
    glTexCoord2f(0.5f, hi);
    glVertex3f(0, -1, 0);
    glEnd();
  }
  glEnable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void load_view_rotation(const float R[9]) {
  // R's rows as the matrix's columns: world to camera.
  float m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
}

}  // namespace

void scene_frame(Renderer& r, SceneState& s, const SceneFrame& f) {
  // 1. Statistics.
  render_stats_reset(r);
  r.shaders.current = r.shaders.current;  // the statistics count switches from here
  if (!f.track || !f.track->loaded) return;
  CurrentTrack& track = *f.track;
  Scenery& sc = track.scenery;
  Terrain& terrain = track.terrain;
  const Camera& cam = f.camera;
  // 2. Race props; 3. flaggers; 4. statue changes and animations.
  flaggers(r, s, f, sc);
  if (f.race.set_up) race_props(r, s, f, sc, terrain);
  if (f.statue_changes) f.statue_changes(f.script, sc);
  anim_textures_update(r, f.race.tic);
  // 5. The camera for the level of detail and the terrain.
  render_view_set(r, cam.position, cam.rotation);
  float forward[3];
  camera_forward(cam, forward);
  terrain_render_set_camera(terrain, cam.position, forward);
  terrain_render_set_light(terrain, track.lighting.values);
  // 6. The script's frame handler; 7. ground textures.
  s.stutter_mark = clock_to_double(clock_now());  // the stages are timed from here
  if (f.script_frame) f.script_frame(f.script);
  scene_stutter_mark(s, "js");
  ground_textures_step(r, terrain, track.surfaces);
  scene_stutter_mark(s, "rendertex");
  // 8. Projection and the view's rotation.
  const LightingValues& light = track.lighting.values;
  projection_set(s, f.width, f.height, cam.fov, light.near_plane, light.far_plane);
  load_view_rotation(cam.rotation);
  // 9. The sky's depth: cleared (with --fugly the colour too). The sky
  // itself is drawn right after the terrain, at the far end of the depth
  // range where nothing was drawn, so that a software rasteriser shades only
  // the sky that shows; the picture is the same as drawing it first.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glClear(f.fugly ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
  glDepthFunc(GL_LEQUAL);
  // 10. Fog; 11. the camera's place and the sun.
  if (track.lighting.fog_density > 0) glEnable(GL_FOG);
  glPushMatrix();
  glTranslatef(-cam.position[0], -cam.position[1], -cam.position[2]);
  render_light_set(r, light);
  // 12. Terrain, then the sky behind it.
  terrain_draw(r, terrain);
  if (!f.fugly) {
    glPushMatrix();
    load_view_rotation(cam.rotation);
    glDisable(GL_FOG);
    glDepthMask(GL_FALSE);
    glDepthRange(1, 1);
    sky_projection(s);
    sky(r, track.lighting);
    sky_projection_end();
    glDepthRange(0, 1);
    glDepthMask(GL_TRUE);
    if (track.lighting.fog_density > 0) glEnable(GL_FOG);
    glPopMatrix();
  }
  scene_stutter_mark(s, "drawterrain");
  // 13. Depth and alpha tests for the solid things.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.75f);
  // 14. Bikes and riders.
  float opacity[SCENE_SLOTS];
  scene_bikes(r, f, opacity);
  scene_stutter_mark(s, "drawbikes");
  // 15. Statues, lit and then their reflections.
  scene_statues(r, s, f, sc);
  scene_stutter_mark(s, "drawstatues");
  glDisable(GL_ALPHA_TEST);
  // 16. Billboards.
  billboards_draw(r, s.billboards, sc.billboards, ROOST_POOL_SIZE, cam.position, cam.rotation, f.lookahead);
  scene_stutter_mark(s, "drawbillboards");
  // 17. Ghosts between opaque and invisible.
  scene_ghosts(r, f, opacity);
  scene_stutter_mark(s, "drawghosts");
  // 18. Debug lines; 19. fog off.
  shader_select(r, SHADER_NONE);
  if (f.verbosity >= 2 && f.lines) scene_lines(f);
  glDisable(GL_FOG);
  // 20. Labels; 21. the lens flare.
  scene_labels(r, s, f);
  if (f.lens_flare && !f.fugly) scene_flares(r, s, f, track.lighting);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_LIGHTING);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
}
