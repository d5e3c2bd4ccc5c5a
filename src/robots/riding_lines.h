// Riding lines: the paths riders took between the timing gates, kept per
// stretch of track with statistics of how the robots fared on them. The
// robots do not plan paths from the terrain; they string these lines
// together and follow them.
//
// Line gates are the timing gates that split lines (every gate whose entry is
// below 100000; the others are timing only). Line gate number n counts the
// line gates passed since the start; it maps to a table index like a gate
// sequence index maps to a gate: the first lap's F_l line gates, then the
// normal lap's N_l repeating. A line runs from line gate A through B to C
// (two stretches) and is kept in the table of C's index. The start counts as
// line gate -1, so the lines from the grid end at line gate 1.
//
// Times are in tics of 1/128 s, lengths in feet.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GateSet;
struct Terrain;
struct Vfs;
struct VfsReplacement;

enum {
  LINE_SLOTS = 45,            // lines kept per table
  LINE_PRUNE_TO = 43,         // a table pruned at load keeps at most this many
  LINE_SAMPLE_TICS = 32,      // a point is recorded every this many tics
  LINE_POINTS_MAX = 4096,     // points of one line a file may give (17 minutes of riding)
  LINE_TABLES_MAX = 512,      // tables a file may give (both laps' gate lists are at most 256 long)
  LINE_NO_TIME = 1000000,     // best time of a line no robot has run
  LINE_ROUTE_MODES = 3,       // modes 0, 1 and 2 have route chains; mode 3 explores
  LINE_FILE_MAX = 256 << 20,  // bytes of a riding-lines file read at most
};

// Where the points of a line read from a file may lie, and how fast and
// leant they may be: a point outside is a damaged record. With no ground
// known a point may lie anywhere within a million feet; on a track, within
// LINE_GROUND_MARGIN of its terrain's grid and heights.
constexpr float LINE_FAR = 1e6f;             // ft from the origin at most
constexpr float LINE_GROUND_MARGIN = 500.0f; // ft past the terrain's edges and heights at most
constexpr float LINE_SPEED_MAX = 1000.0f;    // ft/s either way at most
constexpr float LINE_LEAN_MAX = 4.0f;        // rad either way at most

// One sample of a rider's path.
struct LinePoint {
  float x = 0, y = 0, z = 0;  // frame position, ft
  float speed = 0;            // ft/s; negative when neither wheel touched the ground
  float lean = 0;             // frame lean angle, rad
};

struct RidingLine {
  std::vector<LinePoint> points;  // empty: the slot is free
  int time1 = 0;                  // tics from the first gate to the second when recorded
  int time2 = 0;                  // tics from the first gate to the third
  int runs = 0;                   // robot runs that completed the line
  int best1 = LINE_NO_TIME;       // best run time over the first stretch
  int best2 = LINE_NO_TIME;       // best run time over both
  int64_t sum1 = 0;               // total of run times over the first stretch
  int64_t sum2 = 0;               // total of run times over both
  int fails = 0;                  // robot runs on the line that failed
  int serial = 0;                 // unique within the program run; 0 for a free slot
  int64_t last_picked = -1000000000;  // tic at which a robot last picked it
};

using LineSlots = std::array<RidingLine, LINE_SLOTS>;

constexpr double LINE_UNTESTED_COST = 1000000;  // cost of a line with too few runs for its route mode

// Where the line gates lie in the gate sequence of a track.
struct LineLayout {
  int first_lap = 0;               // F_l: line gates of the first lap
  int normal_lap = 0;              // N_l: line gates of the normal lap
  int gates_first = 0;             // F: gate sequence entries of the first lap
  int gates_normal = 0;            // N: of the normal lap
  std::vector<int> first_at;       // sequence index of each first-lap line gate
  std::vector<int> normal_at;      // index within the normal lap of each of its line gates
  std::vector<int> before_first;   // per first-lap sequence index: line gates before it (F + 1 entries)
  std::vector<int> before_normal;  // per normal-lap index: line gates of the lap before it (N + 1 entries)
  std::vector<int> entry;          // sequence entries, first lap then normal lap
};

