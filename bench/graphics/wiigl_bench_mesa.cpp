// Mesa's half of bench_wiigl: the same recording with glNewList(GL_COMPILE) on llvmpipe. Apart
// from the device's file because the GL headers define the names the device's enums use.
#include <GL/gl.h>

#include "../../tests/sdk/gx/mesaRef.h"
#include "wiigl_bench.h"

namespace {
GLuint gList = 0;
}

bool mesaRecordStart() {
  if (!mesaInit()) return false;
  gList = glGenLists(1);
  return gList != 0;
}

void mesaRecord(const BenchGeometry& g) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, g.positions);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, g.colors);
  glNewList(gList, GL_COMPILE);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  for (int d = 0; d < kBenchDraws; ++d) {
    if (d % 10 == 0) {
      switch ((d / 10) % 3) {
        case 0: (d / 30) % 2 ? glDisable(GL_BLEND) : glEnable(GL_BLEND); break;
        case 1: glDepthFunc((d / 30) % 2 ? GL_LESS : GL_LEQUAL); break;
        default: glTranslatef(0.01f, 0, 0); break;
      }
    }
    glDrawElements(GL_TRIANGLES, kBenchVertices, GL_UNSIGNED_SHORT,
                   g.indices + (d % kBenchPools) * kBenchVertices);
  }
  glEndList();
  glFinish();
}
