// The text list: rows, sizing and the widest-row cache, sorting, keys, drawing and the script
// interface.
#include "gui/lists/guiTextListCtrl.h"

#include <stdlib.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"

// Keeps the rows in one array of owned text copies and lets code, keys and script edit, sort,
// select and draw them. A change to the number or text of rows goes through resizeToRows to
// setSize, which derives the cell size from the font and the widest row before the base class gets
// the grid size. Widths come from a cache that records the font and column offsets it was measured
// with. The selection is a row index, -1 for none, so ids and texts are first resolved to an index
// by a linear search. The script methods parse their arguments and forward to the same methods.
IMPLEMENT_CONOBJECT(GuiTextListCtrl);

namespace {

enum : U8 { KeyReturn = 3, KeyEnd = 13, KeyHome = 14, KeyLeft = 15, KeyUp = 16, KeyRight = 17,
            KeyDown = 18, KeyDelete = 21 };

// The sort's parameters, read by the comparison functions.
U32 sortColumn = 0;
// Both parameters live at file level because the C sort hands a comparison function nothing but
// two elements; sort and sortNumerical set them just before sorting.
bool sIncreasing = true;

// The rest of the text from column `column` on ("" when it has fewer tabs).
const char* keyFrom(const char* text, U32 column) {
  // For "a\tb\tc" and column 1 this returns "b\tc", not "b", so later columns break ties in a text
  // sort.
  for (U32 c = 0; c < column; c++) {
    const char* tab = strchr(text, '\t');
    if (!tab)
      return "";
    text = tab + 1;
  }
  return text;
}

S32 compareText(const void* a, const void* b) {
  const auto* ea = static_cast<const GuiTextListCtrl::Entry*>(a);
  const auto* eb = static_cast<const GuiTextListCtrl::Entry*>(b);
  const S32 r = dStricmp(keyFrom(ea->text, sortColumn), keyFrom(eb->text, sortColumn));
  return sIncreasing ? r : -r;
}

S32 compareNumber(const void* a, const void* b) {
  const auto* ea = static_cast<const GuiTextListCtrl::Entry*>(a);
  const auto* eb = static_cast<const GuiTextListCtrl::Entry*>(b);
  // A row with too few tabs has the key "" and so sorts as the number 0.
  const F32 va = dAtof(keyFrom(ea->text, sortColumn));
  const F32 vb = dAtof(keyFrom(eb->text, sortColumn));
  // Compared rather than subtracted: a difference such as 0.5 would become 0 as an integer and
  // make unequal rows look equal.
  const S32 r = va < vb ? -1 : va > vb ? 1 : 0;
  return sIncreasing ? r : -r;
}

// Runs `fn` on the piece [start, start + length) as a terminated text (a copy in frame memory
// when the piece is followed by more text).
template <class Fn> void withPiece(const char* start, U32 length, Fn fn) {
  // The last column already ends at the row's own terminator and needs no copy.
  if (start[length] == 0) {
    fn(start);
    return;
  }
  // The copy is gone once this function returns, so `fn` must not keep the pointer.
  FrameTemp<char> piece(length + 1);
  dMemcpy(~piece, start, length);
  (~piece)[length] = 0;
  fn(static_cast<const char*>(~piece));
}

// A row id from script: the text's integer taken modulo 2^32, so ids above 2^31 - 1 and -1
// (0xFFFFFFFF) both survive.
U32 parseId(const char* text) { return U32(strtoll(text, nullptr, 10)); }

// Grows the row array geometrically: the array's own rule grows by 16 at a time, which would
// copy the whole list every 16 rows.
void reserveFor(Vector<GuiTextListCtrl::Entry>& list, U32 count) {
  // With capacity 16 and count 17 this reserves 32; from capacity 0 the count itself decides.
  if (count > list.capacity())
    list.reserve(getMax(count, list.capacity() * 2));
}

}  // namespace

GuiTextListCtrl::GuiTextListCtrl() {
  mActive = true;
  // One column and no rows; setSize tests for this single column before it fits the width to the
  // parent.
  mSize.set(1, 0);
  // One column at offset 0 by default: with no offsets at all, the loops that measure and draw a
  // row would do nothing.
  mColumnOffsets.push_back(0);
}

GuiTextListCtrl::~GuiTextListCtrl() {
  // The array does not free the texts its entries point to. They are freed here directly, as
  // clear() would also resize the grid and set the selection.
  for (U32 i = 0; i < mList.size(); i++)
    freeEntry(mList[i]);
  mList.clear();
}

void GuiTextListCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTextListCtrl C;
  addField("enumerate", TypeBool, Offset(mEnumerate, C));
  addField("resizeCell", TypeBool, Offset(mResizeCell, C));
  // Bound to the member itself, so a change from script calls nothing here; getWidestRowWidth
  // notices it by comparing the offsets with its saved copy.
  addField("columns", TypeS32Vector, Offset(mColumnOffsets, C));
  addField("fitParentWidth", TypeBool, Offset(mFitParentWidth, C));
  addField("clipColumnText", TypeBool, Offset(mClipColumnText, C));
}

void GuiTextListCtrl::onRemove() {
  // Comes before the base class's removal because clear() still resizes the grid and sets the
  // selection.
  clear();
  Parent::onRemove();
}

bool GuiTextListCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // Rows may have been added while there was no font, when setSize leaves the cell size alone.
  // Applying the same grid size again now measures them.
  setSize(mSize);
  return true;
}

void GuiTextListCtrl::freeEntry(Entry& e) {
  // Leaves the entry in the array with a null text, so a caller must erase, refill or drop it
  // before anything reads the row.
  dFree(e.text);
  e.text = nullptr;
}

// ---- Sizing --------------------------------------------------------------------------------------

S32 GuiTextListCtrl::rowWidth(const char* text) const {
  GFont* font = mFont;
  S32 width = 1;
  if (!font)
    return width;
  const char* p = text;
  // With offsets 0 and 100 and pieces 20 and 30 pixels wide, the candidates are 20 and 130, and
  // the row is 130 wide. Text beyond the last offset is not measured.
  for (U32 c = 0; c < mColumnOffsets.size(); c++) {
    const char* tab = strchr(p, '\t');
    const U32 len = tab ? U32(tab - p) : U32(strlen(p));
    const S32 offset = mColumnOffsets[c];
    if (offset >= 0) {
      S64 candidate = 0;
      // Summed in 64 bits, since an offset near 2^31 plus the text width would overflow 32 bits
      // before the cap applies.
      withPiece(p, len, [&](const char* piece) { candidate = S64(offset) + font->getStrWidth(piece); });
      if (candidate > width)
        width = S32(getMin(candidate, S64(kMaxRowWidth)));
    }
    if (!tab)
      break;
    // Reached for a hidden column too, so that the next offset is paired with the next piece of
    // text.
    p = tab + 1;
  }
  return width;
}

S32 GuiTextListCtrl::getWidestRowWidth() {
  GFont* font = mFont;
  // The sizes are compared first, so memcmp reads no further than either array.
  const bool sameColumns = mWidthColumns.size() == mColumnOffsets.size() &&
                           (mColumnOffsets.empty() ||
                            !memcmp(mWidthColumns.address(), mColumnOffsets.address(),
                                    mColumnOffsets.size() * sizeof(S32)));
  if (!mWidthValid || mWidthFont != font || !sameColumns) {
    // Starts from 1, the result for a list without rows.
    mWidestRow = 1;
    for (U32 i = 0; i < mList.size(); i++)
      mWidestRow = getMax(mWidestRow, rowWidth(mList[i].text));
    mWidthValid = true;
    mWidthFont = font;
    mWidthColumns = mColumnOffsets;
  }
  return mWidestRow;
}

void GuiTextListCtrl::setSize(Point2I newSize) {
  mSize = newSize;
  GFont* font = mFont;
  if (font) {
    // Null when the parent is no scroll control; a list that fits its parent then keeps the cell
    // width it had.
    GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
    if (mSize.x == 1 && mFitParentWidth) {
      if (scroll)
        mCellSize.x = scroll->getContentExtent().x;
    } else {
      // Text is drawn 4 pixels into the cell, so the 8 extra leave 4 on either side: a widest row
      // of 130 gives a cell of 138.
      mCellSize.x = getWidestRowWidth() + 8;
    }
    mCellSize.y = S32(font->getHeight()) + 2;
  }
  // Comes last so that the base class works with the new cell size.
  Parent::setSize(newSize);
}

// ---- Rows ----------------------------------------------------------------------------------------

void GuiTextListCtrl::addEntry(U32 id, const char* text) {
  insertEntry(id, text, S32(mList.size()));
}

