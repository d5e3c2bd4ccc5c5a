// The console: which command a line runs, what the commands say and change,
// chat, the history and the files the commands read and write.
#include "ui/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bike/setup.h"
#include "platform/messages.h"
#include "settings/settings.h"
#include "test_util.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "ui/console_commands.h"
#include "ui/message_log.h"
#include "vfs/vfs.h"

namespace {

// Each test gets a fresh console and context backed by a temporary game folder, default settings
// and a message log, with the clock starting at 100. The hooks report the fixture's `connected`
// flag and collect sent chat into `chat`.
struct ConsoleFixture : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  Settings settings;
  // The log is attached globally in SetUp and detached in TearDown, so each test posts into its
  // own log.
  std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
  Console console;
  ConsoleContext c;
  UiKeys keys;
  // The context points at these camera values. `/addkey` reads them, and `/camangle` writes the
  // yaw, pitch and roll.
  float camera[3] = {1, 2, 3};
  float yaw = 0, pitch = 0, roll = 0.5f;
  bool connected = false;
  // Chat the console sends lands here. Some tests also push their own hook results into it, so the
  // order they expect mixes both.
  std::vector<std::string> chat;  // lines sent to the server

  void SetUp() override {
    // A one-byte terrain and a description are enough for the track scan in
    // TrackInfoAndFileListing to find exactly one track, with the long name "Clay Pit MX".
    write_file(dir / "game/tracks/claypit/terrain.hf", "x");
    write_file(dir / "game/tracks/claypit/desc", "Clay Pit MX\n");
    vfs_set_folders(vfs, dir / "home", dir / "game");
    vfs_file_list(vfs);
    settings_defaults(settings);
    // The log takes its line limit from the settings and its time from the context, so
    // `/messagelines` and changes to `c.clock` reach it.
    log->message_lines = &settings.message_lines;
    log->clock = &c.clock;
    message_log_attach(*log);
    c.log = log.get();
    c.settings = &settings;
    c.vfs = &vfs;
    c.camera_position = camera;
    c.camera_yaw = &yaw;
    c.camera_pitch = &pitch;
    c.camera_roll = &roll;
    c.clock = 100;
    // Every hook gets the fixture as its context, and each lambda casts it back to reach the
    // fixture's fields.
    c.hooks.context = this;
    c.hooks.connected = [](void* f) { return static_cast<ConsoleFixture*>(f)->connected; };
    c.hooks.send_chat = [](void* f, const char* text, int length) {
      static_cast<ConsoleFixture*>(f)->chat.emplace_back(text, size_t(length));
    };
  }
  void TearDown() override {
    message_log_detach();
    vfs_shutdown(vfs);
  }
  // Runs a line; returns what it posted, lines joined by "|".
  std::string run(const std::string& line, bool* accepted = nullptr) {
    // The log is a ring, so the walk goes from the old `next` to the new one and wraps modulo
    // MESSAGE_LOG_LINES. With `before` at MESSAGE_LOG_LINES - 1 and two lines posted, it reads
    // that slot and then slot 0.
    int before = log->next;
    bool ok = console_run_line(console, c, line.c_str());
    if (accepted) *accepted = ok;
    std::string out;
    for (int i = before; i != log->next; i = (i + 1) % MESSAGE_LOG_LINES) out += (out.empty() ? "" : "|") + std::string(log->lines[i]);
    return out;
  }
  // Types a line into the console and presses enter.
  void type(const std::string& text) {
    // Each character goes through unsigned char, so bytes above 127 reach the console as positive
    // codes rather than negative ones.
    for (char ch : text) console_key(console, c, uint32_t((unsigned char)ch), keys);
    console_key(console, c, keys.enter, keys);
  }
};

