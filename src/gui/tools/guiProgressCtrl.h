// The progress bar: a text control over a bar filled from the left in proportion to a progress
// of 0 to 1 (clamped; a text that is not a number reads as 0). Scripts set it with "setValue" or
// bind it to a console variable, which the bar follows once a frame before drawing; a bar takes
// no text from that variable and runs no "onPreRender" callback. The unfilled part is not drawn.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUIPROGRESSCTRL_H
#define KALVO_GUI_TOOLS_GUIPROGRESSCTRL_H

#include "gui/guiTextCtrl.h"

class GuiProgressCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  GuiProgressCtrl();
  ~GuiProgressCtrl() override;
  DECLARE_CONOBJECT(GuiProgressCtrl);

  void onRender(Point2I offset, const RectI& updateRect) override;
  void onPreRender() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;

  F32 getProgress() const { return mProgress; }
  // The bar's width in pixels for the control's width.
  S32 barWidth() const { return S32(F32(mBounds.extent.x) * mProgress); }

private:
  static F32 clampProgress(const char* text);

  F32 mProgress = 0.0f;
};

#endif
