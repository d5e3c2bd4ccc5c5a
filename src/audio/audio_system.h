// The sound of a race: one engine voice per rider slot, the track script's
// sounds, and the listener they are placed around. The program makes one
// record at start-up with the audio output (or none: then everything is
// silent and nothing fails), fills the listener from its view every frame
// and calls audio_frame once per drawn frame.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "audio/sound_place.h"

struct SimWorld;
struct BikeSim;

enum {
  AUDIO_SLOTS = 160,          // rider slots, one engine each
  AUDIO_SCRIPT_SOUNDS = 256,  // script sounds at most
};

// A sound the track script loaded.
struct ScriptSound {
  Voice* voice = nullptr;            // its voice (never none: a sound without one is not added)
  std::string file;                  // the file it was read from
  double position[3] = {0, 0, 0};    // ft
  double velocity[3] = {0, 0, 0};    // ft/s
  double rate = 0;                   // samples per second before the Doppler shift
  double volume = 0;                 // level before distance, 0..1
};

// An engine voice and the bike it was made for.
struct AudioEngine {
  EngineSound sound;
  const BikeSim* bike = nullptr;     // the bike it belongs to, none when the slot is empty
  int catalogue_index = -1;          // that bike's model
  std::string sounded_livery;        // the livery its ".braap" was looked up from ("": the catalogue's)
  // The livery the slot's bike is drawn in, and the bike it was set for
  // (audio_engine_livery).
  const BikeSim* livery_bike = nullptr;
  std::string livery;
};

struct AudioSystem {
  AudioOutput* output = nullptr;     // the audio output, or none (silent)
  SoundCache cache;                  // sound tables and samples, kept for the run
  std::array<AudioEngine, AUDIO_SLOTS> engines;
  std::vector<ScriptSound> scripts;  // numbered from 0 in the order added
  AudioListener listener;            // filled by the program every frame
  int verbosity = 0;                 // 1 or more logs which ".braap" each engine uses
};

// What one frame is mixed with.
struct AudioMix {
  int viewed_slot = 0;        // the rider whose engine is the player's own
  double volume = 10;         // `volume` setting, 10 = unscaled
  double comp_volume = 8;     // `comp_volume` setting, 10 = unscaled
  double frame_factor = 1;    // 1 riding, 0.25 in the background, 0 silent
};

// The livery a slot's bike is drawn in, after the drawing's fall-backs: its
// engine sound is looked up from that texture's name ("@crf250v2018-red.png"
// tries "@crf250v2018-red.braap" first). Until it is given, or when it is
// "", the catalogue's livery is used. It holds for that bike only.
void audio_engine_livery(AudioSystem& a, int slot, const BikeSim* bike, const std::string& texture);
// Makes an engine voice for every slot whose bike (or its livery) is new and
// frees those of emptied slots (called by audio_frame; track loads need no
// other call).
void audio_engines_follow(AudioSystem& a, Vfs& vfs, const SimWorld& world);
// One frame: engines followed, synthesised, and every voice placed.
void audio_frame(AudioSystem& a, Vfs& vfs, const SimWorld& world, const AudioMix& mix);
// Places every engine and script voice: volume, pan and rate.
void audio_place_voices(AudioSystem& a, const SimWorld& world, const AudioMix& mix);
// The listener at a bike: its frame's place, right axis and velocity.
void audio_listener_at_bike(AudioListener& l, const BikeSim& bike);
// Frees every engine and script voice (before the output closes).
void audio_release(AudioSystem& a);

// Script sounds. add: the number of the new sound, -1 when 256 exist, 0 when
// the file cannot be read or no voice made (a raw signed 16-bit little-endian
// mono file of at most SOUND_SAMPLES_MAX samples read by sound_file_read,
// only each sample's high byte kept). The others return 1, or 0 for a
// number that is not a loaded sound.
int audio_script_add(AudioSystem& a, Vfs& vfs, const char* file);
int audio_script_start(AudioSystem& a, int n);
int audio_script_stop(AudioSystem& a, int n);
int audio_script_loop(AudioSystem& a, int n, bool loop);
int audio_script_rate(AudioSystem& a, int n, double rate);
int audio_script_volume(AudioSystem& a, int n, double volume);
int audio_script_position(AudioSystem& a, int n, double x, double y, double z);
int audio_script_velocity(AudioSystem& a, int n, double x, double y, double z);
// Frees every script sound (the track's script ends).
void audio_script_clear(AudioSystem& a);
