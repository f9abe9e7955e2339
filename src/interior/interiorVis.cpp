// The portal visibility pass (interiorVis.h): the starting view, the recursive walk through the
// portals that face the camera, the screen bound of each portal fan and the pixel snapping.
//
// Nothing is allocated from the heap per frame beyond growth of the file-scope vectors: the clip
// and projection buffers are fixed arrays and the rectangles of each recursion level come from the
// frame allocator, released when the portal is done.
#include "interior/interiorVis.h"

#include <math.h>

#include <initializer_list>

#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorZones.h"
#include "math/mMatrix.h"
#include "scene/qvUtil.h"
#include "scene/sceneState.h"

namespace {

// Finds which zones of one interior level can be seen and through which part of the screen.
// setupView stores the starting frustum and the eye's place in interior space in file-scope
// variables, so it has to run before zoneTraversal. The walk starts in traverseZone with the whole
// frustum, and portals facing the eye cut its rectangles down before it goes on behind them. What
// each zone gathers becomes a snapped frustum and viewport in qvZoneRenderInfo. prepRender copies
// that into the scene's zone states, prepTempRender leaves it in the table, and ZoneVisDeterminer
// reads either source.
struct ZoneRect {
  ItrRectD rect;
  bool active;
};

// The eye in interior space; traverseZone tests portal planes against it.
Point3F qvCamPoint;
F64 qvStoredFrustum[6];  // left, right, bottom, top, near, far
RectI qvStoredViewport;
Vector<ItrPortalRenderInfo> qvZoneRenderInfo;
// Holds the inverse of modelview, toWorld and scale combined, so it takes eye space to interior
// space.
MatrixF qvWSToOSMatrix;
MatrixF qvProjMatrix;
PlaneF qvOSPlaneFar, qvOSPlaneXMin, qvOSPlaneXMax, qvOSPlaneYMin, qvOSPlaneYMax;
Vector<ZoneRect> qvZoneRects;
// The zones on the current path, without the one being visited: a zone is pushed just before the
// walk leaves it through a portal.
Vector<U32> zoneStack;

Point3F windingPoints[kItrMaxClipPoints];

// Beyond this many rectangles on one path the incoming ones are replaced by their bounding
// rectangle: the visible area only grows, and the scratch stays small however many fans chain.
constexpr U32 kMaxPathRects = 256;

// The smallest rectangle around all of them: {0, 0, 2, 1} and {1, -1, 3, 1} give {0, -1, 4, 2}. It
// needs at least one rectangle, as the starting extremes are inverted and would give a negative
// size.
ItrRectD boundOf(const ItrRectD* rects, U32 count) {
  F64 x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
  for (U32 i = 0; i < count; i++) {
    x0 = rects[i].x < x0 ? rects[i].x : x0;
    y0 = rects[i].y < y0 ? rects[i].y : y0;
    const F64 rx = rects[i].x + rects[i].width, ry = rects[i].y + rects[i].height;
    x1 = rx > x1 ? rx : x1;
    y1 = ry > y1 ? ry : y1;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Merges by bounding rectangle, so a zone seen through two distant portals also gets the area
// between them. That can only show too much, never too little.
void insertZoneRects(ZoneRect& zr, const ItrRectD* rects, U32 count) {
  if (count == 0)
    return;
  const ItrRectD b = boundOf(rects, count);
  if (!zr.active) {
    zr.rect = b;
    zr.active = true;
    return;
  }
  const ItrRectD both[2] = {zr.rect, b};
  zr.rect = boundOf(both, 2);
}

bool onStack(U32 zone) {
  for (U32 z : zoneStack)
    if (z == zone)
      return true;
  return false;
}

// The starting view (steps 1 to 3 of the set-up): the stored frustum and viewport, the projection
// of that frustum and the transforms between eye and interior space.
void setupView(SceneState* state, const SceneState::ZoneState& zs, const MatrixF& toWorld,
               const Point3F& scale) {
  // The sides come from the starting zone, which may already be narrowed; near and far are the
  // view's own.
  for (U32 i = 0; i < 4; i++)
    qvStoredFrustum[i] = zs.frustum[i];
  qvStoredFrustum[4] = state->getNearPlane();
  qvStoredFrustum[5] = state->getFarPlane();
  qvStoredViewport = zs.viewport;

  // The device's stored frustum is put back, so its world-to-screen scale stays the view's.
  F64 saved[6];
  dglGetFrustum(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4], &saved[5]);
  const bool ortho = dglIsOrtho();
  MatrixF projection;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  dglSetFrustum(qvStoredFrustum[0], qvStoredFrustum[1], qvStoredFrustum[2], qvStoredFrustum[3],
                qvStoredFrustum[4], qvStoredFrustum[5], ortho);
  // Has to be fetched while the starting frustum is set, before the saved one goes back.
  dglGetProjection(&projection);
  wiiglLoadIdentity();
  dglSetFrustum(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5], ortho);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);

