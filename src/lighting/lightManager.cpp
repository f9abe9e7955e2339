// The light manager: registration, selection, scoring, installation and reset of the device
// lights, the per-object lighting state, the mission lighting filter's colours, the exposure
// stage and the preferences (lightManager.h).
#include "lighting/lightManager.h"

#include <algorithm>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "lighting/lightingCaches.h"
#include "lighting/missionLightingFilter.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "scene/lightManager.h"
#include "scene/lightingModel.h"
#include "scene/sceneContainer.h"
#include "scene/sceneHooks.h"
#include "scene/sceneObject.h"

// Gathers candidate lights, scores them against an object or box, and hands the best to the GL
// device. Global lights are rebuilt by qvRegisterGlobalLights; local ones live for one selection.
// A selection starts with qvResetLights, sets the zone filter, merges both lists without repeats,
// scores, sorts and cuts the result into mBestLights, which installList then turns into device
// lights. Properties, zones, self-illumination and preferences are static, so they are shared by
// all managers and hold whatever the latest selection or console write left. Scene code reaches
// all this through the function table installed at the end.
LightInfo LightManager::qvDefaultLight;
// Indexed by the Property constants. qvGetLightsForObj overwrites the four from the object it is
// given, while the box and radius selections leave them as they were.
bool LightManager::qvLightingProperties[LightManager::PropertyCount] = {false, false, false, false};
// Decides whether qvGetSelfIlluminationColor answers with the stored colour or with its caller's
// fallback. The colour may be out of date while this is false, since qvGetLightsForObj then
// doesn't refresh it.
bool LightManager::qvUseSelfIlluminationColor = false;
ColorF LightManager::qvSelfIlluminationColor = {0, 0, 0, 1};
// qvFilterZones and qvZones are written together by qvSetupZoneLighting and read by qvScoreLight.
// A zone of -1 or less ends the list.
bool LightManager::qvFilterZones = false;
S32 LightManager::qvZones[2] = {-1, -1};

bool LightManager::qvDynamicParticleSystemLighting = true;
bool LightManager::qvBlendedTerrainDynamicLighting = true;
// Limits how many lights qvGetLightsForObj keeps in mBestLights. The device has its own limit,
// MaxInstalledLights, applied later by installList, so raising this alone doesn't light an object
// with more lights.
S32 LightManager::qvMaxBestLights = 10;
S32 LightManager::qvLightingProfileQuality = 0;
bool LightManager::qvLightingProfileAllowShadows = true;
bool LightManager::qvUseDynamicShadows = true;
// Levels 0 to 2 make static shadow-casting lights trace rays during scoring; 3 and above turn the
// tracing off. A negative value also turns it off, because qvScoreLight converts it to U32 and it
// becomes very large.
S32 LightManager::qvDynamicLightingOcclusionQuality = 3;
bool LightManager::qvMultipleDynamicShadows = true;
bool LightManager::qvInGUIEditor = false;
bool LightManager::qvDetailMaps = true;

bool qvRelightFilter::qvFilterRelight = false;
bool qvRelightFilter::qvFilterRelightVisible = true;
bool qvRelightFilter::qvFilterRelightByDistance = true;
F32 qvRelightFilter::qvFilterRelightByDistanceRadius = 60.0f;
Point3F qvRelightFilter::qvFilterRelightByDistancePosition(0, 0, 0);

namespace LightObjectHooks {
const Table* gTable = nullptr;
}

namespace {

// A value below one 8-bit step scores nothing.
constexpr F32 kMinScoreValue = 0.0039215f;
// The spot cull's tolerance around the spot plane.
constexpr F32 kSpotPlaneTolerance = 0.005f;
// The ambient record's position: its direction, this far back.
constexpr F32 kAmbientDistance = -10000.0f;

bool containerCastRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info) {
  return gClientContainer.castRay(start, end, mask, info);
}
// The ray test behind occlusionVisibility. setCastRay can swap it, and passing null there brings
// this default back, so the pointer is never null.
LightManager::CastRayFn gCastRay = containerCastRay;

void registerRelightFilterVariables() {
  Con::addVariable("SceneLighting::qvFilterRelight", TypeBool, &qvRelightFilter::qvFilterRelight);
  Con::addVariable("SceneLighting::qvFilterRelightVisible", TypeBool,
                   &qvRelightFilter::qvFilterRelightVisible);
  Con::addVariable("SceneLighting::qvFilterRelightByDistance", TypeBool,
                   &qvRelightFilter::qvFilterRelightByDistance);
  Con::addVariable("SceneLighting::qvFilterRelightByDistanceRadius", TypeF32,
                   &qvRelightFilter::qvFilterRelightByDistanceRadius);
  Con::addVariable("SceneLighting::qvFilterRelightByDistancePosition", TypePoint3F,
                   &qvRelightFilter::qvFilterRelightByDistancePosition);
}

// The device's texture units that can be used: 1 without multitexturing.
U32 usableTextureUnits() {
  return dglDoesSupportARBMultitexture() && !gOpenGLDisableARBMT ? dglGetMaxTextureUnits() : 1;
}
bool multitextureUsable() { return dglDoesSupportARBMultitexture() && !gOpenGLDisableARBMT; }

