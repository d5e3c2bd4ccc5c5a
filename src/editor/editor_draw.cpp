// The Editor view: the track from straight above in an orthographic
// projection, the scenery, what the mode's tool will do (brush outline,
// snap block, gradients and their profile, gate lines, object markers) and
// the panel of rows down the left edge.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bike/shape.h"
#include "bike/shape_cache.h"
#include "editor/editor.h"
#include "image/mip_chain.h"
#include "render/renderer.h"
#include "render/terrain_render.h"
#include "render/text_draw.h"
#include "settings/global_options.h"
#include "track/track_load.h"

namespace {

constexpr float pi = 3.14159265358979f;
// Segments in each full circle; capsule gives half of them to each end.
constexpr int SEGMENTS = 64;

struct Colour {
  float r, g, b, a;
};
const Colour white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, grey = {0.5f, 0.5f, 0.5f, 1};

void colour(const Colour& c) { glColor4f(c.r, c.g, c.b, c.a); }

// Everything on the map is drawn in the ground plane at this height; the
// depth test passes everything there.
float plane_y = 0;

void vertex(float x, float z) { glVertex3f(x, plane_y, z); }

// A circle of radius r about (x, z).
void circle(float x, float z, float r, const Colour& c) {
  colour(c);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < SEGMENTS; ++i) {
    float a = 2 * pi * float(i) / SEGMENTS;
    vertex(x + r * std::cos(a), z + r * std::sin(a));
  }
  glEnd();
}

// A flat annulus between radii r0 and r1 about (x, z).
void annulus(float x, float z, float r0, float r1, const Colour& c) {
  colour(c);
  // The loop runs to SEGMENTS inclusive, so the strip closes on its first pair of vertices.
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= SEGMENTS; ++i) {
    float a = 2 * pi * float(i) / SEGMENTS, ca = std::cos(a), sa = std::sin(a);
    vertex(x + r0 * ca, z + r0 * sa);
    vertex(x + r1 * ca, z + r1 * sa);
  }
  glEnd();
}

// A ring whose inner radius is half its outer one, u.
void ring_marker(float x, float z, float u, const Colour& c) { annulus(x, z, 0.5f * u, u, c); }

void line(float x0, float z0, float x1, float z1, const Colour& c) {
  colour(c);
  glBegin(GL_LINES);
  vertex(x0, z0);
  vertex(x1, z1);
  glEnd();
}

// Two half circles about a and b joined by straight sides.
void capsule(float ax, float az, float bx, float bz, float r, const Colour& c) {
  float dx = bx - ax, dz = bz - az, len = std::sqrt(dx * dx + dz * dz);
  // A zero or NaN length has no direction, so a plain circle is drawn.
  if (!(len > 0)) {
    circle(ax, az, r, c);
    return;
  }
  float base = std::atan2(dz, dx);
  colour(c);
  glBegin(GL_LINE_LOOP);
  // A half circle round b on the side away from a (base - pi/2 to base + pi/2), then one round a
  // from base + pi/2 to base + 3pi/2. The jump between the halves and the loop's closing edge form
  // the two straight sides.
  for (int i = 0; i <= SEGMENTS / 2; ++i) {
    float a = base - pi / 2 + pi * float(i) / (SEGMENTS / 2);
    vertex(bx + r * std::cos(a), bz + r * std::sin(a));
  }
  for (int i = 0; i <= SEGMENTS / 2; ++i) {
    float a = base + pi / 2 + pi * float(i) / (SEGMENTS / 2);
    vertex(ax + r * std::cos(a), az + r * std::sin(a));
  }
  glEnd();
}

