/*
 * Replays recorded triangles through fixed-function OpenGL in whatever context is current. A frame
 * starts with terrainMesaBegin, whose identity matrices let the draws pass clip-space positions
 * straight through. Textures are uploaded next, and the names returned are what terrainMesaDraw
 * binds. Each name is also kept in a shared list, which terrainMesaDeleteTextures empties once the
 * drawing is done.
 */
#include "terrainMesaDraw.h"

#include <EGL/egl.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {
constexpr int kBufferHeight = 528;
std::vector<GLuint> gNames;

// Returns the entry point, looked up through EGL on the first call and kept in the static after
// that.
void (*activeTexture(void))(GLenum) {
  static auto fn = (void (*)(GLenum))eglGetProcAddress("glActiveTexture");
  return fn;
}
void (*multiTexCoord(void))(GLenum, GLfloat, GLfloat) {
  static auto fn = (void (*)(GLenum, GLfloat, GLfloat))eglGetProcAddress("glMultiTexCoord2f");
  return fn;
}
}  // namespace

void terrainMesaBegin(uint32_t argb, int width, int height) {
  // glClear obeys the scissor box and the depth mask, so both are reset before it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f,
               (argb & 255) / 255.0f, (argb >> 24) / 255.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // GL counts window rows from the bottom, so a height of 480 starts at y = 528 - 480 = 48 and
  // ends at the buffer's top row.
  glViewport(0, kBufferHeight - height, width, height);
  glDepthRange(0, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

unsigned terrainMesaTexture(const TerrainMesaTexture& t) {
  GLuint name = 0;
  glGenTextures(1, &name);
  gNames.push_back(name);
  activeTexture()(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int w = t.w, h = t.h;
  for (size_t l = 0; l < t.levels.size(); ++l) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
      const uint32_t c = t.levels[l][i];
      rgba[i * 4] = uint8_t(c >> 16);
      rgba[i * 4 + 1] = uint8_t(c >> 8);
      rgba[i * 4 + 2] = uint8_t(c);
      rgba[i * 4 + 3] = uint8_t(c >> 24);
    }
    glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    // A side stops at 1 while the other still halves: 4 x 1 becomes 2 x 1, then 1 x 1.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  // Without this limit a mipmap filter would find a chain that stops early incomplete, and the
  // unit would not texture. At least one level is needed, or the limit is -1.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t.levels.size()) - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
  return name;
}

void terrainMesaDeleteTextures() {
  if (!gNames.empty())
    glDeleteTextures(GLsizei(gNames.size()), gNames.data());
  gNames.clear();
}

void terrainMesaDraw(bool fan, const TerrainMesaVertex* v, int n, unsigned square, unsigned fog) {
  activeTexture()(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, square);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  activeTexture()(GL_TEXTURE1);
  if (fog) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, fog);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glBegin(fan ? GL_TRIANGLE_FAN : GL_TRIANGLES);
  for (int i = 0; i < n; ++i) {
    multiTexCoord()(GL_TEXTURE0, v[i].st[0], v[i].st[1]);
    multiTexCoord()(GL_TEXTURE1, v[i].fog[0], v[i].fog[1]);
    // glVertex takes the current coordinates, so both pairs are set before it. Passing w on leaves
    // clipping and perspective division to GL.
    glVertex4fv(v[i].clip);
  }
  glEnd();
  // Unit 1 is still the active one here; unit 0 follows and stays active.
  glDisable(GL_TEXTURE_2D);
  activeTexture()(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}
