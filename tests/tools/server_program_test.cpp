// lr-server as a program on loopback: lr-netload's clients join and race,
// the status line comes every 10 s, SIGTERM ends it cleanly; and 100,000
// random and truncated datagrams neither stop it nor make it grow.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/net_packet.h"
#include "server_store.h"

#include <httplib.h>
#include "server_data.h"
#include "server_process.h"

namespace {

struct ServerProgram : ::testing::Test {
  static inline TempDir* data = nullptr;
  static inline std::string demo;
  static void SetUpTestSuite() {
    ASSERT_TRUE(server_test_data(data));
    // A short recorded race for the load clients to replay.
    demo = data->path + "/load.lrdemo";
    CommandRun sim = run_command(std::string(LR_SIM_BIN) + " --riders 2 --seconds 20 --record-to '" + demo + "' 2>&1");
    ASSERT_EQ(sim.status, 0) << sim.out;
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  TempDir work;
  // A port for this run (tests may run side by side).
  int port = 20000 + int(getpid() % 20000);

  std::vector<std::string> server_args(const std::vector<std::string>& extra) {
    std::vector<std::string> a = {LR_SERVER_BIN, "--port", std::to_string(port), "--results", work / "results",
                                  "--files", work / "files"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  std::vector<std::string> netload_args(int clients, double seconds) {
    return {LR_NETLOAD_BIN, "--clients", std::to_string(clients), "--server", "127.0.0.1:" + std::to_string(port),
            "--demo", demo, "--seconds", std::to_string(seconds)};
  }
};

TEST_F(ServerProgram, LoadClientsRaceTheStatusLineComesAndSigtermEndsIt) {
  Process server(server_args({}), work / "server.log");
  ASSERT_TRUE(server.wait_for("serving on port", 30)) << server.output();
  Process load(netload_args(3, 14), work / "load.log");
  ASSERT_EQ(load.wait(60), 0) << load.output() << server.output();
  EXPECT_NE(load.output().find("3 racing (3 riding)"), std::string::npos) << load.output();
  std::string log = server.output();
  EXPECT_NE(log.find("race 1 on tracks/claypit"), std::string::npos) << log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("clients 3, packets in (\\d+) out (\\d+), bytes/s in (\\d+) out (\\d+)")))
      << log;
  EXPECT_GT(std::stol(m[1]), 500);
  EXPECT_GT(std::stol(m[4]), 1000);
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(20), 0);
  EXPECT_NE(server.output().find("stopping (signal 15)"), std::string::npos);
}

TEST_F(ServerProgram, AHundredThousandHostileDatagramsNeitherStopNorGrowTheServer) {
  Process server(server_args({"--robots", "1"}), work / "server.log");
  ASSERT_TRUE(server.wait_for("serving on port", 30)) << server.output();
  // A load client races through it all.
  Process load(netload_args(1, 25), work / "load.log");
  ASSERT_TRUE(server.wait_for("race 1 on", 30)) << server.output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long before = server.rss_kb();
  ASSERT_GT(before, 0);
  std::mt19937 random(28);
  {
    Udp flood(port);
    for (int i = 0; i < 100000; ++i) {
      flood.send(hostile_datagram(random, client_kinds));
      if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(server.alive()) << server.output();
  long after = server.rss_kb();
  EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
  printf("lr-server resident memory: %ld kB before the flood, %ld kB after\n", before, after);
  // It still serves: a new Contact is welcomed.
  Udp fresh(port);
  std::vector<uint8_t> contact(21, 0);
  net_put_u32(contact.data() + 9, NET_CLIENT_PROTOCOL);
  std::vector<uint8_t> reply;
  for (int i = 0; i < 10 && reply.empty(); ++i) {
    fresh.send(contact);
    reply = fresh.receive();
  }
  ASSERT_EQ(reply.size(), 13u);
  EXPECT_EQ(reply[0], NET_S_WELCOME);
  EXPECT_EQ(load.wait(60), 0) << load.output() << server.output();
  EXPECT_NE(load.output().find("1 racing"), std::string::npos) << load.output();
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(20), 0) << server.output();
  std::smatch m;
  std::string log = server.output();
  EXPECT_TRUE(std::regex_search(log, m, std::regex("dropped ([1-9][0-9]*)"))) << log;
}

// kill -9 while robots race (the clock sped up so that races go by in
// seconds) leaves a history that opens, with every race kept before the kill
// whole: each has its riders and each finished rider his lap times.
TEST_F(ServerProgram, AKillMidRaceLeavesEveryEarlierRaceWholeInTheHistory) {
  std::string db = work / "races.db";
  Process server(server_args({"--robots", "3", "--laps", "1", "--clock-rate", "16", "--after-race", "0",
                              "--finish-wait", "0", "--db", db}),
                 work / "server.log");
  ASSERT_TRUE(server.wait_for("serving on port", 30)) << server.output();
  Process load(netload_args(1, 120), work / "load.log");
  ASSERT_TRUE(server.wait_for("kept as race 2 of the history", 240)) << server.output();
  ASSERT_TRUE(server.wait_for("race 3 on", 30)) << server.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  kill(server.pid, SIGKILL);
  EXPECT_EQ(server.wait(20), 128 + SIGKILL);
  std::string log = server.output();
  int kept = 0;
  std::regex kept_line("kept as race (\\d+) of");
  for (std::sregex_iterator i(log.begin(), log.end(), kept_line), end; i != end; ++i)
    kept = std::max(kept, std::stoi((*i)[1]));

  Store store;
  std::string error;
  ASSERT_TRUE(store_open_read(store, db, &error)) << error;
  std::vector<StoredRace> races = store_recent_races(store, 100);
  ASSERT_EQ(int(races.size()), kept) << log;
  for (const StoredRace& listed : races) {
    StoredRace r;
    ASSERT_TRUE(store_race(store, listed.id, r));
    EXPECT_EQ(r.track, "tracks/claypit");
    ASSERT_EQ(r.riders.size(), 4u) << "race " << r.id;
    int finished = 0;
    for (const StoredRider& w : r.riders) {
      if (!w.finished) continue;
      ++finished;
      EXPECT_EQ(w.lap_times.size(), 1u) << "race " << r.id << " " << w.name;
      EXPECT_GT(w.total, 0);
    }
    EXPECT_GE(finished, 1) << "race " << r.id;
  }
  store_close(store);
}

// What headless Chromium shows of a page after its scripts ran: the DOM
// (printed) and a screenshot (into png).
std::string chromium_page(const std::string& url, const std::string& png, const std::string& profile, int width,
                          int height) {
  std::string common = "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir='" + profile +
                       "' --virtual-time-budget=2000 --window-size=" + std::to_string(width) + "," +
                       std::to_string(height) + " ";
  run_command(common + "--screenshot='" + png + "' '" + url + "' >/dev/null 2>&1");
  return run_command(common + "--dump-dom '" + url + "' 2>/dev/null").out;
}

// The board's rows as Chromium drew them: plate number and gap per place.
std::vector<std::pair<std::string, std::string>> board_rows(const std::string& dom) {
  std::vector<std::pair<std::string, std::string>> out;
  std::regex row("<td class=\"no\">([^<]*)</td><td>.*?</td><td class=\"n\">[^<]*</td><td class=\"n\">([^<]*)</td>");
  for (std::sregex_iterator i(dom.begin(), dom.end(), row), end; i != end; ++i) out.emplace_back((*i)[1], (*i)[2]);
  return out;
}

// During a race of robots the live page, opened in headless Chromium, shows
// the running order with the robots' plate numbers, and four seconds later
// the order or the gaps have moved. The screenshots are kept in
// LR_SCREENSHOT_DIR when it is set, for a person to look at.
TEST_F(ServerProgram, TheLivePageInChromiumShowsTheRobotsInOrderAndTheOrderMoves) {
  if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "no chromium (scripts/deps.sh installs it)";
  int http = port + 1;
  Process server(server_args({"--robots", "6", "--laps", "2", "--clock-rate", "2", "--db", work / "races.db", "--http",
                              std::to_string(http)}),
                 work / "server.log");
  ASSERT_TRUE(server.wait_for("live timing on http://127.0.0.1:" + std::to_string(http), 30)) << server.output();
  Process load(netload_args(1, 60), work / "load.log");
  ASSERT_TRUE(server.wait_for("race 1 on", 30)) << server.output();
  // The gate drops 10 race seconds after the announcement; the first gates
  // come a few seconds later.
  httplib::Client web("127.0.0.1", http);
  std::string live;
  for (int i = 0; i < 600; ++i) {
    httplib::Result r = web.Get("/live.json");
    live = r ? r->body : "";
    if (std::regex_search(live, std::regex("\"gap\":[0-9.]+,\"interval\":[0-9.]+"))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::set<std::string> robots;
  std::regex robot("\"number\":\"([^\"]*)\",\"name\":\"Roborider\"");
  for (std::sregex_iterator i(live.begin(), live.end(), robot), end; i != end; ++i) robots.insert((*i)[1]);
  ASSERT_EQ(robots.size(), 6u) << live;

  const char* kept = getenv("LR_SCREENSHOT_DIR");
  std::string shots = kept && *kept ? std::string(kept) : work.path;
  std::string url = "http://127.0.0.1:" + std::to_string(http) + "/";
  auto first = board_rows(chromium_page(url, shots + "/live-1.png", work / "chromium", 1000, 600));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  auto second = board_rows(chromium_page(url, shots + "/live-2.png", work / "chromium", 412, 800));
  ASSERT_EQ(first.size(), 7u) << "six robots and the load client";
  ASSERT_EQ(second.size(), 7u);
  std::set<std::string> shown;
  for (const auto& [number, gap] : first) shown.insert(number);
  for (const std::string& n : robots) EXPECT_TRUE(shown.count(n)) << "robot " << n << " is not on the board";
  EXPECT_EQ(first[0].second, "Leader");
  EXPECT_NE(first, second) << "neither the order nor a gap moved in 4 s";
  for (const char* png : {"/live-1.png", "/live-2.png"}) EXPECT_GT(read_file(shots + png).size(), 10000u) << png;
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(20), 0) << server.output();
}

}  // namespace
