#include "ui/keycam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "render/view_camera.h"
#include "vfs/vfs.h"

void keycam_add(CameraKeys& keys, const float position[3], float yaw, float pitch, float fov, int tic) {
  CameraKey k;
  for (int i = 0; i < 3; ++i) k.position[i] = position[i];
  float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  k.rotation[0] = cy * sp;
  k.rotation[1] = sy * cp;
  k.rotation[2] = -sy * sp;
  k.rotation[3] = cy * cp;
  k.fov = fov;
  k.tic = tic;
  auto at = std::upper_bound(keys.begin(), keys.end(), tic, [](int t, const CameraKey& c) { return t < c.tic; });
  keys.insert(at, k);
}

void keycam_delete(CameraKeys& keys, int64_t tic) {
  if (keys.size() < 2) {
    keys.clear();
    return;
  }
  size_t i = 0;
  while (i < keys.size() && keys[i].tic <= tic) ++i;
  if (i == keys.size()) {
    keys.pop_back();
    return;
  }
  if (i > 0 && keys[i - 1].tic == keys[i].tic) --i;
  keys.erase(keys.begin() + std::ptrdiff_t(i));
}

namespace {

// One component of the cubic from v1 (f = 0) to v2 (f = 1) with the tangents
// of the neighbours v0 and v3; e and g are the outer gaps over the inner one.
float keycam_cubic(float v0, float v1, float v2, float v3, double e, double g, double f) {
  double m1 = e > 0 ? ((v1 - v0) / e + (v2 - v1)) / 2 : 0;
  double m2 = g > 0 ? ((v3 - v2) / g + (v2 - v1)) / 2 : 0;
  return float(v1 + m1 * f + (3 * (v2 - v1) - 2 * m1 - m2) * f * f + (2 * (v1 - v2) + m1 + m2) * f * f * f);
}

}  // namespace

namespace {

// A turn read from a file may be a little off unit length; the camera
// takes it as a rotation all the same.
void keycam_normalise(float q[4]) {
  double length = 0;
  for (int c = 0; c < 4; ++c) length += double(q[c]) * q[c];
  length = std::sqrt(length);
  if (length > 0)
    for (int c = 0; c < 4; ++c) q[c] = float(q[c] / length);
}

}  // namespace

bool keycam_view(const CameraKeys& keys, double T, KeycamView& out) {
  size_t count = keys.size();
  if (count == 0) return false;
  size_t i = 0;
  while (i < count && !(keys[i].tic > T)) ++i;
  if (i == 0 || i == count) {
    const CameraKey& k = keys[i == 0 ? 0 : count - 1];
    memcpy(out.position, k.position, sizeof out.position);
    memcpy(out.rotation, k.rotation, sizeof out.rotation);
    keycam_normalise(out.rotation);
    out.fov = k.fov;
    return true;
  }
  const CameraKey& k1 = keys[i - 1];
  const CameraKey& k2 = keys[i];
  const CameraKey& k0 = keys[i == 1 ? 0 : i - 2];
  const CameraKey& k3 = keys[std::min(i + 1, count - 1)];
  // Keyframes sharing a tic give no span: the camera holds the first.
  double d = double(k2.tic) - double(k1.tic);
  double f = 0, e = 0, g = 0;
  if (d > 0) {
    f = std::clamp((T - k1.tic) / d, 0.0, 1.0);
    e = (double(k1.tic) - k0.tic) / d;
    g = (double(k3.tic) - k2.tic) / d;
  }
  for (int c = 0; c < 3; ++c)
    out.position[c] = d > 0 ? keycam_cubic(k0.position[c], k1.position[c], k2.position[c], k3.position[c], e, g, f)
                            : k1.position[c];

  // The shorter way round: quaternions on the far side of Q2 are turned over.
  float q[4][4];
  const CameraKey* from[4] = {&k0, &k1, &k2, &k3};
  for (int j = 0; j < 4; ++j) memcpy(q[j], from[j]->rotation, sizeof q[j]);
  for (int j : {0, 1, 3}) {
    float dot = 0;
    for (int c = 0; c < 4; ++c) dot += q[j][c] * q[2][c];
    if (dot < 0)
      for (float& v : q[j]) v = -v;
  }
  for (int c = 0; c < 4; ++c)
    out.rotation[c] = d > 0 ? keycam_cubic(q[0][c], q[1][c], q[2][c], q[3][c], e, g, f) : q[1][c];
  keycam_normalise(out.rotation);
  out.fov = float(k1.fov + f * (k2.fov - k1.fov));
  return true;
}

bool keycam_camera(const CameraKeys& keys, double tic, Camera& out) {
  KeycamView v;
  if (!keycam_view(keys, tic, v)) return false;
  double x = v.rotation[0], y = v.rotation[1], z = v.rotation[2], w = v.rotation[3];
  const double R[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                       2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                       2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
  for (int i = 0; i < 9; ++i) out.rotation[i] = float(R[i]);
  memcpy(out.position, v.position, sizeof out.position);
  out.fov = v.fov;
  return true;
}

bool keycam_read(CameraKeys& keys, Vfs& vfs, const char* name) {
  std::string path = vfs_child_name("@keycam/", name);
  VfsFile* file = path.empty() ? nullptr : vfs_open(vfs, path.c_str(), "rb");
  if (!file) return false;
  keys.clear();
  bool ok = true;
  char line[1024];
  while (vfs_gets(file, line, sizeof line)) {
    if (strspn(line, " \t\r\n") == strlen(line)) continue;  // blank lines carry nothing
    CameraKey k;
    float* v[8] = {&k.position[0], &k.position[1], &k.position[2], &k.rotation[0],
                   &k.rotation[1], &k.rotation[2], &k.rotation[3], &k.fov};
    bool good = sscanf(line, "%f %f %f %f %f %f %f %f %d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &k.tic) == 9;
    for (float* x : v) good = good && std::isfinite(*x);
    if (!good) {
      ok = false;
      break;
    }
    keys.push_back(k);
  }
  vfs_close(file);
  // A file written by hand need not be in order; the path follows the tics.
  std::stable_sort(keys.begin(), keys.end(), [](const CameraKey& a, const CameraKey& b) { return a.tic < b.tic; });
  return ok;
}

bool keycam_write(const CameraKeys& keys, Vfs& vfs, const char* name) {
  // The old keyframes stay until the new ones are whole on disk.
  std::string path = vfs_child_name("@keycam/", name);
  VfsReplacement r;
  if (path.empty() || !vfs_replacement_open(vfs, path.c_str(), r)) return false;
  bool ok = true;
  for (const CameraKey& k : keys)
    ok = ok && vfs_printf(r.file, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.position[0], k.position[1],
                          k.position[2], k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3], k.fov,
                          k.tic) > 0;
  return vfs_replacement_close(r, ok) && vfs_replacement_commit(r);
}
