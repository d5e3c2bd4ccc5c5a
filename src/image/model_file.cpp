// Reading and preparing ".jm" models; skinning and environment coordinates
// for drawing without shader programs; the POV-Ray export.
#include "image/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/messages.h"
#include "vfs/vfs.h"

namespace {

bool finite_all(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Keeps a positive weight in the slot holding the smallest weight so far
// (ties go to the lower slot); true when that slot was already in use.
bool weight_keep(float* w, int32_t* b, float weight, int bone) {
  // Empty slots hold 0, so they fill first, lowest slot first. Once all four hold weights, the
  // smallest is overwritten: with 0.5, 0.2, 0.3, 0.4, adding 0.6 puts it in slot 1 and reports a
  // displacement.
  int smallest = 0;
  for (int s = 1; s < MODEL_INFLUENCES; ++s)
    if (w[s] < w[smallest]) smallest = s;
  bool displaced = w[smallest] > 0;
  w[smallest] = weight;
  b[smallest] = bone;
  return displaced;
}

void weights_normalise(float* w) {
  // Scaled by the largest first, so that huge weights cannot sum to infinity.
  float top = 0;
  for (int s = 0; s < MODEL_INFLUENCES; ++s) top = std::max(top, w[s]);
  float sum = 0;
  // Example 2, 6, 0, 0: dividing by 6 gives 0.33, 1, 0, 0, whose sum is 1.33, so the result is
  // 0.25, 0.75, 0, 0.
  for (int s = 0; s < MODEL_INFLUENCES; ++s) sum += top > 0 ? (w[s] /= top) : 0;
  // With no positive weight, each slot becomes 0.25, and all four slots name bone 0.
  for (int s = 0; s < MODEL_INFLUENCES; ++s) w[s] = sum > 0 ? w[s] / sum : 0.25f;
}

// One mesh after its header values; false on a read error or bad counts.
bool read_mesh(VfsFile* f, const char* name, int bones, bool plain, MeshData& m) {
  int vertices = 0, triangles = 0;
  if (plain) {
    if (vfs_scanf(f, "%d %d", &vertices, &triangles) != 2) return false;
  } else {
    float head[5];
    if (vfs_scanf(f, "%f %f %f %f %f %d %d", &head[0], &head[1], &head[2], &head[3], &head[4], &vertices,
                  &triangles) != 7)
      return false;
    // colour[3] takes the second header value only when shininess is negative; otherwise it is 1.
    m.shininess = head[0];
    m.colour[0] = head[2], m.colour[1] = head[3], m.colour[2] = head[4];
    m.colour[3] = head[0] < 0 ? head[1] : 1;
  }
  // Counts are checked against the limits before any vertex is read, and negative counts fail too.
  if (vertices < 0 || vertices > MODEL_VERTICES_MAX || triangles < 0 || triangles > MODEL_TRIANGLES_MAX) return false;
  m.bone_count = bones;
  // The arrays grow as the file is read: a header that claims more than
  // the file holds fails at its end without the claimed size allocated.
  bool warned = false;
  // Each vertex is position, normal, u, v; v is stored as 1 - v.
  for (int v = 0; v < vertices; ++v) {
    float x[8];
    if (vfs_scanf(f, "%f %f %f %f %f %f %f %f", &x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7]) != 8)
      return false;
    m.positions.insert(m.positions.end(), x, x + 3);
    m.normals.insert(m.normals.end(), x + 3, x + 6);
    m.texcoords.push_back(x[6]);
    m.texcoords.push_back(1 - x[7]);
    if (bones > 0) {
      float w[MODEL_INFLUENCES] = {0, 0, 0, 0};
      int32_t b[MODEL_INFLUENCES] = {0, 0, 0, 0};
      // One weight per bone follows every vertex. Zero, negative, NaN and infinite weights are
      // skipped, so only positive ones compete for the four slots. The warning is posted at most
      // once per mesh.
      for (int j = 0; j < bones; ++j) {
        float weight = 0;
        if (vfs_scanf(f, "%f", &weight) != 1) return false;
        if (!(weight > 0) || !std::isfinite(weight)) continue;
        if (weight_keep(w, b, weight, j) && !warned) {
          message_post("Warning: vertex with more than 4 bone influences in '%.900s'", name);
          warned = true;
        }
      }
      weights_normalise(w);
      m.weights.insert(m.weights.end(), w, w + MODEL_INFLUENCES);
      m.bones.insert(m.bones.end(), b, b + MODEL_INFLUENCES);
    }
  }
  for (int t = 0; t < triangles; ++t) {
    int i[3];
    if (vfs_scanf(f, "%d %d %d", &i[0], &i[1], &i[2]) != 3) return false;
    // Out-of-range indices are kept as a value no vertex has and removed
    // with the degenerate triangles.
    for (int k = 0; k < 3; ++k) m.triangles.push_back(i[k] >= 0 && i[k] < vertices ? uint32_t(i[k]) : UINT32_MAX);
  }
  // Counts are set only after every vertex and triangle has been read. A short mesh returns false,
  // and the caller discards it.
  m.vertex_count = vertices;
  m.triangle_count = triangles;
  return true;
}

void sub3(const float* a, const float* b, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

void cross3(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalise3(float* v) {
  // A zero or non-finite length leaves a zero vector instead of dividing.
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0 && std::isfinite(l)) {
    v[0] /= l, v[1] /= l, v[2] /= l;
  } else {
    v[0] = v[1] = v[2] = 0;
  }
}

bool triangle_valid(const MeshData& m, size_t t) {
  for (int k = 0; k < 3; ++k)
    if (m.triangles[3 * t + size_t(k)] >= uint32_t(m.vertex_count)) return false;
  return true;
}

// Sum of each triangle's direction of increasing u at its corners, normalised.
void mesh_tangents(MeshData& m) {
  // Tangents start at zero, so a vertex that no usable triangle touches keeps a zero tangent after
  // normalise3.
  m.tangents.assign(size_t(m.vertex_count) * 3, 0.0f);
  for (size_t t = 0; t < size_t(m.triangle_count); ++t) {
    // This runs before mesh_remove_degenerate, so triangles with bad indices have to be skipped
    // here.
    if (!triangle_valid(m, t)) continue;
    const uint32_t* i = &m.triangles[3 * t];
    const float* p0 = &m.positions[3 * i[0]];
    float e1[3], e2[3];
    sub3(&m.positions[3 * i[1]], p0, e1);
    sub3(&m.positions[3 * i[2]], p0, e2);
    float du1 = m.texcoords[2 * i[1]] - m.texcoords[2 * i[0]], dv1 = m.texcoords[2 * i[1] + 1] - m.texcoords[2 * i[0] + 1];
    float du2 = m.texcoords[2 * i[2]] - m.texcoords[2 * i[0]], dv2 = m.texcoords[2 * i[2] + 1] - m.texcoords[2 * i[0] + 1];
    float det = du1 * dv2 - du2 * dv1;
    // A zero determinant means the corners' texture coordinates give no u direction, so the
    // triangle adds nothing.
    if (det == 0 || !std::isfinite(det)) continue;
    float tangent[3];
    // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T.
    for (int k = 0; k < 3; ++k) tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
    if (!finite_all(tangent, 3)) continue;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m.tangents[3 * i[c] + size_t(k)] += tangent[k];
  }
  for (size_t v = 0; v < size_t(m.vertex_count); ++v) normalise3(&m.tangents[3 * v]);
}

// Drops triangles with an index outside the mesh or no area; returns how many.
int mesh_remove_degenerate(MeshData& m) {
  // The squared length of the edge cross product, which is four times the squared area, is
  // compared with 2^-80.
  const float min_area = std::ldexp(1.0f, -80);
  size_t kept = 0;
  for (size_t t = 0; t < size_t(m.triangle_count); ++t) {
    bool ok = triangle_valid(m, t);
    if (ok) {
      const uint32_t* i = &m.triangles[3 * t];
      float e1[3], e2[3], c[3];
      sub3(&m.positions[3 * i[1]], &m.positions[3 * i[0]], e1);
      sub3(&m.positions[3 * i[2]], &m.positions[3 * i[0]], e2);
      cross3(e1, e2, c);
      ok = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] >= min_area;
    }
    if (ok) {
      // kept never exceeds t, so the in-place compaction only copies to earlier slots or onto
      // itself.
      memmove(&m.triangles[3 * kept], &m.triangles[3 * t], 3 * sizeof(uint32_t));
      ++kept;
    }
  }
  int removed = m.triangle_count - int(kept);
  m.triangle_count = int(kept);
  m.triangles.resize(3 * kept);
  return removed;
}

void model_densities(ModelData& model) {
  for (const MeshData& m : model.meshes)
    for (size_t t = 0; t < size_t(m.triangle_count); ++t)
      for (int e = 0; e < 3; ++e) {
        uint32_t a = m.triangles[3 * t + size_t(e)], b = m.triangles[3 * t + size_t((e + 1) % 3)];
        float d[3];
        sub3(&m.positions[3 * b], &m.positions[3 * a], d);
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Densities only rise. Each edge longer than MODEL_DENSITY_MIN_EDGE offers |du| / length
        // and |dv| / length; an edge of length 2 with du 0.5 offers 0.25. Non-finite values are
        // ignored.
        if (!(length > MODEL_DENSITY_MIN_EDGE) || !std::isfinite(length)) continue;
        float du = std::fabs(m.texcoords[2 * b] - m.texcoords[2 * a]) / length;
        float dv = std::fabs(m.texcoords[2 * b + 1] - m.texcoords[2 * a + 1]) / length;
        if (du > model.density_u && std::isfinite(du)) model.density_u = du;
        if (dv > model.density_v && std::isfinite(dv)) model.density_v = dv;
      }
}

}  // namespace

