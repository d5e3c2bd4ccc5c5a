/*
 * Reads a track's timing-gates text into a GateSet and renders a GateSet back into the same text.
 * gates_read clears the set, loads the file (under 16 MiB, cut at its first zero byte), then
 * gates_parse walks the sections in a fixed order: optional starting gates, checkpoints, firstlap
 * and normallap. Each section ends at the first entry that does not scan, and the next word must
 * be the next section's keyword; otherwise parsing stops and what was read so far stays.
 * gates_check then empties the lap data of a set that fails gates_valid, keeping its starting
 * gates. gates_write replaces the file whole with gates_format's text.
 */
#include "track/gates.h"
#include "track/track_report.h"
#include "track/track_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "vfs/vfs.h"
#include "vfs/vfs_scanf.h"

// Names given to a starting gate whose line omits them; gates_format compares against them to
// leave all three out again.
static const char* const GATE_DEFAULT_MODEL = "@startgate.jm";
static const char* const GATE_DEFAULT_TEXTURE = "@startgate.ppm";
static const char* const GATE_DEFAULT_SHAPE = "@startgate.shp";

// Scans text from its current position like sscanf, leaving the position
// after what was consumed.
static int gates_scan(ScanString& text, const char* format, ...) {
  ScanSource source = scan_string_source(text);
  va_list args;
  va_start(args, format);
  int n = scan_format(source, format, args);
  va_end(args);
  return n;
}

static bool gates_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static bool gates_is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Stops at the terminating zero, which is not space, so the text must be zero-terminated.
static void gates_skip_space(ScanString& text) {
  while (gates_is_space(text.text[text.pos])) ++text.pos;
}

// The next white-space separated word (empty at the end of the text).
static std::string gates_next_word(ScanString& text) {
  gates_skip_space(text);
  int start = text.pos;
  while (text.text[text.pos] && !gates_is_space(text.text[text.pos])) ++text.pos;
  // For "  checkpoints: 3" at position 0 this returns "checkpoints:" and leaves the position on
  // the space before "3".
  return std::string(text.text + start, size_t(text.pos - start));
}

static bool gates_all_finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// 16 << 20 is 16 MiB, the size named in the error message.
enum { GATES_FILE_MAX = 16 << 20 };  // a longer file is damaged, not read

// The file's text up to its first zero byte; false when it cannot be opened
// or is too long (which is logged).
static bool gates_load_text(Vfs& vfs, const char* path, std::string& text) {
  VfsFile* f = vfs_open(vfs, path, "rb");
  if (!f) return false;
  char buffer[4096];
  int n;
  // The size test runs before each append, so the text can pass the cap by less than one buffer
  // before reading stops; the test below then rejects it, and a file of exactly 16 MiB is rejected
  // as well.
  while ((n = vfs_read(f, buffer, int(sizeof buffer))) > 0 && text.size() < GATES_FILE_MAX)
    text.append(buffer, size_t(n));
  vfs_close(f);
  if (text.size() >= GATES_FILE_MAX) {
    track_report(TRACK_ERROR, "timing_gates: '%s' is 16 MiB or longer and is not read\n", path);
    text.clear();
    return false;
  }
  // Cutting at a zero byte makes the std::string agree with the C string the parser walks.
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return true;
}

// Done in double so the shift by pi adds no float rounding. Example: 4.0 gives fmod(7.1416,
// 6.2832) = 0.8584, minus pi = -2.2832; -4.0 gives fmod = -0.8584 (fmod keeps the sign), plus 2 pi
// = 5.4248, minus pi = 2.2832.
float gates_wrap_heading(float heading) {
  const double two_pi = 2.0 * M_PI;
  double r = std::fmod(double(heading) + M_PI, two_pi);
  if (r < 0) r += two_pi;
  return float(r - M_PI);
}

