// InteriorInstance: one interior resource (".dif") placed in a mission -- position, rotation and
// scale, a skin, an alarm mode, the running state of the resource's animated lights, per-instance
// vertex colours, and (on the client) its light-map registration and material copies.
//
// Created by script on the server and ghosted to every client (ghostable, scope-always). The
// client copy loads the same file, refuses it when its CRC differs from the server's, prepares
// every detail level for drawing and registers with the light-map manager. Both sides answer
// zone, ray, poly-list and convex queries from detail level 0 only (interiorInstanceZones.cpp);
// an interior of more than one zone becomes a zone manager of its side's scene graph, interior
// zone z (z >= 1) being scene zone z + range start - 1 and interior zone 0 the zone the instance
// stands in.
//
// Ghost update (interiorInstanceNet.cpp), after NetObject's; floats and 32-bit words as four raw
// bytes, strings as bit-stream strings, a transform as the 16 matrix floats then the 3 of the
// scale, a datablock reference as a flag and (when set) the id minus 3 in 10 bits:
//   initial (flag 1): CRC, file name, showTerrainInside, transform, alarm, skin, audio profile,
//                     audio environment, useGLLighting;
//   later (flag 0):   flag transform [transform], alarm, for each light-group bit 3.. while its
//                     group holds keys: flag [one active flag per key], flag skin [skin],
//                     flag audio [profile, environment].
// The initial update carries no light state. A received scale with a zero or non-finite
// component is refused (warning; the previous scale stays), as is such a "scale" field.
//
// Animated lights (interiorLights.cpp): per detail level one Light per animated light of the
// level; triggerable lights are spread over mask bits 3 to 10 by the LightUpdateGrouper, keys
// `detail << 16 | index`. Loop, ramp and flicker lights whose states cannot animate (duration 0,
// state times not increasing, a flicker with fewer than two states) are found at onAdd, reported
// once and never stepped.
//
// Main thread only; server and client copies share only the read-only resource.
#ifndef KALVO_INTERIOR_INTERIORINSTANCE_H
#define KALVO_INTERIOR_INTERIORINSTANCE_H

#include "core/bitVector.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "interior/interiorRes.h"
#include "scene/sceneObject.h"

class AudioProfile;
class AudioEnvironment;
class Interior;
class InteriorSubObject;
class MaterialList;
class Convex;
class GBitmap;
class LightManager;
struct LightInfo;

// Spreads keys over the mask bits bitStart..bitEnd: key number k (insertion order) belongs to
// bit bitStart + k mod (bitEnd - bitStart + 1).
class LightUpdateGrouper {
public:
  class BitIterator {
  public:
    U32 getMask() const { return 1u << mCurrBit; }
    bool valid() const { return mCurrBit <= mGrouper->mBitEnd; }
    U32 getNumKeys() const { return mKeyArray.size(); }
    const U32* begin() const { return valid() && !mKeyArray.empty() ? mKeyArray.begin() : nullptr; }
    const U32* end() const { return valid() && !mKeyArray.empty() ? mKeyArray.end() : nullptr; }
    BitIterator& operator++() {
      mCurrBit++;
      resetKeyArray();
      return *this;
    }
    BitIterator operator++(int) {
      BitIterator old = *this;
      ++*this;
      return old;
    }

  private:
    friend class LightUpdateGrouper;
    explicit BitIterator(const LightUpdateGrouper* grouper);
    void resetKeyArray();

    Vector<U32> mKeyArray;
    U32 mCurrBit;
    const LightUpdateGrouper* mGrouper;
  };

  LightUpdateGrouper(U32 bitStart, U32 bitEnd) : mBitStart(bitStart), mBitEnd(bitEnd) {}
  void addKey(U32 key) { mKeys.push_back(key); }
  // 1 << the key's bit, or 0 for a key never added.
  U32 getKeyMask(U32 key) const;
  BitIterator begin() const { return BitIterator(this); }
  U32 getNumKeys() const { return mKeys.size(); }

private:
  Vector<U32> mKeys;
  U32 mBitStart;
  U32 mBitEnd;
};