bool model_file_parse(VfsFile* f, const char* name, ModelData& out) {
  out = ModelData();
  if (!f) return false;
  if (!name) name = "";
  vfs_skip_space(f);
  // A leading J selects the JM header. Anything else is the plain form, with one mesh and no
  // bones.
  bool plain = vfs_peekc(f) != 'J';
  int bones = 0;
  if (!plain) {
    int version = 0;
    if (vfs_scanf(f, "JM%d", &version) != 1) return false;
    if (version == 2) {
      char word[1024];
      // Version 2 adds a bone count and a word; the word is read and not used.
      if (vfs_scanf(f, "%d %1023s", &bones, word) != 2) return false;
      // The shaders hold 32 bones; a larger count cannot be drawn.
      if (bones < 0 || bones > MODEL_BONES_MAX) return false;
    } else if (version != 1) {
      return false;
    }
  }
  ModelData model;
  model.bone_count = bones;
  // Meshes are read until one fails, which includes reaching the end of the file. A partial mesh
  // at the end is dropped without a message. Plain files stop after one mesh.
  for (;;) {
    MeshData mesh;
    if (!read_mesh(f, name, bones, plain, mesh)) break;
    model.meshes.push_back(std::move(mesh));
    if (plain) break;
  }
  // If no complete mesh was read, parsing fails and out stays empty.
  if (model.meshes.empty()) return false;
  for (MeshData& m : model.meshes) {
    // Tangents are computed before the rest copies are taken, so the copies include them.
    mesh_tangents(m);
    model.degenerate_removed += mesh_remove_degenerate(m);
    if (m.shininess == MODEL_SHININESS_REFLECTION) model.has_reflections = true;
    if (m.bone_count > 0) {
      m.rest_positions = m.positions;
      m.rest_normals = m.normals;
      m.rest_tangents = m.tangents;
    }
  }
  if (model.degenerate_removed > 0)
    message_post("%d degenerate triangles deleted in %.100s", model.degenerate_removed, name);
  model_densities(model);
  out = std::move(model);
  return true;
}

