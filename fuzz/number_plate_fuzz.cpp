// Cuts arbitrary RGBA pictures into glyph cells and prints a number plate
// with them, as the bike set-up does with the number fonts it read: the
// first bytes give the two fonts' sizes and the number, the rest are their
// pixels. Checks that the plate keeps its size and its clear edge.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_file.h"
#include "image/number_plate.h"

static ImageFile fuzz_font(const uint8_t*& data, size_t& size, int width, int height) {
  ImageFile im;
  im.width = width, im.height = height, im.channels = 4;
  im.pixels.assign(size_t(width) * size_t(height) * 4, 0);
  size_t n = std::min(size, im.pixels.size());
  memcpy(im.pixels.data(), data, n);
  data += n, size -= n;
  return im;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int w0 = 1 + data[0] % 64, h0 = 1 + data[1] % 32, w1 = 1 + data[2] % 64, h1 = 1 + data[3] % 32;
  int side = 1 + data[4] % 40;
  std::string number(reinterpret_cast<const char*>(data + 5), 7);
  number.resize(strnlen(number.c_str(), 7));
  data += 12, size -= 12;
  ImageFile plain = fuzz_font(data, size, w0, h0), condensed = fuzz_font(data, size, w1, h1);
  GlyphGrid a, b;
  glyph_grid_cut(a, plain, "0123456789");
  glyph_grid_cut(b, condensed, "0123456789");
  const uint8_t background[3] = {200, 20, 20}, foreground[3] = {255, 255, 255};
  MipChain plate;
  if (!number_plate_image(plate, number.c_str(), side, side, background, foreground, a, b)) abort();
  if (plate.width != side || plate.height != side || plate.data.size() != mip_chain_bytes(side, side, 4)) abort();
  const uint8_t* p = mip_level(plate, 0);
  for (int x = 0; x < side; ++x)
    if (p[size_t(x) * 4 + 3] != 0) abort();
  return 0;
}
