// Feeds arbitrary bytes to the riding-lines reader for a track of three
// line gates a lap, then checks that whatever was read (the whole file, or
// the lines before a damaged record) writes back to text that reads without
// complaint to the same table, and that pruning and the route chains run on
// it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "robots/riding_lines.h"
#include "track/gates.h"

static GateSet fuzz_gates() {
  GateSet g;
  for (int i = 0; i < 4; ++i) {
    Checkpoint c{};
    c.position[0] = float(100 * i);
    c.size = 20;
    g.checkpoints.push_back(c);
  }
  g.sequence = {0, 1, 100002, 3, 0, 1, 100002, 3};
  g.first_lap_length = g.normal_lap_length = 4;
  g.first_lap_counted = g.normal_lap_counted = 3;
  return g;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const GateSet gates = fuzz_gates();
  LineTable t;
  lines_layout(t.layout, gates);
  lines_read_text(t, reinterpret_cast<const char*>(data), size, "fuzz");
  std::string text = lines_text(t);
  LineTable back;
  back.layout = t.layout;
  if (!lines_read_text(back, text.data(), text.size(), "fuzz again") || lines_text(back) != text) abort();
  lines_prune(t);
  lines_routes(t, 0);
  return 0;
}
