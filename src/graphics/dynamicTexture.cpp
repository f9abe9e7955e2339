// Dynamic textures: capture rectangles, the texture's life through device losses and the
// screen and end-of-frame passes.
#include "graphics/dynamicTexture.h"

#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "platform/platformVideo.h"

Vector<DynamicTexture*> DynamicTexture::smRegisteredScreenUpdaters;
Vector<DynamicTexture*> DynamicTexture::smUpdateAtEndOfFrame;

namespace {

// Removes the first occurrence of dt; false when it was not there.
bool removeFrom(Vector<DynamicTexture*>& list, DynamicTexture* dt) {
  for (U32 i = 0; i < list.size(); ++i)
    if (list[i] == dt) {
      list.erase(i);
      return true;
    }
  return false;
}

// Kind 1 keeps its single-level bitmap; clamp, since a capture has no repeat.
const TextureHandleType kCaptureKind = 1;

}  // namespace

DynamicTexture::DynamicTexture() {
  mCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
}

DynamicTexture::DynamicTexture(const RectI& rect) : DynamicTexture() { setUpdateRect(rect); }

DynamicTexture::~DynamicTexture() {
  // Lists hold plain pointers: leaving one behind would make the next pass use a dead object.
  unregisterForScreenUpdates();
  while (removeFrom(smUpdateAtEndOfFrame, this)) {
  }
  TextureManager::unregisterEventCallback(mCallbackKey);
  delete mTexture;
}

void DynamicTexture::createTexture(S32 width, S32 height) {
  delete mTexture;
  mTexture = new TextureHandle(nullptr, new GBitmap(U32(width), U32(height), false, GBitmap::RGBA),
                               kCaptureKind, true);
  mTextureWidth = width;
  mTextureHeight = height;
}

void DynamicTexture::setUpdateRect(const RectI& rect) {
  if (rect.extent.x <= 0 || rect.extent.y <= 0) return;
  mHasUpdateRect = true;
  const S32 windowHeight = Platform::getWindowSize().y;
  RectI stored(rect.point.x, windowHeight - rect.point.y - rect.extent.y, rect.extent.x,
               rect.extent.y);
  if (!mTexture) {
    createTexture(rect.extent.x, rect.extent.y);
  } else if (rect.extent.x != mTextureWidth || rect.extent.y != mTextureHeight) {
    // A copy is laid out for its own width: a smaller capture inside a texture sampled at the
    // old width would be scrambled, so the texture always has the capture's exact size.
    createTexture(rect.extent.x, rect.extent.y);
  }
  mUpdateRect = stored;
}

void DynamicTexture::update() {
  if (!mHasUpdateRect || !mTexture || !mTexture->isValid()) return;
  // The device has one colour buffer, the frame being drawn: the capture reads it.
  wiiglBindTexture(GL_TEXTURE_2D, mTexture->getGLName());
  wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mUpdateRect.point.x, mUpdateRect.point.y,
                         mUpdateRect.extent.x, mUpdateRect.extent.y);
}

TextureHandle DynamicTexture::getTextureHandle() const {
  return mTexture ? *mTexture : TextureHandle();
}

void DynamicTexture::registerForScreenUpdates() {
  removeFrom(smRegisteredScreenUpdaters, this);
  smRegisteredScreenUpdaters.push_back(this);
}

bool DynamicTexture::unregisterForScreenUpdates() {
  return removeFrom(smRegisteredScreenUpdaters, this);
}

void DynamicTexture::updateAtEndOfFrame() { smUpdateAtEndOfFrame.push_back(this); }

void DynamicTexture::updateScreenTextures() {
  for (U32 i = 0; i < smRegisteredScreenUpdaters.size(); ++i)
    smRegisteredScreenUpdaters[i]->update();
}

void DynamicTexture::updateEndOfFrameTextures() {
  for (U32 i = 0; i < smUpdateAtEndOfFrame.size(); ++i) smUpdateAtEndOfFrame[i]->update();
  smUpdateAtEndOfFrame.clear();
}

void DynamicTexture::textureEvent(U32 eventCode, void* userData) {
  DynamicTexture* dt = static_cast<DynamicTexture*>(userData);
  if (eventCode == 0) {
    delete dt->mTexture;
    dt->mTexture = nullptr;
  } else if (eventCode == 1 && dt->mTextureWidth > 0 && dt->mTextureHeight > 0) {
    // The pixels are not restored: the next capture fills them.
    dt->createTexture(dt->mTextureWidth, dt->mTextureHeight);
  }
}
