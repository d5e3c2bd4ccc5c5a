// The riding lines shipped with the generated tracks: learned by lr-learn
// (robots racing on the track) and kept in a store of gzip files, one folder
// per track with the key of the track they were learned on.
#pragma once
#include <string>

#include "gamedata/gd_plan.h"

// The store the generator reads: LR_LINES_STORE when set, else the one in
// the source tree.
std::string gd_lines_store();
// Adds the store's "lines_novice", "lines_amateur" and "lines_expert" of a
// track to the plan beside its other files (archive and encoding as given).
// Lines learned on another version of the track (its key differs from the
// planned files') are shipped all the same, with a warning on stderr to
// learn them again: the loader ignores them if the gates changed. Returns
// the number of files added (0 when the store has none for the track).
int gd_lines_plan(GdPlan& plan, const std::string& store, const std::string& archive, const std::string& folder,
                  GdEncoding encoding);
// The key of a track's planned files (as lr-learn computes it from the
// generated folder), or "" when the plan lacks them.
std::string gd_lines_plan_key(const GdPlan& plan, const std::string& folder);
