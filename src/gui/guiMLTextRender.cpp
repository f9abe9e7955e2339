// The rich text control's drawing, hit tests, caret, pointer selection, links, copying and the
// scrolling of a parent scroll container. Hit tests lay the text out first when it is stale.
#include <math.h>

#include "console/console.h"
#include "graphics/dgl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiMLTextCtrl.h"

namespace {

constexpr U8 kCtrlModifiers = 0x0C;  // left and right control bits of GuiEvent::modifier
constexpr U8 kKeyC = 35;

// The first rectangle is taken by value, so whatever intersect writes into it stays in the copy
// and callers keep their rectangles.
bool overlaps(RectI a, const RectI& b) { return a.intersect(b); }

}  // namespace

// Relies on lines running top to bottom and atoms left to right: the first one that starts past
// the point ends the search. A negative y becomes a huge unsigned number, passes every line and
// ends as nullptr.
GuiMLTextCtrl::Atom* GuiMLTextCtrl::findHitAtom(const Point2I& localPoint) {
  if (mDirty)
    reflow();
  for (Line* l = mLineList; l; l = l->next) {
    if (U32(localPoint.y) < U32(l->y))
      return nullptr;
    if (U32(localPoint.y) >= U32(l->y + l->height))
      continue;
    for (Atom* a = l->atomList; a; a = a->next) {
      if (localPoint.x < a->xStart)
        return nullptr;
      if (localPoint.x < a->xStart + a->width)
        return a;
    }
  }
  return nullptr;
}

// Always yields an index, unlike findHitAtom. A point in a gap snaps to the start of the line or
// atom after it, a point right of the last atom gives the line's end, and one below all lines
// gives the last character, or 0 for empty text.
U32 GuiMLTextCtrl::getTextPosition(const Point2I& localPoint) {
  if (mDirty)
    reflow();
  for (Line* l = mLineList; l; l = l->next) {
    if (localPoint.y < l->y)
      return l->textStart;
    if (localPoint.y >= l->y + l->height)
      continue;
    for (Atom* a = l->atomList; a; a = a->next) {
      if (localPoint.x < a->xStart)
        return a->textStart;
      if (localPoint.x < a->xStart + a->width) {
        GFont* font = a->style->font->fontRes;
        // The checks above guarantee x is not left of the atom, so the unsigned cast cannot wrap.
        return a->textStart + font->getBreakPos(mTextBuffer.getPtr() + a->textStart, a->len,
                                                U32(localPoint.x - a->xStart), false);
      }
    }
    return l->textStart + l->len;
  }
  const U32 length = mTextBuffer.length();
  return length ? length - 1 : 0;
}

// Works on the line list as it stands, without a reflow. With no lines the caret sits at the
// origin, as tall as the profile's font.
void GuiMLTextCtrl::getCursorPositionAndColor(Point2I& cursorTop, Point2I& cursorBottom,
                                              ColorI& color) {
  color = mProfile ? mProfile->mCursorColor : ColorI{0, 0, 0, 255};
  cursorTop.set(0, 0);
  S32 height = mProfile && mProfile->mFont ? S32(mProfile->mFont->getHeight()) : 0;
  Line* line = mLineList;
  // A caret exactly at a line's end stays on that line. With a line at 0 of length 10, position 10
  // stops here and 11 moves on; the last line takes whatever is left.
  while (line && line->next && line->textStart + line->len < mCursorPosition)
    line = line->next;
  if (line) {
    cursorTop.y = line->y;
    height = line->height;
    for (Atom* a = line->atomList; a; a = a->next) {
      if (mCursorPosition < a->textStart) {
        cursorTop.x = a->xStart;
        break;
      }
      // Past this atom: remember its right edge and go on, so a caret beyond the last atom ends up
      // there.
      if (mCursorPosition > a->textStart + a->len) {
        cursorTop.x = a->xStart + a->width;
        continue;
      }
      GFont* font = a->style->font->fontRes;
      cursorTop.x = a->xStart + S32(font->getStrNWidth(mTextBuffer.getPtr() + a->textStart,
                                                       mCursorPosition - a->textStart));
      color = a->style->color;
      break;
    }
  }
  cursorBottom.set(cursorTop.x, cursorTop.y + height);
}

