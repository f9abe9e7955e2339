// The extended drop-down menu, its transient list and background, and its script interface.
#include "gui/lists/guiPopUpCtrlEx.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/wiigl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"
#include "math/mathTypes.h"

// Runs a drop-down menu with category rows, colour boxes, two-column texts and bitmap frames.
// onAction sizes and places a list made for that opening; a release on a row or a press on the
// background leads to closePopUp, which detaches the controls, runs the callbacks and then deletes
// the controls. Textures are held only while the menu is awake: onWake loads them through
// setBitmap and onSleep drops them. Script can delete the menu or the list from a callback, so
// SimObjectPtr guards stand around those calls.
IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrlEx);

namespace {

const TextureHandleType kBitmapKind = 0;
const ColorI kBlack = {0, 0, 0, 255};
const ColorI kWhite = {255, 255, 255, 255};
const ColorI kGrey = {128, 128, 128, 255};

// A column of a row's text, up to the entry limit.
struct Column {
  // Each get writes into this one buffer, so two columns needed at the same time take two Column
  // objects.
  char buffer[GuiPopUp::kMaxEntryText + 1];
  const char* get(const char* text, S32 index) {
    return GuiPopUp::getColumn(text, buffer, sizeof(buffer), index, "\t");
  }
};

}  // namespace

// ---- The list ------------------------------------------------------------------------------------

void GuiPopupTextListCtrlEx::onMouseUp(const GuiEvent& event) {
  bool valid;
  // A release on a category row is ignored and leaves the list open. `valid` is tested first, so a
  // cell is used as an index only when the point lies on one.
  const Point2I cell = cellAt(event.mousePoint, &valid);
  if (valid && U32(cell.y) < mList.size() && S32(mList[cell.y].id) == GuiPopUpMenuCtrlEx::kCategoryId)
    return;
  GuiPopUpMenuCtrlEx* owner = menu;
  SimObjectPtr<GuiControl> self(this);
  // The base press handling is run here, on the release, so this is when the row under the mouse
  // becomes selected. It may end with the list deleted, hence the copy of `menu` and the guard
  // taken beforehand.
  GuiArrayCtrl::onMouseDown(event);
  if (self.isNull())
    return;
  if (owner)
    owner->closePopUp();
  // Closing deletes this list; the plain release handling runs only on a list still there.
  if (!self.isNull())
    GuiControl::onMouseUp(event);
}

void GuiPopupTextListCtrlEx::onMouseMove(const GuiEvent& event) {
  if (menu && menu->isMethod("onHotTrackItem")) {
    bool valid;
    const Point2I cell = cellAt(event.mousePoint, &valid);
    char id[16];
    // Script receives -1 when the mouse is on no row, and also for a category row, whose id is -1.
    dSprintf(id, sizeof(id), "%d",
             valid && U32(cell.y) < mList.size() ? S32(mList[cell.y].id) : -1);
    // The callback may close the menu and so delete this list; the base handling must not run on
    // it then.
    SimObjectPtr<GuiControl> self(this);
    Con::executef(menu, 2, "onHotTrackItem", id);
    if (self.isNull())
      return;
  }
  Parent::onMouseMove(event);
}

void GuiPopupTextListCtrlEx::onCellSelected(Point2I cell) {
  // A press on the background sets this flag, and selection changes then stay silent.
  if (menu && menu->backgroundCancel())
    return;
  SimObjectPtr<GuiControl> self(this);
  if (isMethod("onSelect")) {
    char col[32], row[32];
    dSprintf(col, sizeof(col), "%g", F64(cell.x));
    dSprintf(row, sizeof(row), "%g", F64(cell.y));
    Con::executef(this, 3, "onSelect", col, row);
  }
  // The command evaluated here is the list's own, not the menu's; the menu runs its own in
  // closePopUp.
  if (!self.isNull())
    GuiPopUp::evaluateCommand(this, mConsoleCommand, false);
}

