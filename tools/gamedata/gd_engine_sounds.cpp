/*
 * Synthesises engine sound tables and two effects as raw 16-bit audio and plans them into an
 * archive. For each engine class, gd_engine_sounds_plan asks gd_engine_cycle for four variants of
 * one firing cycle at every rpm row and each of three loads. It joins them into a cell, scales all
 * of a class's cells to one peak and writes each as a .raw sample listed in a table that the
 * class's braap text names. Every random draw has a fixed seed, so output repeats exactly between
 * runs.
 */
#include "gamedata/gd_engine_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamedata/gd_noise.h"

namespace {

constexpr double kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLoads[] = {0, 0.5, 1};
constexpr int kLoadCount = 3;
constexpr int kCycles = 4;       // cycles per cell, each a little different
constexpr double kPeak = 0.8;    // the loudest cell's peak; the pipe adds to it

// The extra 1 on the bound lets the last row in despite rounding; rows(1500, 13500, 2000) gives
// 1500, 3500, ..., 13500, seven rows.
std::vector<double> rows(double from, double to, double step) {
  std::vector<double> out;
  for (double r = from; r <= to + 1; r += step) out.push_back(r);
  return out;
}

// Raw signed 16-bit little-endian.
GdBytes pcm16(const std::vector<float>& v) {
  GdBytes out;
  out.reserve(v.size() * 2);
  for (float x : v) {
    // Clamping to just under 1 keeps the product within -32768..32767; the low byte is pushed
    // first.
    int s = int(std::lround(std::clamp(double(x), -1.0, 32767.0 / 32768) * 32768));
    out.push_back(uint8_t(s & 255));
    out.push_back(uint8_t((s >> 8) & 255));
  }
  return out;
}

std::string number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// For class "125", row 0 and load column 2 this gives "sounds/engine125/r0c2.raw".
std::string sample_name(const GdEngineClass& c, int row, int column) {
  return "sounds/engine" + std::string(c.engine_class) + "/r" + std::to_string(row) + "c" + std::to_string(column) +
         ".raw";
}

}  // namespace

const std::vector<GdEngineClass>& gd_engine_classes() {
  // Built once on the first call and kept for the rest of the run.
  static const std::vector<GdEngineClass> classes = {
      {"125", true, rows(1500, 13500, 1500), 0.45,
       {{1150, 0.55, 2.2}, {2500, 0.3, 1.3}, {540, 0.45, 3.5}}, 0.35, 1500, 6000, 2.5,
       {1.6, 0.3, -0.6, 0, 15}, 1300, -2, 14, "bias 0 12 -10 6"},
      {"250", true, rows(1500, 10500, 1500), 0.7,
       {{720, 0.55, 3.2}, {1650, 0.3, 1.8}, {330, 0.5, 5.5}}, 0.3, 1000, 4500, 3.5,
       {2.1, 0.35, -0.6, 0, 15}, 1300, -3, 26, "bias 0 10 -12 5"},
      {"50", true, rows(1500, 13500, 2000), 0.3,
       {{1700, 0.55, 1.4}, {3300, 0.3, 0.9}, {820, 0.35, 2.4}}, 0.3, 2500, 8000, 1.8,
       {1.1, 0.2, -0.5, 0, 15}, 1500, -0.5, 3, "bias 0 15 -10"},
      {"250f", false, rows(1500, 13500, 1500), 1.0,
       {{430, 0.6, 6}, {950, 0.3, 3}, {165, 0.55, 12}}, 0.15, 600, 3000, 4,
       {4.2, 0.9, -0.5, 0, 15}, 1400, -3, 16, "scale 1 0.996 1.003 0.999"},
      {"450f", false, rows(1500, 12000, 1500), 1.5,
       {{300, 0.6, 8}, {700, 0.3, 4}, {110, 0.65, 16}}, 0.15, 400, 2500, 5,
       {5, 0.9, -0.6, 0, 15}, 1300, -4, 30, "scale 1 0.994 1.004 0.998 1.002"},
  };
  return classes;
}

