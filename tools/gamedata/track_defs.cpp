#include "gamedata/track_defs.h"

#include <cstring>

#include "gamedata/art_names.h"

// Corners are arcs given by their two ends and the points at 45 degrees
// between, so the curve keeps a steady radius through them.
static const double diag = 0.70710678118654752;

// Clay Pit: 1024 ft square, about 3300 ft a lap. A wide start pad funnels
// into a long start straight; then a rhythm lane, a tabletop, a double into
// sand whoops, a big tabletop and a triple, a step-up climbing the hill, a
// second rhythm lane coming down it, a tabletop and a double into a muddy
// hairpin, and the back straight with a big tabletop, a double, rollers and
// the finish jump. Every corner is bermed.
static const GdPoint claypit_loop[] = {
    {200, 160}, {380, 160}, {560, 160},                                           // 0-2 start straight
    {560 + 60 * diag, 220 - 60 * diag}, {620, 220},                               // 3-4 turn 1
    {620, 300}, {620, 380},                                                       // 5-6 rhythm lane
    {680 - 60 * diag, 380 + 60 * diag}, {680, 440},                               // 7-8 turn 2
    {740, 440}, {800, 440},                                                       // 9-10 tabletop
    {800 + 60 * diag, 500 - 60 * diag}, {860, 500},                               // 11-12 turn 3
    {860, 630}, {860, 760},                                                       // 13-14 double, sand whoops
    {800 + 60 * diag, 760 + 60 * diag}, {800, 820},                               // 15-16 turn 4
    {680, 820}, {560, 820},                                                       // 17-18 tabletop, triple
    {560 - 60 * diag, 760 + 60 * diag}, {500, 760},                               // 19-20 turn 5
    {500, 680}, {500, 600},                                                       // 21-22 step-up, uphill
    {440 + 60 * diag, 600 - 60 * diag}, {440, 540},                               // 23-24 turn 6
    {370, 540}, {300, 540},                                                       // 25-26 rhythm lane, downhill
    {300 - 60 * diag, 600 - 60 * diag}, {240, 600},                               // 27-28 turn 7
    {240, 700}, {240, 800},                                                       // 29-30 tabletop, double
    {190 + 50 * diag, 800 + 50 * diag}, {190, 850}, {190 - 50 * diag, 800 + 50 * diag},  // 31-33 hairpin
    {140, 800}, {140, 650}, {140, 500}, {140, 360}, {140, 220},                   // 34-38 back straight
    {200 - 60 * diag, 220 - 60 * diag},                                           // 39 last turn
};

