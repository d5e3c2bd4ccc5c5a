// Engine sound: every bike's engine voice synthesised sample by sample from
// its speed and load. Recorded engine cycles, arranged in a sound table by
// rpm and load, restart at every firing and play at the rate that fits one
// cycle into the firing interval; the four table cells around the engine's
// rpm and load are blended, and the sum feeds a sixteen-tap feedback line
// that stands for the exhaust pipe. A ".braap" text file per bike (or per
// engine class) sets the pipe, the torque range, firing irregularities and
// the table; without one a built-in template plays.
//
// The engine voice is a looping 32768-sample buffer at 44100 samples a
// second that the synthesis keeps 0.1 s ahead of playback.
//
// A ".braap" file: one directive a line, "#" starts a comment, other words
// are ignored.
//   pipe A B C FIRST LAST   pipe length and span (ft), feedback gain, taps
//   minrpm R                the firing rpm is never below it
//   lowtorque T, hightorque T   engine torque (lbf·ft) of load 0 and load 1
//   bias B..., scale S...   up to 100 values added to / multiplying the rpm,
//                           firing by firing, round and round
//   soundtable NAME         the sound table to play
// A sound table: "SOUNDTABLE R C", R row rpms (ascending), C column loads
// (ascending), then per row, per column: a remap list of segment numbers
// ended by -1, the cycle count K and a sample file name. A sample file is
// raw signed 16-bit little-endian mono at 44100 a second holding K engine
// cycles, each one firing.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_file.h"

struct AudioOutput;
struct BikeSpec;
struct Voice;
struct Vfs;
struct VfsFile;

constexpr int ENGINE_RATE = 44100;  // samples per second of every engine voice

enum {
  ENGINE_RING = 32768,          // samples in the voice buffer and the synthesis ring
  ENGINE_TAPS = 16,             // pipe feedback taps
  ENGINE_LIST_MAX = 100,        // bias and scale values kept
  ENGINE_AHEAD = 4410,          // samples made ahead of playback (0.1 s)
  ENGINE_BATCH_MAX = 8820,      // samples made in one frame at most
  ENGINE_START_WRITE = 11025,   // write position of a new voice
  SOUND_TABLE_MAX = 64,         // rows, and columns, of a sound table at most
  SOUND_REMAP_MAX = 1024,       // entries of one remap list at most
  SOUND_CYCLES_MAX = 65536,     // cycles of one cell at most
};

// Tap delays in samples for pipe lengths in feet: the round trip at the
// speed of sound, 2 x 44100 / 1140.63.
constexpr double ENGINE_SAMPLES_PER_FOOT = 77.32568794162944;

// Samples of one sample file (values -1..1), shared by every cell and table using it.
using SoundSamples = std::shared_ptr<const std::vector<float>>;

struct SoundCell {
  SoundSamples data;        // the recorded cycles
  int count = 0;            // S: samples
  int cycles = 1;           // K >= 1: engine cycles the samples hold
  std::vector<int> remap;   // segment order (each 0..K-1), or empty
};

struct SoundTable {
  std::string name;               // file name it was read from ("" for a built-in one)
  int rows = 0, columns = 0;      // R x C
  std::vector<float> row_rpm;     // ascending
  std::vector<float> column_load; // ascending
  std::vector<SoundCell> cells;   // rows x columns, a row after another
};

// Where a sound table's sample files come from (the cache reads them through
// the file system; tests and fuzzing give their own). None when unreadable.
struct SoundSampleSource {
  void* context = nullptr;
  SoundSamples (*read)(void* context, const char* name) = nullptr;
};

// Tables and samples by file name, kept for the whole run and shared by
// every bike. A table that failed to read is remembered as none, so its
// errors show once.
struct SoundCache {
  std::map<std::string, std::shared_ptr<const SoundTable>> tables;
  std::map<std::string, SoundSamples> samples;
  SoundTable four_stroke, two_stroke;  // the built-in tables
  bool builtins_made = false;
};

struct EnginePipeTap {
  int offset = ENGINE_RING;  // 32768 - delay: reads the sample written delay samples ago
  float gain = 0;
};

// One of the four table cells playing.
struct EngineCellPlay {
  const float* data = nullptr;  // the cell's samples
  int count = 0;                // their number
  float weight = 0;             // blend weight
  int64_t phase = 0;            // read position, sample index x 1024
  int64_t step = 0;             // added per output sample
};

