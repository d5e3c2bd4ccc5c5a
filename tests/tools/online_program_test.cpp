// Two game clients race each other on a loopback lr-server with six robots,
// driven the way a person would: real X keys through xdotool. Each one's
// screenshot shows the other's bike; a chat line typed on one appears on the
// other; a rut one cuts reaches the other's race; both results files agree
// with the server's; a flood of 100,000 bad datagrams leaves a client racing
// and its memory as it was; and the same race over a lossy, slow network
// (--fake-loss 30 --fake-lag 300 on both) still ends with results on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "image/image_file.h"
#include "server_data.h"
#include "server_process.h"
#include "vfs/vfs.h"

namespace {

using Clock = std::chrono::steady_clock;

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Waits until a test holds, looking every 0.2 s; false when the time ran out.
template <class F>
bool wait_until(F ready, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (Clock::now() > end) return false;
    pause(0.2);
  }
  return true;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The table of a results file: one line per rider (number, bike, laps,
// times); the date line before it is left out.
std::vector<std::string> table_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = text.find("\r\n");
  while (at != std::string::npos && at + 2 < text.size()) {
    size_t end = text.find("\r\n", at + 2);
    std::string line = text.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    if (line.find('|') != std::string::npos && line.find("No.") == std::string::npos) out.push_back(line);
    at = end;
  }
  return out;
}

// A screenshot's pixels.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool read_png(const std::string& path, Shot& out) {
  VfsFile* f = vfs_open_path(path.c_str(), "rb");
  ImageFile im;
  bool ok = f && png_read_rgb(f, im) && im.channels == 3;
  vfs_close(f);
  out.width = im.width;
  out.height = im.height;
  out.rgb = std::move(im.pixels);
  return ok;
}

// Pixels of the KTM's orange (plastics and fork) in the picture of the
// race, the HUD's corners left out, within or outside a band round the
// middle (where the view's own rider is). No robot rides a KTM.
int orange_pixels(const Shot& s, bool middle) {
  int n = 0;
  for (int y = int(0.2 * s.height); y < int(0.75 * s.height); ++y)
    for (int x = int(0.03 * s.width); x < int(0.97 * s.width); ++x) {
      bool in_middle = x > 0.44 * s.width && x < 0.56 * s.width;
      if (in_middle != middle) continue;
      const uint8_t* p = &s.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3];
      int r = p[0], g = p[1], b = p[2];
      n += r > 140 && r - g > 55 && g - b > 35 && g > 40;
    }
  return n;
}

struct Online : ::testing::Test {
  static inline TempDir* data = nullptr;
  static void SetUpTestSuite() { ASSERT_TRUE(server_test_data(data)); }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  TempDir work;
  int port = 25000 + int(getpid() % 20000);

  // One game client with a home of its own.
  struct Client {
    std::string name, home;
    std::unique_ptr<Process> process;
    std::string window;
    int shots = 0;
    std::string log() const { return read_file(home + "lastlog.txt"); }
  };

  Clock::time_point server_started;
  std::unique_ptr<Process> start_server() {
    server_started = Clock::now();
    auto p = std::make_unique<Process>(
        std::vector<std::string>{LR_SERVER_BIN, "--port", std::to_string(port), "--robots", "6", "--laps", "1", "--track",
                                 "tracks/sandhill", "--start-delay", "45", "--finish-wait", "40", "--after-race", "600",
                                 "--debug", "--results", work / "results", "--files", ""},
        work / "server.log");
    EXPECT_TRUE(p->wait_for("serving on port", 60)) << p->output();
    return p;
  }

  // A client on a KTM (the only orange bikes on the track), connected.
  Client start_client(const std::string& name, const std::string& number, const std::string& folder,
                      const std::vector<std::string>& extra = {}) {
    Client c;
    c.name = name;
    c.home = work / (folder + "/Loamrun/");
    write_file(c.home + "config", "video_mode=Windowed\nxres=480\nyres=360\nrecord=Yes\nbike=250sxf(2009)\nname=" + name +
                                      "\nnumber=" + number + "\n");
    std::vector<std::string> args = {LOAMRUN_BIN, "--connect", "127.0.0.1:" + std::to_string(port), "--nosound"};
    args.insert(args.end(), extra.begin(), extra.end());
    c.process = std::make_unique<Process>(args, work / (folder + ".out"),
                                          std::vector<std::string>{"XDG_DATA_HOME=" + work / folder, "KELP_LOGFILE="});
    return c;
  }

