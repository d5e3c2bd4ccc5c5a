// Event times from the X server. The server stamps every key, button and
// pointer event with its own 32-bit millisecond clock when the event
// happens; mapped onto clock_millis, that stamp stays true however late the
// program gets round to reading the event (a key pressed while a frame is
// drawn still lands in the tic it belongs to).
#pragma once
#include <cstdint>

struct XTimeMap {
  bool known = false;  // an offset was measured
  int64_t offset = 0;  // clock_millis() minus the server's time, ms
};

// Measures the offset with property round trips to the X server the SDL
// window (an SDL_Window*) lives on. False (map left unknown) when the window
// is not on X or the server cannot be reached.
bool x_time_calibrate(XTimeMap& map, void* sdl_window);
// The clock_millis time of an event the server stamped server_ms, read at
// clock_millis() = now. Never later than now: an event that would be in the
// future moves the offset back so that it is not. Wraps of the server's
// 32-bit clock are followed; a stamp more than a minute old gives now.
int64_t x_time_to_clock(XTimeMap& map, uint32_t server_ms, int64_t now);
// The server time of a window-system message SDL passes on (an
// SDL_SysWMmsg*) for key, button and pointer events; false for any other
// message or window system.
bool x_message_time(const void* syswm_msg, uint32_t& server_ms);
