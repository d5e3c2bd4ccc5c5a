// The natives of `lr` against a fake world: every argument of every native
// given every kind of bad value, and what each native answers for the
// values that matter.
#include <cmath>
#include <cstring>

#include "script_test_util.h"

namespace {

// Every native, its argument count and arguments a call succeeds with.
struct NativeRow {
  const char* name;
  int arguments;
  const char* good;  // argument list text
  bool text;         // returns a text
};

const NativeRow native_rows[] = {
    {"message", 1, "'hello'", false},
    {"broadcast_script_message", 1, "'hello'", false},
    {"read_texture", 1, "'@board.seq'", false},
    {"begin_custom_frame", 1, "5", false},
    {"end_custom_frame", 1, "5", false},
    {"paste_custom_frame", 8, "5, 1, 0, 0, 0, 0, 0.5, 0.5", false},
    {"get_max_slots", 0, "", false},
    {"get_running_count", 0, "", false},
    {"get_running_order_slot", 1, "0", false},
    {"get_running_order_position", 1, "0", false},
    {"get_running_order_time", 1, "0", false},
    {"get_rider_down", 1, "1", false},
    {"get_seconds_per_tic", 0, "", false},
    {"get_first_lap_length", 0, "", false},
    {"get_normal_lap_length", 0, "", false},
    {"get_timing_position", 1, "0", false},
    {"get_timing", 2, "0, 1", false},
    {"gate_from_timing_position", 1, "3", false},
    {"get_rider_number", 1, "0", true},
    {"get_rider_name", 1, "0", true},
    {"get_bike_model", 1, "0", true},
    {"get_elevation", 2, "1, 2", false},
    {"get_tile_number", 2, "1, 2", false},
    {"get_position_", 2, "0, [0, 0, 0]", false},
    {"get_velocity_", 2, "0, [0, 0, 0]", false},
    {"get_finish_laps", 0, "", false},
    {"get_finish_time", 0, "", false},
    {"get_gate_drop_time", 0, "", false},
    {"get_player_slot", 0, "", false},
    {"pose_statue", 5, "0, 1, [1, 2, 3], [0, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0, 1]", false},
    {"create_pose_sequence", 2, "2, 1", false},
    {"set_pose_sequence_rest", 3, "0, 0, [1, 2, 3]", false},
    {"set_pose_sequence_frame", 5, "0, 1, 0, [1, 2, 3], [1, 0, 0, 0, 1, 0, 0, 0, 1]", false},
    {"pose_statue_from_sequence", 3, "0, 0, 0.5", false},
    {"move_statue", 5, "0, 1, 2, 3, 0.5", false},
    {"move_statue_absolute", 5, "0, 1, 2, 3, [1, 0, 0, 0, 1, 0, 0, 0, 1]", false},
    {"move_billboard", 4, "0, 1, 2, 3", false},
    {"move_billboard_absolute", 4, "0, 1, 2, 3", false},
    {"size_billboard", 2, "0, 4", false},
    {"color_billboard", 5, "0, 1, 0.5, 0, 1", false},
    {"add_sound", 1, "'@horn.raw'", false},
    {"start_sound", 1, "0", false},
    {"stop_sound", 1, "0", false},
    {"set_sound_loop", 2, "0, 1", false},
    {"set_sound_freq", 2, "0, 22050", false},
    {"set_sound_vol", 2, "0, 1", false},
    {"set_sound_pos", 4, "0, 1, 2, 3", false},
    {"set_sound_vel", 4, "0, 1, 2, 3", false},
    {"get_camera_location", 2, "[0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0]", false},
    {"get_front_contact_depth", 1, "0", false},
    {"get_front_contact_position", 2, "0, [0, 0, 0]", false},
    {"get_front_contact_slip", 2, "0, [0, 0, 0]", false},
    {"get_front_contact_velocity", 2, "0, [0, 0, 0]", false},
    {"get_rear_contact_depth", 1, "0", false},
    {"get_rear_contact_position", 2, "0, [0, 0, 0]", false},
    {"get_rear_contact_slip", 2, "0, [0, 0, 0]", false},
    {"get_rear_contact_velocity", 2, "0, [0, 0, 0]", false},
    {"find_statue", 3, "'', '', 0", false},
    {"add_statue", 7, "1, 2, 3, 0.5, '@m.jm', '@t.png', 0", false},
    {"find_billboard", 2, "'', 0", false},
    {"add_billboard", 6, "1, 2, 3, 4, 0.5, '#ff8000#@tree.png'", false},
};

// Values a script may hand where a number, a name or an array belongs.
const char* const bad_values[] = {
    "undefined", "null", "true", "false", "'7'", "''", "NaN", "Infinity", "-Infinity", "1e300", "-1e300",
    "-1", "-2147483649", "2147483648", "4294967296", "0.5", "{}", "[]", "function () { return 1; }",
    "'@../../etc/passwd'", "'/etc/passwd'", "'@a\\\\b'", "new Array(2000).join('@')",
    "{ valueOf: function () { throw new Error('valueOf'); } }",
    "Object.defineProperty([], '0', { get: function () { throw new Error('getter'); } })",
    "Object.freeze([9, 9, 9])",
};

// The good arguments split at top-level commas.
std::vector<std::string> split_arguments(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (char c : list) {
    if (c == '[' || c == '(' || c == '{') ++depth;
    if (c == ']' || c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!list.empty()) out.push_back(cur);
  return out;
}

std::string call_text(const NativeRow& row, const std::vector<std::string>& args) {
  std::string s = std::string("lr.") + row.name + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
  return s + ")";
}

using Natives = ScriptFixture;

// The table covers every native, each with the argument count of its row.
TEST_F(Natives, EveryNativeHasItsFixedArgumentCount) {
  load("");
  EXPECT_EQ(std::size(native_rows), 61u);
  for (const NativeRow& row : native_rows) {
    EXPECT_EQ(number(std::string("lr.") + row.name + ".length"), row.arguments) << row.name;
    EXPECT_EQ(split_arguments(row.good).size(), size_t(row.arguments)) << row.name;
  }
}

// Every argument of every native, given every kind of bad value (the adding
// natives also while loading, when they add): nothing throws,
// the result has its type, and the world sees only finite numbers within
// reach, valid slots and "@" names without "..".
TEST_F(Natives, NoBadArgumentThrowsOrReachesTheWorld) {
  load("");
  for (bool loading : {false, true}) {
    host->loading = loading;
    for (const NativeRow& row : native_rows) {
      // Loading changes what the adding natives do, and nothing else.
      if (loading && strncmp(row.name, "add_", 4) != 0) continue;
      std::vector<std::string> good = split_arguments(row.good);
      Eval ok = eval(call_text(row, good));
      EXPECT_FALSE(ok.threw) << row.name << ": " << ok.text;
      for (int a = 0; a < row.arguments; ++a)
        for (const char* bad : bad_values) {
          std::vector<std::string> args = good;
          args[size_t(a)] = bad;
          std::string call = call_text(row, args);
          Eval e = eval(call);
          ASSERT_FALSE(e.threw) << call << ": " << e.text;
          EXPECT_EQ(e.is_string, row.text) << call;
          EXPECT_EQ(e.is_number, !row.text) << call;
          if (e.is_number) {
            EXPECT_TRUE(std::isfinite(e.number)) << call;
          }
        }
      // Missing arguments count as undefined; extra ones are dropped.
      std::vector<std::string> more = good;
      more.insert(more.end(), {"1", "2"});
      for (const std::string& call : {std::string("lr.") + row.name + "()", call_text(row, more)}) {
        Eval e = eval(call);
        EXPECT_FALSE(e.threw) << call << ": " << e.text;
      }
    }
  }
  host->loading = false;
  for (const std::string& v : fake.violations) ADD_FAILURE() << v;
  EXPECT_TRUE(fake.violations.empty());
}

// What the natives answer for values that matter.
TEST_F(Natives, AnswersForTheValuesThatMatter) {
  load("var a = [7, 7, 7];");
  struct Case {
    const char* call;
    double expected;
  } cases[] = {
      // The running order: positions 0..159 only.
      {"lr.get_running_count()", 4},
      {"lr.get_running_order_slot(0)", 3},
      {"lr.get_running_order_slot(3.9)", 0},
      {"lr.get_running_order_position(1)", 9},
      {"lr.get_running_order_time(2)", 1002},
      {"lr.get_running_order_slot(4)", 0},
      {"lr.get_running_order_slot(-1)", 0},
      {"lr.get_running_order_slot(160)", 0},
      {"lr.get_running_order_time(NaN)", 0},
      // Riders: slots 0..159 with a bike.
      {"lr.get_rider_down(1)", 1},
      {"lr.get_rider_down(0)", 0},
      {"lr.get_rider_down(4)", 0},
      {"lr.get_timing_position(2)", 9},
      {"lr.get_timing_position(4)", -1},
      {"lr.get_timing_position(-1)", -1},
      {"lr.get_timing_position(1e10)", -1},
      // Crossing tics in seconds; a gate not passed, or not there, -1 tic.
      {"lr.get_timing(0, 1)", 301.0 / 128},
      {"lr.get_timing(0, 7)", -0.0078125},
      {"lr.get_timing(0, -5)", -0.0078125},
      {"lr.get_timing(0, NaN)", -0.0078125},
      {"lr.get_timing(5, 1)", -1},
      // Gate numbers: F = 3, N = 4; the third entry is timing gate 4.
      {"lr.gate_from_timing_position(0)", 0},
      {"lr.gate_from_timing_position(2)", 4},
      {"lr.gate_from_timing_position(3)", 3},
      {"lr.gate_from_timing_position(7)", 3},
      {"lr.gate_from_timing_position(8)", 4},
      {"lr.gate_from_timing_position(2147483647)", 3 + (2147483647 - 3) % 4},
      {"lr.gate_from_timing_position(-1)", -1},
      {"lr.gate_from_timing_position(-2147483648)", -1},
      {"lr.gate_from_timing_position(1e300)", -1},
      // The race's clock.
      {"lr.get_seconds_per_tic()", 0.0078125},
      {"lr.get_finish_laps()", 3},
      {"lr.get_finish_time()", 0},
      {"lr.get_gate_drop_time()", 100.0 / 128},
      {"lr.get_max_slots()", 160},
      {"lr.get_player_slot()", 0},
      // Positions fill the array; an empty slot fills zeros and gives 0.
      {"lr.get_position_(0, a) + a[0]", 1 + 100},
      {"lr.get_velocity_(0, a) + a[2]", 1 + 3},
      {"lr.get_position_(9, a) + a[0] + a[1] + a[2]", 0},
      {"lr.get_position_(0, 'text')", 1},
      {"lr.get_position_(0, Object.freeze([9, 9, 9]))", 1},
      {"lr.get_position_(0, Object.defineProperty([], '0', { set: function () { throw 1; } }))", 1},
      // Wheels: rider 2 has his front wheel in the air.
      {"lr.get_front_contact_depth(2)", 0},
      {"lr.get_rear_contact_depth(2)", 0.2},
      {"lr.get_front_contact_position(2, a)", 0},
      {"lr.get_rear_contact_slip(0, a) + a[1]", 1 + 4},
      {"lr.get_front_contact_depth(-1)", 0},
      {"lr.get_rear_contact_velocity(200, a)", 0},
      // Ground.
      {"lr.get_elevation(1, 2)", 12.5},
      {"lr.get_elevation(NaN, 2)", 0},
      {"lr.get_tile_number(Infinity, NaN)", 3},
      // Textures and custom frames: whole texture numbers only, frames in range.
      {"lr.read_texture('@board.seq')", 5},
      {"lr.read_texture('@a/../board.seq')", 0},
      {"lr.read_texture('board.seq')", 0},
      {"lr.begin_custom_frame(5)", 1},
      {"lr.begin_custom_frame(5.5)", 0},
      {"lr.begin_custom_frame(-5)", 0},
      {"lr.begin_custom_frame(4294967301)", 0},
      {"lr.paste_custom_frame(5, 2, 0, 0, 0, 0, 1, 1)", 1},
      {"lr.paste_custom_frame(5, 3, 0, 0, 0, 0, 1, 1)", 0},
      {"lr.paste_custom_frame(5, -1, 0, 0, 0, 0, 1, 1)", 0},
      {"lr.paste_custom_frame(5, 0, NaN, 0, 0, 0, 1, 1)", 0},
      {"lr.paste_custom_frame(5, 0, 0, 0, 0, 0, 1e300, 1)", 1},
      {"lr.end_custom_frame(5)", 1},
      // Statues.
      {"lr.move_statue(0, 1, 2, 3, 0)", 1},
      {"lr.move_statue(3, 1, 2, 3, 0)", 0},
      {"lr.move_statue(0, NaN, 2, 3, 0)", 0},
      {"lr.move_statue(0, 1, 2, 3, Infinity)", 0},
      {"lr.move_statue_absolute(0, 1, 2, 3, [1, 0, 0, 0, 1, 0, 0, 0, NaN])", 0},
      {"lr.move_statue_absolute(0, 1, 2, 3, 'abc')", 0},
      {"lr.move_statue_absolute(0, 1, 2, 3, Object.defineProperty([], '4', { get: function () { throw 1; } }))", 0},
      {"lr.find_statue('', '', -5)", 0},
      {"lr.find_statue('@../m.jm', '', 0)", -1},
      {"lr.find_statue('', '', 1e300)", -1},
      {"lr.add_statue(1, 2, 3, 0, '@m.jm', '@t.png')", -1},  // only while loading
      // Billboards.
      {"lr.size_billboard(2, 3)", 1},
      {"lr.size_billboard(2, -Infinity)", 0},
      {"lr.move_billboard_absolute(0, 1e300, 0, 0)", 1},  // held at 1e6
      {"lr.find_billboard('@x/../y.png', 0)", -1},
      {"lr.add_billboard(1, 2, 3, 4, 0.5, '@tree.png')", -1},  // only while loading
      // Sounds: names, numbers and values.
      {"lr.add_sound('@horn.raw')", 1},
      {"lr.add_sound('@sounds/../../horn.raw')", 0},
      {"lr.add_sound('/dev/zero')", 0},
      {"lr.start_sound(0)", 1},
      {"lr.start_sound(2)", 0},
      {"lr.start_sound(4294967296)", 0},
      {"lr.start_sound(-4294967296)", 0},
      {"lr.set_sound_freq(0, NaN)", 0},
      {"lr.set_sound_pos(0, 1, NaN, 3)", 0},
      {"lr.set_sound_vel(1, 1, 2, 3)", 1},
      // Pose sequences: sizes bounded.
      {"lr.create_pose_sequence(0, 1)", -1},
      {"lr.create_pose_sequence(1, 0)", -1},
      {"lr.create_pose_sequence(1, 33)", -1},
      {"lr.create_pose_sequence(2147483647, 32)", -1},
      {"lr.create_pose_sequence(1e300, 1)", -1},
      {"lr.create_pose_sequence(4, 2)", 0},
      {"lr.set_pose_sequence_rest(0, 2, [1, 2, 3])", 0},
      {"lr.set_pose_sequence_rest(0, 1, [1, 2, NaN])", 0},
      {"lr.set_pose_sequence_frame(0, 4, 0, [1, 2, 3], [1, 0, 0, 0, 1, 0, 0, 0, 1])", 0},
      {"lr.set_pose_sequence_frame(0, 3, 1, [1, 2, 3], [1, 0, 0, 0, 1, 0, 0, 0, 1])", 1},
      {"lr.pose_statue_from_sequence(0, 1, 0)", 0},
      {"lr.pose_statue_from_sequence(0, 0, NaN)", 0},
      {"lr.pose_statue_from_sequence(0, 0, 1e300)", 1},
      // Statue poses: 1 to 32 bones, one bone count per statue.
      {"lr.pose_statue(1, 33, [], [], [])", 0},
      {"lr.pose_statue(1, 1, [0, 0, 0], [0, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0])", 1},
      {"lr.pose_statue(1, 1, [0, 0, 0], [0, 0, 0], 7)", 0},
      {"lr.pose_statue_from_sequence(1, 0, 1)", 0},  // statue 1 holds a pose of 1 bone
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(number(c.call), c.expected) << c.call;
  EXPECT_EQ(fake.added_statues + fake.added_billboards, 0);
  EXPECT_EQ(text("lr.get_rider_number(2)"), "12");
  EXPECT_EQ(text("lr.get_rider_name(-1)"), "");
  EXPECT_EQ(text("lr.get_bike_model(4)"), "");
  EXPECT_EQ(text("lr.get_rider_name(NaN)"), "");
  EXPECT_EQ(text("lr.get_rider_name(0)"), "Rider");
  for (const std::string& v : fake.violations) ADD_FAILURE() << v;
}

// Values that are clamped rather than refused reach the world clamped.
TEST_F(Natives, ClampedValuesReachTheWorldClamped) {
  load("");
  EXPECT_EQ(number("lr.color_billboard(0, 2, -1, NaN, 0.5)"), 1);
  EXPECT_EQ(fake.colour[0], 255);
  EXPECT_EQ(fake.colour[1], 0);
  EXPECT_EQ(fake.colour[2], 0);
  EXPECT_EQ(fake.colour[3], 128);
  EXPECT_EQ(number("lr.set_sound_freq(0, -5)"), 1);
  EXPECT_EQ(fake.sound_rate, 0);
  EXPECT_EQ(number("lr.set_sound_freq(0, 22050)"), 1);
  EXPECT_EQ(fake.sound_rate, 22050);
  EXPECT_EQ(number("lr.set_sound_vol(0, 1e300)"), 1);
  EXPECT_LE(fake.sound_volume, 1e6);
  EXPECT_EQ(number("lr.move_statue_absolute(0, -1e300, 1, 1e300, [1, 0, 0, 0, 1, 0, 0, 0, 1])"), 1);
  EXPECT_EQ(fake.statue_place[0], -1e6);
  EXPECT_EQ(fake.statue_place[2], 1e6);
}

// Names a script hands over: "@" names without "..", a back slash or a
// control character, at most 1023 characters.
TEST(ScriptNames, OnlyAtNamesWithoutParentSteps) {
  struct {
    const char* name;
    bool ok;
  } rows[] = {
      {"@tracks/claypit/horn.raw", true}, {"@a.png", true},          {"@", true},
      {"tracks/claypit/horn.raw", false}, {"/etc/passwd", false},    {"@../x", false},
      {"@a/../../b", false},              {"@a/..", false},          {"@a\\b", false},
      {"@a\nb", false},                   {"", false},               {"@a..b", false},
  };
  for (auto& r : rows) {
    EXPECT_EQ(script_name_ok(r.name), r.ok) << r.name;
  }
  EXPECT_FALSE(script_name_ok(nullptr));
  EXPECT_TRUE(script_name_ok(("@" + std::string(1022, 'a')).c_str()));
  EXPECT_FALSE(script_name_ok(("@" + std::string(1023, 'a')).c_str()));
}

// Adding statues and billboards works while loading only, and checks the
// names (a billboard's may start with a colour).
TEST_F(Natives, StatuesAndBillboardsAreAddedWhileLoadingOnly) {
  load(
      "var s = lr.add_statue(1, 2, 3, 0.5, '@m.jm', '@t.png', 99);"
      "var b = lr.add_billboard(1, 2, 3, 4, 0.5, '#ff8000#@tree.png');"
      "var bad = [lr.add_billboard(1, 2, 3, 4, 0.5, '#ff80#@tree.png'),"
      "           lr.add_billboard(1, 2, 3, 4, 0.5, '#zz8000#@tree.png'),"
      "           lr.add_billboard(1, 2, 3, 4, 0.5, '#ff8000#tree.png'),"
      "           lr.add_statue(1, 2, 3, 0.5, '@m.jm', '@../t.png'),"
      "           lr.add_statue(NaN, 2, 3, 0.5, '@m.jm', '@t.png')];"
      "lr.frame_handler = function () { lr.late = lr.add_statue(1, 2, 3, 0, '@m.jm', '@t.png'); };");
  EXPECT_EQ(number("s"), 3);
  EXPECT_EQ(number("b"), 3);
  EXPECT_EQ(text("bad.join()"), "-1,-1,-1,-1,-1");
  script_frame(*host, 1);
  EXPECT_EQ(number("lr.late"), -1);
  EXPECT_EQ(fake.added_statues, 1);
  EXPECT_EQ(fake.added_billboards, 1);
}

// Wheel contacts are read once per slot and tic, however many natives ask.
TEST_F(Natives, WheelContactsAreReadOncePerTic) {
  load("var a = [0, 0, 0];");
  std::string all =
      "lr.get_front_contact_depth(0) + lr.get_front_contact_position(0, a) + lr.get_front_contact_slip(0, a) +"
      "lr.get_front_contact_velocity(0, a) + lr.get_rear_contact_depth(0) + lr.get_rear_contact_position(0, a) +"
      "lr.get_rear_contact_slip(0, a) + lr.get_rear_contact_velocity(0, a)";
  number(all);
  number(all);
  EXPECT_EQ(fake.contact_reads, 1);
  fake.now += 1;
  number(all);
  EXPECT_EQ(fake.contact_reads, 2);
}

// A texture number is whatever read_texture gave; custom frames go through
// with the rectangle held within the frame's reach.
TEST_F(Natives, CustomFramesReachTheWorld) {
  load("var t = lr.read_texture('@board.seq');");
  EXPECT_EQ(number("lr.begin_custom_frame(t) + lr.paste_custom_frame(t, 1, 0.5, 0, 0.1, 0, 0.1, 1) + "
                   "lr.end_custom_frame(t)"),
            3);
  std::vector<std::string> expected = {"texture_load", "frame_begin", "frame_paste", "frame_end"};
  EXPECT_EQ(fake.calls, expected);
}

// The broadcast goes out only through the hook, at most 128 characters.
TEST_F(Natives, BroadcastsGoThroughTheHookCut) {
  load("");
  std::vector<std::string> sent;
  eval("lr.broadcast_script_message('before')");  // no hook: broadcasting is off
  script_set_broadcast(
      *host, [](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &sent);
  EXPECT_EQ(number("lr.broadcast_script_message(new Array(300).join('x'))"), 0);
  EXPECT_EQ(number("lr.broadcast_script_message(42)"), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::string(128, 'x'));
  EXPECT_EQ(sent[1], "");
  script_set_broadcast(*host, nullptr, nullptr);
  eval("lr.broadcast_script_message('after')");
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