class InteriorInstance : public SceneObject {
  typedef SceneObject Parent;

public:
  enum UpdateMaskBits : U32 {
    InitMask = 1u << 0,
    TransformMask = 1u << 1,
    AlarmMask = 1u << 2,
    LightGroupFirstBit = 3,
    LightGroupLastBit = 10,
    SkinBaseMask = 1u << 11,
    AudioMask = 1u << 12,
  };
  // The occluder bit of the lighting system (no script name).
  static constexpr U32 StaticOccluderBit = 1u << 28;
  // Interiors a zone manager can scope: the scoping table's size.
  static constexpr U32 kMaxScopeZones = 256;
  // At most this many zones come back from an overlap query.
  static constexpr U32 kMaxOverlapZones = 128;

  struct DetailInstance {
    Vector<U32> zoneLists;  // one display-list name per zone, 0 = not built
    bool builtSmallTextures = false;
    bool builtAlarmState = false;
    MaterialList* builtMaterialList = nullptr;
    U32 builtSkinStamp = 0;  // the skin (renewOverlays) the lists were recorded with
  };
  struct LightInfo {
    struct Light {
      U32 curState = 0;
      U32 curTime = 0;  // milliseconds into the animation
      ColorI curColor = {0, 0, 0, 255};
      bool active = false;
      bool alarm = false;     // a light of the alarm state
      bool animates = true;   // false: its states cannot animate (refused at onAdd)
    };
    struct StateDataInfo {
      ColorI curColor = {0, 0, 0, 0};
      const U8* curMap = nullptr;  // into the level's stateDataBuffer, or null
      bool alarm = false;
    };
    Vector<Light> lights;
    BitVector surfaceInvalid;  // one bit per surface: re-merge its light map before drawing
    Vector<StateDataInfo> stateDataInfo;
  };

  InteriorInstance();
  ~InteriorInstance() override;
  DECLARE_CONOBJECT(InteriorInstance);
  static void initPersistFields();
  static void consoleInit();

  // Library start-up and shut-down hooks (the texture-event callback that deletes every
  // instance's zone lists before the device textures go, interiorInstanceRender.cpp), and the
  // tables the scene layer, the light-map manager and the ambient sound manager read (installed
  // by the shell).
  static void init();
  static void destroy();
  static void installHooks();
  static void removeHooks();
  // The ambient sound manager's questions, for any scene object (a non-interior answers no,
  // null, 0 or false).
  static bool isInstance(SceneObject* obj);
  static AudioProfile* audioProfileOf(SceneObject* obj);
  static bool inAlarmOf(SceneObject* obj);
  static AudioEnvironment* audioEnvironmentOf(SceneObject* obj);
  static U32 surfaceFlagsOf(SceneObject* obj, S32 surface);
  static bool pointInsideScaleOf(SceneObject* obj, const Point3F& point, F32* scale);