void GuiTextListCtrl::insertEntry(U32 id, const char* text, S32 index) {
  if (!text)
    text = "";
  const U32 count = mList.size();
  // The sign is tested before the cast, which would turn -3 into a huge number and append. With 5
  // rows, -3 gives 0 and 9 gives 5.
  const U32 at = index < 0 ? 0 : U32(index) > count ? count : U32(index);
  reserveFor(mList, count + 1);
  // Only opens a slot; its text, id and flag must be set before the row is measured below.
  mList.insert(at);
  mList[at].text = dStrdup(text);
  mList[at].id = id;
  mList[at].active = true;
  // A new row only widens the kept width.
  if (mWidthValid && mWidthFont == static_cast<GFont*>(mFont))
    mWidestRow = getMax(mWidestRow, rowWidth(mList[at].text));
  resizeToRows();
}

void GuiTextListCtrl::setEntry(U32 id, const char* text) {
  const S32 index = findEntryById(id);
  if (index == -1) {
    addEntry(id, text);
  } else {
    Entry& e = mList[index];
    // Copied before the old text is freed, because `text` may point into this very row.
    char* copy = dStrdup(text ? text : "");
    freeEntry(e);
    e.text = copy;
    // The old text may have been the widest, and a kept maximum cannot shrink without measuring
    // the rows again.
    invalidateWidth();
    resizeToRows();
  }
  setUpdate();
}

void GuiTextListCtrl::removeEntryByIndex(S32 index) {
  if (index < 0 || U32(index) >= mList.size())
    return;
  freeEntry(mList[index]);
  mList.erase(U32(index));
  invalidateWidth();
  resizeToRows();
  // Later rows have moved up by one, so the old index could now name a different row.
  setSelectedCell(Point2I(-1, -1));
}

void GuiTextListCtrl::removeEntry(U32 id) {
  const S32 index = findEntryById(id);
  if (index != -1)
    removeEntryByIndex(index);
}

void GuiTextListCtrl::clear() {
  // All rows go at once: the result is that of removing them one by one from the first.
  for (U32 i = 0; i < mList.size(); i++)
    freeEntry(mList[i]);
  // Noted before the array is emptied, so that clearing an empty list skips the resize.
  const bool had = !mList.empty();
  mList.clear();
  if (had) {
    invalidateWidth();
    resizeToRows();
  }
  mMouseOverCell.set(-1, -1);
  setSelectedCell(Point2I(-1, -1));
}

void GuiTextListCtrl::setEntryActive(U32 id, bool active) {
  const S32 index = findEntryById(id);
  if (index == -1 || mList[index].active == active)
    return;
  mList[index].active = active;
  // A row that turns inactive loses the selection. The index is checked first, as it need not name
  // an existing row.
  if (!active && mSelectedCell.y >= 0 && U32(mSelectedCell.y) < mList.size() &&
      mList[mSelectedCell.y].id == id)
    setSelectedCell(Point2I(-1, -1));
  setUpdate();
}

bool GuiTextListCtrl::isEntryActive(U32 id) const {
  const S32 index = findEntryById(id);
  return index != -1 && mList[index].active;
}

S32 GuiTextListCtrl::findEntryById(U32 id) const {
  for (U32 i = 0; i < mList.size(); i++)
    if (mList[i].id == id)
      return S32(i);
  return -1;
}

S32 GuiTextListCtrl::findEntryByText(const char* text) const {
  if (!text)
    return -1;
  for (U32 i = 0; i < mList.size(); i++)
    if (!dStricmp(mList[i].text, text))
      return S32(i);
  return -1;
}

S32 GuiTextListCtrl::getSelectedId() const {
  const S32 row = mSelectedCell.y;
  // The id is returned as signed, so 0xFFFFFFFF reads as -1, the same as no selection.
  return row >= 0 && U32(row) < mList.size() ? S32(mList[row].id) : -1;
}

const char* GuiTextListCtrl::getSelectedText() const {
  const S32 row = mSelectedCell.y;
  // The pointer belongs to the row and is valid only until that row is changed or removed.
  return row >= 0 && U32(row) < mList.size() ? mList[row].text : nullptr;
}

const char* GuiTextListCtrl::getScriptValue() { return getSelectedText(); }

void GuiTextListCtrl::setScriptValue(const char* value) {
  const S32 index = findEntryByText(value);
  // A text that no row has clears the selection.
  setSelectedCell(index == -1 ? Point2I(-1, -1) : Point2I(0, index));
}

// ---- Sorting -------------------------------------------------------------------------------------

void GuiTextListCtrl::sort(U32 column, bool increasing) {
  if (mList.size() < 2)
    return;
  sortColumn = column;
  sIncreasing = increasing;
  // Whole entries are moved, so text, id and active flag stay together. The selection is an index
  // and is not adjusted.
  dQsort(mList.address(), mList.size(), sizeof(Entry), compareText);
}

