// A check box that behaves as a radio button: clicking it turns it on and switches off the
// radio siblings of the same group ("groupNum").
#ifndef KALVO_GUI_GUIRADIOCTRL_H
#define KALVO_GUI_GUIRADIOCTRL_H

#include "gui/guiCheckBoxCtrl.h"

class GuiRadioCtrl : public GuiCheckBoxCtrl {
  typedef GuiCheckBoxCtrl Parent;

public:
  GuiRadioCtrl() { mButtonType = ButtonTypeRadio; }
  DECLARE_CONOBJECT(GuiRadioCtrl);
};

#endif
