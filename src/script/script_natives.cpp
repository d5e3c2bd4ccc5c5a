// The native functions of `lr`. Each reads its arguments the same way:
// numbers default to 0 when missing or not numbers, integers are numbers
// truncated towards zero (outside the 32-bit range, or not a number, they
// become the smallest 32-bit integer, which nothing has), texts default to
// "", and arrays are read and filled element by element inside a protected
// call (an array's getters and setters are the script's code). Numbers that
// would reach the world (places, sizes, rates) must be finite, or the
// function changes nothing. Every native returns one number or text and
// throws nothing of its own.
//
// Frames of these functions hold nothing with a destructor: the engine may
// unwind through them (running out of memory while a result is pushed).
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/tic.h"
#include "script/script_internal.h"
#include "script/script_poses.h"

namespace {

// Lap limits, gate-drop and timing natives multiply tic counts by this to report seconds.
constexpr double SECONDS_PER_TIC = 1.0 / TICS_PER_SECOND;
constexpr double COORDINATE_MAX = 1e6;  // ft: places beyond are held here (they are stored as floats)

// --- Arguments ---------------------------------------------------------------

double number(duk_context* ctx, int i) { return duk_get_number_default(ctx, i, 0); }

// Reads the value as it is: duk_get_number_default does not coerce, so a string such as "5" reads
// as 0. The bounds lie one past the 32-bit range on each side, so every value that truncates into
// range is kept (2147483647.9 gives 2147483647, -3.7 gives -3). NaN fails both comparisons and
// infinities fall outside, so both give INT_MIN. Callers that test for a negative result therefore
// refuse these along with real negatives.
int integer(duk_context* ctx, int i) {
  double v = number(ctx, i);
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return int(std::trunc(v));
}

// No coercion here either: a number or object argument reads as "".
const char* text(duk_context* ctx, int i) { return duk_get_string_default(ctx, i, ""); }

// A finite number held within reach of a float.
bool coordinate(duk_context* ctx, int i, double& out) {
  double v = number(ctx, i);
  // A NaN or infinity returns false and leaves out untouched. Otherwise the value is clamped, so
  // 2e6 becomes 1e6 and -5e7 becomes -1e6.
  if (!std::isfinite(v)) return false;
  out = v < -COORDINATE_MAX ? -COORDINATE_MAX : (v > COORDINATE_MAX ? COORDINATE_MAX : v);
  return true;
}

// Stops at the first non-finite argument. Entries before it are already written, but every caller
// drops the whole array when this returns false.
bool coordinates(duk_context* ctx, int first, int count, double* out) {
  for (int k = 0; k < count; ++k)
    if (!coordinate(ctx, first + k, out[k])) return false;
  return true;
}

// A texture number as read_texture gave it: a whole number 1 .. 2^32 - 1.
uint32_t texture_number(duk_context* ctx, int i) {
  double v = number(ctx, i);
  // Zero, negatives, fractions, NaN (the comparisons fail) and values above 2^32 - 1 all give 0,
  // which callers treat as no texture. For example, 5.5 gives 0 and 7 gives 7.
  if (!(v >= 1 && v <= 4294967295.0) || v != std::floor(v)) return 0;
  return uint32_t(v);
}

bool valid_slot(int slot) { return slot >= 0 && slot < SCRIPT_SLOTS; }

// A name for the file system: "@" names without "..". "" (and "null")
// mean none where none is allowed.
bool optional_name(const char* name) { return !name[0] || !strcmp(name, "null") || script_name_ok(name); }

// A billboard image: an optional "#rrggbb#" colour, then a name.
bool billboard_name(const char* name) {
  // For "#ff8800#grass" the six hex digits and the closing '#' are checked, and then "grass" is
  // checked as a name. The loop stops at the terminator, because '\0' is not a hex digit. So a
  // short text such as "#ab" fails without being read past its end, and name[7] is read only after
  // six digits were found.
  if (name[0] == '#') {
    for (int k = 1; k <= 6; ++k)
      if (!isxdigit((unsigned char)name[k])) return false;
    if (name[7] != '#') return false;
    name += 8;
  }
  return optional_name(name);
}

// Carries the buffer through duk_safe_call's user pointer. write chooses whether values go into
// the array or come out of it.
struct ArrayIo {
  double* values;
  int count;
  bool write;
};

// A protected call sees its caller's whole stack: the array is on top.
duk_ret_t array_io(duk_context* ctx, void* udata) {
  ArrayIo& io = *static_cast<ArrayIo*>(udata);
  // An absolute index, taken once, because the pushes inside the loop would shift a relative index
  // such as -1.
  duk_idx_t array = duk_get_top(ctx) - 1;
  for (int k = 0; k < io.count; ++k) {
    if (io.write) {
      duk_push_number(ctx, io.values[k]);
      // Puts and pops the pushed value. A setter that throws unwinds to the protected call, not to
      // the native.
      duk_put_prop_index(ctx, array, duk_uarridx_t(k));
    } else {
      // Pushes the element (undefined when absent). It is read with a default of 0 and popped, so
      // each pass leaves the stack as it found it.
      duk_get_prop_index(ctx, array, duk_uarridx_t(k));
      io.values[k] = duk_get_number_default(ctx, -1, 0);
      duk_pop(ctx);
    }
  }
  // No result. The protected call still leaves one slot (undefined, or the error on failure) for
  // its caller to pop.
  return 0;
}

// Reads count numbers of the array at i (not numbers read as 0); false when
// it is not an object, its reading threw, or (finite) a number is not finite.
bool array_read(duk_context* ctx, int i, double* out, int count, bool finite = true) {
  // Strings and other primitives are refused outright, even when they have a length.
  if (!duk_is_object(ctx, i)) return false;
  ArrayIo io{out, count, false};
  duk_dup(ctx, i);
  // The duplicate is the one argument of the protected call. A getter that throws, or any engine
  // error while reading, makes this false and may leave out partly filled.
  bool ok = duk_safe_call(ctx, array_io, &io, 1, 1) == DUK_EXEC_SUCCESS;
  // Removes the one value the protected call left in place of its argument, so the native's own
  // argument indexes are unchanged.
  duk_pop(ctx);
  if (!ok) return false;
  // Checked after reading. Elements that are not numbers already read as 0, so ["a"] passes while
  // [1, NaN] fails.
  if (finite)
    for (int k = 0; k < count; ++k)
      if (!std::isfinite(out[k])) return false;
  return true;
}

bool array_read_floats(duk_context* ctx, int i, float* out, int count) {
  // Sized for the longest read, the 9 rotation numbers per bone of the largest pose. A longer
  // count is refused before anything is read.
  double v[9 * SCRIPT_POSE_BONES_MAX];
  if (count > int(sizeof v / sizeof v[0]) || !array_read(ctx, i, v, count)) return false;
  // Each number is clamped like a coordinate before it is narrowed, so no float becomes infinite.
  for (int k = 0; k < count; ++k) out[k] = float(v[k] < -COORDINATE_MAX ? -COORDINATE_MAX : (v[k] > COORDINATE_MAX ? COORDINATE_MAX : v[k]));
  return true;
}

// Fills the array at i (nothing when it is not an object; what its setters
// throw is dropped).
void array_write(duk_context* ctx, int i, const double* values, int count) {
  // Same protected pattern as array_read, but the outcome is ignored. A partial write stays in the
  // script's array.
  if (!duk_is_object(ctx, i)) return;
  ArrayIo io{const_cast<double*>(values), count, true};
  duk_dup(ctx, i);
  duk_safe_call(ctx, array_io, &io, 1, 1);
  duk_pop(ctx);
}

// --- Results -------------------------------------------------------------------

duk_ret_t give(duk_context* ctx, double value) {
  // The pushed value is the native's single result; returning 1 tells the engine to take the top
  // of the stack.
  duk_push_number(ctx, value);
  return 1;
}

duk_ret_t give_text(duk_context* ctx, const char* value) {
  // A null text from a hook reaches the script as "".
  duk_push_string(ctx, value ? value : "");
  return 1;
}

ScriptWorld& world(duk_context* ctx) { return script_host_of(ctx).world; }

// The slot is checked before the hook is called, and a missing hook counts as no rider. Callers
// fall back to their own defaults on false rather than reading out.
bool rider(duk_context* ctx, int slot, ScriptRider& out) {
  ScriptWorld& w = world(ctx);
  return valid_slot(slot) && w.rider && w.rider(w.context, slot, out);
}

ScriptLaps laps(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  ScriptLaps l;
  // Without a laps hook the default-constructed ScriptLaps is returned.
  if (w.laps) w.laps(w.context, l);
  return l;
}

int64_t now_tic(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  // Without a tic hook every call sees tic 0.
  return w.tic ? w.tic(w.context) : 0;
}

// Both wheels of a slot, read at most once a tic.
const ScriptContact* contacts(duk_context* ctx, int slot) {
  if (!valid_slot(slot)) return nullptr;
  ScriptHost& h = script_host_of(ctx);
  ScriptHost::ContactCache& c = h.contacts[slot];
  int64_t tic = now_tic(ctx);
  // The first contact native called in a tic calls the hook once; the other contact natives in
  // that tic reuse the result. Both wheels are cleared first and valid is cached too, so a failed
  // read is not retried until the tic changes.
  if (c.tic != tic) {
    c.tic = tic;
    c.wheel[0] = c.wheel[1] = ScriptContact();
    c.valid = h.world.contacts && h.world.contacts(h.world.context, slot, c.wheel);
  }
  return c.valid ? c.wheel : nullptr;
}

// --- Messages and textures -----------------------------------------------------

duk_ret_t n_message(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  char line[1024];
  // The text goes through "%s" so it is never used as a format. It is cut to 1023 bytes.
  snprintf(line, sizeof line, "%s", text(ctx, 0));
  if (w.message) w.message(w.context, line);
  return give(ctx, 0);
}

duk_ret_t n_broadcast_script_message(duk_context* ctx) {
  ScriptHost& h = script_host_of(ctx);
  char line[SCRIPT_BROADCAST_MAX + 1];
  // The buffer holds SCRIPT_BROADCAST_MAX bytes plus the terminator. A 200-byte text sends its
  // first 128 bytes, and nothing is sent while the hook is cleared.
  snprintf(line, sizeof line, "%s", text(ctx, 0));
  if (h.broadcast) h.broadcast(h.broadcast_context, line);
  return give(ctx, 0);
}

duk_ret_t n_read_texture(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  const char* name = text(ctx, 0);
  // The name must pass script_name_ok before the hook sees it. The hook's number is returned as it
  // is, and 0 is given on refusal.
  if (!script_name_ok(name) || !w.texture_load) return give(ctx, 0);
  return give(ctx, w.texture_load(w.context, name));
}

duk_ret_t n_begin_custom_frame(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  uint32_t t = texture_number(ctx, 0);
  // The hook is called only with a texture number that texture_number accepted.
  return give(ctx, t && w.frame_begin ? w.frame_begin(w.context, t) : 0);
}

duk_ret_t n_end_custom_frame(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  uint32_t t = texture_number(ctx, 0);
  return give(ctx, t && w.frame_end ? w.frame_end(w.context, t) : 0);
}

duk_ret_t n_paste_custom_frame(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  uint32_t t = texture_number(ctx, 0);
  // A frame that is negative, or INT_MIN from a bad argument, is refused below.
  int frame = integer(ctx, 1);
  float rect[6];
  for (int k = 0; k < 6; ++k) {
    double v = number(ctx, 2 + k);
    // All six rectangle numbers are checked before the texture or frame, so any non-finite one
    // returns 0.
    if (!std::isfinite(v)) return give(ctx, 0);
    rect[k] = float(v < -64 ? -64 : (v > 64 ? 64 : v));  // fractions of the frame; the paste clips
  }
  if (!t || frame < 0 || !w.frame_paste) return give(ctx, 0);
  return give(ctx, w.frame_paste(w.context, t, frame, rect));
}

// --- The race ---------------------------------------------------------------------

duk_ret_t n_get_max_slots(duk_context* ctx) { return give(ctx, SCRIPT_SLOTS); }

duk_ret_t n_get_running_count(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  return give(ctx, w.running_count ? w.running_count(w.context) : 0);
}

bool standing(duk_context* ctx, ScriptStanding& out) {
  ScriptWorld& w = world(ctx);
  int i = integer(ctx, 0);
  // The argument is a place in the running order, not a slot. The same bound is used, and INT_MIN
  // is refused as a negative.
  return i >= 0 && i < SCRIPT_SLOTS && w.standing && w.standing(w.context, i, out);
}

duk_ret_t n_get_running_order_slot(duk_context* ctx) {
  ScriptStanding s;
  // Slot, gate count and time default to 0 when the place is out of range or the hook refuses.
  return give(ctx, standing(ctx, s) ? s.slot : 0);
}

duk_ret_t n_get_running_order_position(duk_context* ctx) {
  ScriptStanding s;
  return give(ctx, standing(ctx, s) ? s.gates : 0);
}

duk_ret_t n_get_running_order_time(duk_context* ctx) {
  ScriptStanding s;
  return give(ctx, standing(ctx, s) ? double(s.tic) : 0);
}

duk_ret_t n_get_rider_down(duk_context* ctx) {
  ScriptRider r;
  return give(ctx, rider(ctx, integer(ctx, 0), r) && r.down ? 1 : 0);
}

duk_ret_t n_get_seconds_per_tic(duk_context* ctx) { return give(ctx, SECONDS_PER_TIC); }
duk_ret_t n_get_first_lap_length(duk_context* ctx) { return give(ctx, laps(ctx).first_lap); }
duk_ret_t n_get_normal_lap_length(duk_context* ctx) { return give(ctx, laps(ctx).normal_lap); }
duk_ret_t n_get_finish_laps(duk_context* ctx) { return give(ctx, laps(ctx).finish_laps); }
// The time limit is held in tics and converted to seconds here.
duk_ret_t n_get_finish_time(duk_context* ctx) { return give(ctx, double(laps(ctx).time_limit) * SECONDS_PER_TIC); }

duk_ret_t n_get_gate_drop_time(duk_context* ctx) {
  int64_t start = laps(ctx).start_tic;
  // Until the start tic is reached the result is -1. With start_tic 300, tic 299 gives -1, and
  // from tic 300 on the result is 300 × SECONDS_PER_TIC.
  return give(ctx, now_tic(ctx) < start ? -1.0 : double(start) * SECONDS_PER_TIC);
}

duk_ret_t n_get_timing_position(duk_context* ctx) {
  ScriptRider r;
  // The rider's gates count, or -1 when the slot holds no rider.
  return give(ctx, rider(ctx, integer(ctx, 0), r) ? r.gates : -1);
}

duk_ret_t n_get_timing(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  ScriptRider r;
  int slot = integer(ctx, 0), index = integer(ctx, 1);
  if (!rider(ctx, slot, r)) return give(ctx, -1);
  // The crossing tic comes from the hook only for a non-negative index, and it is then scaled to
  // seconds.
  int64_t tic = index >= 0 && w.crossing ? w.crossing(w.context, slot, index) : -1;
  return give(ctx, double(tic < 0 ? -1 : tic) * SECONDS_PER_TIC);
}

duk_ret_t n_gate_from_timing_position(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  ScriptLaps l = laps(ctx);
  int index = integer(ctx, 0);
  // Negative lengths, or an index that is negative or INT_MIN, give -1.
  if (index < 0 || l.first_lap < 0 || l.normal_lap < 0) return give(ctx, -1);
  int64_t sequence = index;
  // Indexes inside the first lap pass through unchanged. Later ones wrap over the normal lap: with
  // first_lap 10 and normal_lap 8, index 9 stays 9 and index 25 becomes 10 + (15 % 8) = 17.
  if (index >= l.first_lap) {
    if (l.normal_lap == 0) return give(ctx, -1);  // no laps: nothing past the first
    sequence = l.first_lap + (int64_t(index) - l.first_lap) % l.normal_lap;
  }
  int entry = w.gate_entry ? w.gate_entry(w.context, int(sequence)) : -1;
  if (entry < 0) return give(ctx, -1);
  return give(ctx, entry > 99999 ? entry - 100000 : entry);
}

duk_ret_t n_get_rider_number(duk_context* ctx) {
  ScriptRider r;
  // Texts default to "" when the slot holds no rider.
  return give_text(ctx, rider(ctx, integer(ctx, 0), r) ? r.number : "");
}

duk_ret_t n_get_rider_name(duk_context* ctx) {
  ScriptRider r;
  return give_text(ctx, rider(ctx, integer(ctx, 0), r) ? r.name : "");
}

duk_ret_t n_get_bike_model(duk_context* ctx) {
  ScriptRider r;
  return give_text(ctx, rider(ctx, integer(ctx, 0), r) ? r.bike : "");
}

duk_ret_t n_get_player_slot(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  // -1 means no player slot is known.
  return give(ctx, w.player_slot ? w.player_slot(w.context) : -1);
}

// Writes the three components into the array at argument 1. When the slot holds no rider it writes
// zeros, so the script's array never keeps stale numbers, and the result is 0.
duk_ret_t rider_vector(duk_context* ctx, bool velocity) {
  ScriptRider r;
  bool ok = rider(ctx, integer(ctx, 0), r);
  const double zero[3] = {0, 0, 0};
  array_write(ctx, 1, ok ? (velocity ? r.velocity : r.position) : zero, 3);
  return give(ctx, ok ? 1 : 0);
}

duk_ret_t n_get_position_(duk_context* ctx) { return rider_vector(ctx, false); }
duk_ret_t n_get_velocity_(duk_context* ctx) { return rider_vector(ctx, true); }

// --- The ground and the view -------------------------------------------------------

duk_ret_t n_get_elevation(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  double x, z;
  // Both coordinates must be finite; otherwise, or without a hook, the elevation is 0.
  if (!coordinate(ctx, 0, x) || !coordinate(ctx, 1, z) || !w.elevation) return give(ctx, 0);
  return give(ctx, w.elevation(w.context, x, z));
}

duk_ret_t n_get_tile_number(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  // Starting at 0 means a non-finite coordinate, which coordinate leaves untouched, is read as 0.
  double x = 0, z = 0;
  coordinate(ctx, 0, x);  // not a number: 0, and the map clamps the rest
  coordinate(ctx, 1, z);
  return give(ctx, w.tile ? w.tile(w.context, x, z) : 0);
}

duk_ret_t n_get_camera_location(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  ScriptCamera c;
  // Without a hook the default ScriptCamera is written, and the result is still 1.
  if (w.camera) w.camera(w.context, c);
  array_write(ctx, 0, c.position, 3);
  array_write(ctx, 1, c.rotation, 9);
  return give(ctx, 1);
}

// Wheel contacts: wheel 0 front, 1 rear; what 0 depth, 1 position, 2 slip, 3 velocity.
duk_ret_t contact(duk_context* ctx, int wheel, int what) {
  const ScriptContact* c = contacts(ctx, integer(ctx, 0));
  // A wheel counts as touching only with positive depth. Otherwise the depth is 0, a zero vector
  // is written and the result is 0. A what other than 1 or 2 selects velocity.
  bool touching = c && c[wheel].depth > 0;
  if (what == 0) return give(ctx, touching ? c[wheel].depth : 0);
  const double zero[3] = {0, 0, 0};
  const double* v = !touching ? zero : (what == 1 ? c[wheel].position : (what == 2 ? c[wheel].slip : c[wheel].velocity));
  array_write(ctx, 1, v, 3);
  return give(ctx, touching ? 1 : 0);
}

// These eight natives share the per-tic cache in contacts, so reading all of them for one slot
// calls the world's hook once.
duk_ret_t n_get_front_contact_depth(duk_context* ctx) { return contact(ctx, 0, 0); }
duk_ret_t n_get_front_contact_position(duk_context* ctx) { return contact(ctx, 0, 1); }
duk_ret_t n_get_front_contact_slip(duk_context* ctx) { return contact(ctx, 0, 2); }
duk_ret_t n_get_front_contact_velocity(duk_context* ctx) { return contact(ctx, 0, 3); }
duk_ret_t n_get_rear_contact_depth(duk_context* ctx) { return contact(ctx, 1, 0); }
duk_ret_t n_get_rear_contact_position(duk_context* ctx) { return contact(ctx, 1, 1); }
duk_ret_t n_get_rear_contact_slip(duk_context* ctx) { return contact(ctx, 1, 2); }
duk_ret_t n_get_rear_contact_velocity(duk_context* ctx) { return contact(ctx, 1, 3); }

// --- Statues and pose sequences --------------------------------------------------------

duk_ret_t pose(duk_context* ctx, int statue, int bones, const float* floats) {
  ScriptWorld& w = world(ctx);
  // Returns 1 only when a hook exists and accepts the pose.
  return give(ctx, w.statue_pose && w.statue_pose(w.context, statue, bones, floats) ? 1 : 0);
}

duk_ret_t n_pose_statue(duk_context* ctx) {
  // Bones must lie in 1 .. SCRIPT_POSE_BONES_MAX, which keeps every read and copy below inside the
  // fixed buffers.
  int statue = integer(ctx, 0), bones = integer(ctx, 1);
  if (statue < 0 || bones < 1 || bones > SCRIPT_POSE_BONES_MAX) return give(ctx, 0);
  float centres[3 * SCRIPT_POSE_BONES_MAX], rest[3 * SCRIPT_POSE_BONES_MAX], rotations[9 * SCRIPT_POSE_BONES_MAX];
  // The arguments are centres (2), rest (3) and rotations (4), read as 3, 3 and 9 floats per bone.
  // Any failed read returns 0 before the world is touched.
  if (!array_read_floats(ctx, 2, centres, 3 * bones) || !array_read_floats(ctx, 3, rest, 3 * bones) ||
      !array_read_floats(ctx, 4, rotations, 9 * bones))
    return give(ctx, 0);
  float floats[SCRIPT_POSE_FLOATS * SCRIPT_POSE_BONES_MAX];
  // The arrays are interleaved per bone as rest, then centre, then rotation: bone 1 fills
  // floats[SCRIPT_POSE_FLOATS + 0 .. + 14]. This order differs from the argument order.
  for (int b = 0; b < bones; ++b) {
    float* o = floats + b * SCRIPT_POSE_FLOATS;
    memcpy(o, rest + 3 * b, 3 * sizeof(float));
    memcpy(o + 3, centres + 3 * b, 3 * sizeof(float));
    memcpy(o + 6, rotations + 9 * b, 9 * sizeof(float));
  }
  return pose(ctx, statue, bones, floats);
}

duk_ret_t n_create_pose_sequence(duk_context* ctx) {
  // Both integers go to script_sequence_create as they are; its result is returned.
  return give(ctx, script_sequence_create(script_host_of(ctx), integer(ctx, 0), integer(ctx, 1)));
}

duk_ret_t n_set_pose_sequence_rest(duk_context* ctx) {
  float centre[3];
  // The centre comes from argument 2, and the sequence and bone from arguments 0 and 1.
  if (!array_read_floats(ctx, 2, centre, 3)) return give(ctx, 0);
  return give(ctx, script_sequence_set_rest(script_host_of(ctx), integer(ctx, 0), integer(ctx, 1), centre) ? 1 : 0);
}

duk_ret_t n_set_pose_sequence_frame(duk_context* ctx) {
  float centre[3], rotation[9];
  // The centre and rotation are read before the three integers. A bad array returns 0 without
  // calling script_sequence_set_frame.
  if (!array_read_floats(ctx, 3, centre, 3) || !array_read_floats(ctx, 4, rotation, 9)) return give(ctx, 0);
  bool ok = script_sequence_set_frame(script_host_of(ctx), integer(ctx, 0), integer(ctx, 1), integer(ctx, 2),
                                      centre, rotation);
  return give(ctx, ok ? 1 : 0);
}

duk_ret_t n_pose_statue_from_sequence(duk_context* ctx) {
  int statue = integer(ctx, 0);
  float floats[SCRIPT_POSE_FLOATS * SCRIPT_POSE_BONES_MAX];
  // A negative statue skips the sequence lookup. The third argument goes on as a plain number, and
  // a result below 1 means nothing was posed.
  int bones = statue < 0 ? 0 : script_sequence_pose(script_host_of(ctx), integer(ctx, 1), number(ctx, 2), floats);
  if (bones < 1) return give(ctx, 0);
  return pose(ctx, statue, bones, floats);
}

duk_ret_t n_move_statue(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int statue = integer(ctx, 0);
  double v[4];
  // The four numbers must all be finite and are clamped; the statue must be non-negative.
  if (statue < 0 || !coordinates(ctx, 1, 4, v) || !w.statue_move) return give(ctx, 0);
  return give(ctx, w.statue_move(w.context, statue, v[0], v[1], v[2], v[3]) ? 1 : 0);
}

duk_ret_t n_move_statue_absolute(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int statue = integer(ctx, 0);
  double p[3], rotation[9];
  if (statue < 0 || !coordinates(ctx, 1, 3, p) || !array_read(ctx, 4, rotation, 9) || !w.statue_place)
    return give(ctx, 0);
  // The rotation was already required to be finite and is clamped like a coordinate.
  for (double& r : rotation) r = r < -COORDINATE_MAX ? -COORDINATE_MAX : (r > COORDINATE_MAX ? COORDINATE_MAX : r);
  return give(ctx, w.statue_place(w.context, statue, p, rotation) ? 1 : 0);
}

duk_ret_t n_find_statue(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  const char *model = text(ctx, 0), *texture = text(ctx, 1);
  int start = integer(ctx, 2);
  // Negative starts are searched from 0, but INT_MIN (NaN, infinity or out of range) gives -1
  // rather than a search from the beginning.
  if (!optional_name(model) || !optional_name(texture) || start == INT_MIN || !w.statue_find) return give(ctx, -1);
  return give(ctx, w.statue_find(w.context, model, texture, start < 0 ? 0 : start));
}

duk_ret_t n_add_statue(duk_context* ctx) {
  // Statues can be added only while the script is loading; afterwards this returns -1. Arguments 0
  // .. 3 are numbers, 4 the model and 5 the texture.
  ScriptHost& h = script_host_of(ctx);
  const char *model = text(ctx, 4), *texture = text(ctx, 5);
  double v[4];
  if (!h.loading || !coordinates(ctx, 0, 4, v) || !optional_name(model) || !optional_name(texture) ||
      !h.world.statue_add)
    return give(ctx, -1);
  return give(ctx, h.world.statue_add(h.world.context, v[0], v[1], v[2], v[3], model, texture));
}

// --- Billboards ----------------------------------------------------------------------------

duk_ret_t n_move_billboard(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int b = integer(ctx, 0);
  double v[3];
  // A negative billboard, a non-finite number or a missing hook gives 0.
  if (b < 0 || !coordinates(ctx, 1, 3, v) || !w.billboard_move) return give(ctx, 0);
  return give(ctx, w.billboard_move(w.context, b, v[0], v[1], v[2]) ? 1 : 0);
}

duk_ret_t n_move_billboard_absolute(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int b = integer(ctx, 0);
  double v[3];
  if (b < 0 || !coordinates(ctx, 1, 3, v) || !w.billboard_place) return give(ctx, 0);
  return give(ctx, w.billboard_place(w.context, b, v) ? 1 : 0);
}

duk_ret_t n_size_billboard(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int b = integer(ctx, 0);
  double size;
  // The size is clamped like a coordinate but otherwise unchecked.
  if (b < 0 || !coordinate(ctx, 1, size) || !w.billboard_size) return give(ctx, 0);
  return give(ctx, w.billboard_size(w.context, b, size) ? 1 : 0);
}

duk_ret_t n_color_billboard(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  int b = integer(ctx, 0);
  uint8_t rgba[4];
  for (int k = 0; k < 4; ++k) {
    double v = number(ctx, 1 + k);
    v = v > 0 ? (v < 1 ? v : 1) : 0;  // not a number: 0
    // Each component is clamped to 0 .. 1 and rounded to a byte: 0.5 gives lround(127.5) = 128,
    // and 3 gives 255.
    rgba[k] = uint8_t(std::lround(v * 255));
  }
  if (b < 0 || !w.billboard_colour) return give(ctx, 0);
  return give(ctx, w.billboard_colour(w.context, b, rgba) ? 1 : 0);
}

duk_ret_t n_find_billboard(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  const char* texture = text(ctx, 0);
  int start = integer(ctx, 1);
  // Works like find_statue, but the texture may carry a "#rrggbb#" colour.
  if (!billboard_name(texture) || start == INT_MIN || !w.billboard_find) return give(ctx, -1);
  return give(ctx, w.billboard_find(w.context, texture, start < 0 ? 0 : start));
}

duk_ret_t n_add_billboard(duk_context* ctx) {
  ScriptHost& h = script_host_of(ctx);
  const char* texture = text(ctx, 5);
  double v[5];
  // Only while loading. Five finite numbers from arguments 0 .. 4 and the texture from argument 5
  // are needed.
  if (!h.loading || !coordinates(ctx, 0, 5, v) || !billboard_name(texture) || !h.world.billboard_add)
    return give(ctx, -1);
  return give(ctx, h.world.billboard_add(h.world.context, v[0], v[1], v[2], v[3], v[4], texture));
}

// --- Sounds ------------------------------------------------------------------------------------

duk_ret_t n_add_sound(duk_context* ctx) {
  ScriptWorld& w = world(ctx);
  const char* file = text(ctx, 0);
  // The file must pass script_name_ok; an empty name is refused here.
  if (!script_name_ok(file) || !w.sound_add) return give(ctx, 0);
  return give(ctx, w.sound_add(w.context, file));
}

duk_ret_t sound_op(duk_context* ctx, int (*op)(void*, int)) {
  ScriptWorld& w = world(ctx);
  // The hook is read by the caller and may be null. The integer is passed on unchecked, INT_MIN
  // included.
  return give(ctx, op ? op(w.context, integer(ctx, 0)) : 0);
}

duk_ret_t n_start_sound(duk_context* ctx) { return sound_op(ctx, world(ctx).sound_start); }
duk_ret_t n_stop_sound(duk_context* ctx) { return sound_op(ctx, world(ctx).sound_stop); }

duk_ret_t n_set_sound_loop(duk_context* ctx) {
  // A boolean argument is taken as it is. Any other value reads through number, so a string reads
  // as 0 and means no loop.
  ScriptWorld& w = world(ctx);
  // A flag: a number other than 0, or true.
  bool loop = duk_is_boolean(ctx, 1) ? duk_get_boolean(ctx, 1) != 0 : (number(ctx, 1) != 0 && !std::isnan(number(ctx, 1)));
  return give(ctx, w.sound_loop ? w.sound_loop(w.context, integer(ctx, 0), loop) : 0);
}

duk_ret_t sound_value(duk_context* ctx, int (*op)(void*, int, double), double high) {
  ScriptWorld& w = world(ctx);
  double v = number(ctx, 1);
  if (!std::isfinite(v) || !op) return give(ctx, 0);
  // A non-finite value gives 0. Otherwise it is clamped to 0 .. high: -3 becomes 0 and 2e7 becomes
  // 1e6.
  return give(ctx, op(w.context, integer(ctx, 0), v < 0 ? 0 : (v > high ? high : v)));
}

duk_ret_t n_set_sound_freq(duk_context* ctx) { return sound_value(ctx, world(ctx).sound_rate, 1e6); }
duk_ret_t n_set_sound_vol(duk_context* ctx) { return sound_value(ctx, world(ctx).sound_volume, 1e6); }

duk_ret_t sound_vector(duk_context* ctx, int (*op)(void*, int, const double*)) {
  ScriptWorld& w = world(ctx);
  double v[3];
  // The three numbers are arguments 1 .. 3 and must all be finite.
  if (!coordinates(ctx, 1, 3, v) || !op) return give(ctx, 0);
  return give(ctx, op(w.context, integer(ctx, 0), v));
}

duk_ret_t n_set_sound_pos(duk_context* ctx) { return sound_vector(ctx, world(ctx).sound_position); }
duk_ret_t n_set_sound_vel(duk_context* ctx) { return sound_vector(ctx, world(ctx).sound_velocity); }

// --- The table -----------------------------------------------------------------------------------

struct Native {
  const char* name;
  duk_c_function fn;
  // The fixed argument count: the engine pads missing arguments with undefined and drops extra
  // ones, so every fixed index a native reads exists.
  int arguments;
};

// Each name becomes one property of the object being filled, and the script calls the functions by
// these names.
const Native natives[] = {
    {"message", n_message, 1},
    {"broadcast_script_message", n_broadcast_script_message, 1},
    {"read_texture", n_read_texture, 1},
    {"begin_custom_frame", n_begin_custom_frame, 1},
    {"end_custom_frame", n_end_custom_frame, 1},
    {"paste_custom_frame", n_paste_custom_frame, 8},
    {"get_max_slots", n_get_max_slots, 0},
    {"get_running_count", n_get_running_count, 0},
    {"get_running_order_slot", n_get_running_order_slot, 1},
    {"get_running_order_position", n_get_running_order_position, 1},
    {"get_running_order_time", n_get_running_order_time, 1},
    {"get_rider_down", n_get_rider_down, 1},
    {"get_seconds_per_tic", n_get_seconds_per_tic, 0},
    {"get_first_lap_length", n_get_first_lap_length, 0},
    {"get_normal_lap_length", n_get_normal_lap_length, 0},
    {"get_timing_position", n_get_timing_position, 1},
    {"get_timing", n_get_timing, 2},
    {"gate_from_timing_position", n_gate_from_timing_position, 1},
    {"get_rider_number", n_get_rider_number, 1},
    {"get_rider_name", n_get_rider_name, 1},
    {"get_bike_model", n_get_bike_model, 1},
    {"get_elevation", n_get_elevation, 2},
    {"get_tile_number", n_get_tile_number, 2},
    {"get_position_", n_get_position_, 2},
    {"get_velocity_", n_get_velocity_, 2},
    {"get_finish_laps", n_get_finish_laps, 0},
    {"get_finish_time", n_get_finish_time, 0},
    {"get_gate_drop_time", n_get_gate_drop_time, 0},
    {"get_player_slot", n_get_player_slot, 0},
    {"pose_statue", n_pose_statue, 5},
    {"create_pose_sequence", n_create_pose_sequence, 2},
    {"set_pose_sequence_rest", n_set_pose_sequence_rest, 3},
    {"set_pose_sequence_frame", n_set_pose_sequence_frame, 5},
    {"pose_statue_from_sequence", n_pose_statue_from_sequence, 3},
    {"move_statue", n_move_statue, 5},
    {"move_statue_absolute", n_move_statue_absolute, 5},
    {"move_billboard", n_move_billboard, 4},
    {"move_billboard_absolute", n_move_billboard_absolute, 4},
    {"size_billboard", n_size_billboard, 2},
    {"color_billboard", n_color_billboard, 5},
    {"add_sound", n_add_sound, 1},
    {"start_sound", n_start_sound, 1},
    {"stop_sound", n_stop_sound, 1},
    {"set_sound_loop", n_set_sound_loop, 2},
    {"set_sound_freq", n_set_sound_freq, 2},
    {"set_sound_vol", n_set_sound_vol, 2},
    {"set_sound_pos", n_set_sound_pos, 4},
    {"set_sound_vel", n_set_sound_vel, 4},
    {"get_camera_location", n_get_camera_location, 2},
    {"get_front_contact_depth", n_get_front_contact_depth, 1},
    {"get_front_contact_position", n_get_front_contact_position, 2},
    {"get_front_contact_slip", n_get_front_contact_slip, 2},
    {"get_front_contact_velocity", n_get_front_contact_velocity, 2},
    {"get_rear_contact_depth", n_get_rear_contact_depth, 1},
    {"get_rear_contact_position", n_get_rear_contact_position, 2},
    {"get_rear_contact_slip", n_get_rear_contact_slip, 2},
    {"get_rear_contact_velocity", n_get_rear_contact_velocity, 2},
    {"find_statue", n_find_statue, 3},
    {"add_statue", n_add_statue, 7},
    {"find_billboard", n_find_billboard, 2},
    {"add_billboard", n_add_billboard, 6},
};

}  // namespace

void script_natives_register(duk_context* ctx) {
  for (const Native& n : natives) {
    // Once the function is pushed, the target object is at -2. Putting the property pops the
    // function, so the stack ends where it began.
    duk_push_c_function(ctx, n.fn, n.arguments);
    duk_put_prop_string(ctx, -2, n.name);
  }
}

// Computed from the table, so it always matches what script_natives_register puts in.
int script_native_count() { return int(sizeof natives / sizeof natives[0]); }