// Paints in layers: hover or selection fill, colour box, category fill, then text. The order
// matters because each layer covers the ones before it.
void GuiPopupTextListCtrlEx::onRenderCell(Point2I offset, Point2I cell, bool selected,
                                          bool mouseOver) {
  if (!menu || !mFont || U32(cell.y) >= mList.size())
    return;
  const char* text = mList[cell.y].text;
  const S32 id = S32(mList[cell.y].id);
  const bool category = id == GuiPopUpMenuCtrlEx::kCategoryId;
  const RectI cellRect(offset, mCellSize);
  // Hover wins over selection, and a category row gets no hover fill because it cannot be chosen
  // by a release.
  if (mouseOver && !category)
    dglDrawRectFill(cellRect, kBlack);
  else if (selected)
    dglDrawRectFill(cellRect, kGrey);

  const S32 o = mProfile->mTextOffset.x;
  S32 x = offset.x + o;
  ColorI box;
  if (menu->getColoredBox(box, id)) {
    const RectI r(offset.x + o, offset.y + 2, 15, 10);
    dglDrawRectFill(r, box);
    dglDrawRect(r, kBlack);
    // The text starts one more offset after the 15 pixel box: with an offset of 4 the box spans 4
    // to 19 and the text begins at 23.
    x = offset.x + 2 * o + 15;
  }
  // Filled after the hover and selection colours, so a category keeps its own colour even when
  // selected.
  if (category)
    dglDrawRectFill(cellRect, mProfile->mFillColorHL);

  // The result of getFontColor is ignored here; this starting value stands if it sets no colour.
  ColorI color = mProfile->mFontColors[0];
  menu->getFontColor(color, id, selected, mouseOver);
  guiSetModulation(color);

  Column c0, c1;
  // The right column ends one text offset before the cell's edge: in a cell 200 wide, with offset
  // 4 and a text 50 wide, it starts at 146. Columns after the second are not drawn, and two-column
  // rows are not indented under categories.
  if (GuiPopUp::getColumnCount(text, "\t") >= 2) {
    const char* left = c0.get(text, 0);
    const char* right = c1.get(text, 1);
    if (left[0])
      dglDrawText(mFont, Point2I(x, offset.y), left);
    if (right[0]) {
      const S32 w1 = S32(mFont->getStrWidth(right));
      dglDrawText(mFont, Point2I(offset.x + mCellSize.x - o - w1, offset.y), right);
    }
  } else {
    const bool indent = !category && menu->hasCategories();
    dglDrawText(mFont, Point2I(indent ? x + 8 : x, offset.y), text);
  }
}

// ---- The background ------------------------------------------------------------------------------

void GuiPopUpBackgroundCtrlEx::onMouseDown(const GuiEvent&) {
  if (!menu)
    return;
  // The flag must be up before the close starts, and nothing may follow the close, which deletes
  // this background.
  menu->setBackgroundCancel();
  menu->closePopUp();
}

// ---- The menu ------------------------------------------------------------------------------------

GuiPopUpMenuCtrlEx::GuiPopUpMenuCtrlEx() {
  // The name is a valid interned string from the start, before onWake passes it to setBitmap.
  mBitmapName = StringTable->insert("");
}

GuiPopUpMenuCtrlEx::~GuiPopUpMenuCtrlEx() = default;

void GuiPopUpMenuCtrlEx::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiPopUpMenuCtrlEx C;
  addField("maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, C));
  addField("sbUsesNAColor", TypeBool, Offset(mSbUsesNAColor, C));
  addField("reverseTextList", TypeBool, Offset(mReverseTextList, C));
  // The field is bound to the name alone; the images themselves are loaded by setBitmap, which
  // onWake calls.
  addField("bitmap", TypeFilename, Offset(mBitmapName, C));
  addField("bitmapBounds", TypePoint2I, Offset(mBitmapBounds, C));
  addField("hotTrackCallback", TypeBool, Offset(mHotTrackCallback, C),
           "Whether to provide a 'onHotTrackItem' callback when a list item is hovered over");
}

bool GuiPopUpMenuCtrlEx::onWake() {
  if (!Parent::onWake())
    return false;
  // Must follow Parent::onWake, because setBitmap only stores the name while the menu is not
  // awake.
  setBitmap(mBitmapName);
  // Builds the rectangles that hasBitmapFrame looks for; without them onRender falls back to lines
  // and an arrow. The child profile needs its own set because the list and its scroll control use
  // it.
  mProfile->constructBitmapArray();
  if (GuiControlProfile* child = mProfile->mProfileForChildren)
    child->constructBitmapArray();
  return true;
}

void GuiPopUpMenuCtrlEx::onSleep() {
  // The name is kept, so the next onWake can load both images again.
  mTextureNormal = TextureHandle();
  mTextureDepressed = TextureHandle();
  Parent::onSleep();  // closes an open list
}

