// The model cache: loading with variants, display lists, the draw passes.
#include "render/model_cache.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "render/handle_slots.h"
#include "render/renderer.h"
#include "settings/global_options.h"
#include "vfs/vfs.h"

namespace {

// Without options shaders are off and vertex arrays are on.
bool use_shaders(const Renderer& r) { return r.options && r.options->use_shaders; }
bool vertex_arrays(const Renderer& r) { return !(r.options && r.options->no_vertex_arrays); }

void client_unit(Renderer& r, GLenum unit) {
  // The entry point may be missing; the call is then skipped and client state applies to whichever
  // unit is active.
  if (r.gl.ClientActiveTextureARB) r.gl.ClientActiveTextureARB(unit);
}

// Draws a mesh from its arrays (texcoords replaces the base coordinates
// when given); with attributes, tangents and bone data go to units 1..3.
void mesh_draw_arrays(Renderer& r, const MeshData& m, const float* texcoords, bool attributes) {
  // A mesh with no triangles draws nothing.
  if (m.triangle_count <= 0) return;
  const float* tc = texcoords ? texcoords : m.texcoords.data();
  bool skinned = attributes && m.bone_count > 0;
  // Tangents and bone data need both multitexture entry points. skinned is only read inside the
  // attributes branches, so it too needs them.
  attributes = attributes && r.gl.ClientActiveTextureARB && r.gl.MultiTexCoord3fvARB;
  if (vertex_arrays(r)) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m.normals.data());
    client_unit(r, GL_TEXTURE0_ARB);
    // Unit 0 takes 2D texcoords, unit 1 the 3-float tangents, unit 2 the 4 weights and unit 3 the
    // 4 integer bone indices per vertex.
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, tc);
    if (attributes) {
      client_unit(r, GL_TEXTURE1_ARB);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(3, GL_FLOAT, 0, m.tangents.data());
      if (skinned) {
        client_unit(r, GL_TEXTURE2_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_FLOAT, 0, m.weights.data());
        client_unit(r, GL_TEXTURE3_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_INT, 0, m.bones.data());
      }
    }
    // Draws triangle_count·3 unsigned 32-bit indices.
    glDrawElements(GL_TRIANGLES, 3 * m.triangle_count, GL_UNSIGNED_INT, m.triangles.data());
    if (attributes) {
      // Disables units 3 to 1 and then returns to unit 0, so the later disables reach unit 0's
      // arrays.
      for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE1_ARB}) {
        client_unit(r, unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    client_unit(r, GL_TEXTURE0_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    return;
  }
  // Immediate-mode path. The extra attributes are set before glVertex3fv, since glVertex emits the
  // vertex with the current attributes. Index v is scaled by each attribute's width: 2, 3 or 4.
  glBegin(GL_TRIANGLES);
  for (size_t k = 0; k < size_t(m.triangle_count) * 3; ++k) {
    size_t v = m.triangles[k];
    if (attributes) {
      r.gl.MultiTexCoord3fvARB(GL_TEXTURE1_ARB, &m.tangents[3 * v]);
      if (skinned) {
        r.gl.MultiTexCoord4fvARB(GL_TEXTURE2_ARB, &m.weights[4 * v]);
        r.gl.MultiTexCoord4ivARB(GL_TEXTURE3_ARB, &m.bones[4 * v]);
      }
    }
    glTexCoord2fv(tc + 2 * v);
    glNormal3fv(&m.normals[3 * v]);
    glVertex3fv(&m.positions[3 * v]);
  }
  glEnd();
}

// Display lists where nothing changes on the CPU between frames: every mesh
// when the programs skin and reflect, else unskinned meshes that are not
// reflection or self-lit meshes.
void meshes_prepare(Renderer& r, ModelMeshes& m) {
  // One list per mesh, 0 meaning none. The lists are sized before the ready check, so mesh_draw
  // finds zeros when GL is not ready.
  m.lists.assign(m.data.meshes.size(), 0);
  if (!r.ready) return;
  bool shaders = use_shaders(r);
  for (size_t i = 0; i < m.data.meshes.size(); ++i) {
    const MeshData& mesh = m.data.meshes[i];
    // Without programs, skinned meshes are rewritten each frame by model_skin_mesh, and reflection
    // meshes get new texcoords each frame, so a compiled list would be stale.
    if (!shaders && (mesh.bone_count > 0 || mesh.shininess < 0)) continue;
    GLuint list = glGenLists(1);
    // When no list can be made, that mesh keeps drawing from its arrays.
    if (!list) continue;
    glNewList(list, GL_COMPILE);
    mesh_draw_arrays(r, mesh, nullptr, shaders);
    glEndList();
    m.lists[i] = list;
  }
}

void meshes_release(Renderer& r, ModelMeshes& m) {
  // Lists are deleted only while GL is ready, but the vector is cleared either way.
  if (r.ready)
    for (GLuint list : m.lists)
      if (list) glDeleteLists(list, 1);
  m.lists.clear();
}

void mesh_draw(Renderer& r, ModelMeshes& m, size_t i, const float* texcoords) {
  const MeshData& mesh = m.data.meshes[i];
  // Replacement texcoords always take the array path, because a list holds the base coordinates.
  if (!texcoords && i < m.lists.size() && m.lists[i]) {
    glCallList(m.lists[i]);
  } else {
    mesh_draw_arrays(r, mesh, texcoords, use_shaders(r));
  }
  r.stats.model_polygons += mesh.triangle_count;
  r.stats.model_vertices += mesh.vertex_count;
}

// "@stand.jm": every listed "stand_lodN..." becomes a variant at 2^N.
void lods_load(Renderer& r, ModelRecord& rec) {
  // "@stand.jm" gives base "stand" and prefix "stand_lod". An extension is only dropped after the
  // last slash, so "@a.b/stand" keeps its whole name.
  const std::string& name = rec.name;
  if (name.size() < 2 || name[0] != '@') return;
  std::string base = name.substr(1);
  size_t dot = base.rfind('.'), slash = base.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
  std::string prefix = base + "_lod";
  std::vector<std::string> seen;
  for (const char* const* list = vfs_file_list(*r.vfs); list && *list; ++list) {
    const char* listed = *list;
    if (strncasecmp(listed, prefix.c_str(), prefix.size()) != 0) continue;
    const char* number = listed + prefix.size();
    char* end = nullptr;
    // Takes the level from the digits after the prefix: "stand_lod3.jm" gives 3, a switch distance
    // of 8. Levels outside -64..64 are skipped.
    double n = strtod(number, &end);
    if (end == number || !std::isfinite(n) || n < -64 || n > 64) continue;
    std::string file = listed;
    // Drops a trailing .scram or .gz so the packed and plain forms of one file count once.
    for (const char* suffix : {".scram", ".gz"})
      if (file.size() > strlen(suffix) && strcasecmp(file.c_str() + file.size() - strlen(suffix), suffix) == 0)
        file.erase(file.size() - strlen(suffix));
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    ModelLod lod;
    lod.switch_distance = float(std::exp2(n));
    // The file is read under "@"; a file that fails to read adds no variant.
    if (!model_file_read(*r.vfs, ("@" + file).c_str(), lod.model.data)) continue;
    meshes_prepare(r, lod.model);
    rec.lods.push_back(std::move(lod));
  }
  // Ascending distances are what model_lod_choose expects; the stable sort keeps list order for
  // ties.
  std::stable_sort(rec.lods.begin(), rec.lods.end(),
                   [](const ModelLod& a, const ModelLod& b) { return a.switch_distance < b.switch_distance; });
}

ModelRecord* record_of(const Renderer& r, ModelHandle handle) {
  return handle_find(const_cast<Renderer&>(r).models.records, handle, 0);
}

ModelMeshes& lod_meshes(Renderer& r, ModelRecord& rec, const float position[3], ModelHandle handle) {
  // 0 is the base model; k selects lods[k-1].
  int k = model_lod_choose(r, handle, position);
  return k == 0 ? rec.model : rec.lods[size_t(k - 1)].model;
}

// The pose as uploaded: the model's own bone count, or none at all.
BonePose pose_for(const ModelMeshes& m, const BonePose& pose) {
  // A pose whose count differs from the model's bones is replaced by an empty one.
  return m.data.bone_count > 0 && pose.count == m.data.bone_count ? pose : BonePose();
}

void material_set(Renderer& r, const MeshData& mesh) {
  // Self-lit: global ambient and diffuse are black, and light 0's ambient becomes the mesh colour,
  // so the mesh shows its colour whatever the light's angle. light_restore must follow.
  if (mesh.shininess == MODEL_SHININESS_SELF_LIT) {
    static const float black[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, mesh.colour);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 1);
    return;
  }
  glMaterialfv(GL_FRONT, GL_SPECULAR, mesh.colour);
  // GL takes exponents up to 128.
  glMaterialf(GL_FRONT, GL_SHININESS, std::min(std::max(mesh.shininess, 0.125f), 128.0f));
}

