// Placing voices in space around the listener: the fall of level with
// distance, the pan by the listener's right axis and the Doppler shift of
// the source's and the listener's velocities. Positions in feet, velocities
// in ft/s. Every function gives a finite answer for any input: a source or
// listener at a non-finite place is silent, centred and unshifted.
#pragma once

// Seconds per foot at the speed of sound (1140.63 ft/s).
constexpr double SOUND_SECONDS_PER_FOOT = 0.0008767085;
// A listener moving faster than this between two frames has jumped (a
// camera cut): its velocity is taken as 0 rather than a sonic boom.
constexpr double SOUND_LISTENER_MAX_SPEED = 570;

// Where the sound is heard from: the camera, or whatever view the program has.
struct AudioListener {
  double position[3] = {0, 0, 0};  // ft
  double velocity[3] = {0, 0, 0};  // ft/s
  double right[3] = {1, 0, 0};     // unit right axis of the view
  bool placed = false;             // a position has been given since the last cut
};

// Full level within 1 ft, half at 49 ft: 1 / max(1 + (r - 1) / 48, 1).
double sound_distance_gain(double r);
// The playback rate factor for a source at S moving at vs, heard at L moving
// at vl: (1 - vl.n / c) / (1 - vs.n / c) with n the unit vector from S to L,
// 0.125 when that would pass 8, 1 within 1/32 ft.
double sound_doppler(const double S[3], const double vs[3], const double L[3], const double vl[3]);
// -32767 .. 32767: -32767 x ((L - S).R) / |L - S|, 0 within 1/32 ft.
int sound_pan(const double S[3], const double L[3], const double R[3]);
// A level 0..1 (and beyond) as a voice volume 0..32767.
int sound_volume(double level);
// A rate in samples per second, clamped to 100 .. 1000000.
int sound_rate(double rate);
// Distance from L to S; infinite for non-finite input.
double sound_distance(const double S[3], const double L[3]);

// Moves the listener to a position with a right axis, seconds after its last
// place: its velocity follows from the move. A first place, a move of no
// time, a jump faster than SOUND_LISTENER_MAX_SPEED (a cut) or a cut the
// caller names leaves it at rest; non-finite input is ignored.
void audio_listener_follow(AudioListener& l, const double position[3], const double right[3], double seconds,
                           bool cut);