// With 5 checkpoints (last 4): 7 gives 4, 100002 gives 100002, and 200009 gives 9 mod 100000 = 9,
// capped to 4, so 100004. With 0 checkpoints, last is -1, so 3 gives -1.
int gates_convert_entry(long long entry, int checkpoint_count) {
  long long last = (long long)checkpoint_count - 1;
  if (entry < 0) return checkpoint_count > 0 ? 0 : -1;
  if (entry < GATES_UNCOUNTED) return int(entry < last ? entry : last);
  long long index = entry % GATES_UNCOUNTED;
  return int(index < last ? index : last) + GATES_UNCOUNTED;
}

void gates_clear(GateSet& gates) {
  gates.starting_gates.clear();
  gates.checkpoints.clear();
  gates.sequence.clear();
  gates.first_lap_length = 0;
  gates.normal_lap_length = 0;
  gates.first_lap_counted = 0;
  gates.normal_lap_counted = 0;
}

// Each lap needs more than two entries and more than two counted entries; a lap's counted number
// can never exceed its length.
bool gates_valid(const GateSet& gates) {
  return !gates.checkpoints.empty() && gates.first_lap_length > 2 && gates.normal_lap_length > 2 &&
         gates.first_lap_counted > 2 && gates.normal_lap_counted > 2;
}

int gates_line_sections(const GateSet& gates) {
  // After gates_check, the lengths are zero unless the set is valid, so an invalid set gives 0
  // here.
  if (gates.normal_lap_length == 0) return 0;
  return gates.first_lap_counted + gates.normal_lap_counted;
}

// Reads one starting-gate line; false when it does not hold a gate.
static bool gates_read_start_line(GateSet& gates, const std::string& line, const GateObjects& objects,
                                  const char* path, int line_number) {
  ScanString s{line.c_str(), 0};
  float v[4];
  char names[3][1024] = {{0}, {0}, {0}};
  // The leading space skips white space; %1023s leaves room for the terminator in each 1024-byte
  // buffer. n counts assigned fields: four numbers are required and each name is optional, filled
  // in order.
  int n = gates_scan(s, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], names[0], names[1],
                     names[2]);
  // Returning false makes the section reader stop taking gates, though it keeps looking for the
  // "checkpoints:" line.
  if (n < 4) {
    track_report(TRACK_WARNING, "timing_gates: '%s' line %d: not a starting gate; no more gates are read\n", path, line_number);
    return false;
  }
  if (!gates_all_finite(v, 4)) {
    track_report(TRACK_WARNING, "timing_gates: '%s' line %d: starting gate with a number that is not finite; no more gates are read\n",
                path, line_number);
    return false;
  }
  StartGate g;
  g.position[0] = v[0];
  g.position[1] = v[1];
  g.position[2] = v[2];
  g.heading = gates_wrap_heading(v[3]);
  g.model = n >= 5 ? names[0] : GATE_DEFAULT_MODEL;
  g.texture = n >= 6 ? names[1] : GATE_DEFAULT_TEXTURE;
  g.shape = n >= 7 ? names[2] : GATE_DEFAULT_SHAPE;
  g.object = -1;
  if (objects.add) {
    // The scenery object sits 3 units behind the gate point along the heading. At heading 0, x is
    // unchanged and z is 3 less; at heading pi/2, x is 3 less and z is unchanged.
    float x = g.position[0] - 3.0f * std::sin(g.heading);
    float z = g.position[2] - 3.0f * std::cos(g.heading);
    g.object = objects.add(objects.context, x, g.position[1], z, g.heading, g.model.c_str(), g.texture.c_str(),
                           g.shape.c_str());
  }
  gates.starting_gates.push_back(std::move(g));
  return true;
}