struct LineTable {
  LineLayout layout;
  std::vector<LineSlots> tables;   // F_l + N_l tables
  int next_serial = 1;             // serials restart with every load
  // The route chains of modes 0..2: per table the serial of the line the
  // cheapest chain through a lap takes there (0: none with enough runs).
  std::vector<int> route[LINE_ROUTE_MODES];
  // The box the points of a line read from a file must lie in (x, y, z);
  // lines_set_ground narrows it to a track's terrain.
  float ground_low[3] = {-LINE_FAR, -LINE_FAR, -LINE_FAR};
  float ground_high[3] = {LINE_FAR, LINE_FAR, LINE_FAR};
};

// --- Layout ---------------------------------------------------------------------

// The layout of a track's gates; no tables (both counts 0) for a set that
// cannot time laps.
void lines_layout(LineLayout& layout, const GateSet& gates);
int lines_table_count(const LineLayout& layout);
// Whether the gate sequence index k (unrolled over laps) is a line gate.
bool lines_is_line_gate(const LineLayout& layout, int64_t k);
// Line gates among sequence indices 0 .. k - 1: the line gate number of the
// gate at k when it is one.
int64_t lines_gates_before(const LineLayout& layout, int64_t k);
// Sequence index of line gate number n (n >= 0), -1 when there is none.
int64_t lines_gate_index(const LineLayout& layout, int64_t n);
// Table index of line gate number n: n below F_l, else F_l + (n - F_l) mod
// N_l; -1 for n < 0 and past the first lap of a track without a normal lap.
int lines_table_of(const LineLayout& layout, int64_t n);

// --- The table ------------------------------------------------------------------

// Empty tables for a layout (the ground box stays).
void lines_table_reset(LineTable& table, const LineLayout& layout);
// Points read from a file must lie over this terrain: its grid and its
// heights widened by LINE_GROUND_MARGIN. None: anywhere within LINE_FAR.
void lines_set_ground(LineTable& table, const Terrain* terrain);
// Whether a point may stand in a line read from a file: finite, inside the
// table's ground box, its speed and lean within their limits.
bool lines_point_ok(const LineTable& table, const LinePoint& p);
int lines_used(const LineSlots& slots);
// The line with this serial in a table, or none.
RidingLine* lines_find(LineTable& table, int index, int serial);
const RidingLine* lines_find(const LineTable& table, int index, int serial);
// Expected tics of a slot: 640 x f / (n + f) + sum2 / n with runs n > 0,
// else time2 x 5/4 (+ 640 with a failure).
double lines_expected(const RidingLine& line);
// The slot a new line would evict from a full table (every slot used).
int lines_eviction_choice(const LineSlots& slots);
// Whether two lines' ground paths cross (consecutive points as segments in x and z).
bool lines_cross(const RidingLine& a, const RidingLine& b);

// What became of a new line offered to a table.
enum LineOffer {
  LINE_TAKEN,        // it went into a free slot
  LINE_EVICTED,      // it replaced a used slot
  LINE_DUPLICATE,    // the same line is already there
  LINE_TOO_SLOW,     // not fast enough to replace the chosen slot
  LINE_REFUSED,      // no points, or no such table
};
// Offers a recorded line (times from its first gate to its second and third)
// to a table; logs what happened at the given verbosity (2: every line).
LineOffer lines_offer(LineTable& table, int index, const std::vector<LinePoint>& points, int time1, int time2,
                      int verbosity);
// A robot finished a line: its run times over the first stretch and both.
void lines_record_run(RidingLine& line, int time1, int time2);
// A robot failed on a line.
void lines_record_fail(RidingLine& line);
// Pruning at load: while a table holds more than 43 lines two are freed,
// the one that crosses most others and then the eviction choice.
void lines_prune(LineTable& table);