// The test is written as a negation so that NaN, which fails each comparison, comes out as 0
// instead of passing through.
inline F32 unitClamp(F32 v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

void multiplyClamped(ColorF& c, const ColorF& m) {
  c.red = unitClamp(c.red * m.red);
  c.green = unitClamp(c.green * m.green);
  c.blue = unitClamp(c.blue * m.blue);
  c.alpha = unitClamp(c.alpha * m.alpha);
}

// value x 1024 as S32, truncated toward zero; NaN gives 0 and anything beyond the S32 range
// (infinity included) the largest S32, so no float-to-int conversion is undefined.
S32 scoreFromValue(F32 value) {
  // The fraction is dropped, so a value of 0.9999 gives 1023.8976 and a score of 1023. A positive
  // value under 1/1024 would give 0.
  const F32 p = value * 1024.0f;
  if (p != p)
    return 0;
  // 2147483647 has no exact float, so the limit is tested against 2 to the power 31, the first
  // value that no longer fits.
  if (p >= 2147483648.0f)
    return 0x7FFFFFFF;
  if (p <= -2147483648.0f)
    return S32(-0x7FFFFFFF - 1);
  return S32(p);
}

// Stable insertion sort by descending score (the lists are short; nothing is allocated).
void sortByScoreStable(LightInfoList& list) {
  LightInfo** a = list.address();
  const U32 n = list.size();
  for (U32 i = 1; i < n; i++) {
    LightInfo* x = a[i];
    U32 j = i;
    // The comparison is strict, so a light never moves past one with an equal score and ties keep
    // the order collectUnique gave them. Scores 5, 9, 5 become 9, 5, 5 with the two fives in their
    // first order.
    while (j > 0 && a[j - 1]->mScore < x->mScore) {
      a[j] = a[j - 1];
      j--;
    }
    a[j] = x;
  }
}

// Turns on the first lights of the list, one device light each. It doesn't switch off device
// lights left from a longer list, so qvResetLights must have run since the last installation; the
// selection methods do that. An empty list leaves GL_LIGHTING on with no light enabled.
void installList(const LightInfoList& best) {
  const U32 n = getMin(U32(LightManager::MaxInstalledLights), best.size());
  wiiglEnable(GL_LIGHTING);
  static const F32 kZero[4] = {0, 0, 0, 0};
  // The model-wide ambient term is added on top of the lights. Zero keeps it out, so ambient comes
  // from the installed lights alone.
  wiiglLightModelfv(GL_LIGHT_MODEL_AMBIENT, kZero);
  for (U32 i = 0; i < n; i++) {
    LightInfo* light = best[i];
    qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
    // qvLightingGL receives only the device light's index, so the model has to be given its light
    // first. The reset afterwards keeps this light from staying on the model for the next user.
    model->qvSetState(light);
    wiiglEnable(GLenum(GL_LIGHT0 + i));
    model->qvLightingGL(S32(i));
    model->qvResetState();
  }
}

}  // namespace

// ---- registration --------------------------------------------------------------------------------

LightManager::LightManager() {
  // The slots are cleared after this call; qvInit itself touches only static data.
  qvInit();
  for (LightInfo*& slot : mSpecialLights)
    slot = nullptr;
}

// Binds the console names to static variables, whose addresses stay valid after a manager is
// deleted. It runs for each new manager, so it also clears the properties again, but it keeps the
// current preference values.
void LightManager::qvInit() {
  for (bool& p : qvLightingProperties)
    p = false;
  Con::addVariable("pref::LightManager::qvDynamicParticleSystemLighting", TypeBool,
                   &qvDynamicParticleSystemLighting);
  Con::addVariable("pref::LightManager::qvBlendedTerrainDynamicLighting", TypeBool,
                   &qvBlendedTerrainDynamicLighting);
  Con::addVariable("pref::LightManager::qvMaxBestLights", TypeS32, &qvMaxBestLights);
  Con::addVariable("pref::LightManager::qvLightingProfileQuality", TypeS32,
                   &qvLightingProfileQuality);
  Con::addVariable("pref::LightManager::qvLightingProfileAllowShadows", TypeBool,
                   &qvLightingProfileAllowShadows);
  Con::addVariable("pref::LightManager::qvUseDynamicShadows", TypeBool, &qvUseDynamicShadows);
  Con::addVariable("pref::LightManager::qvDynamicLightingOcclusionQuality", TypeS32,
                   &qvDynamicLightingOcclusionQuality);
  Con::addVariable("pref::LightPrefs::qvDynamicShadowQuality", TypeS32,
                   &LightPrefs::qvDynamicShadowQuality);
  Con::addVariable("pref::LightManager::qvMultipleDynamicShadows", TypeBool,
                   &qvMultipleDynamicShadows);
  Con::addVariable("LightManager::qvInGUIEditor", TypeBool, &qvInGUIEditor);
  Con::addVariable("pref::Interior::qvDetailMaps", TypeBool, &qvDetailMaps);
  registerRelightFilterVariables();
}

// Performs the same registration that LightManager::qvInit ends with, so the relight filter's
// names can be bound without a manager.
void qvRelightFilter::qvInit() { registerRelightFilterVariables(); }

void LightManager::qvRegisterGlobalLight(LightInfo* light) {
  if (!light)
    return;
  mGlobalLights.push_back(light);
  mChanged = true;
}

// The entry lasts only until the next qvResetLights, with which both qvGetLightsForObj and
// selectForBox begin.
void LightManager::qvRegisterLocalLight(LightInfo* light) { mLocalLights.qvRegisterLight(light); }