std::vector<float> gd_engine_cycle(const GdEngineClass& c, double rpm, double load, int variant) {
  // A two-stroke fires every revolution, a four-stroke every other one, and a cycle spans one
  // firing, with at least 16 samples. A four-stroke at 6000 rpm fires at 50 Hz, giving 882
  // samples; a two-stroke at 13500 rpm gives 196.
  const double firing_hz = rpm * (c.two_stroke ? 1.0 : 0.5) / 60;
  const int n = std::max(16, int(std::lround(kRate / firing_hz)));
  // The seed mixes rpm, load in hundredths, variant and the first character of the class name, so
  // a given cell is drawn the same on every run.
  GdRandom random{gd_hash(int(rpm), int(load * 100), variant, 0x5eed + uint32_t(c.engine_class[0]))};
  // A two-stroke at a closed throttle misses every other firing.
  double strength = 0.4 + 0.6 * load;
  if (c.two_stroke && load < 0.25 && variant % 2 == 1) strength *= 0.85;
  strength *= gd_random_range(random, 0.97, 1.03);
  // High rpm brightens the pulse a little.
  const double tau = c.pulse_ms / 1000 * (1 - 0.25 * std::min(1.0, rpm / 13000));

  struct Partial {
    double hz, phase;
  };
  // Twenty-four sines at random pitches between the class's noise limits make the hiss; their sum
  // is later divided by the square root of the count to keep its level near that of one partial.
  std::vector<Partial> partials(24);
  for (Partial& p : partials)
    p = {gd_random_range(random, c.noise_low_hz, c.noise_high_hz), gd_random_range(random, 0, 2 * kPi)};
  std::vector<double> phases;
  // Each resonant mode gets a small random phase offset of up to 0.15 radians either way.
  for (size_t i = 0; i < c.modes.size(); ++i) phases.push_back(gd_random_range(random, -0.15, 0.15));

  std::vector<float> out(static_cast<size_t>(n));
  // The fade-in lasts about 13 samples; the fade-out takes 8% of the cycle but at least 4 samples.
  const double fade_in = 0.0003 * kRate, fade_out = std::max(4.0, 0.08 * n);
  for (int i = 0; i < n; ++i) {
    double t = i / kRate;
    double x = t / tau;
    // x e^(1-x) peaks at 1 when t equals tau, and the last factor turns the pulse negative after
    // twice tau.
    double v = strength * x * std::exp(1 - x) * (1 - x / 2);  // the pulse and the rarefaction after it
    for (size_t k = 0; k < c.modes.size(); ++k) {
      const GdEngineMode& m = c.modes[k];
      v += strength * m.amplitude * std::exp(-t * 1000 / m.decay_ms) * std::sin(2 * kPi * m.hz * t + phases[k]);
    }
    double noise = 0;
    for (const Partial& p : partials) noise += std::sin(2 * kPi * p.hz * t + p.phase);
    v += c.noise * (0.3 + 0.7 * load) * std::exp(-t * 1000 / c.noise_decay_ms) * noise / std::sqrt(double(partials.size()));
    double edge = std::min({1.0, i / fade_in, (n - 1 - i) / fade_out});
    // A raised-cosine ramp over the fade zones; the first and last samples both come out zero, so
    // joined cycles meet without a jump.
    double smooth = edge >= 1 ? 1 : 0.5 - 0.5 * std::cos(kPi * edge);
    out[size_t(i)] = float(v * smooth);
  }
  return out;
}

std::string gd_engine_braap_name(const GdEngineClass& c) { return "default" + std::string(c.engine_class) + ".braap"; }

std::string gd_engine_table_name(const GdEngineClass& c) { return "sounds/engine" + std::string(c.engine_class) + "/table"; }

std::string gd_engine_braap_text(const GdEngineClass& c) {
  std::string s = "# Engine sound of the " + std::string(c.engine_class) + " class (" +
                  (c.two_stroke ? "two-stroke" : "four-stroke") + "), written by lr-gamedata.\n";
  s += "pipe " + number(c.pipe[0]) + " " + number(c.pipe[1]) + " " + number(c.pipe[2]) + " " + number(c.pipe[3]) +
       " " + number(c.pipe[4]) + "\n";
  s += "minrpm " + number(c.min_rpm) + "\n";
  s += "lowtorque " + number(c.low_torque) + "\n";
  s += "hightorque " + number(c.high_torque) + "\n";
  // An empty irregularity string adds no line.
  if (*c.irregularity) s += std::string(c.irregularity) + "\n";
  s += "soundtable @" + gd_engine_table_name(c) + "\n";
  return s;
}

