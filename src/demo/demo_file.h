// The demo file: a short text header naming the track, the race and the
// riders, then binary blocks to the end of the file.
//
// Header lines (each ending in "\n"):
//   "LR06 %d %d %d %4d"   version 6, rider count, time limit (tics, 0 none),
//                         lap count, start tic (at least 4 wide, so that the
//                         line can be rewritten in place when recording ends)
//   track                 the track's folder as the track list names it
//   per rider, in slot order: "bike|gear|bike graphics|wheel graphics|helmet",
//                         the number, the name, an empty line
// Versions 4 and 5 (read only) have the fields and number lines alone.
//
// A block (version 6): u32 length word (payload length XOR the previous
// block's payload length, 0 before the first), u32 tic, u8 type, payload.
// A state block's payload is a whole number of 44-byte entries: u8 rider
// ordinal, u32 tic, the 39-byte compact rider state. Versions 4 and 5 have
// no blocks: one 39-byte state per rider per tic from the start.
// Multi-byte numbers are little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bike/state_history.h"

struct VfsFile;

enum {
  DEMO_VERSION = 6,             // the version written
  DEMO_RIDERS_MAX = 160,        // riders a header may list (one per slot)
  DEMO_LINE_MAX = 1024,         // bytes of a header line, "\n" included
  DEMO_NUMBER_MAX = 3,          // characters of a rider number kept
  DEMO_BLOCK_HEADER = 9,        // length word, tic, type
  DEMO_ENTRY_SIZE = 44,         // ordinal, tic, compact rider state
  DEMO_ROW_STATE = 39,          // one rider's state in a version 4 or 5 row
  DEMO_TEXT_MAX = 1023,         // characters of a chat line or script message used
  // Longest payload read. A recorder writes at most a whole history of
  // states per rider in a block (far less in practice); anything longer is damage.
  DEMO_PAYLOAD_MAX = DEMO_RIDERS_MAX * STATE_HISTORY_SIZE * DEMO_ENTRY_SIZE,
};

// A missing start tic in a header means the gate dropped 14 s in.
constexpr int64_t DEMO_DEFAULT_START_TIC = 1792;

// Block types.
enum DemoBlockType {
  DEMO_BLOCK_STATES = 1,   // compact rider states
  DEMO_BLOCK_CHAT = 2,     // a chat or server line
  DEMO_BLOCK_ERODE = 3,    // "erode %d": the erosion strength
  DEMO_BLOCK_EROSION = 5,  // erosion data as the server sent it
  DEMO_BLOCK_SCRIPT = 6,   // a message for the track script
};

// One rider of the header. Empty text stands for a missing choice.
struct DemoRider {
  std::string bike;            // bike model name (legacy names allowed)
  std::string gear;            // rider body texture
  std::string bike_graphics;   // bike texture
  std::string wheel_graphics;  // wheel texture
  std::string helmet;          // rider head texture
  std::string number;          // plate number, at most 3 characters
  std::string name;            // rider name (version 6 only)
};

struct DemoHeader {
  int version = DEMO_VERSION;  // 4, 5 or 6
  int64_t time_limit = 0;      // tics, 0 = a lap race
  int lap_count = 0;           // laps after the time limit, or the whole race
  int64_t start_tic = 0;       // tic of the gate drop
  std::string track;           // track folder, "tracks/claypit"
  std::vector<DemoRider> riders;  // in ordinal order; the rider count is its size
};

// The first header line, "LR06 %d %d %d %4d\n".
std::string demo_first_line(int riders, int64_t time_limit, int lap_count, int64_t start_tic);
// The whole version-6 header text.
std::string demo_header_text(const DemoHeader& header);

// Reads and checks a header from the start of a file. On success the file
// stands at the first block and *length holds the header's byte length. On
// failure *why (may be null) says what was wrong; the header is left empty.
bool demo_header_read(VfsFile* file, DemoHeader& header, int64_t* length, std::string* why);

// Little-endian helpers.
void demo_put_u32(uint8_t* out, uint32_t value);
uint32_t demo_get_u32(const uint8_t* in);
// A block header: length word (already XORed), tic, type.
void demo_block_header(uint8_t out[DEMO_BLOCK_HEADER], uint32_t length_word, uint32_t tic, int type);