  bool onAdd() override;
  void onRemove() override;
  void onStaticModified(const char* slotName) override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void setScale(const Point3F& scale) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  bool getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones) override;
  U32 getPointZone(const Point3F& p) override;
  bool onSceneAdd(SceneGraph* graph) override;
  void onSceneRemove() override;
  bool getLightingAmbientColor(ColorF* color) override;

  // Drawing and scoping (interiorInstanceRender.cpp): the portal pass and the render image, the
  // zones' display lists, the dynamic-light pass; the zones reachable from a scoping point.
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
  // The detail level for a camera at `point` (world space); detailAdjust is clamped to 0.3..1
  // and stored back.
  U32 calcDetailLevel(SceneState* state, const Point3F& point);
  // The sub-objects' render images for a view at the chosen level (mirrors register their
  // portals): each offered when its zone is rendered in the state.
  void prepSubObjects(SceneState* state, U32 detail, bool modifyBaseZoneState);
  // Deletes every recorded zone list of this instance (they are recorded again when drawn).
  void deleteZoneLists();
  // Display lists recorded by all instances so far (for tests and the bench).
  static U32 smNewListCount;

  // Animated light maps (interiorLightMerge.cpp): the surface's light-map rectangle taken from
  // its bitmap (the static map), every light-state entry of the current alarm mode added with
  // saturation, and the rectangle uploaded into the texture. A surface whose light map has no
  // RGB bitmap, or whose rectangle leaves it or exceeds 256 x 256, is skipped (warned once).
  void updateLightMap(Interior* interior, LightInfo& lightInfo, U32 surface);
  // Each channel of the width x height RGB texels becomes min(255, old + ((c x i + 128) >> 8)).
  static void intensityMapMerge(U8* lightMap, U32 width, U32 height, const U8* intensityMap,
                                const ColorI& color);

  bool isResourceLoaded() const { return bool(mInteriorRes); }
  InteriorResource* getResource() const { return mInteriorRes; }
  U32 getNumDetailLevels() const;
  Interior* getDetailLevel(U32 index) const;
  StringTableEntry getInteriorFileName() const { return mInteriorFileName; }
  U32 getCRC() const { return mCRC; }
  U32 getLMHandle() const { return mLMHandle; }
  U32 getInteriorFileHash() const { return mInteriorFileHash; }
  AudioProfile* getAudioProfile() const { return mAudioProfile; }
  AudioEnvironment* getAudioEnvironment() const { return mAudioEnvironment; }
  bool inAlarmState() const { return mAlarmState; }
  bool getShowTerrainInside() const { return mShowTerrainInside; }
  bool getUseGLLighting() const { return mUseGLLighting; }
  bool getClientUseGLLighting() const { return mClientUseGLLighting; }
  StringTableEntry getSkinBase() const { return mSkinBase; }
  S32 getForcedDetailLevel() const { return mForcedDetailLevel; }
  // The vertex colours of detail level d, or null past the resource's levels.
  Vector<ColorI>* getVertexColorsNormal(U32 d) const;
  Vector<ColorI>* getVertexColorsAlarm(U32 d) const;
  // Per detail level (empty until onAdd).
  LightInfo* getLightInfo(U32 d) const { return d < mLightInfo.size() ? mLightInfo[d] : nullptr; }
  const LightUpdateGrouper* getUpdateGrouper() const { return mUpdateGrouper; }
  const Vector<MaterialList*>& getMaterialMaps() const { return mMaterialMaps; }
  const DetailInstance* getDetailInstance(U32 d) const {
    return d < mDetailInstances.size() ? mDetailInstances[d] : nullptr;
  }
  const Vector<InteriorSubObject*>* getSubObjects(U32 d) const {
    return d < mInteriorSubObjects.size() ? mInteriorSubObjects[d] : nullptr;
  }

  void setDetailLevel(S32 level) { mForcedDetailLevel = level; }
  void setAlarmMode(bool alarm);
  void setSkinBase(const char* name);
  void renewOverlays();
  void rebuildVertexColors();
  // Reads the resource's light maps anew for the light-map manager (the caller owns the result,
  // freeLevelLightmaps); false when nothing is loaded or the file does not read.
  bool readLightmaps(Vector<GBitmap*>** levels, U32* levelCount);

  U32 getSurfaceZone(U32 surface, Interior* interior) const;
  bool getPointInsideScale(const Point3F& point, F32* scale) const;

  static U32 makeUpdateKey(U32 detail, U32 index) { return (detail << 16) | (index & 0xFFFF); }
  static U32 detailFromUpdateKey(U32 key) { return key >> 16; }
  static U32 indexFromUpdateKey(U32 key) { return key & 0xFFFF; }
  void activateLight(const char* name);
  void deactivateLight(const char* name);
  void activateLight(U32 detail, U32 index);
  void deactivateLight(U32 detail, U32 index);
  void updateAllLights(U32 elapsedMS);
  void updateLightTime(U32 detail, U32 index, U32 elapsedMS);
  void installLight(U32 detail, U32 index);
  void echoTriggerableLights();
  // "magicButton" (interiorChildren.cpp): the resource's entities and doors, placed by this
  // instance's transform and scale, into the instance's group. Nothing without a resource.
  void addChildren();
  // The instance's object-to-world with the translation at the trigger's scaled offset.
  void createTriggerTransform(const InteriorResTrigger* trigger, MatrixF* out) const;
  void setLightUpdatedTime(U32 ms) { mLightUpdatedTime = ms; }
  U32 getLightUpdatedTime() const { return mLightUpdatedTime; }

  static S32 smLightUpdatePeriod;
  static bool smRenderDynamicLights;
  static F32 smDetailModification;

