// A small world for the script host's tests and fuzz target: four riders,
// a running order, a lap of gates, three statues and billboards, one
// drawable texture and a sound. Every hook checks what the host promises
// (finite numbers held within 1e6, slots 0..159, "@" names without "..",
// pose sizes) and counts what breaks the promise in `violations`; every
// call is noted in `calls`.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/script_host.h"

// Stands behind a ScriptWorld: world() fills every hook with a lambda that captures nothing and
// reaches this object only through the context pointer, which is this. A FakeWorld must therefore
// outlive each ScriptWorld it hands out and stay where it is while one is in use, since a copy's
// hooks would still write to the original.
struct FakeWorld {
  std::vector<std::string> calls;       // "name" of every hook called, in order
  std::vector<std::string> violations;  // promises the host broke
  std::vector<std::string> messages;    // lines the script showed
  int64_t now = 200;
  ScriptLaps race{3, 4, 3, 0, 100};
  int riders = 4;                       // slots 0..riders-1 are occupied
  int statues = 3, billboards = 3;
  int sounds = 1;
  uint32_t texture = 5;                 // the one drawable texture
  int texture_frames = 3;
  // The first pose a statue accepts fixes its count here. statue_pose then refuses any other count
  // for that statue.
  int pose_bones[3] = {0, 0, 0};        // bone count each statue holds, 0 none
  std::vector<float> last_pose;
  double statue_place[3] = {0, 0, 0};
  uint8_t colour[4] = {0, 0, 0, 0};
  // Kept at -1 until sound_rate or sound_volume accepts a call for an existing sound, so a test
  // can tell that no call got through.
  double sound_rate = -1, sound_volume = -1;
  int added_statues = 0, added_billboards = 0;
  int contact_reads = 0;

