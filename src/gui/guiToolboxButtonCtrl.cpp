// The toolbox button: three pictures and their drawing.
#include "gui/guiToolboxButtonCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "gui/guiBitmapButtonCtrl.h"
#include "gui/guiTextCtrl.h"

// Draws a tool button from up to three pictures and lets fields and script change them. The three
// setters share setPicture, which stores the name and loads the texture at once only while the
// button is awake. onWake sends the stored names through the same setters, and onSleep drops the
// textures but keeps the names for the next wake. onRender then lays a lowered or hover backdrop
// under the normal picture or the text.
IMPLEMENT_CONOBJECT(GuiToolboxButtonCtrl);

GuiToolboxButtonCtrl::GuiToolboxButtonCtrl() {
  mNormalBitmapName = StringTable->insert("");
  mLoweredBitmapName = StringTable->insert("sceneeditor/client/images/buttondown");
  mHoverBitmapName = StringTable->insert("sceneeditor/client/images/buttonup");
  mBounds.extent.set(48, 48);
  mMinExtent.set(16, 16);
  mButtonType = ButtonTypeRadio;
  mTipHoverTime = 100;
}

GuiToolboxButtonCtrl::~GuiToolboxButtonCtrl() = default;

void GuiToolboxButtonCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiToolboxButtonCtrl C;
  addField("normalBitmap", TypeFilename, Offset(mNormalBitmapName, C));
  addField("loweredBitmap", TypeFilename, Offset(mLoweredBitmapName, C));
  addField("hoverBitmap", TypeFilename, Offset(mHoverBitmapName, C));
}

void GuiToolboxButtonCtrl::setPicture(StringTableEntry& name, TextureHandle& texture,
                                      const char* newName) {
  // The name is stored even while asleep, so a picture set then is loaded by the next onWake. A
  // null name counts as empty.
  name = StringTable->insert(newName ? newName : "");
  if (!mAwake)
    return;
  guiLoadButtonTexture(texture, name);
  setUpdate();
}

void GuiToolboxButtonCtrl::setNormalBitmap(const char* name) {
  setPicture(mNormalBitmapName, mTextureNormal, name);
}
void GuiToolboxButtonCtrl::setLoweredBitmap(const char* name) {
  setPicture(mLoweredBitmapName, mTextureLowered, name);
}
void GuiToolboxButtonCtrl::setHoverBitmap(const char* name) {
  setPicture(mHoverBitmapName, mTextureHover, name);
}

bool GuiToolboxButtonCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  setNormalBitmap(mNormalBitmapName);
  setLoweredBitmap(mLoweredBitmapName);
  setHoverBitmap(mHoverBitmapName);
  return true;
}

void GuiToolboxButtonCtrl::onSleep() {
  mTextureNormal = mTextureLowered = mTextureHover = TextureHandle();
  Parent::onSleep();
}

void GuiToolboxButtonCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  // The picture's size is taken only when both sides are zero and the normal texture is loaded, so
  // a width or height already given is kept.
  if (mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureNormal.isValid())
    mBounds.extent.set(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
}

void GuiToolboxButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!mActive)
    return;
  const RectI box(offset, mBounds.extent);
  dglClearBitmapModulation();
  // Pressed or on wins over hovering, so at most one backdrop is drawn, stretched to the button.
  if (mDepressed || mStateOn) {
    if (TextureObject* t = mTextureLowered.getObject())
      dglDrawBitmapStretch(t, box, GFlip_None, 0.0f);
  } else if (mMouseOver) {
    if (TextureObject* t = mTextureHover.getObject())
      dglDrawBitmapStretch(t, box, GFlip_None, 0.0f);
  }
  if (TextureObject* t = mTextureNormal.getObject()) {
    dglClearBitmapModulation();
    const Point2I size(S32(mTextureNormal.getWidth()), S32(mTextureNormal.getHeight()));
    // Each half is an integer division: a 33-pixel picture in a 48-pixel button starts at 24 - 16
    // = 8, and a 64-pixel one at 24 - 32 = -8, beyond the button's left or top edge.
    dglDrawBitmap(t, offset + Point2I(mBounds.extent.x / 2, mBounds.extent.y / 2) -
                         Point2I(size.x / 2, size.y / 2));
  } else {
    guiRenderButtonText(this, offset);
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiToolboxButtonCtrl, setNormalBitmap, void, 3, 3, "") {
  object->setNormalBitmap(argv[2]);
}
ConsoleMethod(GuiToolboxButtonCtrl, setLoweredBitmap, void, 3, 3, "") {
  object->setLoweredBitmap(argv[2]);
}
ConsoleMethod(GuiToolboxButtonCtrl, setHoverBitmap, void, 3, 3, "") {
  object->setHoverBitmap(argv[2]);
}
