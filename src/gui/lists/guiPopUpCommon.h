// What the two drop-down menus (GuiPopUpMenuCtrl and GuiPopUpMenuCtrlEx) share: the entry and
// colour-scheme records, entry-text parsing, the column functions over tab-separated texts, the
// scheme colour arguments, filling a menu from an enumerated field, the lookups by id and text,
// the sorts, the text colour of a row, and the arithmetic that places the pop-up list.
//
// Entry texts are at most kMaxEntryText bytes of UTF-8; a longer text is cut on a character
// boundary (a partial sequence at the cut is left out), so what is stored stays well-formed
// when the input was.
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUIPOPUPCOMMON_H
#define KALVO_GUI_LISTS_GUIPOPUPCOMMON_H

#include <stdlib.h>

#include "core/tVector.h"
#include "gui/guiTypes.h"
#include "platform/platform.h"

struct EnumTable;
class GFont;
class GuiControl;
class GuiScrollCtrl;
class GuiTextCtrl;
class GuiTextListCtrl;
class SimObject;
struct GuiEvent;

namespace GuiPopUp {

enum : U32 { kMaxEntryText = 255 };

struct Entry {
  char text[kMaxEntryText + 1];
  S32 id;
  U16 shortcutChar;  // the character after the first '~', 0 without one
  U16 scheme;        // 0: the profile's colours
};

struct EntryEx : Entry {
  bool usesColorBox;
  ColorI colorBox;  // alpha 255
};

struct Scheme {
  U32 id;  // never 0
  ColorI fontColor;
  ColorI fontColorHL;
  ColorI fontColorSEL;
};

// Fills the common fields of an entry: the text cut to kMaxEntryText bytes, the id, the scheme
// (its low 16 bits) and the shortcut character.
void setEntry(Entry& e, const char* text, S32 id, U32 scheme);

// The extended menu's reading of "Name|r|g|b": the text is cut at the first bar and the box
// colour read from the three parts after it (dAtoi, low 8 bits each; a missing part reads 0).
// Without a bar the entry has no box.
void parseColorBox(EntryEx& e);

// Columns of a text divided by any of `separators`: the number of separators, plus one when
// the text ends with a character that is no separator (so "" gives 0, "a" 1, "a\tb" 2, "a\t"
// 1). `getColumn` copies column `index` into `buffer` (`size` bytes, cut there) and returns it,
// or returns "" when the text ends before it or the column is empty.
S32 getColumnCount(const char* text, const char* separators);
const char* getColumn(const char* text, char* buffer, U32 size, S32 index,
                      const char* separators);

// A scheme colour argument: up to three numbers divided by spaces (red, green, blue), each taken
// as its low 8 bits; missing ones are 0; alpha 255. The whole argument is read, however long.
ColorI parseSchemeColor(const char* text);

// The enum table of field `fieldName` (ignoring case, inherited fields included) of the class
// named `className` (ignoring case); null after one of the three warnings.
const EnumTable* findEnumField(const char* className, const char* fieldName);

// Returns the first index with `id`, -1 when none.
template <class E> S32 indexOfId(const Vector<E>& entries, S32 id) {
  for (U32 i = 0; i < entries.size(); i++)
    if (entries[i].id == id)
      return S32(i);
  return -1;
}

template <class E> S32 findText(const Vector<E>& entries, const char* text) {
  if (!text)
    return -1;
  for (U32 i = 0; i < entries.size(); i++)
    if (!dStrcmp(entries[i].text, text))
      return entries[i].id;
  return -1;
}

template <class E> const char* textById(const Vector<E>& entries, S32 id) {
  const S32 i = indexOfId(entries, id);
  return i < 0 ? "" : entries[i].text;
}

template <class E> S32 compareText(const void* a, const void* b) {
  return dStricmp(static_cast<const E*>(a)->text, static_cast<const E*>(b)->text);
}
template <class E> S32 compareId(const void* a, const void* b) {
  const S32 x = static_cast<const E*>(a)->id, y = static_cast<const E*>(b)->id;
  return x < y ? -1 : x > y ? 1 : 0;
}
template <class E> void sortByText(Vector<E>& entries) {
  if (entries.size() > 1)
    dQsort(entries.address(), entries.size(), sizeof(E), compareText<E>);
}
template <class E> void sortById(Vector<E>& entries) {
  if (entries.size() > 1)
    dQsort(entries.address(), entries.size(), sizeof(E), compareId<E>);
}

// The scheme of an entry, or null when it has none or it does not exist.
const Scheme* findScheme(const Vector<Scheme>& schemes, U32 id);

// Adds a scheme unless its id is 0.
void addScheme(Vector<Scheme>& schemes, U32 id, const ColorI& fontColor,
               const ColorI& fontColorHL, const ColorI& fontColorSEL);

// Deletes a transient control, first taking it out of whatever group holds it: during a shutdown
// the control may already be unregistered, and the deletion of an unregistered object would
// leave it in its group's list.
void deleteTransient(SimObject* object);

// Registers the scroll control, the list and the background of an opening list, in that order.
// When one of them fails nothing is shown: all three are deleted (an unregistered control
// directly) and false is returned; the caller forgets its pointers.
bool registerOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background);

