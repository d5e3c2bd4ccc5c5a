// The track loader's fixed order of work.
#include "track/track_load.h"
#include "track/track_report.h"

#include <cstring>

#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "track/track_list.h"
#include "vfs/vfs.h"

namespace {

// Without a render hook there is nothing to measure, so 0 is reported and the log lines show 0
// bytes.
unsigned long texture_bytes(const TrackLoadHooks& h) {
  return h.render.texture_memory ? h.render.texture_memory(h.render.context) : 0;
}

// "... bytes texture memory used after ..." at verbosity 1 and up.
void texture_memory_line(const TrackLoadHooks& h, const char* after) {
  if (h.verbosity >= 1) log_message("%lu bytes texture memory used after %s\n", texture_bytes(h), after);
}

// With no loading hook the step's text goes to the log instead, so the step names still appear
// without a loading screen.
void begin(const TrackLoadHooks& h, const char* text) {
  if (h.loading.begin)
    h.loading.begin(h.loading.context, text);
  else
    log_message("%s\n", text);
}

// Progress and done, unlike begin, have no fallback: with no hook they do nothing.
void progress(const TrackLoadHooks& h, const char* text) {
  if (h.loading.progress) h.loading.progress(h.loading.context, text);
}

void done(const TrackLoadHooks& h, const char* text) {
  if (h.loading.done) h.loading.done(h.loading.context, text);
}

// Names a file inside the track folder in the file index: folder "tracks/x" and "lighting" give
// "@tracks/x/lighting".
std::string in_folder(const std::string& folder, const char* file) { return "@" + folder + "/" + file; }

// The program's own existence hook, when given, is asked instead of the virtual file system.
bool file_exists(const TrackLoadHooks& h, Vfs& vfs, const std::string& name) {
  if (h.exists) return h.exists(h.context, name.c_str());
  return vfs_exists(vfs, name.c_str());
}

// The scenery places objects on the ground through this, so its context must be the CurrentTrack
// whose terrain is already loaded.
float scenery_height(void* context, float x, float z) {
  return terrain_height(static_cast<CurrentTrack*>(context)->terrain, x, z);
}

// Scenery progress is dropped, so scenery reading sends no loading messages.
void scenery_progress(void* context, const char* text) {
  (void)context;
  (void)text;
}

// Steps 7 to 17: every file of the track.
bool read_track(TrackLoader& L, Vfs& vfs, const TrackLoadHooks& h) {
  CurrentTrack& t = L.track;
  const std::string& folder = t.folder;

  // A save that stopped after its journal is finished before anything is read.
  if (vfs_save_set_recover(vfs, "@" + folder)) log_message("Finished the interrupted save of '%s'\n", folder.c_str());

  begin(h, "Scanning");
  TrackHash hash;
  track_hash_begin(hash);
  // The identity hash is fed these files first, then the timing gates, the statues and each model,
  // in that order, so moving a track_hash_file call changes which digest the files give.
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo", "nofrills.js"}) {
    progress(h, "Scanning");
    track_hash_file(hash, vfs, in_folder(folder, file).c_str());
  }
  if (h.verbosity >= 1) log_message("Loading '%s'\n", ("@" + folder).c_str());

  lighting_read(t.lighting, vfs, in_folder(folder, "lighting").c_str(), h.assets, h.lighting);

  SurfaceReadTarget surfaces;
  surfaces.table = &t.surfaces;
  surfaces.loader.assets = h.assets;
  TerrainLoadParams params;
  params.folder = folder;
  params.texture_method = h.texture_method;
  params.detail = h.detail;
  // The terrain is drawn with programs only where the lighting file asks for it.
  params.shader_terrain = h.shader_terrain && t.lighting.values.dynamic_lighting != 0;
  params.verbosity = h.verbosity;
  params.surfaces = surfaces_read_named;
  params.surfaces_context = &surfaces;
  params.loading = h.loading;
  params.render = h.render;
  params.decals = h.decals;
  // When the caller gives no decal reader, the loader's own source is used; it lives in L, so the
  // hooks built from it stay valid as long as the loader.
  if (!params.decals.read) {
    L.decals.assets = h.assets;
    L.decals.shaders = h.shaders;
    L.decals.progress = h.loading.progress;
    L.decals.progress_context = h.loading.context;
    params.decals = scenery_decal_hooks(&L.decals);
  }
  params.digest = [](const void* bytes, size_t length, unsigned char out[20]) { ripemd160(bytes, length, out); };
  // A terrain failure ends the read; track_load then frees whatever was already read.
  if (!terrain_load(t.terrain, vfs, params)) return false;
  texture_memory_line(h, "hf creation");

