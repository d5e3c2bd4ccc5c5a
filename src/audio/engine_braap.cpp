// Engine sound set-up: the built-in templates, the pipe rule, the ".braap"
// name chain and file, and the voice.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/engine_sound.h"
#include "bike/bike_spec.h"
#include "platform/audio.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

namespace {

// Pipe lines of the templates.
struct PipeLine {
  // The arguments of engine_pipe_line in its order: pipe length a and span b in feet, feedback
  // gain c, then the first and last tap.
  double a, b, c;
  int first, last;
};
constexpr PipeLine kFourStrokePipe = {5, 0.918207, -0.85, 0, 15};
constexpr PipeLine kTwoStrokePipe = {1.75, 0.3, -0.75, 0, 15};

// Tap delays of a ".braap" file before its "pipe" line (all gains 0).
constexpr int kFileDelays[ENGINE_TAPS] = {77, 72, 67, 62, 57, 52, 47, 42, 37, 32, 26, 21, 16, 10, 5, 0};

bool ends_with(const char* s, char c) {
  size_t n = strlen(s);
  return n > 0 && s[n - 1] == c;
}

// Reads up to max finite numbers from text; stops at the first that is not one.
int read_list(const char* text, float* out, int max, bool* bad) {
  // The %n gives how many characters the number took, so each pass resumes after it. A non-number
  // ends the list quietly, while inf or nan also sets *bad; values read before either are kept.
  int n = 0;
  *bad = false;
  while (n < max) {
    float v = 0;
    int used = 0;
    if (sscanf(text, " %f%n", &v, &used) != 1) break;
    if (!std::isfinite(v)) {
      *bad = true;
      break;
    }
    out[n++] = v;
    text += used;
  }
  return n;
}

bool read_one(const char* text, float& out) {
  float v = 0;
  if (sscanf(text, " %f", &v) != 1 || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// Example: a = 2, b = 1, c = -0.8 and taps 0 to 1 give u = 1 and span 1. Tap 0 gets delay trunc(2
// x 77.33) = 154 and offset 32614. Tap 1 gets (2 - 2 x 1 / 2) x 77.33 = 77 and offset 32691. Each
// gain is -0.4, and taps outside first..last keep their values.
int engine_pipe_line(EnginePipeTap taps[ENGINE_TAPS], double a, double b, double c, int first, int last) {
  if (first < 0) first = 0;
  if (first > ENGINE_TAPS - 1) first = ENGINE_TAPS - 1;
  if (last > ENGINE_TAPS - 1) last = ENGINE_TAPS - 1;
  int clamped = 0;
  auto set = [&](int tap, double delay, double gain) {
    double d = std::trunc(delay);
    if (!(d >= 0 && d <= ENGINE_RING - 1)) {
      d = d > 0 ? ENGINE_RING - 1 : 0;  // a NaN delay becomes 0 too
      ++clamped;
    }
    // offset = 32768 - delay, so engine_make's (w + offset) & 32767 reads the value written delay
    // samples earlier. A delay of 0 reads the slot about to be overwritten.
    taps[tap].offset = ENGINE_RING - int(d);
    taps[tap].gain = float(gain);
  };
  // With first > last, including any negative last, only tap first sounds, at delay a with the
  // whole gain c.
  if (first > last) {
    set(first, a * ENGINE_SAMPLES_PER_FOOT, c);
    return clamped;
  }
  int u = last - first;
  double span = std::min(a, b);
  for (int j = 0; j <= u; ++j) {
    // x runs 0..1 across the taps, so the shortening (x² + j) x span / (u + 1) grows from 0 at the
    // first tap to exactly span at the last. The gain c is shared equally among the u + 1 taps.
    double x = u == 0 ? 0 : double(j) / u;
    set(first + j, (a - (x * x + j) * span / (u + 1)) * ENGINE_SAMPLES_PER_FOOT, c / (u + 1));
  }
  return clamped;
}

void engine_template(EngineSound& e, SoundCache& cache, const char* engine_class) {
  sound_builtin_tables(cache);
  // A null class (no bike) counts as four-stroke; "50" changes only the two-stroke high torque.
  bool four = !engine_class || ends_with(engine_class, 'f');
  bool fifty = engine_class && strcmp(engine_class, "50") == 0;
  e.firing_factor = four ? 0.5f : 1.0f;
  e.low_torque = four ? -2.5f : -3.5f;
  e.high_torque = four ? 2.5f : (fifty ? 1.5f : 3.5f);
  e.min_rpm = 1000;
  const PipeLine& p = four ? kFourStrokePipe : kTwoStrokePipe;
  engine_pipe_line(e.taps, p.a, p.b, p.c, p.first, p.last);
  e.table = four ? &cache.four_stroke : &cache.two_stroke;
  e.bias[0] = 0;
  e.bias_count = 1;
  e.scale[0] = 1;
  e.scale_count = 1;
}

std::vector<std::string> engine_braap_names(const std::string& name, const char* engine_class) {
  std::vector<std::string> out;
  // Example: "bikes/red-250-v2.png" gives "bikes/red-250-v2.braap", "bikes/red-250.braap" and
  // "bikes/red.braap", then "@default250.braap" for class "250".
  if (!name.empty()) {
    size_t slash = name.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    std::string current = (dot == std::string::npos || dot < base ? name : name.substr(0, dot)) + ".braap";
    out.push_back(current);
    for (;;) {
      size_t dash = current.rfind('-');
      if (dash == std::string::npos || dash < base) break;
      current = current.substr(0, dash) + ".braap";
      out.push_back(current);
    }
  }
  static const char* const defaults[][2] = {{"50", "@default50.braap"},     {"125", "@default125.braap"},
                                            {"250f", "@default250f.braap"}, {"250", "@default250.braap"},
                                            {"450f", "@default450f.braap"}};
  if (engine_class)
    for (const auto& d : defaults)
      if (strcmp(engine_class, d[0]) == 0) out.push_back(d[1]);
  return out;
}

void engine_braap_read(EngineSound& e, SoundCache& cache, Vfs& vfs, VfsFile* f, const char* name) {
  // Taps start at fixed delays with zero gain, so a file with no pipe line leaves the pipe silent
  // rather than keeping the template's.
  for (int i = 0; i < ENGINE_TAPS; ++i) {
    e.taps[i].offset = ENGINE_RING - kFileDelays[i];
    e.taps[i].gain = 0;
  }
  bool bias_seen = false, scale_seen = false;
  char line[1024];
  while (vfs_gets(f, line, int(sizeof line))) {
    if (char* hash = strchr(line, '#')) *hash = 0;
    char word[32] = "";
    int used = 0;
    if (sscanf(line, " %31s%n", word, &used) != 1) continue;
    const char* rest = line + used;
    if (strcmp(word, "pipe") == 0) {
      float a = 5, b = 0.918207f, c = -0.85f;
      int first = 0, last = 15;
      // sscanf stops at the first field it cannot read and leaves the rest at their defaults, so
      // "pipe 3" keeps b, c and taps 0 to 15.
      sscanf(rest, "%f %f %f %d %d", &a, &b, &c, &first, &last);
      if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
        message_post("%.512s: bad pipe line\n", name);
        continue;
      }
      if (engine_pipe_line(e.taps, a, b, c, first, last) > 0)
        message_post("%.512s: pipe delay out of range, clamped\n", name);
    } else if (strcmp(word, "minrpm") == 0 || strcmp(word, "lowtorque") == 0 || strcmp(word, "hightorque") == 0) {
      float& target = word[0] == 'm' ? e.min_rpm : (word[0] == 'l' ? e.low_torque : e.high_torque);
      if (!read_one(rest, target)) message_post("%.512s: bad %s\n", name, word);
    } else if (strcmp(word, "bias") == 0 || strcmp(word, "scale") == 0) {
      bool is_bias = word[0] == 'b';
      bool bad = false;
      // Values go straight into the record's list and count up to the first bad one. A line with
      // none leaves the old list and count.
      int n = read_list(rest, is_bias ? e.bias : e.scale, ENGINE_LIST_MAX, &bad);
      if (bad) message_post("%.512s: bad %s value\n", name, word);
      if (n > 0) {
        (is_bias ? e.bias_count : e.scale_count) = n;
        (is_bias ? bias_seen : scale_seen) = true;
      }
    } else if (strcmp(word, "soundtable") == 0) {
      // The trimmed rest of the line is the table name; a table that fails to load leaves e.table
      // as it was.
      std::string file = rest;
      while (!file.empty() && isspace((unsigned char)file.back())) file.pop_back();
      size_t start = 0;
      while (start < file.size() && isspace((unsigned char)file[start])) ++start;
      file = file.substr(start);
      if (const SoundTable* t = sound_cache_table(cache, vfs, file.c_str())) e.table = t;
    }
  }
  // Without a usable list the identity comes back, so engine_fire's modulo has a count of at least
  // 1.
  if (!bias_seen) e.bias[0] = 0, e.bias_count = 1;
  if (!scale_seen) e.scale[0] = 1, e.scale_count = 1;
}

void engine_sound_free(EngineSound& e) {
  voice_free(e.voice);
  e.voice = nullptr;
}

void engine_sound_setup(EngineSound& e, AudioOutput* output, SoundCache& cache, Vfs& vfs, const BikeSpec* bike,
                        const char* file_name) {
  engine_sound_free(e);
  // 128 is the middle of unsigned 8-bit samples, so the new voice loops silence, at volume 0,
  // until synthesis fills it.
  std::vector<uint8_t> silence(ENGINE_RING, 128);
  e.voice = voice_create(output, ENGINE_RING, silence.data(), 0);
  if (e.voice) {
    voice_set_loop(e.voice, true);
    voice_set_volume(e.voice, 0);
    voice_start(e.voice);
  }
  e.ring.assign(ENGINE_RING, 0.0f);
  e.write_position = ENGINE_START_WRITE;
  e.firing_phase = 0;
  e.phase_step = 0;
  e.firing_frequency = 10;
  // 2^24 x 10 / 44100 = 3804.36, which rounds to 3804: the step for the 10 Hz firing_frequency
  // above.
  e.phase_step = int(std::lround(16777216.0 * 10 / ENGINE_RATE));
  e.firing_count = 0;
  e.previous_rpm = 1000;
  e.volume_factor = 1;
  e.braap.clear();
  const char* engine_class = bike ? bike->engine_class : nullptr;
  engine_template(e, cache, engine_class);
  // With neither a file name nor a bike, the name is empty and the class null, so the chain is
  // empty and the template plays.
  std::string name = file_name ? file_name : (bike ? bike->bike_texture : "");
  for (const std::string& candidate : engine_braap_names(name, engine_class)) {
    VfsFile* f = vfs_open(vfs, candidate.c_str(), "rb");
    if (!f) continue;
    engine_braap_read(e, cache, vfs, f, candidate.c_str());
    vfs_close(f);
    e.braap = candidate;
    break;
  }
  // All four cells start on the table's first cell at weight 0 and step 0, so they stay silent
  // until the first firing sets them.
  const SoundCell& first = e.table->cells[0];
  for (EngineCellPlay& c : e.cells) c = EngineCellPlay{first.data->data(), first.count, 0, 0, 0};
}
