// The generated game data the server tests run on, named by LR_HOME for
// the server (in-process or as a program), with a home folder inside it.
#pragma once
#include <cstdlib>
#include <string>

#include "test_util.h"

inline bool server_test_data(TempDir*& data) {
  data = new TempDir;
  if (!generated_game(LR_GAMEDATA_BIN, data->path)) return false;
  setenv("LR_HOME", data->path.c_str(), 1);
  setenv("XDG_DATA_HOME", (data->path + "/xdg").c_str(), 1);
  unsetenv("KELP_LOGFILE");
  return true;
}
