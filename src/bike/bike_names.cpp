/*
 * Lists the bike model names in catalogue order, built once on first call, and maps four short
 * model names to their dated names.
 */
#include "bike/setup.h"

#include "bike/bike_spec.h"

#include <cstring>

const std::vector<const char*>& bike_model_names() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> list;
    for (int i = 0; i < BIKE_MODELS; ++i) list.push_back(bike_spec(i)->name);
    return list;
  }();
  return names;
}

const char* bike_legacy_name(const char* name) {
  static const char* const legacy[][2] = {
      {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"}};
  for (auto& l : legacy)
    if (strcmp(name, l[0]) == 0) return l[1];
  // Any other name, including an already dated one, comes back as the same pointer.
  return name;
}
