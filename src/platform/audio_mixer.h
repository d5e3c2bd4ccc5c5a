// The software mixer: voices of 8-bit unsigned samples (128 = silence)
// played, looped, pitched and panned into fragments of 8-bit or 16-bit
// output. Table-driven and bit-exact: each voice channel plays at one of 32
// levels, one table look-up and one addition per output sample; a channel
// budget gives the loudest voice channels the mix and only advances the
// rest. Level changes and restarts wait for the next crossing of the middle
// value, so they never click mid-step.
//
// No locks and no device here: the audio output wraps the mixer in its
// back-ends (a device fed from a thread, or a memory sink pulled by the
// program) and takes its lock around every call.
#pragma once
#include <cstdint>
#include <vector>

enum {
  MIXER_LEVELS = 32,             // levels 0 (silent) .. 31 per channel
  MIXER_MAX_VOICE_SAMPLES = 1 << 26,  // longest voice buffer, samples
  MIXER_MAX_FRAGMENT = 1 << 20,  // longest fragment, samples
  MIXER_MAX_RATE = 16777216,     // highest playback rate, samples per second
};

struct Mixer;

// Samples shared by a voice and its clones; freed with the last of them.
struct MixerSamples {
  int references = 0;            // voices using the buffer
  std::vector<uint8_t> bytes;    // at the output rate; 128 = silence
};

struct Voice {
  Mixer* mixer = nullptr;        // the mixer that made it
  void* owner = nullptr;         // the audio output it belongs to (for its lock)
  MixerSamples* samples = nullptr;
  int nominal_rate = 0;          // the output rate when made, samples per second
  int rate = 0;                  // playback rate, samples per second
  int volume = 32767;            // 0 .. 32767
  int pan = 0;                   // -32768 (left) .. 32767 (right)
  int level[2] = {0, 0};         // left and right level 0 .. 31 from volume and pan
  int last_level[2] = {0, 0};    // the level each channel played with in the last mix
  int64_t position[2] = {0, 0};  // per channel: sample index in the buffer
  uint32_t fraction[2] = {0, 0}; // per channel: 31-bit fraction of a sample
  Voice* prev[2] = {nullptr, nullptr};  // links in the channel's level list
  Voice* next[2] = {nullptr, nullptr};
  Voice* all_prev = nullptr;     // links in the mixer's list of every voice
  Voice* all_next = nullptr;
  bool loop = false;             // wraps at the end instead of ending
  bool playing = false;          // linked in the level lists
  bool stereo = false;           // the output has two channels
  bool restart = false;          // back to the start at the next crossing
  bool stopped = false;          // stopped: leaves the lists after the next mix
  bool ended = false;            // ran off its end (no loop): leaves them too
};

struct Mixer {
  Voice* lists[2][MIXER_LEVELS] = {};  // left and right level lists, by level
  Voice* voices = nullptr;       // every voice made and not yet freed
  int rate = 0;                  // output rate, samples per second
  int fragment = 0;              // samples per mix
  bool stereo = true;            // two channels, left and right samples alternating
  bool sixteen_bit = false;      // 16-bit signed little-endian output instead of 8-bit unsigned
  int budget = 16;               // voice channels mixed per fragment, loudest first
  std::vector<int32_t> accumulators;  // one per sample and channel
  std::vector<uint8_t> output;   // the last mixed fragment
  bool tables_built = false;     // level tables made (when the first voice is made)
  int16_t table[MIXER_LEVELS][256] = {};  // T_L(byte); level 0 is all zero
};

// Sets the mixer up; false for a rate or fragment out of range (the caller
// says so and opens nothing).
bool mixer_init(Mixer& m, int rate, int fragment, bool stereo, bool sixteen_bit, int budget);
// Frees every voice left and the buffers.
void mixer_shutdown(Mixer& m);
// Bytes of one mixed fragment.
int mixer_fragment_bytes(const Mixer& m);

// The left and right levels of a volume (0..32767) and pan (-32768..32767).
void mixer_levels(int volume, int pan, bool stereo, int out[2]);
// Builds the 31 level tables (done when the first voice is made).
void mixer_build_tables(Mixer& m);

// A voice from n samples at source_rate (0: already at the output rate),
// resampled once by nearest-sample stepping. None for n <= 0, no samples, a
// length that comes out 0 or longer than MIXER_MAX_VOICE_SAMPLES.
Voice* mixer_voice_create(Mixer& m, int n, const uint8_t* samples, int source_rate);
// A voice sharing another's samples, with its settings and position, not playing.
Voice* mixer_voice_clone(Voice* v);
void mixer_voice_free(Voice* v);
void mixer_voice_start(Voice* v);
void mixer_voice_stop(Voice* v);
// Clamped to 0 .. MIXER_MAX_RATE.
void mixer_voice_set_rate(Voice* v, int rate);
// Clamped to 0 .. 32767.
void mixer_voice_set_volume(Voice* v, int volume);
// Clamped to -32768 .. 32767.
void mixer_voice_set_pan(Voice* v, int pan);
void mixer_voice_set_loop(Voice* v, bool loop);
// The sample being played; 0 when not playing or a restart is pending.
int mixer_voice_position(const Voice* v);
// Copies count samples into the buffer from position on (taken modulo the
// length), wrapping at the end; of more than the buffer holds only the last
// length samples are written, the position moved on by the excess.
void mixer_voice_write(Voice* v, int count, const uint8_t* samples, int position);

// Mixes one fragment into m.output.
void mixer_mix(Mixer& m);
