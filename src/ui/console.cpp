// The console's line handling: history, scrolling, chat and the dispatch of
// command lines to the table of commands (console_commands.cpp).
#include "ui/console.h"

#include <algorithm>

#include "platform/messages.h"
#include "ui/console_commands.h"
#include "ui/message_log.h"

namespace {

bool console_chat(Console& console, ConsoleContext& c, const char* text) {
  if (!(c.clock > console.last_chat + 2)) {
    message_post("No one likes a spammer");
    return false;
  }
  console.last_chat = c.clock;
  if (!c.hooks.connected || !c.hooks.connected(c.hooks.context) || !c.hooks.send_chat) {
    message_post("Not connected to server");
    return true;
  }
  int length = int(std::min(std::char_traits<char>::length(text), size_t(CONSOLE_CHAT_MAX)));
  c.hooks.send_chat(c.hooks.context, text, length);
  return true;
}

void console_accept(Console& console) {
  console.history[0] = console.line.text;
  console.history_count = std::min(console.history_count + 1, int(CONSOLE_HISTORY));
  for (int k = console.history_count - 2; k >= 0; --k) console.history[k + 1] = console.history[k];
  console.history[0].clear();
  text_field_set(console.line, "");
  console.browse = 0;
}

// Up (+1) or down (-1) the history: the line, edited or not, replaces the
// entry it came from.
void console_browse(Console& console, int step) {
  console.history[console.browse] = console.line.text;
  console.browse = std::clamp(console.browse + step, 0, console.history_count - 1);
  text_field_set(console.line, console.history[console.browse]);
}

}  // namespace

bool console_run_line(Console& console, ConsoleContext& c, const char* text) {
  if (!text) text = "";
  if (text[0] != '/' && text[0] != '\\') return console_chat(console, c, text);
  return console_command(console, c, text + 1);
}

void console_key(Console& console, ConsoleContext& c, uint32_t code, const UiKeys& keys) {
  if (code == keys.enter || code == keys.keypad_enter) {
    std::string line = console.line.text;
    if (console_run_line(console, c, line.c_str())) console_accept(console);
  } else if (code == keys.up) {
    console_browse(console, +1);
  } else if (code == keys.down) {
    console_browse(console, -1);
  } else if (code == keys.page_up) {
    console.scroll = std::min(console.scroll + 1, int(CONSOLE_SCROLL_MAX));
  } else if (code == keys.page_down) {
    console.scroll = std::max(console.scroll - 1, 0);
  } else {
    text_field_key(console.line, code, keys);
  }
}

const char* console_view_line(const Console& console, const MessageLog& log, int l) {
  if (console.scroll > 0 && l == CONSOLE_VIEW_LINES - 1) return "^    ^    ^    ^    ^";
  // Line l shows entry (next + l - scroll - 50) mod 1000: the newest on the
  // bottom line at scroll 0.
  return message_log_entry(log, CONSOLE_VIEW_LINES - 1 - l + console.scroll);
}