// The starting-gate lines, from the text's position up to and including the
// word "checkpoints:" that begins a line. False when no such line follows.
static bool gates_read_start_section(GateSet& gates, ScanString& text, const GateObjects& objects, const char* path) {
  const char* t = text.text;
  bool reading = true;
  // Counts the lines before the current position so that warnings give the file's own line
  // numbers.
  int line_number = 1;
  for (int p = 0; p < text.pos; ++p)
    if (t[p] == '\n') ++line_number;
  while (t[text.pos]) {
    int start = text.pos;
    int end = start;
    while (t[end] && t[end] != '\n') ++end;
    int first = start;
    while (first < end && gates_is_space(t[first])) ++first;
    int word_end = first;
    while (word_end < end && !gates_is_space(t[word_end])) ++word_end;
    // The keyword counts only as the first word of a line and only when the word is exactly these
    // 12 characters. The position is left just after it, so checkpoints may follow on the same
    // line.
    if (word_end - first == 12 && memcmp(t + first, "checkpoints:", 12) == 0) {
      text.pos = word_end;
      return true;
    }
    // The position moves past the line before the line is judged, so skipped and failing lines
    // still advance.
    text.pos = t[end] ? end + 1 : end;
    int number = line_number++;
    // Once reading has stopped, the remaining lines are only searched for the keyword.
    if (first == end || !reading) continue;  // blank, or the section has ended
    // Checked before parsing, so the first non-blank line after 160 gates gives the warning and
    // ends gate reading.
    if (int(gates.starting_gates.size()) == GATES_STARTING_MAX) {
      track_report(TRACK_WARNING, "timing_gates: '%s' has more than %d starting gates; the rest are ignored\n", path,
                  GATES_STARTING_MAX);
      reading = false;
      continue;
    }
    reading = gates_read_start_line(gates, std::string(t + start, size_t(end - start)), objects, path, number);
  }
  // The text ended without "checkpoints:"; the caller stops parsing with the starting gates read
  // so far.
  return false;
}