// --- Costs and routes ------------------------------------------------------------

// Tics a route mode counts for a line (modes 0..3).
double lines_cost(const RidingLine& line, int mode);
// Whether line m can follow line l: m starts on the circle l ends on.
bool lines_connect(const RidingLine& l, const RidingLine& m);
// The circle through three points in x and z: centre and radius. For three
// points on a line (or two the same) the circle is very large, centred far
// off to the side the path would have turned to, so that straight lines
// connect like gentle curves; never divides by zero.
void lines_circle(const LinePoint& a, const LinePoint& b, const LinePoint& c, double centre[2], double* radius);
// A chain of tables a route steps through: the table indices in riding order.
// Per line of the first table, the cost of the cheapest chain that starts
// with it (consecutive lines must connect; a link that cannot connect costs
// LINE_BROKEN_LINK, so chains break only where nothing connects). Free slots
// give infinity. *first_serials receives, for each slot of the first table,
// the serial of the line that follows it in its cheapest chain (0: none).
constexpr double LINE_BROKEN_LINK = 1e9;
std::array<double, LINE_SLOTS> lines_chain_costs(const LineTable& table, const std::vector<int>& chain, int mode);
// The route chains of modes 0..2 over the first lap from the start and over
// the normal lap, stored in table.route; logs "First lap: %f" and
// "Normal lap: %f" at verbosity 2.
void lines_routes(LineTable& table, int verbosity);
// The tables a path steps through from table index t: the lines of t end at
// the line gate whose lines come next, two tables on, over count tables.
std::vector<int> lines_chain_from(const LineLayout& layout, int64_t gate_number, int count);

// --- Files ------------------------------------------------------------------------

// "lines_novice", "lines_amateur", "lines_expert" for skills 0, 1 and 2.
const char* lines_file_name(int skill);
// Reads a table in the text format over an empty table of the layout, a
// record at a time. Missing file: empty table, true. A header that is not
// "ct03", or a table count out of range or not matching the layout: the
// file is reported in the log and ignored (empty table), false. A malformed
// record (a count out of range, a word that is not a number, a point off the
// ground box, the text ending early) ends the reading: it is reported, the
// lines read before it are kept, false. Lines past the 45th of a table are
// read and dropped. At most LINE_FILE_MAX bytes are read; memory is bounded
// by the table, whatever the file's size.
bool lines_read_text(LineTable& table, const char* text, size_t length, const char* name);
bool lines_read(LineTable& table, Vfs& vfs, const char* name);
// The table in the text format.
std::string lines_text(const LineTable& table);
// Writes it ("@" names go to the home folder) under a temporary name beside
// the file and renames it over the file once it is whole and on disk, so
// that the old file or the new one stands there at every moment; false
// (old file untouched) when that failed.
bool lines_write(const LineTable& table, Vfs& vfs, const char* name);
// The first half of lines_write: the new text whole and on disk under the
// temporary name, ready for vfs_replacement_commit; false (nothing left
// behind) when it could not be written.
bool lines_write_staged(const LineTable& table, Vfs& vfs, const char* name, VfsReplacement& r);

// --- The lines' track key ----------------------------------------------------------

// The track files whose contents decide where riders ride: the ground, the
// surfaces' places, the gates and the solid scenery. A table learned on a
// track fits it while these stay the same. (The surfaces' own file is left
// out: it names their textures, which change far more often than their grip.)
extern const char* const lines_key_files[4];
// The key of a track as 40 hex digits: RIPEMD-160 over each of those files
// in turn (its name, a line feed, its length as text and a line feed, then
// its bytes; a missing file counts as empty). read fetches a file's plain
// bytes by its name in the track folder; false: missing.
using LinesKeyRead = bool (*)(void* context, const char* file, std::string& bytes);
std::string lines_key(LinesKeyRead read, void* context);
// The key of a track folder ("tracks/claypit") read through the file system.
std::string lines_key_vfs(Vfs& vfs, const std::string& folder);
