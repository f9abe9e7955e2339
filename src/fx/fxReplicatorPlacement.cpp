// Seeded ring placement of the replicators (fxReplicatorPlacement.h).
#include "fx/fxReplicatorPlacement.h"

#include "console/console.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneObject.h"

namespace fxReplicator {

namespace {

// Picks random spots in an elliptical ring and drops each onto the world with a vertical ray,
// which acceptHit judges by surface type and slope. clampCount and attempts bound the numbers that
// go in, while findPlace draws down a budget owned by its caller. All randomness comes from the
// generator passed in, so equal seeds over an equal world give equal places.
constexpr U32 kPlaceMask = StaticObjectType | TerrainObjectType | InteriorObjectType |
                           WaterObjectType;
constexpr U32 kBelowWaterMask = StaticObjectType | TerrainObjectType | InteriorObjectType;
constexpr F32 kRayTop = 2000.0f;
constexpr F32 kRayBottom = -2000.0f;

}  // namespace

U32 clampCount(S32 count, const char* who, const char* field) {
  U32 n = count < 0 ? 0u : U32(count);
  if (n > kMaxCount)
    n = kMaxCount;
  if (count < 0 || U32(count) != n)
    Con::warnf("%s - %s %d is out of range, using %u.", who, field, count, n);
  return n;
}

U32 attempts(S32 retries, const char* who, const char* field) {
  // Zero or negative retries still mean one try, without a warning.
  if (retries < 1)
    return 1;
  return clampCount(retries, who, field);
}

bool acceptHit(Container& container, const Point3F& start, const Point3F& end,
               const Surfaces& rules, RayInfo* hit) {
  // A hit without an object has type 0, so only the slope decides.
  const U32 type = hit->object ? hit->object->getTypeMask() : 0;
  if ((type & TerrainObjectType) && !rules.terrain)
    return false;
  if ((type & InteriorObjectType) && !rules.interiors)
    return false;
  if ((type & StaticTSObjectType) && !rules.statics)
    return false;
  if (type & WaterObjectType) {
    if (!rules.water)
      return false;
    if (!rules.waterSurface) {
      // Stand on whatever lies below the water; its type is not tested again.
      RayInfo below;
      if (!container.castRay(start, end, kBelowWaterMask, &below))
        return false;
      *hit = below;
    }
  }
  // sin(90 - slope) is the cosine of the slope: 45 needs a normal.z of at least about 0.707, and 0
  // accepts only level ground.
  return hit->normal.z >= mSin(mDegToRad(F32(90 - rules.slope)));
}

bool findPlace(MRandomGenerator& rng, const Ring& ring, const MatrixF& toWorld,
               const Surfaces& rules, Container& container, U32 attemptCount, U32* budget,
               RayInfo* hit) {
  for (U32 attempt = 0; attempt < attemptCount && *budget > 0; attempt++) {
    // Charged before the ray, so misses and refusals use up the budget too.
    --*budget;
    // Each attempt makes three draws in this order; changing their number or order moves every
    // later placement.
    const F32 rx = rng.randF(F32(U32(ring.innerX)), F32(U32(ring.outerX)));
    const F32 ry = rng.randF(F32(U32(ring.innerY)), F32(U32(ring.outerY)));
    const F32 angle = rng.randF(0.0f, F32(2.0 * M_PI_D));
    Point3F point(rx * mCos(angle), ry * mSin(angle), 0.0f);
    toWorld.mulP(point);
    const Point3F start(point.x, point.y, kRayTop);
    const Point3F end(point.x, point.y, kRayBottom);
    *hit = RayInfo();
    if (!container.castRay(start, end, kPlaceMask, hit))
      continue;
    if (acceptHit(container, start, end, rules, hit))
      return true;
  }
  // After a failure hit may still hold a refused surface, so it counts only when the result is
  // true.
  return false;
}

bool budgetSpent(U32 budget, const char* who) {
  if (budget > 0)
    return false;
  Con::warnf("%s - Stopped placing after %u attempts.", who, kMaxAttempts);
  return true;
}

void drawRingBand(F32 rx, F32 ry, F32 height, const ColorF& colour, U32 startAngle) {
  wiiglBegin(GL_TRIANGLE_STRIP);
  for (U32 a = startAngle; a < startAngle + 360; a++) {
    const F32 rad = mDegToRad(-F32(a));
    const F32 x = rx * mCos(rad);
    const F32 y = ry * mSin(rad);
    // Alpha climbs from 0 at startAngle, reaching 0.5 after 180 steps, so changing startAngle
    // turns the fade round the ring.
    wiiglColor4f(colour.red, colour.green, colour.blue, F32(a - startAngle) / 360.0f);
    wiiglVertex3f(x, y, -height / 2.0f);
    wiiglVertex3f(x, y, height / 2.0f);
  }
  wiiglEnd();
}

}  // namespace fxReplicator
