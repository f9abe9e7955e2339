/*
 * Turns GX alpha-test and blend terms into OpenGL calls on the current context, where they stay in
 * force for later draws until the next call.
 */
#include "mesaPixel.h"

#include <EGL/egl.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

void mesaSetPixelState(const MesaPixelState& s) {
  static const GLenum kFunc[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  // GX factors 2 and 3 name the other side's colour.
  static const GLenum kSrc[8] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  static const GLenum kDst[8] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  // Looked up on the first call and kept in the static for later ones.
  static auto blendEquation = (PFNGLBLENDEQUATIONPROC)eglGetProcAddress("glBlendEquation");
  if (s.alphaFunc != 7) {
    glEnable(GL_ALPHA_TEST);
    // The 8-bit reference becomes a fraction: 128 gives about 0.502.
    glAlphaFunc(kFunc[s.alphaFunc & 7], s.alphaRef / 255.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (!s.blend) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  // Reverse subtract computes destination minus source; both factors are fixed at one, so src and
  // dst are not read.
  if (s.blend == 3) {
    blendEquation(GL_FUNC_REVERSE_SUBTRACT);
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    blendEquation(GL_FUNC_ADD);
    glBlendFunc(kSrc[s.src & 7], kDst[s.dst & 7]);
  }
}
