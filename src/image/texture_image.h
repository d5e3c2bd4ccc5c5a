// Texture files by name, as the texture cache reads them: the first
// whitespace-delimited token of a file decides its kind ("J7", "J6", "P3",
// "P6", "ANIM1", "LINK"; anything else is read as PNG). PNG images carry a
// comment text (their text chunks followed by the whole ".info" companion,
// "tree.png.info" for "tree.png") whose markers "[compress]",
// "[mip_max_alpha]" and "[mip_custom]" steer how they are stored.
#pragma once
#include <string>

#include "image/anim_image.h"
#include "image/image_file.h"
#include "image/mip_chain.h"

struct Vfs;
struct VfsFile;

enum ImageKind {
  IMAGE_KIND_NONE,  // the file could not be opened
  IMAGE_KIND_PNG,
  IMAGE_KIND_PPM,   // "P3" or "P6"
  IMAGE_KIND_J6,
  IMAGE_KIND_J7,
  IMAGE_KIND_ANIM,  // "ANIM1": a ".seq" animation
  IMAGE_KIND_LINK,  // "LINK": the name of another texture
};

enum { IMAGE_TOKEN_MAX = 15, IMAGE_LINK_MAX = 1023 };

// The kind a first token names.
ImageKind image_kind_of_token(const char* token);
// Opens name and reads its first token. Returns the kind (NONE when the file
// cannot be opened); for every kind but PNG *file is left open just after
// the token (the caller closes it), for PNG it is closed and null.
ImageKind image_open(Vfs& vfs, const char* name, VfsFile** file);

// The content of name + ".info", or "" when there is none.
std::string image_info_text(Vfs& vfs, const char* name);
// Whether a comment text holds a marker such as "[compress]".
bool image_text_marker(const std::string& text, const char* marker);

// Whether a file name read from a data file (a LINK target, a ".seq" PNG
// frame) may be opened: a virtual "@" name without a ".." segment, so that
// game data never reaches beyond the data folders (nor a device or a pipe).
bool image_data_name_ok(const std::string& name);

// Level 0 of a still image: PNG (text chunks and ".info" in out.text), PPM
// or J6/J7, 3 or 4 channels. False for animations, links and bad files.
bool image_read_still(Vfs& vfs, const char* name, ImageFile& out, ImageKind* kind = nullptr);
// Widens 3-channel pixels to RGBA with alpha 255 (4-channel images stay).
void image_to_rgba(ImageFile& image);
// The body of a LINK file: the rest of the file (at most 1023 bytes) with
// white space trimmed at both ends; false when nothing is left or the name
// may not be opened (image_data_name_ok).
bool image_read_link(VfsFile* f, std::string& target);

// A texture file decoded.
struct TextureImage {
  ImageKind kind = IMAGE_KIND_NONE;
  MipChain chain;        // still images: level 0 as read and every smaller level
  int file_width = 0;    // the size the file gave (before any fitting)
  int file_height = 0;
  int mip_flags = 0;     // MIP_MAX_ALPHA when the text asked for it
  std::string text;      // PNG comment text, else ""
  AnimImage anim;        // IMAGE_KIND_ANIM
  std::string link;      // IMAGE_KIND_LINK: the name it stands for
};

// Reads any texture file. A PNG with "[mip_custom]" is unpacked as a mip
// atlas ("Warning: Invalid height for custom MIP map in '%.950s'" and built
// normally when its height is not a multiple of 3). False (out.kind NONE)
// when the file cannot be opened; false with the kind set when it cannot be
// decoded.
bool texture_image_read(Vfs& vfs, const char* name, TextureImage& out);
// A tile image: J7, J6, P3/P6 or PNG, fitted by tile_image_fit (RGBA).
bool tile_image_read(Vfs& vfs, const char* name, int reduction, MipChain& out);
