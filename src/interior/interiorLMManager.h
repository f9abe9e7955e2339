// InteriorLMManager: the one owner (gInteriorLMManager) of the light-map textures of every
// interior detail level on the client.
//
// Records. Each prepared Interior registers once (addInterior) and gets its index in the
// manager's list as its handle; entry 0 of its instance list is the base set, the light maps as
// read from the resource. Each client instance then registers with every detail level of its
// resource in the same order with the same handle variable (addInstance), so an instance's handle
// is one index in every level's list. An instance slot is null until lighting gives the instance
// its own copy of that light map (duplicateBaseLightmap); a null slot draws the base map.
//
// Compaction: lists never keep holes. Removing an interior or an instance moves the last record
// into the gap and writes the new index through the record's handle pointer, so owners always
// hold their current index.
//
// Textures are registered as kind 2 (the bitmap stays with the record and the manager uploads it
// itself) under the names "%p_%d_lm_%d.png" (interior address, instance handle, light-map index),
// which never name a file. Bitmaps are freed after upload unless the resource flags the light map
// keep (destroyBitmaps) and reread from the resource file when needed again (loadBaseLightmaps).
// The texture manager's device reset reaches the manager through its event callback: event 0
// deletes the manager's GL names in one call, event 1 relights the mission through
// InteriorLightingHooks (nothing until the lighting system installs it).
//
// Handles passed in are trusted (callers are the interiors, their instances and the lighting
// system); nothing here reports errors. Main thread only; the shared name buffer makes texture
// registration non-reentrant.
#ifndef KALVO_INTERIOR_INTERIORLMMANAGER_H
#define KALVO_INTERIOR_INTERIORLMMANAGER_H

#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;
class Interior;
class InteriorInstance;
class InteriorResource;
class TextureHandle;

class InteriorLMManager {
public:
  enum : U32 { kNoHandle = 0xFFFFFFFFu };

  // What the manager asks of an instance to reread the base light maps: the resource it uses
  // (null when not loaded) and a fresh read of that resource's light maps (readLightmaps of the
  // instance). Installed by the instance class; without it loadBaseLightmaps rereads nothing.
  struct InstanceAccess {
    InteriorResource* (*resourceOf)(InteriorInstance* instance);
    bool (*readLightmaps)(InteriorInstance* instance, Vector<GBitmap*>** levels, U32* levelCount);
  };
  static void setInstanceAccess(const InstanceAccess* access) { smInstanceAccess = access; }

  InteriorLMManager() {}
  // Releases every interior as removeInterior does (all handle variables become kNoHandle).
  ~InteriorLMManager();
  InteriorLMManager(const InteriorLMManager&) = delete;
  InteriorLMManager& operator=(const InteriorLMManager&) = delete;

  // Library start-up and shut-down: the texture-event callback.
  static void init();
  static void destroy();
  static U32 smTextureCallbackKey;  // kNoHandle while no callback is registered

  // Event 0 (before the texture manager drops its device names): purgeGLTextures. Event 1 (after
  // they are back): relights the mission when any interior is registered. Others: nothing.
  void processTextureEvent(U32 event);

  // Registers the interior's light maps as the base set (the textures take the bitmaps over and
  // the interior's light-map list is emptied); handle receives the interior's index.
  void addInterior(U32& handle, U32 numLightmaps, Interior* interior);
  void removeInterior(U32 handle);
  void addInstance(U32 interiorHandle, U32& instanceHandle, InteriorInstance* instance);
  void removeInstance(U32 interiorHandle, U32 instanceHandle);
  // loadBaseLightmaps, then the instance's slots refer to the base textures.
  void useBaseTextures(U32 interiorHandle, U32 instanceHandle);
  // Makes sure the base set has its bitmaps: false for instance 0 or an interior without light
  // maps; true at once while every base slot has its bitmap; false when the instance's
  // resource is not loaded or cannot be reread. A reread fills every detail level of the
  // instance's resource.
  bool loadBaseLightmaps(U32 interiorHandle, U32 instanceHandle);

  // The instance's handle of a light map, or the base entry's when the instance has no copy.
  TextureHandle* getHandle(U32 interiorHandle, U32 instanceHandle, U32 index) const;
  // The bitmap behind getHandle, or null.
  GBitmap* getBitmap(U32 interiorHandle, U32 instanceHandle, U32 index) const;
  Vector<TextureHandle*>& getHandles(U32 interiorHandle, U32 instanceHandle);
  U32 getNumLightmaps(U32 interiorHandle) const;
  void deleteLightmap(U32 interiorHandle, U32 instanceHandle, U32 index);
  // Every slot of the instance released: it falls back to the base set.
  void clearLightmaps(U32 interiorHandle, U32 instanceHandle);
  // Gives the instance its own copy of a base light map (nothing while its slot already has a
  // texture with a bitmap, or when the base map has no bitmap to copy).
  void duplicateBaseLightmap(U32 interiorHandle, U32 instanceHandle, U32 index);

  // Frees every slot's bitmap except the light maps flagged keep; GL textures stay.
  void destroyBitmaps();
  // Releases every slot of every entry.
  void destroyTextures();
  // Deletes every slot's GL texture in one device call; bitmaps and handles stay.
  void purgeGLTextures();
  // Uploads the instance copies and the base maps some instance falls back to, where they have
  // a bitmap and no GL name yet.
  void downloadGLTextures(U32 interiorHandle);
  void downloadGLTextures();
  // Σ width × height × 3 bytes over every non-null slot (sizes as registered; freed bitmaps
  // still count).
  U32 getLightMapMemoryUsage() const;

  U32 getNumInteriors() const { return mInteriors.size(); }
  U32 getNumInstances(U32 interiorHandle) const { return mInteriors[interiorHandle]->instances.size(); }

private:
  struct InstanceLMInfo {
    InteriorInstance* instance;      // null for the base entry
    U32* handlePtr;                  // the owner's handle variable
    Vector<TextureHandle*> handles;  // owned, locked; null = the base entry's
  };
  struct InteriorLMInfo {
    Interior* interior;
    U32* handlePtr;
    U32 numLightmaps;
    U32 baseInstanceHandle;  // the base entry's handle variable (always 0)
    Vector<InstanceLMInfo*> instances;
  };

  static const InstanceAccess* smInstanceAccess;

  static void releaseEntry(InstanceLMInfo* entry);
  // A new locked handle of a kind-2 texture that takes the bitmap over.
  static TextureHandle* registerLightmap(const Interior* interior, U32 instance, U32 index,
                                         GBitmap* bitmap);

  Vector<InteriorLMInfo*> mInteriors;
};

extern InteriorLMManager gInteriorLMManager;

// Reads the light maps of every detail level of an interior file anew through the resource
// manager (a fresh InteriorResource, not the shared one): levels receives a new array of one
// Vector per detail level holding that level's bitmaps, which the caller owns (free with
// freeLevelLightmaps). False, with "Unable to load interior: %s" when the file cannot be opened,
// or when the resource does not read.
bool interiorReadLightmaps(const char* fileName, Vector<GBitmap*>** levels, U32* levelCount);
void freeLevelLightmaps(Vector<GBitmap*>* levels, U32 levelCount);

#endif
