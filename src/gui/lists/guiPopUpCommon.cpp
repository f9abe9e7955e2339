// The drop-down menus' shared parsing, lookups and placement arithmetic.
#include "gui/lists/guiPopUpCommon.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiTextCtrl.h"

namespace GuiPopUp {

// The text is copied first and the tilde looked up in the stored copy, so a tilde lost in the cut
// gives no shortcut. A tilde as the last character yields the terminating zero, the same as having
// none.
void setEntry(Entry& e, const char* text, S32 id, U32 scheme) {
  guiCopyTextCut(e.text, text ? text : "", kMaxEntryText);
  e.id = id;
  e.scheme = U16(scheme);
  const char* tilde = strchr(e.text, '~');
  e.shortcutChar = tilde ? U8(tilde[1]) : 0;
}

// Works in place on the text already stored in the entry: "Red|255|0|0" leaves "Red" with the box
// 255, 0, 0, and later lookups and width measurements see only "Red". A number above 255 wraps, so
// 300 is taken as 44.
void parseColorBox(EntryEx& e) {
  e.usesColorBox = false;
  e.colorBox = ColorI{0, 0, 0, 255};
  char* bar = strchr(e.text, '|');
  if (!bar)
    return;
  *bar = 0;
  // Each part runs to the next bar (the last to the end); dAtoi stops at the bar itself.
  const char* part = bar + 1;
  U8 rgb[3] = {0, 0, 0};
  for (S32 k = 0; k < 3 && part; k++) {
    rgb[k] = U8(dAtoi(part));
    const char* next = strchr(part, '|');
    part = next ? next + 1 : nullptr;
  }
  e.usesColorBox = true;
  e.colorBox = ColorI{rgb[0], rgb[1], rgb[2], 255};
}

S32 getColumnCount(const char* text, const char* separators) {
  if (!text || !text[0])
    return 0;
  S32 count = 0;
  const char* p = text;
  for (; *p; p++)
    if (strchr(separators, *p))
      count++;
  // A last column has no separator after it and is counted here. Reading p[-1] relies on the early
  // return for an empty text.
  if (!strchr(separators, p[-1]))
    count++;
  return count;
}

const char* getColumn(const char* text, char* buffer, U32 size, S32 index,
                      const char* separators) {
  if (!text || size == 0)
    return "";
  const char* p = text;
  // Each separator ends one column, so neighbouring separators enclose an empty one: in "a\t\tb"
  // column 1 is empty and "b" is column 2. An index below 0 skips nothing and reads column 0.
  for (S32 c = 0; c < index; c++) {
    while (*p && !strchr(separators, *p))
      p++;
    if (!*p)
      return "";
    p++;  // past the separator
  }
  U32 n = 0;
  while (p[n] && !strchr(separators, p[n]))
    n++;
  if (n == 0)
    return "";
  // Leaves a byte for the terminator; size is at least 1 here, so the subtraction cannot wrap.
  if (n > size - 1)
    n = size - 1;
  memcpy(buffer, p, n);
  buffer[n] = 0;
  return buffer;
}

ColorI parseSchemeColor(const char* text) {
  U8 rgb[3] = {0, 0, 0};
  const char* p = text ? text : "";
  for (S32 k = 0; k < 3; k++) {
    while (*p == ' ')
      p++;
    if (!*p)
      break;
    rgb[k] = U8(dAtoi(p));
    while (*p && *p != ' ')
      p++;
  }
  return ColorI{rgb[0], rgb[1], rgb[2], 255};
}

const EnumTable* findEnumField(const char* className, const char* fieldName) {
  AbstractClassRep* rep = AbstractClassRep::getClassList();
  for (; rep; rep = rep->getNextClass())
    if (!dStricmp(rep->getClassName(), className))
      break;
  if (!rep) {
    Con::warnf("failed to locate class rep for '%s'", className);
    return nullptr;
  }
  // A class's field list holds its ancestors' fields too; the walk up covers a class whose
  // list was built without them.
  const AbstractClassRep::Field* found = nullptr;
  // The climb ends at the first field with a matching name, whatever its type, so a field that is
  // no enumeration gives the warning below even if an ancestor has an enumeration of that name.
  for (const AbstractClassRep* r = rep; r && !found; r = r->getParentClass()) {
    const AbstractClassRep::FieldList& fields = r->getFieldList();
    for (U32 i = 0; i < fields.size(); i++)
      if (fields[i].fieldName && fields[i].elementCount > 0 &&
          !dStricmp(fields[i].fieldName, fieldName)) {
        found = &fields[i];
        break;
      }
  }
  if (!found) {
    Con::warnf("failed to locate field '%s' for class '%s'", fieldName, className);
    return nullptr;
  }
  if (found->type != TypeEnum || !found->table) {
    Con::warnf("field '%s' is not an enumeration for class '%s'", fieldName, className);
    return nullptr;
  }
  return found->table;
}

// The first match wins, and addScheme appends without looking for duplicates, so the earliest
// scheme added under an id is the one in effect.
const Scheme* findScheme(const Vector<Scheme>& schemes, U32 id) {
  if (id == 0)
    return nullptr;
  for (U32 i = 0; i < schemes.size(); i++)
    if (schemes[i].id == id)
      return &schemes[i];
  return nullptr;
}

void addScheme(Vector<Scheme>& schemes, U32 id, const ColorI& fontColor,
               const ColorI& fontColorHL, const ColorI& fontColorSEL) {
  if (id == 0)
    return;
  Scheme s;
  s.id = id;
  s.fontColor = fontColor;
  s.fontColorHL = fontColorHL;
  s.fontColorSEL = fontColorSEL;
  schemes.push_back(s);
}

// Prefers opening below, then above if there is more room there, and otherwise scrolls below. With
// H 480, h 20, font height 14 and 10 rows, L is 170: at P.y 100 there are 355 pixels below, so the
// list sits at 120 with height 172. At P.y 400 only 55 remain below, so it opens upwards from 227
// to 399, one pixel short of the control.
Placement placePlain(const Point2I& P, S32 h, S32 H, S32 W, S32 T, S32 fontHeight, S32 rows) {
  Placement r;
  r.width = W;
  r.cellHeight = fontHeight + 3;
  const S32 L = rows * r.cellHeight;
  const S32 below = H - P.y - h - 5;
  if (below >= L + 2) {
    r.top = P.y + h;
    r.height = L + 2;
  } else if (below < P.y - 5) {
    r.reversed = true;
    const S32 above = P.y - 5;
    if (above < L + 2) {
      if (T >= W)
        r.width = W + 20;  // room for the scroll bar
      // The height now comes from the free space, not from L, which was worked out with the taller
      // cell. Top 4 plus P.y - 5 again ends one pixel above the control.
      r.cellHeight = fontHeight + 2;
      r.top = 4;
      r.height = above;
      r.scrolls = true;
    } else {
      r.top = P.y - (L + 2) - 1;
      r.height = L + 2;
    }
  } else {
    if (T >= W)
      r.width = W + 20;
    r.cellHeight = fontHeight + 2;
    r.top = P.y + h;
    r.height = below;
    r.scrolls = true;
  }
  return r;
}

// Unlike placePlain, this never widens the list for a scroll bar, and opening upwards reverses the
// rows only on request. With H 480, P.y 400, h 20, font height 14, 10 rows and f 2, 58 pixels are
// free below and 162 are needed, so the list runs from 238 to 400, touching the control.
Placement placeEx(const Point2I& P, S32 h, S32 H, S32 W, S32 fontHeight, S32 rows, S32 f,
                  bool reverse) {
  Placement r;
  r.width = W;
  r.cellHeight = fontHeight + 2;
  const S32 L = rows * r.cellHeight;
  const S32 below = H - P.y - h - f;
  if (below >= L + f) {
    r.top = P.y + h;
    r.height = L + f;
  } else if (below < P.y) {
    r.reversed = reverse;
    // When even the room above is too small, the height becomes P.y, which puts the top at 0 and
    // makes the list scroll.
    r.height = getMin(P.y, L + f);
    r.scrolls = P.y < L + f;
    r.top = P.y - r.height;
  } else {
    r.top = P.y + h;
    r.height = below;
    r.scrolls = true;
  }
  return r;
}

void deleteTransient(SimObject* object) {
  if (!object)
    return;
  if (SimGroup* group = object->getGroup())
    group->removeObject(object);
  object->deleteObject();
}

bool registerOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background) {
  // The chain stops at the first failure, leaving later controls unregistered; that is why the
  // cleanup asks each one how it must be deleted. None has been put inside another yet, so each is
  // deleted on its own.
  if (scroll->registerObject() && list->registerObject() && background->registerObject())
    return true;
  GuiControl* made[3] = {list, scroll, background};
  for (GuiControl* c : made) {
    if (c->isProperlyAdded())
      c->deleteObject();
    else
      delete c;
  }
  return false;
}

