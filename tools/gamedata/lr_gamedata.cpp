// lr-gamedata OUTDIR: writes the stand-in game-data folder.
#include <cstdio>

#include "gamedata/gd_folder.h"
#include "platform/usage.h"

static const char usage_text[] =
    "usage: lr-gamedata OUTDIR\n"
    "  Writes the game-data folder (archive, tracks, riding lines, series) into OUTDIR.\n"
    "  The same program writes the same bytes.\n"
    "  --help, -h   this text\n";

int main(int argc, char** argv) {
  if (usage_asks_help(argc, argv)) return usage_help(usage_text);
  // Help is checked first, so "-h" alongside a bad option still prints help; after that, any
  // argument starting with '-' is refused.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-') return usage_refuse("lr-gamedata", std::string("bad option '") + argv[i] + "'", usage_text);
  // Exactly one argument, OUTDIR, is accepted.
  if (argc != 2) return usage_refuse("lr-gamedata", "", usage_text);
  // gd_folder_write's result becomes exit status 0 on success and 1 otherwise.
  return gd_folder_write(argv[1]) ? 0 : 1;
}
