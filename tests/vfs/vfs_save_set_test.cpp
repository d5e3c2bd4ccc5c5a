// Files replaced together: staged, put in place through a journal, and the
// journal of a writer that stopped finished at the next load.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_util.h"
#include "vfs/vfs.h"

namespace {

struct SaveSetFixture : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  void SetUp() override { vfs_set_folders(vfs, dir / "home", dir / "game"); }
  std::string home(const std::string& file) { return dir / ("home/tracks/t/" + file); }
  bool save(const std::vector<std::pair<std::string, std::string>>& files) {
    VfsSaveSet set;
    vfs_save_set_begin(set, vfs, "@tracks/t");
    for (const auto& [name, text] : files)
      if (!vfs_save_set_text(set, name.c_str(), text)) {
        vfs_save_set_discard(set);
        return false;
      }
    return vfs_save_set_commit(set);
  }
};

TEST_F(SaveSetFixture, PutsEveryFileInPlaceAndLeavesNothingBehind) {
  ASSERT_TRUE(save({{"a", "one"}, {"b", ""}, {"c", "three"}}));
  EXPECT_EQ(read_file(home("a")), "one");
  EXPECT_EQ(read_file(home("b")), "");
  EXPECT_EQ(read_file(home("c")), "three");
  for (const char* gone : {"a.new", "b.new", "c.new", "save-journal", "save-journal.new"})
    EXPECT_FALSE(file_exists(home(gone))) << gone;
  EXPECT_FALSE(vfs_save_set_recover(vfs, "@tracks/t"));  // no journal left
}

// A file that cannot be staged drops the whole set: the old files stay.
TEST_F(SaveSetFixture, AFileThatCannotBeStagedKeepsEveryOldFile) {
  ASSERT_TRUE(save({{"a", "old a"}, {"b", "old b"}}));
  mkdir(home("b.new").c_str(), 0755);
  EXPECT_FALSE(save({{"a", "new a"}, {"b", "new b"}}));
  EXPECT_EQ(read_file(home("a")), "old a");
  EXPECT_EQ(read_file(home("b")), "old b");
  EXPECT_FALSE(file_exists(home("a.new")));
  EXPECT_FALSE(file_exists(home("save-journal")));
  // Names that would leave the folder are refused.
  VfsSaveSet set;
  vfs_save_set_begin(set, vfs, "@tracks/t");
  EXPECT_EQ(vfs_save_set_open(set, "../escape"), nullptr);
  EXPECT_FALSE(vfs_save_set_commit(set));
}

// The journal stands, some renames were done: the next load finishes them.
TEST_F(SaveSetFixture, RecoveryFinishesTheRenamesOfAJournal) {
  ASSERT_TRUE(save({{"a", "old a"}, {"b", "old b"}, {"c", "old c"}}));
  write_file(home("a.new"), "new a");
  write_file(home("c.new"), "new c");
  write_file(home("b"), "new b");  // renamed before the writer stopped
  write_file(home("save-journal"), "loamrun save\na\nb\nc\nend\n");
  EXPECT_TRUE(vfs_save_set_recover(vfs, "@tracks/t"));
  EXPECT_EQ(read_file(home("a")), "new a");
  EXPECT_EQ(read_file(home("b")), "new b");
  EXPECT_EQ(read_file(home("c")), "new c");
  EXPECT_FALSE(file_exists(home("save-journal")));
  EXPECT_FALSE(file_exists(home("a.new")));
}

// A journal is the home folder's own file, but a track folder copied from
// someone else may hold anything under that name: only plain names of the
// folder in a whole journal are ever renamed.
TEST_F(SaveSetFixture, RecoveryIgnoresJournalsThatDoNotReadAsOne) {
  write_file(dir / "home/tracks/victim", "kept");
  write_file(dir / "home/tracks/victim.new", "overwritten?");
  struct Case {
    const char* name;
    std::string journal;
  } cases[] = {
      {"climbing out", "loamrun save\n../victim\nend\n"},
      {"absolute", "loamrun save\n/tmp/victim\nend\n"},
      {"no end", "loamrun save\na\n"},
      {"not one", "hello\na\nend\n"},
      {"empty", ""},
      {"huge", "loamrun save\n" + std::string(1 << 17, 'a') + "\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home("a"), "old a");
    write_file(home("a.new"), "new a");
    write_file(home("save-journal"), c.journal);
    EXPECT_TRUE(vfs_save_set_recover(vfs, "@tracks/t"));
    EXPECT_EQ(read_file(home("a")), "old a");
    EXPECT_FALSE(file_exists(home("save-journal")));
    EXPECT_EQ(read_file(dir / "home/tracks/victim"), "kept");
  }
}

}  // namespace
