// The device back-end: an SDL audio device in unsigned 8-bit stereo, fed by
// the software mixer from a thread of its own. The thread mixes one
// fragment (1/64 s) at a time under the mixer lock and queues it on the
// device, keeping at most the mix-ahead of fragments queued.
#include <SDL.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio_internal.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/options.h"

enum {
  AUDIO_DEFAULT_RATE = 22050,
  AUDIO_MIN_RATE = 8000,         // below this a fragment is too short to be worth it
  AUDIO_MAX_RATE = 192000,
  AUDIO_MAX_CHANNELS = 256,      // mixing budget cap
  AUDIO_WAIT_CHECKS = 67,        // a queued fragment gets about a second to play
  AUDIO_WAIT_MICROS = 15000,
};

struct AudioDevice {
  SDL_AudioDeviceID id = 0;
  std::thread thread;
  std::atomic<bool> stop_request{false};
  std::atomic<bool> error{false};  // a device error was logged (the thread goes on)
  int mixahead = 8;                // fragments queued ahead
  int64_t fragments = 0;           // fragments mixed
};

static void device_thread(AudioOutput* out) {
  AudioDevice& d = *out->device;
  log_message("Audio thread begin\n");
  std::vector<uint8_t> bytes(size_t(mixer_fragment_bytes(out->mixer)));
  const Uint32 fragment_bytes = Uint32(bytes.size());
  const Uint32 limit = Uint32(d.mixahead - 1) * fragment_bytes;
  int64_t written = 0;
  while (!d.stop_request.load()) {
    ++d.fragments;
    {
      std::lock_guard<std::mutex> hold(out->lock);
      mixer_mix(out->mixer);
      std::copy(out->mixer.output.begin(), out->mixer.output.end(), bytes.begin());
    }
    if (SDL_QueueAudio(d.id, bytes.data(), fragment_bytes) != 0) {
      log_message("Audio thread: Write error\n");
      d.error = true;
    }
    if (++written < d.mixahead) continue;
    // Wait until the fragment queued mix-ahead fragments ago has played.
    for (;;) {
      int checks = 0;
      while (SDL_GetQueuedAudioSize(d.id) > limit && checks < AUDIO_WAIT_CHECKS && !d.stop_request.load()) {
        clock_sleep(0, AUDIO_WAIT_MICROS);
        ++checks;
      }
      if (SDL_GetQueuedAudioSize(d.id) <= limit || d.stop_request.load()) break;
      SDL_ClearQueuedAudio(d.id);
      log_message("Audio thread: Timeout on fragment %d\n", int(d.fragments));
    }
  }
  log_message("Audio thread end\n");
}

static bool device_open(AudioOutput& out, Window*) {
  log_message("Opening waveOut audio...\n");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_message("No audio device\n");
    log_message("SDL: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  log_message("Found a %s\n", name ? name : (driver ? driver : "sound device"));
  log_message("Audio driver: %s\n", driver ? driver : "none");

  int budget = option_int("sound-channels", 16);
  if (budget < 0 || budget > AUDIO_MAX_CHANNELS) {
    log_message("sound-channels %d is out of range: using 16\n", budget);
    budget = 16;
  }
  int rate = option_int("sound-rate", AUDIO_DEFAULT_RATE);
  if (rate < AUDIO_MIN_RATE || rate > AUDIO_MAX_RATE) {
    log_message("sound-rate %d is out of range (%d..%d): using %d\n", rate, int(AUDIO_MIN_RATE),
                int(AUDIO_MAX_RATE), int(AUDIO_DEFAULT_RATE));
    rate = AUDIO_DEFAULT_RATE;
  }
  int fragment = rate / 64;
  int mixahead = audio_mixahead_fragments(option_int("sound-mixahead", 125));
  log_message("Waveout rate: %d\n", rate);
  log_message("Waveout channels: %d\n", budget);
  log_message("Waveout mixahead: %d\n", mixahead * 1000 / 64);

  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_U8;
  want.channels = 2;
  want.samples = 1;
  while (want.samples < fragment && want.samples < 32768) want.samples = Uint16(want.samples * 2);
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    log_message("Can't open waveOut\n");
    log_message("SDL: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  if (!mixer_init(out.mixer, rate, fragment, true, false, budget)) {
    log_message("malloc() failed\n");
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  out.device = new AudioDevice;
  out.device->id = id;
  out.device->mixahead = mixahead;
  // Said before the thread starts, so that its first line always follows.
  log_message("Audio opened!\n");
  SDL_PauseAudioDevice(id, 0);
  out.device->thread = std::thread(device_thread, &out);
  return true;
}

static void device_close(AudioOutput& out) {
  AudioDevice* d = out.device;
  if (!d) {
    log_message("Can't close audio, not open\n");
    return;
  }
  log_message("Closing audio\n");
  d->stop_request = true;
  if (d->thread.joinable()) d->thread.join();
  SDL_CloseAudioDevice(d->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete d;
  out.device = nullptr;
}

static int device_pump(AudioOutput&) { return 1; }

const AudioBackend audio_device_backend = {"device", device_open, nullptr, device_close, device_pump, nullptr};
