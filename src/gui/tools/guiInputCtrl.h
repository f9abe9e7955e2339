// The input control: while awake it holds the pointer lock and the keyboard focus and reports
// raw input to the script callback "onInputEvent"(device, input, state): presses of buttons,
// axes and keys other than the modifier keys with state "1" (the input named as an action-map
// binding, modifier words first), and releases of the six modifier keys with "keyboard", the
// key's name and "0". Every other event is not taken. The names come from the action maps
// through the canvas's shell hooks; without them nothing is reported.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUIINPUTCTRL_H
#define KALVO_GUI_TOOLS_GUIINPUTCTRL_H

#include "gui/guiControl.h"

class GuiInputCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiInputCtrl();
  ~GuiInputCtrl() override;
  DECLARE_CONOBJECT(GuiInputCtrl);

  bool onWake() override;
  void onSleep() override;
  bool onInputEvent(const InputEvent& event) override;
};

#endif
