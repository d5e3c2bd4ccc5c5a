// Feeds arbitrary bytes to the image readers as a texture file of a scratch
// game folder. The first byte picks a start the fuzzer would take long to
// find (a first token, the PNG signature) and the reader; what a read gives
// is then fitted as a texture and as a tile image and drawn on as a
// drawable texture, checking the chains' sizes throughout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_file.h"
#include "image/texture_fit.h"
#include "image/texture_image.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

// Drops the readers' messages, so malformed input does not flood the fuzzer's output.
static void fuzz_quiet(void*, const char*) {}

static void check_chain(const MipChain& c) {
  if (c.width < 1 || c.height < 1 || c.width > IMAGE_SIDE_MAX || c.height > IMAGE_SIDE_MAX) abort();
  if (c.data.size() != mip_chain_bytes(c.width, c.height, c.bpp)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scratch game folder is made once for each process, and every run overwrites the same f.img
  // in it.
  static std::string game;
  if (game.empty()) {
    char folder[] = "/tmp/lrfuzz-image-XXXXXX";
    if (!mkdtemp(folder)) abort();
    game = folder;
    message_set_sink(fuzz_quiet, nullptr);
  }
  if (size < 1) return 0;
  // The first byte picks both a prefix and a reader. For example, pick 25 with 11 starts gives 25
  // % 11 = 3, which prefixes "ANIM1 ", and (25 / 11) % 3 = 2, which goes to the 16-bit grey PNG
  // reader.
  static const char* const starts[] = {"", "J6 ", "J7 ", "ANIM1 ", "LINK ", "P3 ", "P6 ", "P5 ", "P2 ",
                                       "\x89PNG\r\n\x1a\n", "ANIM1 2 2 1 1 0 1 J7 "};
  const size_t kinds = sizeof starts / sizeof starts[0];
  uint8_t pick = data[0];
  std::string bytes = std::string(starts[pick % kinds], strlen(starts[pick % kinds])) +
                      std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path = game + "/f.img";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  Vfs vfs;
  vfs_set_folders(vfs, "", game);
  switch ((pick / kinds) % 3) {
    case 0: {
      TextureImage t;
      if (texture_image_read(vfs, "@f.img", t)) {
        if (t.kind == IMAGE_KIND_ANIM) {
          if (t.anim.sequence.empty() || t.anim.frames.empty() || t.anim.ticks_per_frame < 1) abort();
          for (int index : t.anim.sequence)
            if (index < 0 || size_t(index) >= t.anim.frames.size()) abort();
          for (const MipChain& frame : t.anim.frames) {
            check_chain(frame);
            if (size_t(frame.width) * size_t(frame.height) > ANIM_FRAME_MAX_PIXELS) abort();
          }
          MipChain buffer;
          mip_chain_make(buffer, t.anim.frames[0].width, t.anim.frames[0].height, t.anim.frames[0].bpp);
          // The fractions include values below zero, above one and very large ones. Each call
          // rotates the list by one, so every argument position sees every value once.
          float fractions[6] = {-0.5f, 0.25f, 0.75f, 1.5f, 1e9f, -1e9f};
          for (int k = 0; k < 6; ++k)
            anim_blit(t.anim, buffer, 0, fractions[k], fractions[(k + 1) % 6], fractions[(k + 2) % 6],
                      fractions[(k + 3) % 6], fractions[(k + 4) % 6], fractions[(k + 5) % 6]);
          check_chain(buffer);
          // A tic of 2^40 checks that even a very late tic maps to an index inside the sequence.
          if (anim_sequence_entry(t.anim, 0, int64_t(1) << 40) >= int(t.anim.sequence.size())) abort();
        } else if (t.kind == IMAGE_KIND_LINK) {
          if (!image_data_name_ok(t.link)) abort();
        } else {
          check_chain(t.chain);
          // The copy is taken before texture_fit changes the chain, so the tile fit starts from
          // the image as it was read.
          MipChain tile = t.chain;
          texture_fit(t.chain, pick & 3, "@f.img", t.mip_flags);
          check_chain(t.chain);
          // Whatever the mode taken from pick & 3, texture_fit must leave both sides a power of
          // two.
          if (!is_pow2(t.chain.width) || !is_pow2(t.chain.height)) abort();
          tile_image_fit(tile, pick & 7);
          check_chain(tile);
          // Whatever the input's bytes per pixel, the tile fit must give four bytes per pixel.
          if (tile.bpp != 4) abort();
        }
      }
      break;
    }
    case 1: {
      ImageFile image;
      VfsFile* in = vfs_open(vfs, "@f.img", "rb");
      // The size is checked only when the read succeeds, and then there must be exactly one value
      // for each pixel.
      if (pnm_read_pgm(in, image) && image.pixels.size() != size_t(image.width) * size_t(image.height)) abort();
      vfs_close(in);
      break;
    }
    default: {
      ImageGrey16 grey;
      VfsFile* in = vfs_open(vfs, "@f.img", "rb");
      if (png_read_grey16(in, grey) && grey.samples.size() != size_t(grey.width) * size_t(grey.height)) abort();
      vfs_close(in);
      break;
    }
  }
  vfs_shutdown(vfs);
  return 0;
}
