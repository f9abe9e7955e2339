// Planar light maps: lexel colours of a strip quad against tools/lightmap_oracle.py's tables
// (placement, the two lighting rules, smoothing, a box occluder cast through the container's
// real objects, the blur), then the axis choice, the edge margin, the occluder rules, the
// diffuse threshold, reduced quality and the merge into bitmap bytes.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "graphics/gBitmap.h"
#include "interior/interior.h"
#include "lightMapOracleTables.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/lightingCaches.h"
#include "lighting/lightingModels.h"
#include "lighting/shadowObjects.h"
#include "lightingTestEnv.h"

namespace {

// Lights a four-vertex quad in the plane z = 0 and compares the lexel colours with precomputed
// tables or hand-worked values. A map first gets its origin and steps, then qvSetupLighting sorts
// its lexels into inner and outer lists, and qvCalculateLighting adds a light's colour to the
// qvLexels grid; blur, fill-in and merge work on that grid afterwards. Occluders come from the
// static list qvShadowObjects::qvObjects, which has to be gathered after the boxes are placed and
// before lighting. Quality, counters and the dump writer are static too, so tests reset them
// around their use.
typedef qvPlanarLightMap Planar;

class LightMapTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    // Quality 0 computes every lexel; higher values skip some, which would break the comparison
    // with the tables.
    LightManager::qvLightingProfileQuality = 0;
    LightManager::qvLightingProfileAllowShadows = true;
    qvShadowObjects::qvObjects.clear();
    // The surface's owner: a plain object far from everything, not static geometry.
    owner = placeBox(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), Point3F(500, 500, 500), 1);
  }
  void TearDown() override {
    LightManager::qvLightingProfileQuality = 0;
    // Emptied before the base class tears down, so the static list keeps no pointers to this
    // test's objects.
    qvShadowObjects::qvObjects.clear();
    qvShadowObjects::qvClearStaticMeshBVPTData();
    LightingTest::TearDown();
  }

  // The oracle's quad with flat or smoothed normals.
  static Vector<Planar::qvSmoothingVert> quad(bool smooth) {
    Vector<Planar::qvSmoothingVert> verts;
    for (U32 i = 0; i < 4; i++) {
      const float* p = lmoracle::kPositions[i];
      // The normals alone decide whether the map smooths: the oracle test expects qvUseSmoothing
      // to equal this flag.
      const float* n = smooth ? lmoracle::kSmoothNormals[i] : lmoracle::kFlatNormals[i];
      verts.push_back({Point3F(p[0], p[1], p[2]), Point3F(0, 0, 0), Point3F(n[0], n[1], n[2])});
    }
    return verts;
  }

  // The caller deletes the map. The origin and steps are set here because qvSetupLighting reads
  // them, and a test that wants other steps has to replace them before that call.
  Planar* makeMap(const Vector<Planar::qvSmoothingVert>& verts, U32 w = lmoracle::kWidth,
                  U32 h = lmoracle::kHeight) {
    Planar* map = new Planar(w, h, owner, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), verts);
    map->qvOrigin = Point3D(lmoracle::kOrigin[0], lmoracle::kOrigin[1], lmoracle::kOrigin[2]);
    map->qvStepS = Point3D(lmoracle::kStepS[0], lmoracle::kStepS[1], lmoracle::kStepS[2]);
    map->qvStepT = Point3D(lmoracle::kStepT[0], lmoracle::kStepT[1], lmoracle::kStepT[2]);
    return map;
  }

  // Direction and angle are filled in for point lights as well; the type set above decides whether
  // the light is a spot.
  static LightInfo oracleLight(const lmoracle::Case& c) {
    LightInfo l;
    l.mType = c.spot ? LightInfo::SGStaticSpot : LightInfo::SGStaticPoint;
    l.mPos.set(c.position[0], c.position[1], c.position[2]);
    l.mRadius = c.radius;
    l.mColor = ColorF{lmoracle::kColour[0], lmoracle::kColour[1], lmoracle::kColour[2], 1};
    l.mLocalAmbientAmount = c.localAmbient;
    l.mDirection.set(lmoracle::kSpotDirection[0], lmoracle::kSpotDirection[1],
                     lmoracle::kSpotDirection[2]);
    l.mSpotAngle = lmoracle::kSpotAngle;
    l.mLightingModel = c.advanced ? qvLightingModels::qvGetAdvancedLightingModelName()
                                  : qvLightingModels::qvGetStockLightingModelName();
    return l;
  }

  SceneObject* owner = nullptr;
};

