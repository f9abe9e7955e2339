// Mesa's half of the lit-colour comparison: OpenGL's fixed-function lighting of points with the
// given normals under directional lights, read back through feedback. Apart from the device's
// tests because the GL headers define the names the device's enums use.
#include <GL/gl.h>

#include <vector>

#include "../../sdk/gx/mesaRef.h"
#include "device_lit_mesa.h"

bool mesaLitColors(const MesaLitScene& s, const float (*nrm)[3], int count, float (*out)[4]) {
  if (!mesaInit()) return false;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, s.modelAmbient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.matAmbient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.matDiffuse);
  const float black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  for (int i = 0; i < 8; ++i) {
    if (i >= s.lights) {
      glDisable(GL_LIGHT0 + i);
      continue;
    }
    glEnable(GL_LIGHT0 + i);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, s.dir[i]);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, s.diffuse[i]);
    glLightfv(GL_LIGHT0 + i, GL_AMBIENT, s.ambient[i]);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, black);
  }
  std::vector<GLfloat> fb((size_t)count * 8 + 16);
  glFeedbackBuffer((GLsizei)fb.size(), GL_3D_COLOR, fb.data());
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i) {
    glNormal3fv(nrm[i]);
    glVertex3f(0, 0, 0);
  }
  glEnd();
  GLint used = glRenderMode(GL_RENDER);
  glDisable(GL_LIGHTING);
  int k = 0;
  for (GLint i = 0; i + 7 < used && k < count;) {
    if (fb[i] != GL_POINT_TOKEN) return false;
    for (int c = 0; c < 4; ++c) out[k][c] = fb[i + 4 + c] * 255.0f;
    ++k;
    i += 8;
  }
  return k == count;
}
