// The light manager: selection, scoring, installation on the device (read back from wiigl's
// wanted state), reset, zones, occlusion rays and the mission lighting filter's colours.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "lightingTestEnv.h"
#include "lighting/lightingModels.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"

namespace {

// Registers lights with the client scene graph's light manager, lets it score them against a
// LitBox, and checks the scores, the sorted best list and the lights installed on the device.
// Selection fills the list that getBestLights returns, installation copies its first entries into
// g_state, and qvResetLights undoes both. The manager is handed pointers, so the lights are locals
// that stay in place while it uses them. Zone filtering, occlusion quality and the ray function
// are static settings shared by all managers, so tests set them before scoring.
const ColorF kWhite = {1, 1, 1, 1};
// Reaches 0.5 from the origin on each axis, so its bounding sphere has radius sqrt(0.75), about
// 0.866.
const Box3F kUnitBox(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);

// Attenuation per model for a radius r: constant, linear x r, quadratic x r^2.
struct ModelRow {
  const char* name;
  F32 constant, linearTimesR, quadTimesR2;
};
// For radius 20, a linear entry of 6 is expected on the device as 6 / 20 = 0.3, and a quadratic
// entry of 10 as 10 / 400 = 0.025.
const ModelRow kModels[6] = {
    {"QV - Original Stock (Lighting Pack)", 0, 0, 1},
    {"QV - Original Advanced (Lighting Pack)", 0, 6, 0},
    {"QV - Inverse Square (Lighting Pack)", 1, 0, 1},
    {"QV - Inverse Square Fast Falloff (Lighting Pack)", 1, 0, 10},
    {"QV - Near Linear (Lighting Pack)", 1, 1, 0},
    {"QV - Near Linear Fast Falloff (Lighting Pack)", 1, 10, 0},
};

// A light with a null or unlisted model name is held to the first row, the stock model.
const ModelRow& rowOf(const LightInfo* l) {
  for (const ModelRow& r : kModels)
    if (l->mLightingModel && !strcmp(r.name, l->mLightingModel))
      return r;
  return kModels[0];
}

// Dereferences the global scene graph, so it can be called only while the client scene graph
// exists.
LightManager& clientManager() { return *gClientSceneGraph->getLightManager(); }

class LightManagerTest : public LightingTest {};

TEST_F(LightManagerTest, TwelveLightsKeepTenAndInstallEightInScoreOrderWithTheirModels) {
  std::vector<LightInfo> lights;
  // The heights run from 2 to 13, so each light has its own y, and i % 6 gives each model to two
  // lights.
  for (U32 i = 0; i < 12; i++)
    lights.push_back(pointLight(Point3F(0, 2.0f + F32(i), 1), 20.0f, kWhite, kModels[i % 6].name));
  // Addresses are taken only after the vector is full, because a later push_back could move the
  // lights and leave the manager with dangling pointers.
  LightManager& m = clientManager();
  for (LightInfo& l : lights)
    m.qvRegisterGlobalLight(&l);
  LitBox box(kUnitBox);
  box.reportsAmbient = false;
  m.qvSetupLights(&box);

  const LightInfoList& best = m.getBestLights();
  ASSERT_EQ(best.size(), 10u);
  for (U32 i = 1; i < best.size(); i++)
    EXPECT_GE(best[i - 1]->mScore, best[i]->mScore) << "at " << i;
  EXPECT_TRUE(g_state.lightingEnabled);
  EXPECT_EQ(g_state.lightEnableMask, 0xFFu) << "only the first 8 are installed";
  for (U32 i = 0; i < 8; i++) {
    // Device slot i must hold best[i], so the expected values are looked up from the sorted list
    // and not from the registration order.
    const TWiiglLight& d = g_state.lights[i];
    const ModelRow& row = rowOf(best[i]);
    const F32 r = best[i]->mRadius;
    EXPECT_FLOAT_EQ(d.constantAttenuation, row.constant) << row.name;
    EXPECT_FLOAT_EQ(d.linearAttenuation, row.linearTimesR / r) << row.name;
    EXPECT_FLOAT_EQ(d.quadraticAttenuation, row.quadTimesR2 / (r * r)) << row.name;
    // No two lights share a y, so this comparison shows which light sits in the slot.
    EXPECT_EQ(d.position[1], best[i]->mPos.y) << "light " << i;
    EXPECT_EQ(d.position[3], 1.0f) << "a positional light";
    EXPECT_EQ(d.spotCutoff, 180.0f);
    EXPECT_EQ(d.diffuse[0], 1.0f);
  }

  // Besides emptying the list and switching the lights off, the reset puts the material back to
  // black ambient and white diffuse.
  m.qvResetLights();
  EXPECT_EQ(m.getBestLights().size(), 0u);
  EXPECT_EQ(g_state.lightEnableMask, 0u);
  EXPECT_FALSE(g_state.lightingEnabled);
  for (U32 c = 0; c < 4; c++) {
    EXPECT_EQ(g_state.material.ambient[c], 0.0f);
    EXPECT_EQ(g_state.material.diffuse[c], 1.0f);
  }
}

TEST_F(LightManagerTest, WithoutASunAnObjectReceivingSunLightGetsABlackVectorRecord) {
  LightManager& m = clientManager();
  EXPECT_EQ(m.qvGetSpecialLight(LightManager::slSunLightType), &LightManager::qvDefaultLight);
  LitBox box(kUnitBox);
  box.receiveSunLight = true;
  m.qvGetLightsForObj(&box);
  // A reference to the shared static record, so the checks after the second qvGetLightsForObj call
  // see the values that call wrote.
  const LightInfo& amb = SceneObject::LightingInfo::smAmbientLight;
  EXPECT_EQ(amb.mType, LightInfo::Vector);
  EXPECT_EQ(amb.mDirection, Point3F(0, 0, 1));
  EXPECT_EQ(amb.mPos, Point3F(0, 0, -10000));
  EXPECT_EQ(amb.mColor.red + amb.mColor.green + amb.mColor.blue, 0.0f);
  // Started from a fresh record, not from zero bytes: its shadows are not scaled away.
  EXPECT_EQ(amb.mShadowFadeScale, 1.5f);
  EXPECT_TRUE(m.qvIsLocalLight(&SceneObject::LightingInfo::smAmbientLight));
  EXPECT_EQ(m.getBestLights().size(), 0u) << "a black light scores nothing";

  // A sun in slot 0 is copied into the record.
  LightInfo sun;
  sun.mColor = ColorF{0.8f, 0.7f, 0.6f, 1};
  sun.mDirection.set(0.5f, 0.5f, -0.7f);
  m.qvSetSpecialLight(LightManager::slSunLightType, &sun);
  m.qvGetLightsForObj(&box);
  EXPECT_EQ(amb.mDirection, sun.mDirection);
  ASSERT_EQ(m.getBestLights().size(), 1u);
  // The list points at the record and not at the sun, so a change to the sun shows only after the
  // next copy.
  EXPECT_EQ(m.getBestLights()[0], &amb);
}

TEST_F(LightManagerTest, ScoresOfTheEdgeCases) {
  LightManager& m = clientManager();
  LitBox box(kUnitBox);
  box.reportsAmbient = false;
  const SphereF sphere(Point3F(0, 0, 0), Point3F(0.5f, 0.5f, 0.5f).len());
  // The filter zones are static and read during scoring, so they are set up before the first
  // qvScoreLight call and switched off again at the end.
  LightManager::qvSetupZoneLighting(true, &box);  // an object in no zone: both filter zones -2
  EXPECT_TRUE(LightManager::qvFilterZones);
  EXPECT_EQ(LightManager::qvZones[0], -2);

  struct Case {
    const char* what;
    LightInfo light;
    bool scores;
  };
  // Red counts 0.346, so this light is worth 0.00346, under 1/255 = 0.0039. Weighting by 6 first
  // would give 0.0208 and let it pass; the faint light below is worth 0.00692 and passes
  // unweighted.
  LightInfo dim = pointLight(Point3F(0, 0, 0), 1, ColorF{0.01f, 0, 0, 1}, nullptr, LightInfo::Vector);
  LightInfo faint = dim;
  faint.mColor.red = 0.02f;
  LightInfo restricted = pointLight(Point3F(0, 3, 0), 10, kWhite);
  restricted.mDiffuseRestrictZone = true;
  // The light is in zone 1 while the object's filter zones are -2, so nothing matches; the copy
  // below differs only in the restriction flag.
  restricted.mZones[0] = 1;
  LightInfo open = restricted;
  open.mDiffuseRestrictZone = false;
  // A spot 5 above the box shining down: the box is in front of its plane.
  LightInfo spot = pointLight(Point3F(0, 0, 5), 10, kWhite, nullptr, LightInfo::Spot);
  // The plane's normal is the negated direction, so a stored direction of +z makes the spot shine
  // down. From z = 5 the box lies 4.5 to 5.5 in front of the plane, from z = -5 as far behind it,
  // and from z = 0.2 it spans -0.3 to 0.7.
  spot.mDirection.set(0, 0, 1);
  spot.mSpotPlane.set(spot.mPos, -spot.mDirection);
  LightInfo behind = spot;
  behind.mPos.set(0, 0, -5);
  behind.mSpotPlane.set(behind.mPos, -behind.mDirection);
  LightInfo straddling = spot;
  straddling.mPos.set(0, 0, 0.2f);
  straddling.mSpotPlane.set(straddling.mPos, -straddling.mDirection);
  std::vector<Case> cases = {
      {"vector light below 1/255 before its weight of 6", dim, false},
      {"vector light just above 1/255", faint, true},
      {"zone-restricted light, object in no zone", restricted, false},
      {"the same light unrestricted", open, true},
      {"spot with the box in front of its plane", spot, true},
      {"spot with the whole box behind its plane", behind, false},
      {"spot whose plane cuts the box", straddling, true},
  };
  for (Case& c : cases) {
    // Starting from -1 exposes a scoring path that returns without writing the score, since a
    // rejected light must end at 0.
    c.light.mScore = -1;
    m.qvScoreLight(&c.light, &box, box.getWorldBox(), sphere, false);
    EXPECT_EQ(c.light.mScore > 0, c.scores) << c.what << ": score " << c.light.mScore;
    EXPECT_GE(c.light.mScore, 0) << c.what;
  }
  // value x weight x 1024 truncated: 0.346 x 0.02 x 6 x 1024.
  EXPECT_EQ(cases[1].light.mScore, S32(F32(F32(0.346f * 0.02f) * 6.0f) * 1024.0f));
  LightManager::qvSetupZoneLighting(false, nullptr);
}

TEST_F(LightManagerTest, ScoresThatAreNotNumbersAreClampedNotCast) {
  LightManager& m = clientManager();
  LitBox box(kUnitBox);
  const SphereF sphere(Point3F(0, 0, 0), 1);
  // Each channel is just below the largest float, so the weights push the sum to infinity. Casting
  // infinity or NaN to an integer is undefined in C++, hence the clamp to the largest S32 and to
  // 0.
  LightInfo huge = pointLight(Point3F(0, 0, 0), 1, ColorF{3e38f, 3e38f, 3e38f, 1}, nullptr,
                              LightInfo::Vector);
  m.qvScoreLight(&huge, &box, box.getWorldBox(), sphere, false);
  EXPECT_EQ(huge.mScore, 0x7FFFFFFF);
  LightInfo nan = huge;
  nan.mColor.red = nanf("");
  m.qvScoreLight(&nan, &box, box.getWorldBox(), sphere, false);
  EXPECT_EQ(nan.mScore, 0);
}

// Ties keep the order the lights were registered in, never their addresses (which differ from
// heap to heap): pair[1] is registered first though it lies after pair[0] in memory.
TEST_F(LightManagerTest, DuplicatesAppearOnceAndEqualScoresKeepTheRegistrationOrder) {
  LightManager& m = clientManager();
  // Both lights are 3 from the box's centre on opposite sides, which makes their scores equal.
  LightInfo pair[2] = {pointLight(Point3F(0, 3, 0), 10, kWhite),
                       pointLight(Point3F(0, -3, 0), 10, kWhite)};
  m.qvRegisterGlobalLight(&pair[1]);
  m.qvRegisterGlobalLight(&pair[0]);
  // The same light is now in the global and the local list, so the two results below also cover
  // duplicates across lists.
  m.qvRegisterLocalLight(&pair[1]);
  LitBox box(kUnitBox);
  box.reportsAmbient = false;
  m.qvFindBestLights(&box, box.getWorldBox(), 10, Point3F(0, 0, 0), false);
  ASSERT_EQ(m.getBestLights().size(), 2u);
  EXPECT_EQ(pair[0].mScore, pair[1].mScore);
  EXPECT_EQ(m.getBestLights()[0], &pair[1]);
  EXPECT_EQ(m.getBestLights()[1], &pair[0]);
  LightInfoList all;
  m.qvGetAllUnsortedLights(all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], &pair[1]);
  EXPECT_EQ(all[1], &pair[0]);
}

