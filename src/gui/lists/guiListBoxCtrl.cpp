// The list box: items, selection, sizing, pointer, drawing and the script interface.
#include "gui/lists/guiListBoxCtrl.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"

// Keeps a list of text items with optional colours, tracks which are selected, and draws them as
// rows of equal height. Selection is stored twice, as a flag in each item and as pointers in
// mSelectedItems, and the two must change together. Clicks and script calls both end in
// addSelection or removeSelection, which update that state first and then call the script. Since a
// script may delete items or the whole box, code that continues after such a call checks both
// again. updateSize derives mItemSize from the profile's font, and drawing and hit testing both
// rely on it.
IMPLEMENT_CONOBJECT(GuiListBoxCtrl);

namespace {

enum : U8 { ModShift = 0x03, ModCtrl = 0x0C };

const ColorI kBlack = {0, 0, 0, 255};

// The channel as 8 bits: 255 * c + 0.5, truncated (and kept in range).
U8 toByte(F32 c) {
  // The added half rounds to the nearest value: 0.5 gives 127.5 + 0.5 = 128. The range is tested
  // before the cast because converting an out-of-range float to U8 is undefined.
  const F32 v = 255.0f * c + 0.5f;
  return v <= 0.0f ? 0 : v >= 255.0f ? 255 : U8(v);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// Takes exactly three words separated by spaces, tabs or newlines and sets alpha to 1: "1 0.5 0"
// becomes (1, 0.5, 0, 1). On failure the caller's colour is left untouched.
bool guiListBoxParseColor(const char* text, ColorF* color) {
  if (!text)
    return false;
  F32 v[3] = {0, 0, 0};
  S32 words = 0;
  for (const char* p = text; *p;) {
    while (*p && isSpace(*p))
      p++;
    if (!*p)
      break;
    // Words past the third are counted but not stored, so a longer text stays within the array and
    // is still refused by the count below.
    if (words < 3)
      v[words] = F32(dAtof(p));
    words++;
    while (*p && !isSpace(*p))
      p++;
  }
  if (words != 3)
    return false;
  *color = ColorF{v[0], v[1], v[2], 1.0f};
  return true;
}

GuiListBoxCtrl::GuiListBoxCtrl() = default;

GuiListBoxCtrl::~GuiListBoxCtrl() {
  while (!mItems.empty())
    deleteItem(0);
}

void GuiListBoxCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("AllowMultipleSelections", TypeBool, Offset(mMultipleSelection, GuiListBoxCtrl));
  addField("FitParentWidth", TypeBool, Offset(mFitParentWidth, GuiListBoxCtrl));
}

bool GuiListBoxCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // updateSize gives up when there is no profile or font, so items added before that point are
  // measured here.
  updateSize();
  return true;
}

// With FitParentWidth set, the row width follows the scroll control's content width and has to be
// worked out again whenever the parent changes size.
void GuiListBoxCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) {
  Parent::parentResized(oldParentExtent, newParentExtent);
  updateSize();
}

// ---- Items ---------------------------------------------------------------------------------------

S32 GuiListBoxCtrl::insertItem(S32 index, const char* text, void* data) {
  if (!text) {
    Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL string");
    return -1;
  }
  // The index is pulled into range instead of refused: in a list of three, 9 appends at 3 and -4
  // inserts at 0. The index really used is returned.
  if (index < 0)
    index = 0;
  if (index > S32(mItems.size()))
    index = S32(mItems.size());
  LBItem* item = new LBItem;
  // The item only points at text held by the string table, so deleteItem frees the record and
  // leaves the text.
  item->text = StringTable->insert(text, false);
  item->selected = false;
  item->data = data;
  item->color = ColorF{0, 0, 0, 0};
  item->hasColor = false;
  mItems.insert(U32(index));
  // The slot opened by insert must be filled before updateSize runs, since that may read the text
  // of every item.
  mItems[index] = item;
  updateSize();
  return index;
}

S32 GuiListBoxCtrl::insertItemWithColor(S32 index, const char* text, const ColorF& color,
                                        void* data) {
  if (!text) {
    Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL string");
    return -1;
  }
  // This one combination stands for "no colour" and is refused before anything is inserted.
  if (color.red == -1.0f && color.green == -1.0f && color.blue == -1.0f && color.alpha == 1.0f) {
    Con::warnf("GuiListBoxCtrl::insertItem - cannot add NULL color");
    return -1;
  }
  // The returned index is used from here on, because insertItem may have moved the requested one
  // into range.
  const S32 at = insertItem(index, text, data);
  if (at >= 0) {
    mItems[at]->color = color;
    mItems[at]->hasColor = true;
  }
  return at;
}

