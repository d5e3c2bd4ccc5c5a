/*
 * Implements the hooks a track script calls into the running game. Each hook takes the opaque
 * context pointer, which is the ScriptGame handed to script_game_world. It reads or changes the
 * race, the track's scenery and terrain, the renderer or the audio. When that part is absent it
 * answers with 0, -1, false or an untouched output. Script statue and billboard numbers are
 * offsets from first_statue and first_plain_billboard. script_game_begin records the scenery's
 * counts, script_game_settle rebuilds the race's collision grid after a statue with a collision
 * shape moved, and script_game_end trims the scenery back to the recorded counts, clears script
 * sounds and settles.
 */
#include "script/script_game.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "audio/audio_system.h"
#include "bike/sim_tic.h"
#include "race/race_session.h"
#include "render/renderer.h"
#include "render/texture_cache.h"
#include "platform/messages.h"
#include "render/view_camera.h"
#include "track/track_load.h"

namespace {

// The context is always the ScriptGame stored as w.context by script_game_world, so the cast holds
// for every hook below.
ScriptGame& game_of(void* c) { return *static_cast<ScriptGame*>(c); }

// Null when there is no race, the slot is outside [0, SIM_SLOTS) or the slot holds no bike; rider
// and contacts rely on a non-null result before indexing entrants and riders with the same slot.
const BikeSim* bike_of(const ScriptGame& g, int slot) {
  if (!g.race || slot < 0 || slot >= SIM_SLOTS) return nullptr;
  return g.race->world.slots[size_t(slot)].bike.get();
}

// Scenery is only reachable once the track is loaded, so every scenery hook returns its failure
// value before that.
Scenery* scenery_of(ScriptGame& g) { return g.track && g.track->loaded ? &g.track->scenery : nullptr; }

// Script statue n is objects[first_statue + n]: with first_statue 4, n 2 gives objects[6]; a
// negative n or an index past the end gives null.
SceneryObject* statue(ScriptGame& g, int n) {
  Scenery* sc = scenery_of(g);
  if (!sc || n < 0) return nullptr;
  size_t i = size_t(sc->first_statue) + size_t(n);
  return i < sc->objects.size() ? &sc->objects[i] : nullptr;
}

// The same mapping for billboards, from first_plain_billboard.
Billboard* billboard(ScriptGame& g, int n) {
  Scenery* sc = scenery_of(g);
  if (!sc || n < 0) return nullptr;
  size_t i = size_t(sc->first_plain_billboard) + size_t(n);
  return i < sc->billboards.size() ? &sc->billboards[i] : nullptr;
}

bool drawing(const ScriptGame& g) { return g.render && g.render->ready; }

// With no loaded track the ground counts as height 0, so heights derived from it equal the
// absolute y.
float ground(const ScriptGame& g, double x, double z) {
  return g.track && g.track->loaded ? terrain_height(g.track->terrain, float(x), float(z)) : 0.0f;
}

// A name as given, or none ("" and "null").
bool given(const char* name) { return name && name[0] && strcmp(name, "null") != 0; }

// --- The race -------------------------------------------------------------------

int64_t tic(void* c) {
  ScriptGame& g = game_of(c);
  return g.race ? g.race->world.tic : 0;
}

// With no race the output is left as the caller filled it; lap lengths read 0 unless lap timing is
// on, and the time limit reads 0 without a clock.
void laps(void* c, ScriptLaps& out) {
  ScriptGame& g = game_of(c);
  if (!g.race) return;
  const LapRace& l = g.race->laps;
  out.first_lap = l.timing ? l.first_lap : 0;
  out.normal_lap = l.timing ? l.normal_lap : 0;
  out.finish_laps = l.finish_laps;
  out.start_tic = g.race->world.start_tic;
  out.time_limit = g.clock ? g.clock->time_limit : 0;
}

int running_count(void* c) {
  ScriptGame& g = game_of(c);
  return g.race ? g.race->laps.order_count : 0;
}

bool standing(void* c, int i, ScriptStanding& out) {
  ScriptGame& g = game_of(c);
  // Bounded by both order_count and LAPS_SLOTS, so the order array is not read past its size even
  // if the count exceeds it.
  if (!g.race || i < 0 || i >= g.race->laps.order_count || i >= LAPS_SLOTS) return false;
  const LapStanding& s = g.race->laps.order[i];
  out.slot = s.slot;
  out.gates = s.gates;
  out.tic = s.tic;
  return true;
}

bool rider(void* c, int slot, ScriptRider& out) {
  ScriptGame& g = game_of(c);
  const BikeSim* bike = bike_of(g, slot);
  if (!bike) return false;
  const RaceEntrant& who = g.race->control.entrants[slot];
  // The strings are copied into g.texts so the c_str pointers stay valid after returning; each
  // call overwrites them, so the script must copy one rider's texts before asking for the next.
  g.texts[0] = who.number, g.texts[1] = who.name, g.texts[2] = who.bike;
  out.number = g.texts[0].c_str();
  out.name = g.texts[1].c_str();
  out.bike = g.texts[2].c_str();
  const LapRace& l = g.race->laps;
  // A rider reads as down only while visible, crashed and not yet finished.
  out.down = !sim_hidden(g.race->world, slot) && bike_sim_crashed(*bike) && !l.riders[slot].finished;
  out.gates = laps_gate_counter(l, slot);
  const dReal* p = dBodyGetPosition(bike->body[BIKE_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike->body[BIKE_FRAME]);
  for (int k = 0; k < 3; ++k) out.position[k] = p[k], out.velocity[k] = v[k];
  return true;
}

int64_t crossing(void* c, int slot, int index) {
  ScriptGame& g = game_of(c);
  // With no race this is -1; otherwise the slot and index go unchecked to laps_crossing_tic.
  return g.race ? laps_crossing_tic(g.race->laps, slot, index) : -1;
}

int gate_entry(void* c, int sequence) {
  ScriptGame& g = game_of(c);
  // -1 unless lap timing is on and the sequence indexes an existing gate.
  if (!g.race || !g.race->laps.timing || sequence < 0 || size_t(sequence) >= g.race->laps.gates.size()) return -1;
  return g.race->laps.gates[size_t(sequence)].entry;
}

int player_slot(void* c) {
  ScriptGame& g = game_of(c);
  if (!g.race) return -1;
  const SimWorld& w = g.race->world;
  // Online the own slot is reported unless spectating; offline the first slot with a bike and
  // SIM_LOCAL kind wins, and -1 if there is none.
  if (w.connected) return w.spectating ? -1 : w.own_slot;
  for (int slot = 0; slot < SIM_SLOTS; ++slot)
    if (w.slots[size_t(slot)].bike && w.slots[size_t(slot)].kind == SIM_LOCAL) return slot;
  return -1;
}

bool contacts(void* c, int slot, ScriptContact out[2]) {
  ScriptGame& g = game_of(c);
  const BikeSim* bike = bike_of(g, slot);
  if (!bike) return false;
  // Each wheel's output is reset first, so a wheel off the ground (depth not above 0, NaN
  // included) reads as all zeros. Slip is the contact velocity minus its part along the normal: v
  // (1,2,0) with n (0,1,0) gives along 2 and slip (1,0,0).
  for (int k = 0; k < 2; ++k) {
    const WheelContact& w = bike->wheel[k];
    ScriptContact& o = out[k];
    o = ScriptContact();
    if (!(w.depth > 0)) continue;
    o.depth = w.depth;
    const double p[3] = {w.point.x, w.point.y, w.point.z};
    const double v[3] = {w.velocity.x, w.velocity.y, w.velocity.z};
    const double n[3] = {w.normal.x, w.normal.y, w.normal.z};
    double along = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    for (int j = 0; j < 3; ++j) {
      o.position[j] = p[j];
      o.velocity[j] = v[j];
      o.slip[j] = v[j] - along * n[j];
    }
  }
  return true;
}

// --- The ground and the view -------------------------------------------------------

double elevation(void* c, double x, double z) { return ground(game_of(c), x, z); }

int tile(void* c, double x, double z) {
  ScriptGame& g = game_of(c);
  // Tile 0 stands for no loaded track.
  return g.track && g.track->loaded ? terrain_tile_at(g.track->terrain, float(x), float(z)) : 0;
}

bool camera(void* c, ScriptCamera& out) {
  ScriptGame& g = game_of(c);
  // False while no camera is set.
  if (!g.camera) return false;
  for (int k = 0; k < 3; ++k) out.position[k] = g.camera->position[k];
  for (int k = 0; k < 9; ++k) out.rotation[k] = g.camera->rotation[k];
  return true;
}

// --- Statues -------------------------------------------------------------------------

int statue_add(void* c, double x, double height, double z, double angle, const char* model, const char* texture) {
  ScriptGame& g = game_of(c);
  Scenery* sc = scenery_of(g);
  if (!sc) return -1;
  int i = scenery_add_object(*sc, float(x), float(height), float(z), float(angle), given(model) ? model : "",
                             given(texture) ? texture : "", "");
  // The scenery's absolute index is turned back into a script number; a name that is not given is
  // passed as "".
  return i < 0 ? -1 : i - sc->first_statue;
}

// Whether any statue (from the first) or billboard uses a name.
bool statue_model_known(const Scenery& sc, const char* model) {
  // Only objects from first_statue on are compared, case-insensitively.
  for (size_t i = size_t(sc.first_statue); i < sc.objects.size(); ++i)
    if (!strcasecmp(sc.objects[i].model_name.c_str(), model)) return true;
  return false;
}

bool texture_known(const Scenery& sc, const char* texture) {
  // Every object, flaggers included, and every billboard name are compared, case-insensitively.
  for (const SceneryObject& o : sc.objects)
    if (!strcasecmp(o.texture_name.c_str(), texture)) return true;
  for (const Billboard& b : sc.billboards)
    if (!strcasecmp(b.name.c_str(), texture)) return true;
  return false;
}

int statue_find(void* c, const char* model, const char* texture, int start) {
  ScriptGame& g = game_of(c);
  Scenery* sc = scenery_of(g);
  if (!sc || start < 0) return -1;
  // A model no statue uses is not loaded: it matches any. A texture no
  // object uses names no loaded texture: nothing matches.
  bool by_model = given(model) && statue_model_known(*sc, model);
  // A texture known nowhere matches nothing, so the search ends before scanning.
  if (given(texture) && !texture_known(*sc, texture)) return -1;
  // The scan starts at script number start and returns the first match, so passing a found number
  // plus one continues the search.
  for (size_t i = size_t(sc->first_statue) + size_t(start); i < sc->objects.size(); ++i) {
    const SceneryObject& o = sc->objects[i];
    if (by_model && strcasecmp(o.model_name.c_str(), model)) continue;
    if (given(texture) && strcasecmp(o.texture_name.c_str(), texture)) continue;
    return int(i) - sc->first_statue;
  }
  return -1;
}

void statue_moved(ScriptGame& g, const SceneryObject& o) {
  // Only statues with a collision shape flag the grid for rebuilding; the rebuild waits for
  // script_game_settle.
  if (o.shape) g.collision_moved = true;
}

bool statue_move(void* c, int n, double x, double height, double z, double angle) {
  ScriptGame& g = game_of(c);
  SceneryObject* o = statue(g, n);
  if (!o) return false;
  o->x = float(x), o->height = float(height), o->z = float(z), o->angle = float(angle);
  // scenery_place_object takes the absolute index, recovered from the pointer's distance to the
  // start of objects.
  scenery_place_object(*scenery_of(g), int(o - scenery_of(g)->objects.data()));
  statue_moved(g, *o);
  return true;
}

bool statue_place(void* c, int n, const double p[3], const double r[9]) {
  ScriptGame& g = game_of(c);
  SceneryObject* o = statue(g, n);
  if (!o) return false;
  o->x = float(p[0]), o->y = float(p[1]), o->z = float(p[2]);
  // The height is kept relative to the ground under the new position, as statue_move sets it.
  o->height = o->y - ground(g, p[0], p[2]);
  for (int k = 0; k < 9; ++k) o->orientation[k] = float(r[k]);
  o->turn_distance = 0;  // placed by hand: never turned to face the viewer
  statue_moved(g, *o);
  return true;
}

bool statue_pose(void* c, int n, int bones, const float* pose) {
  ScriptGame& g = game_of(c);
  SceneryObject* o = statue(g, n);
  if (!o || bones < 1 || bones > SCRIPT_POSE_BONES_MAX) return false;
  // The bone count is fixed by the first pose; a later pose with a different count is refused and
  // changes nothing.
  if (o->pose_bones && o->pose_bones != bones) return false;
  o->pose_bones = bones;
  o->pose_centres.resize(3 * size_t(bones));
  o->pose_translations.resize(3 * size_t(bones));
  o->pose_rotations.resize(9 * size_t(bones));
  // Each bone takes SCRIPT_POSE_FLOATS floats: centre at 0, translation at 3 and a row-major
  // rotation at 6. The rotation is transposed, so row 0 column 1 (in[7]) lands at
  // pose_rotations[9b + 3].
  for (int b = 0; b < bones; ++b) {
    const float* in = pose + b * SCRIPT_POSE_FLOATS;
    for (int k = 0; k < 3; ++k) {
      o->pose_centres[size_t(3 * b + k)] = in[k];
      o->pose_translations[size_t(3 * b + k)] = in[3 + k];
    }
    // The script gives rows; the drawing takes columns.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) o->pose_rotations[size_t(9 * b + 3 * col + row)] = in[6 + 3 * row + col];
  }
  return true;
}

// --- Billboards --------------------------------------------------------------------------

int billboard_add(void* c, double x, double height, double z, double size, double aspect, const char* texture) {
  ScriptGame& g = game_of(c);
  Scenery* sc = scenery_of(g);
  if (!sc) return -1;
  int i = scenery_add_billboard(*sc, float(x), float(height), float(z), float(size), float(aspect),
                                given(texture) ? texture : "");
  // As with statues, the absolute index becomes a script number counted from
  // first_plain_billboard.
  return i < 0 ? -1 : i - sc->first_plain_billboard;
}

int billboard_find(void* c, const char* texture, int start) {
  ScriptGame& g = game_of(c);
  Scenery* sc = scenery_of(g);
  if (!sc || start < 0) return -1;
  uint8_t rgb[3];
  // The length returned by scenery_colour_prefix is skipped, so only the name after a colour
  // prefix is matched.
  if (texture) texture += scenery_colour_prefix(texture, rgb);
  if (given(texture) && !texture_known(*sc, texture)) return -1;
  // A texture that is not given matches the first billboard from start.
  for (size_t i = size_t(sc->first_plain_billboard) + size_t(start); i < sc->billboards.size(); ++i)
    if (!given(texture) || !strcasecmp(sc->billboards[i].name.c_str(), texture))
      return int(i) - sc->first_plain_billboard;
  return -1;
}

bool billboard_move(void* c, int n, double x, double height, double z) {
  ScriptGame& g = game_of(c);
  Billboard* b = billboard(g, n);
  if (!b) return false;
  b->x = float(x), b->z = float(z), b->height = float(height);
  // y follows the ground at the new x and z plus the given height.
  b->y = ground(g, x, z) + float(height);
  return true;
}

bool billboard_place(void* c, int n, const double p[3]) {
  ScriptGame& g = game_of(c);
  Billboard* b = billboard(g, n);
  if (!b) return false;
  b->x = float(p[0]), b->y = float(p[1]), b->z = float(p[2]);
  // Here y is absolute and height is derived from it, the reverse of billboard_move.
  b->height = b->y - ground(g, p[0], p[2]);
  return true;
}

bool billboard_size(void* c, int n, double size) {
  Billboard* b = billboard(game_of(c), n);
  if (!b) return false;
  b->size = float(size);
  return true;
}

bool billboard_colour(void* c, int n, const uint8_t rgba[4]) {
  Billboard* b = billboard(game_of(c), n);
  if (!b) return false;
  b->r = rgba[0], b->g = rgba[1], b->b = rgba[2], b->a = rgba[3];
  return true;
}

// --- Textures and custom frames -------------------------------------------------------------

uint32_t texture_load_hook(void* c, const char* name) {
  ScriptGame& g = game_of(c);
  // Texture id 0 when nothing is drawing.
  return drawing(g) ? texture_load(*g.render, name) : 0;
}

int frame_begin(void* c, uint32_t texture) {
  ScriptGame& g = game_of(c);
  return drawing(g) ? drawable_texture_clear(*g.render, texture) : 0;
}

int frame_paste(void* c, uint32_t texture, int frame, const float rect[6]) {
  ScriptGame& g = game_of(c);
  // Returns 0 without a ready renderer; otherwise the rect fields are passed to
  // drawable_texture_blit source corner first, then destination, then size.
  if (!drawing(g)) return 0;
  // rect: destination x, y; source corner a, b; size c, d.
  return drawable_texture_blit(*g.render, texture, frame, rect[2], rect[3], rect[0], rect[1], rect[4], rect[5]);
}

int frame_end(void* c, uint32_t texture) {
  ScriptGame& g = game_of(c);
  return drawing(g) ? drawable_texture_commit(*g.render, texture) : 0;
}

// --- Sounds -------------------------------------------------------------------------------------

int sound_add(void* c, const char* file) {
  ScriptGame& g = game_of(c);
  // Adding a sound needs both the audio system and the file system.
  return g.audio && g.vfs ? audio_script_add(*g.audio, *g.vfs, file) : 0;
}

int sound_start(void* c, int n) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_start(*g.audio, n) : 0;
}

int sound_stop(void* c, int n) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_stop(*g.audio, n) : 0;
}