  SceneryHooks scenery;
  scenery.assets = h.assets;
  // The scenery's height lookup needs the terrain, which is why scenery begins only after
  // terrain_load.
  scenery.context = &t;
  scenery.height = scenery_height;
  scenery.progress = scenery_progress;
  scenery.shaders = h.shaders;
  scenery.verbosity = h.verbosity;
  scenery_begin(t.scenery, scenery);

  std::string gates = in_folder(folder, "timing_gates");
  track_hash_file(hash, vfs, gates.c_str());
  GateObjects objects;
  objects.context = &t.scenery;
  objects.add = [](void* c, float x, float height, float z, float angle, const char* model, const char* texture,
                   const char* shape) {
    return scenery_add_object(*static_cast<Scenery*>(c), x, height, z, angle, model, texture, shape);
  };
  gates_read(t.gates, vfs, gates.c_str(), objects, h.verbosity);
  // Called before flaggers and billboards so the particle billboards are added while the billboard
  // list is still empty.
  if (h.particle_slots) h.particle_slots(h.context, t);

  begin(h, "Loading flaggers");
  // The flaggers depend on the checkpoint count, so the gates must be read first.
  scenery_read_flaggers(t.scenery, vfs, folder, int(t.gates.checkpoints.size()));
  texture_memory_line(h, "flagger creation");
  begin(h, "Loading billboards");
  scenery_read_billboards(t.scenery, vfs, folder);
  texture_memory_line(h, "billboard creation");
  track_hash_file(hash, vfs, in_folder(folder, "statues").c_str());
  begin(h, "Loading statues");
  scenery_read_statues(t.scenery, vfs, folder);
  begin(h, "Loading map");
  texture_memory_line(h, "statue creation");
  scenery_load_map(t.scenery, folder);
  // Every model the scenery uses, once, in the order of first use.
  std::vector<std::string> models;
  // Objects are hashed through their models: models a, b, a are hashed as a then b, so a model
  // repeated across objects counts once.
  for (const SceneryObject& o : t.scenery.objects) {
    if (o.model_name.empty()) continue;
    bool seen = false;
    for (const std::string& m : models) seen = seen || m == o.model_name;
    if (seen) continue;
    models.push_back(o.model_name);
    track_hash_file(hash, vfs, o.model_name.c_str());
  }
  track_hash_finish(hash);
  // The finished digest becomes the track's identity; files read after this point, such as the
  // cameras, are not part of it.
  memcpy(t.hash, hash.digest, TRACK_HASH_SIZE);

  scenery_read_cameras(t.scenery, vfs, folder);
  if (h.verbosity >= 1) log_message("%d cameras found\n", int(t.scenery.cameras.size()));
  return true;
}

}  // namespace

int64_t track_offline_start_tic(std::mt19937& random) {
  // The top 24 bits of the draw, scaled by 2/2^24, give u in [0, 2). A draw of 2^31 shifts to
  // 8388608, so u = 1.0 and the start is 14 seconds of tics.
  double u = double(random() >> 8) * (2.0 / 16777216.0);
  return int64_t((13 + u) * TICS_PER_SECOND);
}

// Every part is released and the loaded flag cleared, so a following load reads all the files
// again.
void track_free(TrackLoader& L, const TrackLoadHooks& h) {
  (void)h;
  log_message("Deallocating track\n");
  CurrentTrack& t = L.track;
  scenery_free(t.scenery);
  gates_clear(t.gates);
  lighting_reset(t.lighting);
  terrain_free(t.terrain);
  t.surfaces = SurfaceTable{};
  t.loaded = false;
  log_message("Finished deallocating track\n");
}