// The object marker: annuli at the object and at its handle 4 units behind,
// joined by an arrow pointing to the handle; turned by the angle, scaled by u.
void object_marker(float x, float z, float angle, float u, const Colour& outer, const Colour& inner) {
  // In the local frame -z is behind: turned by the angle about y, local (0, -4) lands at (-4 sin,
  // -4 cos) times u, the same place handle_of puts a decal's handle.
  glPushMatrix();
  glTranslatef(x, plane_y, z);
  glRotatef(angle * 180 / pi, 0, 1, 0);
  glScalef(u, 1, u);
  float keep = plane_y;
  // The translation already carries plane_y, so vertices inside the frame use 0, and the old value
  // is restored at the end.
  plane_y = 0;
  for (float at : {0.0f, -4.0f}) {
    // The outer colour is a wider ring and the inner colour a narrower ring over it, giving a
    // two-tone edge.
    annulus(0, at, 0.3125f, 0.6875f, outer);
    annulus(0, at, 0.375f, 0.625f, inner);
  }
  colour(outer);
  // A shaft runs from the object's ring towards the handle, then an arrow head at -3.5 points to
  // the handle.
  glBegin(GL_QUADS);
  vertex(-0.1875f, -0.5f);
  vertex(0.1875f, -0.5f);
  vertex(0.1875f, -3.5f);
  vertex(-0.1875f, -3.5f);
  glEnd();
  glBegin(GL_TRIANGLES);
  vertex(0, -3.5f);
  vertex(1.2651651f, -2.5f);
  vertex(0, -2.9f);
  vertex(0, -3.5f);
  vertex(0, -2.9f);
  vertex(-1.2651651f, -2.5f);
  glEnd();
  plane_y = keep;
  glPopMatrix();
}

// Text lying flat on the map at (x, z), one line h world units high.
void flat_text(Renderer& r, float x, float z, float h, const char* text) {
  glPushMatrix();
  glTranslatef(x, plane_y, z);
  // Turned -90 degrees about x so the text lies in the ground plane.
  glRotatef(-90, 1, 0, 0);
  glScalef(h, h, h);
  text_draw(r, TextColour{1, 1, 1, 1}, text);
  glPopMatrix();
}

void no_texture() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
}

// --- The map ------------------------------------------------------------------------

void object_matrix(const SceneryObject& o, float m[16]) {
  // OpenGL takes column-major order, so the row-major 3x3 orientation is transposed in and the
  // position fills the fourth column.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[4 * col + row] = o.orientation[3 * row + col];
  m[3] = m[7] = m[11] = 0;
  m[12] = o.x;
  m[13] = o.y;
  m[14] = o.z;
  m[15] = 1;
}

void draw_objects(EditorState& e, Renderer& r) {
  CurrentTrack& t = *e.track;
  Scenery& sc = t.scenery;
  render_light_set(r, t.lighting.values);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // LEQUAL lets the second, textured pass draw over the first at equal depth.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  // Texels under 0.75 alpha are dropped in both passes.
  glAlphaFunc(GL_GEQUAL, 0.75f);
  shader_select(r, SHADER_NONE);
  // Untextured, unlit and black first: objects without a texture stay so.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  for (const SceneryObject& o : sc.objects) {
    if (!o.model || !model_is_valid(r, o.model)) continue;
    const ModelData* data = model_data(r, o.model);
    if (!data) continue;
    float m[16];
    object_matrix(o, m);
    glPushMatrix();
    glMultMatrixf(m);
    for (int mesh = 0; mesh < int(data->meshes.size()); ++mesh) model_draw_mesh_plain(r, o.model, mesh);
    glPopMatrix();
  }
  static const float full[4] = {1, 1, 1, 1};
  float keep_view[3];
  // The view position is saved, set to each object's position for its draw, and restored after the
  // loop.
  std::copy(r.view.position, r.view.position + 3, keep_view);
  // The view's scale would shrink the normals with the models.
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, full);
  glColor4f(1, 1, 1, 1);
  for (const SceneryObject& o : sc.objects) {
    if (!o.model || !o.texture || !model_is_valid(r, o.model)) continue;
    float m[16];
    object_matrix(o, m);
    const float p[3] = {o.x, o.y, o.z};
    glPushMatrix();
    glMultMatrixf(m);
    material_bind(r, o.texture, o.normal_map, o.specular_map);
    // From straight above every object is drawn in full, as the black pass drew it.
    std::copy(p, p + 3, r.view.position);
    model_draw_static(r, o.model, p);
    glPopMatrix();
  }
  std::copy(keep_view, keep_view + 3, r.view.position);
  shader_select(r, SHADER_NONE);
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  // From here on, depth no longer hides anything drawn.
  glDepthFunc(GL_ALWAYS);
  // Collision spheres show only in Statues mode, with the collidable choice at 1 and a shape cache
  // present.
  if (e.mode == EDITOR_STATUES && editor_choice(*e.panel, EDITOR_ROW_SHOW_COLLIDABLE) == 1 && e.shapes) {
    no_texture();
    for (const SceneryObject& o : sc.objects) {
      const Shape* shape = o.shape ? shape_cache_get(*e.shapes, o.shape) : nullptr;
      if (!shape) continue;
      for (const ShapeSphere& s : shape->spheres) {
        const float* R = o.orientation;
        // The sphere's offset is turned by the orientation's first and third rows and added to the
        // object's place, giving the x and z seen from above.
        float cx = o.x + R[0] * s.x + R[1] * s.y + R[2] * s.z;
        float cz = o.z + R[6] * s.x + R[7] * s.y + R[8] * s.z;
        circle(cx, cz, s.radius, black);
      }
    }
  }
}

