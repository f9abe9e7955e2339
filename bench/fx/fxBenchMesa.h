// Mesa's side of the effects' drawing benches: the software GL context and the one 64 x 64
// mipmapped texture each bench draws with (0xAARRGGBB rows, top-down). Only the benches' Mesa
// files include it (it sees OpenGL).
#ifndef KALVO_BENCH_FX_FXBENCHMESA_H
#define KALVO_BENCH_FX_FXBENCHMESA_H

#include <GL/gl.h>
#include <stdint.h>

#include <vector>

#include "../../tests/sdk/gx/mesaRef.h"

// The context made and the texture bound; 0 when no software GL context can be made.
inline GLuint fxBenchMesaStart(const std::vector<uint32_t>& texels) {
  if (!mesaInit())
    return 0;
  std::vector<uint8_t> rgba(texels.size() * 4);
  for (size_t i = 0; i < texels.size(); i++) {
    rgba[i * 4 + 0] = uint8_t(texels[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(texels[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(texels[i]);
    rgba[i * 4 + 3] = uint8_t(texels[i] >> 24);
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

// A frame's common start: the viewport of the 640 x 480 picture in the 528-line frame buffer,
// cleared to black, the engine's projection, no depth test or writes, no culling, 2D texturing
// with `texture` modulated.
inline void fxBenchMesaFrameStart(GLuint texture, const float projection[16]) {
  glViewport(0, 528 - 480, 640, 480);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

#endif