void GuiListBoxCtrl::deleteItem(S32 index) {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::deleteItem - index out of range!");
    return;
  }
  LBItem* item = mItems[index];
  if (!item) {
    Con::warnf("GuiListBoxCtrl::deleteItem - Bad Item Data!");
    return;
  }
  // The pointer has to leave mSelectedItems before the item is freed, or clearSelection would
  // later write to freed memory. No onUnSelect is sent for a deleted item.
  if (item->selected) {
    for (U32 i = 0; i < mSelectedItems.size(); i++)
      if (mSelectedItems[i] == item) {
        mSelectedItems.erase_fast(i);
        break;
      }
  }
  mItems.erase(U32(index));
  // The marker is not null, so a following Shift click still takes the range branch in
  // onMouseDown. There getItemIndex answers -1, which setCurSelRange raises to 0, and the range
  // runs from the first item to the clicked one.
  if (mLastClickItem == item)
    mLastClickItem = reinterpret_cast<LBItem*>(-1);  // no item of the list any more
  delete item;
}

void GuiListBoxCtrl::clearItems() {
  while (!mItems.empty())
    deleteItem(0);
  mSelectedItems.clear();
}

const char* GuiListBoxCtrl::getItemText(S32 index) const {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
    return "";
  }
  return mItems[index]->text;
}

void GuiListBoxCtrl::setItemText(S32 index, const char* text) {
  if (!text) {
    Con::warnf("GuiListBoxCtrl::setItemText - Invalid Text Specified!");
    return;
  }
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
    return;
  }
  mItems[index]->text = StringTable->insert(text, false);
}

void GuiListBoxCtrl::setItemColor(S32 index, const ColorF& color) {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
    return;
  }
  mItems[index]->color = color;
  mItems[index]->hasColor = true;
}

void GuiListBoxCtrl::clearItemColor(S32 index) {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
    return;
  }
  // Only the flag is dropped; the stored colour stays but is not drawn while hasColor is false.
  mItems[index]->hasColor = false;
}

// Compares addresses without looking inside item, so it can also be asked about a pointer whose
// item has been deleted. onMouseDown depends on this after script calls.
S32 GuiListBoxCtrl::getItemIndex(const LBItem* item) const {
  for (U32 i = 0; i < mItems.size(); i++)
    if (mItems[i] == item)
      return S32(i);
  return -1;
}

S32 GuiListBoxCtrl::findItemText(const char* text, bool caseSensitive) const {
  if (!text || !text[0]) {
    Con::warnf("GuiListBoxCtrl::findItemText - No Text Specified!");
    return -1;
  }
  // The first match wins, so of several items with the same text the lowest index is returned.
  for (U32 i = 0; i < mItems.size(); i++)
    if ((caseSensitive ? dStrcmp(mItems[i]->text, text) : dStricmp(mItems[i]->text, text)) == 0)
      return S32(i);
  return -1;
}

// ---- Selection -----------------------------------------------------------------------------------

void GuiListBoxCtrl::addSelection(LBItem* item, S32 index) {
  // An item that is already selected is left as it is, with no second onSelect. In single mode the
  // earlier selection is dropped without an onUnSelect call.
  if (!mMultipleSelection) {
    if (!mSelectedItems.empty() && mSelectedItems[0] == item)
      return;
    clearSelection();
  } else {
    for (U32 i = 0; i < mSelectedItems.size(); i++)
      if (mSelectedItems[i] == item)
        return;
  }
  // Flag and list are both updated before the script is called, so a handler that queries the box
  // sees the new selection.
  item->selected = true;
  mSelectedItems.push_front(item);
  char indexText[16];
  dSprintf(indexText, sizeof(indexText), "%d", index);
  Con::executef(this, 3, "onSelect", indexText, item->text);
}

void GuiListBoxCtrl::addSelection(S32 index) {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::addSelection- index out of range!");
    return;
  }
  addSelection(mItems[index], index);
}

