#include "ui/screens.h"

#include <GL/gl.h>

#include <string>

#include "render/renderer.h"
#include "render/text_draw.h"
#include "ui/console.h"
#include "ui/message_log.h"

namespace {

constexpr int CONSOLE_GRID_LINES = 53;          // the console's text grid over the window's height
constexpr float CONSOLE_LEFT_LINES = 0.67f;     // its left margin, in line heights
constexpr int TITLE_GRID_LINES = 25;            // the title screen's text grid

}  // namespace

void console_draw(Renderer& r, const Console& console, const MessageLog& log, int width, int height) {
  screen_begin(r, width, height);
  float a = screen_aspect(width, height);
  screen_rect(r, -a, -1, a, 1, TextColour{0, 0, 0, 0.75f});
  float line = 2.0f / CONSOLE_GRID_LINES;
  float x = -a + CONSOLE_LEFT_LINES * line;
  for (int l = 0; l < CONSOLE_VIEW_LINES; ++l) {
    screen_text_line(CONSOLE_GRID_LINES, l, x);
    text_draw(r, TextColour{0.75f, 0.75f, 0.75f, 1}, console_view_line(console, log, l));
  }
  // The command line, always focused: a light box with dark text and a
  // grey block over the character at the cursor.
  screen_text_line(CONSOLE_GRID_LINES, CONSOLE_VIEW_LINES + 1, x);
  const Font& f = font_main(r);
  std::string shown = "> " + console.line.text;
  float width_shown = text_width(f, shown.c_str());
  screen_rect(r, -0.25f, -0.125f, width_shown + f.space + 0.25f, 1.125f, TextColour{0.9f, 0.9f, 0.9f, 0.8f});
  size_t at = size_t(console.line.cursor) + 2;
  float cx = text_width(f, shown.substr(0, at).c_str());
  float cw = at < shown.size() ? f.glyphs[(unsigned char)shown[at]].aspect : f.space;
  if (at < shown.size() && shown[at] == ' ') cw = f.space;
  screen_rect(r, cx, 0, cx + cw, 1, TextColour{0.5f, 0.5f, 0.5f, 1});
  text_draw(r, TextColour{0, 0, 0, 1}, shown.c_str());
  screen_end(r);
}

void title_screen_draw(Renderer& r, int width, int height, const char* status, const char* build_label) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  screen_begin(r, width, height);
  float a = screen_aspect(width, height);
  // 2:1, as high as the window; as wide as the window when that is wider.
  float half_w = 2, half_h = 1;
  if (a > 2) half_w = a, half_h = a / 2;
  if (texture_is_valid(r, r.hud[RENDER_HUD_TITLE]))
    screen_image(r, r.hud[RENDER_HUD_TITLE], -half_w, -half_h, half_w, half_h, 0, 0, 1, 1);
  if (status && *status) {
    screen_text_line(TITLE_GRID_LINES, 1, -a + 2.0f / TITLE_GRID_LINES);
    text_draw_shadowed(r, TextColour{1, 1, 1, 1}, status);
  }
  if (build_label) screen_build_label(r, width, height, build_label);
  screen_end(r);
}

void screen_build_label(Renderer& r, int width, int height, const char* label) {
  // 1/32 of the window's height, at the bottom right.
  float a = screen_aspect(width, height);
  float h = 2.0f / 32;
  glLoadIdentity();
  glTranslatef(0, -1 + h * 0.25f, 0);
  glScalef(h, h, 1);
  text_draw_right(r, TextColour{0.75f, 0.75f, 0.75f, 1}, a / h - 0.5f, label);
}
