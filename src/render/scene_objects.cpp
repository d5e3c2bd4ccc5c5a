// The solid things of the scene: bikes and riders (through the bike
// drawing, or plain boxes until there is one), ghosts and statues.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "bike/sim_tic.h"
#include "render/renderer.h"
#include "render/scene_parts.h"
#include "settings/global_options.h"
#include "track/track_load.h"

namespace {

// --- Bikes ----------------------------------------------------------------------

void frame_position(const BikeSim& bike, double out[3]) {
  // Reads the frame body without a null check, so callers pass only bikes that have one.
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  for (int k = 0; k < 3; ++k) out[k] = p[k];
}

// Converts an ODE body pose into a column-major OpenGL matrix. The row-major 3 x 4 rotation, whose
// fourth entry in each row is unused, is transposed into the upper 3 x 3, and the position fills
// the last column.
void body_matrix(dBodyID body, float m[16]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* R = dBodyGetRotation(body);  // 3 x 4, row order
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[4 * col + row] = float(R[4 * row + col]);
  m[3] = m[7] = m[11] = 0;
  m[12] = float(p[0]);
  m[13] = float(p[1]);
  m[14] = float(p[2]);
  m[15] = 1;
}

// Draws a box centred on the origin by scaling the unit cube's corners by the half extents, with a
// normal given for each face so the box takes lighting.
void box(float hx, float hy, float hz) {
  static const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const float v[6][4][3] = {
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}};
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; ++f) {
    glNormal3fv(n[f]);
    for (const auto& c : v[f]) glVertex3f(c[0] * hx, c[1] * hy, c[2] * hz);
  }
  glEnd();
}

// The stand-in for the bike drawing: a box on each body.
void placeholder_bike(Renderer& r, const BikeSim& bike, int mode, float alpha) {
  static const struct {
    int body;
    float half[3];
    float colour[3];
  } parts[] = {
      {BIKE_FRAME, {0.3f, 0.45f, 1.3f}, {0.8f, 0.15f, 0.1f}},
      {BIKE_FRONT_WHEEL, {0.2f, 1.0f, 1.0f}, {0.12f, 0.12f, 0.12f}},
      {BIKE_REAR_WHEEL, {0.25f, 1.0f, 1.0f}, {0.12f, 0.12f, 0.12f}},
      {BIKE_FORK_UPPER, {0.25f, 0.5f, 0.12f}, {0.7f, 0.7f, 0.7f}},
      {BIKE_FORK_LOWER, {0.2f, 0.5f, 0.1f}, {0.6f, 0.6f, 0.6f}},
      {BIKE_SWINGARM, {0.2f, 0.12f, 0.8f}, {0.5f, 0.5f, 0.5f}},
      {BIKE_RIDER, {0.45f, 0.85f, 0.35f}, {0.15f, 0.3f, 0.75f}},
  };
  // Lit, untextured fixed-function drawing, with glColor feeding the material so that each part's
  // colour and the alpha reach the lit result.
  shader_select(r, SHADER_NONE);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  for (const auto& part : parts) {
    // In first-person mode with the rider hidden, the rider box is left out so it does not fill
    // the view. A body the bike lacks is skipped.
    if (part.body == BIKE_RIDER && mode == BIKE_DRAW_FIRST_PERSON_NO_RIDER) continue;
    if (!bike.body[part.body]) continue;
    float m[16];
    body_matrix(bike.body[part.body], m);
    glPushMatrix();
    glMultMatrixf(m);
    glColor4f(part.colour[0], part.colour[1], part.colour[2], alpha);
    box(part.half[0], part.half[1], part.half[2]);
    glPopMatrix();
  }
  // Restores white and texturing; lighting is left on for the caller to switch off.
  glDisable(GL_COLOR_MATERIAL);
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_2D);
}

void draw_bike(Renderer& r, const SceneFrame& f, int slot, const BikeSim& bike, float alpha) {
  int mode = BIKE_DRAW_OUTSIDE;
  // The viewed slot is drawn in a first-person mode and every other slot from outside. The mode
  // goes to the bike drawing hook or to the boxes alike.
  if (slot == f.viewed_slot) mode = f.hide_rider ? BIKE_DRAW_FIRST_PERSON_NO_RIDER : BIKE_DRAW_FIRST_PERSON;
  if (f.bikes.draw)
    f.bikes.draw(f.bikes.context, r, slot, bike, mode, alpha);
  else
    placeholder_bike(r, bike, mode, alpha);
}

