#include "gui/guiBitmapFxCtrl.h"

#include "console/consoleTypes.h"
#include "console/console.h"
#include "graphics/dgl.h"

IMPLEMENT_CONOBJECT(GuiBitmapFxCtrl);

void GuiBitmapFxCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapFxCtrl));
}

bool GuiBitmapFxCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setBitmap(mBitmapName);
  return true;
}

void GuiBitmapFxCtrl::onSleep() {
  // The texture is only held while the control can be drawn.
  mTextureHandle = TextureHandle();
  Parent::onSleep();
}

void GuiBitmapFxCtrl::setBitmap(const char* name) {
  mBitmapName = StringTable->insert(name ? name : "");
  mTextureHandle = TextureHandle();
  if (isAwake() && mBitmapName[0])
    mTextureHandle.set(mBitmapName, 0, true);
  setUpdate();
}

void GuiBitmapFxCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (mTextureHandle.isValid()) {
    dglClearBitmapModulation();
    dglDrawBitmapStretch(mTextureHandle, RectI(offset, mBounds.extent));
  }
  Parent::onRender(offset, updateRect);
}

ConsoleMethod(GuiBitmapFxCtrl, setBitmap, void, 3, 3, "(string filename)") {
  object->setBitmap(argv[2]);
}
