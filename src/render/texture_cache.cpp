// The texture cache: loading by name, upload, tile images, generations and purge.
#include "render/texture_cache.h"

#include <cstring>

#include "image/texture_fit.h"
#include "image/texture_image.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/handle_slots.h"
#include "render/renderer.h"
#include "settings/global_options.h"
#include "track/scenery.h"
#include "vfs/vfs.h"

namespace {

// Links lead to links at most this deep (a longer chain is broken there).
const int LINK_DEPTH_MAX = 32;

int repeat_flags(const std::string& name) {
  if (name.find("-repeat.") != std::string::npos) return TEX_REPEAT_S | TEX_REPEAT_T;
  int flags = 0;
  if (name.find("-hrepeat.") != std::string::npos) flags |= TEX_REPEAT_S;
  if (name.find("-vrepeat.") != std::string::npos) flags |= TEX_REPEAT_T;
  return flags;
}

GLenum pixel_format(int bpp) { return bpp == 4 ? GL_RGBA : (bpp == 1 ? GL_LUMINANCE : GL_RGB); }

// Every level of a chain into the bound texture with glTexSubImage2D.
void upload_levels_sub(const MipChain& chain) {
  int levels = mip_level_count(chain.width, chain.height);
  for (int k = 0; k < levels; ++k) {
    int w, h;
    const uint8_t* p = mip_level(chain, k, &w, &h);
    glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, pixel_format(chain.bpp), GL_UNSIGNED_BYTE, p);
  }
}

int reduction_for(const Renderer& r, bool full_detail) {
  return full_detail || !r.options ? 0 : r.options->model_texture_reduction;
}

TextureHandle texture_load_depth(Renderer& r, const char* requested, int depth);

// Adds a record for an uploaded texture; 0 (texture deleted) when the table is full.
TextureHandle record_add(Renderer& r, GLuint gl_name, const std::string& name, size_t bytes, std::string text,
                         int anim) {
  TextureCache& c = r.textures;
  long slot = slot_take(c.records);
  if (slot < 0) {
    glDeleteTextures(1, &gl_name);
    return 0;
  }
  TextureRecord& rec = c.records[size_t(slot)];
  rec.used = true;
  rec.gl_name = gl_name;
  rec.generation = c.generation;
  rec.bytes = bytes;
  rec.text = std::move(text);
  rec.name = name;
  rec.anim = anim;
  return handle_make(size_t(slot), rec.serial, 0);
}

// Posts "Can't open texture" only above verbosity 0; every failed path returns 0. `depth` counts
// how many links were followed to reach this name.
TextureHandle texture_load_file(Renderer& r, const std::string& name, bool full_detail, int depth) {
  TextureCache& c = r.textures;
  TextureImage image;
  if (!texture_image_read(*r.vfs, name.c_str(), image)) {
    if (r.verbosity > 0) message_post("Can't open texture \"%.900s\"", name.c_str());
    return 0;
  }
  // Uploads add their bytes to c.memory, so the difference from here is what this texture accounts
  // for. This holds even though texture_cache_new_generation resets the total.
  size_t before = c.memory;
  int flags = repeat_flags(name);
  if (image.kind == IMAGE_KIND_LINK) {
    if (depth >= LINK_DEPTH_MAX) return 0;
    // A link that leads back to itself ends at white.
    c.links.push_back({name, "@colors/white.png"});
    // The link is kept by index, not by reference, because the recursive load below can add more
    // links and move the vector.
    size_t link = c.links.size() - 1;
    // A leading "!" is put back so the target is loaded at the same detail as the link was
    // requested.
    std::string target = (full_detail ? "!" : "") + image.link;
    TextureHandle h = texture_load_depth(r, target.c_str(), depth + 1);
    // On success the link points at the loaded record's name, so later requests skip the link
    // file. If the load fails, the white fallback stays.
    if (TextureRecord* rec = handle_find(c.records, h, 0)) c.links[link].target = rec->name;
    return h;
  }
  if (image.kind == IMAGE_KIND_ANIM) {
    AnimTexture a;
    a.anim = std::move(image.anim);
    a.flags = flags;
    a.current_frame = a.anim.sequence[0];
    a.gl_name = texture_upload(r, a.anim.frames[size_t(a.current_frame)], flags);
    c.anims.push_back(std::move(a));
    // The record's anim index is the position just pushed. If record_add fails it has already
    // deleted the GL texture, so only the animation entry has to be dropped.
    TextureHandle h = record_add(r, c.anims.back().gl_name, name, c.memory - before, "", int(c.anims.size() - 1));
    if (!h) c.anims.pop_back();
    if (h) c.anims.back().texture = h;
    return h;
  }
  if (image.kind == IMAGE_KIND_PNG) {
    bool marked = image_text_marker(image.text, "[compress]");
    int mode = r.options ? r.options->texture_compress : 0;
    // texture_compress 2 compresses every PNG, 1 only those marked "[compress]", and 0 none.
    if (mode == 2 || (mode == 1 && marked)) flags |= TEX_COMPRESS;
  }
  texture_fit(image.chain, reduction_for(r, full_detail), name.c_str(), image.mip_flags);
  GLuint gl_name = texture_upload(r, image.chain, flags);
  // The warning checks the file's own size, not the size after texture_fit.
  if (!is_pow2(image.file_width) || !is_pow2(image.file_height))
    message_post("Warning: Non power of 2 texture '%.950s'", name.c_str());
  return record_add(r, gl_name, name, c.memory - before, std::move(image.text), -1);
}