const BikeSim* bike_of(const SceneFrame& f, int slot) {
  // Null when there is no world or the slot is outside 0..SCENE_SLOTS-1, so a player_slot or
  // viewed_slot of -1 yields no bike. An empty slot also gives null through get().
  if (!f.world || slot < 0 || slot >= SCENE_SLOTS) return nullptr;
  return f.world->slots[size_t(slot)].bike.get();
}

// --- Statues ----------------------------------------------------------------------

float model_radius(Renderer& r, SceneState& s, uint32_t model) {
  // Radii are cached per model handle in the scene state, so each model's vertices are scanned
  // once. A model without data caches 0.
  auto found = s.model_radius.find(model);
  if (found != s.model_radius.end()) return found->second;
  // The running maximum holds squared distances from the model's origin, with a single square root
  // at the end: a farthest vertex at (3, 4, 0) gives 25, then 5.
  float radius = 0;
  if (const ModelData* data = model_data(r, model))
    for (const MeshData& mesh : data->meshes)
      for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
        float d2 = mesh.positions[i] * mesh.positions[i] + mesh.positions[i + 1] * mesh.positions[i + 1] +
                   mesh.positions[i + 2] * mesh.positions[i + 2];
        radius = std::max(radius, d2);
      }
  radius = std::sqrt(radius);
  s.model_radius[model] = radius;
  return radius;
}

// Whether a sphere lies wholly outside the view.
bool outside_view(const SceneState& s, const Camera& c, const float p[3], float radius) {
  // The offset to the sphere's centre is put into camera axes by multiplying with the rotation's
  // transpose; the view looks down negative z.
  float d[3] = {p[0] - c.position[0], p[1] - c.position[1], p[2] - c.position[2]};
  const float* R = c.rotation;
  float ex = d[0] * R[0] + d[1] * R[3] + d[2] * R[6];
  float ey = d[0] * R[1] + d[1] * R[4] + d[2] * R[7];
  float ez = d[0] * R[2] + d[1] * R[5] + d[2] * R[8];
  // Culled when the whole sphere is behind the eye or beyond the far plane; the near plane is not
  // tested.
  if (ez > radius || -ez - radius > s.far_plane) return true;
  // Each side plane passes through the eye with slope half_x (or half_y), and dividing by its
  // normal's length gives the true distance outside it. With half_x 1, ex 10, ez -5 and radius 1:
  // (10 - 5) / 1.414 = 3.5 > 1, so the sphere is culled.
  float nx = std::sqrt(1 + s.half_x * s.half_x), ny = std::sqrt(1 + s.half_y * s.half_y);
  if ((std::fabs(ex) + s.half_x * ez) / nx > radius) return true;
  if ((std::fabs(ey) + s.half_y * ez) / ny > radius) return true;
  return false;
}

// Objects with a turn distance face the viewer beyond it (measured as
// model variants are chosen).
void face_viewer(const Renderer& r, SceneryObject& o, const Camera& c) {
  // Only objects with a positive turn distance turn. Without options, lod_scale is 1 and lod_bias
  // 0.
  if (o.turn_distance <= 0) return;
  float scale = r.options ? r.options->lod_scale : 1, bias = r.options ? r.options->lod_bias : 0;
  float dx = c.position[0] - o.x, dy = c.position[1] - o.y, dz = c.position[2] - o.z;
  float reach = o.turn_distance - bias;
  // Within the reach (scaled distance at most the turn distance minus the bias) the orientation is
  // left as it is. A reach of 0 or less turns the object at any distance.
  if (reach > 0 && (dx * dx + dy * dy + dz * dz) * scale * scale <= reach * reach) return;
  float len = std::sqrt(dx * dx + dz * dz);
  // With the camera almost straight above or below, the horizontal direction is undefined and the
  // orientation is kept.
  if (len < 1e-4f) return;
  float zx = dx / len, zz = dz / len;
  // A yaw-only row-major rotation whose local z axis points at the camera across the ground. A
  // camera due +x gives zx 1 and zz 0, so local z maps to world +x. The rotation is written into
  // the object itself and stays on later frames.
  const float m[9] = {zz, 0, zx, 0, 1, 0, -zx, 0, zz};
  std::copy(m, m + 9, o.orientation);
}

