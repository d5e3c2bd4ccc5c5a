// The texture cache: every picture the program shows comes through it once
// per name, is fitted (image/texture_fit.h) and uploaded, and is deleted by
// a purge when a new track no longer asks for it. Callers hold handles
// (index plus generation, 0 = none), never GL names, so a purge cannot
// leave a dangling name behind; texture_is_valid tells whether a handle
// still stands for a texture. The cache also keeps CPU-side tile images
// for the terrain's software texturing, and the animated (".seq") and
// drawable textures of scenery and scripts.
#pragma once
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/anim_image.h"
#include "image/mip_chain.h"

struct Renderer;

using TextureHandle = uint32_t;  // 0 = none
using ImageHandle = uint32_t;    // a tile image; 0 = none

// Upload flags.
enum {
  TEX_REPEAT_S = 1,    // repeat across s (else clamp to the edge)
  TEX_REPEAT_T = 2,    // repeat across t
  TEX_COMPRESS = 4,    // a compressed internal format (GL 2 and later)
  TEX_NO_MIPMAPS = 8,  // level 0 only, no mipmap filtering
};

struct TextureRecord {
  bool used = false;        // the slot holds a texture
  uint16_t serial = 1;      // raised whenever the slot is emptied, so old handles stop matching
  GLuint gl_name = 0;       // the GL texture
  int generation = 0;       // texture generation at load (0: loaded at start-up, never purged)
  size_t bytes = 0;         // texture memory it accounts for
  std::string text;         // the image's comment text (PNG text chunks and ".info"), or ""
  std::string name;         // the name as requested, without a leading "!"
  int anim = -1;            // its animation in TextureCache::anims, -1 for a still texture
};

struct ImageRecord {
  bool used = false;
  uint16_t serial = 1;
  MipChain chain;           // RGBA, every level
  int generation = 0;
  size_t bytes = 0;         // w x h x 4
  std::string name;         // without a leading "!"
};

// A ".seq" texture: its frames are swapped into one GL texture.
struct AnimTexture {
  TextureHandle texture = 0;   // the record it belongs to
  GLuint gl_name = 0;
  AnimImage anim;              // sequence and frames
  int flags = 0;               // upload flags (repeat)
  int current_frame = 0;       // frame index now in the texture
  int64_t start_tick = 0;      // tick the sequence started at
  bool paused = false;         // not advanced by anim_textures_update
  MipChain buffer;             // drawing buffer of drawable textures (empty until first use)
};

// A LINK file: requests for name go to target.
struct TextureLink {
  std::string name;
  std::string target;
};

struct TextureCache {
  std::vector<TextureRecord> records;  // slots; empty slots are reused
  std::vector<ImageRecord> images;     // tile image slots
  std::vector<AnimTexture> anims;      // animations, freed with their texture
  std::vector<TextureLink> links;
  int generation = 0;                  // texture_generation: raised before each track load
  size_t memory = 0;                   // texture_memory: bytes uploaded since the last track load began
};

// Loads a texture by name (cached): a leading "!" loads it at full detail,
// otherwise the model texture reduction applies. The file's first token
// picks the reader; PNG text "[compress]" asks for compression (as the
// "texture_compress" option allows); names holding "-repeat." repeat both
// ways, "-hrepeat." across s, "-vrepeat." across t, others clamp. Returns 0
// when the file cannot be read ("Can't open texture \"%.900s\"" at verbosity
// above 0).
TextureHandle texture_load(Renderer& r, const char* name);
// Whether a handle stands for a loaded texture.
bool texture_is_valid(const Renderer& r, TextureHandle handle);
// The GL texture of a handle; 0 when the handle is 0 or no longer valid.
GLuint texture_gl_name(const Renderer& r, TextureHandle handle);
// Binds a texture to the active unit (0 unbinds), counting a change when the
// bound texture differs from the last one bound through here.
void texture_bind(Renderer& r, TextureHandle handle);
// The name it was loaded under, and its comment text ("" for invalid handles).
const char* texture_name(const Renderer& r, TextureHandle handle);
const char* texture_text(const Renderer& r, TextureHandle handle);
// The first companion map of a texture name that loads: kind "_norm" or
// "_spec" (names as scenery_companion_names forms them); specular maps are
// looked for only when programs are in use. 0 when none loads.
TextureHandle texture_load_companion(Renderer& r, const char* name, const char* kind);

// Uploads a chain (every level unless TEX_NO_MIPMAPS); counts texture memory.
GLuint texture_upload(Renderer& r, const MipChain& chain, int flags);
// Clamped both ways, every level, never compressed (generated textures).
GLuint texture_upload_clamped(Renderer& r, const MipChain& chain);
// Adds an uploaded GL texture to the cache under a name, so that it is
// purged and found like a loaded one (number plates, fonts). The cache owns it.
TextureHandle texture_adopt(Renderer& r, GLuint gl_name, const char* name, size_t bytes);
// Deletes one still texture (a generated one being replaced, such as a
// slot's number plate): its handle and copies of it stop being valid.
// Animated textures and invalid handles are left alone.
void texture_release(Renderer& r, TextureHandle handle);
// The border colour of an RGB image: the most frequent colour of its edge
// texels (corners count twice), each channel quantised to 8 steps; RGBA images
// get transparent black.
void texture_border_colour(const MipChain& chain, float out[4]);

// Tile images (CPU side, RGBA): the same "!" rule and cache rules as textures.
ImageHandle tile_image_load(Renderer& r, const char* name);
bool tile_image_is_valid(const Renderer& r, ImageHandle handle);
// The image of a handle, or none.
const MipChain* tile_image_get(const Renderer& r, ImageHandle handle);
const char* tile_image_name(const Renderer& r, ImageHandle handle);

// Animated textures: once per frame the frame due at `tick` is put into
// each running animation's texture.
void anim_textures_update(Renderer& r, int64_t tick);
// Starts an animation again at `tick` (and unpauses it); false for a texture
// that is not animated.
bool anim_texture_restart(Renderer& r, TextureHandle texture, int64_t tick);
bool anim_texture_pause(Renderer& r, TextureHandle texture);
// Drawable textures (scripts): clear the drawing buffer, copy a rectangle of
// a frame into it (fractions of the frame size, clipped to the texture),
// upload it. Each returns 1, or 0 when the texture is not animated (blit:
// or the frame does not exist; commit: or it has no buffer yet).
int drawable_texture_clear(Renderer& r, TextureHandle texture);
int drawable_texture_blit(Renderer& r, TextureHandle texture, int frame, float src_x, float src_y, float dst_x,
                          float dst_y, float width, float height);
int drawable_texture_commit(Renderer& r, TextureHandle texture);

// A track load begins: the generation rises and the memory count starts at 0.
void texture_cache_new_generation(Renderer& r);
// Deletes what the current generation did not ask for (generation 0 stays),
// or everything. "deleting tid %d (%.900s)", "deleting image %.900s",
// "deleting anim %d for tid %d" at verbosity above 0.
void texture_cache_purge(Renderer& r, bool everything);
// Number of textures and tile images held.
int texture_cache_count(const Renderer& r);
int tile_image_count(const Renderer& r);
