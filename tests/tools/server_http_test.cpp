// The web pages of the in-process server (fake clock and socket) over real
// HTTP on loopback: the live board and the race's JSON agree with the race
// and its results file, a hostile name is text everywhere, and requests
// past their bounds or their rate are refused.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "race/race_control.h"
#include "server_fixture.h"
#include "server_http.h"
#include "server_live.h"
#include "server_web.h"

namespace {

struct HttpTest : ServerTest {
  LiveBoard board;
  ServerHttp* http = nullptr;
  void serve(double rate = HTTP_RATE, double burst = HTTP_BURST) {
    server->live = &board;
    HttpOptions o;
    o.db_path = server->db_path;
    o.rate = rate;
    o.burst = burst;
    std::string error;
    http = http_start(board, o, &error);
    ASSERT_NE(http, nullptr) << error;
  }
  void TearDown() override {
    http_stop(http);
    ServerTest::TearDown();
  }
  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client c("127.0.0.1", http_port(http));
    return c.Get(path.c_str(), headers);
  }
  std::string body(const std::string& path, int status = 200) {
    httplib::Result r = get(path);
    EXPECT_TRUE(r) << path;
    if (!r) return "";
    EXPECT_EQ(r->status, status) << path;
    return r->body;
  }
};

// A results file's rider lines: number, bike, laps, total, best lap, best time.
std::vector<std::vector<std::string>> results_lines(const std::string& file) {
  std::vector<std::vector<std::string>> out;
  std::regex line("\\n +(\\S+) \\| +(\\S+) \\| +(\\d+) \\| +(\\S+) \\| +(\\d+) \\| +(\\S+)\\r");
  for (std::sregex_iterator i(file.begin(), file.end(), line), end; i != end; ++i)
    out.push_back({(*i)[1], (*i)[2], (*i)[3], (*i)[4], (*i)[5], (*i)[6]});
  return out;
}

// A rider's crossings of gates from..to-1, gate g at base + step (g + 1).
void ride_gates(ServerTest& t, TestRider& r, int from, int to, int64_t base, int step) {
  for (int g = from; g < to; ++g) {
    std::vector<uint8_t> body(12);
    net_put_u32(body.data(), r.race_id);
    net_put_u32(body.data() + 4, uint32_t(g));
    net_put_u32(body.data() + 8, uint32_t(base + step * (g + 1)));
    r.send(r.reliable(r.sequence++, NET_SUB_GATES, body));
  }
  t.run(0.1);
}

