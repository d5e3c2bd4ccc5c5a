// Editing a line of text from key presses: the text rows of the menus and
// the console's command line.
#pragma once
#include <cstdint>
#include <string>

// The codes of the named keys the menus and the console act on; the program
// resolves them from the key names ("up", "page down", ...) at start-up.
struct UiKeys {
  uint32_t up = 0x1148, down = 0x1150, left = 0x114B, right = 0x114D;
  uint32_t enter = 0x101C, keypad_enter = 0x111C;
  uint32_t page_up = 0x1149, page_down = 0x1151;
};

// One editable text.
struct TextField {
  std::string text;     // at most max_length characters
  int max_length = 127; // characters
  int cursor = 0;       // 0..text length
  bool insert = true;   // insert (true) or overwrite (false)
};

// One key press: "left" / "right" move the cursor, backspace (8) removes the
// character before it, delete (127) the one at it; other key codes above 255
// and control characters do nothing. A printable character (32..255 except
// 127) is taken while the cursor is below the maximum length: inserted
// (the last character falling off a full text) or written over the one at
// the cursor; the cursor then moves on.
void text_field_key(TextField& field, uint32_t code, const UiKeys& keys);
// Replaces the text (cut to the maximum) and puts the cursor at its end.
void text_field_set(TextField& field, const std::string& text);