bool track_load(TrackLoader& L, Vfs& vfs, const TrackList& tracks, const TrackLoadRequest& r,
                const TrackLoadHooks& h) {
  begin(h, "Resetting...");
  log_message("Resetting\n");
  std::mt19937 fixed;
  // Without a caller's generator each load uses a fresh default-seeded one, so the shuffle and the
  // start tic repeat from load to load.
  std::mt19937& random = L.random ? *L.random : fixed;
  roster_shuffle(L.roster, random);
  begin(h, "Remembering lines");
  begin(h, "Cleaning up");
  if (h.race_reset) h.race_reset(h.context);

  // The race clock.
  RaceClock& c = L.clock;
  c = RaceClock{};
  // A negative limit is treated as no limit.
  c.time_limit = r.time_limit > 0 ? r.time_limit : 0;
  c.laps = r.laps;
  c.lap_count = r.laps;
  if (r.multiplayer) {
    c.start_tic = r.server_start_tic;
  } else {
    c.start_tic = track_offline_start_tic(random);
    if (r.start_tic >= 0) c.start_tic = r.start_tic;
    c.erosion = r.erosion;
    // A time trial is only possible offline: in a multiplayer race it stays false whatever the
    // line-up.
    c.time_trial = r.lineup == nullptr;
  }

  int found = tracks_find(tracks, r.folder);
  if (found < 0) {
    track_report(TRACK_ERROR, "No track '%s'\n", r.folder.c_str());
    // An unknown track also drops the one already loaded, so a failed load never leaves an old
    // track in use.
    if (L.track.loaded) track_free(L, h);
    return false;
  }
  const TrackInfo& info = tracks.tracks[size_t(found)];
  // The files are kept only for the same track, offline, and when neither the request nor the
  // console asked for a reload.
  bool keep = L.track.loaded && L.track.folder == info.folder && !r.multiplayer && !r.force_reload && !L.force_reload;
  // The console's request is used up by this load, whether or not the files are kept.
  L.force_reload = false;
  if (keep) {
    if (h.deformation_clear) h.deformation_clear(h.context);
  } else {
    if (L.track.loaded) track_free(L, h);
    if (h.assets_begin) h.assets_begin(h.assets_context);
    L.track.folder = info.folder;
    L.track.display_name = info.display_name;
    // On failure the partly read track is freed and loaded stays false.
    if (!read_track(L, vfs, h)) {
      track_free(L, h);
      return false;
    }
    L.track.loaded = true;
    if (h.files_read) h.files_read(h.context, L.track);
    if (h.deformation_clear) h.deformation_clear(h.context);
    if (r.multiplayer) L.track.terrain.edit_lock = 1;
  }

  // The line-up.
  int codes[LINEUP_SLOTS] = {};
  if (c.time_trial) {
    codes[0] = LINEUP_HUMAN;
    // A time trial puts the human alone in slot 0 and starts the race clock at 300 seconds.
    c.first_tic = 300 * TICS_PER_SECOND;
  } else {
    memcpy(codes, r.lineup, sizeof codes);
  }
  lineup_resolve(L.plan, codes, L.roster, r.demo);
  if (r.multiplayer) {
    // A race server's riders line up in slot order, one grid place after
    // another, on the server and on every client alike.
    int place = 0;
    // For example, occupied slots 0, 3 and 7 take grid places 0, 1 and 2.
    for (SlotRider& rider : L.plan.slot)
      if (rider.kind != SLOT_RIDER_NONE) rider.grid = place++;
  }
  // Slot 0 is only a placeholder; with no human slot, the first rider actually built replaces it
  // after the bikes.
  L.viewed_slot = L.plan.viewed >= 0 ? L.plan.viewed : 0;

  begin(h, "Analyzing lines");
  if (h.read_lines) h.read_lines(h.context, L.track, r.robot_skill);
  done(h, "Analyzing lines");

  begin(h, "Loading bikes");
  int first_rider = -1;
  for (int slot = 0; slot < LINEUP_SLOTS; ++slot) {
    const SlotRider& rider = L.plan.slot[slot];
    if (rider.kind == SLOT_RIDER_NONE) continue;
    progress(h, "Loading bikes");
    // A rider counts as built only when the hook exists and returns true, so with no add_rider the
    // view keeps slot 0.
    if (h.add_rider && h.add_rider(h.context, slot, rider, L.track) && first_rider < 0) first_rider = slot;
  }
  done(h, "Loading bikes");
  if (L.plan.viewed < 0 && first_rider >= 0) L.viewed_slot = first_rider;

  // Bytes shift to whole megabytes: 52428800 bytes show as 50 MB.
  message_post("%d MB texture memory used\n", int(texture_bytes(h) >> 20));
  // The purge comes after the riders so the bikes' textures and models are already asked for in
  // this generation.
  if (h.assets_purge) h.assets_purge(h.assets_context);

  // A timed race runs on the clock: laps and halfway are set far out of reach, while lap_count
  // keeps the laps asked for.
  if (c.time_limit > 0) {
    c.laps = c.halfway_lap = 1000000;
  } else {
    // Rounds up: 5 laps give a halfway lap of 3, 4 laps give 2.
    c.halfway_lap = (c.laps + 1) / 2;
  }
  if (h.race_ready) h.race_ready(h.context, L.track, c, L.plan);
  // The script starts on the race as it is set up: its prelude reads the
  // laps and the gates, and what it adds is never purged.
  std::string script = in_folder(L.track.folder, "nofrills.js");
  // nofrills.js takes precedence; frills.js is tried only when it is absent, and neither is
  // started if the chosen one does not exist.
  if (!file_exists(h, vfs, script)) script = in_folder(L.track.folder, "frills.js");
  if (h.start_script && file_exists(h, vfs, script)) h.start_script(h.context, script.c_str());
  return true;
}