void setUpListScroll(GuiScrollCtrl* scroll, GuiControlProfile* profile) {
  scroll->setControlProfile(profile);
  // As a script assignment would.
  scroll->setDataField(StringTable->insert("hScrollBar"), nullptr, "AlwaysOff");
  scroll->setDataField(StringTable->insert("vScrollBar"), nullptr, "dynamic");
}

bool showOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background, S32 layer,
                  bool& isOpen) {
  if (!registerOpenList(list, scroll, background))
    return false;
  scroll->addObject(list);
  background->addObject(scroll);
  // Set before the push because callbacks during it may close the menu; setting it afterwards
  // would mark a closed menu as open. A true result therefore doesn't prove the list is still
  // showing, and the caller must check before focusOpenList.
  isOpen = true;
  Canvas->pushDialogControl(background, layer);
  return true;
}

void focusOpenList(GuiTextListCtrl* list, bool scrolls, S32 selIndex) {
  if (scrolls)
    list->scrollCellVisible(Point2I(0, selIndex != 0 ? selIndex : 0));
  list->setFirstResponder();
}

bool listCloseKey(GuiTextListCtrl* list, const GuiEvent& event) {
  enum : U8 { kKeyReturn = 3, kKeyEscape = 9 };
  if (event.modifier != 0 || (event.keyCode != kKeyReturn && event.keyCode != kKeyEscape))
    return false;
  if (event.keyCode == kKeyEscape)
    list->deselectCells();
  return true;
}

