// The program's sound: the audio output opened at start-up, fed once a
// frame (engines synthesised, voices placed around the view), recorded a
// tic at a time with --record-audio, and closed at shut-down.
#include "core/app.h"
#include "bike/drivetrain.h"
#include "platform/audio.h"
#include "platform/log.h"

// The memory sink of the audio recorder: 690 samples (one tic) at 88320 a second.
enum { RECORD_RATE = 88320, RECORD_SAMPLES_PER_TIC = 690 };

void app_audio_open(App& app) {
  AudioSystem& a = app.audio;
  a.verbosity = app.cl.verbosity;
  if (app.record_audio) {
    a.output = audio_open_memory(app.window, RECORD_RATE, RECORD_SAMPLES_PER_TIC);
  } else if (!app.cl.nosound) {
    a.output = audio_open_device(app.window);
    if (!a.output) log_message("No audio output: running silent\n");
  }
  app.audio_open = a.output != nullptr;
}

void app_audio_frame(App& app) {
  AudioSystem& a = app.audio;
  if (!a.output) return;
  const MainLoop& L = app.loop;
  AudioMix mix;
  mix.viewed_slot = L.viewed_slot;
  mix.volume = app.settings.volume.value;
  mix.comp_volume = app.settings.comp_volume.value;
  if (L.paused || L.view_mode == VIEW_EDITOR)
    mix.frame_factor = 0;
  else if (loop_riding(L))
    mix.frame_factor = L.menu_screen == MENU_NONE ? 1 : 0;
  else
    mix.frame_factor = 0.25;
  // The listener is the camera the frame was drawn from; the viewed rider
  // until a camera places it.
  const BikeSim* viewed = nullptr;
  if (L.viewed_slot >= 0 && L.viewed_slot < SIM_SLOTS) viewed = app.session.world.slots[size_t(L.viewed_slot)].bike.get();
  AppViews& V = app.views;
  if (V.have_camera && L.view_mode != VIEW_IDLE) {
    const Camera& c = V.camera;
    const double position[3] = {c.position[0], c.position[1], c.position[2]};
    const double right[3] = {c.rotation[0], c.rotation[3], c.rotation[6]};
    audio_listener_follow(a.listener, position, right, V.frame_seconds, V.cut);
    V.cut = false;
  } else if (viewed) {
    audio_listener_at_bike(a.listener, *viewed);
  }
  // --super-debug: the viewed engine's speed once a second, to check what is heard against it.
  if (viewed && app.cl.verbosity >= 2 && L.game_clock >= app.audio_report_time) {
    app.audio_report_time = L.game_clock + 1;
    log_message("Viewed engine: %.0f rpm\n", drivetrain_rpm(viewed->drive));
  }
  audio_frame(a, app.vfs, app.session.world, mix);
  audio_pump(a.output);
}

void app_audio_record_tic(App& app) {
  if (!app.record_audio || !app.audio.output) return;
  int size = 0;
  const uint8_t* bytes = audio_pull(app.audio.output, &size);
  if (bytes && size > 0) fwrite(bytes, 1, size_t(size), app.record_audio);
}

void app_audio_close(App& app) {
  audio_release(app.audio);
  audio_close(app.audio.output);
  app.audio.output = nullptr;
  if (app.record_audio) fclose(app.record_audio);
  app.record_audio = nullptr;
  app.audio_open = false;
}
