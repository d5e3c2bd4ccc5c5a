/*
 * Drives the race's sound from the simulation once per frame. audio_frame first lets
 * audio_engines_follow make or free an engine voice per rider slot to match the world's bikes and
 * liveries, then synthesises each engine from its drivetrain's rpm and torque, and last
 * audio_place_voices sets every voice's rate, volume and pan around the listener. Each engine
 * remembers the bike, model and livery its sound was built for, so a voice is rebuilt only when
 * one of them changes. Script sounds are numbered by their place in a vector and every script
 * setter looks them up through one bounds check.
 */
#include "audio/audio_system.h"

#include <cmath>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/drivetrain.h"
#include "bike/sim_tic.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "vfs/vfs.h"

namespace {

// Reads the frame body's place and linear velocity from the physics body, widened to doubles for
// the sound math.
void frame_place(const BikeSim& bike, double position[3], double velocity[3]) {
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  const dReal* v = dBodyGetLinearVel(bike.body[BIKE_FRAME]);
  for (int i = 0; i < 3; ++i) {
    position[i] = p[i];
    velocity[i] = v[i];
  }
}

// Negative or past-the-end numbers give null, which each script setter turns into a 0 result.
ScriptSound* script(AudioSystem& a, int n) {
  return n >= 0 && size_t(n) < a.scripts.size() ? &a.scripts[size_t(n)] : nullptr;
}

}  // namespace

// The bike pointer is kept with the texture so the livery holds only while the slot still has that
// bike.
void audio_engine_livery(AudioSystem& a, int slot, const BikeSim* bike, const std::string& texture) {
  if (slot < 0 || slot >= AUDIO_SLOTS) return;
  AudioEngine& e = a.engines[size_t(slot)];
  e.livery_bike = bike;
  e.livery = texture;
}

void audio_engines_follow(AudioSystem& a, Vfs& vfs, const SimWorld& world) {
  for (int slot = 0; slot < AUDIO_SLOTS; ++slot) {
    AudioEngine& e = a.engines[size_t(slot)];
    const BikeSim* bike = world.slots[size_t(slot)].bike.get();
    if (!bike) {
      // Only an engine that was set up has a sound to free; the reset leaves the slot ready to be
      // rebuilt for its next bike.
      if (e.bike) engine_sound_free(e.sound);
      e.bike = nullptr;
      e.catalogue_index = -1;
      e.sounded_livery.clear();
      continue;
    }
    // A livery set for a previous occupant of the slot is ignored, falling back to the
    // catalogue's.
    const std::string livery = e.livery_bike == bike ? e.livery : std::string();
    // A rebuild happens only on a change: the same bike switched to another model changes
    // catalogue_index and gets a new sound.
    if (e.bike == bike && e.catalogue_index == bike->catalogue_index && e.sounded_livery == livery) continue;
    engine_sound_setup(e.sound, a.output, a.cache, vfs, bike->model, livery.empty() ? nullptr : livery.c_str());
    e.bike = bike;
    e.catalogue_index = bike->catalogue_index;
    e.sounded_livery = livery;
    if (a.verbosity > 0)
      log_message("Engine sound of slot %d: %s\n", slot, e.sound.braap.empty() ? "built-in" : e.sound.braap.c_str());
  }
}

void audio_listener_at_bike(AudioListener& l, const BikeSim& bike) {
  double position[3], velocity[3];
  frame_place(bike, position, velocity);
  const dReal* r = dBodyGetRotation(bike.body[BIKE_FRAME]);
  // Elements 0, 4 and 8 of the physics library's row-major rotation are its first column, the
  // frame's local x axis in world space, taken as the listener's right.
  double right[3] = {r[0], r[4], r[8]};
  l.placed = false;  // the velocity is the bike's own, not a difference of places
  audio_listener_follow(l, position, right, 0, true);
  // The bike's velocity replaces the listener's only when all three parts are finite.
  if (std::isfinite(velocity[0]) && std::isfinite(velocity[1]) && std::isfinite(velocity[2]))
    for (int i = 0; i < 3; ++i) l.velocity[i] = velocity[i];
}

void audio_place_voices(AudioSystem& a, const SimWorld& world, const AudioMix& mix) {
  const AudioListener& l = a.listener;
  // With volume 10 riding, f is 1 (0.25 in the background); others scales it by comp_volume / 10,
  // so the default 8 gives 0.8.
  const double f = 0.1 * mix.volume * mix.frame_factor;
  const double others = 0.1 * mix.comp_volume * f;
  for (int slot = 0; slot < AUDIO_SLOTS; ++slot) {
    AudioEngine& e = a.engines[size_t(slot)];
    const BikeSim* bike = world.slots[size_t(slot)].bike.get();
    // Skips slots whose voice was built for another bike, which the next follow will rebuild.
    if (!e.sound.voice || !bike || e.bike != bike) continue;
    double position[3], velocity[3];
    frame_place(*bike, position, velocity);
    double t = sim_hidden(world, slot) ? 0 : (slot == mix.viewed_slot ? f : others);
    double gain = sound_distance_gain(sound_distance(position, l.position));
    voice_set_rate(e.sound.voice, sound_rate(sound_doppler(position, velocity, l.position, l.velocity) * ENGINE_RATE));
    voice_set_volume(e.sound.voice, sound_volume(t * e.sound.volume_factor * gain));
    voice_set_pan(e.sound.voice, sound_pan(position, l.position, l.right));
  }
  for (ScriptSound& s : a.scripts) {
    double gain = sound_distance_gain(sound_distance(s.position, l.position));
    double level = s.volume * gain;
    // NaN becomes 0 and the level is clamped to 0..1: volume 3 at gain 0.5 gives 1.
    level = std::isnan(level) ? 0 : (level < 0 ? 0 : (level > 1 ? 1 : level));
    voice_set_rate(s.voice, sound_rate(s.rate * sound_doppler(s.position, s.velocity, l.position, l.velocity)));
    // Script sounds are mixed at the other riders' level, scaled by comp_volume.
    voice_set_volume(s.voice, sound_volume(level * f * 0.1 * mix.comp_volume));
    voice_set_pan(s.voice, sound_pan(s.position, l.position, l.right));
  }
}

