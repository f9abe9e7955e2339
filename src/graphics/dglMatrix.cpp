// Drawing matrix, frustum and viewport set-up: engine matrices to the device's, and the last
// frustum and viewport remembered for screen-size queries.
#include "graphics/dgl.h"

#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "graphics/wiigl_local.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/platformVideo.h"

namespace {

F64 frustLeft = 0.0, frustRight = 1.0, frustBottom = 0.0, frustTop = 0.0, frustNear = 0.0,
    frustFar = 0.0;
bool isOrtho = false;
RectI viewPort;
F32 pixelScale = 1.0f;
F32 worldToScreenScale = 0.0f;

// Engine space (x right, y forward, z up) to the device's eye space (x right, y up, -z forward),
// column-major: rows (1 0 0 0), (0 0 1 0), (0 -1 0 0), (0 0 0 1).
const GLfloat kAxisConversion[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

void transposed(const MatrixF& m, GLfloat out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m.m[4 * r + c];
}

}  // namespace

// Without transposed loads the device gets a transposed copy (the console transposed the
// caller's matrix in place and back; a copy gives the same matrices and leaves it untouched).
static void sendMatrix(const MatrixF* m, void (*rowMajor)(const GLfloat*),
                       void (*columnMajor)(const GLfloat*)) {
  if (gGLState.hasTransposeMatrix) {
    rowMajor(m->m);
    return;
  }
  GLfloat t[16];
  transposed(*m, t);
  columnMajor(t);
}

void dglLoadMatrix(const MatrixF* m) {
  sendMatrix(m, wiiglLoadTransposeMatrixfARB, wiiglLoadMatrixf);
}

void dglMultMatrix(const MatrixF* m) {
  sendMatrix(m, wiiglMultTransposeMatrixfARB, wiiglMultMatrixf);
}

static void getMatrix(GLenum transposedName, GLenum plainName, MatrixF* m) {
  if (gGLState.hasTransposeMatrix) {
    wiiglGetFloatv(transposedName, m->m);
    return;
  }
  wiiglGetFloatv(plainName, m->m);
  m->transpose();
}

void dglGetModelview(MatrixF* m) {
  getMatrix(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, GL_MODELVIEW_MATRIX, m);
}

void dglGetProjection(MatrixF* m) {
  getMatrix(GL_TRANSPOSE_PROJECTION_MATRIX_ARB, GL_PROJECTION_MATRIX, m);
}

void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
                   bool ortho) {
  frustLeft = left;
  frustRight = right;
  frustBottom = bottom;
  frustTop = top;
  frustNear = nearPlane;
  frustFar = farPlane;
  isOrtho = ortho;
  const F64 width = F64(viewPort.extent.x);
  if (ortho) {
    wiiglOrtho(left, right, bottom, top, nearPlane, farPlane);
    worldToScreenScale = F32(width / (right - left));
  } else {
    wiiglFrustum(left, right, bottom, top, nearPlane, farPlane);
    worldToScreenScale = F32(nearPlane * width / (right - left));
  }
  wiiglMultMatrixf(kAxisConversion);
}

void dglGetFrustum(F64* left, F64* right, F64* bottom, F64* top, F64* nearPlane, F64* farPlane) {
  *left = frustLeft;
  *right = frustRight;
  *bottom = frustBottom;
  *top = frustTop;
  *nearPlane = frustNear;
  *farPlane = frustFar;
}

bool dglIsOrtho() { return isOrtho; }

void dglSetViewport(const RectI& r) {
  viewPort = r;
  const S32 windowHeight = Platform::getWindowSize().y;
  wiiglViewport(r.point.x, windowHeight - (r.point.y + r.extent.y), r.extent.x, r.extent.y);
  pixelScale = F32(r.extent.x) / 640.0f;
  worldToScreenScale = F32(frustNear * F64(r.extent.x) / (frustRight - frustLeft));
}

void dglGetViewport(RectI* r) { *r = viewPort; }

F32 dglGetPixelScale() { return pixelScale; }

F32 dglGetWorldToScreenScale() { return worldToScreenScale; }

F32 dglProjectRadius(F32 distance, F32 radius) { return radius / distance * worldToScreenScale; }

bool dglDoesSupportTransposeMatrix() { return gGLState.hasTransposeMatrix != 0; }

// ---- Primitive counters ----

void dglClearPrimMetrics() {
  g_primitiveCount = 0;
  g_primitiveVertexCount = 0;
}

DGLPrimMetrics dglGetPrimMetrics() { return DGLPrimMetrics{g_primitiveCount, g_primitiveVertexCount}; }