// Specular and shininess are not restored here; material_set sets them for every mesh.
void light_restore(Renderer& r) {
  static const float white[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, r.light.global_ambient);
  glLightfv(GL_LIGHT0, GL_AMBIENT, r.light.ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
}

}  // namespace

ModelHandle model_load(Renderer& r, const char* name) {
  if (!name || !*name || !r.vfs) return 0;
  ModelCache& c = r.models;
  // A cached name refreshes its generation unless that is 0, which model_cache_purge keeps unless
  // told to purge everything.
  long hit = slot_by_name(c.records, name);
  if (hit >= 0) {
    ModelRecord& rec = c.records[size_t(hit)];
    if (rec.generation != 0) rec.generation = c.generation;
    return handle_make(size_t(hit), rec.serial, 0);
  }
  ModelMeshes model;
  // The file is read before a slot is taken, so a failed read leaves the cache unchanged.
  if (!model_file_read(*r.vfs, name, model.data)) return 0;
  long slot = slot_take(c.records);
  if (slot < 0) return 0;
  ModelRecord& rec = c.records[size_t(slot)];
  rec.used = true;
  rec.name = name;
  rec.generation = c.generation;
  rec.model = std::move(model);
  meshes_prepare(r, rec.model);
  lods_load(r, rec);
  return handle_make(size_t(slot), rec.serial, 0);
}

