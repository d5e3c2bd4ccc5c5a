// Recording a race into a demo file: the header when the race is loaded,
// then every 16 tics a block of the states that the recorded riders' state
// histories gathered since the last one, and the race's events (chat lines,
// erosion, script messages) as they happen. When recording ends the first
// header line is written again and the file is closed (and renamed when the
// player named the recording).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_file.h"

struct SimWorld;
struct Vfs;
struct VfsFile;

enum {
  DEMO_BACKUPS_MAX = 100,       // older recordings kept at most
  DEMO_STATE_TICS = 4,          // a state goes into the histories every 4 tics
  DEMO_BLOCK_TICS = 16,         // and a state block into the file every 16
  DEMO_NAME_MAX = 1024,         // a recording's name plus 8 characters at most
};

// The file every race is recorded into, and the time trial's lap files.
extern const char* const DEMO_RECORDING;  // "@demos/default.lrdemo"
extern const char* const DEMO_LAST_LAP;   // "lastlap.lrdemo"
extern const char* const DEMO_FAST_LAP;   // "fastlap.lrdemo"

struct DemoRecorder {
  VfsFile* file = nullptr;        // the recording, or none
  std::string path;               // its name ("@demos/default.lrdemo" or a lap file)
  int slots[DEMO_RIDERS_MAX];     // slot of each rider ordinal
  int rider_count = 0;            // riders in the header
  uint32_t previous_length = 0;   // payload length of the last block written
  std::string first_line;         // header line 1 as written when recording began
  int64_t first_values[3] = {};   // its time limit, lap count and start tic
  std::string pending_name;       // "namedemo": the name the recording takes when it ends, "" none
  bool time_trial = false;        // recording a time trial lap ("namedemo" refused)
  std::vector<uint8_t> block;     // the state block being put together (kept between blocks)
};

// What a recording starts from.
struct DemoStart {
  std::string track;              // track folder, "tracks/claypit"
  int64_t time_limit = 0;         // tics, 0 = a lap race
  int lap_count = 0;              // laps asked for (after the time limit, or the whole race)
  int64_t start_tic = 0;          // tic of the gate drop
  bool time_trial = false;        // record the lap into the track's "lastlap.lrdemo"
  int backups = 0;                // older recordings to keep (the demo_backups setting)
  std::string file;               // record into this file instead, no backups kept ("" none)
  const DemoRider* riders = nullptr;  // 160 entries: how each slot's rider looks (null: empty fields)
};

// The slots whose riders are recorded, ascending: offline every slot with a
// bike driven here or by a robot; connected the remote riders and robots,
// and this machine's rider while it rides.
std::vector<int> demo_recorded_slots(const SimWorld& w);

// "@" + track + "/" + file: a file in the track's folder of the home folder.
std::string demo_track_file(const std::string& track, const char* file);

// Keeps backups older recordings: default(B-2) becomes default(B-1) and so
// on down to default00, which "@demos/default.lrdemo" becomes. Backups are
// held to 0..100.
void demo_rotate_backups(Vfs& vfs, int backups);

// Opens a recording of a header and the slots of its riders (one per header
// rider, in ordinal order): writes the header and sets the chain to start.
// Anything open is closed first. False, recording nothing, when the file
// cannot be written or a slot is out of range.
bool demo_record_open(DemoRecorder& rec, Vfs& vfs, const std::string& name, const DemoHeader& header,
                      const int* slots);

// Starts recording a race: chooses the file (the lap file in a time trial,
// else the file named in the start, else the recording after rotating the
// backups), writes the header for
// the recorded riders, and records the present tic at once (flushing), so
// the file begins with where everyone stands. False when nothing is recorded.
bool demo_record_start(DemoRecorder& rec, Vfs& vfs, SimWorld& w, const DemoStart& start);

// The recorder's step of a tic (the world's tic has already advanced): every
// 4 tics (or when flushing) this machine's riders' states go into their
// histories, and every 16 tics (or when flushing) the recorded riders'
// pending states are written as one block. Nothing while not recording.
void demo_record_tic(DemoRecorder& rec, SimWorld& w, bool flush);

// The block part of it alone: writes the pending entries of the recorded
// riders' histories as one state block at tic (nothing when none is pending).
void demo_record_states(DemoRecorder& rec, SimWorld& w, int64_t tic);

// An event block (chat line, erode command, erosion data, script message)
// written at once at the tic. Nothing while not recording; payloads longer
// than the reader takes are dropped.
void demo_record_event(DemoRecorder& rec, int type, const void* bytes, int length, int64_t tic);

// Ends the recording: header line 1 again with the same rider count and the
// race's present time limit, lap count and start tic (the values it was
// opened with when those would not fit the line in place), the file closed,
// and a pending name applied. Nothing while not recording.
void demo_record_stop(DemoRecorder& rec, Vfs& vfs, int64_t time_limit, int lap_count, int64_t start_tic);

// The "namedemo" console command: the first word of args names the
// recording being made. Returns the reply to show: "Not currently
// recording a demo", "Name too long" or "Demo name updated".
const char* demo_record_name(DemoRecorder& rec, const char* args);
