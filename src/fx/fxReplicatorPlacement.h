// Seeded placement of the replicators (fxShapeReplicator, fxFoliageReplicator): a point of an
// elliptical ring round the replicator dropped onto the first allowed surface below it by a
// vertical ray cast from z 2000 to z -2000.
//
// Both replicators reseed their own generator with their `Seed` before every build and draw from
// it in a fixed order (per attempt: rx, ry, angle; then what the caller draws for a found place),
// so the server and every client, and every re-creation, place identically. The radii are taken
// as unsigned 32-bit values: a negative radius puts the ring far outside the world and every
// attempt fails.
#ifndef KALVO_FX_FXREPLICATORPLACEMENT_H
#define KALVO_FX_FXREPLICATORPLACEMENT_H

#include "core/stream.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"
#include "scene/sceneContainer.h"

namespace fxReplicator {

// The type bits the placement rays test (those of the scene's object types).
enum : U32 {
  StaticObjectType = 0x1,
  TerrainObjectType = 0x4,
  InteriorObjectType = 0x8,
  WaterObjectType = 0x10,
  StaticTSObjectType = 0x1000000,
  StaticRenderedObjectType = 0x4000000,
};

// The ring's radii as the replicator's signed fields hold them.
struct Ring {
  S32 innerX = 0, innerY = 0, outerX = 0, outerY = 0;
};

// Which surfaces a placement may stand on; `slope` is the steepest allowed surface in degrees from
// horizontal (90 accepts every normal with z >= 0, 0 only level ground).
struct Surfaces {
  bool terrain = true, interiors = true, statics = true, water = false, waterSurface = false;
  S32 slope = 90;
};

// The largest count of copies or billboards one build makes; a larger field (from script or a
// packet) is cut to it with a warning.
constexpr U32 kMaxCount = 100000;
// The most attempts (rays) one build makes, enough for kMaxCount items of 100 attempts each; a
// build that uses them up stops with the warning "<who> - Stopped placing after <n> attempts.".
constexpr U32 kMaxAttempts = 10000000;

// `count` as the number of items to build: negative counts give 0 and counts above kMaxCount
// give kMaxCount, each with the warning "<who> - <field> <count> is out of range, using <n>.".
U32 clampCount(S32 count, const char* who, const char* field);
// Attempts per item: `retries`, at least one; above kMaxCount it is cut with the same warning
// (a huge count from a packet would keep the client casting rays for hours).
U32 attempts(S32 retries, const char* who, const char* field);

// Whether `hit` (of a ray with every placement type) may be stood on: the surface rules, with a
// second ray along the same line below water when the water surface is not allowed (its hit then
// replaces `hit`), and the slope rule.
bool acceptHit(Container& container, const Point3F& start, const Point3F& end,
               const Surfaces& rules, RayInfo* hit);

// Up to `attemptCount` attempts to find a place, each taken from `budget` (none once it is 0);
// true with the accepted hit in `hit`. Each attempt draws rx, ry and the angle from `rng`,
// carries (rx cos a, ry sin a, 0) by `toWorld` and casts straight down there in `container`.
bool findPlace(MRandomGenerator& rng, const Ring& ring, const MatrixF& toWorld,
               const Surfaces& rules, Container& container, U32 attemptCount, U32* budget,
               RayInfo* hit);
// True, with the warning, when a build's `budget` is used up.
bool budgetSpent(U32 budget, const char* who);

// One band of the editor's placement ring in the current model-view space: a triangle strip of
// 360 one-degree steps a = startAngle .. startAngle + 359 with colour (colour's red, green, blue,
// (a - startAngle) / 360) through (rx cos(-a), ry sin(-a), -height / 2) and the same point at
// +height / 2. Blending is the caller's.
void drawRingBand(F32 rx, F32 ry, F32 height, const ColorF& colour, U32 startAngle);

}  // namespace fxReplicator

#endif