// Rebuilds the global list by asking each member of the light set to register itself, then works
// out whether the set of lights differs from the last recorded one. Special lights are cleared
// too, so they have to be set again during or after this call.
void LightManager::qvRegisterGlobalLights(bool staticLighting) {
  mGlobalLights.clear();
  mLocalLights.clear();
  for (LightInfo*& slot : mSpecialLights)
    slot = nullptr;
  if (Sim::gLightSet)
    for (SimObject* obj : *Sim::gLightSet)
      obj->registerLights(this, staticLighting);

  // Order doesn't matter: {A, B} followed by {B, A} counts as unchanged. Old entries are compared
  // by address and not dereferenced here, so a light deleted since the last call does no harm in
  // this test.
  bool differ = mGlobalLights.size() != mPreviousGlobalLights.size();
  for (U32 i = 0; !differ && i < mPreviousGlobalLights.size(); i++)
    differ = !qvIsGlobalLight(mPreviousGlobalLights[i]);
  if (differ) {
    // qvRegisterGlobalLight has already set mChanged for each light it added, so both branches
    // must write it. mChangeCount moves only on a real difference, and the recorded list is
    // replaced only then.
    mChanged = true;
    mPreviousGlobalLights = mGlobalLights;
    mChangeCount++;
  } else {
    mChanged = false;
  }
}

// Leaves mPreviousGlobalLights alone, so the next qvRegisterGlobalLights still compares with the
// lights last recorded, not with an empty list.
void LightManager::qvUnregisterAllLights() {
  mGlobalLights.clear();
  mLocalLights.clear();
  for (LightInfo*& slot : mSpecialLights)
    slot = nullptr;
}

bool LightManager::qvIsGlobalLight(LightInfo* light) const {
  for (LightInfo* l : mGlobalLights)
    if (l == light)
      return true;
  return false;
}

bool LightManager::qvIsLocalLight(LightInfo* light) const {
  for (LightInfo* l : mLocalLights)
    if (l == light)
      return true;
  return false;
}

// Falls back to the shared default light for an empty slot or a type past the end, so the result
// is never null and can't tell a caller whether a slot is filled. Writing through it may change
// the default for everyone.
LightInfo* LightManager::qvGetSpecialLight(qvSpecialLightTypesEnum type) {
  LightInfo* light = type < slSpecialLightTypesCount ? mSpecialLights[type] : nullptr;
  return light ? light : &qvDefaultLight;
}

void LightManager::qvSetSpecialLight(qvSpecialLightTypesEnum type, LightInfo* light) {
  if (type < slSpecialLightTypesCount)
    mSpecialLights[type] = light;
}

// A qsort-style comparator: its arguments point to list elements, which are themselves pointers.
// It compares instead of subtracting, since scores may span the whole S32 range and a difference
// could overflow.
S32 LightManager::qvSortLightsByScore(const void* a, const void* b) {
  const S32 x = (*static_cast<LightInfo* const*>(a))->mScore;
  const S32 y = (*static_cast<LightInfo* const*>(b))->mScore;
  return x > y ? -1 : (x < y ? 1 : 0);
}

// out = the global then the local lights, each light once, in the order first listed. (Not in
// address order: where the allocator puts the lights would then decide the order a relight takes
// them in, and with it the rounding of its sums and the frames it spends, so a run would depend on
// the heap it ran on.)
static void collectUnique(const LightInfoList& global, const LightInfoList& local,
                          LightInfoList& out) {
  // The output is emptied before the inputs are read, so it must not be one of the two input
  // lists.
  out.clear();
  out.merge(global);
  out.merge(local);
  const U32 n = out.size();
  if (n < 2)
    return;
  // Sorting (light, position) pairs finds the repeats in O(n log n); each light keeps the first
  // of its positions. Every object's light selection runs this each frame, so the scratch lists
  // keep their storage from call to call (the main thread's alone).
  struct Entry {
    uintptr_t light;
    U32 at;
  };
  static Vector<Entry> order;
  static Vector<U8> repeat;
  order.setSize(n);
  for (U32 i = 0; i < n; i++)
    order[i] = {uintptr_t(out[i]), i};
  // Position breaks ties between equal addresses, so the first entry of each run is the earliest
  // listing and the later ones are the repeats. For A, B, A, C the mark lands on position 2 and
  // the result is A, B, C.
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.light != b.light ? a.light < b.light : a.at < b.at;
  });
  repeat.setSize(n);
  // The scratch list is reused, so marks from an earlier call must be wiped before new ones are
  // set.
  dMemset(repeat.address(), 0, n);
  for (U32 i = 1; i < n; i++)
    if (order[i].light == order[i - 1].light)
      repeat[order[i].at] = 1;
  // Compacts in place: kept never exceeds i, so no entry is overwritten before it has been read.
  U32 kept = 0;
  for (U32 i = 0; i < n; i++)
    if (!repeat[i])
      out[kept++] = out[i];
  out.setSize(kept);
}

void LightManager::qvGetAllUnsortedLights(LightInfoList& out) {
  collectUnique(mGlobalLights, mLocalLights, out);
}

// ---- selection and installation ------------------------------------------------------------------