void draw_brush(EditorState& e, float x, float z) {
  float outer = editor_brush_radius(e), inner = editor_brush_focus(e);
  // The focus outline shows only when the Focus row is above zero.
  bool focus = e.panel->value[EDITOR_ROW_FOCUS] > 0;
  // With an anchor, the stroke covers the segment from the cursor to the anchor, so capsules show
  // its reach.
  if (editor_anchor_set(e)) {
    if (focus) capsule(x, z, e.anchor_x, e.anchor_z, inner, white);
    capsule(x, z, e.anchor_x, e.anchor_z, outer, white);
  } else {
    if (focus) circle(x, z, inner, white);
    circle(x, z, outer, white);
  }
}

void draw_gradients(EditorState& e, bool plot) {
  float u = editor_marker_unit(e);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int i = 0; i < int(e.gradients.size()); ++i) {
    const Gradient& g = e.gradients[size_t(i)];
    bool current = i == e.gradient;
    // Only the current gradient in Gradient placement is opaque; all others are drawn at a quarter
    // alpha.
    Colour c = {1, 1, 1, current && e.mode == EDITOR_GRADIENT_PLACEMENT ? 1.0f : 0.25f};
    line(g.x0, g.z0, g.x1, g.z1, c);
    // A cross marks the start end.
    line(g.x0 - 2 * u, g.z0, g.x0 + 2 * u, g.z0, c);
    line(g.x0, g.z0 - 2 * u, g.x0, g.z0 + 2 * u, c);
    ring_marker(g.x0, g.z0, u, c);
    ring_marker(g.x1, g.z1, u, c);
    if (current) {
      // The current gradient gets a circle about its start: its length, or in Gradient edit the
      // distance of the selected point.
      float radius = gradient_length(g);
      if (e.mode == EDITOR_GRADIENT_EDIT && e.point >= 0 && e.point < int(g.distance.size()))
        radius = g.distance[size_t(e.point)];
      circle(g.x0, g.z0, radius, white);
    }
  }
  int gi = e.gradient;
  // Without a plot, a valid current gradient or any points, blending is switched off and only the
  // lines stay.
  if (!plot || gi < 0 || gi >= int(e.gradients.size()) || e.gradients[size_t(gi)].distance.empty()) {
    glDisable(GL_BLEND);
    return;
  }
  // The profile plot: (distance, height) at (x0 + distance, z0 - height).
  const Gradient& g = e.gradients[size_t(gi)];
  float first = g.distance.front(), last = g.distance.back();
  float ox = g.x0, oz = g.z0;
  // A translucent backdrop 100 units high spans the first to the last point.
  colour({1, 1, 1, 0.35f});
  glBegin(GL_QUADS);
  vertex(ox + first, oz);
  vertex(ox + last, oz);
  vertex(ox + last, oz - 100);
  vertex(ox + first, oz - 100);
  glEnd();
  // Fine lines every 2.5 units go first, then darker coarse ones every 10 over them: a first point
  // at 3 and a last at 27 give coarse verticals at 10 and 20.
  for (int fine = 1; fine >= 0; --fine) {
    float step = fine ? 2.5f : 10.0f;
    Colour c = {0, 0, 0, fine ? 0.2f : 0.6f};
    for (float s = std::ceil(first / step) * step; s <= last; s += step) line(ox + s, oz, ox + s, oz - 100, c);
    for (float h = 0; h <= 100; h += step) line(ox + first, oz - h, ox + last, oz - h, c);
  }
  colour(white);
  // The profile is closed to the baseline at both ends. Between a curved point and the next it is
  // sampled every 0.25 units from gradient_profile_height; other segments are straight.
  glBegin(GL_LINE_STRIP);
  vertex(ox + first, oz);
  for (size_t k = 0; k < g.distance.size(); ++k) {
    vertex(ox + g.distance[k], oz - g.height[k]);
    if (k + 1 < g.distance.size() && g.type[k] == EDITOR_SEGMENT_CURVE)
      for (float s = g.distance[k] + 0.25f; s < g.distance[k + 1]; s += 0.25f)
        vertex(ox + s, oz - gradient_profile_height(e, s));
  }
  vertex(ox + last, oz);
  glEnd();
  for (int k = 0; k < int(g.distance.size()); ++k) {
    float px = ox + g.distance[size_t(k)], pz = oz - g.height[size_t(k)];
    // The selected point gets a wider black ring under the white one.
    if (k == e.point) {
      ring_marker(px, pz, u * 1.5f, black);
      ring_marker(px, pz, u, white);
    } else {
      ring_marker(px, pz, u, black);
    }
  }
  glDisable(GL_BLEND);
}