TextureHandle texture_load_depth(Renderer& r, const char* requested, int depth) {
  if (!requested || !*requested || !r.vfs) return 0;
  TextureCache& c = r.textures;
  bool full_detail = requested[0] == '!';
  std::string name = full_detail ? requested + 1 : requested;
  // Links are matched case-insensitively and only one link step is taken here. Further steps
  // happen through texture_load_file.
  for (const TextureLink& link : c.links)
    if (!link.target.empty() && strcasecmp(link.name.c_str(), name.c_str()) == 0) {
      name = link.target;
      break;
    }
  long hit = slot_by_name(c.records, name);
  if (hit >= 0) {
    TextureRecord& rec = c.records[size_t(hit)];
    // A cache hit from an older generation is restamped to the current one and its bytes counted
    // again, so memory reflects what this track uses. Generation 0 records and ones already
    // current are left alone.
    if (rec.generation != 0 && rec.generation != c.generation) {
      rec.generation = c.generation;
      c.memory += rec.bytes;
    }
    return handle_make(size_t(hit), rec.serial, 0);
  }
  return texture_load_file(r, name, full_detail, depth);
}

}  // namespace

TextureHandle texture_load(Renderer& r, const char* name) { return texture_load_depth(r, name, 0); }

bool texture_is_valid(const Renderer& r, TextureHandle handle) {
  // handle_find takes a non-const table, hence the cast; nothing is changed.
  return handle_find(const_cast<Renderer&>(r).textures.records, handle, 0) != nullptr;
}

GLuint texture_gl_name(const Renderer& r, TextureHandle handle) {
  const TextureRecord* rec = handle_find(const_cast<Renderer&>(r).textures.records, handle, 0);
  return rec ? rec->gl_name : 0;
}

void texture_bind(Renderer& r, TextureHandle handle) {
  GLuint name = texture_gl_name(r, handle);
  // The change counter compares against r.bound_texture, which every upload and purge reset to 0
  // because they bind textures themselves.
  if (name != r.bound_texture) ++r.stats.texture_changes;
  glBindTexture(GL_TEXTURE_2D, name);
  r.bound_texture = name;
}

const char* texture_name(const Renderer& r, TextureHandle handle) {
  const TextureRecord* rec = handle_find(const_cast<Renderer&>(r).textures.records, handle, 0);
  return rec ? rec->name.c_str() : "";
}

const char* texture_text(const Renderer& r, TextureHandle handle) {
  const TextureRecord* rec = handle_find(const_cast<Renderer&>(r).textures.records, handle, 0);
  return rec ? rec->text.c_str() : "";
}

TextureHandle texture_load_companion(Renderer& r, const char* name, const char* kind) {
  if (!name || !*name || !kind) return 0;
  // Companions are checked with vfs_exists first, so missing candidates are skipped quietly rather
  // than going through texture_load's "Can't open" message.
  if (strcmp(kind, "_spec") == 0 && !(r.options && r.options->use_shaders)) return 0;
  for (const std::string& candidate : scenery_companion_names(name, kind)) {
    if (!vfs_exists(*r.vfs, candidate.c_str())) continue;
    if (TextureHandle h = texture_load(r, candidate.c_str())) return h;
  }
  return 0;
}