// Builds a column-major OpenGL matrix from a row-major 3 x 3 rotation and the object's position.
void object_matrix(const SceneryObject& o, const float rotation[9], float m[16]) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[4 * col + row] = rotation[3 * row + col];
  m[3] = m[7] = m[11] = 0;
  m[12] = o.x;
  m[13] = o.y;
  m[14] = o.z;
  m[15] = 1;
}

// A start gate's object turns about its own x axis as the gate drops.
void gate_rotation(const SceneryObject& o, double turn, float out[9]) {
  // Multiplies the orientation on the right by a rotation of turn radians about x, so the turn is
  // about the object's own x axis. A turn of 0 leaves the orientation unchanged.
  float c = float(std::cos(turn)), s = float(std::sin(turn));
  for (int row = 0; row < 3; ++row) {
    const float* m = o.orientation + 3 * row;
    out[3 * row + 0] = m[0];
    out[3 * row + 1] = m[1] * c + m[2] * s;
    out[3 * row + 2] = -m[1] * s + m[2] * c;
  }
}

}  // namespace

void scene_bikes(Renderer& r, const SceneFrame& f, float opacity[SCENE_SLOTS]) {
  // With no player bike, ghost fading is skipped and every shown bike counts as opaque.
  double player[3] = {0, 0, 0};
  const BikeSim* own = bike_of(f, f.player_slot);
  if (own) frame_position(*own, player);
  for (int slot = 0; slot < SCENE_SLOTS; ++slot) {
    // Every slot's opacity is written, 0 for an absent or hidden bike, so scene_ghosts sees only
    // this frame's ghosts.
    opacity[slot] = 0;
    const BikeSim* bike = bike_of(f, slot);
    if (!bike || !f.riders[slot].shown) continue;
    if (f.riders[slot].ghost && own && slot != f.player_slot) {
      double p[3];
      frame_position(*bike, p);
      float d = float(std::sqrt((p[0] - player[0]) * (p[0] - player[0]) + (p[1] - player[1]) * (p[1] - player[1]) +
                                (p[2] - player[2]) * (p[2] - player[2])));
      opacity[slot] = scene_ghost_opacity(d, f.ghost_fade_distance);
    } else {
      opacity[slot] = 1;
    }
    // Only fully opaque bikes are drawn here. Partly faded ghosts wait for scene_ghosts, and a
    // ghost at 0 is not drawn at all.
    if (opacity[slot] >= 1) draw_bike(r, f, slot, *bike, 1);
  }
  // Lighting left on by the bike drawing is switched off for the stages that follow.
  glDisable(GL_LIGHTING);
}

void scene_ghosts(Renderer& r, const SceneFrame& f, const float opacity[SCENE_SLOTS]) {
  bool any = false;
  for (int slot = 0; slot < SCENE_SLOTS; ++slot) {
    // Takes only opacities strictly between 0 and 1, which are the bikes scene_bikes left undrawn.
    if (!(opacity[slot] > 0 && opacity[slot] < 1)) continue;
    const BikeSim* bike = bike_of(f, slot);
    if (!bike) continue;
    // Blending is set up once, on the first ghost. Alpha test is switched off so faint fragments
    // are not discarded.
    if (!any) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_ALPHA_TEST);
      any = true;
    }
    draw_bike(r, f, slot, *bike, opacity[slot]);
  }
  if (any) glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
}

// The pose a track script gave a skinned statue (its arrays hold the bone count's numbers).
static BonePose statue_pose(const SceneryObject& o) {
  BonePose pose;
  // The arrays must hold 3, 3 and 9 numbers per bone: 2 bones need 6 centres, 6 translations and
  // 18 rotations. Anything shorter gives the default pose.
  size_t bones = size_t(o.pose_bones);
  if (o.pose_centres.size() < 3 * bones || o.pose_translations.size() < 3 * bones ||
      o.pose_rotations.size() < 9 * bones)
    return pose;
  pose.count = o.pose_bones;
  // The pose points into the object's vectors, so it holds only while they are not resized.
  pose.centres = o.pose_centres.data();
  pose.translations = o.pose_translations.data();
  pose.rotations = o.pose_rotations.data();
  return pose;
}