struct EngineSound {
  Voice* voice = nullptr;              // the looping output voice, or none without audio
  const SoundTable* table = nullptr;   // the table played
  float firing_factor = 0.5f;          // firings per crank revolution: 0.5 four-stroke, 1 two-stroke
  float low_torque = -2.5f;            // engine torque of load 0, lbf·ft
  float high_torque = 2.5f;            // engine torque of load 1, lbf·ft
  float min_rpm = 1000;                // the firing rpm is never below it
  EnginePipeTap taps[ENGINE_TAPS];
  float bias[ENGINE_LIST_MAX] = {0};   // added to the rpm, firing by firing
  int bias_count = 1;
  float scale[ENGINE_LIST_MAX] = {1};  // multiplies the rpm, firing by firing
  int scale_count = 1;
  std::vector<float> ring;             // ENGINE_RING synthesised values (empty until set up)
  int write_position = ENGINE_START_WRITE;  // next ring position to make
  int firing_phase = 0;                // 24-bit fraction of the firing interval
  int phase_step = 0;                  // added per sample: 2^24 x firing frequency / 44100
  float firing_frequency = 10;         // Hz
  int64_t firing_count = 0;            // firings so far
  float previous_rpm = 1000;           // rpm at the end of the previous frame
  float volume_factor = 1;             // scales the voice's volume
  EngineCellPlay cells[4];
  std::string braap;                   // the ".braap" file read, "" for the template alone
};

// The built-in four-stroke and two-stroke tables (made once).
void sound_builtin_tables(SoundCache& cache);

// Reads a sound table file. Errors are posted to the player (row and
// column where they apply, then "Error reading '<name>'") and give false.
bool sound_table_read(SoundTable& out, VfsFile* f, const char* name, const SoundSampleSource& source);
// A sample file through the file system (sound_file_read), each sample
// value / 32768. None when missing, empty or too long.
SoundSamples sound_samples_read(Vfs& vfs, const char* name);
// The table of this name from the cache, read on first use; none on failure.
const SoundTable* sound_cache_table(SoundCache& cache, Vfs& vfs, const char* name);

// Sets taps from a pipe line: length a (ft), span b (ft), gain c, first and
// last tap (see the ".braap" format). Delays outside 0..32767 samples are
// clamped; returns how many were.
int engine_pipe_line(EnginePipeTap taps[ENGINE_TAPS], double a, double b, double c, int first, int last);
// The template for an engine class (null: no bike): four-stroke for a class
// ending in "f", the 50 cc one for "50", else two-stroke.
void engine_template(EngineSound& e, SoundCache& cache, const char* engine_class);
// The ".braap" names to try for a file (a texture name or a given name),
// in order, ending with the class default when the class has one.
std::vector<std::string> engine_braap_names(const std::string& name, const char* engine_class);
// Reads the directives of a ".braap" file over the record's values.
void engine_braap_read(EngineSound& e, SoundCache& cache, Vfs& vfs, VfsFile* f, const char* name);

// Makes the voice (none without an output), resets the synthesis, takes the
// template for the bike's class and reads the first ".braap" of the name
// chain of file_name (the bike's livery when null).
void engine_sound_setup(EngineSound& e, AudioOutput* output, SoundCache& cache, Vfs& vfs, const BikeSpec* bike,
                        const char* file_name);
// Frees the voice; the record can be set up again.
void engine_sound_free(EngineSound& e);

// The load of an engine torque: (torque - low) / (high - low) within 0..1.
double engine_load(const EngineSound& e, double torque);
// One firing at the given rpm (before the bias and scale of this firing) and
// load: the firing frequency, the four cells, their weights and restarts.
void engine_fire(EngineSound& e, double rpm, double load);
// One frame's samples for a voice playing at play_position: returns how
// many were made (0..ENGINE_BATCH_MAX); their 8-bit values are in out and
// belong at the write position the frame started with (*first).
int engine_make(EngineSound& e, int play_position, double rpm, double torque, uint8_t* out, int* first);
// engine_make for the voice, its samples written into it. Nothing without a voice.
void engine_sound_synthesise(EngineSound& e, double rpm, double torque);