bool model_file_read(Vfs& vfs, const char* name, ModelData& out) {
  // out is reset even when the file does not open, and the file is closed however parsing ends.
  out = ModelData();
  VfsFile* f = vfs_open(vfs, name, "rb");
  if (!f) return false;
  bool ok = model_file_parse(f, name, out);
  vfs_close(f);
  return ok;
}

// r is a column-major 3 x 3 matrix: element (row i, column c) is r[3c + i].
static void rotate_column(const float* r, const float* x, float* out) {
  out[0] = r[0] * x[0] + r[3] * x[1] + r[6] * x[2];
  out[1] = r[1] * x[0] + r[4] * x[1] + r[7] * x[2];
  out[2] = r[2] * x[0] + r[5] * x[1] + r[8] * x[2];
}

bool model_skin_mesh(MeshData& m, const BonePose& pose) {
  if (m.bone_count <= 0 || pose.count != m.bone_count || !pose.centres || !pose.translations || !pose.rotations ||
      m.rest_positions.size() != m.positions.size()) {
    // Any mismatch between pose and mesh restores the rest pose, when one was kept, and returns
    // false.
    if (m.bone_count > 0 && m.rest_positions.size() == m.positions.size()) {
      m.positions = m.rest_positions;
      m.normals = m.rest_normals;
      m.tangents = m.rest_tangents;
    }
    return false;
  }
  // Linear blend: each influence moves the rest position to R(p - centre) + translation, scaled by
  // its weight. The weights sum to 1 from weights_normalise, so positions are not scaled overall.
  // Bone indices are below pose.count because read_mesh stores bone j < bones. Normals and
  // tangents are only rotated, then renormalised.
  for (size_t v = 0; v < size_t(m.vertex_count); ++v) {
    float p[3] = {0, 0, 0}, n[3] = {0, 0, 0}, t[3] = {0, 0, 0};
    for (int s = 0; s < MODEL_INFLUENCES; ++s) {
      float w = m.weights[4 * v + size_t(s)];
      if (!(w > 0)) continue;
      size_t b = size_t(m.bones[4 * v + size_t(s)]);
      const float* r = pose.rotations + 9 * b;
      const float* c = pose.centres + 3 * b;
      const float* tr = pose.translations + 3 * b;
      float local[3], x[3];
      sub3(&m.rest_positions[3 * v], c, local);
      rotate_column(r, local, x);
      for (int k = 0; k < 3; ++k) p[k] += w * (x[k] + tr[k]);
      rotate_column(r, &m.rest_normals[3 * v], x);
      for (int k = 0; k < 3; ++k) n[k] += w * x[k];
      rotate_column(r, &m.rest_tangents[3 * v], x);
      for (int k = 0; k < 3; ++k) t[k] += w * x[k];
    }
    normalise3(n);
    normalise3(t);
    memcpy(&m.positions[3 * v], p, sizeof p);
    memcpy(&m.normals[3 * v], n, sizeof n);
    memcpy(&m.tangents[3 * v], t, sizeof t);
  }
  return true;
}