void LightManager::qvGetLightsForObj(SceneObject* obj) {
  // The reset must come before anything is pushed, because it empties the local list and turns
  // zone filtering off. A null object therefore ends with no lights, lighting disabled and the
  // properties of the previous object still in place.
  qvResetLights();
  if (!obj)
    return;
  qvLightingProperties[ReceiveSunLight] = obj->receiveSunLight;
  qvLightingProperties[UseAdaptiveSelfIllumination] = obj->useAdaptiveSelfIllumination;
  qvLightingProperties[UseCustomAmbientLighting] = obj->useCustomAmbientLighting;
  qvLightingProperties[CustomAmbientIsSelfIllumination] = obj->customAmbientSelfIllumination;
  const ColorF& c = obj->customAmbientLighting;
  // Halved because the colour goes into both mColor and mAmbient: 0.8 becomes 0.4 and 0.4, which
  // add up to 0.8 again.
  const ColorF custom = {c.red * 0.5f, c.green * 0.5f, c.blue * 0.5f, c.alpha * 0.5f};
  ColorF selfIllumination = custom;

  const LightInfo* sun = qvGetSpecialLight(slSunLightType);
  ColorF reported = {0, 0, 0, 1};
  if (obj->getLightingAmbientColor(&reported)) {
    // The record starts from a fresh light's values (so its shadow strength scale is the
    // default, not 0), then takes the ambient settings.
    LightInfo& amb = SceneObject::LightingInfo::smAmbientLight;
    // One static record serves all objects, and the selection keeps a pointer to it. The next
    // object that reports an ambient colour overwrites it, so the selected lights must be used
    // before then.
    amb = LightInfo();
    amb.mType = LightInfo::Ambient;
    amb.mDirection.set(0, 0, -1);
    amb.mCastsShadows = sun->mCastsShadows;
    const bool customAmbient = qvLightingProperties[UseCustomAmbientLighting];
    // The order gives priority: a custom diffuse ambient replaces the sun, the sun replaces the
    // reported light, and the last is taken only if the object receives it. With none of these,
    // the record keeps a fresh light's colours.
    if (customAmbient && !qvLightingProperties[CustomAmbientIsSelfIllumination]) {
      amb.mColor = amb.mAmbient = custom;
    } else if (qvLightingProperties[ReceiveSunLight]) {
      amb.mType = LightInfo::Vector;
      amb.mDirection = sun->mDirection;
      amb.mColor = sun->mColor;
      amb.mAmbient = sun->mAmbient;
    } else if (obj->receiveLMLighting) {
      const ColorF half = {reported.red * 0.5f, reported.green * 0.5f, reported.blue * 0.5f,
                           reported.alpha * 0.5f};
      amb.mColor = amb.mAmbient = half;
    }
    // Without a custom ambient, the self-illumination is the record's full light, colour plus
    // ambient, limited to 0..1. With one, it stays the halved custom colour from above.
    if (!customAmbient)
      selfIllumination = ColorF{unitClamp(amb.mColor.red + amb.mAmbient.red),
                                unitClamp(amb.mColor.green + amb.mAmbient.green),
                                unitClamp(amb.mColor.blue + amb.mAmbient.blue),
                                unitClamp(amb.mColor.alpha + amb.mAmbient.alpha)};
    // The distance is negative, so the position lies against the direction of travel: (0, 0, -1)
    // gives (0, 0, 10000), high above.
    amb.mPos = amb.mDirection * kAmbientDistance;
    mLocalLights.push_back(&amb);
  }

  NetConnection* server = NetConnection::getConnectionToServer();
  if (server)
    for (S32 index : obj->mLightGroupIndices) {
      LightInfo* light = LightObjectHooks::groupLight(server->resolveGhost(index));
      if (light) {
        // Must be set before scoring, where it raises the light's weight to 6. A group light that
        // is also registered globally is harmless, since collectUnique keeps it once.
        light->mGroupAssigned = true;
        mLocalLights.push_back(light);
      }
    }

  qvUseSelfIlluminationColor = qvLightingProperties[UseAdaptiveSelfIllumination];
  if (qvUseSelfIlluminationColor)
    qvSelfIlluminationColor = selfIllumination;
  // Has to follow the reset, which switches the filter off, and precede qvFindBestLights, which
  // reads it for each light.
  qvSetupZoneLighting(true, obj);
  qvFindBestLights(obj, obj->getWorldBox(), qvMaxBestLights, Point3F(0, 0, 0), false);
}

// The one setup overload that also installs. The radius and box overloads only fill mBestLights
// and need a qvInstallLights call after them.
void LightManager::qvSetupLights(SceneObject* obj) {
  qvGetLightsForObj(obj);
  if (obj)
    installList(mBestLights);
}

// Shared by the box and radius overloads. Only global lights compete here, because the reset has
// just emptied the local list and nothing is added before the search.
void LightManager::selectForBox(SceneObject* obj, const Box3F& box, S32 maxLights, bool cheap) {
  qvResetLights();
  qvSetupZoneLighting(true, obj);
  qvFindBestLights(obj, box, maxLights, Point3F(0, 0, 0), cheap);
}

void LightManager::qvSetupLights(SceneObject* obj, const Point3F& centre, const Point3F&,
                                 F32 radius, S32 maxLights) {
  // The sphere becomes a cube, and qvFindBestLights then takes the sphere around that cube, so a
  // radius of 1 is scored as about 1.73.
  const Point3F r(radius, radius, radius);
  selectForBox(obj, Box3F(centre - r, centre + r, true), maxLights, true);
}