// The open list's transient controls: the scroll control gets `profile` and the scroll bars of a
// drop-down list (never sideways, vertical only when the list is taller than the view).
void setUpListScroll(GuiScrollCtrl* scroll, GuiControlProfile* profile);

// The width of the widest entry text in `font`.
template <class E> S32 widestText(GFont* font, const Vector<E>& entries);

// Fills the open list with the entries, last first when `reversed`, and selects the row of entry
// `selIndex` (none when negative). Returns the reverse base: entries - 1 when reversed, else 0.
template <class E>
S32 fillList(GuiTextListCtrl* list, const Vector<E>& entries, bool reversed, S32 selIndex);

// Shows an opening list: registers the three controls (registerOpenList: on failure nothing is
// shown and false is returned), puts the list in the scroll control and that on the background,
// sets `isOpen` and pushes the background as a dialog on `layer`; the push wakes the controls,
// whose callbacks may close the menu again.
bool showOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background, S32 layer,
                  bool& isOpen);
// After showOpenList, on a menu still open: the selected row scrolled into view when the list
// scrolls, the list made the first responder.
void focusOpenList(GuiTextListCtrl* list, bool scrolls, S32 selIndex);

// The list's keys that close the menu, without modifiers: "return" (the selected row is chosen)
// and "escape" (the selection is cleared first, so none is). True for one of them.
bool listCloseKey(GuiTextListCtrl* list, const GuiEvent& event);

// What a closing list chose: the entry index (-1 for none), and that entry's id and text.
struct Choice {
  S32 index = -1;
  S32 id = 0;
  char text[kMaxEntryText + 1] = "";
};
// The choice of the list's selected row (see entryOfRow; no list chooses none). When there is
// one, the menu shows its text (with `replaceText`) and its bound variable takes the id.
template <class E>
Choice takeChoice(GuiTextCtrl* menu, const GuiTextListCtrl* list, S32 revNum,
                  const Vector<E>& entries, bool replaceText);
void applyChoice(GuiTextCtrl* menu, const Choice& c, bool replaceText);

// Takes an open list off the canvas and deletes its controls (each may be null: already gone).
void dismissOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background);

// Evaluates a menu's console command when it has one; with `setThisControl` "$ThisControl" is set
// to the menu's id first.
void evaluateCommand(SimObject* menu, const char* command, bool setThisControl);

// The entry index of the list's selected row when the menu closes: a reversed list (revNum =
// entries - 1) counts from the bottom; -1 for no row, or when the entries were cleared while
// the list was open.
S32 entryOfRow(S32 row, S32 revNum, S32 count);

// Where the list opens: its top and height on the canvas, its width, the cell height used for
// the arithmetic, whether it is shown reversed and whether it scrolls.
struct Placement {
  S32 top = 0;
  S32 height = 0;
  S32 width = 0;
  S32 cellHeight = 0;
  bool reversed = false;
  bool scrolls = false;
};

// The plain menu: P = the control's canvas top-left, h its height, H the canvas height, W and
// T the control and widest entry widths (W already widened), rows the entry count.
Placement placePlain(const Point2I& P, S32 h, S32 H, S32 W, S32 T, S32 fontHeight, S32 rows);
// The extended menu: f = 2 (border + margin y); `reverse` is its "reverseTextList".
Placement placeEx(const Point2I& P, S32 h, S32 H, S32 W, S32 fontHeight, S32 rows, S32 f,
                  bool reverse);
// The list's left edge: moved left by W - control width when it would pass the right edge.
S32 placeLeft(S32 x, S32 W, S32 controlWidth, S32 backgroundWidth);

}  // namespace GuiPopUp

#include "graphics/gFont.h"
#include "gui/lists/guiTextListCtrl.h"

namespace GuiPopUp {

template <class E> S32 widestText(GFont* font, const Vector<E>& entries) {
  S32 widest = 0;
  for (U32 i = 0; i < entries.size(); i++)
    widest = getMax(widest, S32(font->getStrWidth(entries[i].text)));
  return widest;
}

template <class E>
S32 fillList(GuiTextListCtrl* list, const Vector<E>& entries, bool reversed, S32 selIndex) {
  const S32 n = S32(entries.size());
  list->clear();
  for (S32 i = 0; i < n; i++) {
    const E& e = entries[reversed ? n - 1 - i : i];
    list->addEntry(U32(e.id), e.text);
  }
  if (selIndex >= 0)
    list->setSelectedCell(Point2I(0, reversed ? n - 1 - selIndex : selIndex));
  return reversed ? n - 1 : 0;
}

template <class E>
Choice takeChoice(GuiTextCtrl* menu, const GuiTextListCtrl* list, S32 revNum,
                  const Vector<E>& entries, bool replaceText) {
  Choice c;
  c.index = entryOfRow(list ? list->getSelectedCell().y : -1, revNum, S32(entries.size()));
  if (c.index != -1) {
    dStrcpy(c.text, entries[c.index].text);
    c.id = entries[c.index].id;
    applyChoice(menu, c, replaceText);
  }
  return c;
}

}  // namespace GuiPopUp

#endif
