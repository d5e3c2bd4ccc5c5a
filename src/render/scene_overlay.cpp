// What the scene draws over the world: the riding lines, labels and the
// lens flares.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/renderer.h"
#include "render/scene_parts.h"
#include "track/lighting.h"

// Turns a depth buffer value in 0..1 into a 0..1 position between the near and far planes. The
// window depth becomes clip z, the perspective inverse gives the eye distance, and that distance
// is normalised linearly. With n 0.25 and f 5000, depth 0 gives eye 0.25 and so 0; depth 1 gives
// eye 5000 and so 1.
float scene_depth_normalised(float depth, float n, float f) {
  double z = 2.0 * depth - 1;
  double denominator = double(f) + n - z * (double(f) - n);
  // A non-positive or not-a-number denominator, or a far plane not beyond the near one, counts as
  // the far plane.
  if (!(denominator > 0) || !(f > n)) return 1;
  double eye = 2.0 * n * f / denominator;
  return float(std::clamp((eye - n) / (double(f) - n), 0.0, 1.0));
}

float scene_flare_intensity(const float e[3], bool direction, float hx, float hy, bool near_white, float depth) {
  // Zero when the light is not in front of the eye (negative z) or its tangent ratios fall outside
  // the view's half extents.
  if (!(e[2] < 0)) return 0;
  float sx = e[0] / -e[2], sy = e[1] / -e[2];
  if (std::fabs(sx) > hx || std::fabs(sy) > hy) return 0;
  if (!near_white) return 0;
  // The depth found at the light's pixel must reach this value for the flare to show. Directional
  // lights need 0.4. Point lights need their own distance scaled by 2.0001e-4, which with the
  // state's initial 0.25 and 5000 planes matches their normalised distance.
  float hidden_below = direction ? 0.4f : std::clamp((-0.25f - e[2]) * 2.0001e-4f, 0.0f, 1.0f);
  if (depth < hidden_below) return 0;
  // The intensity ramps from 0 at the view's edge to 1 one band inside it. With hx 1 and hy 0.75
  // the band is 0.0234, so sx 0.99 gives 0.43.
  float band = std::min(hx, hy) / 32;
  float ix = std::clamp((hx - std::fabs(sx)) / band, 0.0f, 1.0f);
  float iy = std::clamp((hy - std::fabs(sy)) / band, 0.0f, 1.0f);
  return std::min(ix, iy);
}

