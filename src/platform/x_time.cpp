#include "platform/x_time.h"

#include "platform/clock.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Bool is_property_notify(Display*, XEvent* e, XPointer window) {
  return e->type == PropertyNotify && e->xproperty.window == *(::Window*)window;
}

}  // namespace

bool x_time_calibrate(XTimeMap& map, void* sdl_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl_window || !SDL_GetWindowWMInfo((SDL_Window*)sdl_window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  // A connection of our own, so that SDL's event stream is left alone.
  Display* d = XOpenDisplay(XDisplayString(info.info.x11.display));
  if (!d) return false;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  ::Window probe = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                 CWEventMask, &attributes);
  Atom atom = XInternAtom(d, "_LOAMRUN_CLOCK", False);
  // The server stamps the property change between our two readings; the
  // shortest of a few round trips brackets it best.
  int64_t best_span = INT64_MAX;
  for (int i = 0; i < 4; ++i) {
    int64_t before = clock_millis();
    XChangeProperty(d, probe, atom, XA_STRING, 8, PropModeReplace, (const unsigned char*)"", 0);
    XEvent e;
    XIfEvent(d, &e, is_property_notify, (XPointer)&probe);
    int64_t after = clock_millis();
    if (after - before < best_span) {
      best_span = after - before;
      map.offset = (before + after) / 2 - int64_t(uint32_t(e.xproperty.time));
    }
  }
  XDestroyWindow(d, probe);
  XCloseDisplay(d);
  map.known = true;
  return true;
}

int64_t x_time_to_clock(XTimeMap& map, uint32_t server_ms, int64_t now) {
  if (!map.known) return now;
  // Distance from the server's time now, as a signed 32-bit difference so
  // that a wrap of its clock changes nothing.
  uint32_t server_now = uint32_t(now - map.offset);
  int64_t t = now + int32_t(server_ms - server_now);
  if (t > now) {
    map.offset -= t - now;
    return now;
  }
  if (t < now - 60000) return now;
  return t;
}

bool x_message_time(const void* syswm_msg, uint32_t& server_ms) {
  const SDL_SysWMmsg* m = (const SDL_SysWMmsg*)syswm_msg;
  if (!m || m->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = m->msg.x11.event;
  switch (e.type) {
    case KeyPress:
    case KeyRelease: server_ms = uint32_t(e.xkey.time); return true;
    case ButtonPress:
    case ButtonRelease: server_ms = uint32_t(e.xbutton.time); return true;
    case MotionNotify: server_ms = uint32_t(e.xmotion.time); return true;
    default: return false;
  }
}
