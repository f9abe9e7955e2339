// The colour picker: one of nine colour fields (a flat swatch of "BaseColor", hue bars,
// darkening bars, a blend from white over "BaseColor" to black, alpha ramps, or nothing for the
// eyedropper) with a selector moved by the pointer. After a move the next frame reads the
// back-buffer pixel under the selector as "PickColor" (and with "ActionOnMove" runs the action);
// the value read by script is "BaseColor" in the swatch mode and "PickColor" otherwise.
//
// The device has no pixel read-back: the read leaves the four floats it was given, which are
// zeroed first, so "PickColor" becomes (0, 0, 0, 0) after a read. Texts that give fewer numbers
// than "setValue" (four) or "setSelectorPos" (two) expect keep the old values of the rest.
//
// The blend boxes are drawn from pixel edges l = x, t = y, r = x + w - 1, b = y + h - 1; a range
// box has count - 1 bands of (r - l) / (count - 1) pixels (integer division), the last one
// reaching r.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUICOLORPICKER_H
#define KALVO_GUI_TOOLS_GUICOLORPICKER_H

#include "core/stream.h"
#include "gui/guiControl.h"

void dglDrawBlendBox(const RectI& bounds, const ColorF& topLeft, const ColorF& topRight,
                     const ColorF& bottomRight, const ColorF& bottomLeft);
void dglDrawBlendRangeBox(const RectI& bounds, bool vertical, U8 numColors, const ColorI* colors);
// The edges (in the box's direction, from l or t) of the count - 1 bands of a range box whose
// inclusive span is `span` pixels (r - l or b - t): band i runs from edges[i] to edges[i + 1].
void blendRangeBands(S32 span, U8 numColors, S32* edges);

class GuiColorPickerCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum PickMode {
    pPallet = 0,
    pHorizColorRange,
    pVertColorRange,
    pHorizColorBrightnessRange,
    pVertColorBrightnessRange,
    pBlendColorRange,
    pHorizAlphaRange,
    pVertAlphaRange,
    pDropperBackground
  };
  enum SelectorMode { sHorizontal = 0, sVertical = 1 };

  GuiColorPickerCtrl();
  ~GuiColorPickerCtrl() override;
  DECLARE_CONOBJECT(GuiColorPickerCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;

  ColorF getValue() const { return mDisplayMode == pPallet ? mBaseColor : mPickColor; }
  void setValue(const ColorF& color) { mBaseColor = color; }
  Point2I getSelectorPos() const { return mSelectorPos; }
  void setSelectorPos(const Point2I& pos);
  void updateColor() { mPositionChanged = true; }
  bool isReadPending() const { return mPositionChanged; }
  S32 getDisplayMode() const { return mDisplayMode; }

  void renderColorBox(const RectI& bounds);
  void drawSelector(const RectI& bounds, const Point2I& selector, SelectorMode mode);

  // The nine colours of the hue and brightness bars.
  static const ColorI mColorRange[9];

private:
  void moveSelectorTo(const GuiEvent& event);

  ColorF mBaseColor = {1.0f, 0.0f, 1.0f, 1.0f};
  ColorF mPickColor = {0.0f, 0.0f, 0.0f, 1.0f};
  S32 mSelectorGap = 1;
  S32 mDisplayMode = pPallet;
  bool mActionOnMove = false;
  Point2I mSelectorPos = Point2I(0, 0);
  bool mPositionChanged = false;
  bool mMouseDown = false;
  bool mMouseOver = false;
};

#endif
