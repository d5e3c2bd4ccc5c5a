// Names of the shared scenery files, as track files refer to them ("@" names
// of the game-data folder). The art writers store each under the name
// without its "@".
#pragma once

#define GD_ART_DIR "scenery/"

// A sky's images: this name followed by "_n.png" .. "_u.png" and "_env.png".
#define GD_ART_SKY "@scenery/sky"
#define GD_ART_FLARE_GLOW "@scenery/flare_glow.png"
#define GD_ART_FLARE_RING "@scenery/flare_ring.png"
#define GD_ART_FLARE_SPOT "@scenery/flare_spot.png"
#define GD_ART_ROOST "@scenery/roost.png"

// The start gate under the names a "timing_gates" line without names takes.
#define GD_ART_STARTGATE_MODEL "@startgate.jm"
#define GD_ART_STARTGATE_TEXTURE "@startgate.ppm"
#define GD_ART_STARTGATE_SHAPE "@startgate.shp"
#define GD_ART_BANNER_MODEL "@scenery/banner.jm"
#define GD_ART_BANNER_WIDE_MODEL "@scenery/banner_wide.jm"
#define GD_ART_BANNER_TEXTURE "@scenery/banner-repeat.seq"  // animated, repeats along the span
#define GD_ART_BANNER_FRAME "@scenery/banner-repeat.png"    // its still frame
#define GD_ART_HAYBALE_MODEL "@scenery/haybale.jm"
#define GD_ART_HAYBALE_TEXTURE "@scenery/haybale.j6"
#define GD_ART_HAYBALE_SHAPE "@scenery/haybale.shp"
#define GD_ART_TENT_MODEL "@scenery/tent.jm"
#define GD_ART_TENT_TEXTURE "@scenery/tent.ppm"  // ASCII PPM
#define GD_ART_TENT_SHAPE "@scenery/tent.shp"
#define GD_ART_TREE_MODEL "@scenery/tree.jm"
#define GD_ART_TREE_TEXTURE "@scenery/tree.png"
#define GD_ART_TREE_SHAPE "@scenery/tree.shp"
#define GD_ART_TOWER_MODEL "@scenery/tower.jm"
#define GD_ART_TOWER_TEXTURE "@scenery/tower.png"
#define GD_ART_TOWER_SHAPE "@scenery/tower.shp"
#define GD_ART_TOWER_NORMALS "@scenery/tower_norm.png"  // normal map, found by the texture's name
#define GD_ART_TOWER_SPECULAR "@scenery/tower_spec.png" // specular map (RGB strength, alpha exponent)
// A course marker post with two lower-detail variants ("_lod1", "_lod3").
#define GD_ART_MARKER_MODEL "@scenery/marker.jm"
#define GD_ART_MARKER_TEXTURE "@scenery/marker.png"  // a palette PNG

#define GD_ART_PINE "@scenery/pine.png"
#define GD_ART_OAK "@scenery/oak.png"
#define GD_ART_BUSH "@scenery/bush.j7"
#define GD_ART_CROWD "@scenery/crowd.png"
#define GD_ART_LAPBOARD "@scenery/lapboard.seq"  // drawable: the track scripts paint it (art_scenery.h)
#define GD_ART_FLAG "@scenery/flag.png"  // a feather flag, white to take the billboard's colour

// Start flagger: standing, board shown, board turned, board down, walking
// off; second flagger: four poses; course flaggers: standing and waving.
#define GD_ART_STARTER_PREFIX "@scenery/starter"   // + "1.png" .. "5.png"
#define GD_ART_MARSHAL_PREFIX "@scenery/marshal"   // + "1.png" .. "4.png"
#define GD_ART_FLAGGER_IDLE "@scenery/flagger_idle.png"
#define GD_ART_FLAGGER_WAVE "@scenery/flagger_wave.png"

#define GD_ART_DECAL_PAD "@scenery/pad.png"
#define GD_ART_DECAL_RUTS "@scenery/ruts.png"
#define GD_ART_DECAL_RUTS_SAND "@scenery/ruts_sand.png"
#define GD_ART_DECAL_PUDDLE "@scenery/puddle.png"
// Soft patches that vary large stretches of ground.
#define GD_ART_DECAL_DRY "@scenery/patch_dry.png"
#define GD_ART_DECAL_LUSH "@scenery/patch_lush.png"
#define GD_ART_DECAL_BARE "@scenery/patch_bare.png"
