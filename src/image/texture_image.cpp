// Texture files by name: the first token decides the reader.
#include "image/texture_image.h"

#include <cstring>

#include "image/texture_fit.h"
#include "platform/messages.h"
#include "vfs/vfs.h"

// The token must match exactly, case included; any other token means PNG.
ImageKind image_kind_of_token(const char* token) {
  static const struct {
    const char* token;
    ImageKind kind;
  } kinds[] = {{"J7", IMAGE_KIND_J7},     {"J6", IMAGE_KIND_J6},      {"P3", IMAGE_KIND_PPM},
               {"P6", IMAGE_KIND_PPM},    {"ANIM1", IMAGE_KIND_ANIM}, {"LINK", IMAGE_KIND_LINK}};
  for (const auto& k : kinds)
    if (strcmp(token, k.token) == 0) return k.kind;
  return IMAGE_KIND_PNG;
}

ImageKind image_open(Vfs& vfs, const char* name, VfsFile** file) {
  *file = nullptr;
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return IMAGE_KIND_NONE;
  char token[IMAGE_TOKEN_MAX + 1] = "";
  // An empty or all-white-space file counts as PNG. A first word longer than 15 characters is cut
  // to 15 and matches no listed token.
  ImageKind kind = vfs_scanf(f, "%15s", token) == 1 ? image_kind_of_token(token) : IMAGE_KIND_PNG;
  if (kind == IMAGE_KIND_PNG) {
    // The PNG readers start from the beginning, so this handle is closed rather than left after
    // the token.
    vfs_close(f);
  } else {
    *file = f;
  }
  return kind;
}

std::string image_info_text(Vfs& vfs, const char* name) {
  std::string info = std::string(name) + ".info";
  std::string text;
  VfsFile* f = vfs_open(vfs, info.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  // Appends 4096-byte blocks until a read returns 0 or less.
  for (int n; (n = vfs_read(f, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  vfs_close(f);
  return text;
}

bool image_text_marker(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

bool image_data_name_ok(const std::string& name) {
  // The name must start with '@' and have something after it.
  if (name.size() < 2 || name[0] != '@') return false;
  for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at + 1)) {
    // Only a whole ".." segment counts: after the '@' or a slash or backslash, and before the end
    // or a separator. "@a..b" passes, while "@../x" and "@x/.." fail.
    bool starts = at == 1 || name[at - 1] == '/' || name[at - 1] == '\\';
    bool ends = at + 2 == name.size() || name[at + 2] == '/' || name[at + 2] == '\\';
    if (starts && ends) return false;
  }
  return true;
}

bool image_read_link(VfsFile* f, std::string& target) {
  char buffer[IMAGE_LINK_MAX + 1];
  // Bytes past 1023 are ignored, and a failed read counts as empty.
  int n = vfs_read(f, buffer, IMAGE_LINK_MAX);
  if (n < 0) n = 0;
  target.assign(buffer, size_t(n));
  size_t a = target.find_first_not_of(" \t\r\n\f\v"), b = target.find_last_not_of(" \t\r\n\f\v");
  // All-white-space input leaves target empty, which image_data_name_ok rejects.
  target = a == std::string::npos ? std::string() : target.substr(a, b - a + 1);
  return image_data_name_ok(target);
}

bool image_read_still(Vfs& vfs, const char* name, ImageFile& out, ImageKind* kind_out) {
  out = ImageFile();
  VfsFile* f = nullptr;
  ImageKind kind = image_open(vfs, name, &f);
  if (kind_out) *kind_out = kind;
  bool ok = false;
  switch (kind) {
    case IMAGE_KIND_J6:
    case IMAGE_KIND_J7:
      // J6 and J7 bodies are read from the handle image_open left just after the token; J7 has 4
      // channels, J6 has 3.
      ok = j_read_body(f, kind == IMAGE_KIND_J7 ? 4 : 3, out);
      break;
    case IMAGE_KIND_PPM:
      // The PPM reader reads its own token: start again.
      vfs_close(f);
      f = vfs_open(vfs, name, "rb");
      ok = f && pnm_read_ppm(f, out);
      break;
    case IMAGE_KIND_PNG:
      f = vfs_open(vfs, name, "rb");
      ok = f && png_read_rgb(f, out);
      // The ".info" text follows whatever text the PNG reader put in out.text.
      if (ok) out.text += image_info_text(vfs, name);
      break;
    default:
      break;
  }
  if (f) vfs_close(f);
  // A failed read leaves out empty rather than partly filled.
  if (!ok) out = ImageFile();
  return ok;
}

void image_to_rgba(ImageFile& image) {
  if (image.channels != 3) return;
  size_t n = size_t(image.width) * size_t(image.height);
  std::vector<uint8_t> rgba(n * 4);
  for (size_t i = 0; i < n; ++i) {
    memcpy(&rgba[4 * i], &image.pixels[3 * i], 3);
    rgba[4 * i + 3] = 255;
  }
  image.pixels.swap(rgba);
  image.channels = 4;
}

bool texture_image_read(Vfs& vfs, const char* name, TextureImage& out) {
  out = TextureImage();
  VfsFile* f = nullptr;
  out.kind = image_open(vfs, name, &f);
  bool ok = false;
  // Animations and links read from the handle that image_open left after the token.
  if (out.kind == IMAGE_KIND_ANIM) {
    ok = anim_image_read(vfs, f, out.anim);
    if (ok) {
      out.file_width = out.anim.frames[0].width;
      out.file_height = out.anim.frames[0].height;
    }
  } else if (out.kind == IMAGE_KIND_LINK) {
    ok = image_read_link(f, out.link);
  } else if (out.kind != IMAGE_KIND_NONE) {
    // image_read_still opens the file itself, so a handle left open for J6, J7 or PPM is closed
    // here.
    if (f) vfs_close(f);
    f = nullptr;
    ImageFile image;
    ok = image_read_still(vfs, name, image);
    if (ok) {
      out.file_width = image.width;
      out.file_height = image.height;
      out.text.swap(image.text);
      // The flag reaches the normal build below; the custom unpack does not take it.
      if (image_text_marker(out.text, "[mip_max_alpha]")) out.mip_flags |= MIP_MAX_ALPHA;
      bool unpacked = false;
      if (image_text_marker(out.text, "[mip_custom]")) {
        unpacked = custom_mipmaps_unpack(image.pixels.data(), image.width, image.height, image.channels, out.chain);
        if (!unpacked) message_post("Warning: Invalid height for custom MIP map in '%.950s'", name);
      }
      // A failed custom unpack falls back to building the levels from level 0, after its warning.
      if (!unpacked)
        ok = mip_chain_from_pixels(out.chain, image.pixels.data(), image.width, image.height, image.channels,
                                   out.mip_flags);
    }
  }
  // Closes the handle kept for ANIM and LINK reads.
  if (f) vfs_close(f);
  return ok;
}

bool tile_image_read(Vfs& vfs, const char* name, int reduction, MipChain& out) {
  out = MipChain();
  ImageFile image;
  if (!image_read_still(vfs, name, image)) return false;
  // Levels are built without flags; tile_image_fit then resizes the chain and widens it to RGBA.
  if (!mip_chain_from_pixels(out, image.pixels.data(), image.width, image.height, image.channels, 0)) return false;
  tile_image_fit(out, reduction);
  return true;
}
