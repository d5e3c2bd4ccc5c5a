// Cuts arbitrary images into glyph cells and lays out arbitrary text with
// them: the first two bytes give the image's width and height (1..64), the
// next width x height x 4 the pixels, the rest is the text. Every quad is
// finite, comes in batches of at most 256, and the text's width is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "render/font.h"

static void check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int w = data[0] % 64 + 1, h = data[1] % 64 + 1;
  size_t bytes = size_t(w) * size_t(h) * 4;
  if (size < 2 + bytes) return 0;
  std::vector<uint8_t> rgba(data + 2, data + 2 + bytes);
  std::string text(reinterpret_cast<const char*>(data + 2 + bytes), size - 2 - bytes);
  Font font;
  font_from_image(font, w, h, rgba, font_main_characters);
  for (const Glyph& g : font.glyphs) check(std::isfinite(g.aspect) && g.aspect > 0 && g.u0 <= g.u1 && g.v0 <= g.v1);
  TextSink sink{nullptr, [](void*, const TextQuad* q, int n) {
                  check(n > 0 && n <= TEXT_BATCH_GLYPHS);
                  for (int i = 0; i < n; ++i)
                    check(std::isfinite(q[i].x0) && std::isfinite(q[i].y0) && q[i].x1 > q[i].x0 && q[i].y1 > q[i].y0 &&
                          q[i].colour.r >= 0 && q[i].colour.r <= 1);
                }};
  text_layout_shadowed(font, TextColour{0.5f, 0.5f, 0.5f, 1}, text.c_str(), 0, 0, sink);
  check(std::isfinite(text_width(font, text.c_str())));
  return 0;
}
