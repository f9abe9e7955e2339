// The numeric slider edit: format checking, clamping, arrow and drag stepping, and the arrows.
#include "gui/guiTextEditSliderCtrl.h"

#include <string.h>

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Adds a bounded number with up and down arrows to the text editor. The number in mValue and the
// edited text are two copies: setValue clamps the number and writes the text, while setText and a
// mouse press read the number back from text. The press sets mTextAreaHit and a rate, dragging
// above or below the control changes them, and onRender calls step to apply the rate, so a held
// arrow advances as frames are drawn. Releasing the button stops this and notifies script.
IMPLEMENT_CONOBJECT(GuiTextEditSliderCtrl);

namespace {

const char* const kDefaultFormat = "%3.2f";

F32 clampF(F32 v, F32 lo, F32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Steps over the digits at `p`; false when there are more than two.
bool skipTwoDigits(const char*& p) {
  U32 n = 0;
  while (*p >= '0' && *p <= '9') {
    p++;
    if (++n > 2)
      return false;
  }
  return true;
}

}  // namespace

// Accepts a format that takes exactly one double, which is what setValue passes. "%3.2f" is
// accepted; "%d", "%f %f" and a text without a conversion are refused.
bool guiIsFloatFormat(const char* format) {
  if (!format)
    return false;
  U32 conversions = 0;
  for (const char* p = format; *p; p++) {
    if (*p != '%')
      continue;
    p++;
    if (*p == '%')
      continue;
    // The test of *p is needed because strchr also finds the terminator, and the loop would run
    // past the end of the string.
    while (*p && strchr("-+ #0", *p))
      p++;
    // Width and precision take at most two digits each: the printed value has 19 bytes of room,
    // and a larger precision only makes the C library build a huge number before the cut.
    if (!skipTwoDigits(p))
      return false;
    if (*p == '.') {
      p++;
      if (!skipTwoDigits(p))
        return false;
    }
    if (!*p || !strchr("fFeEgGaA", *p))
      return false;  // "*" widths, length modifiers and every other conversion
    conversions++;
  }
  return conversions == 1;
}

GuiTextEditSliderCtrl::GuiTextEditSliderCtrl() { mFormat = StringTable->insert(kDefaultFormat); }

GuiTextEditSliderCtrl::~GuiTextEditSliderCtrl() = default;

void GuiTextEditSliderCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTextEditSliderCtrl C;
  addField("format", TypeString, Offset(mFormat, C));
  addField("range", TypePoint2F, Offset(mRange, C));
  addField("increment", TypeF32, Offset(mIncAmount, C));
}

void GuiTextEditSliderCtrl::setValue() {
  // Clamping comes before formatting, so with a range of 0 to 10 a value of 12 is shown as "10.00"
  // in the default format.
  if (mValue < mRange.x)
    mValue = mRange.x;
  else if (mValue > mRange.y)
    mValue = mRange.y;
  const char* format = guiIsFloatFormat(mFormat) ? mFormat : kDefaultFormat;
  char text[kValueBytes];
  // The format was checked to take exactly one double; the write is bounded by the buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  dSprintf(text, sizeof(text), format, double(mValue));
#pragma GCC diagnostic pop
  // Calls the parent's version: this class's setText calls setValue, and the two would recurse
  // without end.
  Parent::setText(text);
}

void GuiTextEditSliderCtrl::setText(const char* text) {
  // Text without a leading number, null included, gives 0, which setValue then moves into the
  // range.
  mValue = dAtof(text ? text : "");
  setValue();
}

void GuiTextEditSliderCtrl::onMouseDown(const GuiEvent& event) {
  // Typing changes the edit text and not mValue, so the number is read again before an arrow adds
  // to it.
  mValue = dAtof(mEditText.getPtr8());
  mMouseDownTime = Sim::getCurrentTime();
  if (!getParent())
    return;
  const Point2I at = localToGlobalCoord(Point2I(0, 0));
  // A press on the arrow strip makes one step at once and returns before the parent can place the
  // caret or take the focus.
  if (event.mousePoint.x > at.x + mBounds.extent.x - kArrowWidth) {
    if (event.mousePoint.y > at.y + mBounds.extent.y / 2) {
      mValue -= mIncAmount;
      mTextAreaHit = ArrowDown;
      mIncCounterRate = -0.15f;
    } else {
      mValue += mIncAmount;
      mTextAreaHit = ArrowUp;
      mIncCounterRate = 0.15f;
    }
    setValue();
    mouseLock();
    return;
  }
  Parent::onMouseDown(event);
}