void LightManager::qvSetupLights(SceneObject* obj, const Box3F& box, S32 maxLights) {
  selectForBox(obj, box, maxLights, false);
}

// Keeps static and dynamic lights as asked.
void LightManager::qvFilterLights(bool keepStatic, bool keepDynamic) {
  for (U32 i = 0; i < mBestLights.size();) {
    const bool keep = mBestLights[i]->isStatic() ? keepStatic : keepDynamic;
    if (keep) {
      i++;
      continue;
    }
    // The last light fills the gap and the index stays put, so the moved light is tested as well.
    // Score order is not preserved, which matters because installList takes lights from the front.
    mBestLights[i] = mBestLights.last();
    mBestLights.pop_back();
  }
}

void LightManager::qvInstallLights() { installList(mBestLights); }

// Returns the device and the manager to a state with no selection: zone filter off, local and best
// lists empty, device lights disabled. Global and special lights survive.
void LightManager::qvResetLights() {
  qvSetupZoneLighting(false, nullptr);
  mLocalLights.clear();
  mBestLights.clear();
  static const F32 kZero[4] = {0, 0, 0, 0};
  static const F32 kOne[4] = {1, 1, 1, 1};
  // Under fixed-function lighting these factors multiply the lights' own terms, so ambient is
  // cancelled and diffuse passes unchanged until other material values are set.
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kZero);
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kOne);
  for (S32 i = MaxInstalledLights - 1; i >= 0; i--)
    wiiglDisable(GLenum(GL_LIGHT0 + i));
  wiiglDisable(GL_LIGHTING);
}

// Fills mBestLights with the lights of positive score, best first and at most maxLights of them.
// Scores are stored on the lights themselves, so they describe only the latest selection.
void LightManager::qvFindBestLights(SceneObject* obj, const Box3F& box, S32 maxLights,
                                    const Point3F&, bool cheap) {
  collectUnique(mGlobalLights, mLocalLights, mBestLights);
  SphereF sphere;
  sphere.center = (box.min + box.max) * 0.5f;
  sphere.radius = (box.max - sphere.center).len();
  for (U32 i = 0; i < mBestLights.size(); i++) {
    // Tells occlusionVisibility which cache hint belongs to this light. It is the position before
    // sorting, which repeats from call to call when the same lights are listed.
    mScoringIndex = i;
    qvScoreLight(mBestLights[i], obj, box, sphere, cheap);
  }
  mScoringIndex = kNoScoringIndex;
  // Equal scores keep their address order, so a selection is the same on every run.
  sortByScoreStable(mBestLights);
  // The list is sorted, so everything from the first failing entry on can go. Scores 900, 400, 0
  // with a limit of 10 leave two lights; a limit of 0 or less leaves none.
  for (U32 i = 0; i < mBestLights.size(); i++)
    if (mBestLights[i]->mScore <= 0 || S32(i) >= maxLights) {
      mBestLights.setSize(i);
      break;
    }
}

F32 LightManager::occlusionVisibility(LightInfo* light, SceneObject* obj, const Box3F& box,
                                      const SphereF& sphere, U32 quality) {
  // The object keeps the cache nodes of its last selection in scoring order (scene object's
  // mLightCacheLights): a selection among the same lights finds its node there without walking
  // the tree. A hint is used only when its node holds this very pair.
  typedef qvDTSDynamicLightingCache::Map Node;
  Vector<void*>& hints = obj->mLightCacheLights;
  Node* node = nullptr;
  if (mScoringIndex < hints.size()) {
    // The stored pointer is read before it is known to match, so cache nodes must stay allocated
    // while an object holds hints to them.
    Node* hint = static_cast<Node*>(hints[mScoringIndex]);
    if (hint && hint->value.object == obj && hint->value.light == light)
      node = hint;
  }
  if (!node) {
    node = qvDTSDynamicLightingCache::qvFindCacheEntry(obj, light);
    if (mScoringIndex != kNoScoringIndex) {
      // Pads with nulls when earlier lights needed no occlusion test and so left no hint at their
      // index.
      while (hints.size() <= mScoringIndex)
        hints.push_back(nullptr);
      hints[mScoringIndex] = node;
    }
  }
  qvDTSDynamicLightingCache::data& entry = node->value;
  const U32 moves = obj->getLightingMoveCount();
  // The rays are traced again only after the object or the light has changed, as told by their
  // counters. Otherwise the stored visibility is returned.
  if (entry.valid && entry.object == obj && entry.light == light &&
      entry.objectChangeCount == moves && entry.lightChangeCount == light->mChangeCount)
    return entry.visibility;
  entry.valid = true;
  entry.object = obj;
  entry.light = light;
  entry.objectChangeCount = moves;
  entry.lightChangeCount = light->mChangeCount;

  const Point3F& c = sphere.center;
  Point3F points[7] = {c, c, c, c, c, c, c};
  U32 count = 1;
  // Levels 0 and 1 add the centres of the box's six faces to its centre; level 2 tests the centre
  // alone.
  if (quality <= 1) {
    points[1].x = box.max.x;
    points[2].x = box.min.x;
    points[3].y = box.max.y;
    points[4].y = box.min.y;
    points[5].z = box.max.z;
    points[6].z = box.min.z;
    count = 7;
  }
  const Point3F toObject = c - light->mPos;
  // The object must not block rays aimed at its own inside. Collision is restored right after the
  // loop, which has no early exit.
  obj->disableCollision();
  U32 cast = 0, hits = 0;
  for (U32 i = 0; i < count; i++) {
    // Level 1 skips face centres turned away from the light. With the light straight out along +x,
    // the -x face is dropped and six rays remain. The centre gives a dot product of 0 and is
    // always cast, so the division below never has a zero divisor.
    if (quality != 0 && mDot(points[i] - c, toObject) > 0.0f)
      continue;  // on the far side of the object
    RayInfo info;
    cast++;
    if (gCastRay(light->mPos, points[i], StaticGeometryMask, &info))
      hits++;
  }
  obj->enableCollision();
  // The share of rays that got through: 3 hits out of 6 give 0.5, and a fully blocked light gives
  // 0.
  entry.visibility = 1.0f - F32(hits) / F32(cast);
  return entry.visibility;
}

