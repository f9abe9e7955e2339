// The interior light-map manager (interiorLMManager.h): records, compaction, the base set and
// instance copies, uploads and purges, the reread of base light maps and the texture events.
#include "interior/interiorLMManager.h"

#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorLightingHooks.h"
#include "interior/interiorRes.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

InteriorLMManager gInteriorLMManager;
U32 InteriorLMManager::smTextureCallbackKey = InteriorLMManager::kNoHandle;
const InteriorLMManager::InstanceAccess* InteriorLMManager::smInstanceAccess = nullptr;

namespace {

constexpr U32 kLightmapFormat = 0x8058;  // GL_RGBA8

// The kind the texture manager keeps the bitmap of and leaves the upload to the owner.
constexpr TextureHandleType kLightmapKind = 2;

// Shared by every registration (the names are interned by the texture manager).
char sNameBuffer[256];

void textureEventCallback(U32 event, void* userData) {
  static_cast<InteriorLMManager*>(userData)->processTextureEvent(event);
}

}  // namespace

InteriorLMManager::~InteriorLMManager() {
  while (mInteriors.size())
    removeInterior(mInteriors.size() - 1);
}

void InteriorLMManager::init() {
  smTextureCallbackKey = TextureManager::registerEventCallback(textureEventCallback,
                                                               &gInteriorLMManager);
  Con::printf("InteriorLMManager::init: texture events registered");
}

// The three vertex buffers of the record belong to the graphics device, which on this platform
// has none, so only the callback is undone.
void InteriorLMManager::destroy() {
  if (smTextureCallbackKey != kNoHandle)
    TextureManager::unregisterEventCallback(smTextureCallbackKey);
  smTextureCallbackKey = kNoHandle;
}

void InteriorLMManager::processTextureEvent(U32 event) {
  if (event == TextureEventZombify)
    purgeGLTextures();
  else if (event == TextureEventResurrect && mInteriors.size())
    InteriorLightingHooks::relightScene();
}

TextureHandle* InteriorLMManager::registerLightmap(const Interior* interior, U32 instance,
                                                   U32 index, GBitmap* bitmap) {
  dSprintf(sNameBuffer, sizeof(sNameBuffer), "%p_%d_lm_%d.png", static_cast<const void*>(interior),
           S32(instance), S32(index));
  // Eight bits a channel on the device (not the 5-6-5 texels RGB pictures get): the light map
  // is doubled by the exposure stage, which would double the quantisation step as well.
  return new TextureHandle(
      TextureManager::registerTexture(sNameBuffer, bitmap, kLightmapKind, false, kLightmapFormat));
}

void InteriorLMManager::releaseEntry(InstanceLMInfo* entry) {
  for (TextureHandle*& h : entry->handles) {
    delete h;
    h = nullptr;
  }
  delete entry;
}

// ---- Records -----------------------------------------------------------------------------------

void InteriorLMManager::addInterior(U32& handle, U32 numLightmaps, Interior* interior) {
  handle = mInteriors.size();
  InteriorLMInfo* info = new InteriorLMInfo{interior, &handle, numLightmaps, 0, {}};
  mInteriors.push_back(info);
  InstanceLMInfo* base = new InstanceLMInfo{nullptr, &info->baseInstanceHandle, {}};
  base->handles.setSize(numLightmaps);
  for (U32 i = 0; i < numLightmaps; i++)
    base->handles[i] = nullptr;
  info->instances.push_back(base);
  for (U32 i = 0; i < numLightmaps && i < interior->lightMaps.size(); i++) {
    base->handles[i] = registerLightmap(interior, 0, i, interior->lightMaps[i]);
    interior->lightMaps[i] = nullptr;
  }
  // The textures own the bitmaps now.
  interior->lightMaps.clear();
}

// Instance entries still registered go with the interior (the system removes every instance
// first; this keeps a late caller from leaking their textures); their owners' variables are left
// alone, as they may still index other detail levels.
void InteriorLMManager::removeInterior(U32 handle) {
  InteriorLMInfo* info = mInteriors[handle];
  for (InstanceLMInfo* entry : info->instances)
    releaseEntry(entry);
  *info->handlePtr = kNoHandle;
  delete info;
  const U32 last = mInteriors.size() - 1;
  if (handle != last) {
    mInteriors[handle] = mInteriors[last];
    *mInteriors[handle]->handlePtr = handle;
  }
  mInteriors.decrement();
}

void InteriorLMManager::addInstance(U32 interiorHandle, U32& instanceHandle,
                                    InteriorInstance* instance) {
  InteriorLMInfo* info = mInteriors[interiorHandle];
  instanceHandle = info->instances.size();
  InstanceLMInfo* entry = new InstanceLMInfo{instance, &instanceHandle, {}};
  entry->handles.setSize(info->numLightmaps);
  for (U32 i = 0; i < info->numLightmaps; i++)
    entry->handles[i] = nullptr;
  info->instances.push_back(entry);
}

