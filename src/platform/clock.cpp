/*
 * Reads the monotonic clock in milliseconds and builds every other reading on it: clock_now splits
 * it into seconds and microseconds, clock_before orders those pairs, and clock_sleep pairs
 * nanosleep with a yield loop.
 */
#include "platform/clock.h"

#include <ctime>
#include <sched.h>

int64_t clock_millis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Sub-millisecond time is dropped, e.g. 5 s plus 250999999 ns gives 5250 ms.
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ClockTime clock_now() {
  int64_t t = clock_millis();
  // 5250 ms becomes {5, 250000}.
  return ClockTime{t / 1000, int32_t(t % 1000) * 1000};
}

double clock_thread_seconds() {
  timespec ts;
  // Without a per-thread CPU clock, monotonic time stands in.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return double(clock_millis()) / 1000;
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double clock_to_double(ClockTime t) { return double(t.seconds) + t.micros * 1e-6; }

bool clock_before(ClockTime a, ClockTime b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.micros < b.micros);
}

void clock_sleep(int64_t seconds, int32_t micros) {
  int64_t start = clock_millis();
  // Microseconds below a millisecond are dropped: 1500 micros waits 1 ms.
  int64_t d = seconds * 1000 + micros / 1000;
  // Coarse sleep to a millisecond short of the target, then yield until it.
  int64_t coarse = d > 1 ? d - 1 : d;
  if (coarse > 0) {
    timespec req{time_t(coarse / 1000), long(coarse % 1000) * 1000000L};
    // nanosleep writes the time still left into req, so an interrupted sleep resumes with the
    // remainder.
    while (nanosleep(&req, &req) != 0) {
    }
  }
  while (clock_millis() < start + d) sched_yield();
}
