// The cell grid: selection, the pointer and keys, and drawing the visible cells.
#include "gui/lists/guiArrayCtrl.h"

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platform.h"

// Turns pointer and key events into cells of a grid, keeps one selected and one hovered cell, and
// draws the part of the grid inside the update rectangle. Clicks go through cellAt and keys
// through moveSelection or straight to setSelectedCell, and both meet in cellSelected, which
// stores the cell, scrolls it into view and then calls out to scripts. Those scripts may delete
// the control, so callers that go on afterwards hold a SimObjectPtr to themselves and test it. Hit
// testing and drawing share mHeaderDim, mSize and mCellSize, so a change to the layout has to be
// made in both.
IMPLEMENT_CONOBJECT(GuiArrayCtrl);

namespace {

enum : U8 { KeyPageDown = 11, KeyPageUp = 12, KeyEnd = 13, KeyHome = 14, KeyLeft = 15,
            KeyUp = 16, KeyRight = 17, KeyDown = 18 };

// The first index i >= 0 for which start + (i + 1) * step > limit - 1, i.e. whose span ends at
// or after `limit` (step > 0), in 64 bits so no grid size overflows.
S64 firstSpanEndingAtOrAfter(S64 start, S64 step, S64 limit) {
  const S64 need = limit - start;  // (i + 1) * step >= need
  if (need <= step)
    return 0;
  // Rounds need / step up, then steps back one to get an index. With start 0, step 30 and limit
  // 100 this is 129 / 30 - 1 = 3, the span 90 to 120; with limit 90 it is 2, whose span ends
  // exactly on the limit. Needs of step or less, negative ones included, were answered with 0
  // above, so the rounding only sees positive numbers.
  return (need + step - 1) / step - 1;
}

}  // namespace

// Pointer presses and keys are ignored while mActive is false, so the grid switches itself on from
// the start.
GuiArrayCtrl::GuiArrayCtrl() { mActive = true; }

GuiArrayCtrl::~GuiArrayCtrl() { mFont.unlock(); }

// The font is taken from the profile on waking and released in onSleep; the destructor's unlock
// covers a control destroyed while still awake.
bool GuiArrayCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mFont.unlock();
  mFont = mProfile->mFont;
  return true;
}

void GuiArrayCtrl::onSleep() {
  Parent::onSleep();
  mFont.unlock();
}

// ---- Selection -----------------------------------------------------------------------------------

void GuiArrayCtrl::onCellSelected(Point2I cell) {
  if (isMethod("onSelect")) {
    char col[32], row[32];
    dSprintf(col, sizeof(col), "%g", F64(cell.x));
    dSprintf(row, sizeof(row), "%g", F64(cell.y));
    Con::executef(this, 3, "onSelect", col, row);
  }
  if (mConsoleCommand && mConsoleCommand[0]) {
    Con::setVariable("$ThisControl", getIdString());
    Con::evaluate(mConsoleCommand, false, nullptr);
  }
}

void GuiArrayCtrl::onCellHighlighted(Point2I) {}

// An invalid cell clears the selection and answers false without any callback. A valid one is
// stored before onCellSelected runs, so a script that asks for the selection already gets the new
// cell. Selecting the cell that is already selected calls the scripts again.
bool GuiArrayCtrl::cellSelected(Point2I cell) {
  if (!isValidCell(cell)) {
    mSelectedCell.set(-1, -1);
    return false;
  }
  mSelectedCell = cell;
  scrollCellVisible(cell);
  // onCellSelected runs script code that can delete this control; the pointer turns null then, and
  // setUpdate is skipped instead of touching freed memory.
  SimObjectPtr<GuiArrayCtrl> self(this);
  onCellSelected(cell);
  if (!self.isNull())
    setUpdate();
  return true;
}

