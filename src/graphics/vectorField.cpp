// Vector fields: filling the grid and drawing it as quad strips.
#include "graphics/vectorField.h"

#include "graphics/wiigl.h"

namespace {

// Strip indices are 16-bit and reach 2 x - 1.
const S32 kMaxColumns = 32768;

S32 clampResolution(S32 n, S32 most) { return n < 2 ? 2 : (n > most ? most : n); }

}  // namespace

VectorField::VectorField(const Point2I& resolution, F32 extentX, F32 extentY, U32 flip,
                         InitCallback callback) {
  allocVectorField(resolution);
  initVectorField(extentX, extentY, flip, callback);
}

void VectorField::allocVectorField(const Point2I& resolution) {
  mResolution.x = clampResolution(resolution.x, kMaxColumns);
  mResolution.y = clampResolution(resolution.y, kMaxColumns);
  const U32 n = U32(mResolution.x) * U32(mResolution.y);
  mVectors.setSize(n);
  mUnflippedVectors.setSize(n);
  mGridPositions.setSize(0);
  mStripIndices.setSize(U32(2 * mResolution.x));
  for (S32 m = 0; m < mResolution.x; ++m) {
    mStripIndices[U32(2 * m)] = U16(m);
    mStripIndices[U32(2 * m + 1)] = U16(mResolution.x + m);
  }
}

void VectorField::initVectorField(F32 extentX, F32 extentY, U32 flip, InitCallback callback) {
  mExtentX = extentX;
  mExtentY = extentY;
  const S32 x = mResolution.x, y = mResolution.y;
  const U32 n = U32(x) * U32(y);
  mGridPositions.setSize(n);
  for (S32 j = 0; j < y; ++j)
    for (S32 i = 0; i < x; ++i) {
      const U32 k = U32(i + j * x);
      const Point2F p(extentX * F32(i) / F32(x - 1), extentY * F32(j) / F32(y - 1));
      mGridPositions[k] = p;
      mVectors[k] = p;
      if (callback) callback(i, j, mResolution, extentX, extentY, &mVectors[k]);
    }
  for (U32 k = 0; k < n; ++k) mUnflippedVectors[k] = mVectors[k];
  // Entry N - 1 - k is the point mirrored in both directions; each flip bit takes one of its
  // coordinates.
  for (U32 k = 0; k < n; ++k) {
    const Point2F& mirror = mUnflippedVectors[n - 1 - k];
    if (flip & FlipX) mVectors[k].x = mirror.x;
    if (flip & FlipY) mVectors[k].y = mirror.y;
  }
}

void VectorField::beginDraw() const {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglOrtho(0, mExtentX, 0, mExtentY, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void VectorField::endDraw() const {
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisable(GL_BLEND);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}

// One quad strip of 2 x vertices per pair of neighbouring rows; the arrays start at the upper
// row of the pair, so the shared strip indices serve every row.
void VectorField::drawRows(const Vector<Point2F>& coords, bool textured) const {
  const S32 x = mResolution.x;
  for (S32 r = 0; r + 1 < mResolution.y; ++r) {
    wiiglVertexPointer(2, GL_FLOAT, 0, mGridPositions.address() + r * x);
    if (textured) wiiglTexCoordPointer(2, GL_FLOAT, 0, coords.address() + r * x);
    wiiglDrawElements(GL_QUAD_STRIP, GLsizei(2 * x), GL_UNSIGNED_SHORT, mStripIndices.address());
  }
}

void VectorField::renderField(bool textured) const {
  beginDraw();
  if (textured) {
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglColor4f(1, 1, 1, 1);
  }
  drawRows(mVectors, textured);
  endDraw();
}

void VectorField::visualizeField(F32 alpha) const {
  // The device draws no polygon outlines and has one point size, so the grid is drawn as its
  // own edges and the points at the device's size.
  beginDraw();
  wiiglDisable(GL_TEXTURE_2D);
  const S32 x = mResolution.x, y = mResolution.y;
  wiiglColor4f(1, 1, 1, alpha);
  wiiglBegin(GL_LINES);
  for (S32 j = 0; j < y; ++j)
    for (S32 i = 0; i < x; ++i) {
      const Point2F& p = getGridPosition(i, j);
      if (i + 1 < x) {
        wiiglVertex2f(p.x, p.y);
        wiiglVertex2f(getGridPosition(i + 1, j).x, getGridPosition(i + 1, j).y);
      }
      if (j + 1 < y) {
        wiiglVertex2f(p.x, p.y);
        wiiglVertex2f(getGridPosition(i, j + 1).x, getGridPosition(i, j + 1).y);
      }
    }
  wiiglEnd();
  wiiglColor4f(0, 1, 0, 1);
  wiiglBegin(GL_LINES);
  for (U32 k = 0; k < mGridPositions.size(); ++k) {
    wiiglVertex2f(mGridPositions[k].x, mGridPositions[k].y);
    wiiglVertex2f(mUnflippedVectors[k].x, mUnflippedVectors[k].y);
  }
  wiiglEnd();
  wiiglColor4f(1, 0, 0, alpha);
  wiiglBegin(GL_POINTS);
  for (U32 k = 0; k < mGridPositions.size(); ++k)
    wiiglVertex2f(mGridPositions[k].x, mGridPositions[k].y);
  wiiglEnd();
  endDraw();
}
