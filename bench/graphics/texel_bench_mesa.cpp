// Mesa's half of bench_texels: the picture stored by glTexImage2D in five internal formats on
// llvmpipe. Apart from the device's file because the GL headers define the names the device's
// enums use.
#include <GL/gl.h>

#include "../../tests/sdk/gx/mesaRef.h"
#include "texel_bench.h"

namespace {
GLuint gTextures[5];
}

bool mesaTexelsStart() {
  if (!mesaInit()) return false;
  glGenTextures(5, gTextures);
  return glGetError() == GL_NO_ERROR;
}

void mesaTexels(const uint8_t* rgba) {
  static const GLint formats[5] = {GL_RGB5, GL_RGBA4, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE8,
                                   GL_RGBA8};
  for (int i = 0; i < 5; ++i) {
    glBindTexture(GL_TEXTURE_2D, gTextures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, formats[i], kTexelSide, kTexelSide, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
  }
  glFinish();
}