// ---- Scrolling -----------------------------------------------------------------------------

void GuiMLTextCtrl::scrollParent(const RectI& rect) {
  // The cast gives null for a missing parent or one of another kind, and the request is then
  // dropped.
  if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent()))
    scroll->scrollRectVisible(rect);
}

void GuiMLTextCtrl::ensureCursorOnScreen() {
  if (!dynamic_cast<GuiScrollCtrl*>(getParent()))
    return;
  Point2I top, bottom;
  ColorI color;
  getCursorPositionAndColor(top, bottom, color);
  scrollParent(RectI(top.x, top.y, 1, bottom.y - top.y));
}

void GuiMLTextCtrl::scrollToTag(U32 id) {
  if (!dynamic_cast<GuiScrollCtrl*>(getParent()))
    return;
  // The first tag with this id wins if several share it. The warning below can only appear inside
  // a scroll container, because the method has already returned otherwise.
  for (LineTag* t = mTagList; t; t = t->next) {
    if (t->id == id) {
      scrollParent(RectI(0, t->y, 1, 1));
      return;
    }
  }
  Con::warnf("GuiMLTextCtrl::scrollToTag - tag id %d not found!", S32(id));
}

void GuiMLTextCtrl::scrollToTop() { scrollParent(RectI(0, 0, 0, 0)); }

void GuiMLTextCtrl::scrollToBottom() {
  scrollParent(RectI(0, getPosition().y + getExtent().y, 1, 1));
}

// The range is half open: end is one past the last character, which is why onKeyDown adds 1 to the
// inclusive mSelectionEnd.
void GuiMLTextCtrl::copyToClipboard(U32 start, U32 end) {
  // The console has no clipboard: the platform's setClipboard does nothing, so the text is
  // built only to keep the bounds checked.
  if (end <= start || start >= mTextBuffer.length())
    return;
  char* text = mTextBuffer.createSubstring8(start, end - start);
  delete[] text;
}

// ---- Drawing -------------------------------------------------------------------------------

void GuiMLTextCtrl::drawAtomText(bool selected, U32 start, U32 end, Atom* atom, Line* line,
                                 Point2I offset) {
  GFont* font = atom->style->font->fontRes;
  const U16* tmp = mTextBuffer.getPtr() + start;
  const U32 len = end - start;
  // Width of the atom's text ahead of this piece, so that pieces split by a selection line up. For
  // an atom starting at 10 and a piece starting at 13, three characters are measured.
  const S32 before = S32(font->getStrNWidth(mTextBuffer.getPtr() + atom->textStart,
                                            start - atom->textStart));
  Point2I drawPoint(offset.x + atom->xStart + before, offset.y + atom->yStart);

  ColorI color = atom->style->color;
  if (atom->url)
    color = atom->url->mouseDown ? atom->style->linkColorHL : atom->style->linkColor;

  auto scaled = [this](ColorI c) {
    // Fades only the alpha and drops the fraction: 255 at an mAlpha of 0.5 becomes 127.
    c.alpha = U8(S32(F32(c.alpha) * mAlpha));
    return c;
  };
  auto modulate = [](const ColorI& c) {
    dglSetBitmapModulation(ColorF{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f,
                                  c.alpha / 255.0f});
  };
  const ColorI* table = mAllowColorChars && mProfile ? mProfile->mFontColors : nullptr;
  S32 textWidth;
  if (!selected) {
    // The shadow goes first so that the text covers it.
    if (atom->style->shadowOffset.x || atom->style->shadowOffset.y) {
      modulate(scaled(atom->style->shadowColor));
      dglDrawTextN(font, drawPoint + atom->style->shadowOffset, tmp, len, table);
    }
    modulate(scaled(color));
    dglDrawTextN(font, drawPoint, tmp, len, table);
    textWidth = S32(font->getStrNWidth(tmp, len));
    if (atom->isClipped)
      dglDrawText(font, Point2I(drawPoint.x + textWidth, drawPoint.y), "...", table);
  } else {
    textWidth = S32(font->getStrNWidth(tmp, len));
    // The band takes its top and height from the line, not the atom, so atoms of different heights
    // share one even highlight. mProfile is used unchecked here because onRender returns early
    // without one.
    const RectI highlight(drawPoint.x, offset.y + line->y, textWidth + 1, line->height + 1);
    dglDrawRectFill(highlight, mProfile->mFillColorHL);
    modulate(mProfile->mFontColors[1]);  // fontColorHL, not faded
    dglDrawTextN(font, drawPoint, tmp, len, table);
    if (atom->isClipped)
      dglDrawText(font, Point2I(drawPoint.x + textWidth, drawPoint.y), "...", table);
  }
  if (atom->url && !atom->url->noUnderline) {
    // Both branches above set textWidth, so the underline spans just this piece. With the piece at
    // y 40 and a baseline of 12 it is drawn at y 54.
    const S32 y = drawPoint.y + S32(atom->baseLine) + 2;
    dglDrawLine(drawPoint.x, y, drawPoint.x + textWidth, y, color);
  }
}

