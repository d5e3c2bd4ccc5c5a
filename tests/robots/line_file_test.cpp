// The riding-lines file on disk: a file cut short keeps every whole line
// before the cut, points off the track's ground are damaged records, a file
// is read as a stream in bounded memory, and a write stopped at any moment
// (killed, or the disk full) leaves the old file or the new one whole.
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "line_fixture.h"
#include "robots/riding_lines.h"
#include "test_util.h"
#include "track/terrain.h"
#include "vfs/vfs.h"

namespace {

// A table of the three-gate track with `per_table` lines of `points` points
// in each of its six tables, each with statistics of its own.
LineTable learned(int per_table, int points, int salt = 0) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  for (size_t k = 0; k < t.tables.size(); ++k)
    for (int i = 0; i < per_table; ++i) {
      std::vector<LinePoint> p = straight(points, float(k * 10), float(i * 3 + salt), 30.0f + float(i));
      EXPECT_EQ(lines_offer(t, int(k), p, 100 + i, 200 + i + salt, 0), LINE_TAKEN);
      lines_record_run(t.tables[k][size_t(i)], 101 + i, 203 + i);
    }
  return t;
}

int line_count(const LineTable& t) {
  int n = 0;
  for (const LineSlots& s : t.tables) n += lines_used(s);
  return n;
}

// Whether every line of `part` is the line in the same slot of `whole`.
bool lines_within(const LineTable& part, const LineTable& whole) {
  for (size_t k = 0; k < part.tables.size(); ++k)
    for (size_t i = 0; i < LINE_SLOTS; ++i) {
      const RidingLine &a = part.tables[k][i], &b = whole.tables[k][i];
      if (a.points.empty()) continue;
      if (a.points.size() != b.points.size() || a.time2 != b.time2 || a.sum2 != b.sum2) return false;
      for (size_t j = 0; j < a.points.size(); ++j)
        if (std::fabs(a.points[j].z - b.points[j].z) > 1e-4f || std::fabs(a.points[j].speed - b.points[j].speed) > 1e-4f)
          return false;
    }
  return true;
}

// The table a file holds for the three-gate track (read as the robots do).
LineTable read_back(Vfs& vfs, const std::string& name, bool* ok = nullptr) {
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  bool read = lines_read(t, vfs, name.c_str());
  if (ok) *ok = read;
  return t;
}

// A file cut anywhere (killed in the middle of an old in-place write, the
// disk full) gives back the whole lines before the cut, in their slots.
TEST(LineFile, ACutFileKeepsEveryWholeLineBeforeTheCut) {
  LineTable t = learned(10, 20);
  std::string text = lines_text(t);
  int previous = -1;
  for (double share : {0.05, 0.3, 0.5, 0.77, 0.999}) {
    SCOPED_TRACE(share);
    size_t cut = size_t(double(text.size()) * share);
    LineTable back;
    back.layout = t.layout;
    EXPECT_FALSE(lines_read_text(back, text.data(), cut, "cut"));
    int kept = line_count(back);
    EXPECT_TRUE(lines_within(back, t));
    // Each line takes about a sixtieth of the text.
    EXPECT_GE(kept, int(share * 60) - 2);
    EXPECT_GT(kept, previous);
    previous = kept;
    // What was kept writes back whole: the next save loses nothing more.
    std::string again = lines_text(back);
    LineTable twice;
    twice.layout = t.layout;
    EXPECT_TRUE(lines_read_text(twice, again.data(), again.size(), "again"));
    EXPECT_EQ(lines_text(twice), again);
  }
  EXPECT_LT(previous, 60);
}

