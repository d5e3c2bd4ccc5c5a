// The engine sounds: for each engine class a sound table of engine cycles
// synthesised at rpm rows and load columns, its sample files, and the
// class default ".braap" that names the table and sets the class's pipe,
// torque range and firing irregularities; plus short sounds for track
// scripts. Two-strokes fire every revolution through an expansion chamber
// (bright, raspy, ringing, missing at closed throttle); four-strokes every
// second revolution through a header and muffler (deep thump, little rasp).
//
// Each cycle is one firing: a zero-mean exhaust pressure pulse, the decaying
// resonances of the exhaust, and a burst of band-limited combustion noise
// made of random-phase partials (additive synthesis: no filters to design),
// faded in and out so cycles join without clicks.
#pragma once
#include <string>
#include <vector>

#include "gamedata/gd_plan.h"

// One damped resonance of the exhaust.
struct GdEngineMode {
  double hz;         // frequency
  double amplitude;  // at full load
  double decay_ms;   // time to fall to 1/e
};

struct GdEngineClass {
  const char* engine_class;     // "125", "250", "50", "250f", "450f"
  bool two_stroke;
  std::vector<double> rows;     // table rpm rows, ascending
  double pulse_ms;              // the exhaust pulse's rise time
  std::vector<GdEngineMode> modes;
  double noise;                 // combustion noise at full load
  double noise_low_hz, noise_high_hz, noise_decay_ms;
  double pipe[5];               // the ".braap" pipe line
  double min_rpm, low_torque, high_torque;
  const char* irregularity;     // a "bias" or "scale" line, or ""
};

// The five classes.
const std::vector<GdEngineClass>& gd_engine_classes();
// One firing cycle at an rpm and load (0..1); variant picks the cycle's own
// small differences (0..3). Samples at 44100 a second, values within -1..1.
std::vector<float> gd_engine_cycle(const GdEngineClass& c, double rpm, double load, int variant);
// The file names of a class: its ".braap", its table and its sample files.
std::string gd_engine_braap_name(const GdEngineClass& c);
std::string gd_engine_table_name(const GdEngineClass& c);
// The class default ".braap" text.
std::string gd_engine_braap_text(const GdEngineClass& c);
// Every engine sound file and the script sounds, into archive.
void gd_engine_sounds_plan(GdPlan& plan, const std::string& archive);
// The gate's clank: raw signed 16-bit little-endian mono at 44100 a second.
std::vector<float> gd_gate_clank();
// The horn the track scripts sound at the start and the finish, likewise.
std::vector<float> gd_horn();
#define GD_SOUND_HORN "@sounds/horn.raw"
