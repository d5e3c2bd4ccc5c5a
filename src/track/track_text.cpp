/*
 * Formats into a stack buffer first and only allocates when the text does not fit, appending the
 * result to the caller's string.
 */
#include "track/track_text.h"

#include <cstdio>
#include <vector>

void track_vappendf(std::string& out, const char* format, va_list args) {
  char text[2200];
  va_list copy;
  // A copy is formatted each time so the caller's va_list stays usable for the second pass.
  va_copy(copy, args);
  int n = vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (size_t(n) < sizeof text) {
    out.append(text, size_t(n));
    return;
  }
  // For a 3000-character result, vsnprintf reports 3000, so 3001 bytes hold the text and its
  // terminator.
  std::vector<char> big(size_t(n) + 1);
  va_copy(copy, args);
  vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  out.append(big.data(), size_t(n));
}

void track_appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  track_vappendf(out, format, args);
  va_end(args);
}
