/*
 * Turns positions and velocities into what a voice takes: a distance and its gain, a Doppler rate
 * factor, a pan, and a volume and rate clamped to voice ranges. Non-finite input gives a fixed
 * fallback rather than spreading. audio_listener_follow keeps an AudioListener's position,
 * velocity and right axis current from frame to frame, in the form the other functions take as L,
 * vl and R.
 */
#include "audio/sound_place.h"

#include <cmath>

namespace {

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// L - S and its squared length; false when not finite.
bool offset(const double S[3], const double L[3], double d[3], double& length2) {
  for (int i = 0; i < 3; ++i) d[i] = L[i] - S[i];
  length2 = dot(d, d);
  return std::isfinite(length2);
}

}  // namespace

double sound_distance(const double S[3], const double L[3]) {
  double d[3], length2;
  if (!offset(S, L, d, length2)) return INFINITY;
  return std::sqrt(length2);
}

double sound_distance_gain(double r) {
  if (std::isnan(r)) return 0;
  // Example: r = 49 gives k = 2 and gain 0.5; r below 1 gives k < 1 and gain 1; infinite r gives
  // 0.
  double k = 1 + (r - 1) / 48;
  return 1 / (k > 1 ? k : 1);
}

double sound_doppler(const double S[3], const double vs[3], const double L[3], const double vl[3]) {
  double d[3], length2;
  // Non-finite or nearly coincident inputs give 1, no shift.
  if (!offset(S, L, d, length2) || !finite3(vs) || !finite3(vl) || length2 < 1.0 / 1024) return 1;
  double length = std::sqrt(length2);
  double n[3] = {d[0] / length, d[1] / length, d[2] / length};
  double a = 1 - SOUND_SECONDS_PER_FOOT * dot(vl, n);
  double b = 1 - SOUND_SECONDS_PER_FOOT * dot(vs, n);
  if (a > 8 * b) return 0.125;
  double factor = a / b;
  return std::isfinite(factor) ? factor : 1;
}

int sound_pan(const double S[3], const double L[3], const double R[3]) {
  double d[3], length2;
  if (!offset(S, L, d, length2) || !finite3(R) || length2 < 1.0 / 1024) return 0;
  double p = -32767 * dot(d, R) / std::sqrt(length2);
  // NaN fails the first test and is centred at 0, while values at or below -32767 saturate there.
  if (!(p > -32767)) return p == p ? -32767 : 0;
  return p < 32767 ? int(p) : 32767;
}

int sound_volume(double level) {
  if (!(level > 0)) return 0;
  if (level >= 1) return 32767;
  return int(level * 32767);
}

int sound_rate(double rate) {
  if (!(rate > 100)) return 100;
  if (rate > 1000000) return 1000000;
  return int(rate);
}

void audio_listener_follow(AudioListener& l, const double position[3], const double right[3], double seconds,
                           bool cut) {
  if (!finite3(position)) return;
  // Velocity comes from the move only for a placed listener, with no cut and a positive finite
  // time.
  bool moving = l.placed && !cut && seconds > 0 && std::isfinite(seconds);
  double v[3] = {0, 0, 0};
  if (moving) {
    for (int i = 0; i < 3; ++i) v[i] = (position[i] - l.position[i]) / seconds;
    if (!finite3(v) || dot(v, v) > SOUND_LISTENER_MAX_SPEED * SOUND_LISTENER_MAX_SPEED) v[0] = v[1] = v[2] = 0;
  }
  // A placed listener moved in zero or negative time, without a cut, keeps its previous velocity.
  if (moving || !l.placed || cut) {
    for (int i = 0; i < 3; ++i) l.velocity[i] = v[i];
  }
  for (int i = 0; i < 3; ++i) l.position[i] = position[i];
  l.placed = true;
  if (finite3(right)) {
    double n = std::sqrt(dot(right, right));
    // A near-zero right axis keeps the previous one.
    if (n > 1e-9)
      for (int i = 0; i < 3; ++i) l.right[i] = right[i] / n;
  }
}
