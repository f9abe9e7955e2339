// The cell grid: `gridSize` columns by rows of equal `cellSize` cells, with an optional strip of
// column headers along the top (`headerSize`.y high) and of row headers along the left
// (`headerSize`.x wide), one selected cell and one cell under the pointer. It is normally the
// only child of a GuiScrollCtrl: its extent is the whole grid, the scroll control shows a window
// onto it, and a selected cell is scrolled into view. The headers stay on the parent's top and
// left edges while the cells scroll under them.
//
// Cell (column, row) lies at (headerSize.x + column * cellSize.x, headerSize.y + row *
// cellSize.y) in the control's coordinates; the rectangle asked of the scroll control leaves
// the header offset out. `selectedCell` is a valid cell or (-1, -1).
//
// A cell size of zero or less gives no hit (no division); drawing visits only the visible rows
// and columns, computed from the update rectangle, so a grid of any size costs the same a frame.
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUIARRAYCTRL_H
#define KALVO_GUI_LISTS_GUIARRAYCTRL_H

#include "core/resManager.h"
#include "gui/guiControl.h"

class GFont;

class GuiArrayCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiArrayCtrl();
  ~GuiArrayCtrl() override;
  DECLARE_CONOBJECT(GuiArrayCtrl);

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // "onSelect" (column, row as "%g"), then "Command" with "$ThisControl".
  virtual void onCellSelected(Point2I cell);
  virtual void onCellHighlighted(Point2I cell);
  virtual void setSize(Point2I newSize);
  virtual void onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerSize);
  virtual void onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerSize,
                                 Point2I cell);
  virtual void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

  // ---- Selection -----------------------------------------------------------------------------
  bool isValidCell(const Point2I& cell) const {
    return cell.x >= 0 && cell.x < mSize.x && cell.y >= 0 && cell.y < mSize.y;
  }
  void setSelectedCell(Point2I cell) { cellSelected(cell); }
  bool cellSelected(Point2I cell);
  Point2I getSelectedCell() const { return mSelectedCell; }
  void deselectCells() { mSelectedCell.set(-1, -1); }
  void scrollCellVisible(Point2I cell);
  void scrollSelectionVisible() { scrollCellVisible(mSelectedCell); }
  void getScrollDimensions(S32& cellHeight, S32& rowCount) const {
    cellHeight = mCellSize.y;
    rowCount = mSize.y;
  }
  const Point2I& getGridSize() const { return mSize; }
  const Point2I& getHeaderSize() const { return mHeaderDim; }
  void setHeaderSize(const Point2I& size) { mHeaderDim = size; }
  Point2I getMouseOverCell() const { return mMouseOverCell; }

protected:
  // The cell under a pointer (screen coordinates): -1 in an axis outside the cells or with a
  // cell size of zero or less; `valid` says whether it is a cell of the grid.
  Point2I cellAt(const Point2I& screenPoint, bool* valid) const;
  void markCell(const Point2I& cell);
  void moveSelection(S32 dx, S32 dy);

  Point2I mHeaderDim = Point2I(0, 0);
  Point2I mSize = Point2I(5, 30);
  Point2I mCellSize = Point2I(80, 30);
  Point2I mSelectedCell = Point2I(-1, -1);
  Point2I mMouseOverCell = Point2I(-1, -1);
  Resource<GFont> mFont;
};

#endif
