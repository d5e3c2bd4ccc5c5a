// Reading PNG, PPM and PGM images through the virtual file system.
#include "image/image_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "platform/messages.h"
#include "image/png_write.h"
#include "test_util.h"
#include "vfs/vfs.h"

using namespace std::string_literals;

namespace {

// A PNG file image made with libpng: rows of raw samples in the given form.
struct PngSpec {
  // Test cases fill these fields by position in brace lists, so the order (size, colour type,
  // depth, data, palette, tRNS alpha, grey tRNS) is part of every case; colour and depth go
  // unchecked to png_set_IHDR.
  int width = 0, height = 0, colour = 0, depth = 0;
  std::vector<uint8_t> data = {};         // rows top first, packed as libpng expects
  std::vector<png_color> palette = {};    // for palette images
  std::vector<uint8_t> trns_alpha = {};   // palette tRNS, or empty
  bool trns_grey = false;                 // a grey tRNS entry for value 0
  bool interlaced = false;
  std::string text = {};                  // one tEXt chunk, or none
};

// libpng's write callback: each chunk of output is appended to the std::string given as the io
// pointer in png_set_write_fn.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  ((std::string*)png_get_io_ptr(png))->append((const char*)data, n);
}
// Nothing to flush, as the whole file is built in memory.
void png_no_flush(png_structp) {}

std::string make_png(const PngSpec& s) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error jumps back here and aborts the test binary, so only specs that libpng accepts
  // can be passed.
  if (setjmp(png_jmpbuf(png))) abort();
  png_set_write_fn(png, &out, png_append, png_no_flush);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and tRNS are set only when given; tRNS alpha entries follow palette indexes, so {255,
  // 77} makes index 1 carry alpha 77.
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.trns_alpha.empty()) png_set_tRNS(png, info, s.trns_alpha.data(), int(s.trns_alpha.size()), nullptr);
  png_color_16 grey{};
  // grey is zero-initialised, so the grey tRNS marks sample value 0 as transparent.
  if (s.trns_grey) png_set_tRNS(png, info, nullptr, 0, &grey);
  png_text text{};
  // A writable buffer for the key, because png_text.key is a plain char*.
  std::string key = "Comment";
  if (!s.text.empty()) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key.data();
    text.text = (char*)s.text.c_str();
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  // The row stride comes from the data size, so data must hold height equal rows: 5 x 4 RGB at 8
  // bits gives 60 / 4 = 15 bytes a row.
  size_t row = s.data.size() / size_t(s.height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < s.height; ++y) rows.push_back((png_bytep)s.data.data() + row * size_t(y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Gives a PNG file image a new size in its header, with a valid checksum.
std::string with_ihdr_size(std::string png, uint32_t width, uint32_t height) {
  // Writes both sides big-endian after the 8-byte signature, 4-byte length and 4-byte IHDR type:
  // width at bytes 16-19, height at 20-23; 16384 becomes 00 00 40 00.
  for (int b = 0; b < 4; ++b) {
    png[size_t(16 + b)] = char(width >> (24 - 8 * b));
    png[size_t(20 + b)] = char(height >> (24 - 8 * b));
  }
  // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored at
  // bytes 29-32.
  uLong crc = crc32(0, (const Bytef*)png.data() + 12, 17);
  for (int b = 0; b < 4; ++b) png[size_t(29 + b)] = char(crc >> (24 - 8 * b));
  return png;
}

// Each test gets a fresh temporary folder with home and game parts, and posted_ gathers every
// message the readers post.
class ImageRead : public ::testing::Test {
 protected:
  void SetUp() override {
    vfs_set_folders(vfs_, dir_.path + "/home", dir_.path + "/game");
    // The sink is reset in TearDown so that no later code posts into this test's vector after it
    // is destroyed.
    message_set_sink([](void* c, const char* t) { ((std::vector<std::string>*)c)->push_back(t); }, &posted_);
  }
  void TearDown() override { message_set_sink(nullptr, nullptr); }
  // Writes the bytes as a game file and opens it.
  VfsFile* open_bytes(const std::string& bytes) {
    // Every call overwrites the same game file, so each read sees only the latest bytes.
    write_file(dir_.path + "/game/img", bytes);
    VfsFile* f = vfs_open(vfs_, "@img", "rb");
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Each read helper opens, reads and closes the file whatever the result.
  bool read_rgb(const std::string& bytes, ImageFile& out) {
    VfsFile* f = open_bytes(bytes);
    bool ok = png_read_rgb(f, out);
    vfs_close(f);
    return ok;
  }
  bool read_grey16(const std::string& bytes, ImageGrey16& out) {
    VfsFile* f = open_bytes(bytes);
    bool ok = png_read_grey16(f, out);
    vfs_close(f);
    return ok;
  }
  bool read_pnm(const std::string& bytes, ImageFile& out, bool grey) {
    VfsFile* f = open_bytes(bytes);
    bool ok = grey ? pnm_read_pgm(f, out) : pnm_read_ppm(f, out);
    vfs_close(f);
    return ok;
  }
  TempDir dir_;
  Vfs vfs_;
  std::vector<std::string> posted_;
};

// Every PNG form comes out as 8-bit RGB or RGBA: 16-bit samples keep their high byte (0x1234 gives
// 0x12), grey is copied to three channels, 1-bit 0x80 sets the first pixel to 255, a palette index
// picks its colour, and any tRNS adds an alpha channel.
TEST_F(ImageRead, PngFormsExpandToRgbOrRgba) {
  struct Case {
    const char* what;
    PngSpec png;
    int channels;
    std::vector<uint8_t> first_pixel;
  };
  std::vector<Case> cases = {
      {"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}}, 3, {10, 20, 30}},
      {"rgb16 cut to 8 bits", {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00}}, 3, {0x12, 0xab, 0xff}},
      {"grey8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 9}}, 3, {7, 7, 7}},
      {"grey1 expanded", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}}, 3, {255, 255, 255}},
      {"grey alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {5, 99}}, 4, {5, 5, 5, 99}},
      {"rgba", {1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}}, 4, {1, 2, 3, 4}},
      {"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 0}, {200, 100, 50}}}, 3, {200, 100, 50}},
      {"palette with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{0, 0, 0}, {200, 100, 50}}, {255, 77}}, 4,
       {200, 100, 50, 77}},
      {"grey with tRNS", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 9}, {}, {}, true}, 4, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFile image;
    ASSERT_TRUE(read_rgb(make_png(c.png), image));
    EXPECT_EQ(image.width, c.png.width);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.channels, c.channels);
    // All images are one row high, so the size is width times channels.
    ASSERT_EQ(image.pixels.size(), size_t(c.png.width * c.channels));
    // Only the first pixel is compared; for grey tRNS that pixel is value 0 and so fully
    // transparent.
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + c.channels), c.first_pixel);
  }
}