static void gates_read_checkpoints(GateSet& gates, ScanString& text, const char* path) {
  bool warned = false;
  for (;;) {
    gates_skip_space(text);
    char c = text.text[text.pos];
    // A word (the next section's keyword) never starts a checkpoint; leave it
    // whole for the keyword test.
    if (!c || gates_is_letter(c)) return;
    float v[7];
    // The trailing space in the format also skips the white space after each checkpoint. Any short
    // match ends the section.
    int n = gates_scan(text, "%f [ %f %f %f ] [ %f %f %f ] ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    if (n != 7) return;
    if (!gates_all_finite(v, 7)) {
      track_report(TRACK_WARNING, "timing_gates: '%s': checkpoint %d has a number that is not finite; no more checkpoints are read\n",
                  path, int(gates.checkpoints.size()));
      return;
    }
    // Checkpoints past the cap are still scanned but not stored, so the position reaches the
    // following keyword; the warning is given once.
    if (int(gates.checkpoints.size()) == GATES_CHECKPOINTS_MAX) {
      if (!warned)
        track_report(TRACK_WARNING, "timing_gates: '%s' has more than %d checkpoints; the rest are ignored\n", path,
                    GATES_CHECKPOINTS_MAX);
      warned = true;
      continue;
    }
    Checkpoint cp;
    cp.size = v[0];
    for (int i = 0; i < 3; ++i) {
      cp.position[i] = v[1 + i];
      cp.direction[i] = v[4 + i];
    }
    gates.checkpoints.push_back(cp);
  }
}

// Integers up to the first that does not convert; returns the entries kept.
static int gates_read_sequence(GateSet& gates, ScanString& text, int& counted, const char* path, const char* name) {
  // Entries are clamped against the checkpoints already read, which is why gates_parse reads
  // checkpoints before either lap.
  int n = int(gates.checkpoints.size());
  int length = 0;
  bool warned = false;
  for (;;) {
    gates_skip_space(text);
    char c = text.text[text.pos];
    if (!c || gates_is_letter(c)) break;
    long long entry;
    // Read as long long, so the value reaches gates_convert_entry before any narrowing to int.
    if (gates_scan(text, "%lld", &entry) != 1) break;
    // As with checkpoints, entries past the cap are consumed but dropped, with one warning.
    if (length == GATES_SEQUENCE_MAX) {
      if (!warned)
        track_report(TRACK_WARNING, "timing_gates: '%s': %s has more than %d entries; the rest are ignored\n", path, name,
                    GATES_SEQUENCE_MAX);
      warned = true;
      continue;
    }
    int value = gates_convert_entry(entry, n);
    // Both laps append to the one vector: the first lap's entries come first and the normal lap's
    // follow them.
    gates.sequence.push_back(value);
    // Negative entries become index 0 and count; entries of 100000 or more do not count.
    if (gates_entry_counted(value)) ++counted;
    ++length;
  }
  return length;
}

static void gates_parse(GateSet& gates, const char* data, const GateObjects& objects, const char* path) {
  ScanString text{data, 0};
  // The starting-gate section is optional: the file may open directly with "checkpoints:".
  std::string word = gates_next_word(text);
  if (word == "startinggate:") {
    if (!gates_read_start_section(gates, text, objects, path)) return;
  } else if (word != "checkpoints:") {
    if (!word.empty())
      track_report(TRACK_WARNING, "timing_gates: '%s' starts with '%.64s', not \"startinggate:\" or \"checkpoints:\"\n", path,
                  word.c_str());
    return;
  }
  // Position is now just after the "checkpoints:" keyword.
  gates_read_checkpoints(gates, text, path);
  word = gates_next_word(text);
  if (word != "firstlap:") {
    if (!word.empty())
      track_report(TRACK_WARNING, "timing_gates: '%s': '%.64s' where \"firstlap:\" should follow the checkpoints\n", path,
                  word.c_str());
    return;
  }
  // counted is passed by reference, so the lap's counted total builds up while its entries are
  // read.
  gates.first_lap_length = gates_read_sequence(gates, text, gates.first_lap_counted, path, "firstlap");
  word = gates_next_word(text);
  if (word != "normallap:") {
    if (!word.empty())
      track_report(TRACK_WARNING, "timing_gates: '%s': '%.64s' where \"normallap:\" should follow the first lap\n", path,
                  word.c_str());
    return;
  }
  gates.normal_lap_length = gates_read_sequence(gates, text, gates.normal_lap_counted, path, "normallap");
  gates_skip_space(text);
  // Anything left over is only warned about; the laps already read are kept.
  if (text.text[text.pos])
    track_report(TRACK_WARNING, "timing_gates: '%s': text after the normal lap is ignored\n", path);
}

// Drops the lap data of a set that cannot time laps, saying why.
static void gates_check(GateSet& gates, const char* path) {
  if (gates_valid(gates)) return;
  // A file that defines only starting gates, or nothing at all, is dropped silently.
  if (!gates.checkpoints.empty() || !gates.sequence.empty()) {
    // The tests follow gates_valid's order, so the reason given is the first condition that
    // failed.
    const char* why = gates.checkpoints.empty()                 ? "no checkpoints"
                      : gates.first_lap_length <= 2             ? "the first lap has fewer than 3 entries"
                      : gates.normal_lap_length <= 2            ? "the normal lap has fewer than 3 entries"
                      : gates.first_lap_counted <= 2            ? "the first lap counts fewer than 3 checkpoints"
                                                                : "the normal lap counts fewer than 3 checkpoints";
    track_report(TRACK_WARNING, "timing_gates: '%s' has no laps: %s\n", path, why);
  }
  // Only lap data is dropped; starting gates and their scenery objects stay.
  gates.checkpoints.clear();
  gates.sequence.clear();
  gates.first_lap_length = gates.normal_lap_length = 0;
  gates.first_lap_counted = gates.normal_lap_counted = 0;
}

// Returns false only when the text cannot be loaded, and then the set is empty because it was
// cleared first. Damaged or invalid content still returns true.
bool gates_read(GateSet& gates, Vfs& vfs, const char* path, const GateObjects& objects, int verbosity) {
  gates_clear(gates);
  std::string text;
  if (!gates_load_text(vfs, path, text)) return false;
  gates_parse(gates, text.c_str(), objects, path);
  gates_check(gates, path);
  // Counts are taken after gates_check, so an invalid set logs 0 for each.
  if (verbosity >= 1)
    log_message("Found %d timing gates, first lap has %d gates, normal lap has %d\n", int(gates.checkpoints.size()),
                gates.first_lap_length, gates.normal_lap_length);
  return true;
}

// " %f" of a heading, written as it will read back: a heading within
// rounding of pi would print as a number past pi and come back wrapped to
// the other side, so the wrapped value is written instead.
static void gates_append_heading(std::string& out, float heading) {
  char text[64], wrapped[64];
  // Example: a heading that prints as "3.141593" reads back just above pi and wraps to about
  // -3.141592, so " -3.141592" is written; that value is inside the range and reads back
  // unchanged.
  snprintf(text, sizeof text, " %f", heading);
  float back = gates_wrap_heading(strtof(text, nullptr));
  snprintf(wrapped, sizeof wrapped, " %f", back);
  // A non-finite heading keeps its printed form.
  out += strcmp(text, wrapped) == 0 || !std::isfinite(back) ? text : wrapped;
}

// An empty name would print as nothing and shift the following names into the wrong columns;
// "null" keeps its place.
static const char* gates_name_or_null(const std::string& name) { return name.empty() ? "null" : name.c_str(); }

std::string gates_format(const GateSet& gates) {
  std::string out;
  if (!gates.starting_gates.empty()) {
    out += "startinggate:\n";
    for (const StartGate& g : gates.starting_gates) {
      track_appendf(out, "[%f %f %f]", g.position[0], g.position[1], g.position[2]);
      gates_append_heading(out, g.heading);
      // Names are left out only when all three are the defaults, which the reader fills back in;
      // otherwise all three are written.
      if (g.model == GATE_DEFAULT_MODEL && g.texture == GATE_DEFAULT_TEXTURE && g.shape == GATE_DEFAULT_SHAPE)
        out += "\n";
      else
        track_appendf(out, " %s %s %s\n", gates_name_or_null(g.model), gates_name_or_null(g.texture),
                     gates_name_or_null(g.shape));
    }
  }
  if (!gates.checkpoints.empty()) {
    out += "checkpoints:\n";
    for (const Checkpoint& c : gates.checkpoints) {
      // The same size [position] [direction] layout that gates_read_checkpoints scans.
      track_appendf(out, "%f ", c.size);
      track_appendf(out, "[%f %f %f]", c.position[0], c.position[1], c.position[2]);
      out += " ";
      track_appendf(out, "[%f %f %f]", c.direction[0], c.direction[1], c.direction[2]);
      out += "\n";
    }
  }
  // The lengths say how much of the sequence belongs to each lap; never
  // read past what is stored.
  size_t stored = gates.sequence.size();
  // Example: with 5 stored entries, first 4 and normal 3, first stays 4 and normal becomes min(3,
  // 5 - 4) = 1.
  size_t first = gates.first_lap_length > 0 ? size_t(gates.first_lap_length) : 0;
  size_t normal = gates.normal_lap_length > 0 ? size_t(gates.normal_lap_length) : 0;
  if (first > stored) first = stored;
  if (normal > stored - first) normal = stored - first;
  // The keyword follows the length field, not the clamped count, so a nonzero length with no
  // stored entries writes an empty lap.
  if (gates.first_lap_length != 0) {
    out += "firstlap:\n";
    // Entries are written as stored, so uncounted ones keep their +100000 form and read back
    // unchanged.
    for (size_t i = 0; i < first; ++i) track_appendf(out, "%d ", gates.sequence[i]);
    out += "\n";
  }
  if (gates.normal_lap_length != 0) {
    out += "normallap:\n";
    for (size_t i = first; i < first + normal; ++i) track_appendf(out, "%d ", gates.sequence[i]);
    out += "\n";
  }
  return out;
}

bool gates_write(const GateSet& gates, Vfs& vfs, const char* path) {
  // The old file stays until the new one is whole.
  std::string out = gates_format(gates);
  VfsReplacement r;
  if (!vfs_replacement_open(vfs, path, r)) {
    track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Can't open 'timing_gates'\n");
    return false;
  }
  // A short write counts as a failure.
  bool ok = vfs_write(r.file, out.data(), int(out.size())) == int(out.size());
  // The close is told whether the write succeeded, and by short-circuit the commit runs only after
  // a close that reports success.
  ok = vfs_replacement_close(r, ok) && vfs_replacement_commit(r);
  if (!ok) track_report(TRACK_ERROR | TRACK_TO_PLAYER, "Can't write 'timing_gates'\n");
  return ok;
}