// Writes the light's score as intensity x factor x weight, where factor is the share of its effect
// that reaches the sphere. Zero means the light is dropped by qvFindBestLights.
void LightManager::qvScoreLight(LightInfo* light, SceneObject* obj, const Box3F& box,
                                const SphereF& sphere, bool cheap) {
  if (qvFilterZones && light->mDiffuseRestrictZone) {
    bool allowed = false;
    for (S32 zone : qvZones) {
      // Unused entries hold -2, so an object that is in no zone is refused by every
      // zone-restricted light while the filter is on.
      if (zone <= -1)
        break;
      if (light->qvAllowDiffuseZoneLighting(zone)) {
        allowed = true;
        break;
      }
    }
    if (!allowed) {
      light->mScore = 0;
      return;
    }
  }
  light->mOcclusion = 1.0f;
  F32 intensity = 1.0f;
  F32 weight = 1.0f;
  F32 factor;
  if (cheap) {
    qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
    model->qvSetState(light);
    const F32 r = model->qvGetMaxRadius(true, false);
    model->qvResetState();
    const F32 d = (sphere.center - light->mPos).len();
    const F32 s = sphere.radius + r;
    // Falls linearly from 1 at the light's centre to 0 where the two spheres just touch. With d =
    // 5, a sphere radius of 2 and a reach of 8, it is 0.5 and the score 512. The test on s avoids
    // dividing by zero.
    factor = s <= 0.0f ? 0.0f : mClampF(1.0f - d / s, 0.0f, 1.0f);
  } else {
    if (light->isSpot()) {
      bool allBehind = true;
      for (U32 i = 0; i < 8 && allBehind; i++) {
        // The three low bits of i pick minimum or maximum per axis, so i = 5 is maximum x, minimum
        // y, maximum z. One corner not behind the plane is enough to keep the light.
        const Point3F p((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                        (i & 4) ? box.max.z : box.min.z);
        allBehind = light->mSpotPlane.distToPlane(p) < -kSpotPlaneTolerance;
      }
      if (allBehind) {
        light->mScore = 0;
        return;
      }
    }
    if (light->isVectorLike()) {
      const ColorF& c = light->mColor;
      const ColorF& a = light->mAmbient;
      // Directional light has no distance falloff, so its brightness and a weight of 6 decide.
      // White with no ambient gives 1.004 x 6 x 1024, a score of 6168, ahead of a full-strength
      // white static light at 4095.
      intensity = 0.346f * (c.red + a.red) + 0.588f * (c.green + a.green) +
                  0.07f * (c.blue + a.blue);
      factor = 1.0f;
      weight = 6.0f;
    } else {
      const ColorF& c = light->mColor;
      intensity = light->mParticleDriven ? 0.5f : 0.3333f * (c.red + c.green + c.blue);
      qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
      model->qvSetState(light);
      factor = model->qvScoreLight(light, sphere);
      model->qvResetState();
      weight = light->mGroupAssigned ? 6.0f : (light->isStatic() ? 4.0f : 1.0f);
      const U32 quality = U32(qvDynamicLightingOcclusionQuality);
      // Rays are costly, so they are traced only for static shadow casters that already reach the
      // object. The visibility is also left in mOcclusion, which otherwise stays at 1.
      if (light->isStatic() && light->mCastsShadows && factor > 0.0f && quality < 3 && obj &&
          obj->mLightScoring) {
        const F32 visibility = occlusionVisibility(light, obj, box, sphere, quality);
        light->mOcclusion = visibility;
        factor *= visibility;
      }
    }
  }
  F32 value = intensity * factor;
  // Applied before the weight, so a high weight can't bring back a light too dim to show. NaN
  // passes this test and becomes 0 in scoreFromValue.
  if (value < kMinScoreValue)
    value = 0.0f;
  value *= weight;
  light->mScore = scoreFromValue(value);
}

void LightManager::setCastRay(CastRayFn fn) { gCastRay = fn ? fn : containerCastRay; }

// ---- properties, self-illumination, zones, colours -----------------------------------------------

void LightManager::qvSetProperty(U32 index, bool value) {
  if (index < PropertyCount)
    qvLightingProperties[index] = value;
}

bool LightManager::qvGetProperty(U32 index) {
  return index < PropertyCount && qvLightingProperties[index];
}

// The same condition as the first ambient branch in qvGetLightsForObj; qvAllowReceiveSunLight
// below mirrors the second. Change them together.
bool LightManager::qvAllowDiffuseCustomAmbient() {
  return qvLightingProperties[UseCustomAmbientLighting] &&
         !qvLightingProperties[CustomAmbientIsSelfIllumination];
}

bool LightManager::qvAllowReceiveSunLight() {
  return qvLightingProperties[ReceiveSunLight] &&
         (!qvLightingProperties[UseCustomAmbientLighting] ||
          qvLightingProperties[CustomAmbientIsSelfIllumination]);
}

bool LightManager::qvAllowCollectSelfIlluminationColor() {
  return !qvLightingProperties[UseCustomAmbientLighting];
}

void LightManager::qvSetAmbientSelfIllumination(const LightInfo* light, const F32* vectorColor,
                                                const F32* otherColor) {
  // A custom ambient colour takes precedence, so the stored colour is left alone. Otherwise three
  // floats are read from the chosen array and alpha is forced to 1.
  if (qvLightingProperties[UseCustomAmbientLighting])
    return;
  const F32* c = light->mType == LightInfo::Vector ? vectorColor : otherColor;
  qvSelfIlluminationColor = ColorF{c[0], c[1], c[2], 1.0f};
}

ColorF LightManager::qvGetSelfIlluminationColor(ColorF fallback) {
  return qvUseSelfIlluminationColor ? qvSelfIlluminationColor : fallback;
}

void LightManager::qvSetupZoneLighting(bool enable, SimObject* obj) {
  qvFilterZones = false;
  // Both entries are cleared first, so an object in one zone, or in none, doesn't inherit zones
  // from the previous object.
  qvZones[0] = qvZones[1] = -2;
  if (!enable)
    return;
  SceneObject* scene = dynamic_cast<SceneObject*>(obj);
  // The cast gives null for a null object or one of another class. These and interior instances
  // are lit without zone restrictions.
  if (!scene || InteriorHooks::isInteriorInstance(scene))
    return;
  qvFilterZones = true;
  // Only the first two zones count; a larger object is matched against those alone.
  const U32 n = getMin(scene->getNumCurrZones(), 2u);
  for (U32 i = 0; i < n; i++)
    qvZones[i] = S32(scene->getCurrZone(i));
}

// Changes both colours in place using the filter whose first zone matches. If none does, a filter
// in zone 0 serves as the fallback; without that, or without filter data, the colours stay as they
// are.
void LightManager::qvGetFilteredLightColor(ColorF& color, ColorF& ambient, S32 zone) {
  if (!Sim::gqvMissionLightingFilterSet)
    return;
  qvMissionLightingFilter* outside = nullptr;
  qvMissionLightingFilter* chosen = nullptr;
  for (SimObject* member : *Sim::gqvMissionLightingFilterSet) {
    qvMissionLightingFilter* filter = dynamic_cast<qvMissionLightingFilter*>(member);
    if (!filter || filter->getNumCurrZones() == 0)
      continue;
    const S32 first = S32(filter->getCurrZone(0));
    if (first == 0)
      outside = filter;
    if (first == zone) {
      chosen = filter;
      break;
    }
  }
  if (!chosen)
    chosen = outside;
  const qvMissionLightingFilterData* data = chosen ? chosen->getFilterData() : nullptr;
  if (!data)
    return;
  const F32 i = data->LightingIntensity;
  const ColorF& lf = data->LightingFilter;
  const ColorF f = {lf.red * i, lf.green * i, lf.blue * i, lf.alpha * i};
  multiplyClamped(color, f);
  multiplyClamped(ambient, f);
  if (!data->CinematicFilter)
    return;
  // Scaled by the same intensity as the light, so the comparison with the reference isn't shifted
  // by the intensity setting.
  const F32 ri = data->CinematicFilterReferenceIntensity * i;
  const ColorF& rc = data->CinematicFilterReferenceColor;
  const F32 sumReference = rc.red * ri + rc.green * ri + rc.blue * ri;
  const F32 sum = color.red + color.green + color.blue + ambient.red + ambient.green + ambient.blue;
  // The sign picks the tint: light brighter than the reference loses red and gains blue, darker
  // light does the opposite. The bright side is damped to a quarter.
  F32 d = sum - sumReference;
  if (d > 0.0f)
    d *= 0.25f;
  d *= 0.1f;
  const F32 a = data->CinematicFilterAmount;
  const F32 low = 1.0f - d * a;
  const F32 high = 1.0f + d * a;
  const F32 m = getMin(low, high);
  // For an excess of 0.6 and an amount of 1, d becomes 0.015, so red is x0.985, green x0.9925 and
  // blue x1.015. For a shortfall of 0.6, d is -0.06 and they are 1.06, 0.97 and 0.94. Green drops
  // by half the shift either way.
  const ColorF mult = {low, 1.0f - 0.5f * (1.0f - m), high, 1.0f};
  multiplyClamped(color, mult);
  multiplyClamped(ambient, mult);
}

// Sets the active texture unit to texture x previous stage x 2 for colour, so 0.5 x 0.5 stays 0.5.
// Alpha is multiplied without the doubling. Pair it with qvResetExposureRendering, which makes the
// same multitexture test.
void LightManager::qvSetupExposureRendering() {
  if (!multitextureUsable())
    return;
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  // The second combiner source is the constant after the first, hence the + 1 here and in the
  // lines below.
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_RGB + 1), GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_RGB + 1), GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_SOURCE0_ALPHA + 1), GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, GLenum(GL_OPERAND0_ALPHA + 1), GL_SRC_ALPHA);
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
}