void GuiTextListCtrl::sortNumerical(U32 column, bool increasing) {
  if (mList.size() < 2)
    return;
  sortColumn = column;
  sIncreasing = increasing;
  dQsort(mList.address(), mList.size(), sizeof(Entry), compareNumber);
}

// ---- Selection and keys --------------------------------------------------------------------------

void GuiTextListCtrl::onCellSelected(Point2I cell) {
  // A cleared selection arrives as row -1 and skips the callback, but the console command below
  // still runs.
  if (cell.y >= 0 && U32(cell.y) < mList.size() && isMethod("onSelect")) {
    char id[16];
    // The longest id, "-2147483648", takes 12 bytes with its terminator.
    dSprintf(id, sizeof(id), "%d", S32(mList[cell.y].id));
    Con::executef(this, 3, "onSelect", id, mList[cell.y].text);
  }
  if (mConsoleCommand && mConsoleCommand[0]) {
    // Set before the command runs, so that its script can tell which control called it.
    Con::setVariable("$ThisControl", getIdString());
    Con::evaluate(mConsoleCommand, false, nullptr);
  }
}

bool GuiTextListCtrl::onKeyDown(const GuiEvent& event) {
  // A hidden, inactive or sleeping list reports the key as handled.
  if (!mVisible || !mActive || !mAwake)
    return true;
  const S32 rows = S32(mList.size());
  const S32 row = mSelectedCell.y;
  const S64 ch = mCellSize.y;
  // The scroll distance, positive towards the last row. It is 64 bits wide because 200 million
  // rows of 16 pixels already exceed the 32-bit range; it is clamped only when passed on.
  S64 amount = 0;
  switch (event.keyCode) {
    case KeyReturn:
      if (mAltConsoleCommand && mAltConsoleCommand[0])
        Con::evaluate(mAltConsoleCommand, false, nullptr);
      break;
    case KeyLeft:
    case KeyUp:
      if (row > 0) {
        mSelectedCell.set(0, row - 1);
        amount = -ch;
      }
      break;
    case KeyRight:
    case KeyDown:
      // With nothing selected, the first press selects the first row rather than the second.
      if (row == -1 && rows > 0) {
        mSelectedCell.set(0, 0);
        amount = ch;
      } else if (row >= 0 && row < rows - 1) {
        mSelectedCell.set(0, row + 1);
        amount = ch;
      }
      break;
    case KeyHome:
      if (rows > 0) {
        mSelectedCell.set(0, 0);
        // One pixel more than the height of all rows, which is enough to reach the top from any
        // row.
        amount = -(ch * rows + 1);
      }
      break;
    case KeyEnd:
      if (rows > 0) {
        mSelectedCell.set(0, rows - 1);
        amount = ch * rows + 1;
      }
      break;
    case KeyDelete:
      // The row itself is not removed here: the script callback decides what happens to it.
      if (row >= 0 && row < rows && isMethod("onDeleteKey")) {
        char id[16];
        dSprintf(id, sizeof(id), "%d", S32(mList[row].id));
        Con::executef(this, 2, "onDeleteKey", id);
      }
      return true;
    default:
      return Parent::onKeyDown(event);
  }
  if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent()))
    scroll->scrollDelta(0, S32(getMax(getMin(amount, S64(0x7FFFFFFF)), S64(-0x7FFFFFFF))));
  return true;
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) {
  if (cell.y < 0 || U32(cell.y) >= mList.size())
    return;
  const Entry& e = mList[cell.y];
  GuiControlProfile* p = mProfile;
  if (e.active) {
    if (selected || (mouseOver && p->mMouseOverSelected)) {
      // The box reaches one pixel above and below the cell: for a cell at y 32 and 16 high it
      // starts at 31 and is 18 high. The fill then stays inside its one-pixel border.
      const RectI box(offset.x, offset.y - 1, mCellSize.x, mCellSize.y + 2);
      dglDrawRect(box, p->mBorderColorHL);
      dglDrawRectFill(RectI(box.point.x + 1, box.point.y + 1, box.extent.x - 2, box.extent.y - 2),
                      p->mFillColorHL);
      guiSetModulation(p->mFontColors[1]);
    } else {
      guiSetModulation(mouseOver ? p->mFontColors[1] : p->mFontColors[0]);
    }
  } else {
    guiSetModulation(p->mFontColors[2]);
  }

  GFont* font = mFont;
  if (!font)
    return;
  const char* text = e.text;
  const U32 columns = mColumnOffsets.size();
  for (U32 c = 0; c < columns; c++) {
    const char* tab = strchr(text, '\t');
    const U32 len = tab ? U32(tab - text) : U32(strlen(text));
    const S32 col = mColumnOffsets[c];
    // The 4 pixels are the left half of the margin that setSize adds to the cell width.
    const S64 x = S64(offset.x) + col + 4;
    // Text runs rightwards: a column starting right of the clip shows nothing (and its offset
    // may lie beyond the 32-bit range of screen positions).
    const RectI& current = dglGetClipRect();
    if (col >= 0 && len > 0 && x < S64(current.point.x) + current.extent.x) {
      const Point2I at(S32(x), offset.y);
      withPiece(text, len, [&](const char* piece) {
        if (mClipColumnText && c + 1 < columns) {
          // A copy, because the clip rectangle is replaced below and must be put back for the
          // columns and rows that follow.
          const RectI saved = dglGetClipRect();
          // With offsets 0 and 100 the room is 96: the text starts at 4, so the clip ends at 100,
          // where the next column begins.
          const S64 room = S64(mColumnOffsets[c + 1]) - col - 4;
          RectI clip(at.x, offset.y, S32(getMax(getMin(room, S64(kMaxRowWidth)), S64(0))),
                     mCellSize.y);
          if (clip.intersect(saved)) {
            dglSetClipRect(clip);
            dglDrawText(font, at, piece, p->mFontColors, 9);
            dglSetClipRect(saved);
          } else {
            dglDrawText(font, at, piece, p->mFontColors, 9);
          }
        } else {
          dglDrawText(font, at, piece, p->mFontColors, 9);
        }
      });
    }
    if (!tab)
      break;
    text = tab + 1;
  }
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "") { return object->getSelectedId(); }
ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3, "") {
  const S32 index = object->findEntryById(parseId(argv[2]));
  // An unknown id leaves the selection as it was.
  if (index != -1)
    object->setSelectedCell(Point2I(0, index));
}
ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "") {
  object->setSelectedCell(Point2I(0, dAtoi(argv[2])));
}
ConsoleMethod(GuiTextListCtrl, getSelectedRow, S32, 2, 2, "") { return object->getSelectedRow(); }
ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "") {
  object->setSelectedCell(Point2I(-1, -1));
}
ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5, "") {
  // The count before the insertion, which is the new row's index when it is appended: 3 for a list
  // of three rows. With an explicit index the count is still what is returned.
  const S32 before = S32(object->getNumEntries());
  // The count includes the method name and the object, so 4 means id and text, and 5 adds an
  // index.
  if (argc == 4)
    object->addEntry(parseId(argv[2]), argv[3]);
  else
    object->insertEntry(parseId(argv[2]), argv[3], dAtoi(argv[4]));
  return before;
}
ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "") {
  object->setEntry(parseId(argv[2]), argv[3]);
}
ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4, "") {
  // Ascending unless the script passes a direction.
  object->sort(parseId(argv[2]), argc == 3 ? true : dAtob(argv[3]));
}
ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4, "") {
  object->sortNumerical(parseId(argv[2]), argc == 3 ? true : dAtob(argv[3]));
}
ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "") { return S32(object->getNumEntries()); }
ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "") {
  // Parsed as unsigned, "-1" becomes 4294967295, so the single comparison below rejects negative
  // and too large rows alike.
  const U32 row = parseId(argv[2]);
  return row < object->getNumEntries() ? S32(object->getEntry(row).id) : -1;
}
ConsoleMethod(GuiTextListCtrl, getRowTextById, const char*, 3, 3, "") {
  const S32 index = object->findEntryById(parseId(argv[2]));
  return index == -1 ? "" : object->getEntry(U32(index)).text;
}
ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "") {
  return object->findEntryById(parseId(argv[2]));
}
ConsoleMethod(GuiTextListCtrl, getRowText, const char*, 3, 3, "") {
  const U32 row = parseId(argv[2]);
  return row < object->getNumEntries() ? object->getEntry(row).text : "";
}
ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "") {
  object->removeEntry(parseId(argv[2]));
}
ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3, "") {
  // Parsed as signed; removeEntryByIndex ignores an index outside the list.
  object->removeEntryByIndex(dAtoi(argv[2]));
}
ConsoleMethod(GuiTextListCtrl, scrollVisible, void, 3, 3, "") {
  object->scrollCellVisible(Point2I(0, dAtoi(argv[2])));
}
ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3, "") {
  return object->findEntryByText(argv[2]);
}
ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "") {
  object->setEntryActive(parseId(argv[2]), dAtob(argv[3]));
}
ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "") {
  return object->isEntryActive(parseId(argv[2]));
}
