// Mesa's half of bench_shapes (shapes_bench.h).
#include <GL/gl.h>
#include <stddef.h>

#include "../../tests/sdk/gx/mesaRef.h"
#include "shapes_bench.h"

namespace {
std::vector<std::vector<GLuint>> gLists;
GLuint gTexture = 0;
}  // namespace

bool mesaBenchStart(const std::vector<MesaBenchMesh>& meshes) {
  if (!mesaInit())
    return false;
  const uint32_t white = 0xFFFFFFFFu;
  glGenTextures(1, &gTexture);
  glBindTexture(GL_TEXTURE_2D, gTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const MesaBenchMesh& m : meshes) {
    gLists.emplace_back();
    glVertexPointer(3, GL_FLOAT, 0, m.positions.data());
    glNormalPointer(GL_FLOAT, 0, m.normals.data());
    glTexCoordPointer(2, GL_FLOAT, 0, m.coords.data());
    for (const std::vector<uint16_t>& idx : m.indicesByMaterial) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_SHORT, idx.data());
      glEndList();
      gLists.back().push_back(list);
    }
  }
  return true;
}

void mesaBenchFrame(const float projection[16], const std::vector<MesaBenchDraw>& draws) {
  glViewport(0, 528 - 480, 640, 480);
  glClearColor(0, 0, 0, 1);
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float dir[4] = {-0.4f, 0.5f, 0.77f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, dir);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gTexture);
  // The engine's opaque materials modulate the texture by the lit vertex colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (const MesaBenchDraw& d : draws) {
    glLoadMatrixf(d.modelview);
    for (GLuint list : gLists[size_t(d.mesh)])
      glCallList(list);
  }
  glFinish();
}
