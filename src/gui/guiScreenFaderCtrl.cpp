// The screen fader: its fields, the fade on the real clock, the cover and the script methods.
#include "gui/guiScreenFaderCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiScreenFaderCtrl);

GuiScreenFaderCtrl::GuiScreenFaderCtrl() { mActive = true; }
GuiScreenFaderCtrl::~GuiScreenFaderCtrl() = default;

void GuiScreenFaderCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiScreenFaderCtrl C;
  addGroup("Misc");
  addField("fadeTime", TypeS32, Offset(mFadeTime, C));
  addField("alpha", TypeS32, Offset(mAlpha, C));
  addField("color", TypeColorI, Offset(mColor, C));
  endGroup("Misc");
}

void GuiScreenFaderCtrl::setAlpha(U32 alpha) {
  mAlpha = alpha > mColor.alpha ? S32(mColor.alpha) : S32(alpha);
}

void GuiScreenFaderCtrl::fadeIn() {
  mStartTime = Platform::getRealMilliseconds();
  mFading = true;
  mFadingOut = false;
}

void GuiScreenFaderCtrl::fadeOut() {
  mStartTime = Platform::getRealMilliseconds();
  mFading = true;
  mFadingOut = true;
}

// A plain control's wake: the fader loads no bitmap.
bool GuiScreenFaderCtrl::onWake() {
  if (!GuiControl::onWake())
    return false;
  mStartTime = Platform::getRealMilliseconds();
  mFading = false;
  return true;
}

void GuiScreenFaderCtrl::onSleep() { GuiControl::onSleep(); }

void GuiScreenFaderCtrl::step(U32 now) {
  if (!mFading)
    return;
  const U32 elapsed = now - mStartTime;
  const F32 a = F32(mColor.alpha);
  // A fade time of 0 has no ratio: the fade is at its end.
  const F32 ratio = mFadeTime == 0 ? 1.0f : F32(elapsed) / F32(U32(mFadeTime));
  if (mFadingOut) {
    const F32 v = a * ratio;
    if (v >= a) {
      mAlpha = S32(mColor.alpha);
      mFading = false;
    } else {
      mAlpha = S32(v);
    }
  } else {
    const F32 v = a - a * ratio;
    if (v < 1.0f) {  // truncated, not above 0
      mAlpha = 0;
      mFading = false;
    } else {
      mAlpha = S32(v);
    }
  }
}

void GuiScreenFaderCtrl::onRender(Point2I offset, const RectI& updateRect) {
  GuiControl::onRender(offset, updateRect);
  step(Platform::getRealMilliseconds());
  const ColorI cover = {mColor.red, mColor.green, mColor.blue, U8(mAlpha & 0xFF)};
  dglDrawRectFill(offset, Point2I(offset.x + mBounds.extent.x, offset.y + mBounds.extent.y),
                  cover);
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiScreenFaderCtrl, isFading, bool, 2, 2, "") { return object->isFading(); }

// Each value modulo 256; without a fourth value the alpha is 0.
ConsoleMethod(GuiScreenFaderCtrl, setFadeColor, void, 5, 6, "") {
  const ColorI c = {U8(dAtoi(argv[2])), U8(dAtoi(argv[3])), U8(dAtoi(argv[4])),
                    U8(argc > 5 ? dAtoi(argv[5]) : 0)};
  object->setFadeColor(c);
}

ConsoleMethod(GuiScreenFaderCtrl, setFadeTime, void, 3, 3, "") {
  object->setFadeTime(U32(dAtoi(argv[2])));
}

ConsoleMethod(GuiScreenFaderCtrl, setAlpha, void, 3, 3, "") {
  object->setAlpha(U32(dAtoi(argv[2])));
}

ConsoleMethod(GuiScreenFaderCtrl, fadeIn, void, 2, 2, "") { object->fadeIn(); }

// Only the script method makes the control visible first.
ConsoleMethod(GuiScreenFaderCtrl, fadeOut, void, 2, 2, "") {
  object->makeVisible();
  object->fadeOut();
}
