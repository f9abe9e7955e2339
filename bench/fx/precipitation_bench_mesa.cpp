// Mesa's half of bench_precipitation (precipitation_bench.h).
#include <stddef.h>

#include "fxBenchMesa.h"
#include "precipitation_bench.h"

namespace {
// GL never hands out texture name 0, so 0 doubles as the failure value.
GLuint gTexture = 0;
struct Vertex {
  float pos[3];
  float tex[2];
};
// Kept between frames so that resize reuses the storage already grown.
std::vector<Vertex> gVertices;
}  // namespace

bool mesaPrecipStart(const std::vector<uint32_t>& texels) {
  gTexture = fxBenchMesaStart(texels);
  return gTexture != 0;
}

void mesaPrecipFrame(const float projection[16], const float modelview[16],
                     const std::vector<MesaDropQuad>& quads) {
  fxBenchMesaFrameStart(gTexture, projection);
  glLoadMatrixf(modelview);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  gVertices.resize(quads.size() * 4);
  for (size_t q = 0; q < quads.size(); q++)
    for (int k = 0; k < 4; k++) {
      // GL_QUADS takes vertices in fours: quad 2, corner 3 lands at index 11.
      Vertex& v = gVertices[q * 4 + size_t(k)];
      for (int c = 0; c < 3; c++)
        v.pos[c] = quads[q].corner[k][c];
      v.tex[0] = quads[q].uv[k][0];
      v.tex[1] = quads[q].uv[k][1];
    }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With this array off, each vertex takes the current glColor4f white.
  glDisableClientState(GL_COLOR_ARRAY);
  // Set after the resize, which can move the storage; the stride steps over tex.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), gVertices[0].pos);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), gVertices[0].tex);
  glDrawArrays(GL_QUADS, 0, GLsizei(gVertices.size()));
  // Blocks until the drawing is complete, not merely queued.
  glFinish();
}
