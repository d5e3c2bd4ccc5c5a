// The audio output's front: opening and closing, the memory sink, and the
// voice operations, each under the mixer lock.
#include "platform/audio_internal.h"
#include "platform/log.h"
#include "platform/options.h"

namespace {

// One output is open at a time.
std::mutex open_lock;
// The output holding the claim, or none; it is read and written only under open_lock.
AudioOutput* open_output = nullptr;

// The first claim wins: while another output holds it, this returns false, and the caller deletes
// its new output and returns none.
bool claim(AudioOutput* out) {
  std::lock_guard<std::mutex> hold(open_lock);
  if (open_output) return false;
  open_output = out;
  return true;
}

// Clears the claim only when out holds it, so a release from an output that never won the claim
// leaves the holder's claim in place.
void release(AudioOutput* out) {
  std::lock_guard<std::mutex> hold(open_lock);
  if (open_output == out) open_output = nullptr;
}

// Stereo 8-bit. The sound-channels budget is not range-checked here; mixer_init only raises a
// negative one to 0, and it refuses a rate or fragment out of range.
bool memory_open(AudioOutput& out, Window*, int rate, int samples_per_pull) {
  log_message("Opening readback audio...\n");
  int budget = option_int("sound-channels", 16);
  if (!mixer_init(out.mixer, rate, samples_per_pull, true, false, budget)) {
    log_message("Bad readback audio format: %d samples at %d per second\n", samples_per_pull, rate);
    return false;
  }
  log_message("Audio opened!\n");
  return true;
}

void memory_close(AudioOutput&) {}

int pump_nothing(AudioOutput&) { return 1; }

// The returned bytes live in out.mixer.output: they are overwritten by the next pull and cleared
// when the output closes.
const uint8_t* memory_pull(AudioOutput& out, int* size) {
  std::lock_guard<std::mutex> hold(out.lock);
  mixer_mix(out.mixer);
  if (size) *size = int(out.mixer.output.size());
  return out.mixer.output.data();
}

// owner is set by voice_create and copied by clones, so each voice finds its own output's lock.
AudioOutput* owner(Voice* v) { return static_cast<AudioOutput*>(v->owner); }

}  // namespace

const AudioBackend audio_memory_backend = {"memory", nullptr, memory_open, memory_close, pump_nothing, memory_pull};

AudioOutput* audio_open_device(Window* window) {
  if (!option_bool("dsnd", 1) && !option_bool("waveout", 1)) {
    log_message("No audio output: dsnd and waveout are both off\n");
    return nullptr;
  }
  AudioOutput* out = new AudioOutput;
  if (!claim(out)) {
    log_message("Audio already open\n");
    delete out;
    return nullptr;
  }
  out->backend = &audio_device_backend;
  if (!out->backend->open_device(*out, window)) {
    mixer_shutdown(out->mixer);
    release(out);
    delete out;
    return nullptr;
  }
  return out;
}

AudioOutput* audio_open_memory(Window* window, int rate, int samples_per_pull) {
  AudioOutput* out = new AudioOutput;
  if (!claim(out)) {
    log_message("Audio already open\n");
    delete out;
    return nullptr;
  }
  out->backend = &audio_memory_backend;
  if (!out->backend->open_memory(*out, window, rate, samples_per_pull)) {
    release(out);
    delete out;
    return nullptr;
  }
  return out;
}

// The back-end closes first, so the device thread is joined before mixer_shutdown frees the voices
// it mixes. The claim is released last, so another open succeeds only after teardown.
void audio_close(AudioOutput* out) {
  if (!out) return;
  out->backend->close(*out);
  mixer_shutdown(out->mixer);
  release(out);
  delete out;
}

int audio_pump(AudioOutput* out) { return out ? out->backend->pump(*out) : 0; }

// size is zeroed first, so a null output or a back-end without pull, such as the device, gives a
// count of 0.
const uint8_t* audio_pull(AudioOutput* out, int* size) {
  if (size) *size = 0;
  if (!out || !out->backend->pull) return nullptr;
  return out->backend->pull(*out, size);
}

int audio_rate(const AudioOutput* out) { return out ? out->mixer.rate : 0; }

Voice* voice_create(AudioOutput* out, int n, const uint8_t* samples, int source_rate) {
  if (!out) return nullptr;
  std::lock_guard<std::mutex> hold(out->lock);
  Voice* v = mixer_voice_create(out->mixer, n, samples, source_rate);
  if (v) v->owner = out;
  return v;
}

Voice* voice_clone(Voice* v) {
  if (!v) return nullptr;
  std::lock_guard<std::mutex> hold(owner(v)->lock);
  return mixer_voice_clone(v);
}

void voice_free(Voice* v) {
  if (!v) return;
  std::lock_guard<std::mutex> hold(owner(v)->lock);
  mixer_voice_free(v);
}

// Runs one mixer operation on a voice under its output's lock.
template <typename F>
static int voice_op(Voice* v, F f) {
  if (!v) return 0;
  std::lock_guard<std::mutex> hold(owner(v)->lock);
  f(v);
  return 1;
}

int voice_start(Voice* v) { return voice_op(v, mixer_voice_start); }
int voice_stop(Voice* v) { return voice_op(v, mixer_voice_stop); }
int voice_set_rate(Voice* v, int rate) { return voice_op(v, [rate](Voice* x) { mixer_voice_set_rate(x, rate); }); }
int voice_set_volume(Voice* v, int volume) {
  return voice_op(v, [volume](Voice* x) { mixer_voice_set_volume(x, volume); });
}
int voice_set_pan(Voice* v, int pan) { return voice_op(v, [pan](Voice* x) { mixer_voice_set_pan(x, pan); }); }
int voice_set_loop(Voice* v, bool loop) { return voice_op(v, [loop](Voice* x) { mixer_voice_set_loop(x, loop); }); }

int voice_position(Voice* v) {
  if (!v) return 0;
  std::lock_guard<std::mutex> hold(owner(v)->lock);
  return mixer_voice_position(v);
}

int voice_write(Voice* v, int count, const uint8_t* samples, int position) {
  return voice_op(v, [&](Voice* x) { mixer_voice_write(x, count, samples, position); });
}

// A fragment is 1/64 s, so scaled is ms x 64: 125 ms gives 8000 and 8 fragments, and 600 ms gives
// 38400 and 32. Scaled moves in steps of 64, so the value just above 960 is 1024, which never
// gives 0.
int audio_mixahead_fragments(int64_t milliseconds) {
  int64_t scaled = milliseconds * 64;
  if (scaled <= 960) return 1;
  if (scaled > 32960) return 32;
  return int(scaled / 1000);
}
