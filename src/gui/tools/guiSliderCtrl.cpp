// The slider: fields, the value and thumb, the pointer and drawing.
#include "gui/tools/guiSliderCtrl.h"

#include <cstdio>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiDefaultControlRender.h"
#include "gui/guiTextCtrl.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Keeps a value and the thumb rectangle that shows it. Presses, drags, script assignments and the
// wake all end in updateThumb(), which clamps the value, places the thumb and publishes the
// result; valueAt() does the reverse, from a pointer position to a value. The thumb is stored
// relative to the track origin, which onRender() and renderValueText() add back. onWake() must run
// before drawing, as it picks between bitmap and plain drawing and decides whether the value text
// has room.
IMPLEMENT_CONOBJECT(GuiSliderCtrl);

GuiSliderCtrl::GuiSliderCtrl() { mActive = true; }

GuiSliderCtrl::~GuiSliderCtrl() = default;

void GuiSliderCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiSliderCtrl C;
  addGroup("Slider");
  addField("range", TypePoint2F, Offset(mRange, C));
  addField("ticks", TypeS32, Offset(mTicks, C));
  addField("value", TypeF32, Offset(mValue, C));
  endGroup("Slider");
}

ConsoleMethod(GuiSliderCtrl, getValue, F32, 2, 2, "") { return object->getValue(); }

bool GuiSliderCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  const S32 fontHeight = mProfile->mFont.isNull() ? 0 : S32(mProfile->mFont->getHeight());
  // Set before updateThumb(), which reads it to choose the thumb's height. With a font height of
  // 14 the control must be at least 20 + 14 - 4 = 30 high.
  mDisplayValue = mThumbSize.y + fontHeight - 4 <= mBounds.extent.y;
  updateThumb(mValue, true);
  mHasBitmap = mProfile->constructBitmapArray() >= 5;
  return true;
}

// Uses the default flag, so an assignment from script runs the alt command just as a drag does.
void GuiSliderCtrl::setScriptValue(const char* value) { updateThumb(dAtof(value ? value : "")); }

F32 GuiSliderCtrl::valueAt(const Point2I& local) const {
  const F32 span = mRange.y - mRange.x;
  if (isHorizontal()) {
    // At a width of 200 the track is 190 long, so x = 100 lies (100 - 5) / 190 = half way along
    // it.
    const S32 track = mBounds.extent.x - mShiftExtent;
    if (track <= 0)
      return mRange.x;
    return mRange.x + span * F32(local.x - mShiftPoint) / F32(track);
  }
  // Vertical means higher than wide, so with a non-negative width the divisor is at least 1.
  return mRange.x + span * F32(local.y) / F32(mBounds.extent.y);
}

F32 GuiSliderCtrl::dragValue(const Point2I& local, U8 modifier) const {
  F32 value = valueAt(local);
  if (value < mRange.x)
    value = mRange.x;
  if (value > mRange.y)
    value = mRange.y;
  // The tick count leaves out the two ends, hence ticks + 1 steps. With 3 ticks over 0 to 1 the
  // step is 0.25, and 0.6 becomes S32(2.4 + 0.5) = 2 steps, or 0.5. Clamping first keeps the
  // quotient non-negative, which rounding by truncation needs.
  if ((modifier & 0x03) && mTicks > 2) {
    const F32 step = (mRange.y - mRange.x) / F32(mTicks + 1);
    if (step > 0.0f)
      value = mRange.x + step * F32(S32((value - mRange.x) / step + 0.5f));
  }
  return value;
}