// The seven Adam7 passes must come back as the same top-first rows, and the tEXt chunk's text is
// kept in image.text.
TEST_F(ImageRead, PngInterlacedRowsAndTextChunks) {
  PngSpec s{5, 4, PNG_COLOR_TYPE_RGB, 8, {}};
  for (int j = 0; j < 5 * 4 * 3; ++j) s.data.push_back(uint8_t(j * 3));
  s.interlaced = true;
  s.text = "[compress] leafy";
  ImageFile image;
  ASSERT_TRUE(read_rgb(make_png(s), image));
  EXPECT_EQ(image.pixels, s.data);
  EXPECT_EQ(image.text, "[compress] leafy");
}

TEST_F(ImageRead, PngGrey16WidensAndConvertsColour) {
  ImageGrey16 g;
  // 16-bit grey exactly, as the terrain saver writes it.
  std::vector<uint16_t> samples = {0, 1, 65535, 0x1234, 40000, 7};
  write_file(dir_.path + "/home/g.png", "");
  VfsFile* w = vfs_open(vfs_, "@g.png", "wb");
  // Three samples a row, two rows, top first.
  ASSERT_TRUE(png_write_grey16(w, 3, 2, samples.data()));
  vfs_close(w);
  VfsFile* r = vfs_open(vfs_, "@g.png", "rb");
  ASSERT_TRUE(png_read_grey16(r, g));
  vfs_close(r);
  EXPECT_EQ(g.width, 3);
  EXPECT_EQ(g.height, 2);
  EXPECT_EQ(g.samples, samples);

  // 8-bit grey widens by 257, so 1 becomes 257 and 255 becomes 65535.
  ASSERT_TRUE(read_grey16(make_png({3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 255}}), g));
  EXPECT_EQ(g.samples, (std::vector<uint16_t>{0, 257, 65535}));
  // Colour becomes grey: white stays white, black stays black, a grey stays itself.
  ASSERT_TRUE(read_grey16(make_png({3, 1, PNG_COLOR_TYPE_RGB, 8, {255, 255, 255, 0, 0, 0, 100, 100, 100}}), g));
  EXPECT_EQ(g.samples, (std::vector<uint16_t>{65535, 0, 100 * 257}));
  // The alpha channel is dropped; only the grey value is widened.
  ASSERT_TRUE(read_grey16(make_png({1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {80, 3}}), g));
  EXPECT_EQ(g.samples, (std::vector<uint16_t>{80 * 257}));
}

