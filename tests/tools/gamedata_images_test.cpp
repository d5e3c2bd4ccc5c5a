// The generated folder's images and models read the way the game reads
// them, through the file system with the image library: every one reads,
// and between them every decoder path is taken (each PNG form, ASCII and
// binary PPM, PGM, J6 and J7, a looping ".seq", LINK files, ".info"
// companions, normal and specular maps, reflection and self-lit meshes,
// variants by distance, a skinned rider).
#include <gtest/gtest.h>

#include <set>

#include "gamedata_read.h"
#include "image/image_file.h"
#include "image/model_file.h"
#include "image/texture_image.h"
#include "platform/messages.h"
#include "track/scenery.h"
#include "vfs/vfs.h"

namespace {

using gdtest::ends_with;

class GeneratedImages : public gdtest::GeneratedFolder {
 protected:
  void SetUp() override {
    vfs_set_folders(vfs, "", root_);
    vfs_file_list(vfs);
  }
  void TearDown() override { vfs_shutdown(vfs); }
  Vfs vfs;
};

// "colour type / bit depth" of a PNG's header.
std::string png_form(const GdBytes& b) {
  if (b.size() < 26) return "?";
  return std::to_string(b[25]) + "/" + std::to_string(b[24]);
}

TEST_F(GeneratedImages, EveryImageAndModelReadsAndEveryDecoderPathIsTaken) {
  std::vector<std::string> posted;
  message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  std::set<std::string> forms;  // what was found
  int images = 0, models = 0;
  for (const auto& [name, seen] : seen_) {
    std::string at = "@" + name;
    std::string head(seen.plain.begin(), seen.plain.begin() + long(std::min<size_t>(seen.plain.size(), 8)));
    if (ends_with(name, ".pgm")) {
      VfsFile* f = vfs_open(vfs, at.c_str(), "rb");
      ImageFile grey;
      EXPECT_TRUE(pnm_read_pgm(f, grey)) << name;
      vfs_close(f);
      forms.insert(head.substr(0, 2));
      ++images;
    } else if (ends_with(name, ".png") || ends_with(name, ".ppm") || ends_with(name, ".j6") ||
               ends_with(name, ".j7") || ends_with(name, ".seq")) {
      TextureImage t;
      ASSERT_TRUE(texture_image_read(vfs, at.c_str(), t)) << name;
      ++images;
      switch (t.kind) {
        case IMAGE_KIND_PNG:
          forms.insert("png " + png_form(seen.plain));
          if (!t.text.empty() && vfs_exists(vfs, (at + ".info").c_str())) forms.insert("info");
          if (t.mip_flags & MIP_MAX_ALPHA) forms.insert("mip_max_alpha");
          if (image_text_marker(t.text, "[compress]")) forms.insert("compress");
          break;
        case IMAGE_KIND_PPM:
          forms.insert(head.substr(0, 2));
          break;
        case IMAGE_KIND_J6:
          forms.insert("J6");
          break;
        case IMAGE_KIND_J7:
          forms.insert("J7");
          break;
        case IMAGE_KIND_ANIM:
          if (t.anim.loop && t.anim.frames.size() > 1) forms.insert("looping seq");
          break;
        case IMAGE_KIND_LINK: {
          forms.insert("LINK");
          TextureImage target;
          EXPECT_TRUE(texture_image_read(vfs, t.link.c_str(), target)) << name << " -> " << t.link;
          break;
        }
        default:
          ADD_FAILURE() << name;
      }
    } else if (ends_with(name, ".jm")) {
      ModelData m;
      ASSERT_TRUE(model_file_read(vfs, at.c_str(), m)) << name;
      ++models;
      bool self_lit = false, lit = false;
      for (const MeshData& mesh : m.meshes) {
        self_lit = self_lit || mesh.shininess == MODEL_SHININESS_SELF_LIT;
        lit = lit || mesh.shininess >= 0;
        EXPECT_GT(mesh.triangle_count, 0) << name;
      }
      // Reflection meshes come last: the lit pass stops at the first one.
      bool reflecting = false;
      for (const MeshData& mesh : m.meshes) {
        if (mesh.shininess == MODEL_SHININESS_REFLECTION) reflecting = true;
        else EXPECT_FALSE(reflecting) << name << ": a mesh after a reflection mesh";
      }
      if (m.has_reflections && self_lit && lit) forms.insert("reflection and self-lit meshes");
      if (m.bone_count > 0) forms.insert("skinned");
      if (name.find("_lod") != std::string::npos) forms.insert(seen.stored.find(".gz") != std::string::npos ? "lod gz" : "lod");
    }
  }
  message_set_sink(nullptr, nullptr);
  for (const char* form : {"png 2/8", "png 6/8", "png 3/8", "png 0/8", "png 4/8", "png 2/16", "P3", "P6", "P5", "J6",
                           "J7", "looping seq", "LINK", "info", "mip_max_alpha", "compress",
                           "reflection and self-lit meshes", "skinned", "lod", "lod gz"})
    EXPECT_TRUE(forms.count(form)) << "no generated file takes the path: " << form;
  EXPECT_GT(images, 100);
  EXPECT_GT(models, 50);
  for (const std::string& p : posted) EXPECT_EQ(p.find("Warning"), std::string::npos) << p;
}

TEST_F(GeneratedImages, TracksUseTheVariantsCompanionsAndDefaultSky) {
  // The tower's texture finds its normal and specular maps by name.
  for (const char* kind : {"_norm", "_spec"}) {
    std::string found;
    for (const std::string& n : scenery_companion_names("@scenery/tower.png", kind))
      if (found.empty() && vfs_exists(vfs, n.c_str())) found = n;
    EXPECT_EQ(found, std::string("@scenery/tower") + kind + ".png");
  }
  const gdtest::Seen* statues = find("tracks/claypit/statues");
  ASSERT_NE(statues, nullptr);
  std::string text = gdtest::text(statues->plain);
  for (const char* used : {"@scenery/marker.jm", "@scenery/tower.jm @scenery/tower.png", "@scenery/banner-repeat.seq",
                           "@scenery/tent.ppm", "@scenery/haybale.j6"})
    EXPECT_NE(text.find(used), std::string::npos) << used;
  // Sand Hill names no environment map: the game's default leads through a
  // LINK file.
  const gdtest::Seen* lighting = find("tracks/sandhill/lighting");
  ASSERT_NE(lighting, nullptr);
  EXPECT_EQ(gdtest::text(lighting->plain).find("sky_env"), std::string::npos);
  TextureImage sky;
  ASSERT_TRUE(texture_image_read(vfs, "@sky-env.ppm", sky));
  EXPECT_EQ(sky.link, "@scenery/sky_env.png");
}

}  // namespace
