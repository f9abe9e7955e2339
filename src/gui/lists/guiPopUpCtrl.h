// The drop-down menu: a text control showing the current choice that opens a list of its entries
// below itself (or above, reversed, when there is more room there) on a press or "return".
//
// While the list is open the menu owns three transient controls, made at each opening and
// deleted at each closing: a background covering the canvas (pushed as a dialog on layer 99, so
// a press anywhere outside the list reaches it and cancels), a scroll control framing the list,
// and the list itself. Only the menu is a console class; the list reports the text list's class
// representative and the background the plain control's.
//
// Opening an open menu does nothing, and a menu that is not awake does not open (it has no font
// to measure its entries with). A menu put to sleep or removed while open closes first, so the
// background never outlives it.
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUIPOPUPCTRL_H
#define KALVO_GUI_LISTS_GUIPOPUPCTRL_H

#include "gui/lists/guiPopUpMenuBase.h"

class GuiPopUpMenuCtrl;

class GuiPopUpTextListCtrl : public GuiPopUp::List<GuiPopUpMenuCtrl> {
  typedef GuiPopUp::List<GuiPopUpMenuCtrl> Parent;

public:
  using Parent::Parent;
  ~GuiPopUpTextListCtrl() override = default;

  void onMouseDown(const GuiEvent& event) override;
  void onCellSelected(Point2I) override {}
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
};

class GuiPopUpBackgroundCtrl
    : public GuiPopUp::Background<GuiPopUpMenuCtrl, GuiPopUpTextListCtrl> {
public:
  using Background::Background;
  ~GuiPopUpBackgroundCtrl() override = default;
  void onMouseDown(const GuiEvent& event) override;
};

class GuiPopUpMenuCtrl
    : public GuiPopUp::Menu<GuiPopUp::Entry, GuiPopUpTextListCtrl, GuiPopUpBackgroundCtrl> {
  typedef GuiPopUp::Menu<GuiPopUp::Entry, GuiPopUpTextListCtrl, GuiPopUpBackgroundCtrl> Parent;

public:
  GuiPopUpMenuCtrl() = default;
  ~GuiPopUpMenuCtrl() override;
  DECLARE_CONOBJECT(GuiPopUpMenuCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  // Besides "return", the arrow keys choose the next (right, down) or previous (left, up) entry.
  bool onKeyDown(const GuiEvent& event) override;
  void onAction() override;
  void addChildren() override;
  void closePopUp() override;

  void setSelected(S32 id);
  bool getFontColor(ColorI& color, S32 id, bool selected, bool mouseOver) const;
};

#endif