void draw_gates(EditorState& e, Renderer& r) {
  float u = editor_marker_unit(e);
  const std::vector<Checkpoint>& cps = e.track->gates.checkpoints;
  for (int i = 0; i < int(cps.size()); ++i) {
    const Checkpoint& c = cps[size_t(i)];
    const Colour& col = i == e.checkpoint ? white : black;
    float x = c.position[0], z = c.position[2];
    float heading = std::atan2(c.direction[2], c.direction[0]);
    colour(col);
    glBegin(GL_LINE_LOOP);
    vertex(x, z);
    // From the centre, 33 arc points span the heading ± pi/2 (16 steps of pi/32 each way), so the
    // outline is a half disc of radius size facing the direction.
    for (int k = -16; k <= 16; ++k) {
      float a = heading + pi / 32 * float(k);
      vertex(x + c.size * std::cos(a), z + c.size * std::sin(a));
    }
    glEnd();
    float len = std::hypot(c.direction[0], c.direction[2]);
    // The second ring sits size units along the direction; a direction with no horizontal length
    // puts it on the centre.
    float hx = x + (len > 0 ? c.size * c.direction[0] / len : 0), hz = z + (len > 0 ? c.size * c.direction[2] / len : 0);
    ring_marker(x, z, u, col);
    ring_marker(hx, hz, u, col);
  }
  // Gate numbers are blended text 2.5 units high; texturing is switched off again afterwards for
  // the other overlays.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  char number[16];
  for (int i = 0; i < int(cps.size()); ++i) {
    snprintf(number, sizeof number, "%d", i);
    flat_text(r, cps[size_t(i)].position[0], cps[size_t(i)].position[2], 2.5f * u, number);
  }
  glDisable(GL_BLEND);
  no_texture();
}

void draw_billboards(EditorState& e) {
  float u = editor_marker_unit(e);
  const Scenery& sc = e.track->scenery;
  // Billboards before first_plain_billboard get no marker; the circle's radius is half the width,
  // size times aspect.
  for (int i = std::max(sc.first_plain_billboard, 0); i < int(sc.billboards.size()); ++i) {
    if (i == e.billboard) continue;
    const Billboard& b = sc.billboards[size_t(i)];
    circle(b.x, b.z, b.size * b.aspect / 2, black);
    ring_marker(b.x, b.z, u, black);
  }
  // The current billboard is drawn last, in white, over the others.
  if (e.billboard >= 0 && e.billboard < int(sc.billboards.size())) {
    const Billboard& b = sc.billboards[size_t(e.billboard)];
    circle(b.x, b.z, b.size * b.aspect / 2, white);
    ring_marker(b.x, b.z, u, white);
  }
}

void draw_statues(EditorState& e) {
  float u = editor_marker_unit(e);
  const Scenery& sc = e.track->scenery;
  for (int i = 0; i < int(sc.objects.size()); ++i) {
    // The current statue is skipped here and drawn last with the inverted colours.
    if (i == e.statue) continue;
    const SceneryObject& o = sc.objects[size_t(i)];
    object_marker(o.x, o.z, o.angle, u, grey, black);
  }
  if (e.statue >= 0 && e.statue < int(sc.objects.size())) {
    const SceneryObject& o = sc.objects[size_t(e.statue)];
    object_marker(o.x, o.z, o.angle, u, black, white);
  }
}

