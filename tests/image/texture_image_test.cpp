// Texture files by name: J6/J7, the first-token dispatch, ".info"
// companions and markers, LINK files, ".seq" animations and the drawing
// arithmetic of drawable textures.
#include <gtest/gtest.h>

#include "gamedata/gd_image.h"
#include "image/texture_image.h"
#include "image_fixture.h"

using namespace std::string_literals;

namespace {

// Encodes a w x h image of the given channel count, filled with fill, as PNG and returns its bytes
// as a string for put; a failed encoding only records a test failure, and the returned string is
// then whatever the buffer holds.
std::string png_bytes(int w, int h, int channels, uint8_t fill) {
  GdImage im;
  gd_image_make(im, w, h, channels, fill);
  GdBytes bytes;
  EXPECT_TRUE(gd_image_png(im, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Adds nothing to ImageFixture: the tests use its file system, put, posted and was_posted as they
// stand.
struct TextureFiles : ImageFixture {};

TEST_F(TextureFiles, JImagesUndoThePrediction) {
  // Pixels chosen so that every prediction case occurs, clamping included.
  std::vector<uint8_t> rgb = {10, 20, 30, 200, 100, 0, 250, 5, 9, 0, 255, 128, 255, 0, 1, 7, 7, 7};
  // 2 x 2 texels of four channels make 16 bytes, just as the 3 x 2 RGB image above makes 18.
  std::vector<uint8_t> rgba = {1, 2, 3, 4, 250, 250, 250, 250, 9, 8, 7, 6, 0, 0, 0, 0};
  put("a.j6", j_encode(3, 2, 3, rgb));
  // The J7 file puts a '#' comment on its first line, which the reader has to skip before the
  // encoded data.
  put("b.j7", "J7 # with a comment\n" + j_encode(2, 2, 4, rgba, false));
  ImageFile image;
  ImageKind kind;
  // The kind comes back through the pointer; comparing the pixels byte for byte checks that every
  // predicted value is undone exactly.
  ASSERT_TRUE(image_read_still(vfs, "@a.j6", image, &kind));
  EXPECT_EQ(kind, IMAGE_KIND_J6);
  EXPECT_EQ(image.channels, 3);
  EXPECT_EQ(image.pixels, rgb);
  ASSERT_TRUE(image_read_still(vfs, "@b.j7", image, &kind));
  EXPECT_EQ(kind, IMAGE_KIND_J7);
  EXPECT_EQ(image.pixels, rgba);
}

// header_message splits the cases: true where the header's numbers are refused, false where the
// header passes and the pixel data runs short, as in J6 2 x 2, which needs 12 bytes but has 9.
TEST_F(TextureFiles, DamagedJImagesFailWithoutLargeAllocations) {
  struct Case {
    const char* what;
    std::string bytes;
    bool header_message;
  } cases[] = {
      {"no size", "J6\n", true},
      {"zero width", "J6 0 4\n", true},
      {"side past the limit", "J7 16385 2\n", true},
      {"negative height", "J6 4 -1\n", true},
      {"large claim, little data", "J7 4096 4096\nabcdef"s, false},
      {"more pixels than any map", "J7 16384 16384\nabcdef"s, true},
      {"short last row", "J6 2 2\n"s + std::string(9, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so was_posted sees only this file's messages, including the absence of the
    // header message.
    posted.clear();
    put("bad.j", c.bytes);
    ImageFile image;
    EXPECT_FALSE(image_read_still(vfs, "@bad.j", image));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(was_posted("Can't get J dimensions"), c.header_message);
  }
}

// The names contradict the contents on purpose: each file's kind must follow from its first token,
// not from its extension.
TEST_F(TextureFiles, FirstTokenChoosesTheReader) {
  put("p.tex", "P3 1 1 255 9 8 7");
  put("j.tex", j_encode(1, 1, 3, {4, 5, 6}));
  put("png.ppm", png_bytes(2, 2, 3, 33));  // the name does not matter
  // The spaces and tab around the target are trimmed: the link read back below is exactly
  // "@png.ppm".
  put("link.png", "LINK   \n  @png.ppm \t\n");
  put("anim.png", "ANIM1 1 1 4 1  0  J6 1 1\n" + std::string("\x01\x02\x03", 3));
  struct Case {
    const char* name;
    ImageKind kind;
  } cases[] = {{"@p.tex", IMAGE_KIND_PPM},   {"@j.tex", IMAGE_KIND_J6},     {"@png.ppm", IMAGE_KIND_PNG},
               {"@link.png", IMAGE_KIND_LINK}, {"@anim.png", IMAGE_KIND_ANIM}, {"@missing.png", IMAGE_KIND_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureImage t;
    // The read succeeds exactly when some kind is found; a missing file gives IMAGE_KIND_NONE and
    // false.
    EXPECT_EQ(texture_image_read(vfs, c.name, t), c.kind != IMAGE_KIND_NONE);
    EXPECT_EQ(t.kind, c.kind);
  }
  TextureImage t;
  ASSERT_TRUE(texture_image_read(vfs, "@link.png", t));
  EXPECT_EQ(t.link, "@png.ppm");
  // Links name files of the game data only.
  for (const char* target : {"/etc/passwd", "@../x.png", "@a/../../x.png", "   "}) {
    put("bad-link.png", std::string("LINK ") + target);
    EXPECT_FALSE(texture_image_read(vfs, "@bad-link.png", t)) << target;
  }
  // Two dots inside a longer name component are not a parent step and pass.
  EXPECT_TRUE(image_data_name_ok("@a..b/c.png"));
  ASSERT_TRUE(texture_image_read(vfs, "@png.ppm", t));
  EXPECT_EQ(t.chain.width, 2);
  // mip_chain_bytes(2, 2, 3) counts every level down to 1 x 1, and a uniform fill of 33 keeps 33
  // in the last one.
  EXPECT_EQ(t.chain.data.size(), mip_chain_bytes(2, 2, 3));
  EXPECT_EQ(t.chain.data.back(), 33);  // the 1x1 level is built
}

TEST_F(TextureFiles, InfoCompanionTextAndMarkers) {
  // An RGBA image whose only opaque texel must survive into the 1x1 level.
  GdImage im;
  gd_image_make(im, 2, 2, 4, 0);
  // Byte 3 is the alpha of texel 0; the other three texels stay fully clear, so an average of the
  // four alphas would give 50.
  im.pixels[3] = 200;
  GdBytes bytes;
  ASSERT_TRUE(gd_image_png(im, bytes));
  put("tree.png", std::string(bytes.begin(), bytes.end()));
  // The companion is found by appending ".info" to the name; its whole text is kept, and the
  // [mip_max_alpha] marker sets mip_flags.
  put("tree.png.info", "[compress]\n[mip_max_alpha]\n");
  TextureImage t;
  ASSERT_TRUE(texture_image_read(vfs, "@tree.png", t));
  EXPECT_EQ(t.text, "[compress]\n[mip_max_alpha]\n");
  EXPECT_TRUE(image_text_marker(t.text, "[compress]"));
  EXPECT_EQ(t.mip_flags, MIP_MAX_ALPHA);
  EXPECT_EQ(t.chain.data.back(), 200);
  // A custom mip atlas whose height is not a multiple of 3 warns and is built normally.
  put("bad.png", png_bytes(4, 4, 3, 1));
  put("bad.png.info", "[mip_custom]");
  ASSERT_TRUE(texture_image_read(vfs, "@bad.png", t));
  EXPECT_TRUE(was_posted("Warning: Invalid height for custom MIP map in '@bad.png'"));
  EXPECT_EQ(t.chain.width, 4);
  EXPECT_EQ(t.chain.height, 4);
  put("atlas.png", png_bytes(4, 6, 3, 1));
  put("atlas.png.info", "[mip_custom]");
  ASSERT_TRUE(texture_image_read(vfs, "@atlas.png", t));
  // The chain keeps two thirds of the 6-row atlas as its top level, 4 rows, while file_height
  // records the 6.
  EXPECT_EQ(t.chain.height, 4);
  EXPECT_EQ(t.file_height, 6);
}

// An inline J6 frame of one colour.
std::string j6_frame(int w, int h, uint8_t r) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, 0, 0});
  return j_encode(w, h, 3, px);
}

TEST_F(TextureFiles, SequencesReadFramesAndPlay) {
  put("frame.png", png_bytes(4, 4, 3, 90));
  // Header fields as the damaged cases below use them: sequence length 4, frame count 3, ticks per
  // frame 2, loop 1; then the entries 0 1 2 1, two inline J6 frames and a PNG frame named on its
  // own padded line.
  put("loop.seq", "ANIM1\n4 3 2 1\n0 1 2 1\n" + j6_frame(4, 4, 10) + j6_frame(4, 4, 20) + "PNG\n  @frame.png  \n");
  TextureImage t;
  ASSERT_TRUE(texture_image_read(vfs, "@loop.seq", t));
  const AnimImage& a = t.anim;
  ASSERT_EQ(a.frames.size(), 3u);
  EXPECT_EQ(a.frames[2].data[0], 90);
  EXPECT_EQ(a.ticks_per_frame, 2);
  EXPECT_TRUE(a.loop);
  // Entry i = elapsed / 2, wrapped.
  EXPECT_EQ(anim_sequence_entry(a, 100, 90), 0);  // before the start
  // Elapsed 3 ticks / 2 gives entry 1.
  EXPECT_EQ(anim_sequence_entry(a, 100, 103), 1);
  EXPECT_EQ(anim_sequence_entry(a, 100, 109), 0);  // 4 entries, wrapped
  AnimImage once = a;
  once.loop = false;
  EXPECT_EQ(anim_sequence_entry(once, 0, 1000), 3);  // stays on the last
}

// Even a refused file leaves the kind set to ANIM with no frames kept, and posts the case's
// message; on failure the first posted line is printed.
TEST_F(TextureFiles, DamagedSequencesAreRefused) {
  put("frame.png", png_bytes(4, 4, 3, 90));
  put("rgba.png", png_bytes(4, 4, 4, 90));
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"zero ticks per frame", "ANIM1 1 1 0 1 0 " + j6_frame(1, 1, 1), "Bad .seq header"},
      {"empty sequence", "ANIM1 0 1 3 1 " + j6_frame(1, 1, 1), "Bad .seq header"},
      {"no frames", "ANIM1 1 0 3 1 0", "Bad .seq header"},
      {"too many frames", "ANIM1 1 100000 3 1 0", "Bad .seq header"},
      {"index past the frames", "ANIM1 2 1 3 1 0 1 " + j6_frame(1, 1, 1), "Bad .seq frame index 1"},
      {"negative index", "ANIM1 1 1 3 1 -1 " + j6_frame(1, 1, 1), "Bad .seq frame index -1"},
      {"unknown frame token", "ANIM1 1 1 3 1 0 GIF 1 1", "Error reading .seq frame 0"},
      {"ends early", "ANIM1 1 2 3 1 0 " + j6_frame(1, 1, 1), "EOF while reading .seq"},
      {"missing png frame", "ANIM1 1 1 3 1 0 PNG\n@nothing.png\n", "Can't read @nothing.png"},
      {"png frame outside the data", "ANIM1 1 1 3 1 0 PNG\n/dev/stdin\n", "Can't read /dev/stdin"},
      {"png frame climbing out", "ANIM1 1 1 3 1 0 PNG\n@../frame.png\n", "Can't read @../frame.png"},
      {"frames of two sizes", "ANIM1 1 2 3 1 0 " + j6_frame(4, 4, 1) + j6_frame(2, 2, 1),
       "Width/height mismatch reading .seq"},
      {"frames of two depths", "ANIM1 1 2 3 1 0 " + j6_frame(4, 4, 1) + "PNG\n@rgba.png\n",
       "Depth mismatch reading .seq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    posted.clear();
    put("bad.seq", c.bytes);
    TextureImage t;
    EXPECT_FALSE(texture_image_read(vfs, "@bad.seq", t));
    EXPECT_EQ(t.kind, IMAGE_KIND_ANIM);
    EXPECT_TRUE(t.anim.frames.empty());
    EXPECT_TRUE(was_posted(c.message)) << (posted.empty() ? "nothing posted" : posted[0]);
  }
}

// The frames of an animation share one pixel budget, the largest single
// image's: a frame that would pass it is refused before it is decoded, even
// when it would shrink to the size of the others.
TEST_F(TextureFiles, AnAnimationsFramesShareOnePixelBudget) {
  put("big.png", png_black(4096, 4096));
  put("fair.png", png_black(2048, 2048));
  // The sequence 0 1 plays a 256 x 256 J6 frame and then the PNG, so only the PNG's size differs
  // between the two files.
  put("big.seq", "ANIM1 2 2 3 1 0 1 " + j6_frame(256, 256, 1) + "PNG\n@big.png\n");
  put("fair.seq", "ANIM1 2 2 3 1 0 1 " + j6_frame(256, 256, 1) + "PNG\n@fair.png\n");
  TextureImage t;
  EXPECT_FALSE(texture_image_read(vfs, "@big.seq", t));
  EXPECT_TRUE(t.anim.frames.empty());
  EXPECT_TRUE(was_posted("Can't read @big.png"));
  ASSERT_TRUE(texture_image_read(vfs, "@fair.seq", t));
  EXPECT_EQ(t.anim.frames.size(), 2u);
  // The 2048 x 2048 PNG is accepted and ends up as wide as the 256-texel J6 frame before it.
  EXPECT_EQ(t.anim.frames[1].width, t.anim.frames[0].width);
}

// Expected values follow the straight-alpha over rule in 0..1 terms: out alpha = as + ad(1 - as),
// colour = (cs·as + cd·ad(1 - as)) / out alpha; for the translucent case 0.502 + 0.502·0.498 ≈
// 0.752 gives alpha 191 and red 255·0.502/0.752 ≈ 170.
TEST(DrawableTextures, CompositingWithStraightAlpha) {
  struct Case {
    const char* what;
    uint8_t src[4], dst[4], want[4];
  } cases[] = {
      {"clear source keeps the destination", {9, 9, 9, 0}, {1, 2, 3, 200}, {1, 2, 3, 200}},
      {"clear over clear copies", {9, 9, 9, 0}, {1, 2, 3, 0}, {9, 9, 9, 0}},
      {"opaque source copies", {9, 8, 7, 255}, {1, 2, 3, 100}, {9, 8, 7, 255}},
      {"onto nothing copies", {9, 8, 7, 50}, {1, 2, 3, 0}, {9, 8, 7, 50}},
      {"onto opaque blends", {255, 0, 0, 51}, {0, 0, 255, 255}, {51, 0, 204, 255}},
      {"onto translucent", {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 84, 191}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // anim_composite writes into its destination, so the case's dst is copied first.
    uint8_t d[4] = {c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
    anim_composite(c.src, d);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), std::vector<uint8_t>(c.want, c.want + 4));
  }
}

TEST(DrawableTextures, BlitRectanglesAreFractionsClippedToTheImage) {
  AnimImage a;
  MipChain frame;
  ASSERT_TRUE(mip_chain_make(frame, 4, 4, 3));
  // Only the red byte of each level-0 texel is set, giving texel (x, y) the value 4y + x + 1.
  for (size_t i = 0; i < 16; ++i) frame.data[3 * i] = uint8_t(i + 1);  // red = texel number + 1
  a.frames.push_back(frame);
  a.sequence = {0};
  MipChain buffer;
  ASSERT_TRUE(mip_chain_make(buffer, 4, 4, 3));
  // Source (0.5, 0) size 0.5 x 0.25 -> texels (2,0),(3,0); to (0.75, 0.5) -> clipped to one texel at (3,2).
  ASSERT_TRUE(anim_blit(a, buffer, 0, 0.5f, 0, 0.75f, 0.5f, 0.5f, 0.25f));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(buffer.data[3 * i], i == 11 ? 3 : 0) << i;
  // Negative destination: the cut moves the source too.
  ASSERT_TRUE(anim_blit(a, buffer, 0, 0, 0, -0.25f, 0, 0.5f, 0.25f));
  EXPECT_EQ(buffer.data[0], 2);
  EXPECT_FALSE(anim_blit(a, buffer, 1, 0, 0, 0, 0, 1, 1));  // no frame 1
  // A negative height leaves an empty rectangle; that copies nothing and still counts as success.
  EXPECT_TRUE(anim_blit(a, buffer, 0, 0, 0, 0, 0, 1e30f, -1));  // nothing to copy
}

}  // namespace
