// The bitmap control: loading the state images, the state byte, stretched and tiled drawing, the
// pointer, key and accelerator paths to a click, and the script methods.
#include "gui/guiBitmapCtrl.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "gui/guiButtonBaseCtrl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiBitmapCtrl);

namespace {

const TextureHandleType kGuiTextureKind = 0;

bool isClickKey(const GuiEvent& event) { return GuiButtonBaseCtrl::isClickKey(event); }
void playSound(AudioProfile* sound) { GuiControl::playProfileSound(sound); }

// Brings a coordinate into 0 .. 255 as adding 256 while negative and then taking the remainder
// does, without the loop.
S32 wrap256(S32 v) { return S32(((v % 256) + 256) % 256); }

}  // namespace

GuiBitmapCtrl::GuiBitmapCtrl() { mBitmapName = StringTable->insert(""); }

GuiBitmapCtrl::~GuiBitmapCtrl() = default;

bool GuiBitmapCtrl::setBitmapField(void* obj, const char* data) {
  static_cast<GuiBitmapCtrl*>(obj)->setBitmap(data, false);
  return false;  // setBitmap stored the name
}

void GuiBitmapCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiBitmapCtrl C;
  addGroup("Misc");
  addProtectedField("bitmap", TypeFilename, Offset(mBitmapName, C), &setBitmapField,
                    &defaultProtectedGetFn);
  addField("wrap", TypeBool, Offset(mWrap, C));
  endGroup("Misc");
}

// ---- Images --------------------------------------------------------------------------------------

void GuiBitmapCtrl::resizeToImage() {
  if (!mTextureNormal.isValid())
    return;
  const Point2I ext(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
  mBounds.extent = ext;
  if (GuiControl* parent = getParent())
    parentResized(parent->getExtent(), parent->getExtent());
}

void GuiBitmapCtrl::setBitmap(const char* name, bool resize) {
  mBitmapName = StringTable->insert(name ? name : "");
  if (!mBitmapName[0]) {
    mTextureNormal = TextureHandle();
  } else if (TextureManager::isValidTextureExtension(mBitmapName)) {
    mTextureNormal.set(mBitmapName, kGuiTextureKind, true);
    mCurrent = &mTextureNormal;
  } else if (strlen(mBitmapName) + 2 >= kMaxNameBytes) {
    Con::warnf("GuiBitmapCtrl::setBitmap: name too long: %.64s...", mBitmapName);
    setUpdate();
    return;
  } else {
    char buffer[kMaxNameBytes];
    if (!mTextureNormal.isValid()) {
      dSprintf(buffer, sizeof(buffer), "%s_n", mBitmapName);
      mTextureNormal.set(buffer, kGuiTextureKind, true);
    }
    mCurrent = &mTextureNormal;
    dSprintf(buffer, sizeof(buffer), "%s_h", mBitmapName);
    mTextureHilight.set(buffer, kGuiTextureKind, true);
    mTextureOn = mTextureHilight;
    mTextureInactive = TextureHandle();
    if (mTextureHilight.isValid())
      mActive = true;
  }
  if (resize)
    resizeToImage();
  setUpdate();
}

void GuiBitmapCtrl::setBitmap(const TextureHandle& handle, bool resize) {
  mTextureNormal = handle;
  mCurrent = &mTextureNormal;
  if (resize)
    resizeToImage();
}

void GuiBitmapCtrl::releaseImages() {
  mTextureNormal = TextureHandle();
  mTextureHilight = TextureHandle();
  mTextureOn = TextureHandle();
  mTextureInactive = TextureHandle();
}

void GuiBitmapCtrl::setValue(S32 x, S32 y) {
  if (mTextureNormal.isValid()) {
    x += S32(mTextureNormal.getWidth() / 2);
    y += S32(mTextureNormal.getHeight() / 2);
  }
  mStartPoint.set(wrap256(x), wrap256(y));
}

// ---- Life cycle ----------------------------------------------------------------------------------

bool GuiBitmapCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  if (!mTextureNormal.isValid())
    setBitmap(mBitmapName, false);
  mState = StateNormal;
  mPressed = mMouseOver = mSwitchedOn = false;
  setUpdate();
  return true;
}

void GuiBitmapCtrl::onSleep() {
  if (Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false))
    releaseImages();
  Parent::onSleep();
}

void GuiBitmapCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  if (!mWrap && mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureNormal.isValid())
    mBounds.extent.set(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
}

void GuiBitmapCtrl::setUpdate() {
  if (!mActive)
    mState = StateInactive;
  else if (mMouseOver)
    mState = StateOver;
  else if (mPressed || mSwitchedOn)
    mState = StateOn;
  else
    mState = StateNormal;
  Parent::setUpdate();
}

// ---- Drawing -------------------------------------------------------------------------------------

