// A new track from the field template, shaped with the editor's tools as a
// track maker would (without a window): its checkpoints dragged round a
// loop of their own, saved, checked without warnings by lr-trackcheck, and
// raced by robots in lr-sim to final results.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/editor.h"
#include "test_util.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

namespace {

struct TemplateTrack : ::testing::Test {
  static TempDir* data;
  static void SetUpTestSuite() {
    data = new TempDir;
    ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, data->path));
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  TempDir work;
  Vfs vfs;
  TrackList tracks;
  TrackLoader loader;
  EditorPanel panel;
  EditorState e;
  std::mt19937 random{1};

  void SetUp() override { vfs_set_folders(vfs, work / "xdg/Loamrun", data->path); }
  void TearDown() override {
    editor_free(e);
    if (loader.track.loaded) track_free(loader, TrackLoadHooks{});
    vfs_shutdown(vfs);
  }
  bool load(const std::string& folder) {
    tracks_scan(tracks, vfs, 0);
    TrackLoadRequest r;
    r.folder = folder;
    return track_load(loader, vfs, tracks, r, TrackLoadHooks{});
  }
  std::string tool(const char* bin, const std::string& args) {
    CommandRun r = run_command("env -u KELP_LOGFILE LR_HOME='" + data->path + "' XDG_DATA_HOME='" + work / "xdg" +
                               "' " + bin + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }
  // The pointer over a world position of the Editor view.
  void point_at(float x, float z) {
    float span = editor_view_span(e);
    int px = e.width / 2 + int(std::lround((x - e.cx) / span * float(e.height)));
    int py = e.height / 2 + int(std::lround((z - e.cz) / span * float(e.height)));
    editor_pointer(e, e.width, e.height, px, py);
  }
  void drag(float x0, float z0, float x1, float z1) {
    point_at(x0, z0);
    editor_key(e, e.click, true);
    point_at(x1, z1);
    editor_tic(e);
    editor_key(e, e.click, false);
  }
};
TempDir* TemplateTrack::data = nullptr;

TEST_F(TemplateTrack, GatesMovedIntoALoopAreRacedByRobots) {
  std::string why;
  ASSERT_TRUE(editor_template_copy(vfs, "loop", why)) << why;
  EXPECT_FALSE(editor_template_copy(vfs, "loop", why));  // the name is taken now
  EXPECT_EQ(why, "a track of that name exists");
  ASSERT_TRUE(load("tracks/loop"));
  CurrentTrack& t = loader.track;
  EXPECT_EQ(t.display_name, "loop");
  EXPECT_EQ(t.terrain.extent, 1024);
  ASSERT_EQ(t.gates.checkpoints.size(), 5u);
  EXPECT_GE(t.gates.starting_gates.size(), 1u);
  EXPECT_EQ(int(t.scenery.billboards.size()) - t.scenery.first_plain_billboard, 1);
  EXPECT_EQ(int(t.scenery.objects.size()) - t.scenery.first_statue, 1);
  ASSERT_NE(scenery_terrain_decals(t.terrain), nullptr);
  EXPECT_EQ(scenery_terrain_decals(t.terrain)->size(), 1u);

  editor_panel_defaults(panel);
  editor_init(e, t, vfs, panel, random);
  editor_pointer(e, 1024, 768, 512, 384);
  panel.value[EDITOR_ROW_ZOOM] = 0;  // the whole field in view
  editor_set_mode(e, EDITOR_TIMING_GATE);
  // A loop of their own round the field; the start gates stay where they are.
  struct Move {
    float x, z, dx, dz;
  } loop[5] = {{700, 750, 1, 0}, {880, 450, 0, -1}, {560, 160, -1, 0}, {200, 420, 0, 1}, {340, 750, 1, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Checkpoint& c = t.gates.checkpoints[size_t(i)];
    drag(c.position[0], c.position[2], loop[i].x, loop[i].z);
    EXPECT_NEAR(c.position[0], loop[i].x, 0.7f);
    EXPECT_NEAR(c.position[2], loop[i].z, 0.7f);
    float len = std::hypot(c.direction[0], c.direction[2]);
    drag(c.position[0] + c.size * c.direction[0] / len, c.position[2] + c.size * c.direction[2] / len,
         c.position[0] + 30 * loop[i].dx, c.position[2] + 30 * loop[i].dz);
    EXPECT_NEAR(c.size, 30, 1);
  }
  ASSERT_TRUE(editor_save(e));
  EXPECT_EQ(e.status, "Saved!");

  std::string check = tool(LR_TRACKCHECK_BIN, "tracks/loop");
  EXPECT_NE(check.find("No warnings"), std::string::npos) << check;
  EXPECT_NE(check.find("5 checkpoints"), std::string::npos) << check;
  std::string race = tool(LR_SIM_BIN, "--riders 4 --laps 2 --seconds 900 --quiet tracks/loop");
  EXPECT_NE(race.find("results final"), std::string::npos) << race;
}

}  // namespace