  // Waits for the client's window and for it to race (the race length is shown).
  void racing(Client& c) {
    ASSERT_TRUE(wait_until([&] { return has(c.log(), "1 laps"); }, 240)) << c.name << "\n" << c.log();
    ASSERT_TRUE(wait_until(
        [&] {
          CommandRun r = run_command("timeout 10 xdotool search --pid " + std::to_string(c.process->pid) + " 2>/dev/null");
          std::string out = r.out;
          while (!out.empty() && out.back() == '\n') out.pop_back();
          c.window = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
          return !c.window.empty();
        },
        30));
  }
  void keys(const Client& c, const std::string& what) {
    ASSERT_EQ(system(("timeout 10 xdotool windowfocus " + c.window + " " + what).c_str()), 0) << what;
    pause(0.3);
  }
  // Types a line into the console (opened with T) and sends it.
  void console_line(const Client& c, const std::string& text) {
    keys(c, "key t");
    keys(c, "type --delay 40 '" + text + "'");
    keys(c, "key Return");
    keys(c, "key Escape");
  }
  void screenshot(Client& c, Shot& shot) {
    keys(c, "key s");
    char saved[64];
    snprintf(saved, sizeof saved, "Saved \"screenshot%03d.png\"", ++c.shots);
    ASSERT_TRUE(wait_until([&] { return has(c.log(), saved); }, 30)) << c.log();
    std::string file = c.home + (saved + 7);
    file.pop_back();
    ASSERT_TRUE(read_png(file, shot));
    write_file("shots/online_" + c.name + ".png", read_file(file));
  }
  void stop(Client& c) {
    kill(c.process->pid, SIGTERM);
    EXPECT_EQ(c.process->wait(60), 0) << c.name << "\n" << c.log();
  }

  // The newest race's id on the server, 0 before the first.
  static unsigned race_id(const std::string& log) {
    unsigned id = 0;
    std::regex race("race (\\d+) on ");
    for (std::sregex_iterator i(log.begin(), log.end(), race), end; i != end; ++i) id = unsigned(std::stoul((*i)[1]));
    return id;
  }
  // The results file the server wrote for a race, "" while there is none.
  std::string server_results(unsigned id) {
    CommandRun r = run_command("ls '" + work / "results" + "' 2>/dev/null");
    std::regex name("race-\\d+-" + std::to_string(id) + "\\.txt");  // not the temporary ".new" it is written as
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, name)) {
        std::string text = read_file(work / "results/" + line);
        return text == "<missing>" ? std::string() : text;
      }
    return std::string();
  }
  // Whether a client's results begin with the server's riders, in order
  // (riders who finished after the server's results stood may follow).
  static bool results_agree(const std::string& server, const std::string& client) {
    std::vector<std::string> s = table_lines(server), c = table_lines(client);
    return !s.empty() && c.size() >= s.size() && std::equal(s.begin(), s.end(), c.begin());
  }
  // When the server's log says a race was announced: seconds after its start.
  static double announced_at(const std::string& log, unsigned id) {
    std::smatch m;
    std::regex line("\\[(\\d+):(\\d+):(\\d+)\\.(\\d+)\\] race " + std::to_string(id) + " on ");
    if (!std::regex_search(log, m, line)) return -1;
    return std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]) + std::stod(m[4]) / 100;
  }
};