void draw_decals(EditorState& e, float x, float z) {
  std::vector<Decal>* list = editor_decals(e);
  if (!list) return;
  float u = editor_marker_unit(e);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < int(list->size()); ++i) {
      const Decal& d = (*list)[size_t(i)];
      // Only decals within 100 units of the cursor on both axes are marked.
      if (std::fabs(d.x - x) > 100 || std::fabs(d.z - z) > 100 || !decal_visible(e, i)) continue;
      bool current = i == e.decal;
      bool picked = std::find(e.selection.begin(), e.selection.end(), i) != e.selection.end();
      // The current and selected decals go over the others.
      if ((pass == 1) != (current || picked)) continue;
      // The current decal is black on white, selected ones black on grey, and the rest grey on
      // black.
      if (current)
        object_marker(d.x, d.z, d.angle, u, black, white);
      else if (picked)
        object_marker(d.x, d.z, d.angle, u, black, grey);
      else
        object_marker(d.x, d.z, d.angle, u, grey, black);
    }
}

void draw_overlay(EditorState& e, Renderer& r, float x, float z) {
  no_texture();
  glLineWidth(1);
  int m = e.mode;
  // Snap shows the block a click would level: k grid steps on a side, from editor_snap_bounds.
  if (m == EDITOR_SNAP) {
    int i0, k0, k;
    editor_snap_bounds(e, x, z, i0, k0, k);
    float d = e.track->terrain.spacing, x0 = float(i0) * d, z0 = float(k0) * d, side = float(k) * d;
    colour(white);
    glBegin(GL_LINE_LOOP);
    vertex(x0, z0);
    vertex(x0 + side, z0);
    vertex(x0 + side, z0 + side);
    vertex(x0, z0 + side);
    glEnd();
  } else if (m <= EDITOR_RADIAL_ADD || m == EDITOR_TILEMAP) {
    draw_brush(e, x, z);
    if (m >= EDITOR_LINEAR_PAINT && m <= EDITOR_RADIAL_ADD) draw_gradients(e, false);
  } else if (m == EDITOR_GRADIENT_PLACEMENT || m == EDITOR_GRADIENT_EDIT) {
    // The profile plot is drawn only while editing a gradient's points.
    draw_gradients(e, m == EDITOR_GRADIENT_EDIT);
  } else if (m == EDITOR_TIMING_GATE) {
    draw_gates(e, r);
  } else if (m == EDITOR_BILLBOARDS) {
    draw_billboards(e);
  } else if (m == EDITOR_STATUES) {
    draw_statues(e);
  } else if (m == EDITOR_DECALS) {
    draw_decals(e, x, z);
  }
}

// --- The panel ------------------------------------------------------------------------

struct Panel {
  // Coordinates are in panel units, with y growing downwards.
  Renderer* r;
  void box(float x0, float y0, float x1, float y1, const Colour& c) const {
    screen_rect(*r, x0, y0, x1, y1, TextColour{c.r, c.g, c.b, c.a});
  }
  // Text one unit high whose top is y, at most w wide.
  void text(float x, float y, float w, const std::string& t, const Colour& c) const {
    if (t.empty()) return;
    float tw = text_width(font_main(*r), t.c_str());
    // Text wider than w is shrunk to fit. The offset 0.8 + (1 - s) * 0.4 keeps it centred in the
    // line, so s = 0.5 gives 1.0. The y scale is negated because the panel's y grows downwards.
    float s = tw > w && tw > 0 ? w / tw : 1;
    glPushMatrix();
    glTranslatef(x, y + 0.8f + (1 - s) * 0.4f, 0);
    glScalef(s, -s, 1);
    text_draw(*r, TextColour{c.r, c.g, c.b, c.a}, t.c_str());
    glPopMatrix();
    // Texturing is left off for the boxes drawn after.
    glDisable(GL_TEXTURE_2D);
  }
};

