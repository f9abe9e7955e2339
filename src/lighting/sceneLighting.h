// SceneLighting: the stepped static relight of the mission the client has loaded, and its cache.
//
// lightScene starts at most one relight: a SceneLighting object in the server connection's group
// (deleted with it, without callback). It gathers the light manager's lights and the client
// container's interiors and terrains (one object proxy each), tries the mission's lighting cache
// file ("%s.ml" of "$Client::MissionFile" cut at its first ".mis") unless forced, and otherwise
// runs a chain of step events, exactly one pending at a time, each posted to itself for
// Sim::getTargetTime() + 1 and each ending with a repaint of the canvas:
//
//   0 start -> 6 first-pass set-up -> 7 light start (L) -> 9 light process (L, O) -> 8 light
//   complete (L) -> ... -> 2 second-pass set-up -> 3 object start (O) -> 5 object process (L, O)
//   -> ... -> object done -> 3 (O + 1) -> ... -> end of pass -> 1 complete.
//
// The first pass lights terrain proxies with each vector light, one object a step; the second
// lights every proxy with all other lights, at most 500 real milliseconds of lights a step (the
// budget is tested before every light). Codes 3 -> 5 and "object done" -> 3 run at once, in the
// same event. At the end the light maps are uploaded (the upload rule), the cache is written when
// "$pref::sceneLighting::cacheLighting" allows, and the callback runs by name, with no arguments.
// "SceneLighting::lightingProgress" goes 0 -> 0.5 over the first pass and 0.5 -> 1 over the
// second. Durations in the log are real milliseconds / 1000 ("%3.3f").
//
// The manager-wide light-map calls go to gInteriorLMManager; the proxies and their interiors'
// details are reached through RelightHooks: until the interior and terrain proxies are installed no
// object has a proxy, so nothing is lit. Main thread only.
#ifndef KALVO_LIGHTING_SCENELIGHTING_H
#define KALVO_LIGHTING_SCENELIGHTING_H

#include "console/simBase.h"
#include "lighting/persistInfo.h"
#include "lighting/shadowVolumeBSP.h"
#include "scene/lightInfo.h"
#include "scene/sceneObject.h"

class Interior;
class SceneLighting : public SimObject {
  typedef SimObject Parent;

public:
  enum Flags : U32 { ForceAlways = 1, ForceWritable = 2, CacheOnly = 4 };
  enum : U32 {
    InteriorTypeBit = 0x8,
    TerrainTypeBit = 0x4,
    AtlasTypeBit = 0x80,
    ObjectMask = InteriorTypeBit | TerrainTypeBit | AtlasTypeBit,
    StepBudgetMs = 500,
    CacheNameSize = 1024,
  };

  // One object to light. The base takes no light and lights nothing; the interior and terrain
  // proxies override what they do.
  class ObjectProxy {
  public:
    enum Kind { InteriorKind, TerrainKind };
    ObjectProxy(SceneObject* obj, Kind kind);
    virtual ~ObjectProxy();
    virtual bool loadResources() { return true; }
    virtual void init() {}
    // Whether the proxy takes the light.
    virtual bool preLight(LightInfo* /*light*/) { return false; }
    virtual void light(LightInfo* /*light*/) {}
    virtual void postLight(bool /*lastLight*/) {}
    // The CRC of the object's resource; 0 when it cannot be computed.
    virtual U32 getResourceCRC() = 0;
    virtual bool setPersistInfo(PersistInfo::PersistChunk* chunk);
    virtual bool getPersistInfo(PersistInfo::PersistChunk* chunk);

    // The object, or null once it is deleted.
    SceneObject* getObject() const { return mObj; }
    Kind getKind() const { return mKind; }
    bool calcValidation();
    bool isValidChunk(const PersistInfo::PersistChunk* chunk) const {
      return chunk && chunk->chunkCRC == mChunkCRC;
    }

    U32 mChunkCRC = 0;

  private:
    SimObjectPtr<SceneObject> mObj;
    Kind mKind;
  };
  // The interior and terrain proxies (relightProxies.h).
  class InteriorProxy;
  class TerrainProxy;
  // The proxy of an interior instance or a terrain block, or null for any other object.
  static ObjectProxy* createProxy(SceneObject* obj);

  SceneLighting();
  ~SceneLighting() override;

  // Starts a relight. True when a stepped relight now runs; false when it ended at once (cache
  // loaded, nothing to light, or failed). `callback` is an interned name or null.
  static bool lightScene(const char* callback, U32 flags);
  static bool isLighting() { return gLighting != nullptr; }
  // The relight in progress, or null.
  static SceneLighting* current() { return gLighting; }
  // "SceneLighting::lightingProgress": 0 while idle, 0..0.5 in the first pass, 0.5..1 after.
  static F32 lightingProgress();

