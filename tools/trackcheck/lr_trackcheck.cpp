// lr-trackcheck TRACK: loads one track's data files the way the game does and
// prints what it found and every error and warning the readers gave. Track
// makers run it to find mistakes in their files. LR_HOME names the
// game-data folder.
#include "bike/shape.h"
#include "image/texture_image.h"
#include "track/gates.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_list.h"
#include "track/track_report.h"
#include "platform/usage.h"
#include "vfs/vfs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every problem the readers reported, as they said it, in order; and the
// files the track names that could not be loaded.
struct CheckReport {
  std::vector<std::string> errors;    // files (or the track) refused
  std::vector<std::string> warnings;  // read on without the bad part
  // A set, so a name that fails several times is listed once, and the list comes out sorted.
  std::set<std::string> missing;      // files named by the track that could not be loaded
};

// The listener handed to track_report_listen, with the CheckReport as context. Trailing newlines
// are stripped because check_print adds its own. TRACK_ERROR goes to errors and every other kind
// goes to warnings.
static void check_problem(void* context, int kind, const char* text) {
  CheckReport& r = *(CheckReport*)context;
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  (kind == TRACK_ERROR ? r.errors : r.warnings).push_back(t);
}

static void check_print(const char* what, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // Adds a plural "s" unless there is exactly one: "1 error:", "3 warnings:".
  printf("%zu %s%s:\n", lines.size(), what, lines.size() == 1 ? "" : "s");
  for (const std::string& l : lines) printf("  %s\n", l.c_str());
}

// The asset loader of the check: a texture must be a readable image, a
// model or shape must exist. Handles count the distinct names asked for.
struct CheckAssets {
  Vfs* vfs = nullptr;
  CheckReport* report = nullptr;
  // A cache so that each name is checked, counted and reported once. A failure is cached as 0, so
  // asking for the same name again returns 0 silently.
  std::map<std::string, uint32_t> handles;  // name -> handle (0 = failed)
  int textures = 0, models = 0, shapes = 0; // distinct names loaded
};

// Adds '@' unless it is already there, so "x.png" and "@x.png" share one cache entry.
static std::string asset_name(const char* name) { return name[0] == '@' ? name : std::string("@") + name; }

// As the game reads textures: the first token picks the reader, and a LINK
// must lead to a readable texture (a link back to itself, to white).
static bool image_readable(Vfs& vfs, const std::string& name, int depth = 0) {
  TextureImage image;
  if (!texture_image_read(vfs, name.c_str(), image)) return false;
  if (image.kind != IMAGE_KIND_LINK) return true;
  // A chain deeper than 16 links, or a link naming itself, is judged instead by whether
  // @colors/white.png reads.
  if (depth > 16 || image.link == name) return image_readable(vfs, "@colors/white.png", 17);
  return image_readable(vfs, image.link, depth + 1);
}

static uint32_t check_asset(CheckAssets& a, const char* raw, const char* kind, int& counter) {
  // A null pointer, an empty name or "null" means no asset: the result is handle 0 with nothing
  // counted or reported.
  if (!raw || !*raw || strcmp(raw, "null") == 0) return 0;
  std::string name = asset_name(raw);
  auto it = a.handles.find(name);
  if (it != a.handles.end()) return it->second;
  bool ok;
  if (strcmp(kind, "texture") == 0) {
    ok = image_readable(*a.vfs, name);
  } else if (strcmp(kind, "shape") == 0) {
    // Read as the game reads it: a damaged shape leaves its object without one.
    Shape shape;
    std::string error;
    // A damaged shape is a warning carrying the loader's message and is cached as 0. It is neither
    // counted nor listed as missing. Any other result that is not SHAPE_OK is treated as missing.
    ShapeResult result = shape_load(shape, *a.vfs, name.c_str(), error);
    ok = result == SHAPE_OK;
    if (result == SHAPE_DAMAGED) {
      a.report->warnings.push_back("bad shape " + name + ": " + error);
      a.handles[name] = 0;
      return 0;
    }
  } else {
    // For models, and any other kind, the only check is that the file opens.
    VfsFile* f = vfs_open(*a.vfs, name.c_str(), "rb");
    ok = f != nullptr;
    vfs_close(f);
  }
  // Handles are 1 + the cache size before insertion, failures included, so a third distinct name
  // after two earlier ones gets 3 even if one of those failed.
  uint32_t handle = ok ? uint32_t(a.handles.size() + 1) : 0;
  a.handles[name] = handle;
  if (ok)
    ++counter;
  else
    a.report->missing.insert(std::string(kind) + " " + name);
  return handle;
}