// The preview square of the "Tile" surface's ground texture.
void tile_preview(EditorState& e, Renderer& r, float x0, float y0, float size) {
  // The preview texture is made once and reused; shown remembers which image was uploaded, so an
  // image is sent only when the tile changes.
  static GLuint preview = 0;
  static const MipChain* shown = nullptr;
  int tile = int(e.panel->value[EDITOR_ROW_TILE]);
  const std::vector<Surface>& s = e.track->surfaces.surfaces;
  if (tile < 0 || tile >= int(s.size())) return;
  uint32_t handle = s[size_t(tile)].texture;
  GLuint name = texture_gl_name(r, handle);
  if (!name) {
    // With the TexSubImage method the surfaces hold CPU images.
    const MipChain* image = tile_image_get(r, handle);
    // Only 3- or 4-byte images are previewed; the upload stores RGB, so any alpha is dropped.
    if (!image || image->width <= 0 || (image->bpp != 3 && image->bpp != 4)) return;
    if (!preview) glGenTextures(1, &preview);
    glBindTexture(GL_TEXTURE_2D, preview);
    if (image != shown) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // Rows are tightly packed, so unpack alignment is 1 for widths that are not a multiple of 4.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image->width, image->height, 0, image->bpp == 4 ? GL_RGBA : GL_RGB,
                   GL_UNSIGNED_BYTE, image->data.data());
      shown = image;
    }
    name = preview;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  // The renderer's record of the bound texture is reset, as it no longer matches what is bound.
  r.bound_texture = 0;
  // DECAL shows the texture's own colour; MODULATE is put back afterwards for other drawing.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2f(x0 + size, y0);
  glTexCoord2f(1, 1);
  glVertex2f(x0 + size, y0 + size);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y0 + size);
  glEnd();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void draw_panel(EditorState& e, Renderer& r, int width, int height) {
  screen_begin(r, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The panel is EDITOR_PANEL_UNITS tall, with y downwards, and its width is scaled by the
  // window's aspect: a 16:9 window is 16/9 times as many units wide as tall.
  float units_wide = float(EDITOR_PANEL_UNITS) * float(width) / float(std::max(height, 1));
  glOrtho(0, units_wide, EDITOR_PANEL_UNITS, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Panel p{&r};
  p.box(0, 0, EDITOR_PANEL_WIDTH, EDITOR_PANEL_UNITS, {0, 0, 0, 0.5f});
  // A quarter-unit shadow fades from half alpha to none on the panel's right edge.
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(EDITOR_PANEL_WIDTH, 0);
  glColor4f(0, 0, 0, 0);
  glVertex2f(EDITOR_PANEL_WIDTH + 0.25f, 0);
  glVertex2f(EDITOR_PANEL_WIDTH + 0.25f, EDITOR_PANEL_UNITS);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(EDITOR_PANEL_WIDTH, EDITOR_PANEL_UNITS);
  glEnd();
  std::vector<EditorPanelLine> lines = editor_panel_lines(e);
  const float left = 0.5f, top = 0.25f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const EditorPanelLine& l = lines[i];
    // Lines without a row are plain text; in Tilemap mode, the text line just after the Tile row
    // is followed by the tile's preview.
    if (l.row < 0) {
      p.text(left, l.y + top, EDITOR_ROW_WIDTH - 1, l.text, {0.9f, 0.9f, 0.9f, 1});
      if (e.mode == EDITOR_TILEMAP && i > 0 && lines[i - 1].row == EDITOR_ROW_TILE)
        tile_preview(e, r, left, l.y + EDITOR_ROW_HEIGHT + 0.25f, 3.5f);
      continue;
    }
    const EditorRowDef& def = editor_row_def(l.row);
    // A row lights when hovered or, for a mode row, when it is the current mode.
    bool lit = l.row == e.hovered || (def.kind == EDITOR_KIND_MODE && l.row == e.mode);
    p.box(0.25f, l.y + 0.1f, EDITOR_ROW_WIDTH, l.y + EDITOR_ROW_HEIGHT - 0.1f,
          lit ? Colour{0.9f, 0.9f, 0.9f, 0.8f} : Colour{0.5f, 0.5f, 0.5f, 0.25f});
    Colour ink = lit ? Colour{0, 0, 0, 1} : Colour{0.95f, 0.95f, 0.95f, 1};
    std::string value = editor_row_value(e, l.row);
    if (def.kind == EDITOR_KIND_SLIDER) {
      // The Tile slider's top comes from e.tile_max instead of the row definition. The fill is
      // clamped to 0..1, so a value of 30 between 0 and 120 fills a quarter of the bar.
      double lo = def.min, hi = l.row == EDITOR_ROW_TILE ? double(e.tile_max) : def.max;
      double fill = hi > lo ? std::clamp((e.panel->value[l.row] - lo) / (hi - lo), 0.0, 1.0) : 0;
      p.box(EDITOR_SLIDER_BAR_LEFT, l.y + 0.3f, EDITOR_SLIDER_BAR_RIGHT, l.y + EDITOR_ROW_HEIGHT - 0.3f,
            {0, 0, 0, 0.4f});
      p.box(EDITOR_SLIDER_BAR_LEFT, l.y + 0.3f,
            EDITOR_SLIDER_BAR_LEFT + float(fill) * (EDITOR_SLIDER_BAR_RIGHT - EDITOR_SLIDER_BAR_LEFT),
            l.y + EDITOR_ROW_HEIGHT - 0.3f, {0.85f, 0.55f, 0.2f, 0.8f});
      p.text(left, l.y + top, EDITOR_SLIDER_BAR_LEFT - left - 3.5f, def.label, ink);
      p.text(EDITOR_SLIDER_BAR_LEFT - 3.25f, l.y + top, 3.2f, value, ink);
    } else if (def.kind == EDITOR_KIND_CHOICE) {
      p.text(left, l.y + top, 8.5f, def.label, ink);
      p.text(9.5f, l.y + top, EDITOR_ROW_WIDTH - 10, value, ink);
    } else {
      p.text(left, l.y + top, EDITOR_ROW_WIDTH - 1, def.label, ink);
    }
  }
  glDisable(GL_BLEND);
  screen_end(r);
}

}  // namespace

