// Mapping the X server's event times onto the program's clock.
#include "platform/x_time.h"

#include <gtest/gtest.h>

TEST(XTime, ServerStampsMapOntoOurClock) {
  struct Case {
    const char* name;
    int64_t offset;      // our clock minus the server's
    uint32_t server_ms;  // the event's stamp
    int64_t now;         // when it is read
    int64_t want;        // its time on our clock
    int64_t offset_after;
  } cases[] = {
      {"read a frame late", 1000, 5000, 6040, 6000, 1000},
      {"read at once", 1000, 5040, 6040, 6040, 1000},
      {"server clock wrapped just after the event", 1000, 4294967290u, 1000 + 4294967296LL + 10, 1000 + 4294967296LL - 6, 1000},
      {"server clock wrapped, offset below zero", -4294967000LL, 4294967290u, 300, 290, -4294967000LL},
      {"stamp ahead of now pulls the offset back", 1000, 5050, 6040, 6040, 990},
      {"older than a minute is taken as now", 0, 1000, 100000, 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XTimeMap map;
    map.known = true;
    map.offset = c.offset;
    EXPECT_EQ(x_time_to_clock(map, c.server_ms, c.now), c.want);
    EXPECT_EQ(map.offset, c.offset_after);
  }
  XTimeMap unknown;
  EXPECT_EQ(x_time_to_clock(unknown, 5, 777), 777);
}
