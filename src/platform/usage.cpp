/*
 * Answers help requests and unreadable command lines by writing usage text, with status 0 or
 * USAGE_ERROR_STATUS.
 */
#include "platform/usage.h"

#include <cstdio>
#include <cstring>

bool usage_asks_help(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // Arguments after "--" are operands, so a later "-h" there does not ask for help.
    if (strcmp(argv[i], "--") == 0) return false;
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

int usage_help(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
  return 0;
}

int usage_refuse(const char* program, const std::string& problem, const char* text) {
  if (!problem.empty()) fprintf(stderr, "%s: %s\n", program, problem.c_str());
  fputs(text, stderr);
  return USAGE_ERROR_STATUS;
}