void GuiTextEditSliderCtrl::onMouseDragged(const GuiEvent& event) {
  if (mTextAreaHit == ArrowUp || mTextAreaHit == ArrowDown)
    return;
  mTextAreaHit = Slider;
  if (!getParent())
    return;
  const S32 y = event.mousePoint.y;
  const S32 top = localToGlobalCoord(Point2I(0, 0)).y;
  const S32 bottom = top + mBounds.extent.y;
  if (y < top) {
    // The rate grows with the distance over at most 100 pixels, or over the room left on the
    // screen if that is less. With the top at 200 and the pointer at 150 it is 50 / 100 = 0.5, one
    // increment every two frames.
    const F32 d = top < 100 ? F32(top) : 100.0f;
    mIncCounterRate = top > 0 ? clampF(F32(top - y) / d, -1.0f, 1.0f) : 1.0f;
  } else if (y > bottom) {
    GuiControl* root = getRoot();
    const S32 room = (root ? root->getExtent().y : 0) - bottom;
    const F32 d = room < 100 ? F32(room) : 100.0f;
    mIncCounterRate = room > 0 ? clampF(-F32(y - bottom) / d, -1.0f, 1.0f) : -1.0f;
  } else {
    // Back inside the control the stepping ends and the drag selects text again.
    mTextAreaHit = None;
    Parent::onMouseDragged(event);
  }
}

void GuiTextEditSliderCtrl::onMouseUp(const GuiEvent& event) {
  mIncCounterRate = 0.0f;
  mouseUnlock();
  Parent::onMouseUp(event);
  execConsoleCallback();
  mTextAreaHit = None;
}

void GuiTextEditSliderCtrl::step() {
  const U32 held = Sim::getCurrentTime() - mMouseDownTime;
  // An arrow waits out kRepeatMs after its first step; a drag outside the control steps without a
  // delay.
  if (held <= kRepeatMs && mTextAreaHit != Slider)
    return;
  if (mTextAreaHit == ArrowUp || mTextAreaHit == ArrowDown) {
    const U32 n = held / kRepeatMs;
    if (n > 0) {
      // The longer an arrow is held, the faster it steps: n = 1 gives 0.15 per frame, so an
      // increment every 7 frames or so, and from n = 7 the clamp makes it one per frame.
      const F32 rate = 0.15f * F32(n);
      mIncCounterRate = clampF(mTextAreaHit == ArrowUp ? rate : -rate, -1.0f, 1.0f);
    }
  }
  mIncCounter += mIncCounterRate;
  if (mIncCounter >= 1.0f || mIncCounter <= -1.0f) {
    // The rate is at most 1 in size and the counter stays below 1, so the limit is crossed in the
    // rate's direction. Keeping the remainder holds the average speed.
    if (mIncCounterRate > 0.0f) {
      mValue += mIncAmount;
      mIncCounter -= 1.0f;
    } else {
      mValue -= mIncAmount;
      mIncCounter += 1.0f;
    }
    setValue();
  }
}

void GuiTextEditSliderCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // Stepping comes before the parent draws, so this frame already shows the new number.
  if (mTextAreaHit != None)
    step();
  Parent::onRender(offset, updateRect);

  const S32 ax = offset.x + mBounds.extent.x - kArrowWidth;
  const S32 top = offset.y, h = mBounds.extent.y, mid = top + h / 2;
  // Drawn after the parent so that the strip covers text running beneath it.
  dglDrawRectFill(Point2I(ax + 1, top + 1), Point2I(ax + 13, top + h - 1), mProfile->mFillColor);
  dglDrawLine(ax, top, ax, top + h, mProfile->mFontColors[0]);
  dglDrawLine(ax, mid, ax + kArrowWidth, mid, mProfile->mFontColors[0]);

  // Both arrows in one triangle list; a held arrow is one pixel larger.
  const bool upHeld = mTextAreaHit == ArrowUp, downHeld = mTextAreaHit == ArrowDown;
  wiiglDisable(GL_TEXTURE_2D);
  wiiglColor4ub(0, 0, 0, 255);
  wiiglBegin(GL_TRIANGLES);
  // The tip and the base of a held arrow both move one pixel outward: with top 0 and mid 10 the up
  // arrow spans 2 to 9 at rest and 1 to 8 while held.
  wiiglVertex2i(ax + 7, upHeld ? top + 1 : top + 2);
  wiiglVertex2i(ax + 11, upHeld ? mid - 2 : mid - 1);
  wiiglVertex2i(ax + 3, upHeld ? mid - 2 : mid - 1);
  wiiglVertex2i(ax + 7, downHeld ? top + h - 1 : top + h - 2);
  wiiglVertex2i(ax + 11, downHeld ? mid + 3 : mid + 2);
  wiiglVertex2i(ax + 3, downHeld ? mid + 3 : mid + 2);
  wiiglEnd();
}