void GuiArrayCtrl::scrollCellVisible(Point2I cell) {
  // Does nothing unless the direct parent is a scroll control. With cells of 80 by 30, cell (2, 5)
  // asks for the rectangle at (160, 150), 80 wide and 30 high.
  GuiScrollCtrl* parent = dynamic_cast<GuiScrollCtrl*>(getParent());
  if (!parent || cell.x < 0 || cell.y < 0)
    return;
  parent->scrollRectVisible(RectI(S32(S64(cell.x) * mCellSize.x), S32(S64(cell.y) * mCellSize.y),
                                  mCellSize.x, mCellSize.y));
}

void GuiArrayCtrl::setSize(Point2I newSize) {
  mSize = newSize;
  // The extent is worked out in 64 bits and cut to the range of a non-negative S32, so a huge grid
  // saturates instead of wrapping. With no headers, 5 by 30 cells of 80 by 30 give 400 by 900.
  const S64 w = S64(mHeaderDim.x) + S64(mSize.x) * mCellSize.x;
  const S64 h = S64(mHeaderDim.y) + S64(mSize.y) * mCellSize.y;
  const auto cut = [](S64 v) { return S32(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < 0 ? 0 : v); };
  resize(mBounds.point, Point2I(cut(w), cut(h)));
}

// ---- Pointer -------------------------------------------------------------------------------------

Point2I GuiArrayCtrl::cellAt(const Point2I& screenPoint, bool* valid) const {
  const Point2I p = globalToLocalCoord(screenPoint) - mHeaderDim;
  Point2I cell(-1, -1);
  // The sign is tested before dividing because integer division rounds towards zero: -5 / 80 would
  // be 0, and a pointer over the header strip would hit column 0. With a header 40 wide and cells
  // 80 wide, local x 130 becomes 90, which is column 1.
  if (mCellSize.x > 0 && p.x >= 0)
    cell.x = p.x / mCellSize.x;
  if (mCellSize.y > 0 && p.y >= 0)
    cell.y = p.y / mCellSize.y;
  *valid = isValidCell(cell);
  return cell;
}

void GuiArrayCtrl::markCell(const Point2I& cell) {
  setUpdateRegion(Point2I(S32(mHeaderDim.x + S64(cell.x) * mCellSize.x),
                          S32(mHeaderDim.y + S64(cell.y) * mCellSize.y)),
                  mCellSize);
}

void GuiArrayCtrl::onMouseDown(const GuiEvent& event) {
  if (!mActive || !mAwake || !mVisible)
    return;
  Parent::onMouseDown(event);
  bool valid;
  const Point2I cell = cellAt(event.mousePoint, &valid);
  if (!valid)
    return;
  // Taken before setSelectedCell overwrites it. The alternate command needs a repeated click on a
  // cell that was already selected, so the first click on a cell only selects it.
  const Point2I previous = mSelectedCell;
  SimObjectPtr<GuiArrayCtrl> self(this);
  setSelectedCell(cell);
  if (self.isNull())
    return;
  if (event.mouseClickCount > 1 && mSelectedCell == previous && mAltConsoleCommand &&
      mAltConsoleCommand[0])
    Con::evaluate(mAltConsoleCommand, false, nullptr);
}

void GuiArrayCtrl::onRightMouseDown(const GuiEvent& event) {
  if (!mActive || !mAwake || !mVisible)
    return;
  Parent::onRightMouseDown(event);
  bool valid;
  const Point2I cell = cellAt(event.mousePoint, &valid);
  // The selection is left alone here; the script gets the column, the row and the pointer position
  // as "x y" in screen coordinates.
  if (!valid || !isMethod("onRightMouseDown"))
    return;
  char col[16], row[16], pos[32];
  dSprintf(col, sizeof(col), "%d", cell.x);
  dSprintf(row, sizeof(row), "%d", cell.y);
  dSprintf(pos, sizeof(pos), "%d %d", event.mousePoint.x, event.mousePoint.y);
  Con::executef(this, 4, "onRightMouseDown", col, row, pos);
}

