// The editable rich text control: the text, markup included, is typed into the buffer and laid
// out again after every change. The caret moves by character, by line (keeping the x it had when
// the vertical move began) and to the line ends; the selection made with the pointer is
// replaced, cut, copied or deleted. Links never fire. The control is never lower than its parent.
//
// Keys: the codes the action maps use ("backspace" 1, "tab" 2, "return" 3, "escape" 9, "end" 13,
// "home" 14, "left" 15, "up" 16, "right" 17, "down" 18, "delete" 21, letters from 33); shift is
// either of the modifier bits 1 and 2, control either of 4 and 8.
//
// Main thread only.
#ifndef KALVO_GUI_GUIMLTEXTEDITCTRL_H
#define KALVO_GUI_GUIMLTEXTEDITCTRL_H

#include "gui/guiMLTextCtrl.h"

class GuiMLTextEditCtrl : public GuiMLTextCtrl {
  typedef GuiMLTextCtrl Parent;

public:
  GuiMLTextEditCtrl();
  ~GuiMLTextEditCtrl() override;
  DECLARE_CONOBJECT(GuiMLTextEditCtrl);
  static void initPersistFields();

  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onKeyDown(const GuiEvent& event) override;

  StringTableEntry mEscapeCommand;

private:
  bool handleMoveKeys(const GuiEvent& event);
  // Removes the active selection (start through end) and puts the caret at its start.
  void deleteSelection();
  void insertAtCaret(const char* utf8);
};

#endif
