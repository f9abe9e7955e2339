// Mesa's half of bench_particles (particles_bench.h).
#include <stddef.h>

#include "fxBenchMesa.h"
#include "particles_bench.h"

namespace {
// Turns each particle into a textured quad and draws them all through software OpenGL; the start
// call must come first, as it makes the texture every frame binds.
GLuint gTexture = 0;
struct Vertex {
  float pos[3];
  float tex[2];
  float color[4];
};
std::vector<Vertex> gVertices;
}  // namespace

bool mesaParticlesStart(const std::vector<uint32_t>& texels) {
  gTexture = fxBenchMesaStart(texels);
  return gTexture != 0;
}

void mesaParticlesFrame(const float projection[16], const std::vector<MesaParticle>& quads) {
  fxBenchMesaFrameStart(gTexture, projection);
  // Colour times alpha is added to what is already there, so the quads need no sorting.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // The quads are built each frame, as the engine builds its own from the particle list.
  gVertices.resize(quads.size() * 4);
  static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (size_t q = 0; q < quads.size(); q++) {
    const MesaParticle& p = quads[q];
    for (int k = 0; k < 4; k++) {
      Vertex& v = gVertices[q * 4 + size_t(k)];
      // A centre x of 2 with half 0.5 gives corners at 1.5 and 2.5.
      v.pos[0] = p.pos[0] + kCorner[k][0] * p.half;
      v.pos[1] = p.pos[1];
      v.pos[2] = p.pos[2] + kCorner[k][1] * p.half;
      v.tex[0] = kTex[k][0];
      v.tex[1] = kTex[k][1];
      for (int c = 0; c < 4; c++)
        v.color[c] = p.color[c];
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Set after the resize, which may move the vertices these pointers refer to.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), gVertices[0].pos);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), gVertices[0].tex);
  glColorPointer(4, GL_FLOAT, sizeof(Vertex), gVertices[0].color);
  glDrawArrays(GL_QUADS, 0, GLsizei(gVertices.size()));
  // Waits until the drawing is done, so the caller's timing includes it.
  glFinish();
}
