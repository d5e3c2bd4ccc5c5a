/*
 * Draws 2-D overlays: fonts built from loaded images, filled and textured rectangles, and text
 * handed to text_layout in batches of quads. screen_begin sets an orthographic frame whose y spans
 * -1..1 and x spans plus or minus the aspect ratio, with depth, culling, lighting and fog off and
 * alpha blending on. The drawing calls work in that frame, and screen_end turns depth testing and
 * culling back on. Text is drawn in model-view units after screen_text_line or the caller has
 * placed a line, with the centred and right-aligned forms shifting it by a translation.
 */
#include "render/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/mip_chain.h"
#include "render/renderer.h"
#include "settings/global_options.h"

void fonts_prepare(Renderer& r) {
  static const char* const characters[RENDER_FONTS] = {font_main_characters, font_digit_characters,
                                                       font_digit_characters};
  static const char* const names[RENDER_FONTS] = {"@font.png", "@numbers.png", "@numbers-condensed.png"};
  // Each font is reset first. A font whose image lacks four channels, or that fails to build,
  // stays empty.
  for (int i = 0; i < RENDER_FONTS; ++i) {
    Font& f = r.font[i];
    f = Font();
    const ImageFile& image = r.fonts[i];
    if (image.channels != 4 || !font_from_image(f, image.width, image.height, image.pixels, characters[i])) continue;
    // Only the main font is uploaded and has its pixels and source image dropped. The digit fonts
    // keep both.
    if (i != RENDER_FONT_MAIN) continue;
    MipChain chain;
    if (mip_chain_from_pixels(chain, f.rgba.data(), f.width, f.height, 4, 0)) {
      GLuint name = texture_upload_clamped(r, chain);
      if (name) f.texture = texture_adopt(r, name, names[i], chain.data.size());
    }
    // Uploaded: the main font's pixels are no longer needed.
    f.rgba = std::vector<uint8_t>();
    r.fonts[i] = ImageFile();
  }
}

const Font& font_main(const Renderer& r) { return r.font[RENDER_FONT_MAIN]; }

// A height of zero or less gives an aspect of 1.
float screen_aspect(int width, int height) { return height > 0 ? float(width) / float(height) : 1.0f; }

