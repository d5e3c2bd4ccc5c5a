// The audio output: voices of 8-bit unsigned mono samples (128 = silence)
// played, looped, pitched, panned and mixed by the platform's software
// mixer, and heard through one of two back-ends: a sound device fed by a
// mixing thread, or a memory sink from which the program pulls mixed
// fragments (to record audio to a file, and for tests). One output is open
// at a time. Without one nothing is heard and nothing fails: every voice
// operation takes a null voice and returns 0.
//
// Voice operations take the output's mixer lock, so they never overlap a mix
// on the device thread.
#pragma once
#include <cstdint>

struct AudioOutput;  // opaque
struct Voice;        // opaque
struct Window;

// The sound device (SDL audio, unsigned 8-bit stereo) with the options
// "sound-rate" (default 22050), "sound-channels" (mixing budget, 16) and
// "sound-mixahead" (milliseconds queued ahead, 125); "waveout" and "dsnd"
// both name this back-end here, and with both off none is opened. None
// (after logging why) when no device opens: the caller runs silent.
AudioOutput* audio_open_device(Window* window);
// The memory sink: stereo 8-bit fragments of samples_per_pull samples at
// rate, mixed on every pull. None for a rate or fragment out of range.
AudioOutput* audio_open_memory(Window* window, int rate, int samples_per_pull);
// Closes the output; its voices are freed with it. Null is ignored.
void audio_close(AudioOutput* out);
// The per-frame hook: 1 (mixing happens on the thread or on a pull).
int audio_pump(AudioOutput* out);
// Mixes one fragment and returns its bytes (size set to their count); the
// memory sink only: the device returns none.
const uint8_t* audio_pull(AudioOutput* out, int* size);
// The output rate, samples per second (0 for none).
int audio_rate(const AudioOutput* out);

// Voices. source_rate 0: the samples are at the output rate already; else
// they are resampled once. None when the output is none or refuses.
Voice* voice_create(AudioOutput* out, int n, const uint8_t* samples, int source_rate);
// Shares the samples; same settings and position; not playing.
Voice* voice_clone(Voice* v);
void voice_free(Voice* v);
int voice_start(Voice* v);
int voice_stop(Voice* v);
int voice_set_rate(Voice* v, int samples_per_second);
int voice_set_volume(Voice* v, int volume);  // 0 .. 32767
int voice_set_pan(Voice* v, int pan);        // -32768 left .. 32767 right
int voice_set_loop(Voice* v, bool loop);
// The sample being played (0 when not playing or a restart is pending).
int voice_position(Voice* v);
// Copies samples into the buffer from position on, wrapping at its end.
int voice_write(Voice* v, int count, const uint8_t* samples, int position);

// Fragments queued ahead for a mix-ahead in milliseconds: ms x 64 / 1000,
// but 1 at or below 960 / 64 ms and 32 above 32960 / 64 ms.
int audio_mixahead_fragments(int64_t milliseconds);