// On a track the points must lie over its ground: the grid and its heights
// widened by LINE_GROUND_MARGIN.
TEST(LineFile, PointsOffTheTrackGroundAreDamagedRecords) {
  Terrain ground;
  ground.extent = 1000;
  ground.min_height = -20;
  ground.max_height = 80;
  const std::string good = " 1 10 20 0 1000000 1000000 0 0 0  [ 10 0 10 ] 30 0 ";
  struct Case {
    const char* point;
    bool ok;
  } cases[] = {
      {"[ 0 -20 0 ]", true},          {"[ 1000 80 1000 ]", true},     {"[ -499 0 500 ]", true},
      {"[ 1499 579 1499 ]", true},    {"[ -501 0 500 ]", false},      {"[ 500 0 1501 ]", false},
      {"[ 500 -521 500 ]", false},    {"[ 500 581 500 ]", false},     {"[ 3e38 0 0 ]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
    lines_set_ground(t, &ground);
    std::string text = std::string("ct03 6  2 ") + good + " 1 10 20 0 1000000 1000000 0 0 0  " + c.point +
                       " 30 0  0 0 0 0 0 ";
    EXPECT_EQ(lines_read_text(t, text.data(), text.size(), "ground"), c.ok);
    EXPECT_EQ(lines_used(t.tables[0]), c.ok ? 2 : 1);
  }
  // Without a terrain only the absurd is refused.
  LineTable t = table_for(gate_set({0, 1, 2}, {0, 1, 2}));
  lines_set_ground(t, &ground);
  lines_set_ground(t, nullptr);
  EXPECT_TRUE(lines_point_ok(t, LinePoint{5000, -3000, 90000, 30, 0}));
  EXPECT_FALSE(lines_point_ok(t, LinePoint{2e6f, 0, 0, 30, 0}));
}

// Heap bytes in use (small and mapped blocks alike).
size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A file is parsed as it streams in: tens of megabytes of blanks inside it
// (as a small gzip file inflates to) never sit in memory at once. The
// stream is a pipe whose writer measures the heap while the reader takes it.
TEST(LineFile, AFileIsReadAsAStreamInBoundedMemory) {
  TempDir dir;
  std::string fifo = dir / "lines_expert";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LineTable t = learned(2, 5);
  std::string text = lines_text(t);
  size_t split = text.find("[");  // inside the first line's record
  ASSERT_NE(split, std::string::npos);
  const size_t blanks = 48u << 20;
  std::atomic<size_t> growth{0};
  signal(SIGPIPE, SIG_IGN);  // a reader that stops early ends the writer, not the test
  std::thread writer([&] {
    FILE* f = fopen(fifo.c_str(), "wb");
    if (!f) return;
    size_t base = heap_in_use();
    fwrite(text.data(), 1, split, f);
    std::string chunk(65536, ' ');
    for (size_t sent = 0; sent < blanks; sent += chunk.size()) {
      if (fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) break;
      size_t now = heap_in_use();
      if (now > base && now - base > growth) growth = now - base;
    }
    fwrite(text.data() + split, 1, text.size() - split, f);
    fclose(f);
  });
  Vfs vfs;
  LineTable back = read_back(vfs, fifo);
  writer.join();
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(lines_text(back), text);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator is not the one measured
  EXPECT_LT(growth.load(), size_t(8) << 20) << "the blanks were kept in memory";
#endif
}

// Whether a file holds exactly this text (without printing either).
::testing::AssertionResult holds(const std::string& path, const std::string& text) {
  std::string bytes = read_file(path);
  if (bytes == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes, not the " << text.size()
                                       << " expected";
}

struct LineWrite : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  const std::string name = "@tracks/t/lines_amateur";
  void SetUp() override { vfs_set_folders(vfs, dir / "home", dir / "game"); }
  std::string target() const { return dir / "home/tracks/t/lines_amateur"; }
};

// The write stopped between the new file's last byte and its rename (as a
// kill -9 there would): the old file stands whole and the new bytes wait
// whole beside it; the next save puts its own in place.
TEST_F(LineWrite, AStopBetweenWriteAndRenameLeavesTheOldFileWhole) {
  LineTable old_table = learned(8, 12, 0), new_table = learned(9, 12, 1);
  ASSERT_TRUE(lines_write(old_table, vfs, name.c_str()));
  VfsReplacement staged;
  ASSERT_TRUE(lines_write_staged(new_table, vfs, name.c_str(), staged));
  EXPECT_TRUE(holds(target(), lines_text(old_table)));
  EXPECT_TRUE(holds(target() + ".new", lines_text(new_table)));
  bool ok = false;
  EXPECT_TRUE(lines_text(read_back(vfs, name, &ok)) == lines_text(old_table));
  EXPECT_TRUE(ok);
  // The program starts again and leaves the track: its own table goes in.
  ASSERT_TRUE(lines_write(new_table, vfs, name.c_str()));
  EXPECT_TRUE(holds(target(), lines_text(new_table)));
  EXPECT_FALSE(file_exists(target() + ".new"));
}

// A writer killed (SIGKILL) at moments spread over its work, again and
// again: the file that stands is always one of the two tables whole.
TEST_F(LineWrite, KilledWhileWritingLeavesTheOldOrTheNewFileWhole) {
  LineTable a = learned(20, 60, 0), b = learned(21, 60, 1);
  const std::string text_a = lines_text(a), text_b = lines_text(b);
  ASSERT_TRUE(lines_write(a, vfs, name.c_str()));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) lines_write(i % 2 ? a : b, vfs, name.c_str());
    }
    usleep(useconds_t(2000 + 2500 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string stands = read_file(target());
    EXPECT_TRUE(stands == text_a || stands == text_b) << stands.size() << " bytes of " << text_a.size() << " or "
                                                      << text_b.size();
    bool ok = false;
    read_back(vfs, name, &ok);
    EXPECT_TRUE(ok);
  }
}

// A disk that fills up during the write: the save fails and the old file
// stands whole.
TEST_F(LineWrite, AFullDiskKeepsTheOldFile) {
  LineTable old_table = learned(3, 10), new_table = learned(30, 40, 1);
  ASSERT_TRUE(lines_write(old_table, vfs, name.c_str()));
  {
    FileSizeLimit full(lines_text(new_table).size() / 2);
    EXPECT_FALSE(lines_write(new_table, vfs, name.c_str()));
  }
  EXPECT_TRUE(holds(target(), lines_text(old_table)));
  EXPECT_FALSE(file_exists(target() + ".new"));
}

}  // namespace