void InteriorLMManager::removeInstance(U32 interiorHandle, U32 instanceHandle) {
  Vector<InstanceLMInfo*>& list = mInteriors[interiorHandle]->instances;
  if (list.size() == 1)
    *list[instanceHandle]->handlePtr = kNoHandle;
  releaseEntry(list[instanceHandle]);
  const U32 last = list.size() - 1;
  if (instanceHandle != last) {
    list[instanceHandle] = list[last];
    *list[instanceHandle]->handlePtr = instanceHandle;
  }
  list.decrement();
}

// ---- Lookups -----------------------------------------------------------------------------------

TextureHandle* InteriorLMManager::getHandle(U32 interiorHandle, U32 instanceHandle,
                                            U32 index) const {
  const InteriorLMInfo* info = mInteriors[interiorHandle];
  TextureHandle* own = info->instances[instanceHandle]->handles[index];
  return own ? own : info->instances[0]->handles[index];
}

GBitmap* InteriorLMManager::getBitmap(U32 interiorHandle, U32 instanceHandle, U32 index) const {
  const TextureHandle* h = getHandle(interiorHandle, instanceHandle, index);
  return h ? h->getBitmap() : nullptr;
}

Vector<TextureHandle*>& InteriorLMManager::getHandles(U32 interiorHandle, U32 instanceHandle) {
  return mInteriors[interiorHandle]->instances[instanceHandle]->handles;
}

U32 InteriorLMManager::getNumLightmaps(U32 interiorHandle) const {
  return mInteriors[interiorHandle]->numLightmaps;
}

void InteriorLMManager::deleteLightmap(U32 interiorHandle, U32 instanceHandle, U32 index) {
  TextureHandle*& slot = getHandles(interiorHandle, instanceHandle)[index];
  delete slot;
  slot = nullptr;
}

void InteriorLMManager::clearLightmaps(U32 interiorHandle, U32 instanceHandle) {
  const U32 n = mInteriors[interiorHandle]->numLightmaps;
  for (U32 i = 0; i < n; i++)
    deleteLightmap(interiorHandle, instanceHandle, i);
}

void InteriorLMManager::duplicateBaseLightmap(U32 interiorHandle, U32 instanceHandle,
                                              U32 index) {
  InteriorLMInfo* info = mInteriors[interiorHandle];
  TextureHandle*& slot = info->instances[instanceHandle]->handles[index];
  if (slot && slot->getBitmap())
    return;
  const TextureHandle* base = info->instances[0]->handles[index];
  if (!base || !base->getBitmap())
    return;  // nothing to copy: the base bitmap was freed and not reread
  GBitmap* copy = new GBitmap(*base->getBitmap());
  delete slot;
  slot = registerLightmap(info->interior, instanceHandle, index, copy);
}

void InteriorLMManager::useBaseTextures(U32 interiorHandle, U32 instanceHandle) {
  loadBaseLightmaps(interiorHandle, instanceHandle);
  InteriorLMInfo* info = mInteriors[interiorHandle];
  Vector<TextureHandle*>& own = info->instances[instanceHandle]->handles;
  const Vector<TextureHandle*>& base = info->instances[0]->handles;
  for (U32 i = 0; i < info->numLightmaps; i++) {
    delete own[i];
    own[i] = base[i] ? new TextureHandle(*base[i]) : nullptr;
  }
}

// ---- Rereading the base set --------------------------------------------------------------------

bool InteriorLMManager::loadBaseLightmaps(U32 interiorHandle, U32 instanceHandle) {
  InteriorLMInfo* info = mInteriors[interiorHandle];
  if (instanceHandle == 0 || info->numLightmaps == 0)
    return false;
  // Every base map must have its bitmap, not only the first: a kept first light map would
  // otherwise hide the freed ones from the relight that copies them.
  bool complete = true;
  for (const TextureHandle* h : info->instances[0]->handles)
    complete = complete && h && h->getBitmap();
  if (complete)
    return true;
  InteriorInstance* instance = info->instances[instanceHandle]->instance;
  InteriorResource* resource = smInstanceAccess ? smInstanceAccess->resourceOf(instance) : nullptr;
  if (!resource)
    return false;
  Vector<GBitmap*>* levels = nullptr;
  U32 levelCount = 0;
  if (!smInstanceAccess->readLightmaps(instance, &levels, &levelCount))
    return false;

  for (U32 d = 0; d < levelCount && d < resource->getNumDetailLevels(); d++) {
    const Interior* level = resource->getDetailLevel(d);
    if (level->lmHandle == kNoHandle || level->lmHandle >= mInteriors.size())
      continue;  // a level never prepared has no base set to fill
    InteriorLMInfo* target = mInteriors[level->lmHandle];
    Vector<TextureHandle*>& base = target->instances[0]->handles;
    for (U32 i = 0; i < levels[d].size() && i < base.size(); i++) {
      GBitmap* bitmap = levels[d][i];
      levels[d][i] = nullptr;
      if (!bitmap)
        continue;
      if (base[i] && base[i]->getObject()) {
        // A map that kept its bitmap keeps it (the animated lights may be merging into it).
        TextureObject* object = base[i]->getObject();
        if (object->bitmap)
          delete bitmap;
        else
          object->bitmap = bitmap;
      } else {
        delete base[i];
        base[i] = registerLightmap(target->interior, 0, i, bitmap);
      }
    }
  }
  freeLevelLightmaps(levels, levelCount);
  return true;
}

