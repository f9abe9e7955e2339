/*
 * Draws a push button from the pressed, on and pointer-over states kept by its base class. Waking
 * measures the profile's bitmap array, and rendering relies on that result to choose between the
 * nine-part frame, a plain filled border and text alone.
 */
#include "gui/guiButtonCtrl.h"

#include "gui/guiDefaultControlRender.h"
#include "gui/guiTextCtrl.h"

IMPLEMENT_CONOBJECT(GuiButtonCtrl);

GuiButtonCtrl::GuiButtonCtrl() {
  mBounds.extent.set(140, 30);
  mButtonText = StringTable->insert("", true);
}

GuiButtonCtrl::~GuiButtonCtrl() = default;

bool GuiButtonCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mHasTheme = mProfile->constructBitmapArray() >= 36;  // four frames of nine pieces
  return true;
}

// The order of the tests ranks the states: an inactive button under the pointer still gets frame
// 3, and 4 is reached only when no other state applies.
S32 GuiButtonCtrl::frameNumber() const {
  if (!mHasTheme)
    return 0;
  if (mMouseOver)
    return 3;
  if (mDepressed || mStateOn)
    return 2;
  return mActive ? 1 : 4;
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const bool highlight = mDepressed || mStateOn;
  // Inactive is tested first here, unlike in `frameNumber`, so an inactive button keeps its own
  // text colour under the pointer.
  const ColorI& fontColor = !mActive    ? mProfile->mFontColors[2]
                            : mMouseOver ? mProfile->mFontColors[1]
                                         : mProfile->mFontColors[0];
  const RectI box(offset, mBounds.extent);
  if (mHasTheme)
    renderSizableBitmapBordersFilled(box, frameNumber(), mProfile);
  else if (mProfile->mBorder != 0)
    renderFilledBorder(box, highlight ? mProfile->mBorderColorHL : mProfile->mBorderColor,
                       highlight ? mProfile->mFillColorHL : mProfile->mFillColor);
  Point2I textPos = offset;
  if (mDepressed)
    textPos += Point2I(1, 1);
  guiSetModulation(fontColor);
  renderJustifiedText(textPos, mBounds.extent, mButtonText);
  renderChildControls(offset, updateRect);
}