// The cases cover the three ways a row can match. An exact row allows nothing after its name. A
// prefix row takes what follows at once as its argument. A word row allows leading blanks and
// needs a blank or the end after its name.
TEST_F(ConsoleFixture, CommandsAreFoundByExactPrefixAndWordMatch) {
  struct Case {
    const char* text;
    const char* command;  // the row that runs, or null
    const char* args;     // what it is handed
  } cases[] = {
      {"togglefps", "togglefps", ""},
      {"togglefpsx", nullptr, ""},         // exact: nothing may follow
      {" togglefps", nullptr, ""},
      {"pipe5 1 1", "pipe", "5 1 1"},      // prefix: the argument follows at once
      {"fovea", "fov", "ea"},
      {"fpshist", "fpshist", ""},          // not taken by "fov"
      {"readsetup  my bike ", "readsetup", "  my bike "},
      {"  listfiles TRACK", "listfiles", " TRACK"},  // word: blanks first, then a blank or the end
      {"listfiles", "listfiles", ""},
      {"listfilesx", nullptr, ""},
      {"clearlog", "clearlog", ""},        // not "log"
      {"log e 5", "log", " e 5"},
      {"logx", nullptr, ""},
      {"rmkey", "rmkey", ""},
      {"", nullptr, ""},
  };
  for (const Case& k : cases) {
    const char* args = "";
    // Each row is found without running it, and `args` is set to where its argument starts inside
    // the same text.
    const ConsoleCommand* row = console_command_find(k.text, &args);
    if (!k.command) {
      EXPECT_EQ(row, nullptr) << k.text;
      continue;
    }
    ASSERT_NE(row, nullptr) << k.text;
    EXPECT_STREQ(row->name, k.command) << k.text;
    EXPECT_STREQ(args, k.args) << k.text;
  }
  int count = 0;
  // The table size comes back through the pointer.
  console_commands(&count);
  EXPECT_EQ(count, 37);
}

// `type` goes through the key handler, so acceptance shows as the line emptying. `run` calls the
// line runner directly and reports acceptance through its flag.
TEST_F(ConsoleFixture, TogglesSayTheirNewStateAndUnknownCommandsStayInTheLine) {
  settings.draw_fps = 0;
  type("/togglefps");
  EXPECT_STREQ(message_log_entry(*log, 0), "FPS display ON");
  EXPECT_EQ(settings.draw_fps, 1);
  EXPECT_EQ(console.line.text, "");  // accepted: the line empties
  type("/togglefps");
  EXPECT_STREQ(message_log_entry(*log, 0), "FPS display OFF");

  struct Toggle {
    const char* line;
    const char* name;
    int* flag;
  } toggles[] = {
      {"/togglespy", "Spy mode", &settings.spy},
      {"/togglegraph", "Suspension graph", &console.suspension_graph},
      {"/togglekeycam", "Keycam mode", &console.keycam_mode},
      {"/toggletime", "Time display", &settings.draw_time},
      {"/toggleping", "Ping display", &settings.draw_ping},
      {"/togglespam", "Hide spam", &log->hide_spam},
      {"/togglespeed", "Speed display", &settings.draw_speed},
  };
  // Each toggle flips its int flag and names the new state: a flag at 0 answers "ON" and ends at
  // 1.
  for (const Toggle& t : toggles) {
    int was = *t.flag;
    EXPECT_EQ(run(t.line), std::string(t.name) + (was ? " OFF" : " ON"));
    EXPECT_EQ(*t.flag, !was);
  }

  // An unknown command posts nothing and is not accepted, so the typed text stays in the line for
  // editing.
  int next = log->next;
  type("/togglefpsx");
  EXPECT_EQ(log->next, next);  // nothing shown
  EXPECT_EQ(console.line.text, "/togglefpsx");
}