// Builds callbacks as captureless lambdas (usable as plain function pointers) that all share one
// CheckAssets. Every reader below gets this loader, so one cache and one set of counts covers the
// whole track. exists only opens the file; it neither counts nor records anything as missing. The
// texture callback ignores its int argument.
static TrackAssets check_loader(CheckAssets& a) {
  TrackAssets t;
  t.context = &a;
  t.texture = [](void* c, const char* name, int) {
    CheckAssets& a = *(CheckAssets*)c;
    return check_asset(a, name, "texture", a.textures);
  };
  t.model = [](void* c, const char* name) {
    CheckAssets& a = *(CheckAssets*)c;
    return check_asset(a, name, "model", a.models);
  };
  t.shape = [](void* c, const char* name) {
    CheckAssets& a = *(CheckAssets*)c;
    return check_asset(a, name, "shape", a.shapes);
  };
  t.exists = [](void* c, const char* name) {
    CheckAssets& a = *(CheckAssets*)c;
    VfsFile* f = vfs_open(*a.vfs, asset_name(name).c_str(), "rb");
    vfs_close(f);
    return f != nullptr;
  };
  return t;
}

// The scenery height hook, with the Terrain as context.
static float check_height(void* context, float x, float z) { return terrain_height(*(Terrain*)context, x, z); }

static const char usage_text[] =
    "usage: lr-trackcheck TRACK\n"
    "  Loads the track as the game does and reports what is wrong with its files.\n"
    "  TRACK is a track folder (\"tracks/claypit\") or its display name.\n"
    "  --help, -h   this text\n"
    "  LR_HOME names the game-data folder; the home folder is searched first.\n";