  // m takes interior points to eye space. Together with the projection it serves
  // projectClipAndBoundFan; inverted it gives the camera point and the frustum planes.
  MatrixF m;
  m.mul(state->getModelview(), toWorld);
  m.scale(scale);
  qvProjMatrix.mul(projection, m);
  qvWSToOSMatrix = m;
  // The scale in m rules out an inverse that assumes only rotation and translation.
  qvWSToOSMatrix.fullInverse();
  // The eye sits at the origin of eye space, so moving (0, 0, 0) through the inverse gives its
  // place in the interior.
  qvCamPoint.set(0, 0, 0);
  qvWSToOSMatrix.mulP(qvCamPoint);
}

// One axis of the fix-up: the frustum span lo..hi of the whole low..high, on the pixels origin ..
// origin + extent, widened outward to whole pixels inside the viewport (at least one) and lo, hi
// moved out with it; s0, s1 the pixel span.
void snapAxis(F64 low, F64 high, F64 origin, F64 extent, F64& lo, F64& hi, F64& s0, F64& s1) {
  // With low -1, high 1, origin 0 and extent 100, a lo of -0.505 falls on pixel 24.75 and a hi of
  // 0.5 on pixel 75; rounding outward gives the span 24 to 75.
  const F64 p0 = origin + extent * (lo - low) / (high - low);
  const F64 p1 = origin + extent - extent * (high - hi) / (high - low);
  s0 = floor(p0);
  s1 = ceil(p1);
  s0 = s0 < origin ? origin : s0;
  s1 = s1 > origin + extent ? origin + extent : s1;
  if (s1 - s0 <= 1)
    s1 = s0 + 1;
  const F64 k = (hi - lo) / extent;
  lo -= (p0 - s0) * k;
  hi += (s1 - p1) * k;
}

}  // namespace

const Vector<ItrPortalRenderInfo>& itrZoneRenderInfo() { return qvZoneRenderInfo; }

void itrFixupViewport(const F64* f, const RectI& vp, ItrPortalRenderInfo& info) {
  F64 sx0, sx1, sy0, sy1;
  snapAxis(f[0], f[1], vp.point.x, vp.extent.x, info.frustum[0], info.frustum[1], sx0, sx1);
  // Rows run down from the top: the vertical axis is the negated one.
  F64 top = -info.frustum[3], bottom = -info.frustum[2];
  // For a stored frustum of -1 to 1 on 100 rows, a zone from 0 to 1 enters as -1 to 0 and takes
  // rows 0 to 50, the upper half.
  snapAxis(-f[3], -f[2], vp.point.y, vp.extent.y, top, bottom, sy0, sy1);
  info.frustum[3] = -top;
  info.frustum[2] = -bottom;
  info.viewport.set(S32(sx0), S32(sy0), S32(sx1 - sx0), S32(sy1 - sy0));
}

