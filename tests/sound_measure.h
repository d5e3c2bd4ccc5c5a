// Measures of recorded and synthesised sound for the tests: the level, the
// fundamental (the repetition rate found by autocorrelation, which for an
// engine is its firing frequency), the spectral centroid and clipping.
#pragma once
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Unsigned 8-bit samples (one channel of interleaved ones) as -1..1 values.
inline std::vector<float> sound_from_u8(const std::string& bytes, int channels, int channel, size_t from = 0,
                                        size_t count = SIZE_MAX) {
  std::vector<float> out;
  for (size_t i = from * channels + channel; i < bytes.size() && out.size() < count; i += size_t(channels))
    out.push_back((uint8_t(bytes[i]) - 128) / 128.0f);
  return out;
}

inline double sound_rms(const std::vector<float>& x) {
  double mean = 0, sum = 0;
  for (float v : x) mean += v;
  mean /= x.empty() ? 1 : double(x.size());
  for (float v : x) sum += (v - mean) * (v - mean);
  return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

// The level of a sound over windows of ms milliseconds: the mean of its
// rectified values. Its repetition rate is the rate of the engine's pulses,
// whatever the exhaust's ringing does between them.
inline std::vector<float> sound_envelope(const std::vector<float>& x, double rate, double ms) {
  double mean = 0;
  for (float v : x) mean += v;
  mean /= x.empty() ? 1 : double(x.size());
  size_t w = std::max<size_t>(1, size_t(rate * ms / 1000));
  std::vector<float> out(x.size(), 0);
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += std::fabs(x[i] - mean);
    if (i >= w) sum -= std::fabs(x[i - w] - mean);
    out[i] = float(sum / double(w));
  }
  return out;
}

// The repetition rate in Hz between low and high: the shortest lag whose
// normalised autocorrelation comes within 15% of the best lag's (so that a
// multiple of the period, where cycles that differ a little repeat exactly,
// is not taken for it); 0 for silence.
inline double sound_fundamental(const std::vector<float>& x, double rate, double low, double high) {
  int min_lag = int(rate / high), max_lag = int(rate / low);
  if (int(x.size()) < 2 * max_lag || min_lag < 1) return 0;
  double mean = 0;
  for (float v : x) mean += v;
  mean /= double(x.size());
  std::vector<double> d(x.size());
  for (size_t i = 0; i < x.size(); ++i) d[i] = x[i] - mean;
  const size_t n = x.size() - size_t(max_lag);
  std::vector<double> r(size_t(max_lag) + 1, 0);
  double best = 0;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      xy += d[i] * d[i + size_t(lag)];
      xx += d[i] * d[i];
      yy += d[i + size_t(lag)] * d[i + size_t(lag)];
    }
    r[size_t(lag)] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (r[size_t(lag)] > best) best = r[size_t(lag)];
  }
  if (best <= 0.2) return 0;
  for (int lag = min_lag; lag <= max_lag; ++lag) {
    if (r[size_t(lag)] < 0.85 * best) continue;
    // The peak of this lobe, refined between neighbouring lags.
    while (lag < max_lag && r[size_t(lag) + 1] > r[size_t(lag)]) ++lag;
    double a = r[size_t(lag) - 1], b = r[size_t(lag)], c = lag < max_lag ? r[size_t(lag) + 1] : b;
    double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    return rate / (lag + shift);
  }
  return 0;
}

// The power-weighted mean frequency of the spectrum (a plain DFT over bins
// up to max_hz; slow but fine for a second of sound).
inline double sound_centroid(const std::vector<float>& x, double rate, double max_hz = 8000) {
  const size_t n = std::min<size_t>(x.size(), 8192);
  const double pi = 3.14159265358979323846;
  double weighted = 0, total = 0;
  for (size_t k = 1; k < n / 2 && k * rate / double(n) <= max_hz; ++k) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      double a = 2 * pi * double(k) * double(i) / double(n);
      double w = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(n));
      re += x[i] * w * std::cos(a);
      im -= x[i] * w * std::sin(a);
    }
    double p = re * re + im * im;
    weighted += p * double(k) * rate / double(n);
    total += p;
  }
  return total > 0 ? weighted / total : 0;
}

// The amplitude of one frequency in a sound (a single DFT bin over the whole
// sound, Hann windowed): about half the peak of a pure tone of that frequency.
inline double sound_tone_level(const std::vector<float>& x, double rate, double hz) {
  if (x.empty()) return 0;
  double re = 0, im = 0, n = double(x.size()), w = 2 * 3.14159265358979323846 * hz / rate;
  for (size_t i = 0; i < x.size(); ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * double(i) / n);
    re += x[i] * hann * std::cos(w * double(i));
    im -= x[i] * hann * std::sin(w * double(i));
  }
  return 2 * std::sqrt(re * re + im * im) / n;
}