static const GdBump claypit_bumps[] = {
    // at, offset, rise, top, fall, height, across, repeat, lip
    {2, -15, 15, 94, 15, 6.0, GD_ACROSS_BANK, 1, false},    // turn 1
    {4, 12, 8, 0, 8, 3.0, GD_ACROSS_FULL, 8, false},        // rhythm lane
    {6, -15, 15, 94, 15, 5.5, GD_ACROSS_BANK, 1, false},    // turn 2
    {8, 10, 18, 30, 18, 5.0, GD_ACROSS_FULL, 1, false},     // tabletop
    {10, -15, 15, 94, 15, 6.0, GD_ACROSS_BANK, 1, false},   // turn 3
    {12, 15, 18, 2, 10, 6.5, GD_ACROSS_FULL, 1, true},      // double: kicker,
    {12, 75, 8, 4, 26, 5.5, GD_ACROSS_FULL, 1, false},      // landing
    {12, 130, 5, 0, 5, 1.4, GD_ACROSS_FULL, 11, false},     // sand whoops
    {14, -15, 15, 94, 15, 6.0, GD_ACROSS_BANK, 1, false},   // turn 4
    {16, 20, 24, 40, 24, 7.0, GD_ACROSS_FULL, 1, false},    // big tabletop
    {16, 130, 16, 2, 10, 5.5, GD_ACROSS_FULL, 1, true},     // triple: kicker,
    {16, 190, 8, 2, 20, 5.0, GD_ACROSS_FULL, 1, false},     // landing
    {18, -15, 15, 94, 15, 6.0, GD_ACROSS_BANK, 1, false},   // turn 5
    {20, 20, 16, 2, 8, 4.5, GD_ACROSS_FULL, 1, true},       // step-up: kicker,
    {20, 70, 10, 40, 20, 4.0, GD_ACROSS_FULL, 1, false},    // plateau
    {22, -15, 15, 94, 15, 5.0, GD_ACROSS_BANK, 1, false},   // turn 6
    {24, 10, 9, 2, 9, 3.5, GD_ACROSS_FULL, 5, false},       // rhythm lane downhill
    {26, -15, 15, 94, 15, 5.0, GD_ACROSS_BANK, 1, false},   // turn 7
    {28, 25, 20, 30, 20, 5.5, GD_ACROSS_FULL, 1, false},    // tabletop
    {28, 110, 14, 2, 8, 4.5, GD_ACROSS_FULL, 1, true},      // double: kicker,
    {28, 155, 6, 2, 16, 4.0, GD_ACROSS_FULL, 1, false},     // landing
    {30, -15, 15, 157, 15, 7.0, GD_ACROSS_BANK, 1, false},  // hairpin
    {34, 30, 24, 40, 24, 7.0, GD_ACROSS_FULL, 1, false},    // big tabletop
    {34, 170, 18, 2, 10, 6.5, GD_ACROSS_FULL, 1, true},     // double: kicker,
    {34, 230, 8, 4, 26, 5.5, GD_ACROSS_FULL, 1, false},     // landing
    {34, 320, 8, 0, 8, 2.5, GD_ACROSS_FULL, 4, false},      // rollers
    {34, 430, 18, 20, 18, 5.0, GD_ACROSS_FULL, 1, false},   // finish jump
    {38, -15, 15, 94, 15, 5.0, GD_ACROSS_BANK, 1, false},   // last turn
};

// 20 gates 3.5 ft apart need a pad 72 ft wide; it narrows to the track's 22
// ft over 160 ft, like a funnel into the first straight.
static const GdWiden claypit_widen[] = {{{0, 25}, 15, 40, 160, 50}};

static const GdMound claypit_mounds[] = {
    {470, 650, 170, 16},  // the hill the step-up climbs
    {400, 400, 100, 9},   // the spectators' hill inside the course
};

static const GdSection claypit_sections[] = {
    {{0, -10}, 340, GD_SURFACE_HARDPACK},  // start pad and straight
    {{12, 120}, 130, GD_SURFACE_SAND},     // whoops
    {{30, -25}, 200, GD_SURFACE_MUD},      // hairpin
};

static const GdPatch claypit_patches[] = {{300, 225, 520, 300, GD_SURFACE_HARDPACK, 0.8}};  // paddock

// Sand Hill: 1024 ft square of rolling dunes, about 4000 ft a lap, laid
// as one flowing curve with no straight joined to another at an angle. A
// hardpack start straight sweeps into a long bermed right-hander, a rhythm
// section runs down the far side into a fast left sweeper, the lap winds
// round the big dune in the middle, climbs the long diagonal over a
// tabletop and a double, turns in the dirt hairpin, runs back over a second
// tabletop and double, sweeps down the near side over rollers and a last
// tabletop to the finish. Every landing is at least as long as the gap
// before it.
static const GdPoint sandhill_loop[] = {
    {230, 880}, {420, 900}, {600, 880},                       // 0-2 start straight
    {760, 820}, {860, 700},                                   // 3-4 first sweeper
    {880, 560}, {820, 440},                                   // 5-6 rhythm section
    {700, 400}, {600, 470},                                   // 7-8 fast left
    {560, 600}, {470, 680}, {350, 660},                       // 9-11 round the dune
    {290, 560}, {330, 440},                                   // 12-13 the S
    {450, 330}, {600, 260}, {730, 225},                       // 14-16 the diagonal: tabletop, double
    {835, 205}, {900, 150}, {880, 85}, {800, 65},             // 17-20 hairpin
    {680, 80}, {500, 110}, {320, 170},                        // 21-23 back: tabletop, double
    {170, 280}, {120, 450},                                   // 24-25 top sweeper
    {130, 640}, {160, 800},                                   // 26-27 rollers, last tabletop
};

