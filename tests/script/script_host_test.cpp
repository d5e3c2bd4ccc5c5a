// The script host: loading and its errors, the prelude, calls by name, the
// entry points, the time and memory bounds, engine failures, and pose
// sequences.
#include <cmath>

#include "script/script_poses.h"
#include "script_test_util.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

using Host = ScriptFixture;

// A clock that moves on 10 ms every time it is read: a loop meets its
// budget after a few reads, whatever the machine's load.
double stepping_clock(void* c) {
  double& t = *static_cast<double*>(c);
  return t += 0.01;
}

TEST_F(Host, WithoutAScriptTheEntryPointsDoNothing) {
  EXPECT_FALSE(script_running(*host));
  script_frame(*host, 5);
  script_tic(*host, 5);
  script_message(*host, "x");
  bool failed = true;
  EXPECT_EQ(script_call(*host, "lr.tic_handler_", nullptr, 0, &failed), 0);
  EXPECT_FALSE(failed);
  EXPECT_EQ(host->calls, 0);
  EXPECT_TRUE(heard.logged.empty());
}

// The prelude adds exactly its members, set from the world.
TEST_F(Host, ThePreludeAddsItsMembers) {
  load("");
  EXPECT_EQ(text("Object.keys(lr).filter(function (k) { return typeof lr[k] != 'function' ||"
                 " !/^function \\w*\\(\\) \\{ \\[native code\\] \\}$/.test(String(lr[k])); }).sort().join()"),
            "cache_pose_sequence,first_lap_length,frame_handler,frame_handler_,get_position,get_running_order,"
            "get_velocity,index_to_lap,lap_to_index,max_slots,normal_lap_length,script_message_handler,"
            "script_message_handler_,seconds_per_tic,tic_handler,tic_handler_,tics_per_second");
  EXPECT_EQ(number("lr.max_slots"), 160);
  EXPECT_EQ(number("lr.tics_per_second"), 128);
  EXPECT_EQ(number("lr.first_lap_length * 10 + lr.normal_lap_length"), 34);
  // Laps and indexes: F = 3, N = 4.
  EXPECT_EQ(text("[0, 1, 2, 3].map(lr.lap_to_index).join()"), "0,2,6,10");
  EXPECT_EQ(text("[0, 2, 3, 6, 7, 10, 11].map(lr.index_to_lap).join()"), "0,0,1,1,2,2,3");
  EXPECT_EQ(text("JSON.stringify(lr.get_running_order()[1])"), "{\"slot\":2,\"position\":9,\"time\":7.8203125}");
  EXPECT_EQ(text("JSON.stringify([lr.get_position(1), lr.get_velocity(7)])"), "[[101,5,200],null]");
  EXPECT_EQ(number("lr.cache_pose_sequence({frame_count: 2, bone_count: 1, rest_centers: [1, 2, 3],"
                   " poses: [{centers: [0, 0, 0], rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1]},"
                   "         {centers: [4, 4, 4], rotations: [0, 1, 0, 1, 0, 0, 0, 0, 1]}]})"),
            0);
  EXPECT_EQ(host->sequences[0].rest, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(host->sequences[0].poses[12 + 3 + 1], 1.0f);
}

// The handlers get the tic as text, less the view delay and never below 0;
// a script that defines no handler still runs the prelude's.
TEST_F(Host, HandlersGetTheTicLessTheViewDelay) {
  load("var seen = [];"
       "lr.tic_handler = function (s) { seen.push('t' + s * lr.tics_per_second); };"
       "lr.script_message_handler = function (m) { seen.push(typeof m + ':' + m); };");
  script_tic(*host, 300);
  host->view_delay = 127;
  script_tic(*host, 300);
  script_tic(*host, 100);
  script_frame(*host, 100);  // the prelude's empty frame handler
  script_message(*host, "12 hello there");
  EXPECT_EQ(text("seen.join()"), "t300,t173,t0,string:12 hello there");
  EXPECT_EQ(number("lr.seconds"), 0);
  EXPECT_TRUE(script_running(*host));
  EXPECT_EQ(host->calls, 5);
}

// Calling by dotted name: each part looked up from the global object; the
// errors name what was missing.
TEST_F(Host, CallsByDottedName) {
  load("var game = { tools: { twice: function (a, b) { return 2 * a + b.length; }, word: function () { return 'x'; } } };"
       "Object.defineProperty(game, 'trap', { get: function () { throw new Error('trapped'); } });");
  const char* args[] = {"21", "abc"};
  bool failed = true;
  EXPECT_EQ(script_call(*host, "game.tools.twice", args, 2, &failed), 45);
  EXPECT_FALSE(failed);
  EXPECT_EQ(script_call(*host, "game.tools.word", nullptr, 0, &failed), 0);  // not a number
  EXPECT_FALSE(failed);
  struct {
    const char* name;
    const char* error;
  } rows[] = {
      {"game.nothing.twice", "can't find twice"},
      {"game.tools.none", "game.tools.none is not a function"},
      {"game.tools", "game.tools is not a function"},
      {"nothing", "nothing is not a function"},
      {"game.trap.x", "Error: trapped"},
  };
  for (auto& r : rows) {
    EXPECT_EQ(script_call(*host, r.name, nullptr, 0, &failed), 0) << r.name;
    EXPECT_TRUE(failed) << r.name;
    EXPECT_EQ(host->error, r.error) << r.name;
  }
  std::string long_name = "game." + std::string(1024, 'a') + ".b";
  script_call(*host, long_name.c_str(), nullptr, 0, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(host->error.substr(0, 14), "can't find aaa");
  EXPECT_TRUE(script_running(*host)) << "a failed call by name is not a handler's failure";
}

// Load errors are shown once with their text and loading goes on; what was
// defined before the error stays.
TEST_F(Host, LoadErrorsAreShownAndLoadingGoesOn) {
  load("function early() { return 7; }\n throw new Error('top level');\n function late() {}");
  EXPECT_EQ(heard.posted_with("javascript error: Error: top level"), 1);
  EXPECT_EQ(number("early()"), 7);
  EXPECT_TRUE(script_running(*host));
  load("lr.tic_handler = function ( {");
  EXPECT_EQ(heard.posted_with("javascript error: SyntaxError"), 1);
  script_tic(*host, 1);
  EXPECT_TRUE(script_running(*host)) << "the prelude's handlers run";
  EXPECT_EQ(host->error.substr(0, 11), "SyntaxError");
}

// A handler that throws: its error is logged once, never shown, and the
// track runs on without the script.
TEST_F(Host, AHandlerThatThrowsSwitchesTheScriptOff) {
  load("lr.tic_handler = function () { throw new Error('every tic'); };"
       "lr.frame_handler = function () { throw new Error('every frame'); };");
  for (int t = 0; t < 10; ++t) {
    script_tic(*host, t);
    script_frame(*host, t);
  }
  EXPECT_EQ(heard.logged_with("javascript error: Error: every tic"), 1);
  EXPECT_EQ(heard.logged_with("javascript error"), 1);
  EXPECT_EQ(heard.posted_with("javascript error"), 0);
  EXPECT_FALSE(script_running(*host));
  EXPECT_EQ(host->memory_used, 0u);
}

// A handler that runs for ever is stopped at its budget, even when it
// catches the error the engine throws at it.
TEST_F(Host, AHandlerThatLoopsIsStoppedAtItsBudget) {
  host->clock = stepping_clock;
  host->clock_context = &clock;
  load("lr.tic_handler = function () { for (;;) { try { for (;;) {} } catch (e) {} } };");
  double before = clock;
  script_tic(*host, 1);
  EXPECT_LT(clock - before, 1.0) << "stopped soon after 50 ms of its own clock";
  EXPECT_EQ(heard.logged_with("javascript error: RangeError: execution timeout"), 1);
  EXPECT_FALSE(script_running(*host));
  script_tic(*host, 2);
  EXPECT_EQ(heard.logged_with("javascript error"), 1);
}

// Loading runs under its own budget; a script that loops at its top level
// is stopped, shown, and what it defined before stays.
TEST_F(Host, LoadingThatLoopsIsStoppedAndShown) {
  host->clock = stepping_clock;
  host->clock_context = &clock;
  load("lr.frame_handler = function () { lr.frames = (lr.frames || 0) + 1; }; while (true) {}");
  EXPECT_GT(clock, 2.0);
  EXPECT_LT(clock, 3.0);
  EXPECT_EQ(heard.posted_with("javascript error: RangeError: execution timeout"), 1);
  script_frame(*host, 1);
  EXPECT_EQ(number("lr.frames"), 1);
}

// A script that allocates without end meets the heap's cap: it is refused
// memory, never given more than the cap, and switched off.
TEST_F(Host, AllocationWithoutEndMeetsTheCap) {
  host->memory_cap = size_t(8) << 20;
  host->call_seconds = 60;  // the cap, not the clock, stops it
  load("var keep = [];"
       "lr.tic_handler = function () { for (;;) keep.push(new Uint8Array(65536), 'x' + keep.length); };");
  script_tic(*host, 1);
  EXPECT_GT(host->memory_peak, host->memory_cap * 3 / 4);
  EXPECT_LE(host->memory_peak, host->memory_cap);
  EXPECT_EQ(heard.logged_with("javascript error"), 1);
  EXPECT_FALSE(script_running(*host));
  EXPECT_EQ(host->memory_used, 0u);
}

// The same at load: the error is shown and the script runs on with what it has.
TEST_F(Host, AllocationWithoutEndAtLoad) {
  host->memory_cap = size_t(8) << 20;
  host->load_seconds = 60;
  load("var keep = []; for (;;) keep.push({ a: keep.length, b: [1, 2, 3] });");
  EXPECT_EQ(heard.posted_with("javascript error"), 1);
  EXPECT_LE(host->memory_peak, host->memory_cap);
  EXPECT_TRUE(script_running(*host));
}

// A heap too small to be made: no script, and nothing is lost.
TEST_F(Host, AHeapThatCannotBeMadeLoadsNothing) {
  host->memory_cap = 1024;
  EXPECT_FALSE(script_load_text(*host, "@tiny.js", "1", 1));
  EXPECT_FALSE(script_running(*host));
  EXPECT_EQ(host->memory_used, 0u);
}

// An engine failure no protected call catches ends the heap, not the
// program: logged, switched off, every block given back.
TEST_F(Host, AFatalEngineFailureEndsOnlyTheHeap) {
  load("lr.tic_handler = function () { lr.boom(); };");
  duk_context* ctx = static_cast<duk_context*>(host->heap);
  duk_get_global_string(ctx, "lr");
  duk_push_c_function(
      ctx,
      [](duk_context* c) -> duk_ret_t {
        duk_fatal(c, "boom");
        return 0;
      },
      0);
  duk_put_prop_string(ctx, -2, "boom");
  duk_pop(ctx);
  EXPECT_GT(host->memory_used, 0u);
  script_tic(*host, 1);
  EXPECT_EQ(heard.logged_with("javascript fatal error: boom"), 1);
  EXPECT_FALSE(script_running(*host));
  EXPECT_EQ(host->memory_used, 0u);
  script_tic(*host, 2);
  load("lr.tic_handler = function () { lr.after = 1; };");  // a new script loads as before
  script_tic(*host, 3);
  EXPECT_EQ(number("lr.after"), 1);
}

// A hook that calls back into the script while a call is under way is
// refused, not nested.
TEST_F(Host, HooksCannotReenterTheScript) {
  load("var n = 0; lr.tic_handler = function () { n++; lr.message('x'); };");
  struct Back {
    ScriptHost* host;
  } back{host};
  host->world.context = &back;
  host->world.message = [](void* c, const char*) { script_tic(*static_cast<Back*>(c)->host, 9); };
  script_tic(*host, 1);
  host->world = fake.world();
  EXPECT_EQ(number("n"), 1);
  EXPECT_TRUE(script_running(*host));
}

// Math.random gives the same numbers in every run.
TEST_F(Host, RandomNumbersRepeat) {
  load("var r = [Math.random(), Math.random()].join();");
  std::string first = text("r");
  load("var r = [Math.random(), Math.random()].join();");
  EXPECT_EQ(text("r"), first);
  EXPECT_NE(text("r"), "0,0");
}

// Script files: read through the file system; one too large is refused.
TEST(ScriptFiles, ReadThroughTheFileSystemWithACap) {
  TempDir dir;
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home", dir / "game");
  write_file(dir / "game/tracks/t/nofrills.js", "var loaded = 42;");
  write_file(dir / "game/tracks/big/nofrills.js", std::string(SCRIPT_FILE_MAX + 1, ' '));
  Heard heard;
  auto* host = new ScriptHost;
  EXPECT_TRUE(script_load(*host, vfs, "@tracks/t/nofrills.js"));
  EXPECT_EQ(script_eval(*host, "loaded").number, 42);
  EXPECT_FALSE(script_load(*host, vfs, "@tracks/none/nofrills.js"));
  EXPECT_FALSE(script_load(*host, vfs, "@tracks/big/nofrills.js"));
  EXPECT_EQ(heard.posted_with("is over"), 1);
  script_unload(*host);
  delete host;
  vfs_shutdown(vfs);
}

// Pose sequences: blends between neighbouring frames, clamped times, and
// bounded sizes and counts.
TEST(ScriptPoses, BlendsFramesAndBoundsSizes) {
  ScriptHost h;
  ASSERT_EQ(script_sequence_create(h, 4, 1), 0);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int f = 0; f < 4; ++f) {
    float centre[3] = {float(10 * f), 0, 0};
    float rotation[9] = {float(f), 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(script_sequence_set_frame(h, 0, f, 0, centre, rotation));
  }
  const float rest[3] = {1, 2, 3};
  ASSERT_TRUE(script_sequence_set_rest(h, 0, 0, rest));
  float pose[SCRIPT_POSE_FLOATS * SCRIPT_POSE_BONES_MAX];
  ASSERT_EQ(script_sequence_pose(h, 0, 2.25, pose), 1);
  EXPECT_FLOAT_EQ(pose[0], 1);       // rest centre
  EXPECT_FLOAT_EQ(pose[3], 22.5f);   // centre between frames 2 and 3 at 0.25
  EXPECT_FLOAT_EQ(pose[6], 2.25f);   // rotation element likewise
  ASSERT_EQ(script_sequence_pose(h, 0, 7, pose), 1);
  EXPECT_FLOAT_EQ(pose[3], 30);      // frame 3 alone
  ASSERT_EQ(script_sequence_pose(h, 0, -3, pose), 1);
  EXPECT_FLOAT_EQ(pose[3], 0);
  EXPECT_EQ(script_sequence_pose(h, 0, NAN, pose), 0);
  EXPECT_EQ(script_sequence_pose(h, 1, 0, pose), 0);
  // A new sequence's rotations are the identity.
  ASSERT_EQ(script_sequence_create(h, 2, 3), 1);
  EXPECT_EQ(std::vector<float>(h.sequences[1].poses.begin() + 3, h.sequences[1].poses.begin() + 12),
            std::vector<float>(identity, identity + 9));
  // Sizes: frames x bones x 12 bounded per sequence and in all.
  EXPECT_EQ(script_sequence_create(h, SCRIPT_SEQUENCE_FLOATS_MAX / 12 + 1, 1), -1);
  EXPECT_EQ(script_sequence_create(h, 2147483647, 32), -1);
  EXPECT_EQ(script_sequence_create(h, 1, 0), -1);
  int made = 0;
  while (script_sequence_create(h, SCRIPT_SEQUENCE_FLOATS_MAX / 12 / 32, 32) >= 0) ++made;
  EXPECT_LT(made, int(SCRIPT_SEQUENCES_FLOATS_TOTAL) / int(SCRIPT_SEQUENCE_FLOATS_MAX) + 1);
  // The 1025th sequence is refused.
  ScriptHost many;
  for (int i = 0; i < SCRIPT_SEQUENCES_MAX; ++i) ASSERT_EQ(script_sequence_create(many, 1, 1), i);
  EXPECT_EQ(script_sequence_create(many, 1, 1), -1);
}

}  // namespace

namespace {

// The engine's own loops that the time check never sees: the array
// methods over a huge length refuse it, a regular expression that
// backtracks without end stops after a million steps, proxies are not
// there; what a script ordinarily does with arrays and texts works.
TEST_F(Host, LoopsTheTimeCheckCannotSeeAreRefused) {
  load("var huge = []; huge.length = 4294967295;"
       "var like = { length: 1e9 };"
       "var sneaky = Object.defineProperty({}, 'length', { get: function () { return this.n++ ? 1e9 : 1; }, n: 0 });"
       "var wrapped = { length: { valueOf: function () { return 1e9; } } };");
  const char* refused[] = {"huge.join('')", "huge.indexOf(1)", "huge.lastIndexOf(1)", "huge.reverse()",
                           "huge.sort()", "huge.slice(0)", "huge.splice(0, 1)", "huge.shift()",
                           "huge.unshift(1)", "huge.concat([1])", "huge.forEach(function () {})",
                           "huge.map(String)", "huge.filter(Boolean)", "huge.every(Boolean)",
                           "huge.some(Boolean)", "huge.reduce(function (a) { return a; }, 0)",
                           "huge.reduceRight(function (a) { return a; }, 0)", "huge.toString()",
                           "huge.toLocaleString()", "String(huge)",
                           "Array.prototype.join.call(like, '')", "Array.prototype.indexOf.call(like, 1)",
                           "Array.prototype.join.call(sneaky, '')", "Array.prototype.join.call(wrapped, '')"};
  for (const char* call : refused) {
    Eval e = eval("try { " + std::string(call) + "; 'ran' } catch (e) { String(e) }");
    EXPECT_EQ(e.text.substr(0, 11), "RangeError:") << call << ": " << e.text;
  }
  std::string sixty_a(60, 'a');
  EXPECT_EQ(eval("try { /^(a|aa)+$/.test('" + sixty_a + "b'); 'ran' } catch (e) { String(e) }").text,
            "RangeError: regexp step limit");
  EXPECT_EQ(eval("typeof Proxy").text, "undefined");
  struct {
    const char* expression;
    const char* result;
  } ordinary[] = {
      {"[3, 1, 2].sort().join('-')", "1-2-3"},
      {"(function () { return Array.prototype.slice.call(arguments, 1).join(); })(1, 2, 3)", "2,3"},
      {"Array.prototype.map.call('abc', function (c) { return c + c; }).join('')", "aabbcc"},
      {"'12 lap 3'.split(' ').reverse().join('|')", "3|lap|12"},
      {"'board to lap 2'.replace('2', '3')", "board to lap 3"},
      {"'a1b22c'.replace(/\\d+/g, '-').split(/-/).join()", "a,b,c"},
      {"[1, 2, 3, 4].filter(function (x) { return x % 2; }).concat([9]).toString()", "1,3,9"},
      {"var a = [1, 2]; a.push(3); a.pop(); a.length + ''", "2"},
      {"new Array(262144).join('').length + ''", "0"},
  };
  for (auto& o : ordinary) EXPECT_EQ(text(o.expression), o.result) << o.expression;
}

}  // namespace