// Runs the traversal and publishes it to the scene's zone states. The result tells whether zone 0
// was reached, that is, whether the view gets out of the interior into the zone around it.
bool Interior::prepRender(SceneState* state, S32 containingZone, S32 baseZone, U32 zoneOffset,
                          const MatrixF& toWorld, const Point3F& scale, bool modifyBaseState,
                          bool dontRestrictOutside, bool flipClipPlanes) {
  // Both flags start from the base state instead of the containing zone's, so the walk is not
  // limited by what that zone has been narrowed to.
  const SceneState::ZoneState& start = (modifyBaseState || dontRestrictOutside)
                                           ? state->getBaseZoneState()
                                           : state->getZoneState(U32(containingZone));
  setupView(state, start, toWorld, scale);
  if (zones.size() == 0)
    return false;
  qvZoneRenderInfo.setSize(zones.size());
  zoneTraversal(baseZone, flipClipPlanes);

  // Zone 0 stands for the surrounding scene zone and has no slot of its own, so zone i lands at
  // zoneOffset + i - 1: with offset 5, zone 1 is scene zone 5 and zone 3 is 7.
  for (U32 i = 1; i < zones.size(); i++) {
    const U32 sceneZone = zoneOffset + i - 1;
    if (sceneZone >= state->getNumZones())
      break;
    SceneState::ZoneState& zs = state->getZoneState(sceneZone);
    const ItrPortalRenderInfo& info = qvZoneRenderInfo[i];
    // The flag is written for unseen zones too, to clear an earlier answer; their frustum and
    // viewport keep the old values.
    zs.render = info.render;
    if (info.render) {
      for (U32 k = 0; k < 4; k++)
        zs.frustum[k] = info.frustum[k];
      zs.viewport = info.viewport;
      // The frustum has just changed, so clip planes made for the former one no longer apply.
      zs.clipPlanesValid = false;
    }
  }
  // Narrows the base state to what is seen through zone 0; if zone 0 was not reached, the base
  // stays as it was.
  if (modifyBaseState && qvZoneRenderInfo[0].render) {
    SceneState::ZoneState& base = state->getBaseZoneState();
    for (U32 k = 0; k < 4; k++)
      base.frustum[k] = qvZoneRenderInfo[0].frustum[k];
    base.viewport = qvZoneRenderInfo[0].viewport;
    base.clipPlanesValid = false;
  }
  return qvZoneRenderInfo[0].render;
}

// Same walk as prepRender, but no scene state is written: the answer stays in qvZoneRenderInfo,
// where a ZoneVisDeterminer set by runFromRects looks it up.
void Interior::prepTempRender(SceneState* state, S32 containingZone, S32 baseZone,
                              const MatrixF& toWorld, const Point3F& scale, bool flipClipPlanes) {
  setupView(state, state->getZoneState(U32(containingZone)), toWorld, scale);
  if (zones.size() == 0) {
    // With an empty table, isZoneVisible answers false for the interior zones instead of using an
    // earlier traversal.
    qvZoneRenderInfo.clear();
    return;
  }
  qvZoneRenderInfo.setSize(zones.size());
  zoneTraversal(baseZone, flipClipPlanes);
}

// Expects setupView to have run and qvZoneRenderInfo to hold one entry per zone.
void Interior::zoneTraversal(S32 baseZone, bool flipClipPlanes) {
  if (baseZone < 0 || U32(baseZone) >= zones.size()) {
    // -1 sees every zone; a zone number the level does not have is treated the same way.
    for (ItrPortalRenderInfo& info : qvZoneRenderInfo) {
      info.render = true;
      for (U32 k = 0; k < 4; k++)
        info.frustum[k] = qvStoredFrustum[k];
      info.viewport = qvStoredViewport;
    }
    return;
  }
  qvZoneRects.setSize(zones.size());
  // The table outlives the call, so flags of the previous traversal have to go first.
  for (ZoneRect& zr : qvZoneRects)
    zr.active = false;
  for (ItrPortalRenderInfo& info : qvZoneRenderInfo)
    info.render = false;

  qvComputeOSFrustumPlanes(qvStoredFrustum, qvWSToOSMatrix, qvCamPoint, qvOSPlaneFar,
                           qvOSPlaneXMin, qvOSPlaneXMax, qvOSPlaneYMin, qvOSPlaneYMax);
  // Negating all four numbers swaps front and back of a plane. The far plane is left as computed.
  if (flipClipPlanes) {
    for (PlaneF* p : {&qvOSPlaneXMin, &qvOSPlaneXMax, &qvOSPlaneYMin, &qvOSPlaneYMax}) {
      p->x = -p->x;
      p->y = -p->y;
      p->z = -p->z;
      p->d = -p->d;
    }
  }
  zoneStack.clear();
  // The walk begins with one rectangle covering the full frustum, its corner at left and bottom.
  const ItrRectD whole = {qvStoredFrustum[0], qvStoredFrustum[2],
                          qvStoredFrustum[1] - qvStoredFrustum[0],
                          qvStoredFrustum[3] - qvStoredFrustum[2]};
  traverseZone(&whole, 1, U32(baseZone));

  for (U32 i = 0; i < zones.size(); i++) {
    if (!qvZoneRects[i].active)
      continue;
    ItrPortalRenderInfo& info = qvZoneRenderInfo[i];
    const ItrRectD& r = qvZoneRects[i].rect;
    info.render = true;
    info.frustum[0] = r.x;
    info.frustum[1] = r.x + r.width;
    info.frustum[2] = r.y;
    info.frustum[3] = r.y + r.height;
    // Runs after the four sides are set, because it reads them and widens them in place.
    itrFixupViewport(qvStoredFrustum, qvStoredViewport, info);
  }
}

