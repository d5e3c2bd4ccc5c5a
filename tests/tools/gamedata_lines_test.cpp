// The riding lines the generator ships: every generated track has lines for
// the three robot skills, they read as a table for the track's own gates
// with a line in every stretch the robots ride (and one from every starting
// gate), and they were learned on the track as it is generated now.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gamedata/gd_folder.h"
#include "gamedata/track_defs.h"
#include "gamedata/track_lines.h"
#include "gamedata_read.h"
#include "robots/riding_lines.h"
#include "track/gates.h"
#include "vfs/vfs.h"

using namespace gdtest;

namespace {

const GdItem* planned(const GdPlan& plan, const std::string& name) {
  for (const GdItem& item : plan.items)
    if (item.name == name) return &item;
  return nullptr;
}

TEST(GeneratedLines, EveryTrackShipsLinesForEverySkillLearnedOnItAsItIsNow) {
  auto plan = std::make_unique<GdPlan>();
  ASSERT_TRUE(gd_folder_plan(*plan));
  int count = 0;
  const GdTrack* tracks = gd_tracks(count);
  ASSERT_GT(count, 0);
  std::string folder = make_temp_folder();
  for (int i = 0; i < count; ++i) {
    std::string name = tracks[i].folder;
    SCOPED_TRACE(name);
    // The track's gates, read as the loader reads them.
    const GdItem* gates_item = planned(*plan, "tracks/" + name + "/timing_gates");
    ASSERT_NE(gates_item, nullptr);
    write_bytes(folder + "/game/tracks/" + name + "/timing_gates", text(gates_item->plain));
    Vfs vfs;
    vfs_set_folders(vfs, folder + "/home", folder + "/game");
    GateSet gates;
    ASSERT_TRUE(gates_read(gates, vfs, ("@tracks/" + name + "/timing_gates").c_str(), GateObjects{}, 0));
    LineLayout layout;
    lines_layout(layout, gates);
    ASSERT_GT(lines_table_count(layout), 0);

    for (int skill = 0; skill < 3; ++skill) {
      const GdItem* item = planned(*plan, "tracks/" + name + "/" + lines_file_name(skill));
      ASSERT_NE(item, nullptr) << lines_file_name(skill) << " is not shipped: bash scripts/learn-lines.sh --all";
      LineTable t;
      t.layout = layout;
      std::string body = text(item->plain);
      ASSERT_TRUE(lines_read_text(t, body.data(), body.size(), lines_file_name(skill)));
      // The robots ride from the grid through the tables of line gates 1,
      // 3, 5 ... over the first lap and then every normal lap.
      for (int64_t n = 1; n < int64_t(layout.first_lap) + 2 * layout.normal_lap; n += 2)
        EXPECT_GT(lines_used(t.tables[size_t(lines_table_of(layout, n))]), 0) << "line gate " << n;
      EXPECT_GE(lines_used(t.tables[1]), int(std::min<size_t>(gates.starting_gates.size(), LINE_PRUNE_TO)));
    }
    std::string stored = text(read_bytes(gd_lines_store() + "/" + name + "/key"));
    while (!stored.empty() && stored.back() == '\n') stored.pop_back();
    EXPECT_EQ(stored, gd_lines_plan_key(*plan, name))
        << "the riding lines of " << name << " were learned on another version of the track: "
        << "bash scripts/learn-lines.sh";
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