bool GuiPopUpMenuCtrlEx::hasCategories() const {
  return GuiPopUp::indexOfId(mEntries, kCategoryId) >= 0;
}

bool GuiPopUpMenuCtrlEx::getFontColor(ColorI& color, S32 id, bool selected,
                                      bool mouseOver) const {
  const ColorI* c = mProfile->mFontColors;
  // The first match decides: a category gets colour 1 even when selected, then selected 3, hovered
  // 1 and the rest 2.
  return pickFontColor(color, id, selected, mouseOver,
                       c[id == kCategoryId ? 1 : selected ? 3 : mouseOver ? 1 : 2]);
}

// Leaves `color` untouched when it returns false, so callers must test the result before using it.
bool GuiPopUpMenuCtrlEx::getColoredBox(ColorI& color, S32 id) const {
  const S32 i = GuiPopUp::indexOfId(mEntries, id);
  if (i < 0 || !mEntries[i].usesColorBox)
    return false;
  color = mEntries[i].colorBox;
  return true;
}

// "onSelect" for a chosen entry or "onCancel", each only when the menu has the method.
void GuiPopUpMenuCtrlEx::runCallback(S32 index, const char* text, S32 id) {
  // The index marks "no choice", because the id -1 already belongs to category rows.
  if (index != -1) {
    if (isMethod("onSelect")) {
      char idText[16];
      dSprintf(idText, sizeof(idText), "%d", id);
      Con::executef(this, 3, "onSelect", idText, text);
    }
  } else if (isMethod("onCancel")) {
    Con::executef(this, 1, "onCancel");
  }
}

// A known id always moves mSelIndex and calls "onSelect", but the shown text changes only while
// mReplaceText is set. The console command is not run on this path.
void GuiPopUpMenuCtrlEx::setSelected(S32 id) {
  const S32 i = GuiPopUp::indexOfId(mEntries, id);
  if (i >= 0) {
    mSelIndex = i;
    char text[GuiPopUp::kMaxEntryText + 1];
    // Copied out of mEntries because the callback may change the entries while the text is in use.
    dStrcpy(text, mEntries[i].text);
    if (mReplaceText)
      setText(text);
    runCallback(i, text, id);
    return;
  }
  // The id -1 gets here only when the menu has no category row. It clears the selection and calls
  // "onCancel" without the console command; another unknown id, say 42, runs the command too.
  cancelSelection(id != -1);
}

void GuiPopUpMenuCtrlEx::setFirstSelected() {
  if (!mEntries.empty()) {
    setSelected(mEntries[0].id);
    // An earlier entry cannot share entry 0's id: index 0 is what setSelected found.
    return;
  }
  // An empty menu is treated as a cancel, with "onCancel" and the console command.
  cancelSelection(true);
}

// Silent: no callback and no command. The shown text survives when mReplaceText is off.
void GuiPopUpMenuCtrlEx::setNoneSelected() {
  if (mReplaceText)
    setText("");
  mSelIndex = -1;
}

void GuiPopUpMenuCtrlEx::cancelSelection(bool runCommand) {
  setNoneSelected();
  // "onCancel" may delete the menu, and the command below belongs to it.
  SimObjectPtr<GuiPopUpMenuCtrlEx> self(this);
  runCallback(-1, "", 0);
  if (!self.isNull() && runCommand)
    GuiPopUp::evaluateCommand(this, mConsoleCommand, false);
}

void GuiPopUpMenuCtrlEx::setBitmap(const char* name) {
  mBitmapName = StringTable->insert(name ? name : "");
  // While asleep only the name is recorded; the images wait for onWake.
  if (!mAwake)
    return;
  if (mBitmapName[0]) {
    // The 3 covers a two-character suffix and the terminator: 1021 characters give exactly 1024
    // and pass, 1022 are refused.
    if (strlen(mBitmapName) + 3 > kMaxNameBytes) {
      // The name with its suffix does not fit: refused, nothing is drawn for it.
      Con::warnf("GuiPopUpMenuCtrlEx::setBitmap: name too long: %.64s...", mBitmapName);
      mTextureNormal = TextureHandle();
      mTextureDepressed = TextureHandle();
    } else {
      char buffer[kMaxNameBytes];
      dSprintf(buffer, sizeof(buffer), "%s_n", mBitmapName);
      mTextureNormal = TextureHandle();
      mTextureNormal.set(buffer, kBitmapKind, true);
      dSprintf(buffer, sizeof(buffer), "%s_d", mBitmapName);
      mTextureDepressed = TextureHandle();
      // A missing depressed image is replaced by the normal one, so an open menu still shows a
      // picture.
      if (!mTextureDepressed.set(buffer, kBitmapKind, true) || !mTextureDepressed.isValid())
        mTextureDepressed = mTextureNormal;
    }
  } else {
    mTextureNormal = TextureHandle();
    mTextureDepressed = TextureHandle();
  }
  setUpdate();
}

