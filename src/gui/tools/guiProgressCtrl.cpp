// The progress bar: the value, the bound variable and drawing.
#include "gui/tools/guiProgressCtrl.h"

#include "console/console.h"
#include "graphics/dgl.h"
#include "platform/platform.h"

// Holds one progress number with two sources, setScriptValue() and the bound variable read in
// onPreRender(). Both pass through clampProgress(), so the width drawn in onRender() stays within
// the control. A redraw is requested by whichever source stores a value.
IMPLEMENT_CONOBJECT(GuiProgressCtrl);

GuiProgressCtrl::GuiProgressCtrl() = default;
GuiProgressCtrl::~GuiProgressCtrl() = default;

F32 GuiProgressCtrl::clampProgress(const char* text) {
  if (!text)
    return 0.0f;
  const F32 v = dAtof(text);
  if (v > 1.0f)
    return 1.0f;
  // NaN compares false everywhere: "v > 0" keeps it out of the bar.
  return v > 0.0f ? v : 0.0f;
}

void GuiProgressCtrl::setScriptValue(const char* value) {
  mProgress = clampProgress(value);
  setUpdate();
}

const char* GuiProgressCtrl::getScriptValue() {
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%g", mProgress);
  return ret;
}

void GuiProgressCtrl::onPreRender() {
  const char* value = getVariable();
  if (!value)
    return;
  const F32 v = clampProgress(value);
  // An unchanged variable costs no redraw; NaN never reaches mProgress, so this comparison
  // settles.
  if (v != mProgress) {
    mProgress = v;
    setUpdate();
  }
}

void GuiProgressCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // Truncated to whole pixels: 0.25 of 50 gives 12. The border and then the parent's text go over
  // the fill.
  const S32 width = barWidth();
  if (width > 0)
    dglDrawRectFill(RectI(offset.x, offset.y, width, mBounds.extent.y), mProfile->mFillColor);
  if (mProfile->mBorder)
    dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
  Parent::onRender(offset, updateRect);
}
