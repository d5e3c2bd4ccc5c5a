// Raw sound files: signed 16-bit little-endian mono PCM, read through the
// file system. One reader serves the engine's sample files and the track
// script's sounds; each caller turns the samples into its own form.
#pragma once
#include <cstdint>
#include <vector>

struct Vfs;

enum {
  // Samples of one sound file at most (23.8 s at 44100 a second): engine
  // phases stay in range, and a name such as "/dev/zero" ends the reading
  // instead of the memory.
  SOUND_SAMPLES_MAX = 1 << 20,
};

// Reads the whole samples of a file (a trailing half sample is left out).
// False, with out empty, when the file is missing, holds no whole sample or
// holds more than SOUND_SAMPLES_MAX ("'%.512s' is longer than %d samples"
// is then posted; no more than one sample past the limit is read).
bool sound_file_read(Vfs& vfs, const char* name, std::vector<int16_t>& out);