// Records the rectangles for this zone, then follows its portals depth first. A zone reached by
// several paths is walked once for each, since every path brings its own rectangles.
void Interior::traverseZone(const ItrRectD* rects, U32 count, U32 zone) {
  insertZoneRects(qvZoneRects[zone], rects, count);
  ItrRectD bound;
  if (count > kMaxPathRects) {
    bound = boundOf(rects, count);
    rects = &bound;
    count = 1;
  }

  const Zone& z = zones[zone];
  for (U32 k = z.portalStart; k < U32(z.portalStart) + z.portalCount; k++) {
    const Portal& portal = portals[zonePortalList[k]];
    // A portal leads on only when the eye is on this zone's side of it. At distance 0.2 with an
    // unflipped plane the side is 1: the front zone expects 1 and goes through, the back zone
    // expects -1 and does not.
    S32 side = itrPlaneSide(getPlane(portal.planeIndex).distToPlane(qvCamPoint));
    if (planeIsFlipped(portal.planeIndex))
      side = -side;
    const bool fromFront = portal.zoneFront == zone;
    const S32 expected = fromFront ? 1 : -1;
    const U32 other = fromFront ? portal.zoneBack : portal.zoneFront;
    // Refusing zones already on the path ends the recursion where portals form a loop.
    if (other == zone || onStack(other))
      continue;

    // Taken anew for every portal, so neighbouring portals reuse the same scratch and only the
    // depth of the path adds up.
    const U32 watermark = FrameAllocator::getWaterMark();
    if (side == expected) {
      // Each pair of fan and incoming rectangle yields at most one result, so 3 fans and 4
      // rectangles need room for 12.
      ItrRectD* kept = static_cast<ItrRectD*>(
          FrameAllocator::alloc(U32(sizeof(ItrRectD)) * portal.triFanCount * count));
      U32 numKept = 0;
      const F64 L = qvStoredFrustum[0], R = qvStoredFrustum[1];
      const F64 B = qvStoredFrustum[2], T = qvStoredFrustum[3];
      for (U32 f = portal.triFanStart; f < portal.triFanStart + portal.triFanCount; f++) {
        F64 n[4];
        if (!projectClipAndBoundFan(f, n))
          continue;
        // Maps the fan's bound from -1..1 to frustum units: with L = -2 and R = 2, a left edge of
        // 0.5 becomes -2 + 1.5 / 2 * 4 = 1.
        const F64 x0 = L + (1 + n[0]) / 2 * (R - L), x1 = L + (1 + n[2]) / 2 * (R - L);
        const F64 y0 = B + (1 + n[1]) / 2 * (T - B), y1 = B + (1 + n[3]) / 2 * (T - B);
        for (U32 r = 0; r < count; r++) {
          const ItrRectD& in = rects[r];
          const F64 l = x0 > in.x ? x0 : in.x, b = y0 > in.y ? y0 : in.y;
          const F64 rr = x1 < in.x + in.width ? x1 : in.x + in.width;
          const F64 t = y1 < in.y + in.height ? y1 : in.y + in.height;
          // Overlaps without area, such as touching edges, are dropped; with none left the zone
          // behind is not entered by this portal.
          if (rr - l > 0 && t - b > 0)
            kept[numKept++] = {l, b, rr - l, t - b};
        }
      }
      if (numKept) {
        zoneStack.push_back(zone);
        traverseZone(kept, numKept, other);
        zoneStack.pop_back();
      }
    } else if (side == 0) {
      // The eye lies within 0.005 of the portal's plane, where the fan is seen edge-on and its
      // projection says nothing useful. The incoming rectangles pass on uncut.
      ItrRectD* copy = static_cast<ItrRectD*>(FrameAllocator::alloc(U32(sizeof(ItrRectD)) * count));
      for (U32 r = 0; r < count; r++)
        copy[r] = rects[r];
      zoneStack.push_back(zone);
      traverseZone(copy, count, other);
      zoneStack.pop_back();
    }
    FrameAllocator::setWaterMark(watermark);
  }
}