void GuiPopUpMenuCtrlEx::addChildren() {
  GuiControlProfile* profile = mProfile;
  // The list and its scroll control take the child profile when there is one, otherwise the menu's
  // own.
  if (GuiControlProfile* child = mProfile->mProfileForChildren)
    profile = child;
  mTl = new GuiPopupTextListCtrlEx(this);
  mTl->setControlProfile(profile);
  mSc = new GuiScrollCtrl;
  GuiPopUp::setUpListScroll(mSc, profile);
  mBackground = new GuiPopUpBackgroundCtrlEx(this, mTl);
}

void GuiPopUpMenuCtrlEx::onAction() {
  // Past this check mTl, mSc and mBackground are used unchecked, and the sizes below are read from
  // the new scroll control.
  GFont* font = beginOpen();
  if (!font)
    return;

  const S32 fontHeight = S32(font->getHeight());
  const S32 b = mSc->getControlProfile()->mBorderThickness;
  const S32 t = mSc->scrollBarThickness();
  const Point2I m = mSc->getChildMargin();
  const S32 o = mProfile->mTextOffset.x;
  S32 W = getExtent().x;
  S32 T = GuiPopUp::widestText(font, mEntries);
  // Widens the list when the text does not fit between borders, margins, scroll bar and text
  // offset. With W = 100, b = 1, t = 16, o = 4 and m.x = 0 there is room for 78; a text of 90
  // makes W = 90 + 4 + 2 + 16 + 0 + 2 = 114.
  if (T > W - 2 * b - t - o - 2 * m.x)
    W = T + o + 2 * b + t + 2 * m.x + (m.x == 0 ? 2 : 0);
  mTl->setCellSize(Point2I(W, fontHeight + 2));
  GuiPopUp::fillList(mTl, mEntries, false, -1);

  const Point2I P = getParent()->localToGlobalCoord(getPosition());
  const GuiPopUp::Placement at =
      GuiPopUp::placeEx(P, getExtent().y, Canvas->getExtent().y, W, fontHeight,
                        S32(mEntries.size()), 2 * (b + m.y), mReverseTextList);
  // Cleared before the branch so that a count from an earlier reversed opening does not linger.
  mRevNum = 0;
  if (at.reversed)
    reverseTextList();
  else if (mSelIndex >= 0)
    mTl->setSelectedCell(Point2I(0, mSelIndex));
  const S32 x = GuiPopUp::placeLeft(P.x, W, getExtent().x, mBackground->getExtent().x);
  mSc->resize(Point2I(x, at.top), Point2I(W, at.height));

  // A cancel left over from the previous opening would otherwise keep onCellSelected silent in
  // this one.
  mBackgroundCancel = false;
  finishOpen(at.scrolls);
}

void GuiPopUpMenuCtrlEx::closePopUp() {
  if (!mIsOpen)
    return;
  // The controls are taken off the menu before the callbacks, which may open it again or
  // delete it; they are deleted afterwards whatever the callbacks did.
  Closing closing;
  beginClose(closing);
  // The detached controls outlive the callbacks, and the menu may not. With a null `menu` their
  // handlers skip it instead of calling into a deleted object.
  if (!closing.list.isNull())
    closing.list->menu = nullptr;
  if (!closing.background.isNull())
    closing.background->menu = nullptr;

  SimObjectPtr<GuiPopUpMenuCtrlEx> self(this);
  // The choice is read from the local `closing`, so it does not depend on the menu's state during
  // the callback.
  runCallback(closing.choice.index, closing.choice.text, closing.choice.id);
  if (!self.isNull())
    GuiPopUp::evaluateCommand(this, mConsoleCommand, false);

  // Uses nothing but the handles in `closing`, so the controls are cleaned up even when the menu
  // is gone.
  GuiPopUp::dismissOpenList(closing.list, closing.scroll, closing.background);
  // If a callback has opened the menu again, focus is left to that new opening.
  if (!self.isNull() && mAwake && !mIsOpen)
    setFirstResponder();
}

