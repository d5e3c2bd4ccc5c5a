// Every program answers --help with its usage on standard output and status
// 0, and a command line it can't read with its usage on standard error and
// a failing status: 2 for the tools, 1 for the game (its command-line errors
// end with 1, the message first). loamrun --version prints the version.
// None of it needs game data or a display.
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

struct Ran {
  int status;
  std::string out, err;
};

Ran run(const std::string& program, const std::string& args, const TempDir& dir) {
  std::string env = "LR_HOME=" + shell_quote(dir / "nodata") + " XDG_DATA_HOME=" + shell_quote(dir / "home") + " ";
  CommandRun r = run_command(env + shell_quote(program) + " " + args + " > " + shell_quote(dir / "out") + " 2> " +
                             shell_quote(dir / "err") + " < /dev/null");
  return {r.status, read_file(dir / "out"), read_file(dir / "err")};
}

struct Program {
  const char* name;
  const char* path;
  int refused;         // the status of a command line it can't read
  const char* before;  // good words to put before the bad option
};

const Program programs[] = {
    {"loamrun", LOAMRUN_BIN, 1, "x"},
    {"lr-sim", LR_SIM_BIN, 2, "tracks/claypit"},
    {"lr-trackcheck", LR_TRACKCHECK_BIN, 2, "tracks/claypit"},
    {"lr-learn", LR_LEARN_BIN, 2, "--laps 2 x"},
    {"lr-pack", LR_PACK_BIN, 2, "x x"},
    {"lr-gamedata", LR_GAMEDATA_BIN, 2, "x"},
    {"lr-server", LR_SERVER_BIN, 2, "--laps 2"},
    {"lr-netload", LR_NETLOAD_BIN, 2, "--clients 2"},
#ifdef LR_TELEMETRY_BIN
    {"lr-telemetry", LR_TELEMETRY_BIN, 2, "x --rider 1"},
#endif
};

TEST(Usage, EveryProgramAnswersHelpAndRefusesABadOptionWithItsUsage) {
  TempDir dir;
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    std::string usage = std::string("usage: ") + p.name;
    for (const char* help : {"--help", "-h"}) {
      Ran r = run(p.path, help, dir);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;  // the options are listed
      EXPECT_EQ(r.err, "");
    }
    // A bad option, alone and after good words: the usage goes to standard
    // error, naming the option, and nothing is done.
    for (const std::string& bad : {std::string("--no-such-option"), std::string(p.before) + " --no-such-option"}) {
      Ran r = run(p.path, bad, dir);
      EXPECT_EQ(r.status, p.refused) << bad << "\n" << r.err;
      EXPECT_NE(r.err.find("'--no-such-option'"), std::string::npos) << bad << "\n" << r.err;
      EXPECT_NE(r.err.find(usage), std::string::npos) << bad << "\n" << r.err;
      EXPECT_EQ(r.out, "") << bad;
    }
    EXPECT_FALSE(file_exists(dir / "x")) << "a refused command line wrote its file";
  }
}

TEST(Usage, TheGameTellsItsVersionAndKeepsItsOwnErrorMessagesFirst) {
  TempDir dir;
  Ran version = run(LOAMRUN_BIN, "--version", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Loamrun version ", 0), 0u) << version.out;
  // After "--" the words are file names, so --help there is no request for help.
  Ran after = run(LOAMRUN_BIN, "a -- --help", dir);
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(after.err.rfind("Too many files!\n", 0), 0u) << after.err;
  EXPECT_NE(after.err.find("usage: loamrun"), std::string::npos) << after.err;
}

}  // namespace