// The cases run in order, so a bad argument reports the value an earlier case left. "/bbopt x"
// reports the 12 set by "/bbopt12". An overflowing "/messagelines" keeps 3. "/demobackups 5000" is
// held at 100. "/mapscale" ends at 0.125 after 20 became 8.
TEST_F(ConsoleFixture, NumberArgumentsSetOrReportTheUnchangedValue) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"/fovea", "Usage: fov <degrees>"},
      {"/fov 200", "fov set"},
      {"/fov nan", "Usage: fov <degrees>"},
      {"/bbopt12", "Billboard optimization window is now 12"},
      {"/bbopt x", "Billboard optimization window is now 12"},
      {"/messagelines 3", "Maximum showing messages is now 3"},
      {"/messagelines 99999999999", "Maximum showing messages is now 3"},
      {"/demobackups 7", "Now keeping 7 demo backups"},
      {"/demobackups 5000", "Now keeping 100 demo backups"},
      {"/mapscale 20", "Map scale set to 8.000000"},
      {"/mapscale", "Map scale set to 8.000000"},
      {"/mapscale 0.01", "Map scale set to 0.125000"},
      {"/log e 5", "Logging 0x1, spacing 5.000000"},
      {"/log", "Logging 0x0, spacing 10.000000"},
      {"/log xee", "Logging 0x1, spacing 10.000000"},
      {"/forcereload", "Track will be reloaded on next restart"},
      {"/namedemo race", "Not currently recording a demo"},
      {"/sendfile notes.txt", "Not connected to server"},
      {"/randdump", ""},
  };
  // The erosion log flags start at 7, so the checks below show that `/log` overwrote them. "/log
  // xee" ends with 0x1 and spacing 10.
  int flags = 7;
  float spacing = 0;
  bool reload = false;
  double stutter = 0;
  c.erosion_log_flags = &flags;
  c.erosion_log_spacing = &spacing;
  c.force_reload = &reload;
  c.stutter_threshold = &stutter;
  for (const Case& k : cases) {
    bool accepted = false;
    EXPECT_EQ(run(k.line, &accepted), k.says) << k.line;
    // Every line here is accepted, including those that answer only with a usage line.
    EXPECT_TRUE(accepted) << k.line;
  }
  EXPECT_DOUBLE_EQ(settings.fov.value, 170);
  EXPECT_EQ(settings.billboard_optimize_lookahead, 12);
  EXPECT_EQ(settings.message_lines, 3);
  EXPECT_EQ(settings.demo_backups, 100);
  EXPECT_FLOAT_EQ(settings.map_scale, 0.125f);
  EXPECT_EQ(flags, 1);
  EXPECT_FLOAT_EQ(spacing, 10);
  EXPECT_TRUE(reload);
  EXPECT_EQ(run("/reportstutter 0.25"), "Stutter threshold set to 0.250000");
  EXPECT_DOUBLE_EQ(stutter, 0.25);
}

TEST_F(ConsoleFixture, PipeAndCamangleNeedABikeInTheViewedSlot) {
  // The pipe hook writes the five values it receives into `chat`, in the order length, span, gain,
  // first tap, last tap.
  c.hooks.pipe = [](void* f, const ConsolePipe& p) {
    static_cast<ConsoleFixture*>(f)->chat.push_back(std::to_string(p.length) + " " + std::to_string(p.span) + " " +
                                                    std::to_string(p.gain) + " " + std::to_string(p.first_tap) + " " +
                                                    std::to_string(p.last_tap));
  };
  bool accepted = true;
  // With no engine class for the viewed slot, both commands post nothing and are refused.
  EXPECT_EQ(run("/pipe", &accepted), "");
  EXPECT_FALSE(accepted);
  EXPECT_EQ(run("/camangle 90 10", &accepted), "");
  EXPECT_FALSE(accepted);

  c.viewed_engine_class = "450f";
  EXPECT_EQ(run("/pipe", &accepted), "Pipe updated");
  EXPECT_TRUE(accepted);
  // The first line below took the "450f" defaults. With "125" the defaults change, and values
  // given in the line replace them from the left. "x" as the fifth value leaves the last tap at
  // 15.
  c.viewed_engine_class = "125";
  run("/pipe 2 1");
  run("/pipe 3 0.5 -0.5 4 x");
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_EQ(chat[0], "5.000000 0.918207 -0.850000 0 15");  // four-stroke defaults
  EXPECT_EQ(chat[1], "2.000000 1.000000 -0.750000 0 15");  // two-stroke defaults after the values given
  EXPECT_EQ(chat[2], "3.000000 0.500000 -0.500000 4 15");

  // Degrees become radians, so 90 gives π/2 of yaw and -30 gives -π/6 of pitch, and the roll of
  // 0.5 set by the fixture goes to 0.
  EXPECT_EQ(run("/camangle 90 -30"), "Camera aimed");
  EXPECT_NEAR(yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(pitch, -M_PI / 6, 1e-6);
  EXPECT_EQ(roll, 0);
  // A missing pitch only prints the usage, yet the line counts as accepted.
  EXPECT_EQ(run("/camangle 90", &accepted), "Usage: camangle <yaw> <pitch>");
  EXPECT_TRUE(accepted);
}

TEST_F(ConsoleFixture, ChatWaitsTwoSecondsAndNeedsAServer) {
  bool accepted = false;
  c.clock = 0.5;  // the first line goes even in the game's first seconds
  EXPECT_EQ(run("hello", &accepted), "Not connected to server");
  EXPECT_TRUE(accepted);
  // At 2.0, only 1.5 s after the line sent at 0.5, chat is refused as spam. At 3.0 a server is
  // present and the line kept from before goes. At 6.0 a 600-character line is cut to
  // CONSOLE_CHAT_MAX and posts nothing locally.
  c.clock += 1.5;
  type("again");
  EXPECT_STREQ(message_log_entry(*log, 0), "No one likes a spammer");
  EXPECT_EQ(console.line.text, "again");  // not accepted: still in the line
  c.clock += 1;
  connected = true;
  type("");  // the line typed so far goes
  std::string longer(600, 'z');
  c.clock += 3;
  EXPECT_EQ(run(longer), "");
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0], "again");
  EXPECT_EQ(chat[1], longer.substr(0, CONSOLE_CHAT_MAX));
}

