// Test and benchmark support: one headless frame of the GL-like device seen from a camera, the
// view 640 x 480 and 90 degrees across (frustum -0.5..0.5 x -0.375..0.375 at 0.5, far 1000),
// z up. Without gtest, for benchmarks too.
#ifndef KALVO_TESTS_INTERIOR_RENDER_INTERIORFRAME_H
#define KALVO_TESTS_INTERIOR_RENDER_INTERIORFRAME_H

#include <math.h>

#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "math/mMatrix.h"
#include "sdk/gx/gx.h"

namespace itest {

// Camera to world for a camera at `eye` looking along `forward` (horizontal or straight down).
inline MatrixF cameraAt(const Point3F& eye, const Point3F& forward) {
  Point3F y = forward;
  y.normalize();
  Point3F up = fabsf(y.z) > 0.9f ? Point3F(0, 1, 0) : Point3F(0, 0, 1);
  Point3F x;
  mCross(y, up, &x);
  x.normalize();
  Point3F z;
  mCross(x, y, &z);
  MatrixF m(true);
  m.setColumn(0, x);
  m.setColumn(1, y);
  m.setColumn(2, z);
  m.setPosition(eye);
  return m;
}

// The frame cleared to `clear` at the far depth, the projection and the view set up.
inline void beginViewFrame(const Point3F& eye, const Point3F& forward,
                           GXColor clear = GXColor{0, 0, 0, 255}) {
  // The copy's clear writes depth only while depth updates are on: on, and the far depth.
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthMask(1);
  wiiglDepthFunc(GL_LEQUAL);
  wiiglUpdateDepthTest();
  GXSetCopyClear(clear, g_state.clearDepth);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  static void* dest = wiiglGpuAlloc(640 * 480 * 2);
  GXCopyDisp(dest, GX_TRUE);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 1000, false);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  MatrixF worldToCamera = cameraAt(eye, forward);
  worldToCamera.inverse();
  dglMultMatrix(&worldToCamera);
}

// The frame drawn to the end (the GPU idle) and the frame's transient lists released.
inline void finishViewFrame() {
  wiiglDisable(GL_DEPTH_TEST);
  GXFlush();
  GXDrawDone();
  wiiglPurgeListsOfLastFrame();
}

}  // namespace itest

#endif
