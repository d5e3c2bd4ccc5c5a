// A game-data folder of byte fixtures and the messages posted while reading them.
#pragma once
#include <gtest/gtest.h>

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
