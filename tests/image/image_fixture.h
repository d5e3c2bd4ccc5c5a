// A game-data folder of byte fixtures and the messages posted while reading them.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "test_util.h"
#include "vfs/vfs.h"

struct ImageFixture : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  std::vector<std::string> posted;
  void SetUp() override {
    vfs_set_folders(vfs, dir.path + "/home", dir.path + "/game");
    message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  }
  void TearDown() override { message_set_sink(nullptr, nullptr); }
  // Writes a game file ("@name" reads it).
  void put(const std::string& name, const std::string& bytes) { write_file(dir.path + "/game/" + name, bytes); }
  bool was_posted(const std::string& text) const {
    for (const std::string& p : posted)
      if (p == text) return true;
    return false;
  }
};

// A J6/J7 file of the given pixels (rows top first), encoded with the prediction.
inline std::string j_encode(int width, int height, int channels, const std::vector<uint8_t>& pixels,
                            bool token = true) {
  std::string out = token ? (channels == 4 ? "J7\n" : "J6\n") : "";
  out += std::to_string(width) + " " + std::to_string(height) + "\n";
  size_t row = size_t(width) * size_t(channels);
  for (size_t j = 0; j < pixels.size(); ++j) {
    size_t y = j / row, x = j % row;
    int predicted;
    if (y == 0)
      predicted = x >= size_t(channels) ? pixels[j - size_t(channels)] : 0;
    else if (x < size_t(channels))
      predicted = pixels[j - row];
    else {
      predicted = int(pixels[j - size_t(channels)]) + pixels[j - row] - pixels[j - row - size_t(channels)];
      predicted = predicted < 0 ? 0 : (predicted > 255 ? 255 : predicted);
    }
    out.push_back(char(uint8_t(pixels[j] - predicted)));
  }
  return out;
}

// A black 1-bit grey PNG of any size: a few kilobytes however many pixels
// it declares, and a whole image to decode.
inline std::string png_black(int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) abort();
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, png_size_t n) { ((std::string*)png_get_io_ptr(p))->append((const char*)data, n); },
      [](png_structp) {});
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(width + 7) / 8, 0);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