void LightManager::qvResetExposureRendering() {
  if (!multitextureUsable())
    return;
  // The scale outlives a change of mode, so it must be put back or the next combine setup on this
  // unit would double its colours. The unit is left in GL_REPLACE, not in its earlier mode.
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// ---- preferences -------------------------------------------------------------------------------

bool LightManager::qvAllowDetailMaps() { return qvDetailMaps && usableTextureUnits() >= 4; }

// Needs at least three units, where detail maps need four. Without multitexturing the count is 1
// and both are refused.
bool LightManager::qvAllowBlendedTerrainDynamicLighting() {
  return qvBlendedTerrainDynamicLighting && usableTextureUnits() > 2;
}

U32 LightManager::qvGetLightMapScale() {
  switch (qvLightingProfileQuality) {
    case 1:
      return 2;
    case 2:
      return 4;
    // Quality 0 and any value outside 1 and 2 fall back to a scale of 1.
    default:
      return 1;
  }
}

U32 LightManager::qvGetDynamicShadowQuality() { return U32(LightPrefs::qvDynamicShadowQuality); }

void LightManager::qvSetDynamicShadowQuality(U32 quality) {
  LightPrefs::qvDynamicShadowQuality = S32(quality);
}

// ---- the scene layer's table -------------------------------------------------------------------

namespace {

LightManager* createManager() { return new LightManager; }
void destroyManager(LightManager* manager) { delete manager; }
bool selfIlluminationOn() {
  return LightManager::qvLightingProperties[LightManager::UseAdaptiveSelfIllumination];
}
ColorF selfIlluminationColor(const ColorF& color) {
  return LightManager::qvGetSelfIlluminationColor(color);
}
void setupLights(LightManager* manager, SceneObject* obj) {
  if (manager)
    manager->qvSetupLights(obj);
}
void resetLights(LightManager* manager) {
  if (manager)
    manager->qvResetLights();
}
void lightsForObj(LightManager* manager, const SceneObject* obj, Vector<LightInfo*>* selected) {
  if (!manager)
    return;
  // The cast is needed because scoring updates the object's cache hints and briefly disables its
  // collision. The call also resets the device's lighting, and the results are appended to the
  // caller's list without clearing it.
  manager->qvGetLightsForObj(const_cast<SceneObject*>(obj));
  selected->merge(manager->getBestLights());
}
void registerGlobalLight(LightManager* manager, LightInfo* light) {
  if (manager)
    manager->qvRegisterGlobalLight(light);
}
void registerGlobalLights(LightManager* manager, bool staticLighting) {
  if (manager)
    manager->qvRegisterGlobalLights(staticLighting);
}
void setSpecialLight(LightManager* manager, U32 type, LightInfo* light) {
  if (manager)
    manager->qvSetSpecialLight(LightManager::qvSpecialLightTypesEnum(type), light);
}
LightInfo* getSpecialLight(LightManager* manager, U32 type) {
  return manager ? manager->qvGetSpecialLight(LightManager::qvSpecialLightTypesEnum(type))
                 : &LightManager::qvDefaultLight;
}

bool hasSpecialLight(LightManager* manager, U32 type) {
  return manager && manager->qvHasSpecialLight(LightManager::qvSpecialLightTypesEnum(type));
}
// Selects only; nothing is lit until the lights are installed.
void setupLightsNear(LightManager* manager, SceneObject* obj, const Point3F& position,
                     const Point3F& camera, F32 distance, U32 maxLights) {
  if (manager)
    manager->qvSetupLights(obj, position, camera, distance, S32(maxLights));
}
void filteredLightColor(ColorF* color, ColorF* ambient, S32 zone) {
  LightManager::qvGetFilteredLightColor(*color, *ambient, zone);
}
void allLights(LightManager* manager, Vector<LightInfo*>* out) {
  if (!manager)
    return;
  LightInfoList list;
  manager->qvGetAllUnsortedLights(list);
  out->merge(list);
}

// Filled by position, so the entries must follow the member order of LightingHooks::Table. Most
// wrappers above accept a null manager and then do nothing or give a neutral answer.
const LightingHooks::Table kLightingTable = {
    createManager,       destroyManager, LightManager::qvSetupExposureRendering,
    LightManager::qvResetExposureRendering, selfIlluminationOn, selfIlluminationColor,
    setupLights,         resetLights,    lightsForObj,
    registerGlobalLight, registerGlobalLights,
    LightObjectHooks::isLightObject,  // the light objects' own answer
    setSpecialLight,     getSpecialLight, hasSpecialLight,
    // Blended terrain dynamic lighting stays off: its base pass multiplies the square texture by
    // twice the block's light map, which nothing lights yet (it stays white as allocated), so
    // every terrain colour would double. LightManager::qvAllowBlendedTerrainDynamicLighting goes
    // here once the terrain relight fills the light map.
    nullptr, setupLightsNear,
    filteredLightColor, allLights,
};

}  // namespace

// The table has static storage, so the installed pointer stays valid for the whole run.
void lightingInstallSceneHooks() { LightingHooks::install(&kLightingTable); }