void GuiMLTextCtrl::onRender(Point2I offset, const RectI& updateRect) {
  Parent::onRender(offset, updateRect);
  if (!mProfile)
    return;
  // The children's drawing leaves the last child's clip: draw the text under our own.
  dglSetClipRect(updateRect);

  // Bitmaps are drawn before the lines, so text that overlaps one stays readable on top of it.
  for (BitmapRef* b = mBitmapList; b; b = b->next) {
    RectI r(b->rect.point + offset, b->rect.extent);
    if (overlaps(r, updateRect)) {
      dglClearBitmapModulation();
      dglDrawBitmap(b->bitmap->bitmapHandle, r.point);
    }
  }
  for (Line* l = mLineList; l; l = l->next) {
    // Spans the control's full width, so a div background also fills the space beside the text.
    const RectI lineRect(offset.x, offset.y + l->y, getExtent().x, l->height);
    if (!overlaps(lineRect, updateRect))
      continue;
    if (l->divStyle)
      dglDrawRectFill(lineRect, mProfile->mFillColorHL);
    for (Atom* a = l->atomList; a; a = a->next) {
      const U32 aEnd = a->textStart + a->len;
      // mSelectionEnd is inclusive, hence the +1 below. For an atom covering 10 to 14 and a
      // selection of 12 to 13, the pieces are 10-12 plain, 12-14 highlighted and 14-15 plain, each
      // with an exclusive end.
      if (mSelectionActive && mSelectionEnd >= a->textStart && mSelectionStart < aEnd) {
        const U32 selStart = mSelectionStart > a->textStart ? mSelectionStart : a->textStart;
        const U32 selEnd = mSelectionEnd + 1 < aEnd ? mSelectionEnd + 1 : aEnd;
        if (selStart > a->textStart)
          drawAtomText(false, a->textStart, selStart, a, l, offset);
        drawAtomText(true, selStart, selEnd, a, l, offset);
        if (selEnd < aEnd)
          drawAtomText(false, selEnd, aEnd, a, l, offset);
      } else {
        drawAtomText(false, a->textStart, aEnd, a, l, offset);
      }
    }
  }
  // Text drawing leaves its colour set as modulation; clear it so that later drawing is not
  // tinted.
  dglClearBitmapModulation();
}

// ---- Pointer and keys ----------------------------------------------------------------------