bool model_is_valid(const Renderer& r, ModelHandle handle) { return record_of(r, handle) != nullptr; }

const ModelData* model_data(const Renderer& r, ModelHandle handle) {
  ModelRecord* rec = record_of(r, handle);
  return rec ? &rec->model.data : nullptr;
}

std::vector<float> model_lod_distances(const Renderer& r, ModelHandle handle) {
  std::vector<float> out;
  if (ModelRecord* rec = record_of(r, handle))
    for (const ModelLod& lod : rec->lods) out.push_back(lod.switch_distance);
  return out;
}

// Returns the count of variants switched in. Squared distance from the view is scaled by
// lod_scale², and lod_bias is subtracted from each switch distance. With switches 8 and 16, no
// bias and a distance of 10: 64 ≤ 100 picks variant 1, and 256 > 100 stops there.
int model_lod_choose(const Renderer& r, ModelHandle handle, const float position[3]) {
  ModelRecord* rec = record_of(r, handle);
  if (!rec || rec->lods.empty() || !position) return 0;
  float scale = r.options ? r.options->lod_scale : 1, bias = r.options ? r.options->lod_bias : 0;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) {
    double d = double(position[k]) - r.view.position[k];
    d2 += d * d;
  }
  d2 *= double(scale) * scale;
  int chosen = 0;
  for (size_t k = 0; k < rec->lods.size(); ++k) {
    double d = double(rec->lods[k].switch_distance) - bias;
    // A switch distance at or below the bias always switches in.
    if (d > 0 && d * d > d2) break;
    chosen = int(k + 1);
  }
  return chosen;
}

// The start of a pass: the variant for the position, and the pose the
// model can take uploaded to the current program. None for a stale handle.
static ModelMeshes* pass_begin(Renderer& r, ModelHandle handle, const float position[3], const BonePose& pose,
                               BonePose& bones) {
  ModelRecord* rec = record_of(r, handle);
  if (!rec) return nullptr;
  ModelMeshes& m = lod_meshes(r, *rec, position, handle);
  bones = pose_for(m, pose);
  // Uploads even an empty pose, so a mismatched model does not keep the previous model's bones.
  shader_set_bones(r, bones);
  return &m;
}

void model_draw_lit(Renderer& r, ModelHandle handle, const float position[3], const BonePose& pose) {
  BonePose bones;
  ModelMeshes* pm = pass_begin(r, handle, position, pose, bones);
  if (!pm) return;
  ModelMeshes& m = *pm;
  bool shaders = use_shaders(r);
  for (size_t i = 0; i < m.data.meshes.size(); ++i) {
    MeshData& mesh = m.data.meshes[i];
    // Stops at the first reflection mesh; meshes after it are not drawn in this pass.
    if (mesh.shininess == MODEL_SHININESS_REFLECTION) break;
    material_set(r, mesh);
    // Skins on the CPU in place; without programs these meshes have no list, so the new positions
    // are drawn.
    if (!shaders && mesh.bone_count > 0) model_skin_mesh(mesh, bones);
    mesh_draw(r, m, i, nullptr);
    // Undoes the self-lit lighting before the next mesh.
    if (mesh.shininess == MODEL_SHININESS_SELF_LIT) light_restore(r);
  }
}

