// The drop-down menu, its transient list and background, and its script interface.
#include "gui/lists/guiPopUpCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"

// Runs a drop-down menu whose list of entries exists only while it is open. onAction gets a font
// from beginOpen, measures the entries, fills the list and places its scroll control. A press in
// the list or on the background, or a script call, leads to closePopUp, which reports the outcome
// to script. The selection is kept as an index into mEntries, while callers and callbacks speak in
// entry ids. Callbacks can delete the menu, so code that carries on after one checks a
// SimObjectPtr first.
IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrl);

namespace {

enum : U8 { KeyLeft = 15, KeyUp = 16, KeyRight = 17, KeyDown = 18 };

}  // namespace

// ---- The list ------------------------------------------------------------------------------------

void GuiPopUpTextListCtrl::onMouseDown(const GuiEvent& event) {
  // The owner is read before the base press handling, which may end with this list deleted; from
  // then on a member may be read only while `self` still holds.
  GuiPopUpMenuCtrl* owner = menu;
  SimObjectPtr<GuiControl> self(this);
  GuiArrayCtrl::onMouseDown(event);
  // Closing deletes this list: nothing of it is touched afterwards.
  if (!self.isNull() && owner)
    owner->closePopUp();
}

void GuiPopUpTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected,
                                        bool mouseOver) {
  // The cast turns a negative row into a huge number, so one comparison rejects both -1 and rows
  // past the end.
  if (!menu || !mFont || U32(cell.y) >= mList.size())
    return;
  ColorI color;
  if (!menu->getFontColor(color, S32(mList[cell.y].id), selected, mouseOver))
    color = mProfile->mFontColors[0];
  guiSetModulation(color);
  dglDrawText(mFont, Point2I(offset.x + 4, offset.y), mList[cell.y].text);
}

// ---- The background ------------------------------------------------------------------------------

void GuiPopUpBackgroundCtrl::onMouseDown(const GuiEvent&) {
  // With the list's selection cleared first, closePopUp finds no choice and reports "onCancel"
  // instead of choosing the marked row again.
  if (textList)
    textList->setSelectedCell(Point2I(-1, -1));
  if (menu)
    menu->closePopUp();
}

// ---- The menu ------------------------------------------------------------------------------------

GuiPopUpMenuCtrl::~GuiPopUpMenuCtrl() = default;

void GuiPopUpMenuCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, GuiPopUpMenuCtrl));
}

bool GuiPopUpMenuCtrl::getFontColor(ColorI& color, S32 id, bool selected, bool mouseOver) const {
  const ColorI* c = mProfile->mFontColors;
  // Selected wins over hovered: a row that is both gets colour 3, a hovered one 1, any other 0.
  return pickFontColor(color, id, selected, mouseOver, c[selected ? 3 : mouseOver ? 1 : 0]);
}

// Takes an entry id, not an index. A known id updates the text and calls "onSelect" without
// running the console command; an unknown one clears text and index, calls "onCancel" and then
// runs the command.
void GuiPopUpMenuCtrl::setSelected(S32 id) {
  const S32 i = GuiPopUp::indexOfId(mEntries, id);
  SimObjectPtr<GuiPopUpMenuCtrl> self(this);
  if (i >= 0) {
    mSelIndex = i;
    // A local copy, so that the callback's argument does not point into mEntries, which script may
    // change during the call. It has room for the longest entry and its terminator.
    char text[GuiPopUp::kMaxEntryText + 1];
    dStrcpy(text, mEntries[i].text);
    setText(text);
    char idText[16];
    dSprintf(idText, sizeof(idText), "%d", id);
    Con::executef(this, 3, "onSelect", idText, text);
    return;
  }
  setText("");
  mSelIndex = -1;
  Con::executef(this, 1, "onCancel");
  if (!self.isNull())
    GuiPopUp::evaluateCommand(this, mConsoleCommand, true);
}

