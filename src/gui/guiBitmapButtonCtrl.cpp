// The bitmap buttons: per-state pictures found by suffix, and their drawing.
#include "gui/guiBitmapButtonCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiBitmapButtonCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonTextCtrl);

namespace {

// Loads base + suffix into `out`; false (and nothing loaded) when there is no such picture.
bool loadSuffixed(TextureHandle& out, const char* base, const char* suffix) {
  char name[GuiBitmapButtonCtrl::kMaxNameBytes];
  dSprintf(name, sizeof(name), "%s%s", base, suffix);
  return guiLoadButtonTexture(out, name);
}

}  // namespace

bool guiLoadButtonTexture(TextureHandle& out, const char* name) {
  out = TextureHandle();
  if (name && name[0])
    out.set(name, 0, true);
  return out.isValid();
}

GuiBitmapButtonCtrl::GuiBitmapButtonCtrl() {
  mBitmapName = StringTable->insert("");
  mBounds.extent.set(140, 30);
}

GuiBitmapButtonCtrl::~GuiBitmapButtonCtrl() = default;

void GuiBitmapButtonCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapButtonCtrl));
}

void GuiBitmapButtonCtrl::setBitmap(const char* name) {
  mBitmapName = StringTable->insert(name ? name : "");
  if (!mAwake)
    return;
  mTextureNormal = mTextureHilight = mTextureDepressed = mTextureInactive = TextureHandle();
  if (mBitmapName[0]) {
    // The longest suffix is 2 bytes; a base that cannot take it loads nothing.
    if (strlen(mBitmapName) + 3 > kMaxNameBytes) {
      Con::warnf("GuiBitmapButtonCtrl::setBitmap: name too long: %.64s...", mBitmapName);
    } else {
      if (!loadSuffixed(mTextureNormal, mBitmapName, ""))
        loadSuffixed(mTextureNormal, mBitmapName, "_n");
      if (!loadSuffixed(mTextureHilight, mBitmapName, "_h"))
        mTextureHilight = mTextureNormal;
      if (!loadSuffixed(mTextureDepressed, mBitmapName, "_d"))
        mTextureDepressed = mTextureHilight;
      if (!loadSuffixed(mTextureInactive, mBitmapName, "_i"))
        mTextureInactive = mTextureNormal;
    }
  }
  setUpdate();
}

bool GuiBitmapButtonCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  if (!mTextureNormal.isValid())
    setBitmap(mBitmapName);
  return true;
}

void GuiBitmapButtonCtrl::onSleep() {
  if (Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false))
    mTextureNormal = mTextureHilight = mTextureDepressed = mTextureInactive = TextureHandle();
  Parent::onSleep();
}

void GuiBitmapButtonCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  if (mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureNormal.isValid())
    mBounds.extent.set(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
}

GuiBitmapButtonCtrl::State GuiBitmapButtonCtrl::currentState() const {
  if (!mActive)
    return Inactive;
  if (mDepressed || mStateOn)
    return Depressed;
  return mMouseOver ? Highlight : Normal;
}

TextureObject* GuiBitmapButtonCtrl::stateTexture(State state) const {
  const TextureHandle* own[4] = {&mTextureNormal, &mTextureHilight, &mTextureDepressed,
                                 &mTextureInactive};
  if (TextureObject* t = own[state]->getObject())
    return t;
  // Highlight and inactive fall back to the normal picture.
  return state == Highlight || state == Inactive ? mTextureNormal.getObject() : nullptr;
}

bool GuiBitmapButtonCtrl::renderPicture(Point2I offset) {
  TextureObject* texture = stateTexture(currentState());
  if (!texture)
    return false;
  dglClearBitmapModulation();
  dglDrawBitmapStretch(texture, RectI(offset, mBounds.extent), GFlip_None, 0.0f);
  return true;
}

void GuiBitmapButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!renderPicture(offset)) {
    Parent::onRender(offset, updateRect);
    return;
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapButtonCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }

// ---- With text -----------------------------------------------------------------------------------

GuiBitmapButtonTextCtrl::~GuiBitmapButtonTextCtrl() = default;

void GuiBitmapButtonTextCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (stateTexture(currentState()) == nullptr) {
    Parent::onRender(offset, updateRect);
    return;
  }
  renderPicture(offset);
  guiRenderButtonText(this, offset);
  renderChildControls(offset, updateRect);
}

void guiRenderButtonText(GuiButtonBaseCtrl* button, Point2I offset) {
  GuiControlProfile* profile = button->getControlProfile();
  Point2I textPos = offset + profile->mTextOffset;
  if (button->isPressed())
    textPos += Point2I(1, 1);
  guiSetModulation(profile->mFontColors[0]);
  button->renderJustifiedText(textPos, button->getExtent(), button->getText());
}