// Rays of the occlusion test, counted; those toward `blockedX` (by sign) hit.
struct RayLog {
  // The counters are static because castRay is installed as a plain function and has no object to
  // keep them in.
  static int count;
  static int hits;
  static bool castRay(const Point3F&, const Point3F& end, U32 mask, RayInfo*) {
    count++;
    EXPECT_EQ(mask, 0x10000000u);
    // Only one of the seven samples lies above y = 0.25, so a full measurement has exactly one
    // hit.
    const bool hit = end.y > 0.25f;  // the sample at y = box.max.y
    hits += hit;
    return hit;
  }
};
int RayLog::count = 0;
int RayLog::hits = 0;

TEST_F(LightManagerTest, OcclusionRaysPerQualityAndTheirCache) {
  LightManager& m = clientManager();
  LightManager::setCastRay(RayLog::castRay);
  LitBox box(kUnitBox);
  const SphereF sphere(Point3F(0, 0, 0), 1);
  // A static light on the +x side: the sample at box.min.x is on the far side.
  LightInfo l = pointLight(Point3F(5, 0, 0), 20, kWhite, nullptr, LightInfo::SGStaticPoint);
  // Quality 0 takes all seven samples, 1 leaves out the far one and 2 takes a single one. Values
  // outside 0 to 2 cast nothing and leave the light fully visible.
  const struct {
    S32 quality;
    int rays;
  } cases[] = {{0, 7}, {1, 6}, {2, 1}, {3, 0}, {-1, 0}};
  for (const auto& c : cases) {
    LightManager::qvDynamicLightingOcclusionQuality = c.quality;
    // Without a new change count the cached occlusion would be reused and no ray would be cast.
    l.mChangeCount++;  // a new measurement each time
    RayLog::count = RayLog::hits = 0;
    m.qvScoreLight(&l, &box, box.getWorldBox(), sphere, false);
    EXPECT_EQ(RayLog::count, c.rays) << "quality " << c.quality;
    if (c.rays) {
      EXPECT_FLOAT_EQ(l.mOcclusion, 1.0f - F32(RayLog::hits) / F32(c.rays));
      // Collision is switched off on the object during the rays so that it cannot block its own
      // samples; equal counts mean it was switched back on.
      EXPECT_EQ(box.collisionOffCalls, box.collisionOnCalls);
    } else {
      EXPECT_EQ(l.mOcclusion, 1.0f);
    }
  }
  // Cached while neither the object nor the light changes.
  LightManager::qvDynamicLightingOcclusionQuality = 0;
  l.mChangeCount++;
  m.qvScoreLight(&l, &box, box.getWorldBox(), sphere, false);
  RayLog::count = 0;
  const S32 score = l.mScore;
  m.qvScoreLight(&l, &box, box.getWorldBox(), sphere, false);
  EXPECT_EQ(RayLog::count, 0);
  EXPECT_EQ(l.mScore, score);
  EXPECT_FLOAT_EQ(l.mOcclusion, 6.0f / 7.0f);
  // The object's move counter is part of the cache check, so raising it alone forces all seven
  // rays again.
  box.mLightMoveCounter++;
  m.qvScoreLight(&l, &box, box.getWorldBox(), sphere, false);
  EXPECT_EQ(RayLog::count, 7) << "the object moved";
  // Not for dynamic lights, nor with the object's occlusion flag off.
  LightInfo dynamic = pointLight(Point3F(5, 0, 0), 20, kWhite);
  RayLog::count = 0;
  m.qvScoreLight(&dynamic, &box, box.getWorldBox(), sphere, false);
  box.mLightScoring = false;
  // The raised count rules out the cache as the reason for zero rays, leaving only the object's
  // flag.
  l.mChangeCount++;
  m.qvScoreLight(&l, &box, box.getWorldBox(), sphere, false);
  EXPECT_EQ(RayLog::count, 0);
}