bool interiorReadLightmaps(const char* fileName, Vector<GBitmap*>** levels, U32* levelCount) {
  *levels = nullptr;
  *levelCount = 0;
  Stream* stream = ResourceManager ? ResourceManager->openStream(fileName, true) : nullptr;
  if (!stream) {
    Con::errorf("Unable to load interior: %s", fileName);
    return false;
  }
  InteriorResource* fresh = new InteriorResource;
  const bool ok = fresh->read(*stream);
  ResourceManager->closeStream(stream);
  if (!ok) {
    delete fresh;
    return false;
  }
  const U32 n = fresh->getNumDetailLevels();
  Vector<GBitmap*>* out = new Vector<GBitmap*>[n ? n : 1];
  for (U32 d = 0; d < n; d++) {
    // Taken over: the temporary interior forgets them so that they survive its deletion.
    Vector<GBitmap*>& maps = fresh->getDetailLevel(d)->lightMaps;
    out[d] = maps;
    maps.clear();
  }
  delete fresh;
  *levels = out;
  *levelCount = n;
  return true;
}

void freeLevelLightmaps(Vector<GBitmap*>* levels, U32 levelCount) {
  for (U32 d = 0; d < levelCount; d++)
    for (GBitmap* b : levels[d])
      delete b;
  delete[] levels;
}

// ---- Bitmaps and GL textures -------------------------------------------------------------------

void InteriorLMManager::destroyBitmaps() {
  for (S32 h = S32(mInteriors.size()) - 1; h >= 0; h--) {
    InteriorLMInfo* info = mInteriors[U32(h)];
    const Vector<bool>& keep = info->interior->lightMapKeep;
    for (S32 k = S32(info->instances.size()) - 1; k >= 0; k--) {
      Vector<TextureHandle*>& slots = info->instances[U32(k)]->handles;
      for (S32 i = S32(slots.size()) - 1; i >= 0; i--) {
        TextureObject* object = slots[U32(i)] ? slots[U32(i)]->getObject() : nullptr;
        if (!object || !object->bitmap || (U32(i) < keep.size() && keep[U32(i)]))
          continue;
        delete object->bitmap;
        object->bitmap = nullptr;
      }
    }
  }
}

void InteriorLMManager::destroyTextures() {
  for (S32 h = S32(mInteriors.size()) - 1; h >= 0; h--) {
    InteriorLMInfo* info = mInteriors[U32(h)];
    for (S32 k = S32(info->instances.size()) - 1; k >= 0; k--)
      clearLightmaps(U32(h), U32(k));
  }
}

void InteriorLMManager::purgeGLTextures() {
  Vector<GLuint> names;
  names.reserve(4096);
  for (InteriorLMInfo* info : mInteriors)
    for (InstanceLMInfo* entry : info->instances)
      for (TextureHandle* h : entry->handles) {
        TextureObject* object = h ? h->getObject() : nullptr;
        // A texture shared by several slots is collected once: its name is 0 after the first.
        if (!object || !object->glName)
          continue;
        names.push_back(object->glName);
        object->glName = 0;
      }
  if (names.size())
    wiiglDeleteTextures(GLsizei(names.size()), names.address());
}

void InteriorLMManager::downloadGLTextures(U32 interiorHandle) {
  InteriorLMInfo* info = mInteriors[interiorHandle];
  // needed[i]: some instance draws light map i from the base set.
  Vector<bool> needed;
  needed.setSize(info->numLightmaps);
  for (U32 i = 0; i < needed.size(); i++)
    needed[i] = false;
  for (S32 k = S32(info->instances.size()) - 1; k >= 0; k--) {
    Vector<TextureHandle*>& slots = info->instances[U32(k)]->handles;
    for (S32 i = S32(slots.size()) - 1; i >= 0; i--) {
      TextureObject* object = slots[U32(i)] ? slots[U32(i)]->getObject() : nullptr;
      if (k > 0 && (!object || !object->bitmap)) {
        needed[U32(i)] = true;
        continue;
      }
      if (k == 0 && !needed[U32(i)])
        continue;
      if (object && object->bitmap && !object->glName)
        TextureManager::createGLName(object->bitmap, object->clamp, 0, object->kind, object);
    }
  }
}

void InteriorLMManager::downloadGLTextures() {
  for (S32 h = S32(mInteriors.size()) - 1; h >= 0; h--)
    downloadGLTextures(U32(h));
}

U32 InteriorLMManager::getLightMapMemoryUsage() const {
  U32 total = 0;
  for (const InteriorLMInfo* info : mInteriors)
    for (const InstanceLMInfo* entry : info->instances)
      for (const TextureHandle* h : entry->handles) {
        const TextureObject* object = h ? h->getObject() : nullptr;
        if (object)
          total += object->textureWidth * object->textureHeight * 3;
      }
  return total;
}