void GuiSliderCtrl::updateThumb(F32 newValue, bool onWake) {
  mValue = newValue;
  if (mValue < mRange.x)
    mValue = mRange.x;
  if (mValue > mRange.y)
    mValue = mRange.y;

  const Point2I ext = mBounds.extent;
  // At a width of 200 this is 191. At the high end the thumb's left edge is 191 - 4 = 187, plus
  // the origin's 5 is 192, so its 8 pixels end flush with the control.
  const S32 span = ext.x - (mShiftExtent + mThumbSize.x) / 2;
  const F32 width = mRange.y - mRange.x;
  const F32 fraction = width != 0.0f ? (mValue - mRange.x) / width : 0.0f;
  if (isHorizontal()) {
    const S32 mx = S32(F32(span) * fraction);
    // With the value shown, the thumb moves to the top edge to leave room for the text; onRender()
    // puts the track line at the same height.
    const S32 my = mDisplayValue ? mThumbSize.y / 2 : ext.y / 2;
    mThumb = RectI(mx - mThumbSize.x / 2, my - mThumbSize.y / 2, mThumbSize.x, mThumbSize.y);
  } else {
    // Centres the thumb across the control, with its two sizes swapped: at a width of 20, 11 / 2 -
    // 10 = -5, which the origin's 5 brings to 0.
    const S32 mx = span / 2;
    const S32 my = S32(F32(ext.y) * fraction);
    mThumb = RectI(mx - mThumbSize.y / 2, my - mThumbSize.x / 2, mThumbSize.y, mThumbSize.x);
  }
  setFloatVariable(mValue);
  setUpdate();
  // Runs last, so the script finds the value, thumb and variable already updated, and no member is
  // used after it.
  if (!onWake && mAltConsoleCommand && mAltConsoleCommand[0])
    Con::evaluate(mAltConsoleCommand, false, nullptr);
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiSliderCtrl::onMouseDown(const GuiEvent& event) {
  if (!pointerEnabled())
    return;
  mouseLock();
  setFirstResponder();
  // A press takes the position as it is, without the snapping of dragValue(); updateThumb() does
  // the clamping.
  updateThumb(valueAt(globalToLocalCoord(event.mousePoint)));
}

void GuiSliderCtrl::onMouseDragged(const GuiEvent& event) {
  if (!pointerEnabled())
    return;
  const F32 value = dragValue(globalToLocalCoord(event.mousePoint), event.modifier);
  // The callback may delete this control; the guarded pointer then turns null and the update is
  // skipped.
  SimObjectPtr<GuiSliderCtrl> self(this);
  Con::executef(this, 1, "onMouseDragged");
  if (self.isNull())
    return;
  updateThumb(value);
}

void GuiSliderCtrl::onMouseUp(const GuiEvent&) {
  if (!pointerEnabled())
    return;
  mouseUnlock();
  if (mConsoleCommand && mConsoleCommand[0]) {
    // Set before the command runs, so the script can tell which control it is called for.
    Con::setVariable("$ThisControl", getIdString());
    Con::evaluate(mConsoleCommand, false, nullptr);
  }
}

void GuiSliderCtrl::onMouseEnter(const GuiEvent&) {
  setUpdate();
  // Coming back over the control during a locked drag restores the highlight without playing the
  // sound again.
  if (isMouseLocked()) {
    mMouseOver = true;
    return;
  }
  if (mActive && mProfile && mProfile->mSoundButtonOver)
    playProfileSound(mProfile->mSoundButtonOver);
  mMouseOver = true;
}

void GuiSliderCtrl::onMouseLeave(const GuiEvent&) {
  setUpdate();
  mMouseOver = false;
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiSliderCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const Point2I ext = mBounds.extent;
  const Point2I origin(offset.x + mShiftPoint, offset.y);
  const Vector<RectI>& pieces = mProfile->mBitmapArrayRects;
  // mHasBitmap dates from the wake, so the size is tested again before pieces up to index 4 are
  // read.
  if (mHasBitmap && pieces.size() >= 5) {
    TextureObject* tex = mProfile->mTextureHandle;
    dglClearBitmapModulation();
    const S32 y = offset.y + ext.y / 4;
    const RectI& left = pieces[0];
    const RectI& track = pieces[1];
    const RectI& right = pieces[2];
    dglDrawBitmapSR(tex, Point2I(offset.x, y), left);
    dglDrawBitmapSR(tex, Point2I(offset.x + ext.x - right.extent.x, y), right);
    const RectI src(track.point.x + 1, track.point.y, track.extent.x - 2, track.extent.y);
    const RectI dst(offset.x + left.extent.x, y, ext.x - left.extent.x - right.extent.x,
                    track.extent.y);
    dglDrawBitmapStretchSR(tex, dst, src);
    dglDrawBitmapSR(tex, Point2I(origin.x + mThumb.point.x, offset.y), pieces[mMouseOver ? 4 : 3]);
  } else {
    const ColorI& line = mProfile->mFontColors[0];
    if (isHorizontal()) {
      const S32 y = offset.y + (mDisplayValue ? mThumbSize.y / 2 : ext.y / 2);
      dglDrawLine(origin.x, y, origin.x + ext.x - mShiftExtent, y, line);
      // The test on mTicks also keeps the divisor at 1 or more. Both ends get a mark, so 10 ticks
      // draw 12.
      for (S32 i = 0; mTicks >= 0 && i <= mTicks + 1; ++i) {
        const S32 x = origin.x + S32(F32(i) * F32(ext.x - 11) / F32(mTicks + 1));
        dglDrawLine(x, y - mShiftPoint, x, y + mShiftPoint, line);
      }
    } else {
      const S32 x = origin.x + (ext.x - mShiftExtent) / 2;
      dglDrawLine(x, offset.y, x, offset.y + ext.y, line);
      for (S32 i = 0; mTicks >= 0 && i <= mTicks + 1; ++i) {
        const S32 y = offset.y + S32(F32(i) * F32(ext.y - 1) / F32(mTicks + 1));
        dglDrawLine(x - mShiftPoint, y, x + mShiftPoint, y, line);
      }
      // The wake looks only at the height, so a vertical slider can arrive here with the flag set;
      // clearing it skips the text below.
      mDisplayValue = false;
    }
    // Shifts a copy, since the stored rectangle must stay relative to the origin.
    RectI thumb = mThumb;
    thumb.point += origin;
    renderRaisedBox(thumb, mProfile);
  }
  if (mDisplayValue)
    renderValueText(origin, offset);
  renderChildControls(offset, updateRect);
}

void GuiSliderCtrl::renderValueText(const Point2I& origin, const Point2I& offset) {
  GFont* font = mProfile->mFont;
  if (!font)
    return;
  char text[32];
  dSprintf(text, sizeof(text), "%0.3f", mValue);
  const S32 width = S32(font->getStrWidth(text));
  S32 x = origin.x + mThumb.point.x + S32(F32(mThumb.extent.x) * 0.5f) - width / 2;
  const S32 y = origin.y + mThumb.point.y + mThumb.extent.y - 2;
  if (x < offset.x)
    x = offset.x;
  // Tested after the left edge, so a text wider than the control ends at the right edge and sticks
  // out on the left.
  if (x + width > offset.x + mBounds.extent.x)
    x = offset.x + mBounds.extent.x - width;
  guiSetModulation(mProfile->mFontColors[0]);
  dglDrawText(font, Point2I(x, y), text, mProfile->mFontColors, 9, 0.0f);
}