void texture_border_colour(const MipChain& chain, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (chain.bpp != 3 || chain.width < 1 || chain.height < 1) return;
  // Each channel is quantised to 0..7, giving 8 x 8 x 8 = 512 bins. For example (255, 128, 0)
  // gives 7, 896/255 = 3 and 0, which is bin 7*64 + 3*8 + 0 = 472 and becomes the colour (1, 3/7,
  // 0).
  int counts[512] = {};
  int w = chain.width, h = chain.height;
  auto count = [&](int x, int y) {
    const uint8_t* p = chain.data.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
    ++counts[(p[0] * 7 / 255) * 64 + (p[1] * 7 / 255) * 8 + p[2] * 7 / 255];
  };
  // Rows 0 and h-1, then columns 0 and w-1, so each corner texel is counted twice. A 1-pixel-high
  // image counts its row twice.
  for (int x = 0; x < w; ++x) count(x, 0), count(x, h - 1);
  for (int y = 0; y < h; ++y) count(0, y), count(w - 1, y);
  // Ties go to the lowest bin. Alpha stays 0 for any image.
  int best = 0;
  for (int bin = 1; bin < 512; ++bin)
    if (counts[bin] > counts[best]) best = bin;
  out[0] = float(best / 64) / 7;
  out[1] = float(best / 8 % 8) / 7;
  out[2] = float(best % 8) / 7;
}

