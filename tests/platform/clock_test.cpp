// The clocks: the thread's processor time grows with work done, not with
// time spent asleep.
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(Clock, ThreadTimeCountsWorkNotSleep) {
  double start = clock_thread_seconds();
  clock_sleep(0, 100000);
  double slept = clock_thread_seconds() - start;
  EXPECT_GE(slept, 0);
  EXPECT_LT(slept, 0.05) << "asleep for 0.1 s";
  start = clock_thread_seconds();
  volatile double sum = 0;
  while (clock_thread_seconds() - start < 0.02) sum = sum + 1;
  EXPECT_GT(sum, 0);
  EXPECT_GE(clock_thread_seconds() - start, 0.02);
}
