// LightManager: the lights of one scene graph and their use for drawing.
//
// Every scene graph owns one manager (created through the scene layer's LightingHooks, which
// lightingInstallSceneHooks installs). Once a frame the client graph calls
// qvRegisterGlobalLights(false): the global and local lists and the sun's slot are emptied and
// every member of Sim::gLightSet registers its lights (SimObject::registerLights). The sun
// fills special slot 0 instead of the global list (qvSetSpecialLight), except for the static
// relight (staticLighting true), where it registers as a global light.
//
// A lit draw is bracketed: qvSetupLights(obj) before it (the object's ambient/sun record and its
// light-group lights join the global ones; every candidate is scored, the best
// qvMaxBestLights kept, at most 8 installed as device lights GL_LIGHT0.. through each light's
// lighting model), qvResetLights after it. Terrain and interior static meshes use the box forms,
// which select without installing (the caller may qvFilterLights and qvInstallLights).
//
// Scores: value = intensity x factor, cut to 0 below 1/255, times the weight (6 for vector-like
// and light-group lights, 4 for static lights, 1 else), times 1024, as S32. Static lights on
// objects can be tested for occlusion by up to 7 rays through the client container (preference
// qvDynamicLightingOcclusionQuality: 0 seven rays, 1 seven skipping the far side, 2 one ray, 3
// and above none), cached per (object, light) in the DTS cache (lightingCaches.h).
//
// The static part (properties, self-illumination colour, zone filter, preferences) describes the
// object set up last. Lists are reused (cleared, not freed). Main thread only.
#ifndef KALVO_LIGHTING_LIGHTMANAGER_H
#define KALVO_LIGHTING_LIGHTMANAGER_H

#include "math/mBox.h"
#include "math/mSphere.h"
#include "scene/lightInfo.h"

class SceneObject;
class SimObject;
class NetObject;
struct RayInfo;

class LightManager {
public:
  enum qvSpecialLightTypesEnum : U32 {
    slSunLightType = 0,
    slSpecialLightTypesCount = 1,
  };
  // Indices of qvLightingProperties.
  enum : U32 {
    ReceiveSunLight = 0,
    UseAdaptiveSelfIllumination = 1,
    UseCustomAmbientLighting = 2,
    CustomAmbientIsSelfIllumination = 3,
    PropertyCount = 4,
  };
  enum : U32 {
    MaxInstalledLights = 8,
    // Type bit of static geometry (interiors, terrain blocks, static shapes) for occlusion rays.
    StaticGeometryMask = 0x10000000,
  };

  LightManager();

  // ---- registration ----
  static void qvInit();
  void qvRegisterGlobalLight(LightInfo* light);
  void qvRegisterLocalLight(LightInfo* light);
  void qvRegisterGlobalLights(bool staticLighting);
  void qvUnregisterAllLights();
  bool qvIsGlobalLight(LightInfo* light) const;
  bool qvIsLocalLight(LightInfo* light) const;
  // The slot's light, or qvDefaultLight when it is empty (never null).
  LightInfo* qvGetSpecialLight(qvSpecialLightTypesEnum type);
  // Whether the slot holds a light (qvGetSpecialLight answers the default light for none).
  bool qvHasSpecialLight(qvSpecialLightTypesEnum type) const {
    return type < slSpecialLightTypesCount && mSpecialLights[type];
  }
  void qvSetSpecialLight(qvSpecialLightTypesEnum type, LightInfo* light);
  // Global then local lights, sorted by address, duplicates dropped.
  void qvGetAllUnsortedLights(LightInfoList& out);

  // ---- selection and installation ----
  void qvSetupLights(SceneObject* obj);
  // qvSetupLights(obj) without installing: the best list holds the selection.
  void qvGetLightsForObj(SceneObject* obj);
  // The cheap selection for the box centre +- radius (terrain); `unused` is not read.
  void qvSetupLights(SceneObject* obj, const Point3F& centre, const Point3F& unused, F32 radius,
                     S32 maxLights);
  void qvSetupLights(SceneObject* obj, const Box3F& box, S32 maxLights);
  void qvFilterLights(bool keepStatic, bool keepDynamic);
  void qvInstallLights();
  void qvResetLights();
  void qvFindBestLights(SceneObject* obj, const Box3F& box, S32 maxLights, const Point3F& unused,
                        bool cheap);
  void qvScoreLight(LightInfo* light, SceneObject* obj, const Box3F& box, const SphereF& sphere,
                    bool cheap);
  static S32 qvSortLightsByScore(const void* a, const void* b);

  const LightInfoList& getBestLights() const { return mBestLights; }
  const LightInfoList& getGlobalLights() const { return mGlobalLights; }
  const LightInfoList& getLocalLights() const { return mLocalLights; }
  U32 getChangeCount() const { return mChangeCount; }
  bool getChanged() const { return mChanged; }

