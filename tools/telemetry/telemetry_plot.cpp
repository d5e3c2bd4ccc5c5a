// The telemetry plot, drawn with cairo: panels stacked over one distance
// axis (speed with the gear bands, engine speed, suspension travel, and
// against a compared lap the time gained or lost), the timing gates as
// dashed lines through all of them.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "telemetry.h"

namespace {

// Picture width in pixels; the height is worked out from how many panels are drawn.
constexpr int WIDTH = 1600;
// Margins in pixels: value labels sit right-aligned 8 px left of LEFT, the title lines sit at y 30
// and 52 inside TOP, and the first panel starts at TOP + 30 so that gate labels drawn 26 px above
// it clear the title.
constexpr int LEFT = 90, RIGHT = 30, TOP = 70, PANEL_GAP = 34, BOTTOM = 60;
constexpr double FONT = 14;

struct Colour {
  double r, g, b;
};
constexpr Colour MAIN = {0.08, 0.28, 0.70};
constexpr Colour OTHER = {0.85, 0.25, 0.15};
constexpr Colour FORK = {0.10, 0.55, 0.25};
constexpr Colour SHOCK = {0.55, 0.20, 0.60};
constexpr Colour GRID = {0.85, 0.85, 0.85};
constexpr Colour INK = {0.12, 0.12, 0.12};
// Background band per gear (1 first .. 6; 0 unused), and for a rider off the bike.
constexpr Colour GEAR_BANDS[7] = {{0.93, 0.93, 0.93}, {0.99, 0.88, 0.88}, {0.99, 0.94, 0.82}, {0.97, 0.98, 0.82},
                                  {0.86, 0.96, 0.86}, {0.85, 0.93, 0.99}, {0.92, 0.88, 0.99}};
constexpr Colour CRASH_BAND = {0.75, 0.75, 0.75};

void colour(cairo_t* c, Colour k) { cairo_set_source_rgb(c, k.r, k.g, k.b); }

// Maps lap distance to x and a value to y, with values growing upward so that y(lo) is the panel's
// bottom and y(hi) its top. Every panel gets the same x_max, so one panel's x() places gate lines
// and axis labels for all of them. Example: top 100, height 180, lo 0, hi 100 gives y(25) = 100 +
// 180 - 45 = 235.
struct Panel {
  double top, height;  // pixels
  double lo, hi;       // values at the bottom and the top
  double x_max;        // distance at the right edge
  // The drawable width is 1600 - 90 - 30 = 1480, so distance 500 of x_max 1000 lands at 90 + 740 =
  // 830.
  double x(double distance) const { return LEFT + distance / x_max * (WIDTH - LEFT - RIGHT); }
  double y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
  double right() const { return WIDTH - RIGHT; }
};

// align shifts by the text's advance width: 0 puts the text's start at x, 0.5 centres it on x, and
// 1 ends it at x.
void text(cairo_t* c, double x, double y, const std::string& s, double align = 0) {
  cairo_text_extents_t e;
  cairo_text_extents(c, s.c_str(), &e);
  cairo_move_to(c, x - align * e.x_advance, y);
  cairo_show_text(c, s.c_str());
}

std::string number(double v, int decimals) {
  char b[32];
  snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// A tidy step for about `count` grid lines over span.
double grid_step(double span, int count) {
  // Rounds span/count up to 1, 2, 5 or 10 times the power of ten at or below it. Example: span 130
  // and count 4 give raw 32.5 and p 10; 32.5 exceeds 20 but not 50, so the step is 50.
  double raw = span / count, p = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

void frame_panel(cairo_t* c, const Panel& p, const std::string& title, int decimals) {
  cairo_set_line_width(c, 1);
  double step = grid_step(p.hi - p.lo, 4);
  // Starts at the first multiple of step at or above lo. The 1e-9 keeps the line at hi when
  // repeated additions land just above it. Example: ±1.5 gives step 1, so lines are drawn at -1, 0
  // and 1.
  for (double v = std::ceil(p.lo / step) * step; v <= p.hi + 1e-9; v += step) {
    colour(c, GRID);
    cairo_move_to(c, LEFT, p.y(v));
    cairo_line_to(c, p.right(), p.y(v));
    cairo_stroke(c);
    colour(c, INK);
    text(c, LEFT - 8, p.y(v) + 5, number(v, decimals), 1);
  }
  colour(c, INK);
  cairo_rectangle(c, LEFT, p.top, p.right() - LEFT, p.height);
  cairo_stroke(c);
  // The title is drawn one point larger, and the size is then restored so that later text uses
  // FONT.
  cairo_set_font_size(c, FONT + 1);
  text(c, LEFT + 6, p.top - 8, title);
  cairo_set_font_size(c, FONT);
}

// value picks the column to plot. Each value is clamped to the panel's range so that an outlier
// runs along the frame's edge instead of crossing into the next panel. All rows go into one path,
// which is stroked once.
template <typename Value>
void curve(cairo_t* c, const Panel& p, const TelemetryLap& lap, Colour k, double width, Value value) {
  colour(c, k);
  cairo_set_line_width(c, width);
  bool started = false;
  for (const TelemetryRow& r : lap.rows) {
    double v = std::clamp(value(r), p.lo, p.hi);
    if (!started)
      cairo_move_to(c, p.x(r.distance), p.y(v));
    else
      cairo_line_to(c, p.x(r.distance), p.y(v));
    started = true;
  }
  cairo_stroke(c);
}

void gear_bands(cairo_t* c, const Panel& p, const TelemetryLap& lap) {
  for (size_t i = 0; i < lap.rows.size(); ++i) {
    const TelemetryRow& r = lap.rows[i];
    // Each row owns the stretch between the midpoints with its neighbours; the first row starts at
    // 0 and the last stops at its own distance. Example: rows at 10, 20 and 40 give the middle row
    // 15 to 30.
    double from = i == 0 ? 0 : (lap.rows[i - 1].distance + r.distance) / 2;
    double to = i + 1 < lap.rows.size() ? (r.distance + lap.rows[i + 1].distance) / 2 : r.distance;
    // Gear is clamped to 0..6 so the index stays inside GEAR_BANDS. The extra 0.5 px of width
    // overlaps the next band so no hairline gap shows.
    colour(c, r.crashed ? CRASH_BAND : GEAR_BANDS[std::clamp(r.gear, 0, 6)]);
    cairo_rectangle(c, p.x(from), p.top, p.x(to) - p.x(from) + 0.5, p.height);
    cairo_fill(c);
  }
  // Gear numbers in the wider bands.
  colour(c, {0.45, 0.45, 0.45});
  // begin marks the first row of the current run of equal gear and crash state. i runs one past
  // the last row so the final run is closed too, and a run is labelled only when it spans more
  // than 24 px.
  size_t begin = 0;
  for (size_t i = 1; i <= lap.rows.size(); ++i) {
    if (i < lap.rows.size() && lap.rows[i].gear == lap.rows[begin].gear &&
        lap.rows[i].crashed == lap.rows[begin].crashed)
      continue;
    double a = p.x(lap.rows[begin].distance), b = p.x(lap.rows[i - 1].distance);
    if (b - a > 24)
      text(c, (a + b) / 2, p.top + p.height - 8,
           lap.rows[begin].crashed ? "off" : std::to_string(lap.rows[begin].gear),
           0.5);
    begin = i;
  }
}

// Dashed lines run from the first panel's top down to bottom. Gates are numbered in order with the
// finish included in the count, and the dash is reset afterwards so later strokes are solid.
void gate_lines(cairo_t* c, const Panel& first, double bottom, const TelemetryLap& lap) {
  double dash[] = {6, 4};
  cairo_set_dash(c, dash, 2, 0);
  cairo_set_line_width(c, 1.2);
  int number = 0;
  for (const TelemetryGate& g : lap.gates) {
    ++number;
    double x = first.x(g.distance);
    colour(c, {0.35, 0.35, 0.35});
    cairo_move_to(c, x, first.top);
    cairo_line_to(c, x, bottom);
    cairo_stroke(c);
    colour(c, INK);
    std::string label = g.lap_end ? "finish" : "gate " + std::to_string(number);
    cairo_text_extents_t e;
    cairo_text_extents(c, label.c_str(), &e);
    double at = std::clamp(x - e.x_advance / 2, 2.0, WIDTH - 2 - e.x_advance);  // kept inside the picture
    text(c, at, first.top - 26, label);
  }
  cairo_set_dash(c, nullptr, 0, 0);
}

// Example: 83.456 s gives "1:23.456". %06.3f pads the seconds, so 5.2 becomes "05.200".
std::string lap_time(double seconds) {
  char b[32];
  int minutes = int(seconds / 60);
  snprintf(b, sizeof b, "%d:%06.3f", minutes, seconds - 60 * minutes);
  return b;
}

std::string describe(const TelemetryLap& lap) {
  return lap.rider + ", lap " + std::to_string(lap.lap) + " " + lap_time(lap.seconds);
}

// Cairo's write callback: it appends each chunk to the vector passed as closure and always reports
// success.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool telemetry_plot_png(const TelemetryLap& lap, const TelemetryLap* other, std::vector<uint8_t>& png) {
  // A lap with no rows is refused before rows.back() is read.
  if (lap.rows.empty()) return false;
  const int panel_heights[] = {300, 180, 180, 180};
  int panels = other ? 4 : 3;
  // Space for the title, the bottom axis, and each panel with its gap. With three panels this is
  // 70 + 30 + 60 + 334 + 214 + 214 = 922.
  int height = TOP + 30 + BOTTOM;
  for (int i = 0; i < panels; ++i) height += panel_heights[i] + PANEL_GAP;
  // An image surface starts all zero, which is black in RGB24, so it is painted white first.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, height);
  cairo_t* c = cairo_create(surface);
  cairo_set_source_rgb(c, 1, 1, 1);
  cairo_paint(c);
  cairo_select_font_face(c, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // The axis reaches the furthest row or gate of either lap. A floor of 1 ft keeps Panel::x from
  // dividing by zero.
  double x_max = lap.rows.back().distance;
  for (const TelemetryGate& g : lap.gates) x_max = std::max(x_max, g.distance);
  if (other) x_max = std::max(x_max, other->rows.back().distance);
  x_max = std::max(x_max, 1.0);

  // Title.
  colour(c, INK);
  cairo_set_font_size(c, 20);
  text(c, LEFT, 30, lap.track + ": " + describe(lap));
  cairo_set_font_size(c, FONT);
  if (other) {
    colour(c, OTHER);
    text(c, LEFT, 52, "compared with " + describe(*other) + (other->demo != lap.demo ? " (" + other->demo + ")" : ""));
  }

  double top = TOP + 30;
  // Panels are stacked in the order they are requested; each one starts PANEL_GAP below the bottom
  // of the previous one.
  auto next_panel = [&](int i, double lo, double hi) {
    Panel p{top, double(panel_heights[i]), lo, hi, x_max};
    top += panel_heights[i] + PANEL_GAP;
    return p;
  };

  // Speed over the gear bands.
  double top_speed = 10;
  for (const TelemetryRow& r : lap.rows) top_speed = std::max(top_speed, r.speed);
  if (other)
    for (const TelemetryRow& r : other->rows) top_speed = std::max(top_speed, r.speed);
  Panel speed = next_panel(0, 0, std::ceil(top_speed / 10) * 10);
  // The bands go down first so that the grid and curves lie over them, and the compared lap goes
  // before the main lap so the main lap stays on top.
  gear_bands(c, speed, lap);
  frame_panel(c, speed, "speed, mph (bands: gear)", 0);
  if (other) curve(c, speed, *other, OTHER, 1.6, [](const TelemetryRow& r) { return r.speed; });
  curve(c, speed, lap, MAIN, 2.2, [](const TelemetryRow& r) { return r.speed; });
  Panel first = speed;

  // Engine speed.
  double top_rpm = 1000;
  for (const TelemetryRow& r : lap.rows) top_rpm = std::max(top_rpm, r.rpm);
  Panel rpm = next_panel(1, 0, std::ceil(top_rpm / 1000) * 1000);
  frame_panel(c, rpm, "engine speed, rpm", 0);
  if (other) curve(c, rpm, *other, OTHER, 1.2, [](const TelemetryRow& r) { return r.rpm; });
  curve(c, rpm, lap, MAIN, 1.6, [](const TelemetryRow& r) { return r.rpm; });

  // Suspension travel, with the airborne stretches shaded.
  Panel susp = next_panel(2, 0, 100);
  // Each airborne row shades a 4 px strip centred on it, so airborne rows closer than 4 px merge
  // into one stretch.
  for (const TelemetryRow& r : lap.rows)
    if (r.airborne) {
      cairo_set_source_rgb(c, 0.90, 0.95, 1.0);
      cairo_rectangle(c, susp.x(r.distance) - 2, susp.top, 4, susp.height);
      cairo_fill(c);
    }
  frame_panel(c, susp, "suspension travel used, %", 0);
  curve(c, susp, lap, FORK, 1.4, [](const TelemetryRow& r) { return r.fork * 100; });
  curve(c, susp, lap, SHOCK, 1.4, [](const TelemetryRow& r) { return r.shock * 100; });
  colour(c, FORK);
  text(c, susp.right() - 300, susp.top - 8, "fork");
  colour(c, SHOCK);
  text(c, susp.right() - 250, susp.top - 8, "shock");
  cairo_set_source_rgb(c, 0.30, 0.50, 0.80);
  text(c, susp.right() - 190, susp.top - 8, "shaded: airborne");

  // The lowest panel's bottom edge: gate lines end here and the distance labels hang below it.
  double bottom = susp.top + susp.height;
  if (other) {
    std::vector<double> delta = telemetry_delta(lap, *other);
    // The range is symmetric about 0, at least ±0.5 s, and rounded up to the next half second, so
    // a worst delta of 1.23 gives ±1.5. delta holds one value per row of lap and is indexed by row
    // below.
    double span = 0.5;
    for (double d : delta) span = std::max(span, std::fabs(d));
    span = std::ceil(span * 2) / 2;
    Panel gain = next_panel(3, -span, span);
    frame_panel(c, gain, "time against the compared lap, s (above 0: lost, below: gained)", 1);
    colour(c, INK);
    cairo_move_to(c, LEFT, gain.y(0));
    cairo_line_to(c, gain.right(), gain.y(0));
    cairo_stroke(c);
    colour(c, MAIN);
    cairo_set_line_width(c, 2);
    for (size_t i = 0; i < lap.rows.size(); ++i) {
      double x = gain.x(lap.rows[i].distance), y = gain.y(std::clamp(delta[i], -span, span));
      if (i == 0)
        cairo_move_to(c, x, y);
      else
        cairo_line_to(c, x, y);
    }
    cairo_stroke(c);
    bottom = gain.top + gain.height;
  }

  // Distance axis and the gates.
  colour(c, INK);
  // Aims for about 10 labels. Example: x_max 2870 gives raw 287, p 100 and step 500, so labels
  // appear at 0 through 2500.
  double step = grid_step(x_max, 10);
  for (double d = 0; d <= x_max + 1e-9; d += step) text(c, first.x(d), bottom + 20, number(d, 0), 0.5);
  text(c, first.x(x_max / 2), bottom + 44, "distance along the lap, ft", 0.5);
  gate_lines(c, first, bottom, lap);

  // The drawing context is finished before the surface is encoded. png is cleared so it ends up
  // holding only this picture.
  cairo_destroy(c);
  png.clear();
  bool ok = cairo_surface_write_to_png_stream(surface, append, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}