void GuiArrayCtrl::onMouseMove(const GuiEvent& event) {
  bool valid;
  const Point2I cell = cellAt(event.mousePoint, &valid);
  // Only the cell left and the cell entered are marked for redrawing, and only when the pointer
  // crosses into another cell. onCellHighlighted below is called on every move, also when the cell
  // stays the same.
  if (cell != mMouseOverCell) {
    if (mMouseOverCell.x != -1)
      markCell(mMouseOverCell);
    if (valid) {
      markCell(cell);
      mMouseOverCell = cell;
    } else {
      mMouseOverCell.set(-1, -1);
    }
  }
  onCellHighlighted(mMouseOverCell);
}

void GuiArrayCtrl::onMouseDragged(const GuiEvent& event) { onMouseMove(event); }

void GuiArrayCtrl::onMouseEnter(const GuiEvent& event) {
  bool valid;
  const Point2I cell = cellAt(event.mousePoint, &valid);
  if (!valid)
    return;
  mMouseOverCell = cell;
  markCell(cell);
  onCellHighlighted(cell);
}

void GuiArrayCtrl::onMouseLeave(const GuiEvent&) {
  markCell(mMouseOverCell);
  mMouseOverCell.set(-1, -1);
  onCellHighlighted(mMouseOverCell);
}

// ---- Keys ----------------------------------------------------------------------------------------

void GuiArrayCtrl::moveSelection(S32 dx, S32 dy) {
  if (mSize.x <= 0 || mSize.y <= 0)
    return;
  // With nothing selected, any direction selects the first cell, whatever dx and dy are.
  if (mSelectedCell.x == -1 || mSelectedCell.y == -1) {
    setSelectedCell(Point2I(0, 0));
    return;
  }
  // The target is held inside the grid: from row 28 of 30, a page of 9 gives 37, cut to 29. The
  // sum is made in 64 bits so a large step cannot overflow. At an edge the same cell is selected
  // again, which repeats its callbacks.
  const S64 x = getMax(getMin(S64(mSelectedCell.x) + dx, S64(mSize.x) - 1), S64(0));
  const S64 y = getMax(getMin(S64(mSelectedCell.y) + dy, S64(mSize.y) - 1), S64(0));
  setSelectedCell(Point2I(S32(x), S32(y)));
}

bool GuiArrayCtrl::onKeyDown(const GuiEvent& event) {
  if (!mVisible || !mActive || !mAwake)
    return true;
  // A page is one row less than fit in the parent's height, so one row stays in view as a
  // reference: a height of 300 with rows of 30 gives 9. Anything below one row falls back to 1, so
  // the page keys still move.
  S32 page = 1;
  if (GuiControl* parent = getParent()) {
    if (mCellSize.y > 0) {
      const S32 rows = parent->getExtent().y / mCellSize.y - 1;
      if (rows >= 1)
        page = rows;
    }
  }
  const bool any = mSize.x > 0 && mSize.y > 0;
  switch (event.keyCode) {
    case KeyPageDown: moveSelection(0, page); return true;
    case KeyPageUp: moveSelection(0, -page); return true;
    // End goes to the first column of the last row, not to the last column. On an empty grid the
    // selection is cleared directly, without callbacks.
    case KeyEnd:
      if (any)
        setSelectedCell(Point2I(0, mSize.y - 1));
      else
        mSelectedCell.set(-1, -1);
      return true;
    case KeyHome:
      if (any)
        setSelectedCell(Point2I(0, 0));
      else
        mSelectedCell.set(-1, -1);
      return true;
    case KeyLeft: moveSelection(-1, 0); return true;
    case KeyUp: moveSelection(0, -1); return true;
    case KeyRight: moveSelection(1, 0); return true;
    case KeyDown: moveSelection(0, 1); return true;
    default: return Parent::onKeyDown(event);
  }
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiArrayCtrl::onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerSize) {
  if (mProfile->mBorder)
    dglDrawRectFill(RectI(offset.x + headerSize.x, parentOffset.y,
                          mBounds.extent.x - headerSize.x, headerSize.y),
                    mProfile->mBorderColor);
}