void GuiPopUpMenuCtrl::addChildren() {
  // The list comes first because the background is constructed with a pointer to it.
  mTl = new GuiPopUpTextListCtrl(this);
  mTl->setControlProfile(mProfile);
  mSc = new GuiScrollCtrl;
  GuiPopUp::setUpListScroll(mSc, mProfile);
  mBackground = new GuiPopUpBackgroundCtrl(this, mTl);
}

void GuiPopUpMenuCtrl::onAction() {
  // Without a font nothing opens. The code below uses mTl, mSc and mBackground unchecked, so they
  // must exist once beginOpen has returned a font.
  GFont* font = beginOpen();
  if (!font)
    return;

  const S32 fontHeight = S32(font->getHeight());
  S32 W = getExtent().x;
  S32 T = GuiPopUp::widestText(font, mEntries);
  // A menu 100 wide with a widest text of 120 gets T = W = 130; with a widest text of 80, W stays
  // 100 and T stays 80.
  if (T > W) {
    T += 10;
    W = T;
  }
  mTl->setCellSize(Point2I(W, fontHeight + 3));
  GuiPopUp::fillList(mTl, mEntries, false, -1);

  const Point2I P = getParent()->localToGlobalCoord(getPosition());
  const GuiPopUp::Placement at = GuiPopUp::placePlain(
      P, getExtent().y, Canvas->getExtent().y, W, T, fontHeight, S32(mEntries.size()));
  if (at.reversed) {
    reverseTextList();
  } else {
    // In this order row n is entry n, so mSelIndex serves directly as the row to mark.
    mRevNum = 0;
    if (mSelIndex >= 0)
      mTl->setSelectedCell(Point2I(0, mSelIndex));
  }
  // The placement may settle on another row height than the one set above, and the cells must then
  // follow it.
  if (at.cellHeight != fontHeight + 3)
    mTl->setCellSize(Point2I(at.width, at.cellHeight));
  const S32 x = GuiPopUp::placeLeft(P.x, at.width, getExtent().x, mBackground->getExtent().x);
  mSc->resize(Point2I(x, at.top), Point2I(at.width - 1, at.height));

  finishOpen(at.scrolls);
}

void GuiPopUpMenuCtrl::closePopUp() {
  if (!mIsOpen)
    return;
  Closing closing;
  beginClose(closing);
  // The choice lives in the local `closing`, so it can still be read once the list is gone.
  const GuiPopUp::Choice& choice = closing.choice;
  // The old controls go before the callbacks run, so script reacting to the choice may open the
  // menu again.
  GuiPopUp::dismissOpenList(closing.list, closing.scroll, closing.background);
  if (mAwake)
    setFirstResponder();

  SimObjectPtr<GuiPopUpMenuCtrl> self(this);
  // The index decides, not the id, since an id may be any number, -1 included.
  if (choice.index != -1) {
    char idText[16];
    dSprintf(idText, sizeof(idText), "%d", choice.id);
    Con::executef(this, 3, "onSelect", idText, choice.text);
  } else {
    Con::executef(this, 1, "onCancel");
  }
  if (!self.isNull())
    GuiPopUp::evaluateCommand(this, mConsoleCommand, true);
}

bool GuiPopUpMenuCtrl::onKeyDown(const GuiEvent& event) {
  // A plain "return" is left to the parent; with a modifier it falls through to the text control's
  // handling.
  if (!mVisible || !mActive || !mAwake || (event.keyCode == kKeyReturn && event.modifier == 0))
    return Parent::onKeyDown(event);
  SimObjectPtr<GuiPopUpMenuCtrl> self(this);
  if (event.keyCode == KeyRight || event.keyCode == KeyDown) {
    // With three entries, index -1 moves to 0 and index 2 stays put, since 3 < 3 fails.
    if (mSelIndex + 1 < S32(mEntries.size()))
      setSelected(mEntries[mSelIndex + 1].id);
  } else if (event.keyCode == KeyLeft || event.keyCode == KeyUp) {
    // The upper bound matters when mSelIndex lies beyond a list that has since become shorter.
    if (mSelIndex - 1 >= 0 && mSelIndex - 1 < S32(mEntries.size()))
      setSelected(mEntries[mSelIndex - 1].id);
  }
  // The choice's callback may have deleted the menu.
  return self.isNull() ? true : GuiTextCtrl::onKeyDown(event);
}

