// The check box: a toggle drawn as a box piece of the profile's bitmap array (piece 0 off, 1 on,
// 2 off pressed or inactive, 3 on pressed; no box with fewer than 4 pieces) followed by its
// label. With "useInactiveState" it has a third state, the control's inactive flag: pointer
// presses work also while inactive, and a click steps inactive -> on -> off -> inactive, runs the
// command (not "onAction") and then "onClick"; the script value is then "-1", "1" or "0".
//
// `setStateOn(state)` takes 1 or more as on, 0 as off and, with "useInactiveState", below 0 as
// inactive; the script method reads "true" and "false" (any case) as 1 and 0 and any other text as
// its integer value.
#ifndef KALVO_GUI_GUICHECKBOXCTRL_H
#define KALVO_GUI_GUICHECKBOXCTRL_H

#include "gui/guiButtonBaseCtrl.h"

class GuiCheckBoxCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  GuiCheckBoxCtrl();
  ~GuiCheckBoxCtrl() override;
  DECLARE_CONOBJECT(GuiCheckBoxCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  const char* getScriptValue() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onAction() override;

  void setStateOn(S32 state);
  // The box piece drawn now, -1 for none; what onRender draws.
  S32 boxPiece() const;

protected:
  bool mUseInactiveState = false;
};

#endif
