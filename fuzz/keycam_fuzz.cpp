// Feeds arbitrary bytes to the camera keyframe reader as "@keycam/fuzz" and
// follows the keyframes read along their path: the list is in tic order,
// and keyframes of sensible size (within a million feet) give cameras that
// are finite with unit (or, from zero turns, zero) quaternions.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/messages.h"
#include "ui/keycam.h"
#include "vfs/vfs.h"

static std::string fuzz_folder() {
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/keycam-fuzz-XXXXXX";
    if (!mkdtemp(name)) abort();
    folder = name;
    mkdir((folder + "/home").c_str(), 0755);
    mkdir((folder + "/home/keycam").c_str(), 0755);
  }
  return folder;
}

static void check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  message_set_sink([](void*, const char*) {}, nullptr);
  FILE* f = fopen((fuzz_folder() + "/home/keycam/fuzz").c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  Vfs vfs;
  vfs_set_folders(vfs, fuzz_folder() + "/home/", fuzz_folder() + "/game/");
  CameraKeys keys;
  keycam_read(keys, vfs, "fuzz");
  for (size_t i = 1; i < keys.size(); ++i) check(keys[i - 1].tic <= keys[i].tic);
  bool sensible = true;
  for (const CameraKey& k : keys) {
    for (float v : k.position) sensible = sensible && std::fabs(v) < 1e6f;
    for (float v : k.rotation) sensible = sensible && std::fabs(v) < 1e6f;
    sensible = sensible && std::fabs(k.fov) < 1e6f;
  }
  if (!keys.empty()) {
    double first = keys.front().tic, last = keys.back().tic;
    for (int step = 0; step <= 16; ++step) {
      KeycamView v;
      check(keycam_view(keys, first - 1 + (last - first + 2) * step / 16, v));
      if (!sensible) continue;
      double length = 0;
      for (float q : v.rotation) length += double(q) * q;
      for (float p : v.position) check(std::isfinite(p));
      check(std::isfinite(v.fov));
      check(length < 1e-12 || std::fabs(length - 1) < 1e-3);
    }
  }
  message_set_sink(nullptr, nullptr);
  vfs_shutdown(vfs);
  return 0;
}