// The table holds three floats a lexel, row by row: in a map 16 wide, lexel (5, 10) starts at 3 *
// (10 * 16 + 5) = 495.
void expectColours(const qvColorMap& map, const float* expected, const char* name,
                   const char* stage) {
  U32 wrong = 0;
  for (U32 y = 0; y < map.qvHeight; y++)
    for (U32 x = 0; x < map.qvWidth; x++) {
      const ColorF& c = map.at(x, y);
      const float* e = expected + 3 * (y * map.qvWidth + x);
      const float got[3] = {c.red, c.green, c.blue};
      // The comparison is negated so that NaN counts as wrong. Only mismatches raise the counter,
      // and the first five are printed while the rest are just counted.
      for (U32 k = 0; k < 3; k++)
        if (!(fabsf(got[k] - e[k]) <= 1e-4f) && wrong++ < 5)
          ADD_FAILURE() << name << " " << stage << ": lexel (" << x << ", " << y << ") channel "
                        << k << ": expected " << e[k] << ", got " << got[k];
    }
  EXPECT_EQ(wrong, 0u) << name << " " << stage;
}

TEST_F(LightMapTest, LexelColoursMatchTheOracle) {
  for (const lmoracle::Case& c : lmoracle::kCases) {
    TestSceneBox* box = nullptr;
    if (c.box) {
      box = placeBox(Box3F(lmoracle::kBoxMin[0], lmoracle::kBoxMin[1], lmoracle::kBoxMin[2],
                           lmoracle::kBoxMax[0], lmoracle::kBoxMax[1], lmoracle::kBoxMax[2]),
                     Point3F(0, 0, 0), LightManager::StaticGeometryMask);
      // Gathers the static geometry around the owner, so it runs after the box is placed. Cases
      // without a box leave the list empty and cast no shadows.
      qvShadowObjects::qvGetObjects(owner);
      ASSERT_EQ(qvShadowObjects::qvObjects.size(), 1u) << "the box is the only static object";
    }
    Planar* map = makeMap(quad(c.smooth));
    map->qvSetupLighting();
    EXPECT_EQ(map->qvUseSmoothing, c.smooth) << c.name;
    LightInfo light = oracleLight(c);
    map->qvCalculateLighting(&light);
    EXPECT_TRUE(map->qvIsDirty()) << c.name;
    expectColours(*map->qvLexels, c.colours, c.name, "lit");
    // The blur overwrites the grid in place, so the unblurred colours have to be compared first.
    map->qvLexels->qvBlur();
    expectColours(*map->qvLexels, c.blurred, c.name, "blurred");
    delete map;
    if (box) {
      // The box and its list entry both go, or the next case would be shadowed through a deleted
      // object.
      box->deleteObject();
      qvShadowObjects::qvObjects.clear();
    }
  }
}

