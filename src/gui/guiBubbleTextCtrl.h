// The bubble text control: a text control that, when pressed, opens a "bubble" — a screen-wide
// modeless dialog holding a 300 x 55 panel whose top-left corner is the press position (it is
// not moved back onto the screen), with the control's whole display text shown through a rich
// text control (markup is interpreted there, while the text control itself shows it as plain
// characters). The bubble is built anew from the display text at each opening and not updated
// while open; the control holds the pointer lock while it is open, so the next press anywhere
// reaches it and closes the bubble.
//
// Closing pops the dialog, takes the three controls apart and deletes them. The bubble also
// closes when the control goes to sleep or is deleted while it is open, so no dialog is left on
// the canvas and no lock is left on a control that no longer takes presses. The three controls
// are held by safe pointers: a script that deleted one of them leaves a null here, not a
// dangling pointer.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBUBBLETEXTCTRL_H
#define KALVO_GUI_GUIBUBBLETEXTCTRL_H

#include "gui/guiMLTextCtrl.h"
#include "gui/guiTextCtrl.h"

class GuiBubbleTextCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  enum : S32 { kPanelWidth = 300, kPanelHeight = 55 };

  GuiBubbleTextCtrl() = default;
  ~GuiBubbleTextCtrl() override;
  DECLARE_CONOBJECT(GuiBubbleTextCtrl);

  void onMouseDown(const GuiEvent& event) override;
  void onSleep() override;

  bool isBubbleUp() const { return mBubbleUp; }

private:
  void openBubble(const GuiEvent& event);
  void closeBubble();

  bool mBubbleUp = false;
  SimObjectPtr<GuiControl> mBubbleDialog;
  SimObjectPtr<GuiControl> mBubblePanel;
  SimObjectPtr<GuiMLTextCtrl> mBubbleText;
};

#endif
