// Drawing on the screen after the scene: the screen's units, boxes,
// pictures and text. Screen units put the window's vertical half-extent at
// 1: y runs from -1 (bottom) to 1 (top) and x from -aspect to aspect, so
// that sizes follow the window's height as they would at depth -1 of the
// 3-D projection. Text is one line high at scale 1 with its baseline row
// at the origin of the current model-view matrix; callers translate and
// scale.
#pragma once
#include "render/font.h"
#include "render/texture_cache.h"

struct Renderer;

// Cuts the font images read at start-up into glyph cells, uploads the main
// font (clamped, every mip level) and frees its image; the number fonts
// keep theirs for the plate printer.
void fonts_prepare(Renderer& r);
// The main font.
const Font& font_main(const Renderer& r);

// Screen units for a drawable of width x height pixels: projection and an
// identity model-view, blending on, depth test, culling, lighting and fog
// off, fixed-function drawing. screen_end puts depth test and culling back.
void screen_begin(Renderer& r, int width, int height);
void screen_end(Renderer& r);
// Half the width of the screen in screen units (the aspect ratio).
float screen_aspect(int width, int height);

// Drawing is kept inside a box of the screen (screen units) until
// screen_clip_off.
void screen_clip(int width, int height, float x0, float y0, float x1, float y1);
void screen_clip_off();

// An untextured box, and a picture (v0 at the top edge y1, v1 at the bottom y0).
void screen_rect(Renderer& r, float x0, float y0, float x1, float y1, TextColour colour);
void screen_image(Renderer& r, TextureHandle texture, float x0, float y0, float x1, float y1, float u0, float v0,
                  float u1, float v1, TextColour colour = TextColour{});

// Text at the model-view origin. Nothing is drawn for an empty or all-blank
// text or without the main font's texture.
void text_draw(Renderer& r, TextColour colour, const char* text);
// A shadow pass in black at half the alpha, offset by (1/16, -1/16), first.
void text_draw_shadowed(Renderer& r, TextColour colour, const char* text);
// Light grey (0.75) with its shadow.
void text_draw_grey(Renderer& r, const char* text);
// Centred between x0 and x1 (optionally shadowed), and with its right edge at x (shadowed).
void text_draw_centred(Renderer& r, TextColour colour, float x0, float x1, const char* text, bool shadowed);
void text_draw_right(Renderer& r, TextColour colour, float x, const char* text);

// A grid of `lines` text lines over the window's height: line 0 at the top.
// Puts the model-view at the start of line `line` (x in screen units) with
// one line's scale.
void screen_text_line(int lines, int line, float x);