TEST_F(LightMapTest, LexelsOnAnEdgeAreOuterAndEveryVertexIsSampled) {
  Planar* map = makeMap(quad(false));
  map->qvSetupLighting();
  // Lexel (5, 10) lies at (1.25, 2.75), on the diagonal x + y = 4 the two triangles share.
  bool outer = false, inner = false;
  // Edges count per triangle, so a lexel well inside the quad is still outer when it lies on the
  // shared diagonal.
  for (const Planar::qvLexel& l : map->qvOuterLexels)
    outer |= l.qvLexelPos[0] == 5 && l.qvLexelPos[1] == 10;
  for (const Planar::qvLexel& l : map->qvInnerLexels)
    inner |= !l.qvSampleOnly && l.qvLexelPos[0] == 5 && l.qvLexelPos[1] == 10;
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  // Samples: corner 0 of each triangle and corners 1, 2 of the last: all four vertices.
  U32 samples = 0;
  for (const Planar::qvLexel& l : map->qvInnerLexels)
    samples += l.qvSampleOnly;
  EXPECT_EQ(samples, 4u) << "no centre samples: the surface has plenty of inner lexels";
  // Each of the 16 x 16 lexels goes into one of the two lists, and the four vertex samples join
  // the inner one: 260 entries in all.
  EXPECT_EQ(map->qvInnerLexels.size() + map->qvOuterLexels.size(), 256u + samples);
  delete map;

  // A tiny surface gets a centre sample per triangle while it has fewer than five samples.
  Planar* tiny = new Planar(1, 1, owner, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), quad(false));
  // Being off the surface, the lexel goes to the outer list, so the inner list holds samples only.
  tiny->qvOrigin = Point3D(100, 100, 0);  // the only lexel is off the surface
  tiny->qvStepS = Point3D(1, 0, 0);
  tiny->qvStepT = Point3D(0, 1, 0);
  tiny->qvSetupLighting();
  EXPECT_EQ(tiny->qvOuterLexels.size(), 1u);
  EXPECT_EQ(tiny->qvInnerLexels.size(), 2u + 4u) << "two centres, four vertices";
  delete tiny;
}

TEST_F(LightMapTest, SharedDominantAxisIsReassignedAndFlagged) {
  // A step's margin is its largest component minus the second largest. When S and T share an axis,
  // the one with the smaller margin moves to its second largest component, and the map is flagged.
  struct Case {
    const char* name;
    Point3D s, t;
    S32 sAxis, tAxis;
    bool bad;
  } cases[] = {
      {"distinct", Point3D(0.3, 0, 0), Point3D(0, 0.3, 0), 0, 1, false},
      {"ties keep the lower axis", Point3D(0.3, 0.3, 0), Point3D(0, 0.2, 0.2), 0, 1, false},
      // Both along x; S (margin 0.2) is less clearly x than T (0.24): S moves to y.
      {"S reassigned", Point3D(0.3, 0.1, 0), Point3D(0.29, 0, 0.05), 1, 0, true},
      // T less clear (margin 0.05 against 0.3): T moves to its larger other axis, z.
      {"T reassigned", Point3D(0.3, 0, 0), Point3D(0.2, 0.1, 0.15), 0, 2, true},
  };
  for (const Case& c : cases) {
    Planar* map = makeMap(quad(false), 2, 2);
    map->qvStepS = c.s;
    map->qvStepT = c.t;
    // The static flag starts at the opposite of the expected value, so setup has to write it in
    // both directions.
    Planar::badtexgen = !c.bad;
    map->qvSetupLighting();
    EXPECT_EQ(map->qvSAxis, c.sAxis) << c.name;
    EXPECT_EQ(map->qvTAxis, c.tAxis) << c.name;
    EXPECT_EQ(Planar::badtexgen, c.bad) << c.name;
    delete map;
  }
  // A zero step is refused with one warning and gives no lexels.
  tapOn();
  Planar* map = makeMap(quad(false), 2, 2);
  map->qvStepT = Point3D(0, 0, 0);
  map->qvSetupLighting();
  EXPECT_TRUE(map->qvInnerLexels.empty() && map->qvOuterLexels.empty());
  EXPECT_EQ(tappedLines().size(), 1u);
  delete map;
}