  void note(const char* name) { calls.push_back(name); }
  // A number breaks the promise if it is NaN, infinite or larger than 1e6 either way. For example,
  // 2e6 is logged as "where: number 2000000.000000", since std::to_string prints six decimals.
  void finite(const char* where, double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e6) violations.push_back(std::string(where) + ": number " + std::to_string(v));
  }
  // A null name is logged even when optional. An optional name may be empty or "null". A '#' name
  // of at least 8 characters is checked past its first 8, so "#ff0000#@bush.png" is checked as
  // "@bush.png".
  void name(const char* where, const char* n, bool optional) {
    if (!n) {
      violations.push_back(std::string(where) + ": null name");
      return;
    }
    if (optional && (!n[0] || !strcmp(n, "null"))) return;
    if (n[0] == '#' && strlen(n) >= 8) n += 8;
    // After the prefix is skipped, an optional name may be the prefix alone, such as "#ff0000#".
    if (optional && !n[0]) return;
    if (!script_name_ok(n)) violations.push_back(std::string(where) + ": name " + n);
  }
  // Checked against SCRIPT_SLOTS, not against riders, so asking for an empty slot below the limit
  // is no violation. The hooks that use slots report such a slot as a failure themselves.
  void slot(const char* where, int s) {
    if (s < 0 || s >= SCRIPT_SLOTS) violations.push_back(std::string(where) + ": slot " + std::to_string(s));
  }

  static FakeWorld& of(void* c) { return *static_cast<FakeWorld*>(c); }

  ScriptWorld world() {
    ScriptWorld w;
    w.context = this;
    w.tic = [](void* c) { return of(c).now; };
    w.laps = [](void* c, ScriptLaps& out) { out = of(c).race; };
    w.running_count = [](void* c) { return of(c).riders; };
    // Reverses the running order: with 4 riders, position 0 is slot 3 with 10 gates at tic 1000,
    // and position 3 is slot 0 with 7 gates at tic 1003.
    w.standing = [](void* c, int i, ScriptStanding& out) {
      FakeWorld& f = of(c);
      f.note("standing");
      f.slot("standing", i);
      if (i < 0 || i >= f.riders) return false;
      out.slot = f.riders - 1 - i;
      out.gates = 10 - i;
      out.tic = 1000 + i;
      return true;
    };
    // The number is written into one static buffer, so each call overwrites the text the previous
    // call pointed to. For example, slot 2 gives number "12", 9 gates and position (102, 5, 200).
    // Only rider 1 is down.
    w.rider = [](void* c, int s, ScriptRider& out) {
      FakeWorld& f = of(c);
      f.slot("rider", s);
      if (s < 0 || s >= f.riders) return false;
      static char number[16];
      snprintf(number, sizeof number, "%d", 10 + s);
      out.number = number;
      out.name = "Rider";
      out.bike = "cr125";
      out.down = s == 1;
      out.gates = 7 + s;
      out.position[0] = 100 + s, out.position[1] = 5, out.position[2] = 200;
      out.velocity[0] = 1, out.velocity[1] = 2, out.velocity[2] = 3;
      return true;
    };
    // Every slot has crossed indices 0 to 4, at tics 300 to 304. Any higher index returns -1.
    w.crossing = [](void* c, int s, int index) -> int64_t {
      FakeWorld& f = of(c);
      f.slot("crossing", s);
      if (index < 0) f.violations.push_back("crossing: index " + std::to_string(index));
      return index < 5 ? 300 + index : -1;
    };
    // Valid sequences run from 0 to first_lap + normal_lap - 1 of race. Any other sequence is
    // logged and answered with -1.
    w.gate_entry = [](void* c, int sequence) {
      FakeWorld& f = of(c);
      if (sequence < 0 || sequence >= f.race.first_lap + f.race.normal_lap) {
        f.violations.push_back("gate_entry: " + std::to_string(sequence));
        return -1;
      }
      return sequence == 2 ? 100004 : sequence;  // the third gate is a timing-only gate 4
    };
    w.player_slot = [](void*) { return 0; };
    // contact_reads counts every call, including calls for bad slots, so a test can see how often
    // the host polled.
    w.contacts = [](void* c, int s, ScriptContact out[2]) {
      FakeWorld& f = of(c);
      f.slot("contacts", s);
      ++f.contact_reads;
      if (s < 0 || s >= f.riders) return false;
      out[0].depth = s == 2 ? 0 : 0.1;  // rider 2 has the front wheel in the air
      out[1].depth = 0.2;
      for (int k = 0; k < 3; ++k) out[0].position[k] = out[1].position[k] = 1 + k, out[1].slip[k] = 4, out[1].velocity[k] = 5;
      return true;
    };
    w.elevation = [](void* c, double x, double z) {
      FakeWorld& f = of(c);
      f.finite("elevation", x), f.finite("elevation", z);
      return 12.5;
    };
    w.tile = [](void* c, double x, double z) {
      FakeWorld& f = of(c);
      f.finite("tile", x), f.finite("tile", z);
      return 3;
    };
    w.camera = [](void*, ScriptCamera& out) {
      out.position[0] = 1, out.position[1] = 2, out.position[2] = 3;
      return true;
    };
    // New statues are numbered after the fixed ones: with 3 statues, the first add returns 3 and
    // the next returns 4.
    w.statue_add = [](void* c, double x, double h, double z, double a, const char* model, const char* texture) {
      FakeWorld& f = of(c);
      f.note("statue_add");
      for (double v : {x, h, z, a}) f.finite("statue_add", v);
      f.name("statue_add", model, true), f.name("statue_add", texture, true);
      return f.statues + f.added_statues++;
    };
    // Names are only checked, never matched. Any start below statues is itself the answer, so
    // start 1 gives 1 and start 3 gives -1.
    w.statue_find = [](void* c, const char* model, const char* texture, int start) {
      FakeWorld& f = of(c);
      f.note("statue_find");
      f.name("statue_find", model, true), f.name("statue_find", texture, true);
      if (start < 0) f.violations.push_back("statue_find: start");
      return start < f.statues ? start : -1;
    };
    w.statue_move = [](void* c, int s, double x, double h, double z, double a) {
      FakeWorld& f = of(c);
      f.note("statue_move");
      for (double v : {x, h, z, a}) f.finite("statue_move", v);
      return s >= 0 && s < f.statues;
    };
    // The position is recorded before the statue number is checked, so even a refused call leaves
    // its numbers in statue_place.
    w.statue_place = [](void* c, int s, const double p[3], const double r[9]) {
      FakeWorld& f = of(c);
      f.note("statue_place");
      for (int k = 0; k < 3; ++k) f.finite("statue_place", p[k]), f.statue_place[k] = p[k];
      for (int k = 0; k < 9; ++k) f.finite("statue_place", r[k]);
      return s >= 0 && s < f.statues;
    };
    // The bone count and the pose numbers are checked before the statue number. A pose is stored
    // only for an existing statue whose bone count is unset or the same, and last_pose then holds
    // bones * SCRIPT_POSE_FLOATS floats.
    w.statue_pose = [](void* c, int s, int bones, const float* pose) {
      FakeWorld& f = of(c);
      f.note("statue_pose");
      if (bones < 1 || bones > SCRIPT_POSE_BONES_MAX) f.violations.push_back("statue_pose: bones");
      for (int k = 0; k < bones * SCRIPT_POSE_FLOATS; ++k) f.finite("statue_pose", pose[k]);
      if (s < 0 || s >= f.statues) return false;
      if (f.pose_bones[s] && f.pose_bones[s] != bones) return false;
      f.pose_bones[s] = bones;
      f.last_pose.assign(pose, pose + bones * SCRIPT_POSE_FLOATS);
      return true;
    };
    // New billboards are numbered after the fixed ones in the same way as statues: 3, then 4.
    w.billboard_add = [](void* c, double x, double h, double z, double size, double e, const char* texture) {
      FakeWorld& f = of(c);
      f.note("billboard_add");
      for (double v : {x, h, z, size, e}) f.finite("billboard_add", v);
      f.name("billboard_add", texture, true);
      return f.billboards + f.added_billboards++;
    };
    // Like statue_find, the name is only checked, and a start within range is returned as the
    // match.
    w.billboard_find = [](void* c, const char* texture, int start) {
      FakeWorld& f = of(c);
      f.note("billboard_find");
      f.name("billboard_find", texture, true);
      return start >= 0 && start < f.billboards ? start : -1;
    };
    w.billboard_move = [](void* c, int b, double x, double h, double z) {
      FakeWorld& f = of(c);
      f.note("billboard_move");
      for (double v : {x, h, z}) f.finite("billboard_move", v);
      return b >= 0 && b < f.billboards;
    };
    w.billboard_place = [](void* c, int b, const double p[3]) {
      FakeWorld& f = of(c);
      f.note("billboard_place");
      for (int k = 0; k < 3; ++k) f.finite("billboard_place", p[k]);
      return b >= 0 && b < f.billboards;
    };
    w.billboard_size = [](void* c, int b, double size) {
      FakeWorld& f = of(c);
      f.note("billboard_size");
      f.finite("billboard_size", size);
      return b >= 0 && b < f.billboards;
    };
    // The colour is copied before the billboard number is checked, so a refused call still changes
    // colour.
    w.billboard_colour = [](void* c, int b, const uint8_t rgba[4]) {
      FakeWorld& f = of(c);
      f.note("billboard_colour");
      memcpy(f.colour, rgba, 4);
      return b >= 0 && b < f.billboards;
    };
    // Only "@board.seq" loads, returning texture 5. Any other name returns 0, and this name is not
    // optional, so a null one is logged.
    w.texture_load = [](void* c, const char* n) -> uint32_t {
      FakeWorld& f = of(c);
      f.note("texture_load");
      f.name("texture_load", n, false);
      return strcmp(n, "@board.seq") == 0 ? f.texture : 0;
    };
    w.frame_begin = [](void* c, uint32_t t) {
      FakeWorld& f = of(c);
      f.note("frame_begin");
      return t == f.texture ? 1 : 0;
    };
    // Succeeds only for texture 5 with frames 0 to texture_frames - 1, that is 0 to 2. A negative
    // frame is also logged.
    w.frame_paste = [](void* c, uint32_t t, int frame, const float rect[6]) {
      FakeWorld& f = of(c);
      f.note("frame_paste");
      if (frame < 0) f.violations.push_back("frame_paste: frame");
      for (int k = 0; k < 6; ++k) f.finite("frame_paste", rect[k]);
      return t == f.texture && frame < f.texture_frames ? 1 : 0;
    };
    w.frame_end = [](void* c, uint32_t t) {
      FakeWorld& f = of(c);
      f.note("frame_end");
      return t == f.texture ? 1 : 0;
    };
    // Sound 0 exists from the start, so the first add returns 1. Adds are refused with -1 once 256
    // sounds exist.
    w.sound_add = [](void* c, const char* file) {
      FakeWorld& f = of(c);
      f.note("sound_add");
      f.name("sound_add", file, false);
      return f.sounds < 256 ? f.sounds++ : -1;
    };
    // The comma operator notes the call first, then returns 1 only for an existing sound.
    w.sound_start = [](void* c, int n) { return of(c).note("sound_start"), n >= 0 && n < of(c).sounds ? 1 : 0; };
    w.sound_stop = [](void* c, int n) { return of(c).note("sound_stop"), n >= 0 && n < of(c).sounds ? 1 : 0; };
    w.sound_loop = [](void* c, int n, bool) { return of(c).note("sound_loop"), n >= 0 && n < of(c).sounds ? 1 : 0; };
    // The finiteness check comes before the sound check, so a bad rate is logged even for a
    // missing sound. The rate is kept only for an existing sound.
    w.sound_rate = [](void* c, int n, double hz) {
      FakeWorld& f = of(c);
      f.note("sound_rate");
      f.finite("sound_rate", hz);
      if (n < 0 || n >= f.sounds) return 0;
      f.sound_rate = hz;
      return 1;
    };
    w.sound_volume = [](void* c, int n, double v) {
      FakeWorld& f = of(c);
      f.note("sound_volume");
      f.finite("sound_volume", v);
      if (n < 0 || n >= f.sounds) return 0;
      f.sound_volume = v;
      return 1;
    };
    w.sound_position = [](void* c, int n, const double p[3]) {
      FakeWorld& f = of(c);
      f.note("sound_position");
      for (int k = 0; k < 3; ++k) f.finite("sound_position", p[k]);
      return n >= 0 && n < f.sounds ? 1 : 0;
    };
    w.sound_velocity = [](void* c, int n, const double v[3]) {
      FakeWorld& f = of(c);
      f.note("sound_velocity");
      for (int k = 0; k < 3; ++k) f.finite("sound_velocity", v[k]);
      return n >= 0 && n < f.sounds ? 1 : 0;
    };
    // The text is copied into a std::string, so the script's buffer need not outlive the call.
    w.message = [](void* c, const char* text) { of(c).messages.push_back(text); };
    return w;
  }
};
