// Pose sequences of a track script: frames of bone poses made once and
// played onto skinned statues at fractional frame times.
#pragma once
#include "script/script_host.h"

enum {
  SCRIPT_SEQUENCES_FLOATS_TOTAL = 1 << 24,  // numbers of all a script's sequences together (64 MB)
};

// A new sequence with rest centres 0, every frame's centres 0 and rotations
// the identity. -1 when SCRIPT_SEQUENCES_MAX exist, for frames below 1,
// bones outside 1..SCRIPT_POSE_BONES_MAX, or when frames x bones x 12 is
// over SCRIPT_SEQUENCE_FLOATS_MAX or would take the script's sequences
// past SCRIPT_SEQUENCES_FLOATS_TOTAL.
int script_sequence_create(ScriptHost& host, int frames, int bones);
// False for a sequence, frame or bone that does not exist.
bool script_sequence_set_rest(ScriptHost& host, int sequence, int bone, const float centre[3]);
bool script_sequence_set_frame(ScriptHost& host, int sequence, int frame, int bone, const float centre[3],
                               const float rotation[9]);
// The pose at frame time t (clamped to 0..frames - 1; frames floor(t) and
// floor(t) + 1 blended element by element) as bones x SCRIPT_POSE_FLOATS
// numbers for ScriptWorld::statue_pose; out needs room for
// SCRIPT_POSE_BONES_MAX of them. Returns the bone count, 0 for a sequence
// that does not exist or a t that is not a number.
int script_sequence_pose(const ScriptHost& host, int sequence, double t, float* out);