// Gives left, bottom, right and top of the visible part of a fan in -1..1. False means that
// nothing of it is left after clipping.
bool Interior::projectClipAndBoundFan(U32 fan, F64* out) {
  const TriFan& tf = windingIndices[fan];
  U32 n = tf.windingCount < kItrMaxClipPoints ? tf.windingCount : kItrMaxClipPoints;
  for (U32 k = 0; k < n; k++)
    windingPoints[k] = points[windings[tf.windingStart + k]].point;
  // There is no near plane in the list, so a portal closer than the near distance still counts.
  for (const PlaneF* p :
       {&qvOSPlaneFar, &qvOSPlaneXMin, &qvOSPlaneXMax, &qvOSPlaneYMin, &qvOSPlaneYMax}) {
    if (n == 0)
      break;
    itrClipToPlane(windingPoints, n, *p);
  }
  if (n == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return false;
  }
  F64 x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
  for (U32 k = 0; k < n; k++) {
    Point4F p(windingPoints[k].x, windingPoints[k].y, windingPoints[k].z, 1);
    qvProjMatrix.mul(p);
    // The division by w turns clip coordinates into screen-relative ones; it comes after the
    // clipping to the side planes.
    const F64 x = F64(p.x) / p.w, y = F64(p.y) / p.w;
    x0 = x < x0 ? x : x0;
    x1 = x > x1 ? x : x1;
    y0 = y < y0 ? y : y0;
    y1 = y > y1 ? y : y1;
  }
  // Limits the bound to the screen, as clipping and projecting in floats can land slightly past an
  // edge.
  out[0] = x0 < -1 ? -1 : x0;
  out[1] = y0 < -1 ? -1 : y0;
  out[2] = x1 > 1 ? 1 : x1;
  out[3] = y1 > 1 ? 1 : y1;
  return true;
}

// Only stores where to look; nothing is computed until isZoneVisible asks. Mode 0 reads the live
// zone states, mode 1 the traversal table.
void ZoneVisDeterminer::runFromState(SceneState* state, U32 zoneOffset, U32 containingZone) {
  mMode = 0;
  mState = state;
  mZoneOffset = zoneOffset;
  mContainingZone = containingZone;
}

void ZoneVisDeterminer::runFromRects(SceneState* state, U32 zoneOffset, U32 containingZone) {
  mMode = 1;
  mState = state;
  mZoneOffset = zoneOffset;
  mContainingZone = containingZone;
}

bool ZoneVisDeterminer::isZoneVisible(U32 zone) const {
  if (zone == 0)
    return mContainingZone < mState->getNumZones() &&
           mState->getZoneState(mContainingZone).render;
  if (mMode == 0) {
    // The same mapping as in prepRender, which filled these states.
    const U32 sceneZone = zone + mZoneOffset - 1;
    return sceneZone < mState->getNumZones() && mState->getZoneState(sceneZone).render;
  }
  return zone < qvZoneRenderInfo.size() && qvZoneRenderInfo[zone].render;
}