TEST_F(ImageRead, DamagedPngsFail) {
  std::string good = make_png({4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 9)});
  std::string bad_crc = good;
  // Byte 30 lies in the IHDR CRC (bytes 29-32), so the stored checksum no longer matches.
  bad_crc[30] ^= 1;  // inside the IHDR chunk
  // Sides of 16384 pass the side check, but the file holds only 4 x 4 pixels of data.
  std::string big = with_ihdr_size(good, 16384, 16384);  // no data behind the claim
  std::string huge = with_ihdr_size(good, 16385, 4);    // a side past the limit
  ImageFile same;
  // Rewriting the original size reads back fine, so the later failures come from the sizes alone
  // and not from with_ihdr_size.
  ASSERT_TRUE(read_rgb(with_ihdr_size(good, 4, 4), same));  // the rewritten header itself is sound
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a png", "P6\n1 1\n255\nabc"},
      {"signature only", good.substr(0, 8)},
      {"truncated data", good.substr(0, good.size() - 30)},
      {"bad header crc", bad_crc},
      {"claims a large image", big},
      {"side past the limit", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFile image;
    ImageGrey16 g;
    // A failed read must leave the image at zero width with no pixels, and the grey reader must
    // refuse the same bytes.
    EXPECT_FALSE(read_rgb(c.bytes, image));
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(read_grey16(c.bytes, g));
  }
}

// Header comments run from '#' to the line end and any whitespace separates fields; a maximum
// below 255 is scaled (5 of 15 gives 85) and two-byte samples are big-endian (0x8000 of 65535
// gives 127).
TEST_F(ImageRead, PnmHeadersCommentsAndScaling) {
  struct Case {
    const char* what;
    std::string bytes;
    bool grey;
    int width, height;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"P6", "P6\n2 1\n255\n\x01\x02\x03\xff\x80\x00"s, false, 2, 1, {1, 2, 3, 255, 128, 0}},
      {"P6 with comments", "P6 # made by hand\n# another\n1 # w\n1\n#max\n255\n\x0a\x0b\x0c"s, false, 1, 1, {10, 11, 12}},
      {"P6 scaled maximum", "P6 1 1 15 \x0f\x05\x00"s, false, 1, 1, {255, 85, 0}},
      {"P6 two-byte samples", "P6 1 1 65535\n\xff\xff\x80\x00\x00\x10"s, false, 1, 1, {255, 127, 0}},
      {"P3 ascii", "P3\n2 1\n255\n1 2 3\n4 5 6\n"s, false, 2, 1, {1, 2, 3, 4, 5, 6}},
      {"P5", "P5\n3 1\n255\n\x00\x7f\xff"s, true, 3, 1, {0, 127, 255}},
      {"P5 samples above the maximum", "P5 2 1 100\n\x32\xc8"s, true, 2, 1, {127, 255}},
      {"P2 ascii", "P2 2 2 255 9 8 7 6"s, true, 2, 2, {9, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFile image;
    ASSERT_TRUE(read_pnm(c.bytes, image, c.grey));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.channels, c.grey ? 1 : 3);
    EXPECT_EQ(image.pixels, c.pixels);
  }
  // No valid file posts any message.
  EXPECT_TRUE(posted_.empty());
}