static const GdBump sandhill_bumps[] = {
    // at, offset, rise, top, fall, height, across, repeat, lip
    {3, -90, 30, 150, 30, 6.0, GD_ACROSS_BANK, 1, false},   // first sweeper
    {4, 60, 10, 0, 10, 3.0, GD_ACROSS_FULL, 7, false},      // rhythm section
    {6, 20, 25, 130, 25, 5.5, GD_ACROSS_BANK, 1, false},    // fast left
    {9, 30, 25, 120, 25, 5.0, GD_ACROSS_BANK, 1, false},    // round the dune
    {11, 40, 20, 90, 20, 5.0, GD_ACROSS_BANK, 1, false},    // the S, first half
    {12, 80, 20, 70, 20, 4.5, GD_ACROSS_BANK, 1, false},    // second half
    {14, -40, 20, 35, 45, 5.0, GD_ACROSS_FULL, 1, false},   // tabletop: face, deck, landing
    {15, -30, 18, 2, 14, 5.5, GD_ACROSS_FULL, 1, true},     // double: kicker, lip 40 ft before
    {15, 14, 14, 4, 45, 5.5, GD_ACROSS_FULL, 1, false},     // the landing's crest, 45 ft down
    {17, -10, 20, 150, 20, 7.0, GD_ACROSS_BANK, 1, false},  // hairpin
    {21, 10, 20, 40, 50, 5.0, GD_ACROSS_FULL, 1, false},    // second tabletop
    {22, -50, 18, 2, 14, 6.0, GD_ACROSS_FULL, 1, true},     // double: kicker, lip 45 ft before
    {22, -1, 14, 4, 50, 6.0, GD_ACROSS_FULL, 1, false},     // the landing's crest, 50 ft down
    {23, 60, 25, 170, 25, 6.0, GD_ACROSS_BANK, 1, false},   // top sweeper
    {26, -70, 9, 0, 9, 2.5, GD_ACROSS_FULL, 5, false},      // rollers
    {26, 30, 18, 25, 35, 4.5, GD_ACROSS_FULL, 1, false},    // last tabletop
    {27, 20, 20, 70, 20, 5.5, GD_ACROSS_BANK, 1, false},    // last turn onto the straight
};

// 16 gates 3.5 ft apart on a pad 58 ft wide, narrowing into the straight.
static const GdWiden sandhill_widen[] = {{{0, 40}, 10, 40, 140, 36}};

static const GdMound sandhill_mounds[] = {
    {600, 560, 150, 18},  // the big dune the lap winds round
    {300, 300, 120, 12},  // a dune inside the top sweeper
    {760, 640, 90, 10},   // inside the first sweeper
    {140, 120, 160, 20},  // dunes in the corners, behind the scenery
    {900, 900, 170, 24},
};

static const GdSection sandhill_sections[] = {
    {{0, -40}, 420, GD_SURFACE_HARDPACK},  // start pad and straight
    {{17, -30}, 190, GD_SURFACE_DIRT},     // the hairpin's hard base
};

static const GdPatch sandhill_patches[] = {{290, 720, 470, 810, GD_SURFACE_HARDPACK, 0.85}};  // paddock

#define COUNT(a) int(sizeof(a) / sizeof((a)[0]))