void env_map_coord(const float v[3], float out[2]) {
  // Clamping y keeps acos defined. The angle from +y, scaled to 0..0.5, sets the distance from
  // (0.5, 0.5), and the xz direction sets the heading: (0, 1, 0) gives (0.5, 0.5), and (1, 0, 0)
  // gives (0.75, 0.5). Vertical vectors, up or down, have l equal to 0 and give the centre.
  float y = v[1] < -1 ? -1 : (v[1] > 1 ? 1 : v[1]);
  float l = std::sqrt(v[0] * v[0] + v[2] * v[2]);
  float a = std::acos(y) * 0.15915494309189535f;
  out[0] = (l > 0 ? v[0] / l : 0) * a + 0.5f;
  out[1] = (l > 0 ? v[2] / l : 0) * a + 0.5f;
}

void model_env_coords(const MeshData& m, const float mv[16], const float camera[9], std::vector<float>& out) {
  out.assign(size_t(m.vertex_count) * 2, 0.5f);
  // The normal matrix: the inverse transpose of the model-view's upper 3 x 3
  // (a GL matrix: element (row r, column c) is mv[4c + r]).
  auto a = [&](int r, int c) { return mv[4 * c + r]; };
  // Cofactors avoid dividing by det, so a singular matrix still gives finite values. The sign
  // keeps normals pointing the same way when det is negative.
  float cof[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
    }
  // det is expanded along the first row using the same cofactors.
  float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
  float sign = det < 0 ? -1.0f : 1.0f;  // the cofactors are the inverse transpose times det
  for (size_t v = 0; v < size_t(m.vertex_count); ++v) {
    const float* p = &m.positions[3 * v];
    const float* nn = &m.normals[3 * v];
    float e[4];
    for (int r = 0; r < 4; ++r) e[r] = a(r, 0) * p[0] + a(r, 1) * p[1] + a(r, 2) * p[2] + mv[12 + r];
    // The divide is skipped when w is 0, where it cannot be done, and when w is 1, where it
    // changes nothing.
    if (e[3] != 0 && e[3] != 1)
      for (int r = 0; r < 3; ++r) e[r] /= e[3];
    float n[3];
    for (int r = 0; r < 3; ++r) n[r] = sign * (cof[r][0] * nn[0] + cof[r][1] * nn[1] + cof[r][2] * nn[2]);
    normalise3(n);
    // The eye sits at the origin, so e is the view ray to the vertex. It is reflected about the
    // unit normal as e - 2(n.e)n.
    float d = 2 * (n[0] * e[0] + n[1] * e[1] + n[2] * e[2]);
    float reflected[3] = {e[0] - d * n[0], e[1] - d * n[1], e[2] - d * n[2]};
    float world[3];
    // camera is read row-major: world[r] is row r of camera times the reflected ray.
    for (int r = 0; r < 3; ++r)
      world[r] = camera[3 * r] * reflected[0] + camera[3 * r + 1] * reflected[1] + camera[3 * r + 2] * reflected[2];
    normalise3(world);
    env_map_coord(world, &out[2 * v]);
  }
}

