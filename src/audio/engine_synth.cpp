// Engine sound synthesis: one frame's samples for one engine.
#include <algorithm>
#include <cmath>

#include "audio/engine_sound.h"
#include "platform/audio.h"

namespace {

constexpr int kPhaseOne = 1 << 24;          // one firing interval in the firing phase
// At this cap phase_step is 2^24 / 4, so the firing phase crosses at most once per sample and a
// single if in engine_make suffices.
constexpr double kMaxFiringHz = 11025;      // a firing every four samples at most
constexpr double kMaxRpm = 100000;          // engine readings beyond this are not engines

double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

// The neighbours of value among ascending keys and the fraction between them.
void bracket(const std::vector<float>& keys, double value, int& lower, int& upper, double& fraction) {
  // Example: keys 1000, 3000, 6000 and value 4500 give lower 1, upper 2 and fraction 0.5. A value
  // outside the keys pins both to the end key with fraction 0, and NaN pins to the last key.
  int n = int(keys.size());
  int first_above = n;
  for (int i = 0; i < n; ++i)
    if (keys[size_t(i)] > value) {
      first_above = i;
      break;
    }
  if (first_above == 0) {
    lower = upper = 0;
  } else if (first_above == n) {
    lower = upper = n - 1;
  } else {
    lower = first_above - 1;
    upper = first_above;
  }
  double span = double(keys[size_t(upper)]) - keys[size_t(lower)];
  fraction = lower == upper || !(span > 0) ? 0 : clamp01((value - keys[size_t(lower)]) / span);
}

}  // namespace

// Example: low -2.5, high 2.5 and torque 0 give 0.5. Equal torques or a non-finite torque give 0.
double engine_load(const EngineSound& e, double torque) {
  double span = double(e.high_torque) - e.low_torque;
  if (!(span != 0) || !std::isfinite(torque)) return 0;
  return clamp01((torque - e.low_torque) / span);
}

void engine_fire(EngineSound& e, double rpm, double load) {
  // m is this firing's number before it is counted; bias and scale cycle through their lists by
  // it.
  const int64_t m = e.firing_count;
  double firing_rpm = (rpm + e.bias[m % e.bias_count]) * e.scale[m % e.scale_count];
  if (!(firing_rpm >= e.min_rpm)) firing_rpm = e.min_rpm;  // NaN too
  e.firing_count = m + 1;
  // Example: 6000 rpm four-stroke is 6000 x 0.5 / 60 = 50 Hz, with phase_step round(2^24 x 50 /
  // 44100) = 19022.
  double f = std::max(5.0, firing_rpm * e.firing_factor / 60);
  if (!(f <= kMaxFiringHz)) f = kMaxFiringHz;
  e.firing_frequency = float(f);
  e.phase_step = int(std::lround(double(kPhaseOne) * f / ENGINE_RATE));

  const SoundTable& t = *e.table;
  int r0, r1, c0, c1;
  double u, w;
  bracket(t.row_rpm, firing_rpm, r0, r1, u);
  bracket(t.column_load, clamp01(load), c0, c1, w);
  const int rows[4] = {r0, r1, r0, r1}, columns[4] = {c0, c0, c1, c1};
  const double weights[4] = {(1 - u) * (1 - w), u * (1 - w), (1 - u) * w, u * w};
  for (int i = 0; i < 4; ++i) {
    const SoundCell& cell = t.cells[size_t(rows[i] * t.columns + columns[i])];
    EngineCellPlay& p = e.cells[i];
    p.data = cell.data->data();
    p.count = cell.count;
    p.weight = float(weights[i]);
    // The cycle to start is the firing number, or the remap entry it selects, modulo the cycle
    // count. A cell of 3000 samples and 3 cycles at s = 5 starts at sample 2000.
    int64_t s = cell.remap.empty() ? m + 1 : cell.remap[size_t((m + 1) % int64_t(cell.remap.size()))];
    double length = double(cell.count) / cell.cycles;
    p.phase = int64_t(std::trunc(double(s % cell.cycles) * length)) * 1024;
    // The cell plays one cycle per firing interval: one cycle of 1024 samples at 50 Hz gives
    // trunc(1024 x 50 / 44100 x 1024) = 1188 per output sample.
    p.step = int64_t(std::trunc(length * f / ENGINE_RATE * 1024));
  }
}

int engine_make(EngineSound& e, int play_position, double rpm, double torque, uint8_t* out, int* first) {
  *first = e.write_position;
  // *first is set even when nothing is made; a record that is not set up makes nothing.
  if (e.ring.size() != ENGINE_RING || !e.table) return 0;
  if (!std::isfinite(rpm)) rpm = e.previous_rpm;
  rpm = std::clamp(rpm, 0.0, kMaxRpm);
  const double load = engine_load(e, torque);
  // Counts the samples up to 0.1 s past the play position; the second % turns a negative remainder
  // positive. Example: play 1000 and write 5000 give 410.
  int n = ((play_position - e.write_position + ENGINE_AHEAD) % ENGINE_RING + ENGINE_RING) % ENGINE_RING;
  n = std::min(n, int(ENGINE_BATCH_MAX));
  if (n == 0) return 0;

  // The taps that sound, read relative to the write position.
  int tap_offset[ENGINE_TAPS];
  float tap_gain[ENGINE_TAPS];
  int taps = 0;
  for (const EnginePipeTap& t : e.taps)
    if (t.gain != 0) {
      tap_offset[taps] = t.offset;
      tap_gain[taps++] = t.gain;
    }
  float* ring = e.ring.data();
  int w = e.write_position;
  const double previous = e.previous_rpm;
  for (int k = 0; k < n; ++k) {
    float value = 0;
    for (EngineCellPlay& c : e.cells) {
      int64_t index = c.phase >> 10;
      // A cell past its end stays silent until the next firing restarts it.
      if (index < c.count) value += c.weight * c.data[index];
      c.phase += c.step;
    }
    for (int i = 0; i < taps; ++i) value += tap_gain[i] * ring[(w + tap_offset[i]) & (ENGINE_RING - 1)];
    value = std::clamp(value, -16.0f, 16.0f);
    ring[w] = value;
    e.firing_phase += e.phase_step;
    if (e.firing_phase > kPhaseOne - 1) {
      // rpm moves linearly across the frame: previous 3000, rpm 5000 and k = n / 2 fire at 4000.
      engine_fire(e, previous + double(k) / n * (rpm - previous), load);
      e.firing_phase -= kPhaseOne;
    }
    w = (w + 1) & (ENGINE_RING - 1);
  }
  e.previous_rpm = float(rpm);
  for (int k = 0; k < n; ++k) {
    float v = ring[(*first + k) & (ENGINE_RING - 1)];
    // -1..1 maps to 0..254, with silence (0) at 127; values beyond that clip at 0 and 255.
    out[k] = uint8_t(std::clamp(std::lround((double(v) + 1) * 127), 0L, 255L));
  }
  e.write_position = w;
  return n;
}

void engine_sound_synthesise(EngineSound& e, double rpm, double torque) {
  if (!e.voice) return;
  uint8_t out[ENGINE_BATCH_MAX];
  int first = 0;
  int n = engine_make(e, voice_position(e.voice), rpm, torque, out, &first);
  if (n > 0) voice_write(e.voice, n, out, first);
}
