// The loading screen pump and status lines.
#include "core/app.h"

#include "platform/log.h"
#include "render/loading_screen.h"
#include "ui/screens.h"

#include <cstdio>

// Empties the window's event queue without acting on any event; with no window it does nothing.
void app_drain_events(App& app) {
  if (!app.window) return;
  InputEvent e;
  while (event_poll(app.window, e)) {
  }
}

void app_loading_pump(App& app) {
  app_drain_events(app);
  ClockTime now = clock_now();
  // The first pump (counter 0, no start time yet) fixes the start from which the screen's elapsed
  // time is measured.
  if (app.loading_counter == 0 && app.loading_start.seconds == 0) app.loading_start = now;
  // At most one loading frame is drawn per sixteenth of a second, and loading_last is stored only
  // when a frame really began.
  if (clock_to_double(now) - clock_to_double(app.loading_last) < 1.0 / 16) return;
  Drawable d;
  if (!app.window || !frame_begin(app.window, d)) return;
  app.loading_last = now;
  loading_screen_draw(d.width, d.height, unsigned(app.loading_counter++),
                      clock_to_double(now) - clock_to_double(app.loading_start));
  frame_end(app.window);
}

void app_status_line(App& app, const char* text) {
  // The longest stretch between two status lines, and what showed during it.
  double now = clock_to_double(clock_now());
  // A negative status_previous means there was no earlier line, so the first line measures no gap.
  if (app.status_previous >= 0 && now - app.status_previous > app.status_longest) {
    app.status_longest = now - app.status_previous;
    app.status_longest_text = app.status_text;
  }
  app.status_previous = now;
  app.status_text = text;
  app_drain_events(app);
  // Every control value and the left button are cleared, so a key held across loading does not
  // stay pressed after its release event was drained.
  for (ControlEntry& c : app.loop.table) c.value = 0;
  app.loop.left_button = false;
  log_message("%s\n", text);
  app_status_screen(app, text);
}

void app_status_screen(App& app, const char* text) {
  Drawable d;
  if (!app.window || !frame_begin(app.window, d)) return;
  if (app.render.ready) title_screen_draw(app.render, d.width, d.height, text, loamrun_version);
  frame_end(app.window);
}

void app_loading_progress(App& app, const char* text) {
  app_drain_events(app);
  ClockTime now = clock_now();
  if (clock_to_double(now) - clock_to_double(app.progress_last) < 1.0 / 8) return;
  app.progress_last = now;
  static const char* const dots[4] = {"", ".", "..", "..."};
  char line[128];
  // The text is cut to 64 characters and gets zero to three dots, one more every eighth of a
  // second.
  snprintf(line, sizeof line, "%.64s%s", text ? text : "", dots[app.progress_dots]);
  app.progress_dots = (app.progress_dots + 1) % 4;
  app_status_screen(app, line);
}

void app_loading_done(App& app, const char* text) {
  char line[128];
  snprintf(line, sizeof line, "%.64s...done", text ? text : "");
  app_drain_events(app);
  app_status_screen(app, line);
}

void app_loading_delay_report(App& app) {
  // The stretch since the last status line counts too; after the report the tracking starts over.
  if (app.status_previous >= 0) {
    double now = clock_to_double(clock_now());
    if (now - app.status_previous > app.status_longest) {
      app.status_longest = now - app.status_previous;
      app.status_longest_text = app.status_text;
    }
  }
  log_message("Max loading delay was %f (%s)\n", app.status_longest, app.status_longest_text.c_str());
  app.status_previous = -1;
  app.status_longest = 0;
  app.status_longest_text.clear();
}
