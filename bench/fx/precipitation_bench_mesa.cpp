// Mesa's half of bench_precipitation (precipitation_bench.h).
#include <GL/gl.h>
#include <stddef.h>

#include "../../tests/sdk/gx/mesaRef.h"
#include "precipitation_bench.h"

namespace {
GLuint gTexture = 0;
struct Vertex {
  float pos[3];
  float tex[2];
};
std::vector<Vertex> gVertices;
}  // namespace

bool mesaPrecipStart(const std::vector<uint32_t>& texels) {
  if (!mesaInit())
    return false;
  std::vector<uint8_t> rgba(texels.size() * 4);
  for (size_t i = 0; i < texels.size(); i++) {
    rgba[i * 4 + 0] = uint8_t(texels[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(texels[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(texels[i]);
    rgba[i * 4 + 3] = uint8_t(texels[i] >> 24);
  }
  glGenTextures(1, &gTexture);
  glBindTexture(GL_TEXTURE_2D, gTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return true;
}

void mesaPrecipFrame(const float projection[16], const float modelview[16],
                     const std::vector<MesaDropQuad>& quads) {
  glViewport(0, 528 - 480, 640, 480);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  gVertices.resize(quads.size() * 4);
  for (size_t q = 0; q < quads.size(); q++)
    for (int k = 0; k < 4; k++) {
      Vertex& v = gVertices[q * 4 + size_t(k)];
      for (int c = 0; c < 3; c++)
        v.pos[c] = quads[q].corner[k][c];
      v.tex[0] = quads[q].uv[k][0];
      v.tex[1] = quads[q].uv[k][1];
    }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), gVertices[0].pos);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), gVertices[0].tex);
  glDrawArrays(GL_QUADS, 0, GLsizei(gVertices.size()));
  glFinish();
}
