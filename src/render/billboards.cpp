// Billboard keys, sorting, grouping and drawing.
#include "render/billboards.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/renderer.h"
#include "track/scenery.h"

// Depth along the camera's z axis, in 1/1024 steps, offset by BILLBOARD_CAMERA_KEY. Points in
// front of the camera have negative depth and keys below the camera key, so the ascending sort
// puts the farthest first. A particle's lift raises its key so it sorts nearer. Example: depth -2
// with no lift gives BILLBOARD_CAMERA_KEY - 2048.
uint32_t billboard_key(const float p[3], const float camera[3], const float z[3], float particle_lift) {
  double d = double(p[0] - camera[0]) * z[0] + double(p[1] - camera[1]) * z[1] + double(p[2] - camera[2]) * z[2];
  double k = std::floor(1024.0 * (d + double(particle_lift))) + double(BILLBOARD_CAMERA_KEY);
  if (!(k >= 0)) return 0;  // far in front, or not a number: the back of the order
  // Keys past the 32-bit range clamp to the top.
  if (k >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(k);
}

// A stable least-significant-byte radix sort in four 8-bit passes; equal keys keep their input
// order.
void billboard_radix_sort(std::vector<BillboardEntry>& entries, std::vector<BillboardEntry>& scratch) {
  scratch.resize(entries.size());
  for (int pass = 0; pass < 4; ++pass) {
    int shift = 8 * pass;
    size_t count[257] = {};
    // Counts go one bucket up, so after the running sum count[b] is the first output place of byte
    // b.
    for (const BillboardEntry& e : entries) ++count[((e.key >> shift) & 255) + 1];
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (const BillboardEntry& e : entries) scratch[count[(e.key >> shift) & 255]++] = e;
    // Four swaps, an even number, leave the sorted result in entries.
    entries.swap(scratch);
  }
}

// Pulls the next entry with the same texture, within lookahead places, forward to sit right after
// t, so fewer texture changes split the batch. Only the first match is tried.
void billboard_group(std::vector<BillboardEntry>& entries, int lookahead, const std::vector<uint32_t>& texture,
                     const std::vector<float>& centre, const std::vector<float>& half) {
  if (lookahead <= 1) return;
  size_t n = entries.size();
  for (size_t t = 0; t + 1 < n; ++t) {
    uint32_t want = texture[entries[t].index];
    size_t last = std::min(n - 1, t + size_t(lookahead) - 1);
    for (size_t j = t + 1; j <= last; ++j) {
      if (texture[entries[j].index] != want) continue;
      if (j == t + 1) break;
      uint32_t b = entries[j].index;
      bool overlaps = false;
      for (size_t p = t + 1; p < j && !overlaps; ++p) {
        uint32_t o = entries[p].index;
        // A skipped entry whose horizontal span overlaps the one being moved must stay in
        // back-to-front order with it, so any overlap cancels the move.
        overlaps = std::fabs(centre[b] - centre[o]) < half[b] + half[o];
      }
      // Example with lookahead 4: textures A B B A, with the last A clear of both Bs, become A A B
      // B.
      if (!overlaps) std::rotate(entries.begin() + long(t) + 1, entries.begin() + long(j), entries.begin() + long(j) + 1);
      break;
    }
  }
}

int billboards_draw(Renderer& r, BillboardDraw& d, std::vector<Billboard>& billboards, int particles,
                    const float camera[3], const float rotation[9], int lookahead) {
  // The camera's z axis in world coordinates is the third column of rotation.
  const float z[3] = {rotation[2], rotation[5], rotation[8]};
  // Horizontal view direction and the right vector across it.
  float fx = -z[0], fz = -z[2], len = std::sqrt(fx * fx + fz * fz);
  if (len < 1e-6f) {  // looking straight up or down: the camera's x axis
    fx = -rotation[6];
    fz = rotation[0];
    len = std::sqrt(fx * fx + fz * fz);
    // If that also vanishes, forward is fixed along x.
    if (len < 1e-6f) fx = 1, fz = 0, len = 1;
  }
  fx /= len;
  fz /= len;
  // The right vector is forward turned a quarter turn in the horizontal plane; quads span it, so
  // they stand upright and face the camera's heading.
  float rx = -fz, rz = fx;
  size_t n = billboards.size();
  // These arrays are indexed by billboard, not by entry, so grouping reads them through
  // entries[].index.
  d.texture.assign(n, 0);
  d.centre.assign(n, 0);
  d.half.assign(n, 0);
  d.entries.clear();
  for (size_t i = 0; i < n; ++i) {
    Billboard& b = billboards[i];
    const float p[3] = {b.x, b.y, b.z};
    // The first particles billboards are particles and get a lift of size * aspect.
    float lift = int(i) < particles ? b.size * b.aspect : 0;
    uint32_t key = billboard_key(p, camera, z, lift);
    // depth_key is stored for every billboard, drawn or not; it is negative in front of the
    // camera.
    b.depth_key = int32_t(int64_t(key) - int64_t(BILLBOARD_CAMERA_KEY));
    // Skipped: no texture, zero alpha, or at or behind the camera plane.
    if (!b.texture || b.a == 0 || key >= BILLBOARD_CAMERA_KEY) continue;
    GLuint name = texture_gl_name(r, b.texture);
    if (!name) continue;
    d.texture[i] = name;
    // centre is the horizontal offset across the view and half is the half-width, both used by the
    // overlap test.
    d.centre[i] = (b.x - camera[0]) * rx + (b.z - camera[2]) * rz;
    d.half[i] = 0.5f * b.size * b.aspect;
    d.entries.push_back({key, uint32_t(i)});
  }
  billboard_radix_sort(d.entries, d.scratch);
  billboard_group(d.entries, lookahead, d.texture, d.centre, d.half);
  // With nothing to draw, no GL state is touched.
  if (d.entries.empty()) return 0;

  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Depth writes are off so overlapping translucent quads do not hide one another.
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Per vertex: x y z s t, and its colour bytes beside.
  const int stride = 5;
  auto flush = [&]() {
    if (d.vertices.empty()) return;
    glVertexPointer(3, GL_FLOAT, stride * sizeof(float), d.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, stride * sizeof(float), d.vertices.data() + 3);
    // Colours are a packed RGBA byte array beside the vertices, one per vertex.
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, d.colours.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(d.vertices.size() / stride));
    d.vertices.clear();
    d.colours.clear();
  };
  GLuint bound = 0;
  d.vertices.clear();
  d.colours.clear();
  for (const BillboardEntry& e : d.entries) {
    const Billboard& b = billboards[e.index];
    GLuint name = d.texture[e.index];
    // A texture change first draws the waiting batch with the old texture.
    if (name != bound) {
      flush();
      glBindTexture(GL_TEXTURE_2D, name);
      ++r.stats.texture_changes;
      bound = name;
    }
    // Each quad stands on its base point, with width size*aspect and height size; t is 1 at the
    // bottom and 0 at the top.
    float w = 0.5f * b.size * b.aspect, h = b.size;
    const float corners[4][5] = {{b.x - rx * w, b.y, b.z - rz * w, 0, 1},
                                 {b.x + rx * w, b.y, b.z + rz * w, 1, 1},
                                 {b.x + rx * w, b.y + h, b.z + rz * w, 1, 0},
                                 {b.x - rx * w, b.y + h, b.z - rz * w, 0, 0}};
    for (const auto& c : corners) {
      d.vertices.insert(d.vertices.end(), {c[0], c[1], c[2], c[3], c[4]});
      d.colours.insert(d.colours.end(), {b.r, b.g, b.b, b.a});
    }
  }
  flush();
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The renderer's record of the bound texture is reset to match the unbind.
  r.bound_texture = 0;
  // Sets the current colour back to opaque white for later drawing.
  glColor4f(1, 1, 1, 1);
  int drawn = int(d.entries.size());
  r.stats.billboards += drawn;
  return drawn;
}
