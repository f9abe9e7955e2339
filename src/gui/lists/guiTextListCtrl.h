// The text list: a one-column cell grid whose rows each carry an unsigned id (not required to be
// unique: lookups find the first row with it), a line of text whose tabs divide it into columns,
// and an active flag. Column c of a row is drawn at the pixel offset columns[c] (+ 4) of the
// cell; a negative offset hides that column, which is then neither drawn nor measured.
//
// Cells are sized only while the control holds a loaded font: the height is the font height + 2;
// the width is the parent scroll control's content width for a one-column list with
// "fitParentWidth", else 8 more than the widest row. The widest row width is kept and is
// recomputed from every row only after a removal, a changed text, or a change of "columns" or of
// the font; an added row only widens it. A row width is capped at kMaxRowWidth (2^24 pixels), so
// cell rectangles and screen positions stay far inside 32 bits whatever the "columns" offsets.
//
// Sorting keys start at column `sortColumn` of the text; `sort` compares the whole rest of the
// row ignoring case, `sortNumerical` the 32-bit values of its first number. The order of rows
// that compare equal is not kept (the C library's sort).
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUITEXTLISTCTRL_H
#define KALVO_GUI_LISTS_GUITEXTLISTCTRL_H

#include "core/tVector.h"
#include "gui/lists/guiArrayCtrl.h"

class GuiTextListCtrl : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  enum : S32 { kMaxRowWidth = 1 << 24 };

  struct Entry {
    char* text;  // owned, terminated
    U32 id;
    bool active;
  };

  GuiTextListCtrl();
  ~GuiTextListCtrl() override;
  DECLARE_CONOBJECT(GuiTextListCtrl);
  static void initPersistFields();

  void onRemove() override;
  bool onWake() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;
  bool onKeyDown(const GuiEvent& event) override;
  void onCellSelected(Point2I cell) override;
  void setSize(Point2I newSize) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void setCellSize(const Point2I& size) { mCellSize = size; }
  virtual void getCellSize(Point2I& size) { size = mCellSize; }
  virtual void addEntry(U32 id, const char* text);
  // An index below 0 inserts at the top, one past the end appends.
  virtual void insertEntry(U32 id, const char* text, S32 index);
  virtual void removeEntryByIndex(S32 index);
  virtual void sort(U32 column, bool increasing = true);
  virtual void sortNumerical(U32 column, bool increasing = true);

  // ---- Rows ----------------------------------------------------------------------------------
  void setEntry(U32 id, const char* text);
  void removeEntry(U32 id);
  void clear();
  void setEntryActive(U32 id, bool active);
  bool isEntryActive(U32 id) const;
  S32 findEntryById(U32 id) const;
  S32 findEntryByText(const char* text) const;
  S32 getSelectedId() const;
  S32 getSelectedRow() const { return mSelectedCell.y; }
  const char* getSelectedText() const;
  U32 getNumEntries() const { return mList.size(); }
  const Entry& getEntry(U32 index) const { return mList[index]; }
  // The widest row width as kept (1 with no row), for tests and benches.
  S32 getWidestRowWidth();

protected:
  // The pixel width of one row's measured columns (at least 1); 1 without a font.
  S32 rowWidth(const char* text) const;
  void invalidateWidth() { mWidthValid = false; }
  void resizeToRows() { setSize(Point2I(1, S32(mList.size()))); }
  void freeEntry(Entry& e);

  Vector<Entry> mList;
  bool mEnumerate = false;
  bool mResizeCell = true;
  Vector<S32> mColumnOffsets;
  bool mFitParentWidth = true;
  bool mClipColumnText = false;

  // The widest row cache and what it was measured with.
  S32 mWidestRow = 1;
  bool mWidthValid = false;
  const GFont* mWidthFont = nullptr;
  Vector<S32> mWidthColumns;
};

#endif