void scene_statues(Renderer& r, SceneState& s, const SceneFrame& f, Scenery& sc) {
  const Camera& cam = f.camera;
  // The start gates' turns by object.
  std::vector<double> turn(sc.objects.size(), 0);
  // Each start gate's turn is stored at its object's index, and gate objects out of range are
  // ignored. With no world or track every turn stays 0.
  if (f.world && f.track)
    for (size_t g = 0; g < f.track->gates.starting_gates.size(); ++g) {
      int o = f.track->gates.starting_gates[g].object;
      if (o >= 0 && size_t(o) < turn.size()) turn[size_t(o)] = sim_gate_turn(*f.world, int(g));
    }
  static const float white[4] = {1, 1, 1, 1};
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glColor4f(1, 1, 1, 1);
  // The reflecting objects and each drawn object's matrix are kept so the reflection pass repeats
  // the same placement, gate turn and faced direction included.
  std::vector<size_t> reflecting;
  std::vector<std::array<float, 16>> matrices(sc.objects.size());
  for (size_t i = 0; i < sc.objects.size(); ++i) {
    SceneryObject& o = sc.objects[i];
    // Objects lacking a model or texture, or with an invalid model, are skipped, as are those
    // whose bounding sphere lies outside the view.
    if (!o.model || !o.texture || !model_is_valid(r, o.model)) continue;
    const float p[3] = {o.x, o.y, o.z};
    if (outside_view(s, cam, p, model_radius(r, s, o.model))) continue;
    // Facing comes before the gate turn, so a gate object that also faces the viewer turns from
    // its faced orientation.
    face_viewer(r, o, cam);
    float rotation[9];
    if (turn[i] != 0)
      gate_rotation(o, turn[i], rotation);
    else
      std::copy(o.orientation, o.orientation + 9, rotation);
    object_matrix(o, rotation, matrices[i].data());
    glPushMatrix();
    glMultMatrixf(matrices[i].data());
    material_bind(r, o.texture, o.normal_map, o.specular_map);
    // Objects with bones go through the lit skinned drawing with their script pose; the rest are
    // drawn static.
    if (o.pose_bones > 0)
      model_draw_lit(r, o.model, p, statue_pose(o));
    else
      model_draw_static(r, o.model, p);
    glPopMatrix();
    if (model_has_reflections(r, o.model)) reflecting.push_back(i);
  }
  bool shaders = r.options && r.options->use_shaders && r.gl.ActiveTextureARB;
  // With shaders, texture units 2 and 1 are switched off and unit 0 made active again, so the
  // passes after this see only unit 0.
  if (shaders) {
    for (GLenum unit : {GL_TEXTURE2_ARB, GL_TEXTURE1_ARB}) {
      r.gl.ActiveTextureARB(unit);
      glDisable(GL_TEXTURE_2D);
    }
    r.gl.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  shader_select(r, SHADER_NONE);
  // The reflection pass: the environment image added on top.
  const Lighting& l = f.track->lighting;
  // The reflection pass runs only when some drawn object has reflections and the environment sky
  // texture has a GL name.
  if (!reflecting.empty() && texture_gl_name(r, l.sky_textures[LIGHTING_SKY_ENV])) {
    glDisable(GL_LIGHTING);
    // Additive blending with depth writes off adds the environment over the lit object without
    // changing the depth buffer.
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    for (size_t i : reflecting) {
      SceneryObject& o = sc.objects[i];
      const float p[3] = {o.x, o.y, o.z};
      GLuint normal = texture_gl_name(r, o.normal_map);
      // With shaders, an object's normal map goes on unit 1 and selects the normal-mapped
      // environment shader. Without a normal map, unit 1 is off and the plain environment shader
      // is used.
      if (shaders) {
        r.gl.ActiveTextureARB(GL_TEXTURE1_ARB);
        if (normal) {
          glEnable(GL_TEXTURE_2D);
          glBindTexture(GL_TEXTURE_2D, normal);
        } else {
          glDisable(GL_TEXTURE_2D);
        }
        r.gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        shader_select(r, normal ? SHADER_NORM_ENV : SHADER_ENV);
      }
      texture_bind(r, l.sky_textures[LIGHTING_SKY_ENV]);
      glPushMatrix();
      glMultMatrixf(matrices[i].data());
      model_draw_reflections(r, o.model, p, o.pose_bones > 0 ? statue_pose(o) : BonePose());
      glPopMatrix();
    }
    if (shaders) {
      r.gl.ActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      r.gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // Depth writes are restored before blending and lighting are switched off.
    glDepthMask(GL_TRUE);
  }
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  shader_select(r, SHADER_NONE);
}