TEST_F(LightManagerTest, FilterLightsMovesTheLastIntoTheGap) {
  LightManager& m = clientManager();
  LightInfo a = pointLight(Point3F(0, 2, 0), 20, kWhite, nullptr, LightInfo::SGStaticPoint);
  LightInfo b = pointLight(Point3F(0, 3, 0), 20, kWhite);
  LightInfo c = pointLight(Point3F(0, 4, 0), 20, kWhite);
  LightInfo d = pointLight(Point3F(0, 5, 0), 20, kWhite);
  // Registered from farthest to nearest, so the nearest light coming first below is due to
  // sorting.
  for (LightInfo* l : {&d, &c, &b, &a})
    m.qvRegisterGlobalLight(l);
  LitBox box(kUnitBox);
  box.reportsAmbient = false;
  m.qvSetupLights(&box, box.getWorldBox(), 10);
  ASSERT_EQ(m.getBestLights().size(), 4u);
  ASSERT_EQ(m.getBestLights()[0], &a);
  ASSERT_EQ(m.getBestLights()[3], &d);
  EXPECT_EQ(g_state.lightEnableMask, 0u) << "the box form installs nothing";
  // Drops the static light a from slot 0 and moves d, the lowest score, there. The list is no
  // longer in score order afterwards, and installation takes it as it stands.
  m.qvFilterLights(false, true);
  ASSERT_EQ(m.getBestLights().size(), 3u);
  EXPECT_EQ(m.getBestLights()[0], &d);
  EXPECT_EQ(m.getBestLights()[1], &b);
  EXPECT_EQ(m.getBestLights()[2], &c);
  m.qvInstallLights();
  EXPECT_EQ(g_state.lightEnableMask, 0x7u);
  m.qvResetLights();
}

TEST_F(LightManagerTest, TheGlobalListComparisonDrivesTheChangeCounter) {
  LightManager& m = clientManager();
  // The counter is compared with its value at the start, so the test does not depend on earlier
  // registrations.
  const U32 start = m.getChangeCount();
  m.qvRegisterGlobalLights(false);  // no light objects: the same empty set
  EXPECT_FALSE(m.getChanged());
  EXPECT_EQ(m.getChangeCount(), start);
  EXPECT_EQ(m.getGlobalLights().size(), 0u);
}

}  // namespace
