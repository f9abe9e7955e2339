// The slider: a thumb dragged along a track with tick marks picks a number in "range". It is
// horizontal when at least as wide as high, vertical otherwise. It draws plain lines and a raised
// thumb, or, when its profile's bitmap array holds at least five pieces (0 left end, 1 track,
// 2 right end, 3 thumb, 4 thumb under the pointer), those pieces.
//
// The value goes to the bound variable on every change, "AltCommand" runs on every change but
// the one made at wake, "Command" on the release. A horizontal slider tall enough for the thumb
// and a line of text (thumb height + font height - 4 <= height) shows its value ("%0.3f") under
// the thumb, kept inside the control.
//
// Inputs outside the geometry the arithmetic needs are defined here rather than divided by:
// equal range ends give the fraction 0, a negative "ticks" draws no marks and never snaps, and a
// horizontal slider 10 pixels wide or narrower maps every pointer position to the low end.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUISLIDERCTRL_H
#define KALVO_GUI_TOOLS_GUISLIDERCTRL_H

#include "gui/guiControl.h"
#include "math/mPoint.h"

class GuiSliderCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiSliderCtrl();
  ~GuiSliderCtrl() override;
  DECLARE_CONOBJECT(GuiSliderCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void setScriptValue(const char* value) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;

  F32 getValue() const { return mValue; }
  // Clamps and stores the value, places the thumb, writes the variable and redraws; runs
  // "AltCommand" unless called from the wake.
  void updateThumb(F32 newValue, bool onWake = false);

  bool getDisplayValue() const { return mDisplayValue; }
  bool hasBitmap() const { return mHasBitmap; }
  bool isMouseOver() const { return mMouseOver; }
  const RectI& getThumb() const { return mThumb; }
  bool isHorizontal() const { return mBounds.extent.x >= mBounds.extent.y; }

  // The value under a pointer given in the control's coordinates, not clamped.
  F32 valueAt(const Point2I& local) const;
  // The drag's value: clamped to the range, snapped to a tick when `modifier` holds a shift bit
  // and "ticks" is above 2.
  F32 dragValue(const Point2I& local, U8 modifier) const;

protected:
  bool pointerEnabled() const { return mActive && mAwake && mVisible; }
  void renderValueText(const Point2I& trackOrigin, const Point2I& offset);

  Point2F mRange = Point2F(0.0f, 1.0f);
  S32 mTicks = 10;
  F32 mValue = 0.5f;
  const Point2I mThumbSize = Point2I(8, 20);  // along the track, across it
  const S32 mShiftPoint = 5;                  // track inset from the left; half a tick mark
  const S32 mShiftExtent = 10;                // track inset of both ends together
  RectI mThumb = RectI(0, 0, 0, 0);           // relative to the track origin
  bool mDisplayValue = false;
  bool mMouseOver = false;
  bool mHasBitmap = false;
};

#endif