void GuiMLTextCtrl::onMouseDown(const GuiEvent& event) {
  if (!mActive)
    return;
  Atom* hit = findHitAtom(globalToLocalCoord(event.mousePoint));
  // Links react only outside edit controls. The mouseDown flag makes drawAtomText use the
  // highlighted link colour until the pointer leaves the link or is released.
  if (hit && !mIsEditCtrl) {
    mouseLock();
    mHitURL = hit->url;
    if (mHitURL)
      mHitURL->mouseDown = true;
  }
  setFirstResponder();
  // onMouseDragged and onMouseUp ignore events unless the mouse is locked, so a selection depends
  // on this.
  mouseLock();
  mSelectionActive = false;
  const U32 length = mTextBuffer.length();
  const U32 pos = getTextPosition(globalToLocalCoord(event.mousePoint));
  mSelectionAnchor = pos < length ? pos : length;
  // Kept in global coordinates, because onMouseUp compares it with the event's own point to tell a
  // click from a drag.
  mSelectionAnchorDropped = event.mousePoint;
  mVertMoveAnchorValid = false;
  setUpdate();
}

void GuiMLTextCtrl::onMouseDragged(const GuiEvent& event) {
  if (!mActive || !isMouseLocked())
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  // A press that began on a link never selects text. Dragging only switches the link's pressed
  // look off and on as the pointer leaves it and returns.
  if (mHitURL) {
    Atom* hit = findHitAtom(local);
    mHitURL->mouseDown = hit && hit->url == mHitURL;
    setUpdate();
    return;
  }
  const U32 length = mTextBuffer.length();
  U32 pos = getTextPosition(local);
  pos = pos < length ? pos : length;
  // The stored range is inclusive and cannot express an empty selection, so equal positions switch
  // it off. With the anchor at 5, dragging to 9 selects 5 to 8 and dragging to 2 selects 2 to 4;
  // neither subtraction can go below zero.
  if (pos == mSelectionAnchor) {
    mSelectionActive = false;
  } else if (pos > mSelectionAnchor) {
    mSelectionActive = true;
    mSelectionStart = mSelectionAnchor;
    mSelectionEnd = pos - 1;
  } else {
    mSelectionActive = true;
    mSelectionStart = pos;
    mSelectionEnd = mSelectionAnchor - 1;
  }
  mCursorPosition = pos;
  // Makes the next hit test lay the text out again.
  mDirty = true;
  setUpdate();
}

void GuiMLTextCtrl::onMouseUp(const GuiEvent& event) {
  if (!mActive || !isMouseLocked())
    return;
  mouseUnlock();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  Atom* hit = mHitURL ? findHitAtom(local) : nullptr;
  // A link fires only if the button is released over the same link it was pressed on.
  if (hit && hit->url == mHitURL && mHitURL->mouseDown) {
    mHitURL->mouseDown = false;
    char* target = mTextBuffer.createSubstring8(mHitURL->textStart, mHitURL->len);
    // Cleared before the script callback runs, so the control no longer holds the link by then.
    // The copied target must live until executef returns.
    mHitURL = nullptr;
    Con::executef(this, 2, "onURL", target);
    delete[] target;
    setUpdate();
    return;
  }
  const F32 dx = F32(event.mousePoint.x - mSelectionAnchorDropped.x);
  const F32 dy = F32(event.mousePoint.y - mSelectionAnchorDropped.y);
  // Less than 3 pixels of travel counts as a click and drops the selection: a move of 2 by 2 is
  // about 2.83 and drops it, while 3 by 0 keeps it.
  if (sqrtf(dx * dx + dy * dy) < 3.0f)
    mSelectionActive = false;
  const U32 length = mTextBuffer.length();
  const U32 pos = getTextPosition(local);
  mCursorPosition = pos < length ? pos : length;
  mVertMoveAnchorValid = false;
  // The release missed the link, so its pressed look is taken back without calling onURL.
  if (mHitURL)
    mHitURL->mouseDown = false;
  mHitURL = nullptr;
  setUpdate();
}

bool GuiMLTextCtrl::onKeyDown(const GuiEvent& event) {
  // Control+C is consumed even with nothing selected; other keys go to the base class.
  if ((event.modifier & kCtrlModifiers) && event.keyCode == kKeyC) {
    if (mSelectionActive)
      copyToClipboard(mSelectionStart, mSelectionEnd + 1);
    setUpdate();
    return true;
  }
  return Parent::onKeyDown(event);
}
