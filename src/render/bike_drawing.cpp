/*
 * Sets up the graphics of rider slots through the renderer's caches, and draws a simulated bike
 * with its rider each frame. bike_drawing_loader gives bike_graphics_setup hooks that reach the
 * renderer through BikeDrawing::loading, which it sets before returning. bike_drawing_setup stores
 * the slot in loading_slot so the plate hook can name its texture. bike_drawing_hooks wraps
 * bike_draw for the scene. bike_draw poses the rider, lists the visible parts in drawing order,
 * draws a lit pass that binds each material only when it changes, then a reflection pass, and
 * restores the GL state it touched.
 */
#include "render/bike_drawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "bike/bike_sim.h"
#include "render/renderer.h"
#include "settings/global_options.h"
#include "vfs/vfs.h"

namespace {

// Every loader hook gets the BikeDrawing as its context; this returns the renderer that
// bike_drawing_loader stored in it.
Renderer& renderer_of(void* c) { return *static_cast<BikeDrawing*>(c)->loading; }

// Copies a body's position and 3x3 rotation into out as row-major values; a null body leaves out
// untouched.
void body_place(dBodyID body, BodyPlace& out) {
  if (!body) return;
  const dReal* p = dBodyGetPosition(body);
  const dReal* m = dBodyGetRotation(body);  // rows of four
  for (int i = 0; i < 3; ++i) {
    out.position[i] = p[i];
    // The body's rotation rows are padded to four entries, so row i, column j sits at 4*i+j and
    // the fourth entry of each row is skipped.
    for (int j = 0; j < 3; ++j) out.rotation[3 * i + j] = m[4 * i + j];
  }
}

// The GL matrix of a body: its rotation and position.
void body_matrix(dBodyID body, GLfloat m[16]) {
  BodyPlace b;
  body_place(body, b);
  for (int i = 0; i < 3; ++i) {
    // GL matrices are column-major, so row i, column j of the rotation goes to m[4*j+i]; m[12..14]
    // take the translation and the bottom row becomes 0 0 0 1.
    for (int j = 0; j < 3; ++j) m[4 * j + i] = GLfloat(b.rotation[3 * i + j]);
    m[12 + i] = GLfloat(b.position[i]);
    m[4 * i + 3] = 0;
  }
  m[15] = 1;
}

// One part drawn in either pass.
struct Part {
  uint32_t model = 0;
  dBodyID body = nullptr;        // rigid parts: the body it rides on
  const GLfloat* matrix = nullptr;  // or this transform (the helmet)
  const BonePose* pose = nullptr;   // or these bones (skinned, world coordinates)
  const float* position = nullptr;  // for the choice of detail
  uint32_t normal_map = 0;          // bound on unit 1 with programs
};

void part_draw(Renderer& r, const Part& p, bool reflections) {
  if (!p.model) return;
  GLfloat m[16];
  // The transform is the body's matrix if there is a body, else the part's own matrix, else none.
  // The detail position is the body's translation, else position, else the origin.
  const GLfloat* transform = p.matrix;
  float at[3] = {0, 0, 0};
  if (p.body) {
    body_matrix(p.body, m);
    transform = m;
    at[0] = m[12], at[1] = m[13], at[2] = m[14];
  } else if (p.position) {
    at[0] = p.position[0], at[1] = p.position[1], at[2] = p.position[2];
  }
  // Skinned parts have no transform because their bones are already in world coordinates, so they
  // draw at the current model-view without a push.
  if (transform) {
    glPushMatrix();
    glMultMatrixf(transform);
  }
  // The reflection call always takes a pose, so rigid parts hand it this default-built one.
  static const BonePose rigid;
  if (reflections)
    model_draw_reflections(r, p.model, at, p.pose ? *p.pose : rigid);
  else if (p.pose)
    model_draw_lit(r, p.model, at, *p.pose);
  else
    model_draw_static(r, p.model, at);
  if (transform) glPopMatrix();
}

// The camera of a first-person frame is the rider's eye: its place on the
// rider body. A camera far from the body (not his eyes) leaves the eye
// where the rider's view puts it when the first-person height is 0.
void first_person_eye(const Renderer& r, RiderPoseInput& in) {
  double d[3], local[3];
  // d is the camera relative to the rider body's origin; local is d turned into the body's axes.
  for (int i = 0; i < 3; ++i) d[i] = double(r.view.position[i]) - in.rider.position[i];
  for (int j = 0; j < 3; ++j)  // the transpose turns world into body
    local[j] = in.rider.rotation[j] * d[0] + in.rider.rotation[3 + j] * d[1] + in.rider.rotation[6 + j] * d[2];
  const double reach = 3;  // ft: the eye at any first-person height is closer
  // Written as a negated <= so that a NaN distance also leaves the eye alone. Example: a camera 1
  // ft from the rider body gives 1 <= 9 and sets the eye; one 10 ft away gives 100 > 9 and
  // returns.
  if (!(local[0] * local[0] + local[1] * local[1] + local[2] * local[2] <= reach * reach)) return;
  for (int i = 0; i < 3; ++i) in.eye[i] = local[i];
}

}  // namespace

