// Shut-down: everything is released in a fixed order.
#include "core/app.h"

#include "platform/log.h"
#include "platform/mem.h"

#include <unistd.h>

// Returns 0, which app_main hands on as the process status; app_start also calls it when a close
// request ends start-up early, and after a failed physics world, where app_start returns 1
// instead.
int app_shutdown(App& app) {
  net_shutdown(app.net);
  physics_contacts_destroy(app.physics);
  app_race_free(app);
  physics_world_destroy(app.physics);

  app_status_line(app, "Freeing memory (1)");
  app_status_line(app, "Closing input devices");
  app_menu_stop(app);
  capture_end(app.capture);
  app_release_controls(app);
  app_status_line(app, "Closing audio");
  app_audio_close(app);
  app_status_line(app, "Writing config files");
  // The settings are written through the file system, so this has to come before vfs_shutdown
  // below.
  settings_write(app.settings, app.vfs);
  app_status_line(app, "Freeing memory (2)");
  app.tracks.tracks.clear();
  app.series = SeriesBook{};
  app_status_line(app, "Freeing memory (3)");
  data_lists_free(app.lists);
  app_status_line(app, "Freeing file list");
  vfs_shutdown(app.vfs);
  app_status_line(app, "Freeing memory (4)");
  app_status_line(app, "Deleting textures");
  texture_cache_purge(app.render, true);
  app_status_line(app, "Deleting models");
  model_cache_purge(app.render, true);
  render_shutdown(app.render);

  window_close(app.window);
  // Cleared so that the out-of-memory handler, which closes the running program's window when it
  // is set, cannot close it a second time.
  app.window = nullptr;
  log_close();
  if (mem_global().state == MEMCHECK_ON) mem_report();
  sleep(1);
  return 0;
}