void audio_frame(AudioSystem& a, Vfs& vfs, const SimWorld& world, const AudioMix& mix) {
  audio_engines_follow(a, vfs, world);
  for (int slot = 0; slot < AUDIO_SLOTS; ++slot) {
    AudioEngine& e = a.engines[size_t(slot)];
    const BikeSim* bike = e.bike;
    if (!bike || !e.sound.voice) continue;
    double rpm = drivetrain_rpm(bike->drive);
    double torque = drivetrain_curve_torque(*bike->model, rpm, bike->drive.throttle);
    engine_sound_synthesise(e.sound, rpm, torque);
  }
  audio_place_voices(a, world, mix);
}

// Each engine is left unset, so a later audio_frame builds every voice afresh.
void audio_release(AudioSystem& a) {
  for (AudioEngine& e : a.engines) {
    engine_sound_free(e.sound);
    e.bike = nullptr;
    e.catalogue_index = -1;
    e.sounded_livery.clear();
  }
  audio_script_clear(a);
}

int audio_script_add(AudioSystem& a, Vfs& vfs, const char* file) {
  if (a.scripts.size() >= AUDIO_SCRIPT_SOUNDS) return -1;
  Voice* voice = nullptr;
  // A file already loaded gets a clone of its voice instead of being read again.
  for (const ScriptSound& s : a.scripts)
    if (s.file == file) {
      voice = voice_clone(s.voice);
      break;
    }
  if (!voice) {
    std::vector<int16_t> pcm;
    if (!sound_file_read(vfs, file, pcm)) return 0;
    // Only each sample's high byte is heard, signed turned to unsigned.
    std::vector<uint8_t> bytes(pcm.size());
    // Sample -32768 gives 0, 0 gives 128 and 32767 gives 255.
    for (size_t i = 0; i < pcm.size(); ++i) bytes[i] = uint8_t((uint16_t(pcm[i]) >> 8) + 128);
    voice = voice_create(a.output, int(bytes.size()), bytes.data(), 0);
  }
  if (!voice) return 0;
  // A new sound starts silent and not looping until the script sets it and the voices are placed.
  voice_set_loop(voice, false);
  voice_set_volume(voice, 0);
  ScriptSound s;
  s.voice = voice;
  s.file = file;
  a.scripts.push_back(s);
  return int(a.scripts.size()) - 1;
}

int audio_script_start(AudioSystem& a, int n) {
  ScriptSound* s = script(a, n);
  // The comma expression starts the voice, then yields 1.
  return s ? (voice_start(s->voice), 1) : 0;
}

int audio_script_stop(AudioSystem& a, int n) {
  ScriptSound* s = script(a, n);
  return s ? (voice_stop(s->voice), 1) : 0;
}

int audio_script_loop(AudioSystem& a, int n, bool loop) {
  ScriptSound* s = script(a, n);
  return s ? (voice_set_loop(s->voice, loop), 1) : 0;
}

int audio_script_rate(AudioSystem& a, int n, double rate) {
  ScriptSound* s = script(a, n);
  if (!s) return 0;
  // A non-finite rate is stored as 0.
  s->rate = std::isfinite(rate) ? rate : 0;
  return 1;
}

int audio_script_volume(AudioSystem& a, int n, double volume) {
  ScriptSound* s = script(a, n);
  if (!s) return 0;
  s->volume = std::isfinite(volume) ? volume : 0;
  return 1;
}

int audio_script_position(AudioSystem& a, int n, double x, double y, double z) {
  ScriptSound* s = script(a, n);
  if (!s) return 0;
  s->position[0] = x, s->position[1] = y, s->position[2] = z;
  return 1;
}

int audio_script_velocity(AudioSystem& a, int n, double x, double y, double z) {
  ScriptSound* s = script(a, n);
  if (!s) return 0;
  s->velocity[0] = x, s->velocity[1] = y, s->velocity[2] = z;
  return 1;
}

void audio_script_clear(AudioSystem& a) {
  // Numbers start from 0 again for the next sounds added.
  for (ScriptSound& s : a.scripts) voice_free(s.voice);
  a.scripts.clear();
}
