// The editor's save: every file it can change goes into the home folder
// together, a failed save says so and keeps the edits flagged unsaved, and
// a writer killed between any two of its steps leaves the old track or the
// new one whole once the next load has finished the journal.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <unistd.h>

#include "editor_fixture.h"

namespace {

const char* const saved_files[] = {"billboards", "timing_gates", "terrain.png", "terrain.hf", "shading.ppm",
                                   "shadingx2.ppm", "tilemap", "decals", "statues", "edinfo"};

// A small track with something of everything the save writes.
struct SaveFixture : EditorFixture {
  SaveFixture() : EditorFixture(5, 2) {
    Checkpoint cp{};
    cp.size = 10;
    cp.position[0] = 30;
    cp.position[2] = 40;
    cp.direction[2] = 1;
    track.gates.checkpoints.push_back(cp);
    track.scenery.first_plain_billboard = 0;
    scenery_add_billboard(track.scenery, 20, 0, 20, 8, 0.5f, "#ff0000#@scenery/pine.png");
    scenery_add_object(track.scenery, 50, 0, 50, 0.5f, "@scenery/haybale.jm", "@scenery/haybale.j6", "null");
    Decal d;
    d.name = "@scenery/ruts.png";
    d.x = 60;
    d.z = 60;
    d.size = 4;
    decals.push_back(d);
    track.terrain.decal_hooks.write = [](void*, const Terrain& t, VfsFile* f) {
      std::string text = decals_format(*static_cast<const std::vector<Decal>*>(t.decals));
      return vfs_write(f, text.data(), int(text.size())) == int(text.size());
    };
    prepare();
    panel.value[EDITOR_ROW_ZOOM] = -1;
  }
  std::string home(const std::string& file) { return dir / ("home/tracks/test/" + file); }
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const char* f : saved_files) out[f] = read_file(home(f));
    return out;
  }
  // Changes something in every file.
  void edit() {
    stroke(40, 40);
    track.gates.checkpoints[0].position[0] = 33;
    track.scenery.billboards[0].x = 21;
    track.scenery.objects[0].angle = 1;
    decals[0].x = 61;
    track.terrain.tiles[5] = 1;
    track.terrain.shading[3] = 50;
    gradient_new(e);
  }
};

TEST(EditorSave, WritesEveryFileAndClearsTheUnsavedFlag) {
  SaveFixture f;
  f.edit();
  EXPECT_TRUE(editor_unsaved(f.e));
  f.key('s');
  EXPECT_EQ(f.e.status, "Saved!");
  EXPECT_FALSE(editor_unsaved(f.e));
  for (const char* file : saved_files) {
    EXPECT_NE(read_file(f.home(file)), "<missing>") << file;
    EXPECT_FALSE(file_exists(f.home(std::string(file) + ".new"))) << file;
  }
  EXPECT_FALSE(file_exists(f.home("save-journal")));
  EXPECT_EQ(read_file(f.home("timing_gates")), gates_format(f.track.gates));
  EXPECT_EQ(read_file(f.home("billboards")), "[21.000000 0.000000 20.000000] 8.000000 0.500000 #ff0000#@scenery/pine.png\n");
  EXPECT_EQ(read_file(f.home("edinfo")), edinfo_format(f.e));
  EXPECT_EQ(f.e.gradients.size(), 1u);
  // Prepared again (a new load), the editor finds its gradients.
  f.prepare();
  EXPECT_EQ(f.e.gradients.size(), 1u);
}

// Whatever file cannot be written, nothing is replaced, "Saved!" is not
// shown and the edits stay flagged unsaved.
TEST(EditorSave, AFailedSaveKeepsTheOldTrackAndTheUnsavedFlag) {
  SaveFixture f;
  f.key('s');
  std::map<std::string, std::string> old = f.files();
  f.edit();
  for (const char* file : saved_files) {
    SCOPED_TRACE(file);
    std::string blocked = f.home(std::string(file) + ".new");
    mkdir(blocked.c_str(), 0755);
    f.key('s');
    EXPECT_EQ(f.e.status, "Save failed!");
    EXPECT_TRUE(editor_unsaved(f.e));
    EXPECT_EQ(f.files(), old);
    rmdir(blocked.c_str());
  }
  f.key('s');
  EXPECT_EQ(f.e.status, "Saved!");
  EXPECT_NE(f.files(), old);
}

// kill -9 between any two steps of a save: the old files, or once the
// journal stands, the new files after the next load's recovery; never a mix.
TEST(EditorSave, AWriterKilledAnywhereLeavesOneWholeTrack) {
  SaveFixture f;
  f.key('s');
  std::map<std::string, std::string> old_files = f.files();
  f.edit();
  f.key('s');
  std::map<std::string, std::string> new_files = f.files();
  ASSERT_NE(old_files, new_files);
  for (const auto& [name, text] : old_files) ASSERT_NE(text, new_files[name]) << name;
  // Count the steps of one save.
  static int steps = 0, stop_at = -1;
  f.e.hooks.save_step = [](void*, const char*) {
    if (++steps == stop_at) raise(SIGKILL);
  };
  auto restore_old = [&] {
    for (const auto& [name, text] : old_files) write_file(f.home(name), text);
  };
  restore_old();
  steps = 0;
  stop_at = -1;
  ASSERT_TRUE(editor_save(f.e));
  int total = steps;
  EXPECT_EQ(total, 2 * int(std::size(saved_files)) + 1);  // staged, the journal, renamed
  int old_whole = 0, new_whole = 0;
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    restore_old();
    steps = 0;
    stop_at = k;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      editor_save(f.e);
      _exit(0);  // the step hook kills before this
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    vfs_save_set_recover(f.vfs, "@tracks/test");  // what the next load does first
    std::map<std::string, std::string> now = f.files();
    if (now == old_files)
      ++old_whole;
    else if (now == new_files)
      ++new_whole;
    else
      ADD_FAILURE() << "a mix of old and new files";
    EXPECT_FALSE(file_exists(f.home("save-journal")));
  }
  EXPECT_EQ(old_whole, int(std::size(saved_files)));  // killed while staging
  EXPECT_EQ(new_whole, int(std::size(saved_files)) + 1);  // killed once the journal stood
}

TEST(EditorSave, FlatTerrainsSaveAndPovExportWrites) {
  EditorFixture f(5, 2, [](int, int) { return 3.0f; });
  f.key('s');
  EXPECT_EQ(f.e.status, "Saved!");
  EXPECT_EQ(read_file(f.dir / "home/tracks/test/terrain.hf"), "5 2.000000 3.000000 3.000000\n");
  f.key('p');
  EXPECT_EQ(f.e.status, "Pov!");
  std::string pov = read_file(f.dir / "home/tracks/test/track.pov");
  EXPECT_NE(pov.find("#declare ground = height_field {\n\tpng \"terrain.png\"\n"), std::string::npos);
  EXPECT_NE(pov.find("\tscale <128.000000,0.000000,128.000000>\n\ttranslate <0,3.000000,0>\n}\n"), std::string::npos);
}

TEST(EditorSave, PovIdentifiers) {
  struct Case {
    const char* name;
    const char* id;
  } cases[] = {{"@scenery/haybale.jm", "_haybale"},  // from the last "/" (kept as "_")
               {"tree.jm", "tree"},
               {"@2tree-big.v2.jm", "_2tree_big_v2"},
               {"noext", "noext"}};
  for (const Case& c : cases) EXPECT_EQ(editor_pov_identifier(c.name), c.id) << c.name;
}

}  // namespace
