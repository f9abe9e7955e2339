// The list box: a vertical list of text items, each with an optional colour swatch, in which one
// or (with "AllowMultipleSelections") several items are selected by the pointer (shift for
// ranges from the last clicked item, ctrl to toggle) or from script. Not a cell grid: it keeps
// its own items and its own list of selected items, most recently selected first, and tells
// scripts of every item that becomes selected ("onSelect") or is unselected ("onUnSelect").
//
// Item texts are interned without regard to letter case, so an item whose text differs from an
// earlier interned one only in case shows that earlier form.
//
// Invariant: an item's `selected` flag is true exactly when it is in `selectedItems`, once.
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUILISTBOXCTRL_H
#define KALVO_GUI_LISTS_GUILISTBOXCTRL_H

#include "core/tVector.h"
#include "gui/guiControl.h"

class GuiListBoxCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  struct LBItem {
    StringTableEntry text;
    bool selected;
    void* data;
    ColorF color;
    bool hasColor;
  };

  GuiListBoxCtrl();
  ~GuiListBoxCtrl() override;
  DECLARE_CONOBJECT(GuiListBoxCtrl);
  static void initPersistFields();

  void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onMouseDown(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void onRenderItem(RectI itemRect, LBItem* item);

  // ---- Items ---------------------------------------------------------------------------------
  // An index below 0 inserts at 0; one at or past the count appends.
  S32 insertItem(S32 index, const char* text, void* data = nullptr);
  S32 insertItemWithColor(S32 index, const char* text, const ColorF& color, void* data = nullptr);
  S32 addItem(const char* text, void* data = nullptr) {
    return insertItem(S32(mItems.size()), text, data);
  }
  S32 addItemWithColor(const char* text, const ColorF& color, void* data = nullptr) {
    return insertItemWithColor(S32(mItems.size()), text, color, data);
  }
  void deleteItem(S32 index);
  void clearItems();
  const char* getItemText(S32 index) const;
  void setItemText(S32 index, const char* text);
  void setItemColor(S32 index, const ColorF& color);
  void clearItemColor(S32 index);
  S32 getItemCount() const { return S32(mItems.size()); }
  S32 getSelCount() const { return S32(mSelectedItems.size()); }
  S32 getItemIndex(const LBItem* item) const;
  S32 findItemText(const char* text, bool caseSensitive = false) const;
  const LBItem* getItem(S32 index) const { return mItems[index]; }

  // ---- Selection -----------------------------------------------------------------------------
  void addSelection(LBItem* item, S32 index);
  void addSelection(S32 index);
  void removeSelection(LBItem* item, S32 index);
  void removeSelection(S32 index);
  void clearSelection();
  void setCurSel(S32 index);
  void setCurSelRange(S32 start, S32 stop = 999999);
  S32 getSelectedItem() const;
  void getSelectedItems(Vector<S32>& out) const;
  void setMultipleSelection(bool on) { mMultipleSelection = on; }
  // The most recently selected first.
  const Vector<LBItem*>& getSelectedList() const { return mSelectedItems; }

  void updateSize();
  const Point2I& getItemSize() const { return mItemSize; }

protected:
  Vector<LBItem*> mItems;
  Vector<LBItem*> mSelectedItems;
  bool mMultipleSelection = true;
  Point2I mItemSize = Point2I(10, 20);
  bool mFitParentWidth = true;
  LBItem* mLastClickItem = nullptr;
};

// A colour text of exactly three words (red, green, blue read with dAtof; alpha 1); false for
// any other count.
bool guiListBoxParseColor(const char* text, ColorF* color);

#endif