// Uploads with the wrap modes, filters and border of the flags.
static GLuint texture_upload_with(Renderer& r, const MipChain& chain, int flags, bool clamp_both) {
  // A chain too short for every level of its size uploads nothing and returns 0.
  if (chain.width < 1 || chain.height < 1 || chain.data.size() < mip_chain_bytes(chain.width, chain.height, chain.bpp))
    return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  bool repeat_s = !clamp_both && (flags & TEX_REPEAT_S), repeat_t = !clamp_both && (flags & TEX_REPEAT_T);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : GL_CLAMP);
  // Up to 16 pending GL errors are drained so that the check after the GL_CLAMP_TO_EDGE calls sees
  // only their own errors.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  if (!repeat_s) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!repeat_t) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // When edge clamping is refused, filtering falls back to nearest, so linear filtering does not
  // blend in the GL_CLAMP border. The border colour below is the edge's most frequent colour for
  // the same reason.
  bool edge_clamp = glGetError() == GL_NO_ERROR;
  bool mipmaps = !(flags & TEX_NO_MIPMAPS);
  GLint min = edge_clamp ? (mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR)
                         : (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  float border[4];
  texture_border_colour(chain, border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  // Compression needs GL version 2 or later and is never used for clamped (generated) uploads.
  bool compress = !clamp_both && (flags & TEX_COMPRESS) && r.caps.version_major >= 2;
  GLenum format = pixel_format(chain.bpp);
  GLint internal = GLint(format);
  if (compress) internal = chain.bpp == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
  int levels = mipmaps ? mip_level_count(chain.width, chain.height) : 1;
  // Without mipmaps, GL_TEXTURE_MAX_LEVEL 0 makes level 0 alone complete.
  if (!mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  for (int k = 0; k < levels; ++k) {
    int w, h;
    const uint8_t* p = mip_level(chain, k, &w, &h);
    glTexImage2D(GL_TEXTURE_2D, k, internal, w, h, 0, format, GL_UNSIGNED_BYTE, p);
    GLint compressed = 0, size = 0;
    if (compress) {
      glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_COMPRESSED_ARB, &compressed);
      if (compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    }
    // A level the driver reports as compressed counts its compressed size. Otherwise it counts w x
    // h x bpp, for example 256 x 256 x 3 = 196608 bytes for an RGB level 0.
    r.textures.memory += compressed && size > 0 ? size_t(size) : size_t(w) * size_t(h) * size_t(chain.bpp);
  }
  // The upload leaves nothing bound, and bound_texture follows, so texture_bind's change count
  // stays right.
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
  return name;
}

GLuint texture_upload(Renderer& r, const MipChain& chain, int flags) {
  return texture_upload_with(r, chain, flags, false);
}

GLuint texture_upload_clamped(Renderer& r, const MipChain& chain) { return texture_upload_with(r, chain, 0, true); }

TextureHandle texture_adopt(Renderer& r, GLuint gl_name, const char* name, size_t bytes) {
  if (!gl_name) return 0;
  return record_add(r, gl_name, name ? name : "", bytes, "", -1);
}

void texture_release(Renderer& r, TextureHandle handle) {
  TextureRecord* rec = handle_find(r.textures.records, handle, 0);
  // Animated textures are skipped because their AnimTexture still holds the same GL name.
  if (!rec || rec->anim >= 0) return;
  if (r.bound_texture == rec->gl_name) r.bound_texture = 0;
  // GL calls are made only while r.ready; the slot is freed either way.
  if (r.ready) glDeleteTextures(1, &rec->gl_name);
  slot_free(*rec);
}

// --- Tile images ---------------------------------------------------------

ImageHandle tile_image_load(Renderer& r, const char* requested) {
  if (!requested || !*requested || !r.vfs) return 0;
  TextureCache& c = r.textures;
  bool full_detail = requested[0] == '!';
  std::string name = full_detail ? requested + 1 : requested;
  // Unlike textures, tile images do not follow links.
  long hit = slot_by_name(c.images, name);
  if (hit >= 0) {
    ImageRecord& rec = c.images[size_t(hit)];
    // A cache hit only restamps the generation; tile images add nothing to c.memory.
    if (rec.generation != 0) rec.generation = c.generation;
    return handle_make(size_t(hit), rec.serial, HANDLE_KIND_IMAGE);
  }
  MipChain chain;
  if (!tile_image_read(*r.vfs, name.c_str(), reduction_for(r, full_detail), chain)) {
    if (r.verbosity > 0) message_post("Can't open texture \"%.900s\"", name.c_str());
    return 0;
  }
  long slot = slot_take(c.images);
  if (slot < 0) return 0;
  ImageRecord& rec = c.images[size_t(slot)];
  rec.used = true;
  // Only level 0 is counted in bytes, though the chain holds every level.
  rec.bytes = size_t(chain.width) * size_t(chain.height) * 4;
  rec.chain = std::move(chain);
  rec.generation = c.generation;
  rec.name = name;
  return handle_make(size_t(slot), rec.serial, HANDLE_KIND_IMAGE);
}

bool tile_image_is_valid(const Renderer& r, ImageHandle handle) { return tile_image_get(r, handle) != nullptr; }

const MipChain* tile_image_get(const Renderer& r, ImageHandle handle) {
  const ImageRecord* rec = handle_find(const_cast<Renderer&>(r).textures.images, handle, HANDLE_KIND_IMAGE);
  return rec ? &rec->chain : nullptr;
}

const char* tile_image_name(const Renderer& r, ImageHandle handle) {
  const ImageRecord* rec = handle_find(const_cast<Renderer&>(r).textures.images, handle, HANDLE_KIND_IMAGE);
  return rec ? rec->name.c_str() : "";
}

// --- Animated and drawable textures ----------------------------------------

static AnimTexture* anim_of(Renderer& r, TextureHandle handle) {
  TextureRecord* rec = handle_find(r.textures.records, handle, 0);
  // The range check guards against an index left stale in the record.
  if (!rec || rec->anim < 0 || size_t(rec->anim) >= r.textures.anims.size()) return nullptr;
  return &r.textures.anims[size_t(rec->anim)];
}

void anim_textures_update(Renderer& r, int64_t tick) {
  bool bound = false;
  for (AnimTexture& a : r.textures.anims) {
    if (a.paused) continue;
    // The frame due at `tick` is looked up through the sequence. It is uploaded only when it
    // differs from the one already in the texture.
    int frame = a.anim.sequence[size_t(anim_sequence_entry(a.anim, a.start_tick, tick))];
    if (frame == a.current_frame) continue;
    glBindTexture(GL_TEXTURE_2D, a.gl_name);
    // Sub-image uploads replace every level in place, so the GL name and size stay the same.
    upload_levels_sub(a.anim.frames[size_t(frame)]);
    a.current_frame = frame;
    bound = true;
  }
  if (bound) {
    glBindTexture(GL_TEXTURE_2D, 0);
    r.bound_texture = 0;
  }
}

bool anim_texture_restart(Renderer& r, TextureHandle texture, int64_t tick) {
  AnimTexture* a = anim_of(r, texture);
  if (!a) return false;
  a->paused = false;
  a->start_tick = tick;
  return true;
}

bool anim_texture_pause(Renderer& r, TextureHandle texture) {
  AnimTexture* a = anim_of(r, texture);
  if (!a) return false;
  a->paused = true;
  return true;
}

int drawable_texture_clear(Renderer& r, TextureHandle texture) {
  AnimTexture* a = anim_of(r, texture);
  if (!a) return 0;
  const MipChain& frame = a->anim.frames[0];
  // The buffer is made once, at frame 0's size and depth. Later clears reuse it.
  if (a->buffer.data.empty() && !mip_chain_make(a->buffer, frame.width, frame.height, frame.bpp)) return 0;
  // Only level 0 is zeroed; commit rebuilds the other levels from it.
  memset(a->buffer.data.data(), 0, size_t(frame.width) * size_t(frame.height) * size_t(frame.bpp));
  return 1;
}

int drawable_texture_blit(Renderer& r, TextureHandle texture, int frame, float src_x, float src_y, float dst_x,
                          float dst_y, float width, float height) {
  AnimTexture* a = anim_of(r, texture);
  if (!a) return 0;
  // The first blit creates and clears the buffer.
  if (a->buffer.data.empty() && !drawable_texture_clear(r, texture)) return 0;
  return anim_blit(a->anim, a->buffer, frame, src_x, src_y, dst_x, dst_y, width, height) ? 1 : 0;
}

int drawable_texture_commit(Renderer& r, TextureHandle texture) {
  AnimTexture* a = anim_of(r, texture);
  if (!a || a->buffer.data.empty()) return 0;
  // Mipmaps are rebuilt from level 0 before the upload, because blits only write level 0.
  mipmaps_build(a->buffer, 0);
  glBindTexture(GL_TEXTURE_2D, a->gl_name);
  upload_levels_sub(a->buffer);
  glBindTexture(GL_TEXTURE_2D, 0);
  r.bound_texture = 0;
  return 1;
}

// --- Generations and purge -------------------------------------------------

void texture_cache_new_generation(Renderer& r) {
  ++r.textures.generation;
  // Memory then grows again as this track's loads upload textures or restamp cached ones.
  r.textures.memory = 0;
}

void texture_cache_purge(Renderer& r, bool everything) {
  TextureCache& c = r.textures;
  // Generation 0 survives unless `everything` is set.
  auto stale = [&](int generation) { return everything || (generation != 0 && generation != c.generation); };
  for (size_t i = c.records.size(); i-- > 0;) {
    TextureRecord& rec = c.records[i];
    if (!rec.used || !stale(rec.generation)) continue;
    if (r.verbosity > 0) log_message("deleting tid %d (%.900s)\n", int(rec.gl_name), rec.name.c_str());
    // The GL texture is deleted only while r.ready; the slot is freed regardless.
    if (r.ready) glDeleteTextures(1, &rec.gl_name);
    slot_free(rec);
  }
  for (size_t i = c.images.size(); i-- > 0;) {
    ImageRecord& rec = c.images[i];
    if (!rec.used || !stale(rec.generation)) continue;
    if (r.verbosity > 0) log_message("deleting image %.900s\n", rec.name.c_str());
    slot_free(rec);
  }
  // Animations whose texture went; the survivors' records follow them.
  std::vector<AnimTexture> kept;
  for (size_t k = 0; k < c.anims.size(); ++k) {
    AnimTexture& a = c.anims[k];
    // An animation whose record was just freed is dropped. Its GL texture went with the record,
    // since both hold the same name.
    TextureRecord* rec = handle_find(c.records, a.texture, 0);
    if (!rec) {
      if (r.verbosity > 0) log_message("deleting anim %d for tid %d\n", int(k), int(a.gl_name));
      continue;
    }
    // Survivors are packed in order, so each record's anim index is rewritten to its new position.
    rec->anim = int(kept.size());
    kept.push_back(std::move(a));
  }
  c.anims.swap(kept);
  r.bound_texture = 0;
  // The emptied slots stay, with their serials, so no old handle can
  // match a texture loaded later.
  if (everything) c.links.clear();
}

int texture_cache_count(const Renderer& r) { return slot_count(r.textures.records); }

int tile_image_count(const Renderer& r) { return slot_count(r.textures.images); }