void GuiArrayCtrl::onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerSize,
                                     Point2I cell) {
  const ColorI color = (cell.x & 1) ? ColorI{255, 0, 0, 255} : ColorI{0, 255, 0, 255};
  dglDrawRectFill(RectI(parentOffset.x, offset.y, headerSize.x, mCellSize.y), color);
}

// The default look, with selection winning over hover. Other cells take their colour from the
// parity of column and row: (0, 0) is black, (1, 0) magenta and (1, 1) yellow.
void GuiArrayCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) {
  ColorI color;
  if (selected)
    color = ColorI{255, 0, 0, 255};
  else if (mouseOver)
    color = ColorI{0, 0, 255, 255};
  else
    color = ColorI{U8(255 * (cell.x & 1)), U8(255 * (cell.y & 1)), U8(255 * ((cell.x + cell.y) & 1)),
                   255};
  dglDrawRectFill(RectI(offset, mCellSize), color);
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI& updateRect) {
  GuiControl* parent = getParent();
  if (!parent)
    return;
  RectI clip = updateRect;
  const Point2I parentOffset = parent->localToGlobalCoord(Point2I(0, 0));

  if (mHeaderDim.y > 0) {
    RectI strip(parentOffset.x + mHeaderDim.x, parentOffset.y, updateRect.extent.x, mHeaderDim.y);
    if (strip.intersect(clip)) {
      dglSetClipRect(strip);
      onRenderColumnHeaders(offset, parentOffset, mHeaderDim);
      clip.point.y = strip.point.y + strip.extent.y - 1;
    }
    offset.y += mHeaderDim.y;
  }
  if (mHeaderDim.x > 0) {
    clip.point.x = getMax(clip.point.x, parentOffset.x + mHeaderDim.x);
    offset.x += mHeaderDim.x;
  }
  // firstSpanEndingAtOrAfter divides by the cell size, so sizes of zero or less must leave before
  // it is called.
  if (mCellSize.x <= 0 || mCellSize.y <= 0 || mSize.x <= 0 || mSize.y <= 0)
    return;

  // The visible rows and columns, computed: a row is drawn unless it ends above the update
  // rectangle, and drawing stops at the first row starting at or below its bottom.
  const S64 uTop = updateRect.point.y, uBottom = S64(updateRect.point.y) + updateRect.extent.y;
  const S64 uLeft = updateRect.point.x, uRight = S64(updateRect.point.x) + updateRect.extent.x;
  const S64 cw = mCellSize.x, ch = mCellSize.y;
  // With offset.y 0, rows of 30 and an update rectangle from 100 to 200, the loop starts at row 3
  // (90 to 120) and stops at row 7, which starts at 210.
  const S64 firstRow = firstSpanEndingAtOrAfter(offset.y, ch, uTop);
  const S64 firstCol = firstSpanEndingAtOrAfter(offset.x, cw, uLeft);
  for (S64 j = firstRow; j < mSize.y; j++) {
    const S64 top = offset.y + j * ch;
    if (top >= uBottom)
      break;
    if (mHeaderDim.x > 0) {
      RectI header(parentOffset.x, S32(top), mHeaderDim.x, mCellSize.y);
      if (header.intersect(clip)) {
        dglSetClipRect(header);
        onRenderRowHeader(Point2I(0, S32(top)), Point2I(parentOffset.x, S32(top)), mHeaderDim,
                          Point2I(0, S32(j)));
      }
    }
    for (S64 i = firstCol; i < mSize.x; i++) {
      const S64 left = offset.x + i * cw;
      if (left >= uRight)
        break;
      RectI cellRect(S32(left), S32(top), mCellSize.x, mCellSize.y);
      // intersect also shrinks cellRect to the visible part, which then serves as the clip.
      // onRenderCell still gets the full cell's corner, so a partly hidden cell is drawn in place
      // and cut off.
      if (!cellRect.intersect(clip))
        continue;
      dglSetClipRect(cellRect);
      const Point2I cell{S32(i), S32(j)};
      onRenderCell(Point2I(S32(left), S32(top)), cell, cell == mSelectedCell,
                   cell == mMouseOverCell);
    }
  }
}