int sound_loop(void* c, int n, bool loop) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_loop(*g.audio, n, loop) : 0;
}

int sound_rate(void* c, int n, double hz) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_rate(*g.audio, n, hz) : 0;
}

int sound_volume(void* c, int n, double v) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_volume(*g.audio, n, v) : 0;
}

int sound_position(void* c, int n, const double p[3]) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_position(*g.audio, n, p[0], p[1], p[2]) : 0;
}

int sound_velocity(void* c, int n, const double v[3]) {
  ScriptGame& g = game_of(c);
  return g.audio ? audio_script_velocity(*g.audio, n, v[0], v[1], v[2]) : 0;
}

// The text goes in as a %s argument, so percent signs in a script's message are printed as they
// are.
void message(void*, const char* text) { message_post("%s\n", text); }

}  // namespace

ScriptWorld script_game_world(ScriptGame& game) {
  // Every hook shares the one context, the address of game.
  ScriptWorld w;
  w.context = &game;
  w.tic = tic;
  w.laps = laps;
  w.running_count = running_count;
  w.standing = standing;
  w.rider = rider;
  w.crossing = crossing;
  w.gate_entry = gate_entry;
  w.player_slot = player_slot;
  w.contacts = contacts;
  w.elevation = elevation;
  w.tile = tile;
  w.camera = camera;
  w.statue_add = statue_add;
  w.statue_find = statue_find;
  w.statue_move = statue_move;
  w.statue_place = statue_place;
  w.statue_pose = statue_pose;
  w.billboard_add = billboard_add;
  w.billboard_find = billboard_find;
  w.billboard_move = billboard_move;
  w.billboard_place = billboard_place;
  w.billboard_size = billboard_size;
  w.billboard_colour = billboard_colour;
  w.texture_load = texture_load_hook;
  w.frame_begin = frame_begin;
  w.frame_paste = frame_paste;
  w.frame_end = frame_end;
  w.sound_add = sound_add;
  w.sound_start = sound_start;
  w.sound_stop = sound_stop;
  w.sound_loop = sound_loop;
  w.sound_rate = sound_rate;
  w.sound_volume = sound_volume;
  w.sound_position = sound_position;
  w.sound_velocity = sound_velocity;
  w.message = message;
  return w;
}

