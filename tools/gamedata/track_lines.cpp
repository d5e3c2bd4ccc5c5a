/*
 * Adds a track's learned riding lines from an on-disk store to a file plan. Each skill's gzip file
 * is read, inflated with zlib and added as text. The store's key file is then checked against a
 * key computed from the plan's own files through the read_planned callback. Those track files must
 * already be in the plan before gd_lines_plan runs, or the key comes out empty and a warning is
 * printed.
 */
#include "gamedata/track_lines.h"

#include <cstdio>
#include <cstdlib>

#include <zlib.h>

#include "gamedata/gd_file.h"
#include "robots/riding_lines.h"

#ifndef LR_LINES_STORE
// An empty default means there is no store unless the build or the environment supplies one, in
// which case gd_lines_plan adds nothing.
#define LR_LINES_STORE ""
#endif

namespace {

// The plain bytes of a gzip file; false when it is missing or damaged.
bool gunzip(const GdBytes& in, std::string& out) {
  z_stream zs{};
  // 15 + 32 asks zlib for the largest window and automatic detection of a gzip or zlib header.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  char buffer[65536];
  int status;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    status = inflate(&zs, Z_NO_FLUSH);
    // On any zlib error the loop stops with a status other than Z_STREAM_END, so the function
    // returns false, and out may hold partial data.
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (status != Z_STREAM_END);
  inflateEnd(&zs);
  return status == Z_STREAM_END;
}

struct PlanKey {
  const GdPlan* plan;
  std::string folder;
};

// Serves lines_key the planned bytes of a track file, found by its full archive path. The first
// item with that name wins.
bool read_planned(void* context, const char* file, std::string& bytes) {
  const PlanKey& k = *static_cast<const PlanKey*>(context);
  std::string name = "tracks/" + k.folder + "/" + file;
  for (const GdItem& item : k.plan->items)
    if (item.name == name) {
      bytes.assign(item.plain.begin(), item.plain.end());
      return true;
    }
  return false;
}

}  // namespace

std::string gd_lines_store() {
  const char* env = getenv("LR_LINES_STORE");
  return env && *env ? env : LR_LINES_STORE;
}

std::string gd_lines_plan_key(const GdPlan& plan, const std::string& folder) {
  PlanKey k{&plan, folder};
  std::string probe;
  // Without a planned terrain.hf the track's files are not in the plan yet, and the key is empty.
  if (!read_planned(&k, "terrain.hf", probe)) return "";
  return lines_key(read_planned, &k);
}

int gd_lines_plan(GdPlan& plan, const std::string& store, const std::string& archive, const std::string& folder,
                  GdEncoding encoding) {
  if (store.empty()) return 0;
  std::string dir = store + "/" + folder + "/";
  int added = 0;
  for (int skill = 0; skill < 3; ++skill) {
    GdBytes packed;
    // Checking for the file first lets a missing skill be skipped quietly, while a file that
    // exists but fails to read or inflate is reported.
    FILE* probe = fopen((dir + lines_file_name(skill) + ".gz").c_str(), "rb");
    if (!probe) continue;
    fclose(probe);
    std::string text;
    if (!gd_read_file(dir + lines_file_name(skill) + ".gz", packed) || !gunzip(packed, text)) {
      fprintf(stderr, "can't read the riding lines %s%s.gz\n", dir.c_str(), lines_file_name(skill));
      continue;
    }
    gd_plan_add_text(plan, archive, "tracks/" + folder + "/" + lines_file_name(skill), encoding, text);
    ++added;
  }
  if (added == 0) return 0;
  GdBytes key_bytes;
  std::string key = gd_read_file(dir + "key", key_bytes) ? std::string(key_bytes.begin(), key_bytes.end()) : "";
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  // A mismatch only warns, since the lines were already added. A missing key file reads as "" and
  // also warns unless the plan's key is empty too.
  if (key != gd_lines_plan_key(plan, folder))
    fprintf(stderr,
            "the riding lines of %s were learned on another version of the track: learn them again with "
            "'bash scripts/learn-lines.sh'\n",
            folder.c_str());
  return added;
}