TEST_F(LightMapTest, DiffuseBelowOneStepCastsNoRayButAmbientIsAdded) {
  // An occluding box over the whole quad, and a light that is nearly all ambient.
  placeBox(Box3F(-1, -1, 1, 5, 5, 1.5f), Point3F(0, 0, 0), LightManager::StaticGeometryMask);
  qvShadowObjects::qvGetObjects(owner);
  Planar* map = makeMap(quad(false));
  map->qvSetupLighting();
  LightInfo light = pointLight(Point3F(2, 2, 3), 8, ColorF{0.9f, 0.6f, 0.3f, 1},
                               qvLightingModels::qvGetAdvancedLightingModelName(),
                               LightInfo::SGStaticPoint);
  // This leaves a diffuse share of at most 0.9 * 0.001 = 0.0009, below one byte step of 1/255 =
  // 0.0039, so a shadow ray could not change the result.
  light.mLocalAmbientAmount = 0.999f;
  qvStatistics::qvInteriorLexelDiffuseCount = 0;
  map->qvCalculateLighting(&light);
  EXPECT_EQ(qvStatistics::qvInteriorLexelDiffuseCount, 0u) << "no shadow ray was cast";
  // Lexel (7, 7) at (1.85, 1.85): ambient = colour x (1 - d^2 / r^2) x 0.999, never shadowed.
  const F32 d2 = 0.15f * 0.15f * 2 + 9.0f;
  const F32 g = (1.0f - d2 / 64.0f) * 0.999f;
  EXPECT_NEAR(map->qvLexels->at(7, 7).red, 0.9f * g, 1e-5);
  EXPECT_NEAR(map->qvLexels->at(7, 7).blue, 0.3f * g, 1e-5);
  delete map;

  // The same box against a plain light: every inner lexel is shadowed (only the ambient share).
  map = makeMap(quad(false));
  map->qvSetupLighting();
  light.mLocalAmbientAmount = 0.0f;
  map->qvCalculateLighting(&light);
  // The counter still stands at 0 from the first map, so any increase comes from this one.
  EXPECT_GT(qvStatistics::qvInteriorLexelDiffuseCount, 0u);
  EXPECT_EQ(map->qvLexels->at(7, 7).red, 0.0f) << "shadowed by the box";
  // A map becomes dirty only when light reaches it, so one in full shadow stays unmarked.
  EXPECT_FALSE(map->qvIsDirty());
  delete map;
}

// Surfaces of a hand-made interior: 0 and 1 share an edge (points 1, 2), 0 and 2 touch at
// point 0 only, 0 and 3 share nothing.
TEST_F(LightMapTest, AdjacencyAndTheRecordedOccluderRule) {
  Interior interior;
  // Three point indices for each surface: surface 2 starts at entry 6 and has the points 0, 4 and
  // 5.
  const U32 windings[] = {0, 1, 2, /* 1 */ 1, 2, 3, /* 2 */ 0, 4, 5, /* 3 */ 6, 7, 8};
  for (U32 w : windings)
    interior.windings.push_back(w);
  for (U32 s = 0; s < 4; s++) {
    Interior::Surface surface = {};
    surface.windingStart = 3 * s;
    surface.windingCount = 3;
    interior.surfaces.push_back(surface);
  }
  Planar map(1, 1, owner, &interior, 0, nullptr, PlaneF(0, 0, 1, 0), quad(false));
  EXPECT_EQ(map.qvAreAdjacent(0, 1), 0u) << "an edge: no shadow";
  EXPECT_EQ(map.qvAreAdjacent(0, 2), 2u) << "one point: undecided";
  EXPECT_EQ(map.qvAreAdjacent(0, 3), 1u) << "unrelated: shadow";
  // A negative index names no surface, so adjacency cannot rule the shadow out and the answer is
  // 1.
  EXPECT_EQ(map.qvAreAdjacent(0, -1), 1u);
  EXPECT_EQ(map.qvAreAdjacent(-2, 1), 1u);

  // The touching surface shadows a border lexel only when the surface itself recorded it.
  Planar::OccluderStore store;
  const Planar::qvOccluder touching = {&interior, 2};
  EXPECT_FALSE(map.qvIsValidOccluder(touching, store, false)) << "nothing recorded";
  EXPECT_TRUE(map.qvIsValidOccluder(touching, store, true)) << "an inner hit records it";
  EXPECT_TRUE(map.qvIsValidOccluder(touching, store, false)) << "now it shadows the border";
  const Planar::qvOccluder other = {&interior, 3};
  EXPECT_FALSE(map.qvIsValidOccluder(other, store, false)) << "another surface of the object";
  // The map's address merely serves as a different object pointer; the surface index equals the
  // recorded one, so only the object tells them apart.
  const Planar::qvOccluder otherObject = {&map, 2};
  EXPECT_FALSE(map.qvIsValidOccluder(otherObject, store, false)) << "another object";
}

