// Inside the audio output: the back-end table and the output record that the
// memory sink (audio.cpp) and the device (audio_sdl.cpp) share.
#pragma once
#include <mutex>

#include "platform/audio.h"
#include "platform/audio_mixer.h"

struct AudioDevice;  // the device back-end's own state

// The operations of one back-end.
struct AudioBackend {
  const char* name;
  bool (*open_device)(AudioOutput& out, Window* window);
  bool (*open_memory)(AudioOutput& out, Window* window, int rate, int samples_per_pull);
  void (*close)(AudioOutput& out);
  int (*pump)(AudioOutput& out);
  const uint8_t* (*pull)(AudioOutput& out, int* size);
};

struct AudioOutput {
  const AudioBackend* backend = nullptr;
  Mixer mixer;               // the software mixer every back-end here uses
  std::mutex lock;           // the mixer lock: held by every voice operation and every mix
  AudioDevice* device = nullptr;  // the device back-end's state, or none
};

extern const AudioBackend audio_device_backend;
extern const AudioBackend audio_memory_backend;
