// The base of every button: its label (literal or a language string), its kind (push, toggle,
// radio), the pressed / pointer-over / on states, and the ways it is clicked: a pointer of any
// channel (the canvas's mouse events), the accelerator key, return or space, and `performClick`.
//
// A click (`onAction`, active buttons only) flips a toggle (stored in the bound variable), turns
// a radio button on and sends its group to the siblings (radio buttons of the same group switch
// off), then runs the script's "onClick" when defined and the control's own action: the
// "command" with $ThisControl set, or else "onAction". Pressed is set only between a press on the
// button and the release or leaving it while the pointer is locked to it, so releasing after
// dragging off does not click, and coming back before the release does.
//
// Key codes: return is 3 and space is 10 (the engine's key codes of the input events).
//
// Main thread only.
#ifndef KALVO_GUI_GUIBUTTONBASECTRL_H
#define KALVO_GUI_GUIBUTTONBASECTRL_H

#include "gui/guiControl.h"

class GuiButtonBaseCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum ButtonType { ButtonTypePush = 0, ButtonTypeCheck = 1, ButtonTypeRadio = 2 };

  GuiButtonBaseCtrl();
  ~GuiButtonBaseCtrl() override;
  DECLARE_CONOBJECT(GuiButtonBaseCtrl);
  static void initPersistFields();

  bool onWake() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void onRightMouseUp(const GuiEvent& event) override;
  void acceleratorKeyPress(U32 index, const GuiEvent& event) override;
  void acceleratorKeyRelease(U32 index, const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  bool onKeyUp(const GuiEvent& event) override;
  void onAction() override;
  void onMessage(GuiControl* sender, S32 msg) override;

  void setText(const char* text);
  void setTextID(const char* variableName);
  void setTextID(S32 id);
  const char* getText() const { return mButtonText; }
  void setStateOn(bool on);
  void setMouseOver(bool over) { mMouseOver = over; }
  bool isPressed() const { return mDepressed; }
  bool isMouseOver() const { return mMouseOver; }
  bool isStateOn() const { return mStateOn; }
  S32 getButtonType() const { return mButtonType; }

  enum : U8 { kKeyReturn = 3, kKeySpace = 10 };
  // Return or space without modifiers: the keys that click a button or a bitmap control.
  static bool isClickKey(const GuiEvent& event);

protected:
  // The down / up pointer steps without the active test (the three-state check box acts on
  // inactive controls too).
  void pressUnchecked();
  void releaseUnchecked();

  StringTableEntry mButtonText;
  StringTableEntry mButtonTextID;
  bool mDepressed = false;
  bool mMouseOver = false;
  bool mStateOn = false;
  S32 mButtonType = ButtonTypePush;
  S32 mRadioGroup = -1;
  bool mUseMouseEvents = false;
};

#endif