int main(int argc, char** argv) {
  if (usage_asks_help(argc, argv)) return usage_help(usage_text);
  // Any argument starting with '-' is refused as an option, then exactly one track argument is
  // required.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-') return usage_refuse("lr-trackcheck", std::string("bad option '") + argv[i] + "'", usage_text);
  if (argc != 2) return usage_refuse("lr-trackcheck", "", usage_text);
  CheckReport report;
  track_report_listen(check_problem, &report);

  Vfs vfs;
  if (vfs_find_game_data(vfs) < 0) {
    fprintf(stderr, "No game data found: no zzzz.saf in");
    // Lists each search folder until vfs_search_folder returns null.
    for (int i = 0; const char* folder = vfs_search_folder(vfs, i); ++i) fprintf(stderr, " %s", folder);
    fprintf(stderr, "\nSet LR_HOME to the game-data folder.\n");
    return 1;
  }
  vfs_file_list(vfs);
  TrackList list;
  tracks_scan(list, vfs, 0);
  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A folder match is tried first. Otherwise the first track whose display name equals the
  // argument is taken.
  int found = tracks_find(list, folder);
  for (size_t i = 0; found < 0 && i < list.tracks.size(); ++i)
    if (list.tracks[i].display_name == folder) found = int(i);
  if (found < 0) {
    fprintf(stderr, "No track '%s'. Tracks found:\n", argv[1]);
    for (const TrackInfo& t : list.tracks) fprintf(stderr, "  %s (%s)\n", t.folder.c_str(), t.display_name.c_str());
    return 1;
  }
  const TrackInfo& track = list.tracks[size_t(found)];
  // Replaced by the track's real folder, so a display name given on the command line still builds
  // the right paths below.
  folder = track.folder;
  printf("Track %s \"%s\"\n", folder.c_str(), track.display_name.c_str());

  CheckAssets assets;
  assets.vfs = &vfs;
  assets.report = &report;
  TrackAssets loader = check_loader(assets);

  Lighting lighting;
  bool have_lighting = lighting_read(lighting, vfs, ("@" + folder + "/lighting").c_str(), loader, LightingHooks());

  SurfaceTable surfaces;
  SurfaceReadTarget target;
  target.table = &surfaces;
  // Surfaces are read during terrain_load through surfaces_read_named. Because they use the same
  // loader, their textures are cached and counted along with the rest.
  target.loader.assets = loader;
  Terrain terrain;
  TerrainLoadParams params;
  params.folder = folder;
  params.surfaces = surfaces_read_named;
  params.surfaces_context = &target;
  bool terrain_ok = terrain_load(terrain, vfs, params);

  Scenery scenery;
  SceneryHooks hooks;
  hooks.assets = loader;
  hooks.context = &terrain;
  // Scenery gets terrain heights only when the terrain loaded; otherwise the hook is null.
  hooks.height = terrain_ok ? check_height : nullptr;
  scenery_begin(scenery, hooks);
  GateObjects gate_objects;
  gate_objects.context = &scenery;
  gate_objects.add = [](void* c, float x, float height, float z, float angle, const char* model,
                        const char* texture, const char* shape) {
    return scenery_add_object(*(Scenery*)c, x, height, z, angle, model, texture, shape);
  };
  GateSet gates;
  bool have_gates = gates_read(gates, vfs, ("@" + folder + "/timing_gates").c_str(), gate_objects, 0);
  // Flaggers take the checkpoint count, so the gates must be read before them.
  SceneryFileStatus flaggers = scenery_read_flaggers(scenery, vfs, folder, int(gates.checkpoints.size()));
  SceneryFileStatus billboards = scenery_read_billboards(scenery, vfs, folder);
  SceneryFileStatus statues = scenery_read_statues(scenery, vfs, folder);
  uint32_t map = scenery_load_map(scenery, folder);
  SceneryFileStatus cameras = scenery_read_cameras(scenery, vfs, folder);
  std::vector<Decal> decals;
  SceneryFileStatus decal_status = scenery_read_decals(decals, vfs, folder, loader, false);

  if (terrain_ok) {
    printf("Terrain: %d x %d points, spacing %g, %g ft square, heights %.2f to %.2f\n", terrain.size, terrain.size,
           double(terrain.spacing), double(terrain.extent), double(terrain.min_height), double(terrain.max_height));
    printf("  tile map %d x %d, %s, shadows %s\n", terrain.tile_side, terrain.tile_side,
           terrain.info.shading_x2 ? "shadingx2.ppm" : "shading.ppm", terrain.info.shadows ? "yes" : "no");
  } else {
    printf("Terrain: did not load\n");
  }
  printf("Surfaces: %d from %s\n", surfaces_count(surfaces), surfaces.from_texturelist ? "texturelist" : "tileinfo");
  // Plain surfaces by name; blends ("a/b ...") and variants ("a alt 1") counted.
  std::set<std::string> plain;
  int blends = 0, variants = 0;
  for (int i = 0; i < surfaces_count(surfaces); ++i) {
    const Surface& sf = surfaces_get(surfaces, i);
    // A name containing '/' counts as a blend, one containing " alt" as a variant, and anything
    // else goes into plain, which is sorted and deduplicated. Example: "grass/dirt 2" is a blend
    // and "dirt alt 1" a variant.
    if (sf.name.find('/') != std::string::npos)
      ++blends;
    else if (sf.name.find(" alt") != std::string::npos)
      ++variants;
    else
      plain.insert(sf.name);
  }
  printf("  ");
  for (const std::string& n : plain) printf("%s ", n.c_str());
  printf("(%d variants, %d blends)\n", variants, blends);
  if (have_gates)
    printf("Gates: %zu starting gates, %zu checkpoints, first lap %d (%d counted), lap %d (%d counted)%s\n",
           gates.starting_gates.size(), gates.checkpoints.size(), gates.first_lap_length, gates.first_lap_counted,
           gates.normal_lap_length, gates.normal_lap_counted, gates_valid(gates) ? "" : ", NOT VALID");
  else
    printf("Gates: no timing_gates file\n");
  // Statues are counted from first_statue on, and billboards from first_plain_billboard on;
  // entries before those indices are not in these counts.
  printf("Scenery: %zu statues, %zu billboards, %zu course flaggers, %zu decals, map %s\n",
         scenery.objects.size() - size_t(scenery.first_statue),
         scenery.billboards.size() - size_t(scenery.first_plain_billboard), scenery.course_flaggers.size(),
         decals.size(), map ? "yes" : "no");
  int mapped = 0;
  // An entry of 0 or more counts as a checkpoint watched by a camera.
  for (int c : scenery.gate_camera) mapped += c >= 0;
  printf("Cameras: %zu, %d checkpoints watched\n", scenery.cameras.size(), mapped);
  if (have_lighting)
    printf("Lighting: sun (%.2f %.2f %.2f), fog density %g, %zu flares\n", double(lighting.values.sun_vector[0]),
           double(lighting.values.sun_vector[1]), double(lighting.values.sun_vector[2]),
           double(lighting.fog_density), lighting.flares.size());
  else
    printf("Lighting: no lighting file (defaults)\n");
  // Each count is of distinct names that loaded, across all the files read.
  printf("Files: %d textures, %d models, %d shapes loaded\n", assets.textures, assets.models, assets.shapes);
  (void)flaggers;
  (void)billboards;
  (void)statues;
  (void)cameras;
  (void)decal_status;

  // Missing files come after the readers' own warnings, in the set's sorted order.
  for (const std::string& m : report.missing) report.warnings.push_back("missing " + m);
  check_print("error", report.errors);
  check_print("warning", report.warnings);
  if (report.errors.empty() && report.warnings.empty()) printf("No warnings\n");
  track_report_listen(nullptr, nullptr);
  terrain_free(terrain);
  scenery_free(scenery);
  // The exit status is 1 only when the terrain failed; errors and warnings alone still give 0.
  return terrain_ok ? 0 : 1;
}