private:
  // The light arithmetic of one type; each updates the light's state, time and colour.
  void updateLoopingLight(Interior* interior, LightInfo::Light& light, U32 index, U32 elapsed);
  void updateFlickerLight(Interior* interior, LightInfo::Light& light, U32 index, U32 elapsed);
  void updateRampLight(Interior* interior, LightInfo::Light& light, U32 index, U32 elapsed);
  // Light state of every level (onAdd step 8) and the grouper (step 9).
  void buildLightState();
  void switchLight(U32 detail, U32 index, bool on);
  // The first triggerable light of that name (any case) in every detail level.
  void switchLight(const char* name, bool on);
  bool scaleIsValid(const Point3F& scale) const;
  void renderDynamicLights(Interior* interior, LightManager* manager);
  void releaseOwned();
  void freeVertexColors();

  // Owned records (the engine's Vector holds plain data only).
  Vector<DetailInstance*> mDetailInstances;
  Convex* mConvexList;
  U32 mLightUpdatedTime = 0;
  bool mUseGLLighting = false;
  bool mClientUseGLLighting = false;
  StringTableEntry mInteriorFileName = nullptr;
  U32 mInteriorFileHash = 0;
  Resource<InteriorResource> mInteriorRes;
  Vector<MaterialList*> mMaterialMaps;
  StringTableEntry mSkinBase;
  Vector<Vector<InteriorSubObject*>*> mInteriorSubObjects;
  bool mShowTerrainInside = false;
  U32 mLMHandle = 0xFFFFFFFFu;
  AudioProfile* mAudioProfile = nullptr;
  AudioEnvironment* mAudioEnvironment = nullptr;
  S32 mForcedDetailLevel = -1;
  U32 mCRC = 0;
  Vector<Vector<ColorI>*> mVertexColorsNormal;
  Vector<Vector<ColorI>*> mVertexColorsAlarm;
  bool mAlarmState = false;
  Vector<LightInfo*> mLightInfo;
  LightUpdateGrouper* mUpdateGrouper = nullptr;
  // Dynamic lights: per light drawn last frame, its surfaces (a run of mLightCacheSurfaces)
  // and what they were found from; the scratch pair is the next frame's, swapped in.
  struct DynamicLightEntry {
    const ::LightInfo* light;
    U32 stamp;  // the light's change count
    Box3F box;  // the light's box in object space
    bool restrict;
    S32 zones[2];
    U32 detail;
    U32 start, count;
  };
  Vector<DynamicLightEntry> mLightCache;
  Vector<U32> mLightCacheSurfaces;
  Vector<DynamicLightEntry> mLightCacheScratch;
  Vector<U32> mLightCacheSurfacesScratch;
  bool mHoldsLists = false;  // listed with the instances drawn since the last event 0
  bool mLightMapsUploaded = false;  // this instance's light maps were sent to the device
  U32 mSkinStamp = 0;        // raised by every renewOverlays
  bool mLightMapWarned = false;  // a light map updateLightMap cannot merge was reported
  // The last accepted scale: a refused "scale" field goes back to it.
  Point3F mAcceptedScale = Point3F(1, 1, 1);

  static AudioProfile* saveAudioProfile;
  static AudioEnvironment* saveAudioEnvironment;
};

#endif