void scene_lines(const SceneFrame& f) {
  const Camera& c = f.camera;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth writes are off so the lines do not hide what is drawn after them.
  glDepthMask(GL_FALSE);
  for (const std::vector<float>& line : *f.lines) {
    glBegin(GL_LINE_STRIP);
    // A trailing incomplete triple is ignored.
    for (size_t i = 0; i + 2 < line.size(); i += 3) {
      float dx = line[i] - c.position[0], dy = line[i + 1] - c.position[1], dz = line[i + 2] - c.position[2];
      // Fades with squared distance from the camera, never below 1/16: 20 ft gives 1 - 0.4 = 0.6,
      // and from about 30.6 ft on the floor holds.
      float alpha = std::clamp(1 - 0.001f * (dx * dx + dy * dy + dz * dz), 0.0625f, 1.0f);
      glColor4f(1, 1, 1, alpha);
      glVertex3f(line[i], line[i + 1], line[i + 2]);
    }
    glEnd();
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

void scene_labels(Renderer& r, SceneState& s, const SceneFrame& f) {
  if (s.labels.empty()) return;
  const Camera& c = f.camera;
  float forward[3];
  camera_forward(c, forward);
  std::vector<std::pair<float, size_t>> order;
  for (size_t i = 0; i < s.labels.size(); ++i) {
    const float* p = s.labels[i].position;
    float ahead = (p[0] - c.position[0]) * forward[0] + (p[1] - c.position[1]) * forward[1] +
                  (p[2] - c.position[2]) * forward[2];
    // Only labels at least 2 units ahead along the view direction are drawn.
    if (ahead >= 2) order.push_back({ahead, i});
  }
  // Farthest first, since depth testing is off and nearer balloons must paint over farther ones.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  float fx = forward[0], fz = forward[2], len = std::sqrt(fx * fx + fz * fz);
  // Looking straight up or down leaves no horizontal direction, so -z is used.
  if (len < 1e-6f) fx = 0, fz = -1, len = 1;
  fx /= len;
  fz /= len;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  for (const auto& entry : order) {
    const SceneLabel& label = s.labels[entry.second];
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = label.text.find('\n', start)) != std::string::npos; start = at + 1)
      lines.push_back(label.text.substr(start, at - start));
    // The text after the last newline is always kept. Text without a newline and empty text each
    // give one line; a trailing newline adds an empty last line.
    lines.push_back(label.text.substr(start));
    float width = 0;
    for (const std::string& l : lines)
      width = std::max(width, f.text_width ? f.text_width(f.text, l.c_str()) : 0.6f * float(l.size()));
    // Facing the camera about the vertical: x across the view, z toward the viewer.
    const float m[16] = {-fz, 0, fx, 0, 0, 1, 0, 0, -fx, 0, -fz, 0,
                         label.position[0], label.position[1], label.position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
    glScalef(0.5f, 0.5f, 0.5f);
    // At half scale, a stem fan rises from the label point at the origin to y 1. Above it is a box
    // 0.25 wider than the text on each side, one unit tall per line, so two lines give a top of 3.
    float top = 1 + float(lines.size());
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(0, 0);
    glVertex2f(0.25f, 1);
    glVertex2f(width * 0.5f + 0.25f, 1);
    glVertex2f(width * 0.5f + 0.25f, top);
    glVertex2f(-width * 0.5f - 0.25f, top);
    glVertex2f(-width * 0.5f - 0.25f, 1);
    glVertex2f(-0.25f, 1);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    if (f.text_draw)
      for (size_t i = 0; i < lines.size(); ++i) {
        glPushMatrix();
        glTranslatef(-width * 0.5f, top - float(i + 1), 0.01f);
        glColor4f(0, 0, 0, 1);
        f.text_draw(f.text, r, lines[i].c_str());
        glPopMatrix();
      }
    glPopMatrix();
  }
  glColor4f(1, 1, 1, 1);
  // Culling and depth testing are restored; lighting and alpha test stay off.
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
}

void scene_flares(Renderer& r, SceneState& s, const SceneFrame& f, const Lighting& l) {
  if (l.flares.empty()) return;
  const Camera& c = f.camera;
  const float* R = c.rotation;
  bool drawing = false;
  for (const LightingFlare& flare : l.flares) {
    bool direction = flare.kind == LIGHTING_FLARE_VECTOR;
    float v[3] = {flare.vector[0], flare.vector[1], flare.vector[2]};
    // A point flare's vector is a position, taken relative to the camera; a directional flare's
    // vector is used as given.
    if (!direction)
      for (int k = 0; k < 3; ++k) v[k] -= c.position[k];
    float e[3] = {v[0] * R[0] + v[1] * R[3] + v[2] * R[6], v[0] * R[1] + v[1] * R[4] + v[2] * R[7],
                  v[0] * R[2] + v[1] * R[5] + v[2] * R[8]};
    if (!(e[2] < 0)) continue;
    float sx = e[0] / -e[2], sy = e[1] / -e[2];
    if (std::fabs(sx) > s.half_x || std::fabs(sy) > s.half_y) continue;
    // The tangent ratios map -half..+half onto the drawable's pixels, clamped to the last row and
    // column.
    int px = std::clamp(int((sx / s.half_x + 1) * 0.5f * float(f.width)), 0, f.width - 1);
    int py = std::clamp(int((sy / s.half_y + 1) * 0.5f * float(f.height)), 0, f.height - 1);
    unsigned char rgb[3] = {0, 0, 0};
    float depth = 1;
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    bool white = rgb[0] > 223 && rgb[1] > 223 && rgb[2] > 223;
    // Only a near-white pixel counts as the light being seen. Its depth is read only then, and for
    // any other pixel the intensity is 0 anyway.
    if (white) glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    float intensity =
        scene_flare_intensity(e, direction, s.half_x, s.half_y, white,
                              scene_depth_normalised(depth, s.near_plane, s.far_plane));
    if (intensity <= 0) continue;
    // The drawing state is set up once, on the first visible flare. With an identity model-view
    // and z at -1, x and y are in the same tangent units as sx and sy.
    if (!drawing) {
      drawing = true;
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_LIGHTING);
      glDisable(GL_CULL_FACE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    for (const LightingFlareElement& el : flare.elements) {
      if (!texture_gl_name(r, el.texture)) continue;
      texture_bind(r, el.texture);
      // pair multiplies the light's screen vector like a complex number. So (1, 0) centres the
      // element on the light, (-1, 0) mirrors it through the view centre, and (0, 0) puts it at
      // the centre; value is the half size.
      float cx = el.pair[0] * sx - el.pair[1] * sy, cy = el.pair[1] * sx + el.pair[0] * sy, h = el.value;
      // The colour is scaled by intensity under additive blending, so a faded flare adds less
      // light.
      glColor4f(el.colour[0] * intensity, el.colour[1] * intensity, el.colour[2] * intensity, 1);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 1);
      glVertex3f(cx - h, cy - h, -1);
      glTexCoord2f(1, 1);
      glVertex3f(cx + h, cy - h, -1);
      glTexCoord2f(1, 0);
      glVertex3f(cx + h, cy + h, -1);
      glTexCoord2f(0, 0);
      glVertex3f(cx - h, cy + h, -1);
      glEnd();
    }
  }
  // Restores state only when a flare was drawn, and only the state the flare drawing set up.
  if (drawing) {
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
  }
}
