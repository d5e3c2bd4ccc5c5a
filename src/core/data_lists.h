// The demos collected from the file index at start-up.
#pragma once
#include <string>
#include <vector>

struct Vfs;

struct DemoName {
  std::string full;   // file-index name, "demos/....lrdemo"
  std::string short_name;  // after the last "/" up to the last "."
};

struct DataLists {
  std::vector<DemoName> demos;
};

void data_lists_collect_demos(DataLists& d, Vfs& vfs, int verbosity);
void data_lists_free(DataLists& d);
