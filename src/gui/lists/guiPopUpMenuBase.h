// The class templates both drop-down menus are built on: the open list of a menu, its background
// and the menu itself with its entries, schemes, selection and the three transient controls it
// owns while open (see guiPopUpCtrl.h). What differs, the entry type and the list and background
// classes, comes in as template arguments; what each menu does its own way (opening, closing,
// choosing, drawing) stays in the menu, which uses the steps here.
//
// These are no console classes: each menu and list reports the class representative of the
// class above these templates, as before (the menu its own, the list the text list's).
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUIPOPUPMENUBASE_H
#define KALVO_GUI_LISTS_GUIPOPUPMENUBASE_H

#include "console/console.h"
#include "console/simBase.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiTextCtrl.h"
#include "gui/lists/guiPopUpCommon.h"
#include "gui/lists/guiTextListCtrl.h"

namespace GuiPopUp {

// The open list of menu M. `menu` is null once the menu has let go of the list.
template <class M> class List : public GuiTextListCtrl {
  typedef GuiTextListCtrl Parent;

public:
  List() = default;
  explicit List(M* owner) : menu(owner) {}

  // "return" and "escape" close the menu (see listCloseKey); other keys move in the list.
  bool onKeyDown(const GuiEvent& event) override {
    if (!mVisible || !mActive || !mAwake)
      return false;
    if (menu && listCloseKey(this, event)) {
      menu->closePopUp();
      return true;
    }
    return Parent::onKeyDown(event);
  }

  M* menu = nullptr;
};

// The canvas-wide background of menu M's open list L.
template <class M, class L> class Background : public GuiControl {
public:
  Background(M* owner, L* list) : menu(owner), textList(list) {}

  M* menu;
  L* textList;
};

// What makeEntry fills: the plain entry takes any text (null reads ""), the extended one refuses
// a null text and reads its colour box.
inline bool makeEntry(Entry& e, const char* text, S32 id, U32 scheme) {
  setEntry(e, text, id, scheme);
  return true;
}
inline bool makeEntry(EntryEx& e, const char* text, S32 id, U32 scheme) {
  if (!text)
    return false;
  setEntry(e, text, id, scheme);
  parseColorBox(e);
  return true;
}

// A menu with entries E whose open list is L and background B.
template <class E, class L, class B> class Menu : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  typedef E Entry;
  typedef GuiPopUp::Scheme Scheme;
  enum : S32 { kDialogLayer = 99 };

  Menu() { mActive = true; }

  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    mSelIndex = -1;
    mReplaceText = true;
    return true;
  }
  // A menu removed or put to sleep while open closes first, so the background never outlives it.
  void onRemove() override {
    closePopUp();
    Parent::onRemove();
  }
  void onSleep() override {
    Parent::onSleep();
    closePopUp();
  }
  const char* getScriptValue() override { return getText(); }
  // The text is that of the choice: the bound variable holds the chosen id, which the menu
  // does not follow as a plain text control does.
  void onPreRender() override { GuiControl::onPreRender(); }
  void onMouseUp(const GuiEvent&) override {}
  void onMouseDown(const GuiEvent&) override { onAction(); }
  // "return" without modifiers opens the menu; other keys go to the text control.
  bool onKeyDown(const GuiEvent& event) override {
    if (!mVisible || !mActive || !mAwake)
      return false;
    if (event.keyCode == kKeyReturn && event.modifier == 0) {
      onAction();
      return true;
    }
    return Parent::onKeyDown(event);
  }

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void addChildren() = 0;
  virtual void repositionPopup() {}
  virtual void closePopUp() = 0;

  // Adds an entry (see makeEntry); an open list shows it at once.
  void addEntry(const char* text, S32 id, U32 scheme) {
    E e;
    if (!makeEntry(e, text, id, scheme))
      return;
    mEntries.push_back(e);
    if (mIsOpen && mTl) {
      mTl->addEntry(U32(id), e.text);
      repositionPopup();
    }
  }
  void addScheme(U32 id, const ColorI& fontColor, const ColorI& fontColorHL,
                 const ColorI& fontColorSEL) {
    GuiPopUp::addScheme(mSchemes, id, fontColor, fontColorHL, fontColorSEL);
  }
  void clear() {
    mEntries.clear();
    setText("");
    mSelIndex = -1;
    mRevNum = 0;
  }
  void sort() { sortByText(mEntries); }
  // The id of the selected entry, 0 for none.
  S32 getSelected() const {
    return mSelIndex >= 0 && U32(mSelIndex) < mEntries.size() ? mEntries[mSelIndex].id : 0;
  }
  const char* getTextById(S32 id) const { return textById(mEntries, id); }
  S32 findText(const char* text) const { return GuiPopUp::findText(mEntries, text); }
  S32 getNumEntries() const { return S32(mEntries.size()); }
  void replaceText(S32 flag) { mReplaceText = flag != 0; }
  // Refills the open list last entry first.
  void reverseTextList() {
    if (mTl)
      mRevNum = fillList(mTl, mEntries, true, mSelIndex);
  }
  // One entry for each value of an enumerated field (see findEnumField), with scheme 0.
  void setEnumContent(const char* className, const char* fieldName) {
    const EnumTable* table = findEnumField(className, fieldName);
    if (!table)
      return;
    for (S32 i = 0; i < table->size; i++)
      addEntry(table->table[i].label, table->table[i].index, 0);
  }

  bool isOpen() const { return mIsOpen; }
  S32 getSelectedIndex() const { return mSelIndex; }
  S32 getReverseBase() const { return mRevNum; }
  const Entry& getEntry(U32 i) const { return mEntries[i]; }
  L* getTextList() const { return mTl; }
  GuiScrollCtrl* getScrollCtrl() const { return mSc; }
  B* getBackground() const { return mBackground; }