void screen_begin(Renderer& r, int width, int height) {
  float a = screen_aspect(width, height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A 1600 x 900 screen spans x from about -1.78 to 1.78.
  glOrtho(-a, a, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  shader_select(r, SHADER_NONE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void screen_end(Renderer& r) {
  texture_bind(r, 0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

void screen_clip(int width, int height, float x0, float y0, float x1, float y1) {
  float a = screen_aspect(width, height);
  // Screen units map to pixels, with -a at pixel 0 and a at width. For 800 x 600, a is about 1.33
  // and x = 0 lands on pixel 400. Reversed bounds give a zero-sized box.
  auto px = [&](float x) { return int(std::lround((x + a) / (2 * a) * float(width))); };
  auto py = [&](float y) { return int(std::lround((y + 1) / 2 * float(height))); };
  glEnable(GL_SCISSOR_TEST);
  glScissor(px(x0), py(y0), std::max(0, px(x1) - px(x0)), std::max(0, py(y1) - py(y0)));
}

void screen_clip_off() { glDisable(GL_SCISSOR_TEST); }

void screen_rect(Renderer& r, float x0, float y0, float x1, float y1, TextColour c) {
  texture_bind(r, 0);
  glDisable(GL_TEXTURE_2D);
  glColor4f(c.r, c.g, c.b, c.a);
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

void screen_image(Renderer& r, TextureHandle texture, float x0, float y0, float x1, float y1, float u0, float v0,
                  float u1, float v1, TextColour c) {
  if (texture_is_valid(r, texture)) {
    glEnable(GL_TEXTURE_2D);
    texture_bind(r, texture);
  } else {
    // A missing picture leaves its place untextured.
    texture_bind(r, 0);
    glDisable(GL_TEXTURE_2D);
  }
  glColor4f(c.r, c.g, c.b, c.a);
  glBegin(GL_QUADS);
  // v1 goes with the bottom edge y0 and v0 with the top, so the texture's v0 row is drawn at the
  // top.
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

namespace {

// One batch of quads: vertex arrays, or begin/end when they are switched off.
struct TextBatchDraw {
  // When false, quads go through begin/end.
  bool arrays = true;
};

void text_batch(void* context, const TextQuad* q, int n) {
  const TextBatchDraw& d = *static_cast<const TextBatchDraw*>(context);
  if (!d.arrays) {
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
      glColor4f(q[i].colour.r, q[i].colour.g, q[i].colour.b, q[i].colour.a);
      glTexCoord2f(q[i].u0, q[i].v1);
      glVertex2f(q[i].x0, q[i].y0);
      glTexCoord2f(q[i].u1, q[i].v1);
      glVertex2f(q[i].x1, q[i].y0);
      glTexCoord2f(q[i].u1, q[i].v0);
      glVertex2f(q[i].x1, q[i].y1);
      glTexCoord2f(q[i].u0, q[i].v0);
      glVertex2f(q[i].x0, q[i].y1);
    }
    glEnd();
    return;
  }
  // The arrays are static and reused on every call. They hold TEXT_BATCH_GLYPHS quads, so n must
  // not exceed that.
  static float xy[TEXT_BATCH_GLYPHS * 8], uv[TEXT_BATCH_GLYPHS * 8], rgba[TEXT_BATCH_GLYPHS * 16];
  for (int i = 0; i < n; ++i) {
    const TextQuad& t = q[i];
    float p[8] = {t.x0, t.y0, t.x1, t.y0, t.x1, t.y1, t.x0, t.y1};
    float s[8] = {t.u0, t.v1, t.u1, t.v1, t.u1, t.v0, t.u0, t.v0};
    memcpy(xy + i * 8, p, sizeof p);
    memcpy(uv + i * 8, s, sizeof s);
    // The quad's colour is repeated for each of its four vertices.
    for (int k = 0; k < 4; ++k) {
      float* c = rgba + i * 16 + k * 4;
      c[0] = t.colour.r, c[1] = t.colour.g, c[2] = t.colour.b, c[3] = t.colour.a;
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, xy);
  glTexCoordPointer(2, GL_FLOAT, 0, uv);
  glColorPointer(4, GL_FLOAT, 0, rgba);
  glDrawArrays(GL_QUADS, 0, n * 4);
  // The client states are switched off again, so later drawing does not read these arrays.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

bool all_blank(const char* text) {
  for (const char* s = text; *s; ++s)
    if (!(*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) return false;
  return true;
}

// Sets up the font's texture; false when there is nothing to draw.
bool text_begin(Renderer& r, const char* text) {
  const Font& f = font_main(r);
  // Null or whitespace-only text, or a main font without a texture, draws nothing.
  if (!text || all_blank(text) || !texture_is_valid(r, f.texture)) return false;
  glEnable(GL_TEXTURE_2D);
  texture_bind(r, f.texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return true;
}

void text_pass(Renderer& r, TextColour colour, const char* text, float x, float y, bool shadow) {
  // Vertex arrays are used unless the options turn them off. Without options they are on.
  TextBatchDraw d{!(r.options && r.options->no_vertex_arrays)};
  text_layout(font_main(r), colour, text, x, y, shadow, TextSink{&d, text_batch});
}

}  // namespace

void text_draw(Renderer& r, TextColour colour, const char* text) {
  if (!text_begin(r, text)) return;
  text_pass(r, colour, text, 0, 0, false);
  glDisable(GL_TEXTURE_2D);
}

void text_draw_shadowed(Renderer& r, TextColour colour, const char* text) {
  if (!text_begin(r, text)) return;
  // The shadow goes first, in black at half the text's alpha and shifted 1/16 right and down, so
  // the text covers it.
  text_pass(r, TextColour{0, 0, 0, colour.a * 0.5f}, text, 1.0f / 16, -1.0f / 16, true);
  text_pass(r, colour, text, 0, 0, false);
  glDisable(GL_TEXTURE_2D);
}

void text_draw_grey(Renderer& r, const char* text) { text_draw_shadowed(r, TextColour{0.75f, 0.75f, 0.75f, 1}, text); }

void text_draw_centred(Renderer& r, TextColour colour, float x0, float x1, const char* text, bool shadowed) {
  // The push and pop keep the caller's model-view matrix. The translation comes from
  // text_centred_x for the span x0..x1.
  glPushMatrix();
  glTranslatef(text_centred_x(font_main(r), text, x0, x1), 0, 0);
  if (shadowed)
    text_draw_shadowed(r, colour, text);
  else
    text_draw(r, colour, text);
  glPopMatrix();
}

void text_draw_right(Renderer& r, TextColour colour, float x, const char* text) {
  glPushMatrix();
  glTranslatef(text_right_x(font_main(r), text, x), 0, 0);
  text_draw_shadowed(r, colour, text);
  glPopMatrix();
}

void screen_text_line(int lines, int line, float x) {
  float h = 2.0f / float(lines > 0 ? lines : 1);
  // The model-view is replaced, not added to, so any earlier translation is lost.
  glLoadIdentity();
  glTranslatef(x, 1 - float(line + 1) * h, 0);
  glScalef(h, h, 1);
}