  bool light(U32 flags);
  // The cache file through the resource manager; the stream forms read and write what the file
  // holds (the relight's proxies against the file's chunks).
  bool loadPersistInfo(const char* fileName);
  bool loadPersistInfo(Stream& stream);
  // Refused (false) for a name outside the writable path or with a ".." segment.
  bool savePersistInfo(const char* fileName);
  bool writePersistInfo(Stream& stream);
  // The mission chunk's CRC: the connection's mission CRC XOR the file version.
  static bool getMissionInfo(PersistInfo::PersistChunk* chunk);
  static bool verifyMissionInfo(const PersistInfo::PersistChunk* chunk);
  // The cache file name of a mission file: cut at the first ".mis" anywhere, then "%s.ml".
  static void makeCacheFileName(const char* missionFile, char out[CacheNameSize]);

  // A static shape that casts shadows on the terrain: a TSStatic or a StaticShape.
  static bool qvIsCorrectStaticObjectType(SceneObject* obj);
  // Adds the polygons of `object` that face the vector light `light` (normal . direction below
  // gParellelVectorThresh) to the terrain's shadow volume tree; nothing for a null proxy or
  // object or another kind of light. `level` is unused (callers pass -1).
  static void addStatic(void* terrainProxy, ShadowVolumeBSP* shadowVolume, SceneObject* object,
                        LightInfo* light, S32 level);
  // The interior's outside surfaces that face the vector light `light` into the tree, from the
  // last detail level (`level` -1) and only for an instance in zone 0; also fills the proxy's
  // terrain test planes.
  static void addInterior(ShadowVolumeBSP* shadowVolume, InteriorProxy& proxy, LightInfo* light,
                          S32 level);
  // The surface's fan-masked outline in world space as a shadow polygon with its volume, or null
  // for an outline longer than a polygon holds (one warning a relight).
  static ShadowVolumeBSP::SVPoly* buildInteriorPoly(ShadowVolumeBSP* shadowVolume,
                                                    InteriorProxy& proxy, Interior* interior,
                                                    U32 surfaceIndex, LightInfo* light,
                                                    bool createSurfaceInfo);
  static bool isInterior(const SceneObject* obj);
  static bool isTerrain(const SceneObject* obj);
  static bool isAtlas(const SceneObject* obj);

  const Vector<ObjectProxy*>& getProxies() const { return mProxies; }
  // The proxies of the current pass (the first pass lists every interior with the terrains).
  const Vector<ObjectProxy*>& getLitObjects() const { return mLitObjects; }
  const LightInfoList& getLights() const { return mLights; }
  const char* getCacheFileName() const { return mCacheFileName; }

  // Copy of the interiors' vertex-lighting switch taken by every constructor; read by the cache
  // reader and the upload rule.
  static bool smUseVertexLighting;

  // The step handlers (one per event code).
  void qvLightingStartEvent();
  void qvLightingCompleteEvent();
  void qvQVPassSetupEvent();
  void qvQVObjectStartEvent(S32 object);
  void qvQVObjectCompleteEvent(S32 object);
  void qvQVObjectProcessEvent(U32 light, S32 object);
  void qvQVEPassSetupEvent();
  void qvQVELightStartEvent(U32 light);
  void qvQVELightCompleteEvent(U32 light);
  void qvQVELightProcessEvent(U32 light, S32 object);

private:
  // Posts step `code` to this object for the next sim millisecond.
  void qvNewEvent(U32 light, S32 object, U32 code);
  void objectDone(S32 object);
  void secondPassDone();
  void setProgress(U32 done, F32 base);
  // Logs the line of object O of the current list ("    " or "      " before it).
  void logObjectLine(const char* indent, S32 object);
  static void finish(SceneLighting* lighting);

  static SceneLighting* gLighting;

  U32 mObjectStartTime = 0;
  U32 mLightingStartTime = 0;
  Vector<ObjectProxy*> mProxies;  // owned
  Vector<ObjectProxy*> mLitObjects;
  LightInfoList mLights;
  char mCacheFileName[CacheNameSize] = {};
};

// What the relight needs of parts built elsewhere: the object proxies and what they know of their
// interiors. Installed once by their provider (tests install doubles, null removes them); without
// a table, or an entry, no object gets a proxy and the entry's call does nothing (vertex
// lighting off).
namespace RelightHooks {
struct Table {
  // A proxy for an interior or terrain object (new; the relight owns it), or null to leave it out.
  SceneLighting::ObjectProxy* (*createProxy)(SceneObject* obj);
  // An interior's effective GL-lighting flag back to its `useGLLighting` field.
  void (*resetGLLighting)(SceneObject* interior);
  // The interior's file name for the log, or null.
  const char* (*interiorFileName)(SceneObject* interior);
  // The interiors' vertex-lighting switch (Interior::smUseVertexLighting).
  bool (*interiorVertexLighting)();
  // The instance's light maps in the light-map manager cleared for every detail level.
  void (*clearLightmaps)(SceneObject* interior);
};
inline const Table* gTable = nullptr;
inline void install(const Table* table) { gTable = table; }
}  // namespace RelightHooks

#endif
