// Dynamic textures: capture rectangles, the texture's life through device losses and the
// screen and end-of-frame passes.
#include "graphics/dynamicTexture.h"

#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "platform/platformVideo.h"

namespace DynamicTextureHooks {
const Table* gTable = nullptr;
}  // namespace DynamicTextureHooks

Vector<DynamicTexture*> DynamicTexture::smRegisteredGuiUpdaters;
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

// 2D drawing limited to a screen rectangle (top-down): the viewport is the rectangle and one
// unit is one pixel, with y growing downwards from the frame's top.

}  // namespace

DynamicTexture::DynamicTexture(GuiControl* control) : DynamicTexture() {
  if (control) registerForGuiUpdates(control);
}

DynamicTexture::DynamicTexture() {
  mCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
}

DynamicTexture::DynamicTexture(const RectI& rect) : DynamicTexture() { setUpdateRect(rect); }

DynamicTexture::~DynamicTexture() {
  // Lists hold plain pointers: leaving one behind would make the next pass use a dead object.
  unregisterForScreenUpdates();
  unregisterForGuiUpdates();
  while (removeFrom(smUpdateAtEndOfFrame, this)) {
  }
  TextureManager::unregisterEventCallback(mCallbackKey);
  delete mTexture;
  delete mCompanion;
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
  mScreenRect = rect;
  if (mCompanion) mCompanion->setUpdateRect(rect);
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

void DynamicTexture::setEnableRTT(bool on) {
  mRttEnabled = on;
  if (on && !mCompanion) {
    mCompanion = new DynamicTexture();
    if (mHasUpdateRect) mCompanion->setUpdateRect(mScreenRect);
  }
}

void DynamicTexture::storePixels() {
  if (mCompanion && mCompanion->mHasUpdateRect) mCompanion->update();
}

void DynamicTexture::restorePixels() {
  if (!mCompanion || !mCompanion->mTexture || !mCompanion->mHasUpdateRect) return;
  // The copy keeps the frame's rows top-down, so texel row 0 goes back to the rectangle's top
  // row without a flip; with white modulation the saved pixels come back as they were.
  dglClearBitmapModulation();
  dglDrawBitmapStretch(*mCompanion->mTexture, mCompanion->mScreenRect, GFlip_None, 0.0f);
}

void DynamicTexture::rememberControl(GuiControl* control) {
  SimObject* object = control ? DynamicTextureHooks::object(control) : nullptr;
  mControl = object ? control : nullptr;
  mControlObject = object;
}

void DynamicTexture::renderGuiControl(GuiControl* control, bool rtt) {
  if (!control) control = getControl();
  RectI bounds;
  if (!control || !DynamicTextureHooks::bounds(control, &bounds)) return;
  rememberControl(control);
  setUpdateRect(bounds);
  if (rtt) {
    setEnableRTT(true);
    storePixels();
  }
  dglSetClipRect(bounds);
  DynamicTextureHooks::render(control, bounds.point, bounds);
  update();
  if (rtt) {
    dglSetClipRect(bounds);
    restorePixels();
  }
}

void DynamicTexture::registerForGuiUpdates(GuiControl* control) {
  if (!control) return;
  removeFrom(smRegisteredGuiUpdaters, this);
  smRegisteredGuiUpdaters.push_back(this);
  rememberControl(control);
}

bool DynamicTexture::unregisterForGuiUpdates() { return removeFrom(smRegisteredGuiUpdaters, this); }

void DynamicTexture::updateGuiTextures() {
  for (U32 i = 0; i < smRegisteredGuiUpdaters.size(); ++i)
    smRegisteredGuiUpdaters[i]->renderGuiControl(smRegisteredGuiUpdaters[i]->getControl(), false);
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
