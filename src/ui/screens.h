// The console and title screens as drawn: over the scene in screen units
// (render/text_draw.h), once per frame.
#pragma once

struct Renderer;
struct Console;
struct MessageLog;

// The console: the window darkened (black at 0.75), 50 log lines in 75 %
// grey on a grid of 53 lines, and the command line under them with its
// cursor.
void console_draw(Renderer& r, const Console& console, const MessageLog& log, int width, int height);
// The title screen: black, the title picture 2:1 centred as high as the
// window (as wide when the window is wider than 2:1), the status text (or
// none) in white on the first line of a 25-line grid, the build label at the
// bottom right.
void title_screen_draw(Renderer& r, int width, int height, const char* status, const char* build_label);
// The build label in 75 % grey at the bottom right, 1/32 of the window's
// height high (between screen_begin and screen_end).
void screen_build_label(Renderer& r, int width, int height, const char* label);
