// FrustrumCuller: the view's planes in the space of the current model-view and box tests
// against them and the sky's visible distance.
#include "console/console.h"
#include "graphics/dgl.h"
#include "scene/qvUtil.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/quadTree.h"
#include "terrain/sky.h"

SceneState* FrustrumCuller::mSceneState = nullptr;
Point3F FrustrumCuller::mCamPos(0, 0, 0);
PlaneF FrustrumCuller::mClipPlane[MaxClipPlanes];
S32 FrustrumCuller::mNumClipPlanes = 4;
F32 FrustrumCuller::mFarDistance = 500.0f;

void FrustrumCuller::init(SceneState* state) {
  // The lock is read before anything is written, so a locked call leaves the camera position,
  // planes and far distance from the earlier init together.
  if (Con::getBoolVariable("$lockFrustrum", false))
    return;
  mSceneState = state;
  const Sky* sky = gClientSceneGraph ? dynamic_cast<const Sky*>(gClientSceneGraph->getCurrentSky())
                                     : nullptr;
  mFarDistance = sky ? sky->getVisibleDistance() : 500.0f;
  F64 frustum[6];
  dglGetFrustum(&frustum[0], &frustum[1], &frustum[2], &frustum[3], &frustum[4], &frustum[5]);
  MatrixF cameraToObject;
  dglGetModelview(&cameraToObject);
  // Inverted, the model-view takes camera space to object space, so its position is the camera in
  // the coordinates the tested boxes must use.
  cameraToObject.inverse();
  mCamPos = cameraToObject.getPosition();
  qvComputeOSFrustumPlanes(frustum, cameraToObject, mCamPos, mClipPlane[4], mClipPlane[0],
                           mClipPlane[1], mClipPlane[2], mClipPlane[3]);
  mNumClipPlanes = 4;
  // Negating all four numbers keeps each plane where it is and swaps its inner and outer side.
  if (state && state->isFlipCull())
    for (PlaneF& p : mClipPlane)
      p = PlaneF(-p.x, -p.y, -p.z, -p.d);
}

F32 FrustrumCuller::getBoxDistance(const Box3F& box) {
  // On one axis with the box at 5..9, p = 3 gives 2, p = 7 gives 0 and p = 12 gives 3.
  auto gap = [](F32 p, F32 lo, F32 hi) { return p < lo ? lo - p : (p > hi ? p - hi : 0.0f); };
  const Point3F g(gap(mCamPos.x, box.min.x, box.max.x),
                  gap(mCamPos.y, box.min.y, box.max.y),
                  gap(mCamPos.z, box.min.z, box.max.z));
  return g.len();
}

S32 FrustrumCuller::testBoxVisibility(const Box3F& box, S32 mask, F32 expand) {
  S32 result = 0;
  const Point3F& lo = box.min;
  const Point3F& hi = box.max;
  for (S32 i = 0; i < mNumClipPlanes; i++) {
    if (!(mask & (1 << i)))
      continue;
    const PlaneF& pl = mClipPlane[i];
    // The far corner lies furthest along the plane's normal, the near corner least far. If even
    // the far one is behind the plane the whole box is; if just the near one is, the box straddles
    // it. With normal (1, 0, 0), d = 0 and x from -3 to -1, an expand of 0 rejects the box, while
    // an expand of 2 keeps it and sets the plane's bit.
    const Point3F far(pl.x >= 0 ? hi.x : lo.x, pl.y >= 0 ? hi.y : lo.y, pl.z >= 0 ? hi.z : lo.z);
    const Point3F near(pl.x >= 0 ? lo.x : hi.x, pl.y >= 0 ? lo.y : hi.y, pl.z >= 0 ? lo.z : hi.z);
    if (mDot(far, pl) <= -(pl.d + expand))
      return -1;
    if (mDot(near, pl) <= -pl.d)
      result |= 1 << i;
  }
  if (mask & FarMask) {
    const F32 distance = getBoxDistance(box);
    if (distance >= mFarDistance)
      return -1;
    if (distance + (hi.x - lo.x) + (hi.z - lo.z) > mFarDistance)
      result |= FarMask;
  }
  return result;
}
