// The mouse-event control: an area that reports every pointer event over it to a script
// callback of the same name, with the event's modifier mask ("%d"), its screen position
// ("%d %d") and its click count ("%d"). With "lockMouse" a press locks the pointer to the control
// until the matching release. Registering the class sets the "$EventModifier::" variables, the
// modifier mask's bits.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUIMOUSEEVENTCTRL_H
#define KALVO_GUI_TOOLS_GUIMOUSEEVENTCTRL_H

#include "gui/guiControl.h"

class GuiMouseEventCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiMouseEventCtrl();
  ~GuiMouseEventCtrl() override;
  DECLARE_CONOBJECT(GuiMouseEventCtrl);
  static void initPersistFields();
  static void consoleInit();

  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;
  void onRightMouseUp(const GuiEvent& event) override;
  void onRightMouseDragged(const GuiEvent& event) override;

private:
  void send(const char* callback, const GuiEvent& event);

  bool mLockMouse = false;
};

#endif
