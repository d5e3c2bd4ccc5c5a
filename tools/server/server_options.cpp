/*
 * Reads lr-server's command line by matching each argument to a row of a table that holds the
 * option's name, whether it takes the next argument as its value, and a setter that checks the
 * value and writes it into ServerOptions. Whole numbers go through whole and decimals through
 * number, each with a range per option, and a field is written only when its value passes. Parsing
 * stops at the first unknown option, missing value or bad value, leaving o with the options set
 * before it. server_usage returns the help text, whose defaults are given by ServerOptions, not by
 * this code.
 */
#include "server_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Base 10 only, and the whole text must be used: "12x" fails, and so does "70000" for a port,
// whose range tops out at 65535; errno catches a number too large for a long.
bool whole(const char* text, long lo, long hi, long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  // errno is zeroed before the call, so only this call's overflow counts.
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A value strtod overflows to infinity and the text "nan" both fail the isfinite check; out is
// written only on success, so a bad value leaves the field as it was.
bool number(const char* text, double lo, double hi, double& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  double v = strtod(text, &end);
  if (*end || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// One option: its name, whether it takes a value, and what it sets.
struct OptionRow {
  const char* name;
  // True when the option takes the next argument as its value.
  bool value;
  // False rejects the value; the setter writes only what passes.
  bool (*set)(ServerOptions& o, const char* v);
};

const OptionRow rows[] = {
    {"--port", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 1, 65535, n) && (o.port = int(n), true); }},
    {"--track", true, [](ServerOptions& o, const char* v) { return *v && (o.tracks.push_back(v), true); }},
    {"--laps", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 0, 1000, n) && (o.laps = int(n), true); }},
    {"--minutes", true, [](ServerOptions& o, const char* v) { return number(v, 0, 600, o.minutes); }},
    {"--robots", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 0, 160, n) && (o.robots = int(n), true); }},
    {"--skill", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 0, 2, n) && (o.skill = int(n), true); }},
    {"--password", true, [](ServerOptions& o, const char* v) { return (o.password = v, true); }},
    {"--erode", true, [](ServerOptions& o, const char* v) {
       double f;
       // The strength is stored in units of 1/1024, rounded down: "1" gives 1024, "0.5" gives 512,
       // and "100" gives 102400.
       return number(v, 0, 100, f) && (o.erosion = int(std::floor(f * 1024)), true);
     }},
    {"--no-arcade", false, [](ServerOptions& o, const char*) { return (o.no_arcade = true); }},
    {"--results", true, [](ServerOptions& o, const char* v) { return (o.results_dir = v, true); }},
    {"--files", true, [](ServerOptions& o, const char* v) { return (o.files_dir = v, true); }},
    {"--files-max-mb", true, [](ServerOptions& o, const char* v) {
       long n;
       // Megabytes become bytes by a shift of 20 in 64 bits: "256" gives 268435456, and the top of
       // the range, 2^20 MB, gives 2^40 bytes.
       return whole(v, 0, 1 << 20, n) && (o.files_max = int64_t(n) << 20, true);
     }},
    {"--start-delay", true, [](ServerOptions& o, const char* v) { return number(v, 10, 600, o.start_delay); }},
    {"--after-race", true, [](ServerOptions& o, const char* v) { return number(v, 0, 3600, o.after_race); }},
    {"--finish-wait", true, [](ServerOptions& o, const char* v) { return number(v, 0, 3600, o.finish_wait); }},
    {"--max-clients", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 1, 160, n) && (o.max_clients = int(n), true); }},
    {"--seed", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 0, 2147483647, n) && (o.seed = unsigned(n), true); }},
    {"--db", true, [](ServerOptions& o, const char* v) { return *v && (o.db = v, true); }},
    {"--no-db", false, [](ServerOptions& o, const char*) { return (o.no_db = true); }},
    {"--http", true, [](ServerOptions& o, const char* v) { long n; return whole(v, 1, 65535, n) && (o.http_port = int(n), true); }},
    {"--http-public", false, [](ServerOptions& o, const char*) { return (o.http_public = true); }},
    {"--clock-rate", true, [](ServerOptions& o, const char* v) { return number(v, 0.1, 64, o.clock_rate); }},
    {"--quiet", false, [](ServerOptions& o, const char*) { return (o.quiet = true); }},
    {"--debug", false, [](ServerOptions& o, const char*) { return (o.debug = true); }},
};

}  // namespace

