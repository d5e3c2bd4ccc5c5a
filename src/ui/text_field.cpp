/*
 * Edits a TextField in place, one key at a time, keeping the cursor within the text and the text
 * within max_length.
 */
#include "ui/text_field.h"

#include <algorithm>

void text_field_key(TextField& f, uint32_t code, const UiKeys& keys) {
  int length = int(f.text.size());
  // Clamped first, as a caller may leave the cursor past the text.
  f.cursor = std::clamp(f.cursor, 0, length);
  if (code == keys.left) {
    f.cursor = std::max(f.cursor - 1, 0);
  } else if (code == keys.right) {
    f.cursor = std::min(f.cursor + 1, length);
  } else if (code == 8) {
    if (f.cursor > 0) f.text.erase(size_t(--f.cursor), 1);
  } else if (code == 127) {
    if (f.cursor < length) f.text.erase(size_t(f.cursor), 1);
  } else if (code >= 32 && code <= 255 && f.cursor < f.max_length) {
    char c = char(code);
    if (f.insert) {
      f.text.insert(size_t(f.cursor), 1, c);
      // Example: max 3, "abc", cursor 1, 'x' gives "axbc", cut to "axb", cursor 2.
      if (int(f.text.size()) > f.max_length) f.text.resize(size_t(f.max_length));
    } else if (f.cursor < length) {
      f.text[size_t(f.cursor)] = c;
    } else {
      f.text.push_back(c);
    }
    ++f.cursor;
  }
}

void text_field_set(TextField& f, const std::string& text) {
  f.text = text.substr(0, size_t(std::max(f.max_length, 0)));
  f.cursor = int(f.text.size());
}