TEST_F(ConsoleFixture, HistoryRecallsEditsAndScrolls) {
  c.clock = 1000;
  // Three entered lines give a count of 4, with the newest at `history[1]`.
  for (const char* line : {"/fov 90", "/fov 100", "/fov 110"}) type(line);
  EXPECT_EQ(console.history_count, 4);
  console_key(console, c, keys.up, keys);
  EXPECT_EQ(console.line.text, "/fov 110");
  console_key(console, c, keys.up, keys);
  console_key(console, c, keys.up, keys);
  console_key(console, c, keys.up, keys);  // stops at the oldest
  EXPECT_EQ(console.line.text, "/fov 90");
  // The cursor sits at the end of the recalled "/fov 90", after its 7 characters.
  EXPECT_EQ(console.line.cursor, 7);
  // Key code 8 deletes the character before the cursor.
  console_key(console, c, 8, keys);  // edit the recalled line: "/fov 9"
  console_key(console, c, '5', keys);
  console_key(console, c, keys.down, keys);
  console_key(console, c, keys.up, keys);
  EXPECT_EQ(console.line.text, "/fov 95");  // the edit replaced its entry
  console_key(console, c, keys.enter, keys);
  EXPECT_DOUBLE_EQ(settings.fov.value, 95);
  EXPECT_EQ(console.history[1], "/fov 95");
  EXPECT_EQ(console.browse, 0);

  // A full history drops its oldest line.
  for (int i = 0; i < 120; ++i) type("/fov " + std::to_string(20 + i));
  // After 120 more lines the history is full at CONSOLE_HISTORY. The newest, 20 + 119 = 139, is at
  // index 1, and index 99 holds 139 - 98 = 41.
  EXPECT_EQ(console.history_count, CONSOLE_HISTORY);
  EXPECT_EQ(console.history[1], "/fov 139");
  EXPECT_EQ(console.history[99], "/fov 41");

  // The line holds 119 characters, typed in insert mode.
  text_field_set(console.line, "");
  // 130 presses leave 119 characters. Moving left once and inserting 'b' in front of the final 'a'
  // pushes that 'a' off the end.
  for (int i = 0; i < 130; ++i) console_key(console, c, 'a', keys);
  EXPECT_EQ(console.line.text.size(), 119u);
  console_key(console, c, keys.left, keys);
  console_key(console, c, 'b', keys);
  EXPECT_EQ(console.line.text.size(), 119u);
  EXPECT_EQ(console.line.text.substr(116), "aab");  // the last character fell off

  // A thousand presses each way show that the scroll stops at CONSOLE_SCROLL_MAX and at 0.
  for (int i = 0; i < 1000; ++i) console_key(console, c, keys.page_up, keys);
  EXPECT_EQ(console.scroll, CONSOLE_SCROLL_MAX);
  for (int i = 0; i < 1000; ++i) console_key(console, c, keys.page_down, keys);
  EXPECT_EQ(console.scroll, 0);
}

TEST_F(ConsoleFixture, SetupFilesWrittenWithANameReadBackWithIt) {
  setup_read(settings.setup, "name", "Kim");
  // The name is trimmed of blanks at both ends, so "  fast one " writes the file "fast one" under
  // the home folder's setups.
  EXPECT_EQ(run("/writesetup  fast one "), "Setup written");
  EXPECT_TRUE(file_exists(dir / "home/setups/fast one"));
  setup_read(settings.setup, "name", "Lee");
  // The setup_read hook hears true after a good read and false after a failed one. It is not
  // called for the refused write.
  c.hooks.setup_read = [](void* f, bool read) { static_cast<ConsoleFixture*>(f)->chat.push_back(read ? "read" : "not"); };
  EXPECT_EQ(run("/readsetup fast one  "), "Setup updated");
  EXPECT_EQ(setup_text(settings.setup, "name"), "Kim");
  EXPECT_EQ(run("/readsetup missing"), "Error reading setup");
  EXPECT_EQ(run("/writesetup ../../outside"), "Error writing setup");
  EXPECT_EQ(chat, (std::vector<std::string>{"read", "not"}));
}