  // ---- object properties, self-illumination, zones, colours (static) ----
  static void qvSetProperty(U32 index, bool value);
  static bool qvGetProperty(U32 index);
  static bool qvAllowDiffuseCustomAmbient();
  static bool qvAllowReceiveSunLight();
  static bool qvAllowCollectSelfIlluminationColor();
  static void qvSetAmbientSelfIllumination(const LightInfo* light, const F32* vectorColor,
                                           const F32* otherColor);
  static ColorF qvGetSelfIlluminationColor(ColorF fallback);
  static void qvSetupZoneLighting(bool enable, SimObject* obj);
  // The mission lighting filter of the zone (else the outside one) applied to the colours.
  static void qvGetFilteredLightColor(ColorF& color, ColorF& ambient, S32 zone);
  static void qvSetupExposureRendering();
  static void qvResetExposureRendering();

  // ---- preferences ----
  static bool qvAllowDetailMaps();
  static bool qvAllowBlendedTerrainDynamicLighting();
  static bool qvAllowShadows() { return qvLightingProfileAllowShadows; }
  static bool qvAllowFullLightMaps() { return qvLightingProfileQuality == 0; }
  static U32 qvGetLightMapScale();
  static S32 qvGetMaxBestLights() { return qvMaxBestLights; }
  static bool qvAllowDynamicShadows() { return qvUseDynamicShadows; }
  static bool qvAllowDynamicParticleSystemLighting() { return qvDynamicParticleSystemLighting; }
  static U32 qvGetDynamicShadowQuality();
  static void qvSetDynamicShadowQuality(U32 quality);

  static LightInfo qvDefaultLight;
  static bool qvLightingProperties[PropertyCount];
  static bool qvUseSelfIlluminationColor;
  static ColorF qvSelfIlluminationColor;
  static bool qvFilterZones;
  static S32 qvZones[2];

  static bool qvDynamicParticleSystemLighting;
  static bool qvBlendedTerrainDynamicLighting;
  static S32 qvMaxBestLights;
  static S32 qvLightingProfileQuality;
  static bool qvLightingProfileAllowShadows;
  static bool qvUseDynamicShadows;
  static S32 qvDynamicLightingOcclusionQuality;
  static bool qvMultipleDynamicShadows;
  static bool qvInGUIEditor;
  static bool qvDetailMaps;

  // The occlusion test's ray cast (the client container's by default; tests count rays with a
  // double). Null restores the default.
  typedef bool (*CastRayFn)(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
  static void setCastRay(CastRayFn fn);

private:
  void selectForBox(SceneObject* obj, const Box3F& box, S32 maxLights, bool cheap);
  F32 occlusionVisibility(LightInfo* light, SceneObject* obj, const Box3F& box,
                          const SphereF& sphere, U32 quality);

  LightInfo* mSpecialLights[slSpecialLightTypesCount];
  LightInfoList mGlobalLights;
  LightInfoList mLocalLights;
  LightInfoList mPreviousGlobalLights;
  U32 mChangeCount = 0;
  bool mChanged = false;
  LightInfoList mBestLights;
  // The position of the light being scored in qvFindBestLights (the occlusion cache's hint).
  static constexpr U32 kNoScoringIndex = 0xFFFFFFFFu;
  U32 mScoringIndex = kNoScoringIndex;
};

// Filters of the relight (registered, never read by native code).
struct qvRelightFilter {
  static bool qvFilterRelight;
  static bool qvFilterRelightVisible;
  static bool qvFilterRelightByDistance;
  static F32 qvFilterRelightByDistanceRadius;
  static Point3F qvFilterRelightByDistancePosition;
  static void qvInit();
};

// What the light objects (lighting/objects) answer for the light-group step: the record of a
// ghost that is a static light object, on and enabled, else null; and whether an object is a
// light object at all (the scene's light-group search). Installed by them at start-up; until
// then no group light is found.
namespace LightObjectHooks {
struct Table {
  LightInfo* (*groupLight)(NetObject* ghost);
  bool (*isLightObject)(SimObject* obj);
};
extern const Table* gTable;
inline void install(const Table* table) { gTable = table; }
inline LightInfo* groupLight(NetObject* ghost) {
  return gTable && gTable->groupLight && ghost ? gTable->groupLight(ghost) : nullptr;
}
inline bool isLightObject(SimObject* obj) {
  return gTable && gTable->isLightObject && obj && gTable->isLightObject(obj);
}
}  // namespace LightObjectHooks

// Installs the scene layer's lighting table (scene/sceneHooks.h): called by the shell before
// the scene graphs are made, so that each graph gets its manager.
void lightingInstallSceneHooks();

#endif
