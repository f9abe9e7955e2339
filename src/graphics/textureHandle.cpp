// Counted texture handles (textureHandle.h).
#include "graphics/textureHandle.h"

#include "graphics/textureManager.h"
#include "graphics/textureManager_local.h"
#include "graphics/wiigl.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

TextureHandle::TextureHandle(const char* name, TextureHandleType kind, bool clamp,
                             U32 formatOverride)
    : object(TextureManager::loadTexture(name, kind, clamp, false, formatOverride)) {
  // The handle adds its own count to whatever record the manager returned; a null result leaves an
  // empty handle, which lock() skips.
  lock();
}

TextureHandle::TextureHandle(const char* name, GBitmap* bitmap, TextureHandleType kind,
                             bool clamp)
    : object(TextureManager::registerTexture(name, bitmap, kind, clamp, 0)) {
  lock();
}

TextureHandle::TextureHandle(const char* name, const GBitmap* bitmap, bool clamp)
    : object(TextureManager::registerTexture(name, bitmap, clamp, 0)) {
  lock();
}

TextureHandle::TextureHandle(TextureObject* obj) : object(obj) { lock(); }

TextureHandle::TextureHandle(const TextureHandle& other) : object(other.object) { lock(); }

TextureHandle& TextureHandle::operator=(const TextureHandle& other) {
  take(other.object);
  return *this;
}

// Suppose other is already the current object, not held, with a count of 1: the count goes 1, 2,
// 1. Releasing first would reach 0 and free the record about to be stored. A null other just
// releases.
void TextureHandle::take(TextureObject* other) {
  if (other)
    other->refCount++;
  unlock();
  object = other;
}

// A null result also replaces the current object, so a handle that had a texture ends up empty and
// the call returns false.
bool TextureHandle::set(const char* name, TextureHandleType kind, bool clamp) {
  TextureObject* found = TextureManager::loadTexture(name, kind, clamp, false, 0);
  // The same record is already counted for this handle, so its count must not change.
  if (found != object)
    take(found);
  return object != nullptr;
}

bool TextureHandle::set(const char* name, const GBitmap* bitmap, bool clamp) {
  TextureObject* found = TextureManager::registerTexture(name, bitmap, clamp, 0);
  if (found != object)
    take(found);
  return object != nullptr;
}

void TextureHandle::lock() {
  if (object)
    object->refCount++;
}

void TextureHandle::unlock() {
  // With the manager inactive the record is not even read, and the pointer stays set.
  if (!TextureManager::smTextureManagerActive || !object)
    return;
  TextureObject* obj = object;
  // Cleared before the count drops, so a repeated unlock() finds null and cannot release twice.
  object = nullptr;
  obj->refCount--;
  // A held record may rest at 0 without being freed; -1 means more releases than locks.
  if (obj->held) {
    if (obj->refCount < 0)
      PlatformAssert::processAssert(
          PlatformAssert::FatalISV, "gTexManager", __LINE__,
          avar("Texture holding out of balance: %d (0x%x)", obj->refCount, U32(obj->refCount)));
    return;
  }
  if (obj->refCount == 0)
    TextureManager::freeTexture(obj);
}

void TextureHandle::refresh() { TextureManager::refresh(object); }

void TextureHandle::refresh(GBitmap* bitmap) { TextureManager::refresh(object, bitmap); }

void TextureHandle::setFilterNearest() {
  if (!object)
    return;
  // Recorded even when there is no device texture to update yet.
  object->filterNearest = true;
  if (object->glName) {
    wiiglBindTexture(GL_TEXTURE_2D, object->glName);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
}

void TextureHandle::setClamp(bool clamp) {
  if (!object)
    return;
  object->clamp = clamp;
  // Either name may be 0, and is then skipped.
  const U32 names[2] = {object->glName, object->lowDetailGLName};
  for (U32 name : names) {
    if (!name)
      continue;
    wiiglBindTexture(GL_TEXTURE_2D, name);
    texmgr::setWrap(clamp);
  }
}

U32 TextureHandle::getGLName() const {
  if (!object)
    return 0;
  // Without a low-detail texture the main one is used.
  if (TextureManager::smUseSmallTextures && object->lowDetailGLName)
    return object->lowDetailGLName;
  return object->glName;
}