void rider_pose_input(const BikeSim& bike, RiderPoseInput& in) {
  body_place(bike.body[BIKE_FRAME], in.frame);
  body_place(bike.body[BIKE_FORK_UPPER], in.fork_upper);
  body_place(bike.body[BIKE_RIDER], in.rider);
  in.crashed = bike.crash_counter > 0;
  in.foot_down = bike.controls.foot_down;
  // A lean of exactly 0 counts as side 1.
  in.dab_side = bike_body_lean_angle(bike.body[BIKE_FRAME]) > 0 ? 0 : 1;  // the side it leans to
  // The ground: where the wheels touch it, else well below the pegs.
  in.ground = in.frame.position[1] - 1e9;
  for (const WheelContact& w : bike.wheel)
    if (w.depth > 0) in.ground = std::max(in.ground, w.point.y);
  // A value still near the sentinel means no wheel touched, so the ground goes 2 below the frame.
  // Example: a frame at y 5 in the air gives ground 3.
  if (in.ground < in.frame.position[1] - 1e8) in.ground = in.frame.position[1] - 2;
  for (int f = 0; f < 2; ++f)
    for (int i = 0; i < 3; ++i) in.feet[f][i] = bike.feet[f].position[i];
}

BikeAssetLoader bike_drawing_loader(Renderer& r, BikeDrawing& d) {
  // The digit glyphs are cut again each time a loader is built, which happens on every slot
  // set-up.
  glyph_grid_cut(d.numbers, r.fonts[RENDER_FONT_NUMBERS], "0123456789");
  glyph_grid_cut(d.condensed, r.fonts[RENDER_FONT_NUMBERS_CONDENSED], "0123456789");
  // Must be set before any hook runs, because every hook reads the renderer through it.
  d.loading = &r;
  BikeAssetLoader L;
  L.context = &d;
  L.texture = [](void* c, const char* name) -> uint32_t { return texture_load(renderer_of(c), name); };
  L.map = [](void* c, const char* name) -> uint32_t {
    Renderer& r = renderer_of(c);
    // With no file system, or when the file is absent, the map is skipped without a load attempt,
    // so missing companions stay quiet.
    return r.vfs && vfs_exists(*r.vfs, name) ? texture_load(r, name) : 0;
  };
  L.model = [](void* c, const char* name) -> uint32_t { return model_load(renderer_of(c), name); };
  L.texture_text = [](void* c, uint32_t t) { return texture_text(renderer_of(c), t); };
  L.plate = [](void* c, const MipChain& chain, uint32_t previous) -> uint32_t {
    BikeDrawing& d = *static_cast<BikeDrawing*>(c);
    Renderer& r = *d.loading;
    // The previous plate is released first, so a renderer that is not ready leaves the slot with
    // no plate (0).
    texture_release(r, previous);
    if (!r.ready) return 0;
    GLuint name = texture_upload_clamped(r, chain);
    char title[32];
    // Names the texture by loading_slot, which bike_drawing_setup sets before bike_graphics_setup
    // calls this hook.
    snprintf(title, sizeof title, "#plate%d", d.loading_slot);
    return texture_adopt(r, name, title, chain.data.size());
  };
  // Specular maps are looked for only when options exist and shader programs are on.
  L.specular_maps = r.options && r.options->use_shaders;
  L.numbers = &d.numbers;
  L.condensed = &d.condensed;
  return L;
}