std::vector<float> gd_gate_clank() {
  // 1.2 seconds, or 52920 samples: five decaying ringing modes, plus a short burst of seeded noise
  // for the strike and a 20-sample ramp at the start.
  const int n = int(kRate * 1.2);
  const GdEngineMode modes[] = {{523, 0.5, 260}, {1187, 0.35, 180}, {2031, 0.3, 120}, {3120, 0.2, 80}, {4410, 0.15, 50}};
  GdRandom random{gd_hash(7, 7, 7, 0xc1a4)};
  std::vector<float> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double t = i / kRate, v = 0;
    for (const GdEngineMode& m : modes) v += m.amplitude * std::exp(-t * 1000 / m.decay_ms) * std::sin(2 * kPi * m.hz * t);
    v += 0.5 * std::exp(-t * 1000 / 6) * gd_random_range(random, -1, 1);  // the strike
    out[size_t(i)] = float(0.6 * v * std::min(1.0, i / 20.0));
  }
  return out;
}

std::vector<float> gd_horn() {
  // An air horn's two reeds a major third apart, each a buzz of decaying
  // harmonics with a slow waver, eased in and out.
  const int n = int(kRate * 1.4);
  std::vector<float> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double t = i / kRate, v = 0;
    for (double hz : {311.1, 392.0}) {
      double phase = 2 * kPi * hz * t + 0.8 * std::sin(2 * kPi * 5.5 * t);
      for (int k = 1; k <= 14; ++k) v += std::sin(k * phase) / (k * (1 + 0.15 * k));
    }
    // Rises over 40 ms and falls over the last 200 ms.
    double envelope = std::min(1.0, t / 0.04) * std::min(1.0, (1.4 - t) / 0.2);
    out[size_t(i)] = float(0.3 * v * envelope);
  }
  return out;
}

void gd_engine_sounds_plan(GdPlan& plan, const std::string& archive) {
  for (const GdEngineClass& c : gd_engine_classes()) {
    // Every cell first, to scale the class to one peak.
    std::vector<std::vector<float>> cells;
    double peak = 0;
    for (double rpm : c.rows)
      for (double load : kLoads) {
        std::vector<float> cell;
        for (int k = 0; k < kCycles; ++k) {
          std::vector<float> cycle = gd_engine_cycle(c, rpm, load, k);
          cell.insert(cell.end(), cycle.begin(), cycle.end());
        }
        for (float v : cell) peak = std::max(peak, double(std::fabs(v)));
        cells.push_back(std::move(cell));
      }
    // Scales the class so that its loudest sample reaches kPeak; a class whose cells are all
    // silent stays unscaled.
    const double gain = peak > 0 ? kPeak / peak : 1;
    // Table layout: the row and load counts, the rpm values, the load values, then one line per
    // cell naming its sample, rpm-major to match the order the cells were made.
    std::string table = "SOUNDTABLE " + std::to_string(c.rows.size()) + " " + std::to_string(kLoadCount) + "\n";
    for (double rpm : c.rows) table += number(rpm) + " ";
    table += "\n";
    for (double load : kLoads) table += number(load) + " ";
    table += "\n";
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (int l = 0; l < kLoadCount; ++l) {
        // r * kLoadCount + l follows the nested rpm-then-load order of the first pass.
        std::vector<float>& cell = cells[r * kLoadCount + size_t(l)];
        for (float& v : cell) v = float(v * gain);
        std::string name = sample_name(c, int(r), l);
        table += "-1 " + std::to_string(kCycles) + " @" + name + "\n";
        gd_plan_add(plan, archive, name, GD_PLAIN, pcm16(cell));
      }
    gd_plan_add_text(plan, archive, gd_engine_table_name(c), GD_PLAIN, table);
    gd_plan_add_text(plan, archive, gd_engine_braap_name(c), GD_PLAIN, gd_engine_braap_text(c));
  }
  gd_plan_add(plan, archive, "sounds/gate_clank.raw", GD_PLAIN, pcm16(gd_gate_clank()));
  gd_plan_add(plan, archive, GD_SOUND_HORN + 1, GD_PLAIN, pcm16(gd_horn()));
}