protected:
  enum : U8 { kKeyReturn = 3 };

  // The text colour of entry `id`: its scheme's when it has one, else `profileColor`. False
  // (colour untouched) when no entry has the id.
  bool pickFontColor(ColorI& color, S32 id, bool selected, bool mouseOver,
                     const ColorI& profileColor) const {
    const S32 i = indexOfId(mEntries, id);
    if (i < 0)
      return false;
    const Scheme* s = findScheme(mSchemes, mEntries[i].scheme);
    color = !s ? profileColor : selected ? s->fontColorSEL : mouseOver ? s->fontColorHL
                                                                      : s->fontColor;
    return true;
  }

  // The first step of opening: null when the menu cannot open (already open, not awake, no font,
  // no canvas or no parent); else the transient controls are made, the background covers the
  // canvas, and the font to measure with is returned.
  GFont* beginOpen() {
    GFont* font = mFont;
    if (mIsOpen || !mAwake || !font || !Canvas || !getParent())
      return nullptr;
    addChildren();
    mBackground->resize(Point2I(0, 0), Canvas->getExtent());
    return font;
  }
  // The last step, once the list is filled and placed: shows it (on failure the menu forgets the
  // deleted controls) and, unless waking closed the menu again, focuses it.
  void finishOpen(bool scrolls) {
    if (!showOpenList(mTl, mSc, mBackground, kDialogLayer, mIsOpen)) {
      mTl = nullptr;
      mSc = nullptr;
      mBackground = nullptr;
      return;
    }
    if (!mIsOpen || !mTl)
      return;  // closed again while waking
    focusOpenList(mTl, scrolls, mSelIndex);
  }

  // The first step of closing an open menu: the choice is taken (see takeChoice) and becomes the
  // selection, the menu is closed and lets go of its transient controls, which the caller
  // dismisses (each pointer is null once its control is gone).
  struct Closing {
    Choice choice;
    SimObjectPtr<L> list;
    SimObjectPtr<GuiScrollCtrl> scroll;
    SimObjectPtr<B> background;
  };
  void beginClose(Closing& c) {
    c.choice = takeChoice(this, mTl, mRevNum, mEntries, mReplaceText);
    mSelIndex = c.choice.index;
    mIsOpen = false;
    c.list = mTl;
    c.scroll = mSc;
    c.background = mBackground;
    mTl = nullptr;
    mSc = nullptr;
    mBackground = nullptr;
  }

  Vector<E> mEntries;
  Vector<Scheme> mSchemes;
  S32 mSelIndex = -1;
  S32 mMaxPopupHeight = 200;
  bool mReplaceText = true;
  bool mIsOpen = false;
  S32 mRevNum = 0;  // the reverse base of the open list (see fillList)
  L* mTl = nullptr;
  GuiScrollCtrl* mSc = nullptr;
  B* mBackground = nullptr;
};

}  // namespace GuiPopUp

#endif