void GuiPopUpMenuCtrl::onRender(Point2I offset, const RectI&) {
  GuiControlProfile* p = mProfile;
  const Point2I ext = getExtent();
  if (p->mBorder != 0 && p->mOpaque) {
    renderFilledBorder(RectI(offset, ext), p->mBorderColorHL, p->mFillColor);
    // The box at the right is 16 wide with a 2 pixel margin: in a control 100 wide it covers 82 to
    // 98.
    renderFilledBorder(RectI(offset.x + ext.x - 18, offset.y + 2, 16, ext.y - 4),
                       p->mBorderColorHL, p->mFillColorNA);
  }
  GFont* font = mFont;
  if (!font)
    return;
  const S32 tw = S32(font->getStrWidth(mText));
  const S32 y = (ext.y - S32(font->getHeight())) / 2;
  S32 x = 4;
  // For a text 40 wide in a control 100 wide, x is 60 for alignment 1, 30 for 2 and 4 otherwise.
  if (p->mAlignment == 1)
    x = ext.x - tw;
  else if (p->mAlignment == 2)
    x = (ext.x - tw) / 2;
  guiSetModulation(p->mFontColors[0]);
  dglDrawText(font, Point2I(offset.x + x, offset.y + y), mText, p->mFontColors, 9);
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiPopUpMenuCtrl, add, void, 4, 5, "") {
  // The last argument, the scheme, is optional and falls back to 0.
  object->addEntry(argv[2], dAtoi(argv[3]), argc > 4 ? U32(dAtoi(argv[4])) : 0);
}
ConsoleMethod(GuiPopUpMenuCtrl, addScheme, void, 6, 6, "") {
  const ColorI c = GuiPopUp::parseSchemeColor(argv[3]);
  const ColorI hl = GuiPopUp::parseSchemeColor(argv[4]);
  const ColorI sel = GuiPopUp::parseSchemeColor(argv[5]);
  object->addScheme(U32(dAtoi(argv[2])), c, hl, sel);
}
ConsoleMethod(GuiPopUpMenuCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrl, getText, const char*, 2, 2, "") { return object->getText(); }
ConsoleMethod(GuiPopUpMenuCtrl, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(GuiPopUpMenuCtrl, sort, void, 2, 2, "") { object->sort(); }
ConsoleMethod(GuiPopUpMenuCtrl, forceOnAction, void, 2, 2, "") { object->onAction(); }
ConsoleMethod(GuiPopUpMenuCtrl, forceClose, void, 2, 2, "") { object->closePopUp(); }
ConsoleMethod(GuiPopUpMenuCtrl, getSelected, S32, 2, 2, "") { return object->getSelected(); }
// This fires the same callbacks as a choice made with the arrow keys.
ConsoleMethod(GuiPopUpMenuCtrl, setSelected, void, 3, 3, "") { object->setSelected(dAtoi(argv[2])); }
ConsoleMethod(GuiPopUpMenuCtrl, getTextById, const char*, 3, 3, "") {
  return object->getTextById(dAtoi(argv[2]));
}
ConsoleMethod(GuiPopUpMenuCtrl, setEnumContent, void, 4, 4, "") {
  object->setEnumContent(argv[2], argv[3]);
}
ConsoleMethod(GuiPopUpMenuCtrl, findText, S32, 3, 3, "") { return object->findText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrl, size, S32, 2, 2, "") { return object->getNumEntries(); }
ConsoleMethod(GuiPopUpMenuCtrl, replaceText, void, 3, 3, "") { object->replaceText(dAtoi(argv[2])); }
