// The console's commands: one table of {name, match rule, handler} rows,
// tried in order; the first row whose rule passes runs.
#pragma once

struct Console;
struct ConsoleContext;

// How a row's name is matched against the command text (the line after its
// "/" or "\").
enum ConsoleMatch {
  CONSOLE_EXACT,   // the whole text is the name
  CONSOLE_PREFIX,  // the text begins with the name; the argument follows at once ("pipe5 1")
  CONSOLE_WORD,    // after leading blanks the name, then a blank or the end
};

struct ConsoleCommand {
  const char* name;
  ConsoleMatch match;
  // args: the text after the name. Returns whether the line is accepted.
  bool (*run)(Console& console, ConsoleContext& context, const char* args);
};

// The rows in the order they are tried; count in *count.
const ConsoleCommand* console_commands(int* count);
// The row a command text runs, or null (no rule passes); *args gets the
// text after the name.
const ConsoleCommand* console_command_find(const char* text, const char** args);
// Runs a command text; false (nothing shown) when no row takes it, else the
// row's verdict.
bool console_command(Console& console, ConsoleContext& context, const char* text);