TEST_F(LightMapTest, ReducedQualityComputesEveryNthLexelAndFillsTheRest) {
  for (const S32 quality : {1, 2}) {
    // Every second or fourth lexel in each direction is computed, which makes 8 * 8 = 64 or 4 * 4
    // = 16 lexels of the 256.
    const U32 step = quality == 1 ? 2 : 4;
    LightManager::qvLightingProfileQuality = quality;
    qvStatistics::qvInteriorLexelCount = 0;
    Planar* map = makeMap(quad(false));
    map->qvSetupLighting();
    EXPECT_EQ(qvStatistics::qvInteriorLexelCount, (16 / step) * (16 / step)) << quality;
    LightInfo light = pointLight(Point3F(1.5f, 2, 2.5f), 4.5f, ColorF{0.9f, 0.6f, 0.3f, 1},
                                 nullptr, LightInfo::SGStaticPoint);
    map->qvCalculateLighting(&light);
    // Skipped lexels are still placed where the full grid puts them.
    for (const Planar::qvLexel& l : map->qvInnerLexels)
      if (!l.qvSampleOnly) {
        EXPECT_EQ(U32(l.qvLexelPos[0]) % step, 0u);
        // The position follows from the index in the full grid, so lexel 4 lies at x = -0.25 + 0.3
        // * 4 = 0.95 at either quality.
        EXPECT_NEAR(l.qvWorldPos.x, -0.25f + 0.3f * F32(l.qvLexelPos[0]), 1e-5);
      }
    EXPECT_EQ(map->qvLexels->at(1, 1).red, 0.0f) << "skipped";
    const ColorF source = map->qvLexels->at(step, step);
    EXPECT_GT(source.red, 0.0f);
    // Copies each computed lexel over the block to its right and below, so it has to run after
    // lighting. At step 4, lexel (4, 4) fills x and y from 4 to 7.
    map->qvLexels->qvFillInLighting();
    for (U32 y = step; y < 2 * step; y++)
      for (U32 x = step; x < 2 * step; x++)
        EXPECT_EQ(map->qvLexels->at(x, y).red, source.red) << quality << ": " << x << ", " << y;
    delete map;
  }
}