void model_draw_static(Renderer& r, ModelHandle handle, const float position[3]) {
  model_draw_lit(r, handle, position, BonePose());
}

void model_draw_reflections(Renderer& r, ModelHandle handle, const float position[3], const BonePose& pose) {
  BonePose bones;
  ModelMeshes* pm = pass_begin(r, handle, position, pose, bones);
  if (!pm) return;
  ModelMeshes& m = *pm;
  bool shaders = use_shaders(r);
  for (size_t i = 0; i < m.data.meshes.size(); ++i) {
    MeshData& mesh = m.data.meshes[i];
    if (mesh.shininess != MODEL_SHININESS_REFLECTION) continue;
    // The colour is premultiplied by its own alpha, and the drawn alpha is the cache's
    // reflection_alpha.
    glColor4f(mesh.colour[0] * mesh.colour[3], mesh.colour[1] * mesh.colour[3], mesh.colour[2] * mesh.colour[3],
              r.models.reflection_alpha);
    if (shaders) {
      mesh_draw(r, m, i, nullptr);
      continue;
    }
    // Without programs the environment coordinates follow the view here.
    if (mesh.bone_count > 0) model_skin_mesh(mesh, bones);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Computes environment coordinates into the shared scratch buffer. Passing them to mesh_draw
    // bypasses any display list.
    model_env_coords(mesh, modelview, r.view.rotation, r.models.scratch);
    mesh_draw(r, m, i, r.models.scratch.data());
  }
}

const char* model_name(const Renderer& r, ModelHandle handle) {
  ModelRecord* rec = record_of(r, handle);
  // An empty string for a stale handle.
  return rec ? rec->name.c_str() : "";
}

bool model_has_reflections(const Renderer& r, ModelHandle handle) {
  ModelRecord* rec = record_of(r, handle);
  // Also needs the reflections option; without options this is false.
  return rec && rec->model.data.has_reflections && r.options && r.options->reflections;
}

void model_draw_mesh_plain(Renderer& r, ModelHandle handle, int mesh) {
  ModelRecord* rec = record_of(r, handle);
  // Draws from the base model only, never a variant.
  if (!rec || mesh < 0 || size_t(mesh) >= rec->model.data.meshes.size()) return;
  mesh_draw(r, rec->model, size_t(mesh), nullptr);
}

void model_draw_wire(Renderer& r, ModelHandle handle) {
  ModelRecord* rec = record_of(r, handle);
  if (!rec) return;
  for (const MeshData& m : rec->model.data.meshes)
    for (size_t t = 0; t < size_t(m.triangle_count); ++t) {
      glBegin(GL_LINE_LOOP);
      for (int k = 0; k < 3; ++k) glVertex3fv(&m.positions[3 * size_t(m.triangles[3 * t + size_t(k)])]);
      glEnd();
    }
}

bool model_export(const Renderer& r, ModelHandle handle, VfsFile* f) {
  ModelRecord* rec = record_of(r, handle);
  return rec && model_export_pov(rec->model.data, f);
}

// Records not loaded again after this call become purgeable by model_cache_purge(false).
void model_cache_new_generation(Renderer& r) { ++r.models.generation; }

void model_cache_purge(Renderer& r, bool everything) {
  ModelCache& c = r.models;
  for (size_t i = c.records.size(); i-- > 0;) {
    ModelRecord& rec = c.records[i];
    // Skips free slots. Without everything, only records whose generation is nonzero and differs
    // from the current one are freed.
    if (!rec.used || !(everything || (rec.generation != 0 && rec.generation != c.generation))) continue;
    if (r.verbosity > 0) log_message("deleting model %.900s\n", rec.name.c_str());
    meshes_release(r, rec.model);
    // Variant lists are released too before the slot is freed.
    for (ModelLod& lod : rec.lods) meshes_release(r, lod.model);
    slot_free(rec);
  }
}

int model_cache_count(const Renderer& r) { return slot_count(r.models.records); }