void script_game_begin(ScriptGame& g) {
  Scenery* sc = scenery_of(g);
  // A missing scenery records zero for both counts.
  g.objects_before = sc ? sc->objects.size() : 0;
  g.billboards_before = sc ? sc->billboards.size() : 0;
  g.collision_moved = false;
}

void script_game_settle(ScriptGame& g) {
  // However many statues moved, the grid is rebuilt at most once per settle, and only with a race.
  if (!g.collision_moved) return;
  g.collision_moved = false;
  if (g.race) sim_scenery_grid_build(g.race->world);
}

void script_game_end(ScriptGame& g) {
  Scenery* sc = scenery_of(g);
  if (sc) {
    // The scenery is trimmed only when it grew and the recorded count does not reach below the
    // first script statue: with objects_before 10, size 13 and first_statue 8, the three added
    // objects are removed.
    if (sc->objects.size() > g.objects_before && g.objects_before >= size_t(sc->first_statue))
      sc->objects.resize(g.objects_before);
    if (sc->billboards.size() > g.billboards_before && g.billboards_before >= size_t(sc->first_plain_billboard)) {
      sc->billboards.resize(g.billboards_before);
      // billboard_sort is kept at two entries per billboard.
      sc->billboard_sort.resize(2 * g.billboards_before);
    }
  }
  // The counts are recorded again, so a second end without a begin has nothing more to trim.
  g.objects_before = sc ? sc->objects.size() : 0;
  g.billboards_before = sc ? sc->billboards.size() : 0;
  if (g.audio) audio_script_clear(*g.audio);
  // Settling here carries any statue move not yet settled into the collision grid.
  script_game_settle(g);
}
