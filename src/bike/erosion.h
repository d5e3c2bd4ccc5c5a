// Tyres cut ruts. Each tic a wheel that touches the ground turns the force
// of its contact joint into a dig sample; samples are averaged along the
// wheel's path into strokes; a stroke is packed into an erosion packet
// (erosion_packet.h) which is applied here at once offline or goes to the
// race server, which hands it to every client. Applying a packet fills the
// race's erode queue; once a frame a budget of queued dig points is consumed,
// each lowering the heights around its point with a smooth falloff and
// depositing the removed volume a little way behind. Every parameter comes
// from the surface under the point; the erosion strength (1024 per unit)
// scales all digging and 0 switches it off.
//
// The terrain only learns which points and tiles changed (its reshade bits
// and changed tiles); redrawing the ground is the renderer's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bike/erosion_packet.h"

struct BikeSim;
struct SimWorld;
struct SurfaceErosion;
struct SurfaceTable;
struct Terrain;

enum {
  ERODE_QUEUE_SIZE = 131072,       // entries of the erode ring, a power of two
  ERODE_QUEUE_NO_DEFERRAL = 8192,  // above this many entries dig points near the rider wait no longer
  ERODE_DEFERRAL_TICS = 256,       // how long dig points near the rider wait at most
  EROSION_SLOTS = 160,             // rider slots with two wheel strokes each
  EROSION_AVERAGE_TICS = 16,       // tics averaged into one stroke sample at most
  EROSION_IDLE_TICS = 64,          // a stroke left this long without a sample is sent
  EROSION_LOG_TEXT = 1023,         // characters of one erosion log entry at most
};

// Erosion strength units per unit of strength.
constexpr int EROSION_STRENGTH_UNIT = 1024;
// How close to the rider (in x and in z) dig points wait, ft.
constexpr double ERODE_DEFERRAL_DISTANCE = 10;

// One queued dig point.
struct ErodeEntry {
  float x = 0, z = 0;    // world ft
  float fx = 0, fz = 0;  // dig vector (see ErosionSample)
  int weight = 0;        // tics averaged into it
};

// The race's erode queue: a ring shared by every rider.
struct ErodeQueue {
  std::vector<ErodeEntry> ring;  // ERODE_QUEUE_SIZE entries once made
  uint32_t head = 0;             // index of the oldest entry, below ERODE_QUEUE_SIZE
  uint32_t count = 0;            // entries queued, 0..ERODE_QUEUE_SIZE
};

// The values one wheel reports to the erosion log (force on the ground).
struct ErosionWheelLog {
  double speed = 0;   // wheel speed, ft/s
  double slip = 0;    // slip speed (contact velocity), ft/s
  double fx = 0;      // contact force across the travel (along l), lbf
  double fz = 0;      // contact force along the travel (along t), lbf
  double pfx = 0;     // dig vector across the travel
  double pfz = 0;     // dig vector along the travel
};

// One wheel's stroke under construction.
struct WheelStroke {
  // The pending average.
  int pending = 0;              // samples summed, 0..16
  double distance = 0;          // ft travelled by the contact since the pending average began
  double last_x = 0, last_z = 0;  // contact position of the newest sample
  double sum_x = 0, sum_z = 0, sum_fx = 0, sum_fz = 0;  // of the pending samples
  // The stroke.
  ErosionSample samples[EROSION_STROKE_SAMPLES];  // averaged samples
  int count = 0;                // samples in the stroke, 0..64
  double low[2] = {0, 0};       // smallest step in x and z between its samples
  double high[2] = {0, 0};      // largest step
  int64_t last_tic = 0;         // tic the newest average began (the stroke's age)
  ErosionWheelLog log;          // this tic's values for the erosion log
};

// One entry of the erosion log.
struct ErosionLogEntry {
  float x = 0, y = 0, z = 0;  // the rider's frame when it was written
  std::string text;           // "front:\n" ... "rear:\n" ..., at most 1023 characters
};

// The erosion log, switched on by the console.
struct ErosionLog {
  std::vector<ErosionLogEntry> entries;
  int flags = 0;         // bit 0: erosion logging on
  float spacing = 10;    // ft between entries
};

// What the erosion asks of the race. Either hook may be null.
struct ErosionHooks {
  void* context = nullptr;
  // Connected play: a finished stroke goes to the race server as message 27
  // and comes back through erosion_packet_in. Returns false when it could
  // not be handed on (then it is applied here). Null: applied here.
  bool (*send)(void* context, const uint8_t* packet, size_t length) = nullptr;
};

// Totals of the consumer, for summaries and tests.
struct ErosionTotals {
  int64_t processed = 0;   // dig points consumed
  int64_t skipped = 0;     // dig points whose deposit lay too steep
  double dug = 0;          // height removed, summed over the grid points (ft)
  double deposited = 0;    // height added, summed over the grid points (ft)
};

