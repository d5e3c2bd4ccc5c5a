// A series run: the next event's line-up and track load, the results
// recorded when they become final, race day placings, totals and the
// standings table.
#include <algorithm>
#include <cstdint>

#include "platform/tic.h"
#include "race/race_control.h"
#include "race/race_session.h"
#include "race/series.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_roster.h"

namespace {

// Gate picks of a later event, best first: every second gate from 6 for a
// small field, from the middle outwards for a large one.
const int picks_small[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Both tables list gate indices, best first. The small table serves fields of up to 15 riders
// (under 15 robots), and the large one serves up to 40.
const int picks_large[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

// Any position outside 0..39 scores 0.
int points_at(const int table[SERIES_POINTS], int position) {
  return position >= 0 && position < SERIES_POINTS ? table[position] : 0;
}

bool closes_day(const SeriesEvent& e) { return e.day_points[0] != 0; }

// The events of each race day, first to last.
std::vector<std::vector<int>> race_day_events(const Series& s) {
  // Events are grouped until one closes a day, and any trailing events form a final day. Example:
  // if A and C close days, then A, B, C, D gives {A}, {B, C}, {D}.
  std::vector<std::vector<int>> days;
  std::vector<int> open;
  for (int e = 0; e < int(s.events.size()); ++e) {
    open.push_back(e);
    if (closes_day(s.events[size_t(e)])) {
      days.push_back(open);
      open.clear();
    }
  }
  if (!open.empty()) days.push_back(open);
  return days;
}

// The text of one race day's cell, blank while none of its events was run.
std::string day_cell(const Series& s, const std::vector<int>& events, int rider) {
  // A day's events are consecutive, so the events that have been run form a prefix of the list.
  int run = 0;
  for (int e : events) run += e < s.events_run;
  if (run == 0) return "";
  const SeriesEvent& last = s.events[size_t(events.back())];
  // A trailing day whose last event does not close a day never counts as closed.
  bool closed = run == int(events.size()) && closes_day(last);
  if (events.size() == 1) {
    int placing = last.day_placing[size_t(rider)];
    // A single-event day shows "points (placing)": placing 0 with day_points[0] = 25 gives "25
    // (1)".
    return closed ? race_text("%d (%d)", points_at(last.day_points, placing), placing + 1) : "";
  }
  std::string positions;
  for (int i = 0; i < run; ++i)
    positions += race_text(i ? "-%d" : "%d", s.events[size_t(events[size_t(i)])].positions[size_t(rider)] + 1);
  // A day still running shows its positions so far, as in "- (3-1-)". Once closed it shows "40
  // (3-1)".
  if (!closed) return "- (" + positions + "-)";
  return race_text("%d (", points_at(last.day_points, last.day_placing[size_t(rider)])) + positions + ")";
}

}  // namespace

// Moto points are summed across the events run. At each event that closes a day, every rider is
// ranked by that sum through repeated selection of the best unplaced rider, and that gives the
// day's placings.
void series_compute_standings(Series& s) {
  const int riders = int(s.robots.size()) + 1;
  std::vector<long long> sum(size_t(riders), 0);
  for (int e = 0; e < s.events_run && e < int(s.events.size()); ++e) {
    SeriesEvent& ev = s.events[size_t(e)];
    for (int k = 0; k < riders; ++k) sum[size_t(k)] += points_at(ev.moto_points, ev.positions[size_t(k)]);
    if (!closes_day(ev)) continue;
    std::vector<bool> placed(size_t(riders), false);
    for (int i = 0; i < riders; ++i) {
      int best = -1;
      for (int k = 0; k < riders; ++k) {
        if (placed[size_t(k)]) continue;
        // Ties go to the lower finishing position in the closing event. Example: sums 50, 50, 20
        // with positions 2, 0, 1 give placings 1, 0, 2. A tie that remains goes to the lower rider
        // index.
        if (best < 0 || sum[size_t(k)] > sum[size_t(best)] ||
            (sum[size_t(k)] == sum[size_t(best)] && ev.positions[size_t(k)] < ev.positions[size_t(best)]))
          best = k;
      }
      placed[size_t(best)] = true;
      ev.day_placing[size_t(best)] = i;
    }
    // Each race day's sums start afresh.
    std::fill(sum.begin(), sum.end(), 0);
  }
}

int series_race_days(const Series& s) { return int(race_day_events(s).size()); }

// Only events that close a day and have been run add to the total.
int64_t series_total(const Series& s, int rider) {
  int64_t total = 0;
  for (int e = 0; e < s.events_run && e < int(s.events.size()); ++e) {
    const SeriesEvent& ev = s.events[size_t(e)];
    if (closes_day(ev)) total += points_at(ev.day_points, ev.day_placing[size_t(rider)]);
  }
  return total;
}

SeriesTable series_table(const Series& s, const std::string& player_number) {
  SeriesTable t;
  const int n = int(s.robots.size());
  std::vector<std::vector<int>> days = race_day_events(s);
  t.header = {"No.", "Total"};
  for (size_t d = 0; d < days.size(); ++d) t.header.push_back(race_text("Rd %d", int(d) + 1));
  // The latest race day whose last event has been run decides ties.
  int latest = -1;
  for (int e = 0; e < s.events_run && e < int(s.events.size()); ++e)
    if (closes_day(s.events[size_t(e)])) latest = e;
  for (int k = 0; k <= n; ++k) {
    SeriesTableRow row;
    row.rider = k;
    row.player = k == n;
    row.number = row.player ? player_number : race_text("%d", s.robots[size_t(k)]);
    row.total = series_total(s, k);
    for (const std::vector<int>& events : days) row.days.push_back(day_cell(s, events, k));
    t.rows.push_back(std::move(row));
  }
  // A stable sort keeps complete ties in series order, with the player last.
  std::stable_sort(t.rows.begin(), t.rows.end(), [&](const SeriesTableRow& a, const SeriesTableRow& b) {
    if (a.total != b.total) return a.total > b.total;
    // With no closed day every total is 0, so the rows keep their order.
    if (latest < 0) return false;
    const SeriesEvent& ev = s.events[size_t(latest)];
    return ev.day_placing[size_t(a.rider)] < ev.day_placing[size_t(b.rider)];
  });
  return t;
}

std::string series_next_event_line(const Series& s) {
  if (s.events_run < int(s.events.size()))
    return race_text("Next Event: %.900s", s.events[size_t(s.events_run)].name.c_str());
  return race_text("%.900s Final Standings", s.name.c_str());
}

bool series_next_lineup(const Series& s, int lineup[SERIES_LINEUP_SLOTS]) {
  const int e = s.events_run, n = int(s.robots.size());
  if (e < 0 || e >= int(s.events.size())) return false;
  std::fill(lineup, lineup + SERIES_LINEUP_SLOTS, 0);
  if (e == 0) {
    // Example with 3 robots: slots 0..2 hold the robots and slot 3 holds the player.
    for (int k = 0; k < n && k < SERIES_LINEUP_SLOTS; ++k) lineup[k] = LINEUP_ROBOT_NUMBER + s.robots[size_t(k)];
    if (n < SERIES_LINEUP_SLOTS) lineup[n] = LINEUP_HUMAN;
    return true;
  }
  const std::vector<int>& last = s.events[size_t(e - 1)].positions;
  const int* picks = n < 15 ? picks_small : picks_large;
  const int pick_count = n < 15 ? 15 : 40;
  int next = 0;
  auto place = [&](int code) {
    // The reader bounds the field to the picks; a larger one leaves the rest out.
    if (next < pick_count) lineup[picks[next++]] = code;
  };
  // Positions are walked from n (not placed, clamped by min) down to 0, so the worst result gets
  // picks[0]. Example with 2 robots and last = {0, 2, 1}: robot 1 gets gate 6, the player gets 8
  // and robot 0 gets 10. At each position, robots in series order come before the player.
  for (int p = n; p >= 0; --p) {
    for (int k = 0; k < n; ++k)
      if (std::min(last[size_t(k)], n) == p) place(LINEUP_ROBOT_NUMBER + s.robots[size_t(k)]);
    if (std::min(last[size_t(n)], n) == p) place(LINEUP_HUMAN);
  }
  return true;
}

bool series_event_request(const Series& s, const TrackList& tracks, int record_mode,
                          int lineup[SERIES_LINEUP_SLOTS], TrackLoadRequest& request) {
  if (!series_next_lineup(s, lineup)) return false;
  const SeriesEvent& ev = s.events[size_t(s.events_run)];
  if (ev.track < 0 || size_t(ev.track) >= tracks.tracks.size()) return false;
  // The request is cleared, so every field not set below takes its default.
  request = TrackLoadRequest{};
  request.folder = tracks.tracks[size_t(ev.track)].folder;
  request.lineup = lineup;
  // With a lineup and no demo, race_mode_of gives series mode only if a title is set; otherwise it
  // gives new.
  request.demo = false;
  request.record_mode = record_mode;
  // Example: 10 minutes gives 600 × TICS_PER_SECOND tics. Negative minutes clamp to 0.
  request.time_limit = std::clamp<int64_t>(int64_t(ev.minutes) * 60 * TICS_PER_SECOND, 0, SERIES_TIME_LIMIT_MAX);
  request.laps = ev.laps;
  request.robot_skill = s.skill;
  return true;
}

void series_enter(SeriesBook& book, int index) {
  if (index < 0 || index >= int(book.list.size())) return;
  // Remembers events_run, so series_record can refuse results once the series has moved on, for
  // example after a reset.
  book.pending = index;
  book.pending_run = book.list[size_t(index)].events_run;
}

void series_reset_points(Series& s) {
  s.events_run = 0;
  series_compute_standings(s);
}

std::vector<SeriesFinisher> series_finishers(const RaceSession& race) {
  const RaceControl& rc = race.control;
  const LapRace& laps = race.laps;
  const SimWorld& w = race.world;
  int excluded = race_excluded_slot(race_riders(w));
  std::vector<int> slots;
  // Final results are used when race control has them; otherwise the lap race's running order is
  // used.
  if (rc.results_final)
    for (int i = 0; i < rc.results_count; ++i) slots.push_back(rc.results[i].slot);
  else
    for (int i = 0; i < laps.order_count; ++i) slots.push_back(laps.order[i].slot);
  std::vector<SeriesFinisher> out;
  for (int slot : slots) {
    if (slot < 0 || slot >= LAPS_SLOTS) continue;
    SeriesFinisher f;
    const SimSlot* ws = size_t(slot) < w.slots.size() ? &w.slots[size_t(slot)] : nullptr;
    f.player = ws && ws->bike && ws->kind == SIM_LOCAL;
    // With final results every rider counts. Otherwise a rider counts only after finishing with no
    // cutting penalty above 0.
    f.counts = rc.results_final ||
               (laps.riders[slot].finished && race_cutting_penalty(laps, slot, excluded) <= 0);
    f.number = rc.entrants[slot].number;
    out.push_back(std::move(f));
  }
  return out;
}

bool series_record(SeriesBook& book, const std::vector<SeriesFinisher>& order, Vfs* vfs) {
  int index = book.pending;
  int remembered = book.pending_run;
  // Pending is cleared before any check, so a refused record does not leave the series waiting.
  book.pending = -1;
  if (index < 0 || index >= int(book.list.size())) return false;
  Series& s = book.list[size_t(index)];
  const int e = s.events_run, n = int(s.robots.size());
  // Refused when the series' run count changed after entering, or when every event has already
  // been run.
  if (e != remembered || e >= int(s.events.size())) return false;
  std::vector<int>& positions = s.events[size_t(e)].positions;
  // Every rider starts as not placed (n).
  positions.assign(size_t(n) + 1, n);
  std::vector<bool> taken(size_t(n), false);
  // The next position. Only placed riders take one, so unmatched riders and riders who do not
  // count close the ranks: a robot, an unknown number, then the player gives positions 0 and 1.
  int q = 0;
  for (const SeriesFinisher& f : order) {
    if (f.player) {
      // The player's plate may carry a robot's number: his slot is his alone.
      if (f.counts && positions[size_t(n)] == n) positions[size_t(n)] = q++;
      continue;
    }
    for (int k = 0; k < n; ++k) {
      // Robots are matched by the text of their number. The taken flag lets each robot take only
      // one finisher, and the first untaken robot with that number wins.
      if (taken[size_t(k)] || race_text("%d", s.robots[size_t(k)]) != f.number) continue;
      taken[size_t(k)] = true;
      positions[size_t(k)] = q++;
      break;
    }
  }
  // events_run goes up before recomputing and writing, so the new event is included in both.
  ++s.events_run;
  series_compute_standings(s);
  // A failed write is ignored, and the record still returns true.
  if (vfs) series_write_standings(s, *vfs);
  return true;
}