void bike_drawing_setup(Renderer& r, BikeDrawing& d, int slot, int catalogue_index, const char* number,
                        const char* gear, const char* helmet, const char* livery, const char* wheels) {
  // A slot outside 0..BIKE_DRAW_SLOTS-1 is ignored without touching the drawing.
  if (slot < 0 || slot >= BIKE_DRAW_SLOTS) return;
  BikeAssetLoader L = bike_drawing_loader(r, d);
  d.loading_slot = slot;
  bike_graphics_setup(d.slots[slot], L, catalogue_index, number, gear, helmet, livery, wheels);
}

BikeDrawHooks bike_drawing_hooks(BikeDrawing& d) {
  BikeDrawHooks h;
  h.context = &d;
  // A lambda with no captures converts to the plain function pointer. The slot is checked again
  // here, and the environment is read from the BikeDrawing at each draw.
  h.draw = [](void* c, Renderer& r, int slot, const BikeSim& bike, int mode, float alpha) {
    BikeDrawing& d = *static_cast<BikeDrawing*>(c);
    if (slot < 0 || slot >= BIKE_DRAW_SLOTS) return;
    bike_draw(r, d.slots[slot], bike, mode, alpha, d.environment);
  };
  return h;
}

void bike_draw(Renderer& r, const BikeGraphics& g, const BikeSim& bike, int mode, float alpha, uint32_t environment) {
  // Nothing is drawn for a slot that was never set up, for a bike without a model, or for one
  // without a frame body.
  if (!g.ready || !bike.model || !bike.body[BIKE_FRAME]) return;
  const BikeMaterial& livery = g.skins[BIKE_SKIN_LIVERY];
  const BikeMaterial& wheels = g.skins[BIKE_SKIN_WHEELS];
  const BikeMaterial& gear = g.skins[BIKE_SKIN_GEAR];
  const BikeMaterial& helmet = g.skins[BIKE_SKIN_HELMET];
  // Outside: not first person, rider shown. No-rider mode: first person with the rider hidden.
  // First-person mode: both.
  bool first_person = mode != BIKE_DRAW_OUTSIDE;
  bool riding = bike.crash_counter == 0;
  bool rider_shown = mode != BIKE_DRAW_FIRST_PERSON_NO_RIDER;

  RiderPose pose;
  BonePose bones;
  GLfloat head[16];
  float rider_at[3] = {0, 0, 0};
  // head, bones and rider_at are filled only here, and every part that uses them is added only in
  // modes that show the rider.
  if (rider_shown) {
    RiderPoseInput in;
    rider_pose_input(bike, in);
    in.first_person = first_person;
    if (first_person) first_person_eye(r, in);
    rider_pose(*bike.model, in, pose);
    bones = rider_pose_bones(pose);
    for (int i = 0; i < 3; ++i) {
      // Built like body_matrix: the row-major head rotation goes into a column-major GL matrix
      // placed at the head origin.
      for (int j = 0; j < 3; ++j) head[4 * j + i] = GLfloat(pose.head_rotation[3 * i + j]);
      head[12 + i] = GLfloat(pose.head_origin[i]);
      head[4 * i + 3] = 0;
      rider_at[i] = float(in.rider.position[i]);
    }
    head[15] = 1;
  }

  // Every part in drawing order with the material it wears.
  struct Drawn {
    Part part;
    const BikeMaterial* material;  // null: the number texture
  };
  // There is at most one entry per model part, and the two body models exclude each other, so n
  // stays within BIKE_MODEL_PARTS.
  Drawn parts[BIKE_MODEL_PARTS];
  int n = 0;
  auto add = [&](int model, dBodyID body, const BikeMaterial* m) {
    // Adds a rigid part on a body. A null material marks the number texture and gives no normal
    // map.
    parts[n++] = Drawn{Part{g.models[model], body, nullptr, nullptr, nullptr, m ? m->normal_map : 0}, m};
  };
  add(BIKE_MODEL_FRAME, bike.body[BIKE_FRAME], &livery);
  add(BIKE_MODEL_FORK_UPPER, bike.body[BIKE_FORK_UPPER], &livery);
  add(BIKE_MODEL_FORK_LOWER, bike.body[BIKE_FORK_LOWER], &livery);
  // From the eyes while riding, the swing-arm and rear wheel are left out; once crash_counter is
  // above 0 they are drawn again.
  if (!(first_person && riding)) add(BIKE_MODEL_SWINGARM, bike.body[BIKE_SWINGARM], &livery);
  add(BIKE_MODEL_FRONT_WHEEL, bike.body[BIKE_FRONT_WHEEL], &wheels);
  if (!(first_person && riding)) add(BIKE_MODEL_REAR_WHEEL, bike.body[BIKE_REAR_WHEEL], &wheels);
  if (rider_shown) {
    int body = mode == BIKE_DRAW_FIRST_PERSON ? BIKE_MODEL_BODY_FIRST_PERSON : BIKE_MODEL_BODY;
    parts[n++] = Drawn{Part{g.models[body], nullptr, nullptr, &bones, rider_at, gear.normal_map}, &gear};
  }
  if (mode == BIKE_DRAW_OUTSIDE)
    parts[n++] = Drawn{Part{g.models[BIKE_MODEL_HEAD], nullptr, head, nullptr, rider_at, helmet.normal_map}, &helmet};
  // The plates wear the number texture: the front one rides on the upper fork, the side ones on
  // the frame.
  add(BIKE_MODEL_FRONT_PLATE, bike.body[BIKE_FORK_UPPER], nullptr);
  add(BIKE_MODEL_SIDE_PLATES, bike.body[BIKE_FRAME], nullptr);
  // The rider plate follows the skinned bones and, like the helmet, is drawn only from outside.
  if (mode == BIKE_DRAW_OUTSIDE)
    parts[n++] = Drawn{Part{g.models[BIKE_MODEL_RIDER_PLATE], nullptr, nullptr, &bones, rider_at, 0}, nullptr};

  // Popped at the end, which restores the enables, blending, material and current colour changed
  // below.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glEnable(GL_LIGHTING);
  // alpha rides in the material colour, and GL_MODULATE multiplies it into the texel: alpha 0.5
  // over a texel alpha of 1 gives 0.5.
  const GLfloat material[4] = {1, 1, 1, alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // The lit pass: each material bound when it changes.
  const BikeMaterial* bound = nullptr;
  bool number_bound = false;
  for (int i = 0; i < n; ++i) {
    const Drawn& d = parts[i];
    // Parts whose model did not load are skipped and change no binding.
    if (!d.part.model) continue;
    // Consecutive parts with the same material share one bind: the frame, forks and swing-arm bind
    // the livery once, and the wheels bind once more.
    if (d.material && d.material != bound) {
      material_bind(r, d.material->texture, d.material->normal_map, d.material->specular_map);
      bound = d.material, number_bound = false;
    } else if (!d.material && !number_bound) {
      material_bind(r, g.number_texture, 0, 0);
      bound = nullptr, number_bound = true;
    }
    part_draw(r, d.part, false);
  }

  // The reflection layer: the environment image on every part that has
  // reflection meshes, in the material's alpha.
  bool any = false;
  // The reflection pass and its state changes happen only if at least one part has reflection
  // meshes.
  for (int i = 0; i < n; ++i) any = any || model_has_reflections(r, parts[i].part.model);
  if (any) {
    glDisable(GL_LIGHTING);
    // The reflection layer fades with the rider. It is reset to 1 afterwards so later models draw
    // it at full strength.
    r.models.reflection_alpha = alpha;
    for (int i = 0; i < n; ++i) {
      const Part& p = parts[i].part;
      if (!model_has_reflections(r, p.model)) continue;
      // Each reflective part binds the environment image with its own normal map. With shaders, it
      // selects the normal-mapped environment program when it has a normal map.
      material_bind(r, environment, p.normal_map, 0);
      if (r.options && r.options->use_shaders) shader_select(r, p.normal_map ? SHADER_NORM_ENV : SHADER_ENV);
      part_draw(r, p, true);
    }
    r.models.reflection_alpha = 1;
  }

  // Clears the bound textures and the shader before the pop, leaving the state the draw hook must
  // hand back.
  material_bind(r, 0, 0, 0);
  shader_select(r, SHADER_NONE);
  glPopAttrib();
}
