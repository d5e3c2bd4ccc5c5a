// What a track script can see and change of the running game, as one record
// of hooks: the script host calls nothing else. The game fills it from its
// own records (script_game.h); tests fill it with a fake world.
//
// The host checks every argument before a hook sees it: numbers are finite,
// names are non-null "@" names without "..", slots are 0..159, and arrays
// hold exactly the count given. Hooks answer "none" (0, -1, false or a
// null text) for what does not exist, and never keep a pointer they were
// handed. A null hook counts as "nothing there".
#pragma once
#include <cstdint>

enum {
  SCRIPT_SLOTS = 160,           // rider slots 0..159
  SCRIPT_POSE_BONES_MAX = 32,   // bones of a posed statue
  SCRIPT_POSE_FLOATS = 15,      // per bone: rest centre (3), centre (3), rotation (9, row order)
};

// One place of the running order.
struct ScriptStanding {
  int slot = 0;      // rider slot
  int gates = 0;     // gate counter
  int64_t tic = 0;   // crossing tic of the last gate passed (0 when none)
};

// What a script may read of an occupied slot. The texts stay valid until
// the next hook call.
struct ScriptRider {
  const char* number = "";    // race number text
  const char* name = "";      // rider's name
  const char* bike = "";      // bike model's name
  bool down = false;          // counts as down (fallen, not yet back in the race)
  int gates = 0;              // gate counter (timing position)
  double position[3] = {0, 0, 0};  // bike frame, ft
  double velocity[3] = {0, 0, 0};  // bike frame, ft/s
};

// One wheel's contact with the ground this tic.
struct ScriptContact {
  double depth = 0;                // penetration, ft; 0 when not touching
  double position[3] = {0, 0, 0};  // deepest point, world
  double slip[3] = {0, 0, 0};      // velocity at the contact along the ground, ft/s
  double velocity[3] = {0, 0, 0};  // velocity at the contact relative to the ground, ft/s
};

// The race's timing as the script sees it.
struct ScriptLaps {
  int first_lap = 0;           // F: gates of the first lap
  int normal_lap = 0;          // N: gates of every later lap (0: no laps)
  int finish_laps = 0;         // laps of the race
  int64_t time_limit = 0;      // tics, 0 = none
  int64_t start_tic = 0;       // tic of the gate drop
};

// The camera the frame was drawn from.
struct ScriptCamera {
  double position[3] = {0, 0, 0};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row order; columns are the camera's axes
};

struct ScriptWorld {
  void* context = nullptr;

  // --- The race ---------------------------------------------------------------
  int64_t (*tic)(void* context) = nullptr;                      // current tic
  void (*laps)(void* context, ScriptLaps& out) = nullptr;
  int (*running_count)(void* context) = nullptr;                // riders in the running order
  bool (*standing)(void* context, int position, ScriptStanding& out) = nullptr;
  bool (*rider)(void* context, int slot, ScriptRider& out) = nullptr;  // false: slot empty
  // Crossing tic of sequence index `index` of a rider, -1 when not passed.
  int64_t (*crossing)(void* context, int slot, int index) = nullptr;
  // The track's gate list entry of a sequence entry (0 .. F + N - 1), -1 none.
  int (*gate_entry)(void* context, int sequence) = nullptr;
  int (*player_slot)(void* context) = nullptr;                  // -1 none
  // Both wheels (front, rear) of an occupied slot; false for an empty one.
  bool (*contacts)(void* context, int slot, ScriptContact out[2]) = nullptr;

  // --- The ground and the view -------------------------------------------------
  double (*elevation)(void* context, double x, double z) = nullptr;
  int (*tile)(void* context, double x, double z) = nullptr;     // clamped to the map
  bool (*camera)(void* context, ScriptCamera& out) = nullptr;

  // --- Scenery: script numbers (0 = the first statue or billboard after the
  // flaggers), never raw indexes ----------------------------------------------
  int (*statue_add)(void* context, double x, double height, double z, double angle, const char* model,
                    const char* texture) = nullptr;            // -1 refused
  int (*statue_find)(void* context, const char* model, const char* texture, int start) = nullptr;  // -1 none
  bool (*statue_move)(void* context, int statue, double x, double height, double z, double angle) = nullptr;
  bool (*statue_place)(void* context, int statue, const double position[3], const double rotation[9]) = nullptr;
  // bones x SCRIPT_POSE_FLOATS numbers; false when the statue holds a pose
  // of another bone count (or does not exist).
  bool (*statue_pose)(void* context, int statue, int bones, const float* pose) = nullptr;
  int (*billboard_add)(void* context, double x, double height, double z, double size, double aspect,
                       const char* texture) = nullptr;         // -1 refused
  int (*billboard_find)(void* context, const char* texture, int start) = nullptr;  // -1 none
  bool (*billboard_move)(void* context, int billboard, double x, double height, double z) = nullptr;
  bool (*billboard_place)(void* context, int billboard, const double position[3]) = nullptr;
  bool (*billboard_size)(void* context, int billboard, double size) = nullptr;
  bool (*billboard_colour)(void* context, int billboard, const uint8_t rgba[4]) = nullptr;

  // --- Textures and custom frames ---------------------------------------------
  uint32_t (*texture_load)(void* context, const char* name) = nullptr;  // 0 none
  int (*frame_begin)(void* context, uint32_t texture) = nullptr;        // 1 or 0
  // rect: x, y (destination), a, b (source corner), c, d (size), fractions of the frame
  int (*frame_paste)(void* context, uint32_t texture, int frame, const float rect[6]) = nullptr;
  int (*frame_end)(void* context, uint32_t texture) = nullptr;

  // --- Sounds (numbers as the audio side gives them) ---------------------------
  int (*sound_add)(void* context, const char* file) = nullptr;  // number, -1 full, 0 unreadable
  int (*sound_start)(void* context, int sound) = nullptr;       // 1 or 0
  int (*sound_stop)(void* context, int sound) = nullptr;
  int (*sound_loop)(void* context, int sound, bool loop) = nullptr;
  int (*sound_rate)(void* context, int sound, double hz) = nullptr;
  int (*sound_volume)(void* context, int sound, double volume) = nullptr;
  int (*sound_position)(void* context, int sound, const double p[3]) = nullptr;
  int (*sound_velocity)(void* context, int sound, const double v[3]) = nullptr;

  // --- Messages -----------------------------------------------------------------
  void (*message)(void* context, const char* text) = nullptr;   // shown to the player
};