static const GdTrack tracks[] = {
    {
        .folder = "claypit",
        .name = "Clay Pit MX",
        .description = "Red clay on a grass field: a long start straight, square bermed corners, rhythm lanes,\n"
                       "tabletops and doubles, a sand whoop section and a muddy hairpin. Late afternoon.",
        .exponent = 8,
        .spacing = 2.0,
        .width = 22,
        .shoulder = 12,
        .controls = claypit_loop,
        .control_count = COUNT(claypit_loop),
        .bumps = claypit_bumps,
        .bump_count = COUNT(claypit_bumps),
        .ground = {10, 2.5, 340, 26, 90, 0.5},
        .widen = claypit_widen,
        .widen_count = COUNT(claypit_widen),
        .mounds = claypit_mounds,
        .mound_count = COUNT(claypit_mounds),
        .ground_surface = GD_SURFACE_GRASS,
        .line_surface = GD_SURFACE_DIRT,
        .sections = claypit_sections,
        .section_count = COUNT(claypit_sections),
        .patches = claypit_patches,
        .patch_count = COUNT(claypit_patches),
        .start = {0, 70},
        .gate_count = 20,
        .gate_pitch = 3.5,
        .finish = {37, 70},
        .checkpoint_pitch = 160,
        .lighting = {{-0.62, 0.40, 0.55},  // a late-afternoon sun in the south-west, 27 degrees up
                     {0.95, 0.90, 0.80},
                     {0.50, 0.52, 0.58},
                     {0.20, 0.20, 0.22},
                     {0.70, 0.75, 0.82},
                     0.0004,
                     0.5,
                     4000},
        .sky = {GD_ART_SKY,
                {0.26, 0.46, 0.80},
                {0.78, 0.83, 0.88},
                {1.00, 0.93, 0.80},
                {0.30, 0.36, 0.24},
                0.45,
                {0.98, 0.97, 0.95},
                {0.64, 0.67, 0.74},
                {0.55, 0.63, 0.70},
                5.0,
                {0.22, 0.32, 0.20},
                2.6,
                7,
                true},
        .seed = 7,
        .tree_count = 120,
        .pine_boards = 12,
        .bush_boards = 10,
        .flag_boards = 8,
        .ground_patches = 45,
    },
    {
        .folder = "sandhill",
        .name = "Sand Hill MX",
        .description = "Deep sand over rolling dunes and scrub: a flowing lap of sweeping berms, a rhythm\n"
                       "section, tabletops and doubles. Early morning.",
        .exponent = 8,
        .spacing = 2.0,
        .width = 22,
        .shoulder = 12,
        .controls = sandhill_loop,
        .control_count = COUNT(sandhill_loop),
        .bumps = sandhill_bumps,
        .bump_count = COUNT(sandhill_bumps),
        .ground = {12, 4, 430, 30, 110, 0.6, 7},
        .widen = sandhill_widen,
        .widen_count = COUNT(sandhill_widen),
        .mounds = sandhill_mounds,
        .mound_count = COUNT(sandhill_mounds),
        .ground_surface = GD_SURFACE_SCRUB,
        .line_surface = GD_SURFACE_SAND,
        .sections = sandhill_sections,
        .section_count = COUNT(sandhill_sections),
        .patches = sandhill_patches,
        .patch_count = COUNT(sandhill_patches),
        .start = {0, 80},
        .gate_count = 16,
        .gate_pitch = 3.5,
        .finish = {27, -20},
        .checkpoint_pitch = 170,
        .lighting = {{0.90, 0.32, -0.30},  // an early sun low in the east, 18 degrees up
                     {1.00, 0.86, 0.66},
                     {0.44, 0.47, 0.56},
                     {0.20, 0.20, 0.24},
                     {0.84, 0.82, 0.78},
                     0.0007,
                     0.5,
                     4000},
        .sky = {"@tracks/sandhill/sky",
                {0.42, 0.58, 0.82},
                {0.94, 0.86, 0.76},
                {1.00, 0.86, 0.62},
                {0.58, 0.52, 0.40},
                0.25,
                {1.00, 0.93, 0.86},
                {0.70, 0.66, 0.70},
                {0.76, 0.72, 0.64},
                4.0,
                {0.34, 0.38, 0.26},
                1.8,
                11,
                false},
        .seed = 11,
        .tree_count = 90,
        .pine_boards = 14,
        .bush_boards = 10,
        .flag_boards = 8,
        .ground_patches = 40,
    },
};

const GdTrack* gd_tracks(int& count) {
  count = COUNT(tracks);
  return tracks;
}

const GdTrack* gd_track_find(const char* folder) {
  for (const GdTrack& t : tracks)
    if (strcmp(t.folder, folder) == 0) return &t;
  return nullptr;
}
