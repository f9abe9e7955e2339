// A button without text or fill: outlines in the profile's "fontColorHL" show the pointer over
// it (inset by 2) and pressed or on (the full rectangle and inset by 1), while it is active.
#ifndef KALVO_GUI_GUIBORDERBUTTON_H
#define KALVO_GUI_GUIBORDERBUTTON_H

#include "gui/guiButtonBaseCtrl.h"

class GuiBorderButtonCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiBorderButtonCtrl);
  void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
