// The portal visibility pass of one interior detail level and its answer (interiorVis.cpp).
//
// Interior::prepRender / prepTempRender walk the zone graph from the camera's zone through the
// portals that face the camera and leave, per interior zone, whether it is seen and through which
// frustum (left, right, bottom, top at the near distance, doubles) and whole-pixel viewport. The
// rectangles of the walk are in frustum units; a zone reached along several paths gets the union
// of their rectangles. The tables are file-scope: one traversal at a time, main thread only; the
// answer stays valid until the next traversal.
#ifndef KALVO_INTERIOR_INTERIORVIS_H
#define KALVO_INTERIOR_INTERIORVIS_H

#include "core/tVector.h"
#include "math/mRect.h"
#include "platform/types.h"

class SceneState;

struct ItrRectD {
  F64 x, y, width, height;  // frustum units: x from left to right, y from bottom to top
};

struct ItrPortalRenderInfo {
  bool render = false;
  F64 frustum[4] = {0, 0, 0, 0};  // left, right, bottom, top
  RectI viewport;
};

// The answer of the last traversal: one entry per interior zone.
const Vector<ItrPortalRenderInfo>& itrZoneRenderInfo();

// Pixel snapping of a zone's frustum against the stored frustum (left, right, bottom, top) and
// viewport: the viewport takes whole pixels (rows counted from the frustum's top), at least one
// each way, and the frustum widens to follow the snapped edges.
void itrFixupViewport(const F64* storedFrustum, const RectI& storedViewport,
                      ItrPortalRenderInfo& info);

// Which interior zones a draw shows: from the scene state's zone states (level 0, whose zones are
// the scene's) or from the last traversal (prepTempRender, the other levels). Zone 0 always
// answers with the containing scene zone.
class ZoneVisDeterminer {
public:
  void runFromState(SceneState* state, U32 zoneOffset, U32 containingZone);
  void runFromRects(SceneState* state, U32 zoneOffset, U32 containingZone);
  bool isZoneVisible(U32 zone) const;

private:
  U32 mMode = 0;
  SceneState* mState = nullptr;
  U32 mZoneOffset = 0;
  U32 mContainingZone = 0;
};

#endif