TEST_F(LightMapTest, BlurKeepsSmallMapsAndBordersAndMergeClampsBytes) {
  for (const U32 size : {1u, 2u}) {
    qvColorMap map(size, size);
    // Each lexel gets its own red, so any mixing between neighbours would show. Maps this small
    // consist of border lexels only, which the blur leaves alone.
    for (U32 i = 0; i < size * size; i++)
      map.qvData[i] = ColorF{0.1f * F32(i + 1), 0.5f, 0.9f, 1};
    map.qvBlur();
    for (U32 i = 0; i < size * size; i++)
      EXPECT_EQ(map.qvData[i].red, 0.1f * F32(i + 1)) << size << "x" << size;
  }
  qvColorMap three(3, 3);
  three.at(1, 1) = ColorF{1, 1, 1, 0};
  three.at(0, 1) = ColorF{1, 0, 0, 0};
  three.qvBlur();
  EXPECT_NEAR(three.at(1, 1).red, 0.1f + 0.125f, 1e-6) << "the centre weighs 0.1, an edge 0.125";
  EXPECT_EQ(three.at(0, 1).red, 1.0f) << "borders keep their values";

  GBitmap bitmap(4, 4, false, GBitmap::RGB);
  // A background of 7 makes any write outside the merged rectangle visible.
  memset(bitmap.getWritableBits(), 7, 4 * 4 * 3);
  U8* pixel = bitmap.getAddress(2, 1);
  pixel[0] = 100, pixel[1] = 50, pixel[2] = 0;
  Planar map(1, 1, owner, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), quad(false));
  map.qvLexels->at(0, 0) = ColorF{0.5f, 1.2f, -0.1f, 1};
  map.qvMergeLighting(&bitmap, 2, 1);
  // 100 + 0.5 * 255 = 227.5, and the fraction is cut off.
  EXPECT_EQ(pixel[0], 227);
  EXPECT_EQ(pixel[1], 255) << "clamped";
  EXPECT_EQ(pixel[2], 0) << "a negative sum gives 0";
  EXPECT_EQ(bitmap.getAddress(1, 1)[0], 7) << "neighbours untouched";
  map.qvLexels->at(0, 0) = ColorF{NAN, 0, 0, 1};
  // The pixel holds 227 from the first merge, so a result of 0 shows that NaN was written as 0 and
  // not skipped.
  map.qvMergeLighting(&bitmap, 2, 1);
  EXPECT_EQ(pixel[0], 0) << "NaN gives 0";
  // A rectangle reaching past the bitmap is cut at its edge.
  Planar wide(3, 3, owner, nullptr, 0, nullptr, PlaneF(0, 0, 1, 0), quad(false));
  for (U32 i = 0; i < 9; i++)
    wide.qvLexels->qvData[i] = ColorF{0.1f, 0.1f, 0.1f, 1};
  wide.qvMergeLighting(&bitmap, 3, 3);
  // Only lexel (0, 0) of the 3 x 3 map falls inside the bitmap; 0.1 * 255 = 25.5 adds 25.
  EXPECT_EQ(bitmap.getAddress(3, 3)[0], 7 + 25);
}

TEST_F(LightMapTest, TestDumpHandsNumberedPicturesToTheInstalledWriter) {
  // Static, so that the writer below can reach them without capturing anything; they are cleared
  // first because statics outlive a run of the test.
  static std::vector<std::string> names;
  static std::vector<U32> firstPixel;
  names.clear();
  firstPixel.clear();
  qvColorMap map(2, 1);
  map.at(0, 0) = ColorF{0.5f, 0.25f, 1.0f, 1};
  map.at(1, 0) = ColorF{2.0f, 0, 0, 1};
  // This call must not advance the file counter either, since the first picture written later is
  // still number 0.
  map.qvTestDump();  // no writer: nothing happens
  qvColorMap::qvDumpWriter = [](const char* name, const GBitmap& picture) {
    names.push_back(name);
    const U8* p = picture.getAddress(0, 0);
    const U8* q = picture.getAddress(1, 0);
    // Packs the first pixel as red, green, blue from the high byte down. Each dump adds two
    // entries, this one and the second pixel's red.
    firstPixel.push_back(U32(p[0]) << 16 | U32(p[1]) << 8 | p[2]);
    firstPixel.push_back(q[0]);
  };
  map.qvTestDump();
  map.qvTestDump();
  // The writer is static, so it is removed before a later dump could call it.
  qvColorMap::qvDumpWriter = nullptr;
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "lightmaps/lightmap_0.png") << "the counter starts at 0";
  EXPECT_EQ(names[1], "lightmaps/lightmap_1.png");
  // The dump rounds to the nearest byte: 127.5 becomes 128 and 63.75 becomes 64, whereas merging
  // cuts the fraction off.
  EXPECT_EQ(firstPixel[0], (128u << 16) | (64u << 8) | 255u);
  // 2.0 * 255 = 510, whose low byte is 254.
  EXPECT_EQ(firstPixel[1], U32(510 & 0xFF)) << "2.0 wraps, unclamped";
}

}  // namespace