// The race's terrain deformation.
struct Erosion {
  ErodeQueue queue;
  std::vector<WheelStroke> strokes;  // EROSION_SLOTS x 2 (front, rear) once made
  int64_t deadline = -1;             // tic until which dig points near the rider may wait, -1 none
  bool full_reported = false;        // "Erode queue full!" was shown (once a program run)
  ErosionLog log;
  ErosionHooks hooks;
  ErosionTotals totals;
  std::vector<ErosionSample> scratch;  // decoding space
};

// Makes the queue and the strokes (once, at start-up); everything empty.
void erosion_init(Erosion& erosion);
// Drops the pending deformation: queue, strokes and deadline (a track load).
void erosion_clear(Erosion& erosion);

// --- Dig samples ------------------------------------------------------------

// What one wheel brings to its dig sample this tic.
struct ErosionWheelInput {
  double force[3] = {0, 0, 0};     // the contact joint's force on the wheel, lbf
  double normal[3] = {0, 1, 0};    // terrain normal at the contact
  double velocity[3] = {0, 0, 0};  // the wheel's velocity, ft/s
  double slip[3] = {0, 0, 0};      // the wheel's velocity at the contact point, ft/s
  bool front = false;              // the front wheel
};

// The dig vector of one wheel on a surface, and the log values. True when
// the wheel digs: then `dig` holds the sample's vector (length 0.125..1).
// Equal off and on speeds (or slip limits, or force limits) make a step at
// that speed; without horizontal travel there is no sideways part to scale.
bool erosion_wheel_dig(const SurfaceErosion& surface, const ErosionWheelInput& in, double dig[2],
                       ErosionWheelLog& log);
// Adds one dig sample at (x, z) to a wheel's stroke: averaged while the
// contact stays within 1 ft and 16 tics, strokes packed and handed on when
// full (64 samples) or when a step would stretch them past 64 ft.
void erosion_stroke_add(Erosion& erosion, WheelStroke& stroke, double x, double z, const double dig[2],
                        int64_t tic, double terrain_size);
// A tic without a dig sample: a stroke left more than 64 tics is finished
// and handed on, and the wheel starts afresh.
void erosion_stroke_idle(Erosion& erosion, WheelStroke& stroke, int64_t tic, double terrain_size);
// One wheel's erosion step of a tic, from its contact (joint feedback,
// normal, velocities) and the surface under it.
void erosion_wheel_step(Erosion& erosion, const Terrain& terrain, const SurfaceTable& surfaces, BikeSim& bike,
                        int wheel, int64_t tic);

// --- Packets and the queue ----------------------------------------------------

// A finished stroke: to the server while connected (the send hook), else
// applied at once.
void erosion_packet_out(Erosion& erosion, const uint8_t* packet, size_t length, double terrain_size);
// Decodes a packet into the queue: local strokes, the server's message 27
// and demos' erosion blocks. Returns the samples queued, or -1 when the
// packet is refused (short, of another kind, a length that is no whole
// number of samples). A full queue drops samples and shows "Erode queue
// full!" once per program run.
int erosion_packet_in(Erosion& erosion, const uint8_t* packet, size_t length, double terrain_size);
// Appends one entry; false (dropped) when the ring is full.
bool erode_queue_push(ErodeQueue& queue, const ErodeEntry& entry);
// Entries queued (the statistics' "Erode buffered - %d").
int erode_queue_length(const ErodeQueue& queue);

// --- Digging ------------------------------------------------------------------

// One dig point applied to the terrain with base scale k0 (strength / 1024
// / 2048): the heights within the surface's radii are lowered with a
// smoothstep falloff and the removed volume is deposited behind the point.
// False when the point was skipped (deposit too steep up or down).
bool erosion_dig(Terrain& terrain, const SurfaceTable& surfaces, const ErodeEntry& entry, double k0,
                 ErosionTotals& totals);
// The frame's share of the queue: n / 512 + max(0, n / 64 - 128) + 4
// entries for n queued. With a local rider at `rider` (x, z; null for none)
// and at most 8192 entries queued, entries within 10 ft of him wait until
// the deadline (256 tics after they first held the queue up). Nothing
// happens at strength 0 or below. Returns the entries consumed.
int erosion_consume(Erosion& erosion, Terrain& terrain, const SurfaceTable& surfaces, const double* rider,
                    int strength, int64_t tic);

// --- The race's hooks -----------------------------------------------------------

// The tic's erosion step of one wheel of a slot's rider, with the erosion
// log for the first local rider.
void erosion_tic_wheel(Erosion& erosion, SimWorld& world, int slot, BikeSim& bike, int wheel);
// The frame's erosion step: while the race's erosion level is above 0, the
// queue is consumed around the first locally driven rider (the whole track
// without one), the terrain's edit lock lifted for it. Returns the entries
// consumed.
int erosion_frame(Erosion& erosion, const SimWorld& world, Terrain& terrain, const SurfaceTable& surfaces);