bool model_export_pov(const ModelData& model, VfsFile* f) {
  if (!f) return false;
  bool ok = true;
  // check only records a failure, so writing continues after an error. The result needs every
  // write and the final flush to succeed.
  auto check = [&](int written) {
    if (written < 0) ok = false;
  };
  auto vectors = [&](const char* title, const std::vector<float>& values, size_t count) {
    check(vfs_printf(f, "\t%s {\n\t\t%d\n", title, int(count)));
    for (size_t v = 0; v < count; ++v)
      check(vfs_printf(f, "\t\t<%f,%f,%f>%s\n", double(values[3 * v]), double(values[3 * v + 1]),
                       double(values[3 * v + 2]), v + 1 < count ? "," : ""));
    check(vfs_puts(f, "\t}\n"));
  };
  bool several = model.meshes.size() > 1;
  // Several meshes are wrapped in one union, so the output stays a single object.
  if (several) check(vfs_puts(f, "union {\n"));
  for (const MeshData& m : model.meshes) {
    size_t n = size_t(m.vertex_count), triangles = size_t(m.triangle_count);
    check(vfs_puts(f, "mesh2 {\n"));
    vectors("vertex_vectors", m.positions, n);
    vectors("normal_vectors", m.normals, n);
    check(vfs_printf(f, "\tuv_vectors {\n\t\t%d\n", int(n)));
    // Texture v is written as stored, already flipped by read_mesh.
    for (size_t v = 0; v < n; ++v)
      check(vfs_printf(f, "\t\t<%f,%f>%s\n", double(m.texcoords[2 * v]), double(m.texcoords[2 * v + 1]),
                       v + 1 < n ? "," : ""));
    check(vfs_printf(f, "\t}\n\tface_indices {\n\t\t%d\n", int(triangles)));
    // Indices are written after degenerate removal, so each one is below the vertex count.
    for (size_t t = 0; t < triangles; ++t)
      check(vfs_printf(f, "\t\t<%d,%d,%d>%s\n", int(m.triangles[3 * t]), int(m.triangles[3 * t + 1]),
                       int(m.triangles[3 * t + 2]), t + 1 < triangles ? "," : ""));
    check(vfs_puts(f, "\t}\n}\n"));
  }
  if (several) check(vfs_puts(f, "}\n"));
  return ok && vfs_flush(f) == 0;
}