// Faults in the header post a dimensions message; files whose header is sound but whose data is
// short fail without one.
TEST_F(ImageRead, DamagedPnmsFail) {
  struct Case {
    const char* what;
    std::string bytes;
    bool grey;
    bool header_message;  // posts "Can't get PPM/PGM dimensions"
  } cases[] = {
      {"empty", ""s, false, true},
      {"wrong token", "P5\n1 1\n255\n\x01"s, false, true},
      {"pgm token for ppm", "P6\n1 1\n255\n\x01\x02\x03"s, true, true},
      {"missing height", "P6\n1\n"s, false, true},
      {"zero width", "P6\n0 1\n255\n"s, false, true},
      {"negative height", "P6\n1 -1\n255\n"s, false, true},
      {"side past the limit", "P6\n16385 1\n255\n"s, false, true},
      {"zero maximum", "P6\n1 1\n0\n\x01\x02\x03"s, false, true},
      {"maximum too large", "P5\n1 1\n65536\n\x01\x02"s, true, true},
      {"short data", "P6\n2 2\n255\n\x01\x02\x03"s, false, false},
      {"no data after the header", "P6\n1 1\n255"s, false, false},
      {"large claim, little data", "P6\n4096 4096\n255\nabc"s, false, false},
      {"more pixels than any map", "P6\n16384 16384\n255\nabc"s, false, true},
      {"short ascii data", "P2 2 1 255 9"s, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so each case's messages are checked alone.
    posted_.clear();
    ImageFile image;
    EXPECT_FALSE(read_pnm(c.bytes, image, c.grey));
    EXPECT_TRUE(image.pixels.empty());
    std::vector<std::string> expected;
    // The message names the reader used, PGM or PPM, not the token found in the file.
    if (c.header_message) expected.push_back(c.grey ? "Can't get PGM dimensions" : "Can't get PPM dimensions");
    EXPECT_EQ(posted_, expected);
  }
}

// An image of more pixels than the largest terrain map is refused before a
// pixel is decoded, however small its file; each reader takes a budget.
TEST_F(ImageRead, ImagesPastThePixelBudgetAreRefusedUndecoded) {
  // Whole, well-formed images of a few kilobytes each.
  for (auto size : {std::pair{4098, 4097}, std::pair{16384, 1025}, std::pair{16384, 16384}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    std::string big = png_black(size.first, size.second);
    // The files stay small, so the refusal depends on the declared size and not on file length.
    EXPECT_LT(big.size(), 200000u);
    ImageFile image;
    ImageGrey16 grey;
    EXPECT_FALSE(read_rgb(big, image));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_FALSE(read_grey16(big, grey));
    EXPECT_TRUE(grey.samples.empty());
  }

  // The budget's edge, reader by reader: 4 x 3 pixels fit 12, not 11.
  const std::string png = make_png({4, 3, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(36, 7)});
  const std::string ppm = "P6 4 3 255\n" + std::string(36, '\7');
  const std::string pgm = "P5 4 3 255\n" + std::string(12, '\7');
  const std::string j6 = j_encode(4, 3, 3, std::vector<uint8_t>(36, 7), false);
  ImageFile image;
  ImageGrey16 grey;
  using Read = std::function<bool(VfsFile*, int64_t)>;
  // The lambdas write into the shared image and grey, so the checks below see the last reader to
  // touch each.
  const std::pair<const std::string*, Read> readers[] = {
      {&png, [&](VfsFile* f, int64_t b) { return png_read_rgb(f, image, b); }},
      {&png, [&](VfsFile* f, int64_t b) { return png_read_grey16(f, grey, b); }},
      {&ppm, [&](VfsFile* f, int64_t b) { return pnm_read_ppm(f, image, b); }},
      {&pgm, [&](VfsFile* f, int64_t b) { return pnm_read_pgm(f, image, b); }},
      {&j6, [&](VfsFile* f, int64_t b) { return j_read_body(f, 3, image, b); }},
  };
  // A budget of 12 fits 4 x 3 pixels exactly; 11 is one short.
  for (int64_t budget : {12, 11}) {
    SCOPED_TRACE(budget);
    posted_.clear();
    const bool fits = budget == 12;
    for (const auto& [bytes, read] : readers) {
      VfsFile* f = open_bytes(*bytes);
      EXPECT_EQ(read(f, budget), fits);
      vfs_close(f);
    }
    // image holds the result of j_read_body, the last reader to write it, and grey that of
    // png_read_grey16.
    EXPECT_EQ(image.pixels.size(), fits ? 36u : 0u);
    EXPECT_EQ(grey.samples.size(), fits ? 12u : 0u);
    // The PNG readers post nothing when refused; the PPM, PGM and J readers each post one message,
    // in reader order.
    if (!fits)
      EXPECT_EQ(posted_, (std::vector<std::string>{"Can't get PPM dimensions", "Can't get PGM dimensions",
                                                   "Can't get J dimensions"}));
  }
}

// Files opened for writing through "@name" land in the home folder, where the raw bytes are
// checked.
TEST_F(ImageRead, PnmWritersWriteTheHeaderAndRowsAndReadBack) {
  std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> grey = {200, 0, 13};
  VfsFile* f = vfs_open(vfs_, "@out.ppm", "wb");
  ASSERT_TRUE(pnm_write_ppm(f, 2, 2, rgb.data()));
  vfs_close(f);
  f = vfs_open(vfs_, "@out.pgm", "wb");
  ASSERT_TRUE(pnm_write_pgm(f, 1, 3, grey.data()));
  vfs_close(f);
  // The binary header is the token, the sides and 255, each ended by a newline, followed by the
  // raw rows.
  EXPECT_EQ(read_file(dir_.path + "/home/out.ppm"), "P6\n2 2\n255\n" + std::string(rgb.begin(), rgb.end()));
  EXPECT_EQ(read_file(dir_.path + "/home/out.pgm"), "P5\n1 3\n255\n" + std::string(grey.begin(), grey.end()));
  ImageFile image;
  // The written PGM reads back to the same samples.
  ASSERT_TRUE(read_pnm(read_file(dir_.path + "/home/out.pgm"), image, true));
  EXPECT_EQ(image.pixels, grey);
}

}  // namespace