// A name that is not UTF-8 or holds control characters would make the
// board's JSON unreadable for every watcher: such bytes go out escaped or
// replaced, and a name that is fine goes out as it came.
TEST(WebText, RiderTextIsEscapedForJsonAndHtmlAndBadBytesAreReplaced) {
  struct Case {
    std::string in, json, html;
  };
  const Case cases[] = {
      {"Ann", "\"Ann\"", "Ann"},
      {"<b>&\"'", "\"\\u003cb\\u003e\\u0026\\\"'\"", "&lt;b&gt;&amp;&quot;&#39;"},
      {"a\\b\n\x01", "\"a\\\\b\\u000a\\u0001\"", "a\\b  "},
      {"Ünï ライダー", "\"Ünï ライダー\"", "Ünï ライダー"},
      {"x\xe2\x80\xa8y", "\"x\\u2028y\"", "x\xe2\x80\xa8y"},
      // A lone continuation byte, a cut sequence, an overlong '/', a surrogate.
      {"a\x80" "b\xe3\x81", "\"a\\ufffdb\\ufffd\\ufffd\"", "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web_json_string(c.in), c.json) << c.in;
    EXPECT_EQ(web_html_escape(c.in), c.html) << c.in;
  }
}

TEST_F(HttpTest, TheBoardAndTheRaceJsonAgreeWithTheResultsFileAndAHostileNameIsText) {
  const std::string hostile = "<script>alert(1)</script>";
  const std::string escaped_json = "\\u003cscript\\u003ealert(1)\\u003c/script\\u003e";
  const std::string escaped_html = "&lt;script&gt;alert(1)&lt;/script&gt;";
  ServerOptions o = options();
  o.laps = 2;
  o.after_race = 100;
  open(o);
  serve();
  TestRider ann(*this, 1, hostile), bob(*this, 2, "Bob");
  ASSERT_TRUE(ann.join());
  ASSERT_TRUE(bob.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ASSERT_TRUE(bob.announced(bob.replies()));
  ann.seat();
  bob.seat();
  run(0.5);
  EXPECT_NE(body("/live.json").find("\"phase\":\"grid\""), std::string::npos);
  run(11);
  const LapRace& laps = server->race.sim.session->laps;
  int64_t start = server->announced.back().start_tic;
  int lap = laps.first_lap;
  // Bob leads the first lap by 4 tics a gate; then Ann, the faster, wins.
  ride_gates(*this, bob, 0, lap, start, 6);
  ride_gates(*this, ann, 0, lap, start, 10);
  run(0.5);
  std::string live = body("/live.json");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(live, m, std::regex("\"place\":1,\"slot\":(\\d+)"))) << live;
  EXPECT_EQ(std::stoul(m[1]), bob.slot) << live;
  EXPECT_NE(live.find("\"name\":\"" + escaped_json + "\""), std::string::npos) << live;
  EXPECT_EQ(live.find(hostile), std::string::npos);
  // Ann is 4 tics a gate behind at the end of the first lap.
  std::string gap = race_text("\"gap\":%.3f", 4.0 * lap / 128);
  EXPECT_NE(live.find(gap), std::string::npos) << gap << " in " << live;
  EXPECT_NE(live.find("\"lap\":1,"), std::string::npos) << live;

  // Bob's states say he still rides: the results wait for him.
  int64_t tic = server_race_tic(server->race);
  bob.state(uint32_t(tic), uint32_t(tic));
  ride_gates(*this, ann, lap, lap + laps.normal_lap, start, 10);
  EXPECT_FALSE(server_race_final(server->race));
  ride_gates(*this, bob, lap, lap + laps.normal_lap, start + 4 * lap + 2 * laps.normal_lap, 10);
  run(1.5);
  ASSERT_TRUE(server_race_final(server->race));
  std::string listing = run_command("ls '" + work / "results" + "'").out;
  std::string file = read_file(work / "results" + "/" + listing.substr(0, listing.find('\n')));
  std::vector<std::vector<std::string>> lines = results_lines(file);
  ASSERT_EQ(lines.size(), 2u) << file;

  std::string json = body("/race/1.json");
  EXPECT_NE(json.find("\"track\":\"tracks/claypit\""), std::string::npos) << json;
  // Each rider in the results file's order with its figures, as text and in seconds.
  size_t at = 0;
  for (const std::vector<std::string>& l : lines) {
    std::string want = "\"number\":\"" + l[0] + "\",\"name\":\"";
    size_t found = json.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << " after " << at << " in " << json;
    at = found + 1;
    std::string rest = json.substr(found, json.find('}', found) - found);
    EXPECT_NE(rest.find("\"bike\":\"" + l[1] + "\""), std::string::npos) << rest;
    EXPECT_NE(rest.find("\"laps\":" + l[2] + ","), std::string::npos) << rest;
    EXPECT_NE(rest.find("\"total_text\":\"" + l[3] + "\""), std::string::npos) << rest;
    EXPECT_NE(rest.find("\"best_lap\":" + l[4] + ","), std::string::npos) << rest;
    EXPECT_NE(rest.find("\"best_text\":\"" + l[5] + "\""), std::string::npos) << rest;
  }
  EXPECT_NE(json.find("\"name\":\"" + escaped_json + "\""), std::string::npos) << json;
  EXPECT_LT(json.find(escaped_json), json.find("\"Bob\"")) << "Ann won";

  // The pages show the name as text; a link to her page finds her races.
  for (const char* page : {"/race/1", "/races", "/best", "/"}) {
    std::string html = body(page);
    EXPECT_EQ(html.find(hostile), std::string::npos) << page;
  }
  std::string race_page = body("/race/1");
  EXPECT_NE(race_page.find(escaped_html), std::string::npos) << race_page;
  std::smatch link;
  ASSERT_TRUE(std::regex_search(race_page, link, std::regex("href=\"(/rider\\?name=%3C[^\"]+)\""))) << race_page;
  std::string rider = body(link[1]);
  EXPECT_NE(rider.find("<h1>" + escaped_html + "</h1>"), std::string::npos) << rider;
  EXPECT_NE(rider.find("1 of 2"), std::string::npos) << rider;
  body("/race/2", 404);
  body("/race/99999999999999999999", 404);
  body("/nowhere", 404);
}

TEST_F(HttpTest, RequestsPastTheirBoundsOrRateAreRefusedAndThePagesOnlyRead) {
  open(options());
  serve(2, 8);
  httplib::Client c("127.0.0.1", http_port(http));
  struct Case {
    const char* what;
    std::function<httplib::Result()> send;
    int status;
  };
  std::string long_path = "/races?x=" + std::string(2000, 'a');
  const Case cases[] = {
      {"a long target", [&] { return c.Get(long_path.c_str()); }, 414},
      {"large headers",
       [&] {
         return c.Get("/races", httplib::Headers{{"X-A", std::string(5000, 'a')}, {"X-B", std::string(5000, 'b')}});
       },
       431},
      {"a POST", [&] { return c.Post("/races", "x", "text/plain"); }, 405},
      {"a DELETE", [&] { return c.Delete("/race/1"); }, 405},
      {"a page", [&] { return c.Get("/races"); }, 200},
  };
  for (const Case& k : cases) {
    httplib::Result r = k.send();
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what;
  }
  // Five of the eight allowed at once are gone; past the rest, 429 with a Retry-After.
  int ok = 0, refused = 0;
  for (int i = 0; i < 6; ++i) {
    httplib::Result r = c.Get("/live.json");
    ASSERT_TRUE(r);
    if (r->status == 200) ++ok;
    if (r->status == 429) {
      ++refused;
      EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    }
  }
  EXPECT_GE(ok, 3);
  EXPECT_GE(refused, 2);
  // The allowance fills again with time.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  httplib::Result again = c.Get("/live.json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

}  // namespace
