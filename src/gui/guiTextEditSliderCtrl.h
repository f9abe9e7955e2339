// A text edit control that holds a number: a 14-pixel strip at its right edge carries an up and
// a down arrow that step the value by "increment" on the press and then, while held, at a rate
// that grows every 750 ms (sim time); a press in the text dragged above or below the control
// steps at a rate set by the pointer's distance from it (full rate at 100 pixels or the screen
// edge). The value is clamped to "range" and shown through "format".
//
// "format" comes from script: only a format with exactly one floating conversion (flags,
// width and precision of at most two digits each; f F e E g G a A) and any number of "%%" is
// used; anything else falls back to "%3.2f". The printed value is cut to the 20-byte buffer, never written beyond it.
//
// Main thread only.
#ifndef KALVO_GUI_GUITEXTEDITSLIDERCTRL_H
#define KALVO_GUI_GUITEXTEDITSLIDERCTRL_H

#include "gui/guiTextEditCtrl.h"
#include "math/mPoint.h"

// Whether `format` is a printf format of exactly one floating-point conversion (with optional
// flags, and width and precision of at most two digits each) besides literal text and "%%".
bool guiIsFloatFormat(const char* format);

class GuiTextEditSliderCtrl : public GuiTextEditCtrl {
  typedef GuiTextEditCtrl Parent;

public:
  enum : S32 { kArrowWidth = 14 };
  enum : U32 { kRepeatMs = 750, kValueBytes = 20 };
  enum HitArea : S32 { None = 0, Slider = 1, ArrowUp = 2, ArrowDown = 3 };

  GuiTextEditSliderCtrl();
  ~GuiTextEditSliderCtrl() override;
  DECLARE_CONOBJECT(GuiTextEditSliderCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  using Parent::setText;
  void setText(const char* text) override;

  F32 getValue() const { return mValue; }
  F32 getRate() const { return mIncCounterRate; }
  S32 getHitArea() const { return mTextAreaHit; }

protected:
  // The value clamped and printed into the edit text.
  void setValue();
  void step();

  StringTableEntry mFormat;
  Point2F mRange = Point2F(0.0f, 1.0f);
  F32 mIncAmount = 1.0f;
  F32 mValue = 0.0f;
  F32 mIncCounter = 0.0f;
  F32 mIncCounterRate = 0.0f;
  U32 mMouseDownTime = 0;
  S32 mTextAreaHit = None;
};

#endif
