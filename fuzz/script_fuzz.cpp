// The script host under random scripts and random native calls, against
// the tests' fake world, with the time and memory bounds tightened so that
// each input runs quickly. Half the inputs are taken as script text; the
// other half as a list of calls: every native of lr (whatever its name)
// called with values picked from a table of what a hostile script hands
// over. The host must never crash, never let an engine error out of a
// native, never hand the world a value it promises to keep out, and give
// back every block of its heap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/script/fake_world.h"
#include "script/script_host.h"

namespace {

const char* const values[] = {
    "undefined", "null", "true", "false", "0", "1", "-1", "2.5", "NaN", "Infinity", "-Infinity", "1e300",
    "-1e300", "2147483648", "-2147483649", "4294967296", "5", "''", "'@board.seq'", "'@../x'", "'/etc/passwd'",
    "'#ff8000#@tree.png'", "'#zz'", "[]", "[1, 2, 3]", "[NaN, 1, 2]", "{}", "a", "f",
    "Object.freeze([1, 2, 3])", "new Array(5000).join('@')",
    "Object.defineProperty([], '0', { get: function () { throw new Error('g'); } })",
    "{ valueOf: function () { for (;;) {} } }",
};
constexpr size_t VALUES = sizeof values / sizeof values[0];

std::string calls_script(const uint8_t* data, size_t size) {
  std::string s =
      "var a = [0, 0, 0, 0, 0, 0, 0, 0, 0];\n"
      "var f = function () { return lr.get_running_count(); };\n"
      "var names = Object.keys(lr).filter(function (k) { return typeof lr[k] == 'function'; }).sort();\n"
      "var calls = [\n";
  for (size_t i = 0; i + 1 < size;) {
    size_t n = data[i++] % 9;
    s += "  [" + std::to_string(data[i - 1]) + ", function () { return [";
    for (size_t k = 0; k < n && i < size; ++k, ++i) s += std::string(k ? ", " : "") + values[data[i] % VALUES];
    s += "]; }],\n";
  }
  s += "];\n"
       "function run() {\n"
       "  for (var i = 0; i < calls.length; i++)\n"
       "    try { lr[names[calls[i][0] % names.length]].apply(null, calls[i][1]()); } catch (e) {}\n"
       "}\n"
       "run();\n"
       "lr.tic_handler = run;\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  FakeWorld fake;
  ScriptHost* host = new ScriptHost;
  host->world = fake.world();
  host->world.message = [](void*, const char*) {};
  host->memory_cap = size_t(16) << 20;
  host->call_seconds = 0.02;
  host->load_seconds = 0.1;
  std::string text = data[0] & 1 ? calls_script(data + 1, size - 1)
                                 : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  if (script_load_text(*host, "@fuzz.js", text.data(), text.size())) {
    host->loading = false;
    for (int t = 0; t < 3; ++t) {
      ++fake.now;
      script_tic(*host, fake.now);
      script_frame(*host, fake.now);
      script_message(*host, "1 hello");
    }
  }
  script_unload(*host);
  if (!fake.violations.empty()) {
    fprintf(stderr, "the world was handed: %s\n", fake.violations[0].c_str());
    __builtin_trap();
  }
  if (host->memory_used != 0 || host->memory_peak > host->memory_cap) __builtin_trap();
  delete host;
  return 0;
}