// takeChoice calls this only for a real row, so closing without a choice leaves the menu's text
// and variable as they were. The variable takes the id even when the text is kept.
void applyChoice(GuiTextCtrl* menu, const Choice& c, bool replaceText) {
  if (replaceText)
    menu->setText(c.text);
  menu->setIntVariable(c.id);
}

// Goes from the inside out: the mouse lock is released and the dialog popped while the controls
// still exist, then each control leaves its holder before that holder is deleted. Without a canvas
// the pop is skipped but the deletions still happen. The pointers are passed by value, so the
// caller must clear its own.
void dismissOpenList(GuiControl* list, GuiControl* scroll, GuiControl* background) {
  if (list)
    list->mouseUnlock();
  if (background && Canvas)
    Canvas->popDialogControl(background);
  if (background && scroll)
    background->removeObject(scroll);
  deleteTransient(list);
  deleteTransient(scroll);
  deleteTransient(background);
}

void evaluateCommand(SimObject* menu, const char* command, bool setThisControl) {
  if (!command || !command[0])
    return;
  // The variable is global and must be set before the evaluation for the command to read it. The
  // menu isn't touched after the command has run.
  if (setThisControl) {
    char thisId[16];
    dSprintf(thisId, sizeof(thisId), "%d", menu->getId());
    Con::setVariable("$ThisControl", thisId);
  }
  Con::evaluate(command, false, nullptr);
}

S32 entryOfRow(S32 row, S32 revNum, S32 count) {
  // With 5 reversed entries revNum is 4, so row 0 gives entry 4 and row 4 gives entry 0.
  // Unreversed, revNum is 0 and a row is its own index. If the entries were cleared meanwhile,
  // count is 0 and every row gives -1.
  const S32 index = (row != -1 && revNum >= row) ? revNum - row : row;
  return (index < -1 || index >= count) ? -1 : index;
}

S32 placeLeft(S32 x, S32 W, S32 controlWidth, S32 backgroundWidth) {
  // The sum is made in 64 bits so that a large x cannot overflow. With x 650, W 200, a control 120
  // wide and a background of 800, the list moves to 570 and its right edge, 770, lines up with the
  // control's. A list no wider than the control stays put.
  if (S64(x) + W > backgroundWidth) {
    const S32 d = W - controlWidth;
    if (d > 0)
      x -= d;
  }
  return x;
}

}  // namespace GuiPopUp
