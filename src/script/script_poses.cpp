/*
 * Keeps a track script's pose sequences in the host's list and plays them back at fractional frame
 * times. script_sequence_create checks the count and size limits, then allocates one rest centre
 * per bone and a frame-major block of 12 floats per bone and frame, with every rotation set to the
 * identity. The two setters overwrite one bone's rest centre or one frame's centre and rotation in
 * place. script_sequence_pose clamps the time, blends the two neighbouring frames and writes a
 * 15-float record per bone. A sequence is known by its index in h.sequences, which this code only
 * appends to.
 */
#include "script/script_poses.h"

#include <cmath>
#include <cstring>

namespace {

enum { FRAME_FLOATS = 12 };  // per bone and frame: centre (3) and rotation (9)

ScriptSequence* find(ScriptHost& h, int sequence) {
  // Negative or past-the-end numbers give null, so the setters answer false instead of indexing
  // out of range.
  if (sequence < 0 || size_t(sequence) >= h.sequences.size()) return nullptr;
  return &h.sequences[size_t(sequence)];
}

size_t floats_held(const ScriptHost& h) {
  size_t n = 0;
  // Counts rest and pose floats of every sequence, so the total budget covers what the script
  // already holds.
  for (const ScriptSequence& s : h.sequences) n += s.rest.size() + s.poses.size();
  return n;
}

}  // namespace

int script_sequence_create(ScriptHost& h, int frames, int bones) {
  if (h.sequences.size() >= SCRIPT_SEQUENCES_MAX) return -1;
  if (frames < 1 || bones < 1 || bones > SCRIPT_POSE_BONES_MAX) return -1;
  // bones <= 32 and frames < 2^31: the product fits in 64 bits.
  uint64_t floats = uint64_t(frames) * uint64_t(bones) * FRAME_FLOATS;
  if (floats > SCRIPT_SEQUENCE_FLOATS_MAX) return -1;
  // The new sequence's rest centres (3 per bone) count toward the total too: 100 frames of 20
  // bones adds 24000 pose floats plus 60.
  if (floats_held(h) + floats + 3 * size_t(bones) > SCRIPT_SEQUENCES_FLOATS_TOTAL) return -1;
  ScriptSequence s;
  s.frames = frames;
  s.bones = bones;
  s.rest.assign(3 * size_t(bones), 0.0f);
  s.poses.assign(size_t(floats), 0.0f);
  for (size_t k = 0; k < size_t(frames) * size_t(bones); ++k) {
    float* rotation = s.poses.data() + k * FRAME_FLOATS + 3;
    // Elements 0, 4 and 8 are the diagonal of the row-order 3x3 matrix that follows the 3 centre
    // floats.
    rotation[0] = rotation[4] = rotation[8] = 1;
  }
  h.sequences.push_back(std::move(s));
  // The index is the sequence's number for the setters and for script_sequence_pose.
  return int(h.sequences.size()) - 1;
}

bool script_sequence_set_rest(ScriptHost& h, int sequence, int bone, const float centre[3]) {
  ScriptSequence* s = find(h, sequence);
  if (!s || bone < 0 || bone >= s->bones) return false;
  memcpy(s->rest.data() + 3 * size_t(bone), centre, 3 * sizeof(float));
  return true;
}

bool script_sequence_set_frame(ScriptHost& h, int sequence, int frame, int bone, const float centre[3],
                               const float rotation[9]) {
  ScriptSequence* s = find(h, sequence);
  if (!s || bone < 0 || bone >= s->bones || frame < 0 || frame >= s->frames) return false;
  // Frame-major layout: with 4 bones, frame 2 bone 1 starts at (2 x 4 + 1) x 12 = 108.
  float* at = s->poses.data() + (size_t(frame) * size_t(s->bones) + size_t(bone)) * FRAME_FLOATS;
  memcpy(at, centre, 3 * sizeof(float));
  memcpy(at + 3, rotation, 9 * sizeof(float));
  return true;
}

int script_sequence_pose(const ScriptHost& h, int sequence, double t, float* out) {
  if (sequence < 0 || size_t(sequence) >= h.sequences.size() || !std::isfinite(t)) return 0;
  const ScriptSequence& s = h.sequences[size_t(sequence)];
  double last = s.frames - 1;
  // With 10 frames, t = 12.3 becomes 9 and t = -1 becomes 0.
  t = t < 0 ? 0 : (t > last ? last : t);
  int a = int(std::floor(t));
  // On the last frame b equals a, so nothing past the final frame is read.
  int b = a + 1 < s.frames ? a + 1 : a;
  // t = 2.25 gives a = 2, b = 3 and u = 0.25.
  float u = float(t - a);
  const float* fa = s.poses.data() + size_t(a) * size_t(s.bones) * FRAME_FLOATS;
  const float* fb = s.poses.data() + size_t(b) * size_t(s.bones) * FRAME_FLOATS;
  for (int bone = 0; bone < s.bones; ++bone) {
    // Each output record is the bone's rest centre followed by the 12 blended frame floats.
    float* o = out + size_t(bone) * SCRIPT_POSE_FLOATS;
    memcpy(o, s.rest.data() + 3 * bone, 3 * sizeof(float));
    for (int k = 0; k < FRAME_FLOATS; ++k) {
      float x = fa[bone * FRAME_FLOATS + k], y = fb[bone * FRAME_FLOATS + k];
      o[3 + k] = u == 0 ? x : x + (y - x) * u;
    }
  }
  return s.bones;
}
