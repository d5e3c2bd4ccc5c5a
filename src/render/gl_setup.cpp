/*
 * Sets the program's starting GL state, a pixel-coordinate 2D projection, the per-frame colour and
 * depth clear, and a blocking finish.
 */
#include "render/gl_setup.h"

#include <GL/gl.h>

void gl_initial_state(bool flat_shading) {
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.196078f, 0.6f, 0.8f, 0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (flat_shading) glShadeModel(GL_FLAT);
}

void gl_projection_2d(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The top edge is at y 0 and y grows downward, one unit per pixel.
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void gl_clear_frame() {
  glClearColor(0.196078f, 0.6f, 0.8f, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void gl_finish() { glFinish(); }