TextureObject* GuiBitmapCtrl::currentTexture() const {
  const TextureHandle* own[4] = {&mTextureNormal, &mTextureHilight, &mTextureOn,
                                 &mTextureInactive};
  if (mState < 4 && own[mState]->isValid())
    return own[mState]->getObject();
  return mCurrent ? mCurrent->getObject() : nullptr;
}

void GuiBitmapCtrl::tileCounts(const Point2I& extent, U32 w, U32 h, S32* columns, S32* rows) {
  *columns = *rows = 0;
  if (w == 0 || h == 0)
    return;
  const F32 cols = F32(extent.x) / F32(w) + 1.0f;
  const F32 rws = F32(extent.y) / F32(h) + 1.0f;
  *columns = cols > 0.0f ? S32(ceilf(cols)) : 0;
  *rows = rws > 0.0f ? S32(ceilf(rws)) : 0;
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (TextureObject* texture = currentTexture()) {
    dglClearBitmapModulation();
    if (!mWrap) {
      dglDrawBitmapStretch(texture, RectI(offset, mBounds.extent), GFlip_None, 0.0f);
    } else {
      const U32 w = texture->bitmapWidth, h = texture->bitmapHeight;
      S32 columns, rows;
      tileCounts(mBounds.extent, w, h, &columns, &rows);
      if (columns > 0 && rows > 0) {
        const Point2I shift(S32(mStartPoint.x % S32(w)), S32(mStartPoint.y % S32(h)));
        const RectI src(0, 0, S32(w), S32(h));
        for (S32 j = 0; j < rows; j++)
          for (S32 i = 0; i < columns; i++)
            dglDrawBitmapStretchSR(texture,
                                   RectI(offset.x + i * S32(w) - shift.x,
                                         offset.y + j * S32(h) - shift.y, S32(w), S32(h)),
                                   src);
      }
    }
  }
  if (mProfile->mBorder != 0)
    dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
  renderChildControls(offset, updateRect);
}

// ---- Pointer, keys, accelerator ------------------------------------------------------------------

void GuiBitmapCtrl::onMouseDown(const GuiEvent&) {
  if (!mActive)
    return;
  const bool easing = isEasing();
  if (mCanHit && easing)
    return;
  if (mProfile->mCanKeyFocus)
    setFirstResponder();
  if (!easing)
    playSound(mProfile->mSoundButtonDown);
  mouseLock();
  mPressed = true;
  setUpdate();
}

void GuiBitmapCtrl::onMouseEnter(const GuiEvent& event) {
  if (isMouseLocked()) {
    mPressed = true;
    mMouseOver = true;
  } else {
    if (mActive && !isEasing())
      playSound(mProfile->mSoundButtonOver);
    mMouseOver = true;
  }
  Parent::onMouseEnter(event);
  setUpdate();
}

void GuiBitmapCtrl::onMouseLeave(const GuiEvent& event) {
  if (isMouseLocked())
    mPressed = false;
  mMouseOver = false;
  Parent::onMouseLeave(event);
  setUpdate();
}

void GuiBitmapCtrl::onMouseUp(const GuiEvent&) {
  if (!mActive)
    return;
  mouseUnlock();
  SimObjectPtr<GuiBitmapCtrl> self(this);
  if (mPressed)
    onAction();
  if (self.isNull())
    return;
  mPressed = false;
  setUpdate();
}

bool GuiBitmapCtrl::onKeyDown(const GuiEvent& event) {
  if (!mActive)
    return true;
  if (isClickKey(event)) {
    playSound(mProfile->mSoundButtonDown);
    return true;
  }
  return Parent::onKeyDown(event);
}

bool GuiBitmapCtrl::onKeyUp(const GuiEvent& event) {
  if (!mActive)
    return true;
  if (mPressed && isClickKey(event)) {
    onAction();
    return true;
  }
  return Parent::onKeyUp(event);
}

void GuiBitmapCtrl::acceleratorKeyPress(U32, const GuiEvent&) {
  if (!mActive)
    return;
  mPressed = true;
  if (mProfile->mTabable)
    setFirstResponder();
}

void GuiBitmapCtrl::acceleratorKeyRelease(U32, const GuiEvent&) {
  if (!mActive)
    return;
  SimObjectPtr<GuiBitmapCtrl> self(this);
  if (mPressed) {
    mPressed = false;
    onAction();
  }
  if (!self.isNull())
    setUpdate();
}

void GuiBitmapCtrl::onAction() {
  if (!mActive)
    return;
  mSwitchedOn = !mSwitchedOn;
  setUpdate();
  SimObjectPtr<GuiBitmapCtrl> self(this);
  if (isMethod("onClick"))
    Con::executef(this, 1, "onClick");
  if (!self.isNull())
    Parent::onAction();
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "") {
  object->setValue(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2], false); }
ConsoleMethod(GuiBitmapCtrl, getState, S32, 2, 2, "") { return object->getState(); }
ConsoleMethod(GuiBitmapCtrl, setState, void, 3, 3, "") {
  const S32 value = dAtoi(argv[2]);
  object->setState(U8(value));
  object->setStateOn(value == 2);
}
