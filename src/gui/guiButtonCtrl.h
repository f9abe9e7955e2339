// The push button: the base button drawn with its text over a background from the profile,
// either the nine-part bitmap frame (when the profile's bitmap array has at least 36 pieces:
// frame 1 normal, 2 pressed or on, 3 under the pointer, 4 inactive; the pointer wins over
// pressed) or, with a non-zero "border", a filled border in the normal or highlight colours.
// The text moves by (1, 1) while pressed. Starts 140 x 30 with an empty text.
#ifndef KALVO_GUI_GUIBUTTONCTRL_H
#define KALVO_GUI_GUIBUTTONCTRL_H

#include "gui/guiButtonBaseCtrl.h"

class GuiButtonCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  GuiButtonCtrl();
  ~GuiButtonCtrl() override;
  DECLARE_CONOBJECT(GuiButtonCtrl);

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;

  bool hasBitmapFrame() const { return mHasTheme; }
  // The nine-part frame drawn now (1-4), 0 for none; what onRender draws.
  S32 frameNumber() const;

private:
  bool mHasTheme = false;
};

#endif