bool GuiPopUpMenuCtrlEx::hasBitmapFrame() const {
  return mProfile->mProfileForChildren && !mProfile->mBitmapArrayRects.empty();
}

// Draws the face by state, open before hovered before idle, then the text and finally, without a
// bitmap frame, the arrow.
void GuiPopUpMenuCtrlEx::onRender(Point2I offset, const RectI&) {
  GuiControlProfile* p = mProfile;
  const Point2I ext = getExtent();
  const RectI r(offset, ext);
  const bool frame = hasBitmapFrame();
  const auto drawImage = [&](const TextureHandle& t) {
    if (!t.isValid())
      return;
    // Clears the tint left by earlier drawing, which would otherwise colour the image.
    dglClearBitmapModulation();
    dglDrawBitmapStretch(t, RectI(offset, mBitmapBounds));
  };
  const auto raisedLines = [&]() {
    const S32 x = offset.x, y = offset.y, w = ext.x, h = ext.y;
    // White along the top and left and the border colour along the bottom and right make the face
    // look raised.
    dglDrawLine(x, y, x, y + h - 1, kWhite);
    dglDrawLine(x, y, x + w - 1, y, kWhite);
    dglDrawLine(x + 1, y + h - 1, x + w - 1, y + h - 1, p->mBorderColor);
    dglDrawLine(x + w - 1, y + 1, x + w - 1, y + h - 2, p->mBorderColor);
  };
  if (mIsOpen) {
    // The frame set follows the state: 3 for open, 2 for hovered and 1 for idle.
    if (frame)
      renderFixedBitmapBordersFilled(r, 3, p);
    else
      dglDrawRectFill(r, p->mFillColor);
    drawImage(mTextureDepressed.isValid() ? mTextureDepressed : mTextureNormal);
    if (!frame)
      raisedLines();
  } else if (mMouseOver) {
    if (frame)
      renderFixedBitmapBordersFilled(r, 2, p);
    else
      dglDrawRectFill(r, p->mFillColorHL);
    drawImage(mTextureNormal);
    if (!frame)
      raisedLines();
  } else {
    if (frame)
      renderFixedBitmapBordersFilled(r, 1, p);
    else
      dglDrawRectFill(r, p->mFillColorNA);
    drawImage(mTextureNormal);
    if (!frame)
      dglDrawRect(r, p->mBorderColorNA);
  }

  GFont* font = mFont;
  if (font) {
    // The width of the third frame piece is kept free at the right. The size test guards against a
    // shorter array, where nothing is reserved.
    const S32 R = frame && p->mBitmapArrayRects.size() > 2 ? p->mBitmapArrayRects[2].extent.x : 0;
    const S32 tw = S32(font->getStrWidth(mText));
    const S32 y = (ext.y - S32(font->getHeight())) / 2;
    S32 x;
    if (p->mAlignment == 1)
      x = ext.x - R - tw;
    else if (p->mAlignment == 2)
      x = (ext.x - R - tw) / 2;
    else if (tw > ext.x)
      x = frame ? ext.x - R - tw : ext.x - tw - 12;
    else
      x = p->mTextOffset.x;

    // The index is checked against the current size because the entries may have changed since the
    // selection was made.
    if (mSelIndex >= 0 && U32(mSelIndex) < mEntries.size() && mEntries[mSelIndex].usesColorBox) {
      const RectI box(offset.x + p->mTextOffset.x, offset.y + (ext.y - 10) / 2, 15, 10);
      dglDrawRectFill(box, mEntries[mSelIndex].colorBox);
      dglDrawRect(box, kBlack);
      // Moves the text past the box as in the list rows: with an offset of 4, x goes from 4 to 23.
      x += p->mTextOffset.x + 15;
    }
    guiSetModulation(mActive && mIsOpen ? p->mFontColors[0] : p->mFontColors[2]);
    if (GuiPopUp::getColumnCount(mText, "\t") >= 2) {
      Column c0, c1;
      const char* left = c0.get(mText, 0);
      const char* right = c1.get(mText, 1);
      if (left[0])
        dglDrawText(font, Point2I(offset.x + x, offset.y + y), left, p->mFontColors, 9);
      if (right[0]) {
        const S32 w1 = S32(font->getStrWidth(right));
        // The right column stops short of the frame piece or the arrow: width 100, text 30 and no
        // frame put it at 58.
        dglDrawText(font, Point2I(offset.x + ext.x - w1 - (frame ? R : 12), offset.y + y), right,
                    p->mFontColors, 9);
      }
    } else {
      dglDrawText(font, Point2I(offset.x + x, offset.y + y), mText, p->mFontColors, 9);
    }
  }

  if (!frame) {
    // The arrow: its colour is asked through wiiglColor3i, which sets none on this device, so
    // it is drawn in the device's current colour.
    const F32 x0 = F32(offset.x + ext.x - 12);
    // Together with x0 this puts a triangle pointing down near the right edge: in a control of 100
    // by 20 it spans 88 to 96 across and 6 to 14 down, with its tip at 92.
    const F32 y0 = F32(offset.y + ext.y / 2 - 4);
    const GLfloat v[3][2] = {{x0, y0}, {x0 + 8, y0}, {x0 + 4, y0 + 8}};
    wiiglColor3i(p->mFontColors[0].red, p->mFontColors[0].green, p->mFontColors[0].blue);
    // With texturing left on, the triangle would be sampled from whatever texture is bound.
    wiiglDisable(GL_TEXTURE_2D);
    wiiglBegin(GL_TRIANGLES);
    for (const auto& corner : v)
      wiiglVertex2fv(corner);
    wiiglEnd();
  }
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiPopUpMenuCtrlEx, add, void, 4, 5, "") {
  object->addEntry(argv[2], dAtoi(argv[3]), argc > 4 ? U32(dAtoi(argv[4])) : 0);
}
ConsoleMethod(GuiPopUpMenuCtrlEx, addCategory, void, 3, 3, "") {
  // The id alone makes the entry a category, so adding an ordinary entry with id -1 has the same
  // effect.
  object->addEntry(argv[2], GuiPopUpMenuCtrlEx::kCategoryId, 0);
}
ConsoleMethod(GuiPopUpMenuCtrlEx, addScheme, void, 6, 6, "") {
  const ColorI c = GuiPopUp::parseSchemeColor(argv[3]);
  const ColorI hl = GuiPopUp::parseSchemeColor(argv[4]);
  const ColorI sel = GuiPopUp::parseSchemeColor(argv[5]);
  object->addScheme(U32(dAtoi(argv[2])), c, hl, sel);
}
ConsoleMethod(GuiPopUpMenuCtrlEx, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrlEx, getText, const char*, 2, 2, "") { return object->getText(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, sort, void, 2, 2, "") { object->sort(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, sortID, void, 2, 2, "") { object->sortID(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, forceOnAction, void, 2, 2, "") { object->onAction(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, forceClose, void, 2, 2, "") { object->closePopUp(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, getSelected, S32, 2, 2, "") { return object->getSelected(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, setSelected, void, 3, 3, "") {
  // Text that is not a number converts to 0 and so asks for the entry with id 0.
  object->setSelected(dAtoi(argv[2]));
}
ConsoleMethod(GuiPopUpMenuCtrlEx, setFirstSelected, void, 2, 2, "") { object->setFirstSelected(); }
// Unlike setSelected with an unknown id, this tells script nothing.
ConsoleMethod(GuiPopUpMenuCtrlEx, setNoneSelected, void, 2, 2, "") { object->setNoneSelected(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, getTextById, const char*, 3, 3, "") {
  return object->getTextById(dAtoi(argv[2]));
}
ConsoleMethod(GuiPopUpMenuCtrlEx, setEnumContent, void, 4, 4, "") {
  object->setEnumContent(argv[2], argv[3]);
}
ConsoleMethod(GuiPopUpMenuCtrlEx, findText, S32, 3, 3, "") { return object->findText(argv[2]); }
ConsoleMethod(GuiPopUpMenuCtrlEx, size, S32, 2, 2, "") { return object->getNumEntries(); }
ConsoleMethod(GuiPopUpMenuCtrlEx, replaceText, void, 3, 3, "") {
  object->replaceText(dAtoi(argv[2]));
}