void editor_draw(EditorState& e, Renderer& r, int width, int height) {
  // Nothing is drawn until the editor is ready with a track and a panel.
  if (!e.ready || !e.track || !e.panel) return;
  CurrentTrack& t = *e.track;
  Terrain& terrain = t.terrain;
  width = std::max(width, 1);
  height = std::max(height, 1);
  float x, z;
  editor_cursor(e, x, z);
  // Ground textures are placed about the cursor; the camera stands above
  // every height so that nothing is culled behind it.
  const float camera[3] = {x, terrain.max_height + 10, z}, down[3] = {0, -1, 0};
  terrain_render_set_camera(terrain, camera, down);
  // Eight ground-texture steps are run each frame.
  for (int i = 0; i < 8; ++i) ground_textures_step(r, terrain, t.surfaces);

  glViewport(0, 0, width, height);
  // The view is 2 units tall and width/height times that wide.
  float half_y = 1, half_x = float(width) / float(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half_x, half_x, -half_y, half_y, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (r.options && r.options->use_shaders) shader_set_envmat(r, identity);
  glEnable(GL_DEPTH_TEST);
  // With depth always passing, later draws cover earlier ones.
  glDepthFunc(GL_ALWAYS);
  glClearColor(0.2f, 0.2f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Turned 90 degrees about x so that world up points at the viewer and the ground is seen from
  // above.
  glRotatef(90, 1, 0, 0);
  glTranslatef(0, -1, 0);
  // editor_view_span world units fill the view's height: a span of 200 gives a scale of 0.01.
  float scale = 2 * half_y / editor_view_span(e);
  glScalef(scale, scale, scale);
  // The view is centred on (cx, cz).
  glTranslatef(-e.cx, 0, -e.cz);
  glDisable(GL_FOG);

  // Only Decals mode draws the terrain with its decals; other modes draw the base ground.
  if (e.mode == EDITOR_DECALS)
    terrain_draw(r, terrain);
  else
    terrain_draw_base(r, terrain);
  draw_objects(e, r);

  // Overlays are placed one unit above the highest ground.
  plane_y = terrain.max_height + 1;
  glDepthFunc(GL_ALWAYS);
  draw_overlay(e, r, x, z);
  // Depth testing is set back to LESS before the panel.
  glDepthFunc(GL_LESS);
  draw_panel(e, r, width, height);
}
