// Feeds arbitrary bytes to the "timing_gates" reader as a track file, then
// checks that what the writer makes of the result reads back to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_files.h"
#include "track/gates.h"
#include "vfs/vfs.h"

// Hands out object numbers 0, 1, 2 and so on by post-incrementing the int that the context points
// to, and ignores the position and names it is given.
static int fuzz_add_object(void* context, float, float, float, float, const char*, const char*, const char*) {
  return (*(int*)context)++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_folder("gates") + "/timing_gates";
  fuzz_write(path, data, size);
  Vfs vfs;
  vfs_set_folders(vfs, fuzz_folder("gates") + "/home/", fuzz_folder("gates") + "/game/");
  // The counter is shared by both reads below, so the reread numbers its objects on from where the
  // first read stopped.
  int next_object = 0;
  GateObjects objects;
  objects.context = &next_object;
  objects.add = fuzz_add_object;
  GateSet gates;
  gates_read(gates, vfs, path.c_str(), objects, 1);
  // The sequence holds the first lap's entries and then the normal lap's entries, so its size must
  // be exactly the sum of the two lengths.
  if (int(gates.starting_gates.size()) > GATES_STARTING_MAX || int(gates.checkpoints.size()) > GATES_CHECKPOINTS_MAX ||
      gates.first_lap_length > GATES_SEQUENCE_MAX || gates.normal_lap_length > GATES_SEQUENCE_MAX ||
      int(gates.sequence.size()) != gates.first_lap_length + gates.normal_lap_length)
    abort();
  for (int entry : gates.sequence)
    if (gates_entry_checkpoint(entry) < 0 || gates_entry_checkpoint(entry) >= int(gates.checkpoints.size())) abort();

  // Round trip: the text the writer makes must read back and format to exactly the same text.
  std::string first = gates_format(gates);
  fuzz_write(path, first.data(), first.size());
  GateSet again;
  gates_read(again, vfs, path.c_str(), objects, 0);
  if (gates_format(again) != first) abort();
  vfs_shutdown(vfs);
  return 0;
}