TEST_F(Online, TwoClientsRaceEachOtherOnALoopbackServerWithRobots) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::unique_ptr<Process> server = start_server();
  Client ann = start_client("Ann", "11", "ann"), bob = start_client("Bob", "22", "bob");
  racing(ann);
  racing(bob);
  ASSERT_TRUE(wait_until([&] { return race_id(server->output()) > 0; }, 30));
  unsigned race = race_id(server->output());
  double announced = announced_at(server->output(), race);
  ASSERT_GE(announced, 0);
  std::smatch m;
  std::string log = server->output();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("slot (\\d+) joined from 127\\.0\\.0\\.1:(\\d+): Ann"))) << log;
  int ann_slot = std::stoi(m[1]), ann_port = std::stoi(m[2]);

  // A chat line typed on Ann's keyboard appears on Bob's screen (and in his log).
  console_line(ann, "hello from ann");
  EXPECT_TRUE(wait_until([&] { return has(bob.log(), "Ann: hello from ann"); }, 30)) << bob.log();

  // On the grid, each one's view round his own rider shows the other's orange
  // bike beside him.
  for (Client* c : {&ann, &bob}) {
    keys(*c, "key Tab");
    Shot shot;
    screenshot(*c, shot);
    EXPECT_GT(orange_pixels(shot, true), 40) << c->name << ": his own bike in the middle";
    EXPECT_GT(orange_pixels(shot, false), 40) << c->name << ": the other's bike beside him";
  }

  // After the gate drop Ann opens the throttle and turns: her wheels cut ruts,
  // which the server hands to everyone. A client that draws slowly runs
  // behind the server's clock (its gate drops later, and a false start holds
  // it for 15 s), so she tries again until a rut of hers reaches the server.
  ASSERT_EQ(race_id(server->output()), race) << "no restart came in between";
  std::this_thread::sleep_until(server_started + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(announced + 46)));
  std::string rut;
  auto ann_rut = [&] {
    std::string text = server->output();
    std::smatch r;
    std::regex line("rut from slot " + std::to_string(ann_slot) + ": \\d+ bytes ([0-9a-f]+)");
    if (std::regex_search(text, r, line)) rut = r[1];
    return !rut.empty();
  };
  for (int attempt = 0; attempt < 15 && !ann_rut(); ++attempt) {
    keys(ann, "keydown x");
    pause(3);
    keys(ann, "keydown Left");
    pause(1.5);
    keys(ann, "keyup Left keyup x");
    wait_until(ann_rut, 4);
  }
  ASSERT_FALSE(rut.empty()) << server->output() << ann.log();

  // The robots finish; the results stand on the server and both clients
  // write the same riders in the same order.
  std::string results;
  ASSERT_TRUE(wait_until([&] { return !(results = server_results(race)).empty(); }, 420)) << server->output();
  EXPECT_TRUE(wait_until([&] { return results_agree(results, read_file(ann.home + "results.txt")); }, 60))
      << results << "\n" << read_file(ann.home + "results.txt");
  EXPECT_TRUE(wait_until([&] { return results_agree(results, read_file(bob.home + "results.txt")); }, 60))
      << results << "\n" << read_file(bob.home + "results.txt");

  // 100,000 random and truncated datagrams at Ann's port: she goes on
  // racing, and her memory does not grow by 16 MB.
  long before = ann.process->rss_kb();
  std::mt19937 random(281);
  {
    Udp flood(ann_port);
    for (int i = 0; i < 100000; ++i) {
      flood.send(hostile_datagram(random, server_kinds, {NET_S_DISCONNECT, NET_S_REFUSAL, NET_S_RESTART}));
      if (i % 500 == 499) pause(0.004);
    }
  }
  pause(3);
  ASSERT_TRUE(ann.process->alive()) << ann.log();
  long after = ann.process->rss_kb();
  EXPECT_LT(after - before, 16 * 1024);
  printf("client resident memory: %ld kB before the flood, %ld kB after\n", before, after);
  size_t status_lines = 0;
  std::string server_log = server->output();
  for (size_t at = 0; (at = server_log.find("clients 2,", at)) != std::string::npos; ++at) ++status_lines;
  EXPECT_TRUE(wait_until(
      [&] {
        std::string now = server->output();
        size_t n = 0;
        for (size_t at = 0; (at = now.find("clients 2,", at)) != std::string::npos; ++at) ++n;
        return n > status_lines;
      },
      30))
      << "both still connected after the flood\n" << server->output();
  EXPECT_FALSE(has(ann.log(), "Disconnected")) << ann.log();

  stop(ann);
  stop(bob);
  // Bob's recording holds Ann's rut as the server handed it on: he dug it.
  DemoReader reader;
  Vfs vfs;
  std::string why;
  ASSERT_TRUE(demo_open(reader, vfs, bob.home + "demos/default.lrdemo", &why)) << why;
  bool found = false;
  DemoBlock b;
  while (!found && demo_block_next(reader, b) == 1) {
    if (b.type != DEMO_BLOCK_EROSION) continue;
    std::string hex;
    for (size_t i = 0; i < reader.payload.size() && hex.size() < rut.size(); ++i) {
      char two[3];
      snprintf(two, sizeof two, "%02x", reader.payload[i]);
      hex += two;
    }
    found = hex == rut;
  }
  demo_close(reader);
  vfs_shutdown(vfs);
  EXPECT_TRUE(found) << "Ann's rut " << rut << " is not in Bob's race";

  // The same race over a network that loses 30% of what comes and delays
  // the rest by 300 ms: it still ends with results on both.
  Client ann2 = start_client("Ann", "11", "ann2", {"--fake-loss", "30", "--fake-lag", "300"});
  Client bob2 = start_client("Bob", "22", "bob2", {"--fake-loss", "30", "--fake-lag", "300"});
  racing(ann2);
  racing(bob2);
  unsigned lossy = race_id(server->output());
  EXPECT_GT(lossy, race);
  ASSERT_TRUE(wait_until([&] { return !(results = server_results(lossy)).empty(); }, 480)) << server->output();
  for (Client* c : {&ann2, &bob2}) {
    std::string theirs;
    EXPECT_TRUE(wait_until(
        [&] {
          theirs = read_file(c->home + "results.txt");
          std::vector<std::string> lines = table_lines(theirs), all = table_lines(results);
          // Every rider a lossy client shows stands as the server has him.
          return !lines.empty() && std::all_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return std::find(all.begin(), all.end(), l) != all.end();
          });
        },
        90))
        << c->name << "\n" << theirs << "\nserver:\n" << results;
  }
  stop(ann2);
  stop(bob2);
  kill(server->pid, SIGTERM);
  EXPECT_EQ(server->wait(30), 0);
}

}  // namespace
