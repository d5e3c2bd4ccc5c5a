// Playing a demo back: the file's riders are placed in free slots as remote
// riders and moved every tic from their state histories, which the reader
// keeps filled up to a second ahead of the race; the file's events (chat,
// erosion, script messages) take effect as they are read. A watched demo can
// be moved back and forward in one-second steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_file.h"

struct DemoRecorder;
struct LapRace;
struct RaceControl;
struct SimWorld;
struct Vfs;
struct VfsFile;

enum {
  DEMO_READ_AHEAD_TICS = 64,   // a version-6 demo is read this far ahead of the race
  DEMO_ROWS_AHEAD_TICS = 8,    // a version 4 or 5 demo this far
  DEMO_BLOCKS_PER_TIC = 128,   // blocks read in one tic at most
  DEMO_SEEK_LEAD_TICS = 64,    // states read before the tic a backward seek lands on
};

// What playback asks of the race. Every hook may be null.
struct DemoHooks {
  void* context = nullptr;
  // One whole tic of the race (seeking). Null: the simulation tic alone.
  void (*tic)(void* context) = nullptr;
  // The standings recomputed (after a seek back turned the results unofficial).
  void (*standings)(void* context) = nullptr;
  // Erosion data from the file, exactly as the server sent it.
  void (*erosion)(void* context, const uint8_t* bytes, int length) = nullptr;
  // A message for the track script (at most 1023 characters).
  void (*script_message)(void* context, const char* text) = nullptr;
  // Time trial: builds the ghost of a recorded rider in a slot (bike,
  // graphics, number and name from the header; a remote rider). False when
  // no bike could be built.
  bool (*add_ghost)(void* context, int slot, const DemoRider& rider) = nullptr;
};

// The demo being played.
struct DemoReader {
  VfsFile* file = nullptr;       // the open demo, or none
  std::string name;              // its name as opened
  DemoHeader header;             // version, race, track and riders
  int64_t first_block = 0;       // byte offset just past the header
  int64_t position = 0;          // byte offset of the next block (version 6) or row
  uint32_t previous_length = 0;  // payload length of the block before position
  int64_t read_ahead = 1;        // tic up to which the histories are filled
  bool first_state = false;      // the first state block has been read
  int64_t tic_offset = 0;        // added to the file's tics (a time trial's ghost plays from now)
  int64_t erosion_mark = -1;     // offset of the furthest erosion block applied
  bool at_end = false;           // the file ran out (or broke off): nothing more until a seek
  bool time_trial = false;       // playing a time trial's ghost
  int slot_of[DEMO_RIDERS_MAX];  // slot of each rider ordinal, -1 none
  int placed = 0;                // riders given a slot so far
  std::vector<uint8_t> payload;  // the block being read (kept between blocks)
};

// Opens a demo for playback: reads and checks its header and makes every
// rider slotless. Anything open is closed first. False, with nothing open,
// when the file is missing or its header is bad (*why says which; may be null).
bool demo_open(DemoReader& r, Vfs& vfs, const std::string& name, std::string* why);
void demo_close(DemoReader& r);
// Whether a demo is open.
bool demo_playing(const DemoReader& r);

// The next recorded rider for a free slot (slots are offered in ascending
// order while the race's bikes are made): the rider's header entry, its
// ordinal now mapped to the slot; null once every rider has a slot.
const DemoRider* demo_take_rider(DemoReader& r, int slot);

// The reader's step of a tic (after the tic counter has advanced and the
// recorder has run; also once at the end of loading and by seeking): fills
// the riders' histories ahead of the race and applies the events met.
void demo_read_tic(DemoReader& r, SimWorld& w, const DemoHooks& hooks);

// One block of a version-6 demo, as the walks see it.
struct DemoBlock {
  int64_t offset = 0;   // where its header starts
  uint32_t length = 0;  // payload length
  uint32_t tic = 0;     // tic it was written at
  int type = 0;         // DemoBlockType (others are skipped)
};
// Reads the block at the read position into b (payload into r.payload) and
// moves past it. 1 read, 0 the file ends there, -1 the block is damaged
// (its length is beyond what a demo holds, or its payload is cut short).
int demo_block_next(DemoReader& r, DemoBlock& b);
// Steps the read position back over one block, recovering the length
// chain from the block's length word: b gets the block now at the read
// position. False at the first block, when the chain points before it, or
// when the file cannot be read there.
bool demo_block_back(DemoReader& r, DemoBlock& b);

// Moves a watched demo by seconds (-1 the rewind key, +1 the skip key).
// Nothing unless a demo is open, nothing is being recorded and every rider
// of the race is a remote one. Forwards the race runs (without roost) to the
// tic; backwards the read position walks back to a block at least 64 tics
// before the target (by offset for version 4 and 5 rows), gate crossings
// after the target are forgotten (final results turn unofficial again),
// the histories are emptied and refilled, and one tic runs. True when the
// race was moved.
bool demo_seek(DemoReader& r, const DemoRecorder& rec, SimWorld& w, LapRace& laps, RaceControl& control,
               double seconds, bool accurate_skip, const DemoHooks& hooks);