bool server_parse_options(int argc, const char* const* argv, ServerOptions& o, std::string* error) {
  // argv[0], the program's name, is skipped.
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = nullptr;
    // Names must match exactly, so a form like "--port=19800" is unknown.
    for (const OptionRow& r : rows)
      if (strcmp(argv[i], r.name) == 0) row = &r;
    if (!row) {
      if (error) *error = std::string("unknown option '") + argv[i] + "'";
      return false;
    }
    // An option with no value gets an empty text, so no setter ever sees a null pointer.
    const char* v = "";
    if (row->value) {
      if (i + 1 >= argc) {
        if (error) *error = std::string(row->name) + " needs a value";
        return false;
      }
      // The next argument is always taken as the value, even when it looks like an option:
      // "--password --debug" sets the password "--debug".
      v = argv[++i];
    }
    if (!row->set(o, v)) {
      if (error) *error = std::string("bad value for ") + row->name + ": '" + v + "'";
      return false;
    }
  }
  // With no arguments this returns true and o stays as given.
  return true;
}

const char* server_usage() {
  return "usage: lr-server [options]\n"
         "  Hosts online races for Loamrun on one UDP port.\n"
         "  --help, -h          this text\n"
         "  --port N            UDP port (default 19800)\n"
         "  --track NAME        a track (folder as tracks/claypit, or its name); repeat for a rotation,\n"
         "                      raced in turn (default: the first track)\n"
         "  --laps N            laps of a race (default 3; after the minutes with --minutes)\n"
         "  --minutes M         a race of M minutes (plus --laps laps)\n"
         "  --robots N          robots on the grid beside the clients (default 0)\n"
         "  --skill N           robot skill 0 novice, 1 amateur, 2 expert (default 2)\n"
         "  --password TEXT     clients must give this password to join\n"
         "  --erode S           erosion strength 0..100 sent to the clients (default 1; 0 no ruts)\n"
         "  --no-arcade         arcade physics switched off on every client\n"
         "  --results DIR       a results file per race goes here (default results)\n"
         "  --files DIR         files clients send go here (default received); \"\" refuses them\n"
         "  --files-max-mb N    megabytes of received files kept at most (default 256)\n"
         "  --start-delay S     seconds from a race's announcement to its gate drop (10..600, default 10)\n"
         "  --after-race S      seconds from the results to the next race (default 30)\n"
         "  --finish-wait S     seconds after the winner's finish at which the results stand even while\n"
         "                      riders are still out (default 120)\n"
         "  --max-clients N     clients at most (1..160, default 160)\n"
         "  --seed N            tokens and races from this seed (default: a random one)\n"
         "  --db FILE           keep every race's results in this SQLite file (default lr-server.db in\n"
         "                      the home folder)\n"
         "  --no-db             keep no results history\n"
         "  --http PORT         serve live timing, the results and best laps as web pages and JSON on\n"
         "                      this TCP port of the loopback address (http://127.0.0.1:PORT/)\n"
         "  --http-public       ... on every address of the machine instead\n"
         "  --clock-rate R      the server's clock runs R times as fast as the wall's (0.1..64; robots'\n"
         "                      races tried out quickly; clients cannot keep up with any rate but 1)\n"
         "  --quiet             no log lines\n"
         "  --debug             more log lines: each rut a client cuts (its first bytes in hex), each\n"
         "                      gate crossing a client reports\n"
         "  LR_HOME names the game-data folder. SIGTERM or Ctrl-C ends the server.\n";
}
