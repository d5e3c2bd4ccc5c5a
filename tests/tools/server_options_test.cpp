// lr-server's command line: what each option sets, and the values refused.
#include <gtest/gtest.h>

#include <vector>

#include "server_options.h"

namespace {

// Prepends the program name so the list looks like a real argv with argv[0], then hands its count
// and data to server_parse_options; args is taken by value, so the caller's list is not changed,
// and error stays null when the caller wants no message.
bool parse(std::vector<const char*> args, ServerOptions& o, std::string* error = nullptr) {
  args.insert(args.begin(), "lr-server");
  return server_parse_options(int(args.size()), args.data(), o, error);
}

TEST(ServerOptions, EachOptionSetsItsValue) {
  ServerOptions o;
  ASSERT_TRUE(parse({"--port", "20001", "--track", "tracks/claypit", "--track", "Sand Hill MX", "--laps", "5",
                     "--minutes", "2.5", "--robots", "6", "--skill", "1", "--password", "loam", "--erode", "0.5",
                     "--no-arcade", "--results", "r", "--files", "", "--files-max-mb", "3", "--start-delay", "12",
                     "--after-race", "5", "--finish-wait", "15", "--max-clients", "8", "--seed", "9", "--quiet", "--debug",
                     "--db", "h.db", "--no-db", "--http", "8080", "--http-public", "--clock-rate", "4"},
                    o));
  EXPECT_EQ(o.port, 20001);
  EXPECT_EQ(o.tracks, (std::vector<std::string>{"tracks/claypit", "Sand Hill MX"}));
  EXPECT_EQ(o.laps, 5);
  EXPECT_EQ(o.minutes, 2.5);
  EXPECT_EQ(o.robots, 6);
  EXPECT_EQ(o.skill, 1);
  EXPECT_EQ(o.password, "loam");
  // The --erode value 0.5 comes back as the integer 512, not as the fraction that was given.
  EXPECT_EQ(o.erosion, 512);
  EXPECT_TRUE(o.no_arcade);
  EXPECT_EQ(o.results_dir, "r");
  // An empty --files value is accepted and kept empty, while the refusal test rejects an empty
  // --track or --db.
  EXPECT_EQ(o.files_dir, "");
  // --files-max-mb is given in megabytes: 3 << 20 is 3 × 1,048,576 = 3,145,728 bytes.
  EXPECT_EQ(o.files_max, 3 << 20);
  EXPECT_EQ(o.start_delay, 12);
  EXPECT_EQ(o.after_race, 5);
  EXPECT_EQ(o.finish_wait, 15);
  EXPECT_EQ(o.max_clients, 8);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.debug);
  EXPECT_EQ(o.db, "h.db");
  // --db and --no-db are both given, and both values are kept, so neither option clears the other.
  EXPECT_TRUE(o.no_db);
  EXPECT_EQ(o.http_port, 8080);
  EXPECT_TRUE(o.http_public);
  EXPECT_EQ(o.clock_rate, 4);
}

TEST(ServerOptions, BadValuesAreRefusedWithAReason) {
  // Each list must fail on its own: out-of-range numbers (port 0 or 65536, 161 robots), trailing
  // junk, NaN, empty strings, --port with no value, and an unknown option.
  const std::vector<std::vector<const char*>> bad = {
      {"--port", "0"},        {"--port", "65536"},     {"--port", "19800x"}, {"--robots", "161"},
      {"--laps", "-1"},       {"--minutes", "nan"},    {"--skill", "3"},     {"--start-delay", "5"},
      {"--max-clients", "0"}, {"--erode", "101"},      {"--track", ""},      {"--port"},
      {"--frobnicate"},       {"--http", "0"},         {"--db", ""},         {"--clock-rate", "0"},
  };
  for (const auto& args : bad) {
    // Each case gets a fresh ServerOptions, so a partial parse in one case cannot carry into the
    // next.
    ServerOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, o, &error)) << args[0];
    // A refusal must also fill in a reason; args[0] names the failing case.
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
