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

#include "gui/guiTextCtrl.h"
#include "gui/lists/guiPopUpCommon.h"
#include "gui/lists/guiTextListCtrl.h"

class GuiScrollCtrl;
class GuiPopUpMenuCtrl;

class GuiPopUpTextListCtrl : public GuiTextListCtrl {
  typedef GuiTextListCtrl Parent;

public:
  GuiPopUpTextListCtrl() = default;
  explicit GuiPopUpTextListCtrl(GuiPopUpMenuCtrl* owner) : menu(owner) {}
  ~GuiPopUpTextListCtrl() override = default;

  void onMouseDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  void onCellSelected(Point2I) override {}
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  GuiPopUpMenuCtrl* menu = nullptr;
};

class GuiPopUpBackgroundCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiPopUpBackgroundCtrl(GuiPopUpMenuCtrl* owner, GuiPopUpTextListCtrl* list)
      : menu(owner), textList(list) {}
  ~GuiPopUpBackgroundCtrl() override = default;
  void onMouseDown(const GuiEvent& event) override;

  GuiPopUpMenuCtrl* menu;
  GuiPopUpTextListCtrl* textList;
};

class GuiPopUpMenuCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  typedef GuiPopUp::Entry Entry;
  typedef GuiPopUp::Scheme Scheme;
  enum : S32 { kDialogLayer = 99 };

  GuiPopUpMenuCtrl();
  ~GuiPopUpMenuCtrl() override;
  DECLARE_CONOBJECT(GuiPopUpMenuCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void onSleep() override;
  const char* getScriptValue() override;
  // The text is that of the choice: the bound variable holds the chosen id, which the menu
  // does not follow as a plain text control does.
  void onPreRender() override { GuiControl::onPreRender(); }
  void onMouseUp(const GuiEvent&) override {}
  void onMouseDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  void onAction() override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void addChildren();
  virtual void repositionPopup() {}
  virtual void closePopUp();

  void addEntry(const char* text, S32 id, U32 scheme);
  void addScheme(U32 id, const ColorI& fontColor, const ColorI& fontColorHL,
                 const ColorI& fontColorSEL);
  void clear();
  void sort();
  S32 getSelected() const;
  const char* getTextById(S32 id) const { return GuiPopUp::textById(mEntries, id); }
  S32 findText(const char* text) const { return GuiPopUp::findText(mEntries, text); }
  void setSelected(S32 id);
  S32 getNumEntries() const { return S32(mEntries.size()); }
  void replaceText(S32 flag) { mReplaceText = flag != 0; }
  bool getFontColor(ColorI& color, S32 id, bool selected, bool mouseOver) const;
  void reverseTextList();
  void setEnumContent(const char* className, const char* fieldName);

  bool isOpen() const { return mIsOpen; }
  S32 getSelectedIndex() const { return mSelIndex; }
  S32 getReverseBase() const { return mRevNum; }
  const Entry& getEntry(U32 i) const { return mEntries[i]; }
  GuiPopUpTextListCtrl* getTextList() const { return mTl; }
  GuiScrollCtrl* getScrollCtrl() const { return mSc; }
  GuiPopUpBackgroundCtrl* getBackground() const { return mBackground; }

protected:
  Vector<Entry> mEntries;
  Vector<Scheme> mSchemes;
  S32 mSelIndex = -1;
  S32 mMaxPopupHeight = 200;
  bool mReplaceText = true;
  bool mIsOpen = false;
  S32 mRevNum = 0;
  GuiPopUpTextListCtrl* mTl = nullptr;
  GuiScrollCtrl* mSc = nullptr;
  GuiPopUpBackgroundCtrl* mBackground = nullptr;
};

#endif