void GuiListBoxCtrl::removeSelection(LBItem* item, S32 index) {
  // An item that is not selected is passed over silently. After the callback the loop is left at
  // once, since the script may have changed the list being walked.
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase(i);
      item->selected = false;
      char indexText[16];
      dSprintf(indexText, sizeof(indexText), "%d", index);
      Con::executef(this, 3, "onUnSelect", indexText, item->text);
      return;
    }
}

void GuiListBoxCtrl::removeSelection(S32 index) {
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::removeSelection - index out of range!");
    return;
  }
  removeSelection(mItems[index], index);
}

// Walks only the selected items to reset their flags, and sends no onUnSelect for them.
void GuiListBoxCtrl::clearSelection() {
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    mSelectedItems[i]->selected = false;
  mSelectedItems.clear();
}

void GuiListBoxCtrl::setCurSel(S32 index) {
  // -1 is the request to select nothing; other negative values are warned about and change
  // nothing. With multiple selection on, a valid index is added to what is already selected.
  if (index == -1) {
    clearSelection();
    return;
  }
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setCurSel - index out of range!");
    return;
  }
  addSelection(mItems[index], index);
}

void GuiListBoxCtrl::setCurSelRange(S32 start, S32 stop) {
  if (mItems.empty())
    return;
  const S32 last = S32(mItems.size()) - 1;
  // Both ends are brought into the list and may come in either order: with ten items, 7 and 999999
  // select 7 to 9. In single mode each step replaces the one before, so the highest index stays
  // selected.
  start = getMax(0, getMin(start, last));
  stop = getMax(0, getMin(stop, last));
  const S32 lo = getMin(start, stop), hi = getMax(start, stop);
  SimObjectPtr<GuiListBoxCtrl> self(this);
  // Each addSelection can run onSelect, so the box and the current item count are checked again
  // before every step.
  for (S32 i = lo; i <= hi && !self.isNull() && i < S32(mItems.size()); i++)
    addSelection(mItems[i], i);
}

S32 GuiListBoxCtrl::getSelectedItem() const {
  if (mSelectedItems.empty() || mItems.empty())
    return -1;
  // Scans in list order, so with several items selected the answer is the lowest index, not the
  // one selected last.
  for (U32 i = 0; i < mItems.size(); i++)
    if (mItems[i]->selected)
      return S32(i);
  return -1;
}

void GuiListBoxCtrl::getSelectedItems(Vector<S32>& out) const {
  out.clear();
  if (mSelectedItems.empty())
    return;
  for (U32 i = 0; i < mItems.size(); i++)
    if (mItems[i]->selected)
      out.push_back(S32(i));
}

// ---- Sizing and drawing --------------------------------------------------------------------------

void GuiListBoxCtrl::updateSize() {
  if (!mProfile)
    return;
  GFont* font = mProfile->mFont;
  if (!font)
    return;
  GuiScrollCtrl* parent = dynamic_cast<GuiScrollCtrl*>(getParent());
  if (mFitParentWidth && parent) {
    mItemSize.x = parent->getContentExtent().x;
  } else {
    // Without a width to fit, the widest text sets the row width: texts of 40 and 75 give 75 + 6 =
    // 81. Starting at 1 keeps the width positive for an empty list.
    S32 widest = 1;
    for (U32 i = 0; i < mItems.size(); i++)
      widest = getMax(widest, S32(font->getStrWidth(mItems[i]->text)));
    mItemSize.x = widest + 6;
  }
  mItemSize.y = S32(font->getHeight()) + 2;
  // Rows are the font height plus 2, so a font of 14 and ten items give 160. The product is made
  // in 64 bits and capped at the largest S32.
  const S64 height = S64(mItemSize.y) * mItems.size();
  resize(getPosition(), Point2I(mItemSize.x, S32(getMin(height, S64(0x7FFFFFFF)))));
}

void GuiListBoxCtrl::onRenderItem(RectI itemRect, LBItem* item) {
  // The highlight is filled first so that the text lands on top of it.
  if (item->selected)
    dglDrawRectFill(itemRect, mProfile->mFillColor);
  guiSetModulation(mProfile->mFontColors[0]);
  renderJustifiedText(Point2I(itemRect.point.x + 2, itemRect.point.y), itemRect.extent,
                      item->text);
}

void GuiListBoxCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!mProfile)
    return;
  const S32 h = mItemSize.y;
  const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
  for (U32 i = 0; i < mItems.size(); i++) {
    const S64 top = S64(offset.y) + S64(i) * h;
    // Rows above the update rectangle are skipped, and the first one at or below its bottom ends
    // the loop, since tops only grow. With rows of 16 from offset 0 and an update from 100 to 200,
    // items 6 to 12 are drawn.
    if (top + h < updateRect.point.y)
      continue;
    if (top >= updateBottom)
      break;
    LBItem* item = mItems[i];
    S32 shift = 0;
    if (item->hasColor) {
      // The 5 by 5 swatch sits one pixel in, leaving room for its 7 by 7 black frame to start at
      // the text offset. The item's rectangle then moves 6 to the right, and onRenderItem adds 2
      // more before the text.
      const RectI swatch(offset.x + mProfile->mTextOffset.x + 1, S32(top) + 6, 5, 5);
      const ColorI c = {toByte(item->color.red), toByte(item->color.green),
                        toByte(item->color.blue), toByte(item->color.alpha)};
      dglDrawRectFill(swatch, c);
      dglDrawRect(RectI(swatch.point.x - 1, swatch.point.y - 1, 7, 7), kBlack);
      shift = 6;
    }
    onRenderItem(RectI(offset.x + mProfile->mTextOffset.x + shift, S32(top), mItemSize.x, h),
                 item);
  }
  dglSetClipRect(updateRect);
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiListBoxCtrl::onMouseDown(const GuiEvent& event) {
  const Point2I p = globalToLocalCoord(event.mousePoint);
  if (mItemSize.y <= 0)
    return;
  // A click at local y 35 with rows of 16 hits item 2. Points above the first row become -1 and
  // are dropped with those below the last.
  const S32 hit = p.y < 0 ? -1 : S32(floor(F64(p.y) / F64(mItemSize.y)));
  if (hit < 0 || hit >= S32(mItems.size()) || !mItems[hit])
    return;
  LBItem* item = mItems[hit];
  // The selection calls below can run script handlers that delete the box; this pointer is tested
  // before members are used again.
  SimObjectPtr<GuiListBoxCtrl> self(this);

  if (!mMultipleSelection) {
    // Read before setCurSel changes it. Both double-click reactions need the row to have been
    // selected before this click, so quick clicks on two different rows only move the selection.
    const S32 previous = getSelectedItem();
    if (previous != -1 && previous != hit)
      clearSelection();
    setCurSel(hit);
    if (self.isNull())
      return;
    if (hit == previous && event.mouseClickCount == 2 && isMethod("onDoubleClick"))
      Con::executef(this, 1, "onDoubleClick");
    if (self.isNull())
      return;
    // A handler may have deleted the clicked item, so it is remembered only if it is still in the
    // list.
    mLastClickItem = getItemIndex(item) >= 0 ? item : nullptr;
    // Runs for every click count above 1, whereas onDoubleClick is called only at exactly 2.
    if (hit == previous && event.mouseClickCount > 1 && mAltConsoleCommand &&
        mAltConsoleCommand[0])
      Con::evaluate(mAltConsoleCommand, false, nullptr);
    return;
  }

  // Ctrl is tested first and so wins when Shift is held too. Ctrl on a selected item removes it
  // and returns, leaving the start of the next Shift range where it was.
  if (event.modifier & ModCtrl) {
    if (item->selected) {
      removeSelection(item, hit);
      return;
    }
    addSelection(item, hit);
  } else if (event.modifier & ModShift) {
    // Shift extends from the item clicked last, or adds just this one when there is none. The
    // range is added to the existing selection, which is not cleared first.
    if (!mLastClickItem)
      addSelection(item, hit);
    else
      setCurSelRange(getItemIndex(mLastClickItem), hit);
  } else {
    if (!mSelectedItems.empty() && getSelectedItem() != hit)
      clearSelection();
    addSelection(item, hit);
  }
  if (self.isNull() || getItemIndex(item) < 0)
    return;
  // mLastClickItem still belongs to the previous click here, so both clicks must have landed on
  // the same item; it is replaced only at the end.
  if (item == mLastClickItem && event.mouseClickCount == 2 && isMethod("onDoubleClick")) {
    Con::executef(this, 1, "onDoubleClick");
    if (self.isNull() || getItemIndex(item) < 0)
      return;
  }
  mLastClickItem = item;
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiListBoxCtrl, setMultipleSelection, void, 3, 3, "") {
  object->setMultipleSelection(dAtob(argv[2]));
}
ConsoleMethod(GuiListBoxCtrl, clearItems, void, 2, 2, "") { object->clearItems(); }
ConsoleMethod(GuiListBoxCtrl, clearSelection, void, 2, 2, "") { object->clearSelection(); }
// argv[2] is the first script argument. Leaving out the second one selects the item; a false value
// deselects it.
ConsoleMethod(GuiListBoxCtrl, setSelected, void, 3, 4, "") {
  if (argc == 3 || dAtob(argv[3]))
    object->addSelection(dAtoi(argv[2]));
  else
    object->removeSelection(dAtoi(argv[2]));
}
ConsoleMethod(GuiListBoxCtrl, getItemCount, S32, 2, 2, "") { return object->getItemCount(); }
ConsoleMethod(GuiListBoxCtrl, getSelCount, S32, 2, 2, "") { return object->getSelCount(); }
ConsoleMethod(GuiListBoxCtrl, getSelectedItem, S32, 2, 2, "") {
  return object->getSelectedItem();
}
// Answers "-1" for no selection, a plain index for one, and otherwise the indices in list order
// with a space after each, as in "2 5 ".
ConsoleMethod(GuiListBoxCtrl, getSelectedItems, const char*, 2, 2, "") {
  if (object->getSelCount() == 0)
    return "-1";
  if (object->getSelCount() == 1) {
    char* r = Con::getReturnBuffer(16);
    dSprintf(r, 16, "%d", object->getSelectedItem());
    return r;
  }
  Vector<S32> indices;
  object->getSelectedItems(indices);
  if (indices.empty())
    return "-1";
  // Each index is at most 11 characters and a space.
  const U32 size = indices.size() * 12 + 1;
  char* r = Con::getReturnBuffer(size);
  U32 at = 0;
  // Each dSprintf returns the characters it wrote, which moves the write position on; three
  // indices get a buffer of 37 bytes.
  for (U32 i = 0; i < indices.size(); i++)
    at += U32(dSprintf(r + at, size - at, "%d ", indices[i]));
  r[at] = 0;
  return r;
}
// The search ignores case unless the second argument is true.
ConsoleMethod(GuiListBoxCtrl, findItemText, S32, 3, 4, "") {
  return object->findItemText(argv[2], argc == 4 && dAtob(argv[3]));
}
ConsoleMethod(GuiListBoxCtrl, setCurSel, void, 3, 3, "") { object->setCurSel(dAtoi(argv[2])); }
ConsoleMethod(GuiListBoxCtrl, setCurSelRange, void, 3, 4, "") {
  // Without an end the large default is cut to the last index by setCurSelRange, so the range runs
  // to the end of the list.
  object->setCurSelRange(dAtoi(argv[2]), argc == 4 ? dAtoi(argv[3]) : 999999);
}
ConsoleMethod(GuiListBoxCtrl, addItem, void, 3, 4, "") {
  if (argc == 3) {
    object->insertItem(object->getItemCount(), argv[2]);
    return;
  }
  ColorF color;
  // The colour is parsed before anything is inserted, so a bad colour text adds no item at all.
  if (!guiListBoxParseColor(argv[3], &color)) {
    Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
    return;
  }
  object->insertItemWithColor(object->getItemCount(), argv[2], color);
}
ConsoleMethod(GuiListBoxCtrl, setItemColor, void, 4, 4, "") {
  ColorF color;
  if (!guiListBoxParseColor(argv[3], &color)) {
    Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
    return;
  }
  object->setItemColor(dAtoi(argv[2]), color);
}
ConsoleMethod(GuiListBoxCtrl, clearItemColor, void, 3, 3, "") {
  object->clearItemColor(dAtoi(argv[2]));
}
// Scripts pass the text first and the index second, the reverse of the C++ method's order.
ConsoleMethod(GuiListBoxCtrl, insertItem, void, 4, 4, "") {
  object->insertItem(dAtoi(argv[3]), argv[2]);
}
ConsoleMethod(GuiListBoxCtrl, deleteItem, void, 3, 3, "") { object->deleteItem(dAtoi(argv[2])); }
ConsoleMethod(GuiListBoxCtrl, getItemText, const char*, 3, 3, "") {
  return object->getItemText(dAtoi(argv[2]));
}
ConsoleMethod(GuiListBoxCtrl, setItemText, void, 4, 4, "") {
  object->setItemText(dAtoi(argv[2]), argv[3]);
}
