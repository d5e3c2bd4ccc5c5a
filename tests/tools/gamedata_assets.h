// What a generated track names, loaded as the game loads it: images through
// the texture reader (links followed to the image they name; a still image
// must have power-of-two sides), models through the model reader, shapes
// through the shape reader. Every name that fails is kept.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "bike/shape.h"
#include "image/model_file.h"
#include "image/texture_image.h"
#include "track/track_assets.h"
#include "vfs/vfs.h"

namespace gdtest {

struct ReaderAssets {
  Vfs* vfs = nullptr;
  std::set<std::string> missing;            // "kind name" of everything that failed
  std::map<std::string, uint32_t> handles;  // every name asked for

  static bool image(Vfs& vfs, const std::string& name, int depth = 0) {
    TextureImage t;
    if (!texture_image_read(vfs, name.c_str(), t)) return false;
    if (t.kind == IMAGE_KIND_LINK) return depth < 16 && t.link != name && image(vfs, t.link, depth + 1);
    if (t.kind == IMAGE_KIND_ANIM) return true;
    auto power_of_two = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    return power_of_two(t.file_width) && power_of_two(t.file_height);
  }
  uint32_t load(const char* kind, const char* raw) {
    std::string name = raw[0] == '@' ? raw : std::string("@") + raw;
    auto it = handles.find(name);
    if (it != handles.end()) return it->second;
    bool ok;
    if (strcmp(kind, "texture") == 0) {
      ok = image(*vfs, name);
    } else if (strcmp(kind, "model") == 0) {
      ModelData model;
      ok = model_file_read(*vfs, name.c_str(), model);
    } else {
      Shape shape;
      std::string error;
      ok = shape_load(shape, *vfs, name.c_str(), error) == SHAPE_OK;
    }
    if (!ok) missing.insert(std::string(kind) + " " + name);
    return handles[name] = ok ? uint32_t(handles.size() + 1) : 0;
  }
  // The loader interface the track readers take, over this record.
  TrackAssets loader() {
    TrackAssets a;
    a.context = this;
    a.texture = [](void* c, const char* n, int) { return ((ReaderAssets*)c)->load("texture", n); };
    a.model = [](void* c, const char* n) { return ((ReaderAssets*)c)->load("model", n); };
    a.shape = [](void* c, const char* n) { return ((ReaderAssets*)c)->load("shape", n); };
    a.exists = [](void* c, const char* n) {
      VfsFile* f = vfs_open(*((ReaderAssets*)c)->vfs, n, "rb");
      vfs_close(f);
      return f != nullptr;
    };
    return a;
  }
};

}  // namespace gdtest