TEST_F(ConsoleFixture, KeyframesAreAddedListedSavedAndReadBack) {
  // A key added at tic 128 and then one at tic 0 are stored in tic order. The listing shows time
  // in seconds, so 128 tics read as 1.00.
  c.tic = 128;
  EXPECT_EQ(run("/addkey"), "Keyframe added");
  c.tic = 0;
  camera[0] = 10;
  yaw = float(M_PI / 2);
  run("/addkey");
  ASSERT_EQ(console.keys.size(), 2u);
  EXPECT_EQ(console.keys[0].tic, 0);  // in tic order
  EXPECT_EQ(run("/listkeys"),
            "pos = { 10.00, 2.00, 3.00 }, rot = { 0.00, 0.71, -0.00, 0.71 }, time = 0.00|"
            "pos = { 1.00, 2.00, 3.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }, time = 1.00");
  EXPECT_EQ(run("/writekeys  flyby "), "Camera keys saved");
  // Each saved line holds the position, the rotation as four values, the field of view and the
  // tic. A yaw of π/2 gives √0.5 ≈ 0.7071 in the second and fourth rotation values.
  EXPECT_EQ(read_file(dir / "home/keycam/flyby"),
            "10.0000 2.0000 3.0000 0.0000 0.7071 -0.0000 0.7071 110.00 0\n"
            "1.0000 2.0000 3.0000 0.0000 0.0000 -0.0000 1.0000 110.00 128\n");
  EXPECT_EQ(run("/clearkeys"), "Keyframes cleared");
  EXPECT_EQ(run("/readkeys flyby "), "Camera keys updated");
  ASSERT_EQ(console.keys.size(), 2u);
  EXPECT_FLOAT_EQ(console.keys[1].position[0], 1);
  // Without a name, both saving and reading fail with their own error line.
  EXPECT_EQ(run("/writekeys"), "Error saving camera keys");
  EXPECT_EQ(run("/readkeys"), "Error reading camera keys");
  // `/deletekey` and `/rmkey` each remove one key, emptying the two-key list.
  EXPECT_EQ(run("/deletekey"), "Keyframe deleted");
  EXPECT_EQ(run("/rmkey"), "Keyframe deleted");
  EXPECT_TRUE(console.keys.empty());
}

TEST_F(ConsoleFixture, TrackInfoAndFileListing) {
  // With no current track the command neither posts nor fails loudly.
  EXPECT_EQ(run("/savetrackinfo"), "");  // no track: nothing, silently
  TrackList tracks;
  ASSERT_EQ(tracks_scan(tracks, vfs, 0), 1);
  auto track = std::make_unique<CurrentTrack>();
  track->loaded = true;
  track->folder = "tracks/claypit";
  track->gates.first_lap_length = 12;
  track->gates.normal_lap_length = 10;
  track->gates.checkpoints.resize(11);
  // Bytes of i × 17 give a readable hash: 0x00, 0x11, …, 0xff at i = 15, then 0x10 at i = 16 from
  // the wrapped 272.
  for (int i = 0; i < TRACK_HASH_SIZE; ++i) track->hash[i] = uint8_t(i * 17);
  track->terrain.heights = {1.5f, 2.25f, -0.75f};
  c.track = track.get();
  c.tracks = &tracks;
  // A backslash starts a command as a slash does.
  EXPECT_EQ(run("\\savetrackinfo"), "Track info saved to claypit.trackinfo");
  EXPECT_EQ(read_file(dir / "home/claypit.trackinfo"),
            "dir=claypit\nlongname=Clay Pit MX\nfirstlap=12\nnormallap=10\ngatecount=11\n"
            "hash=00112233445566778899aabbccddeeff10213243\n");
  // The heights 1.5 + 2.25 - 0.75 add to 3, and the reply ends in a newline.
  EXPECT_EQ(run("/hfvol"), "3.000000\n");

  // "TRACK" in capitals still lists the lower-case tracks paths. A pattern matching no file posts
  // nothing.
  std::string listed = run("/listfiles TRACK");
  EXPECT_NE(listed.find("tracks/claypit/desc -> "), std::string::npos) << listed;
  EXPECT_NE(listed.find("tracks/claypit/terrain.hf -> "), std::string::npos) << listed;
  EXPECT_EQ(run("/listfiles nothing-like-this"), "");
}

}  // namespace
