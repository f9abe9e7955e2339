// Mesa's GUI page (bench_gui_mesa.h).
#include "bench_gui_mesa.h"

#include <GL/gl.h>
#include <stddef.h>

#include "../../tests/sdk/gx/mesaRef.h"

namespace {

// GL counts rows from the bottom, so a page in the top 480 rows of the 528-row buffer starts at
// row 528 - 480 = 48, for drawing and read-back alike.
constexpr int kPageW = 640, kPageH = 480, kBufferH = 528;

struct Vertex {
  float x, y, s, t;
  uint8_t color[4];
};
// Reused by every draw; glDrawArrays has consumed client arrays by the time it returns, so the
// next call may overwrite them.
std::vector<Vertex> gVertices;

}  // namespace

bool mesaGuiInit() { return mesaInit(); }

unsigned mesaGuiTexture(const uint32_t* argb, int w, int h, bool alphaOnly, bool linear) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are tightly packed; the default alignment of 4 would misread alpha-only rows whose width
  // is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t c = argb[i];
    if (alphaOnly) {
      bytes.push_back(uint8_t(c >> 24));
    } else {
      // Bytes go out in GL_RGBA order whatever the host's endianness: 0x80FF4020 becomes FF 40 20
      // 80.
      bytes.push_back(uint8_t(c >> 16));
      bytes.push_back(uint8_t(c >> 8));
      bytes.push_back(uint8_t(c));
      bytes.push_back(uint8_t(c >> 24));
    }
  }
  // Under GL_MODULATE a GL_ALPHA texture leaves the vertex colour alone and scales only its alpha,
  // which tints glyphs.
  if (alphaOnly)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bytes.data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  return name;
}

void mesaGuiBegin(uint32_t argb) {
  glViewport(0, kBufferH - kPageH, kPageW, kPageH);
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
               (argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom is 480 and top is 0, so y grows downwards.
  glOrtho(0, kPageW, kPageH, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
}

// Needs n of at least 1, since the array pointers are taken from the first vertex.
void mesaGuiDraw(unsigned texture, const MesaGuiQuad* quads, int n) {
  gVertices.resize(size_t(n) * 4);
  for (int i = 0; i < n; ++i) {
    const MesaGuiQuad& q = quads[i];
    Vertex* v = &gVertices[size_t(i) * 4];
    // Corners run around the perimeter from bottom-left, as GL_QUADS requires.
    v[0] = {q.x0, q.y1, q.s0, q.t1, {}};
    v[1] = {q.x1, q.y1, q.s1, q.t1, {}};
    v[2] = {q.x1, q.y0, q.s1, q.t0, {}};
    v[3] = {q.x0, q.y0, q.s0, q.t0, {}};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 4; ++c) v[k].color[c] = q.color[c];
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  // Set again for each draw because the resize may have moved the storage.
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &gVertices[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &gVertices[0].s);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), gVertices[0].color);
  glDrawArrays(GL_QUADS, 0, n * 4);
}

void mesaGuiEnd(std::vector<uint8_t>& pixels) {
  pixels.resize(size_t(kPageW) * kPageH * 4);
  // Returns only once the pending draws are in the pixels, so no glFinish is needed.
  glReadPixels(0, kBufferH - kPageH, kPageW, kPageH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}
