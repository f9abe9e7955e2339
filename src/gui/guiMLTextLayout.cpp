// The rich text layout: the markup scan, flushing pending atoms into the free spans between
// blockers, fitting atoms into a span (word break, character cut, clipping with "..."), ending
// lines and placing bitmaps. See guiMLTextCtrl.h for the records and invariants.
//
// Guards against endless loops on odd fonts: every loop that ends lines until a condition holds
// also stops when ending a line no longer moves the current y (a font of height 0).
#include <string.h>

#include "console/console.h"
#include "platform/platform.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiMLTextCtrl.h"

namespace {

// Flows marked-up text into lines of positioned atoms around bitmaps. One pass over the buffer
// turns runs of plain text into pending atoms, while tags change the current style, margins,
// justification or clip. Whatever depends on the pen position, such as a line end, tab, margin or
// bitmap, first flushes the pending atoms into the free spans between blockers, which fills the
// current line and starts new ones as needed. Ending a line fixes its height and baseline and
// drops the blockers it has passed. The control then takes its height from the finished lines and
// bitmaps.
constexpr S32 kSentinelHeight = 8388607;
// Bounds the local name buffers, which hold one more character for the terminator.
constexpr U32 kMaxNameLen = 255;  // longest face or bitmap name
// A tab tag may list more stops than this; the extra ones are checked but not kept.
constexpr U32 kMaxTabStops = 256;

bool isTagChar(U16 c) { return c != 0 && c < 128; }

U16 lower(U16 c) { return c >= 'A' && c <= 'Z' ? U16(c + 32) : c; }

// True when text[pos..] starts with the ASCII `name`, ignoring letter case.
bool matchName(const U16* text, U32 pos, const char* name) {
  // The name must be lower case, since only the text is folded. The first mismatch ends the loop,
  // so the buffer's terminating 0 stops the comparison before it can read further.
  for (U32 i = 0; name[i]; i++)
    if (lower(text[pos + i]) != U16(name[i]))
      return false;
  return true;
}

S32 colorDigit(U16 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The transient state of one layout; the records it makes go to the control's layout store.
class GuiMLTextLayout {
public:
  typedef GuiMLTextCtrl C;
  explicit GuiMLTextLayout(GuiMLTextCtrl& ctrl) : c(ctrl) {}
  void run();

private:
  // A field of a tag from `pos`: runs to the first terminator (">", ":", line feed, end, and ","
  // when `comma`). False when it holds a non-ASCII character.
  struct Field {
    U32 start, len;
    U16 term;
  };
  bool field(U32 pos, Field& f, bool comma = false) const {
    f.start = pos;
    U32 i = pos;
    for (;; i++) {
      const U16 ch = text[i];
      if (ch == 0 || ch == '>' || ch == ':' || ch == '\n' || (comma && ch == ','))
        break;
      if (!isTagChar(ch))
        return false;
    }
    f.len = i - pos;
    f.term = text[i];
    // An empty field fails as well, so "<a:>" is shown as text.
    return f.len != 0;
  }
  // The field as an integer (dAtoi of at most 31 characters).
  S32 fieldInt(const Field& f) const {
    char buf[32];
    const U32 n = f.len < 31 ? f.len : 31;
    for (U32 i = 0; i < n; i++)
      buf[i] = char(text[f.start + i]);
    buf[n] = 0;
    return dAtoi(buf);
  }
  bool readColor(const Field& f, ColorI& out) const {
    if (f.len != 6 && f.len != 8)
      return false;
    U8 bytes[4] = {0, 0, 0, 255};
    // Two digits make one byte: "ff8000" gives 255, 128 and 0. With six digits the fourth byte,
    // alpha, keeps its 255.
    for (U32 i = 0; i < f.len / 2; i++)
      bytes[i] = U8(16 * colorDigit(text[f.start + 2 * i]) + colorDigit(text[f.start + 2 * i + 1]));
    out = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
  }

  // Applies the tag whose "<" is at `pos`; returns the position after it, or 0 when no
  // well-formed tag starts there.
  U32 applyTag(U32 pos);
  C::Style* writableStyle();
  C::Style* newStyle(const C::Style* from);
  C::Font* allocFont(const U16* face, U32 faceLen, U32 size);
  C::Bitmap* allocBitmap(const U16* name, U32 nameLen);
  void addAtom(U32 start, U32 len);
  void processEmitAtoms();
  C::Atom* splitAtomListEmit(C::Atom* list, S32 width);
  void emitNewLine(U32 textStart);
  // Ends lines at `textStart` until only the right-edge blocker is left (or y stops moving).
  void endLinesUntilClear(U32 textStart);
  void emitBitmapToken(C::Bitmap* bitmap, U32 textStart, bool bitmapBreak);
  // Returns raw storage without running a constructor, so the caller must set every field before
  // the record is linked or read.
  template <class T> T* make() { return static_cast<T*>(c.mViewChunker.alloc(sizeof(T))); }

  GuiMLTextCtrl& c;
  const U16* text = nullptr;
  U32 textLen = 0;
  S32 width = 0;

  C::Style* curStyle = nullptr;
  S32 curLMargin = 0, curRMargin = 0;
  S32 curJustify = 0;  // 0 left, 1 right, 2 center
  S32 curDiv = 0;
  // curX and curY are the pen: where the next atom or bitmap is tried and the top of the current
  // line. curClipX is an absolute x, with 0 meaning no clipping.
  S32 curY = 0, curX = 0, curClipX = 0, maxY = 0;
  // lineStart is the first character that no finished line has claimed yet.
  U32 scanPos = 0, lineStart = 0;
  S32* tabStops = nullptr;
  U32 tabStopCount = 0, curTabStop = 0;
  C::LinkTarget* curURL = nullptr;
  // Atoms wait in emitList until a flush places them, then move to lineAtoms until the line ends.
  // The tail pointers start out pointing into this object, so it must not be copied.
  C::Atom* emitList = nullptr;
  C::Atom** emitTail = &emitList;
  C::Atom* lineAtoms = nullptr;
  C::Atom** lineAtomTail = &lineAtoms;
  C::Line** lineTail = nullptr;
  C::BitmapRef** bitmapTail = nullptr;
  C::BitmapRef sentinel = {};
  // Linked through nextBlocker from left to right, which the span search relies on. The sentinel
  // at its end is a member of this object, so the chain must not be followed once the layout is
  // gone.
  C::BitmapRef* blockList = nullptr;
};

GuiMLTextCtrl::Style* GuiMLTextLayout::newStyle(const C::Style* from) {
  C::Style* s = make<C::Style>();
  if (from)
    *s = *from;
  else
    *s = {};
  // No atom points at the new record yet, so it may be changed in place.
  s->used = false;
  return s;
}

// Atoms keep a pointer to their style, so changing one in use would restyle text already scanned.
// In "<color:ff0000>a<color:00ff00>b" the second tag finds the style used by "a" and changes a
// copy.
GuiMLTextCtrl::Style* GuiMLTextLayout::writableStyle() {
  if (curStyle->used)
    curStyle = newStyle(curStyle);  // keeps its place in the stack (same next)
  return curStyle;
}

GuiMLTextCtrl::Font* GuiMLTextLayout::allocFont(const U16* face, U32 faceLen, U32 size) {
  if (faceLen == 0 || faceLen > kMaxNameLen)
    return nullptr;
  char name[kMaxNameLen + 1];
  for (U32 i = 0; i < faceLen; i++)
    name[i] = char(face[i]);  // ASCII (a tag's or a profile's name)
  name[faceLen] = 0;
  // A face and size already loaded by this or an earlier layout is reused. The name comparison is
  // case-sensitive.
  for (C::Font* f = c.mFontList; f; f = f->next)
    if (f->faceNameLen == faceLen && f->size == size && !memcmp(f->faceName, name, faceLen))
      return f;
  const char* dir = GuiControlProfile::sFontCacheDirectory;
  if (!dir)
    dir = Con::getVariable("$GUI::fontCacheDirectory");
  Resource<GFont> res = GFont::create(name, size, dir, 0);
  if (res.isNull())
    return nullptr;
  C::Font* f = static_cast<C::Font*>(c.mResourceChunker.alloc(sizeof(C::Font)));
  // The store hands out raw memory, so the handle is constructed in place; plain assignment would
  // first try to release whatever bytes were there.
  new (&f->fontRes) Resource<GFont>(res);
  f->faceName = static_cast<char*>(c.mResourceChunker.alloc(S32(faceLen + 1)));
  memcpy(f->faceName, name, faceLen + 1);
  f->faceNameLen = faceLen;
  f->size = size;
  f->next = c.mFontList;
  c.mFontList = f;
  return f;
}

GuiMLTextCtrl::Bitmap* GuiMLTextLayout::allocBitmap(const U16* nameText, U32 nameLen) {
  if (nameLen == 0 || nameLen > kMaxNameLen)
    return nullptr;
  char name[kMaxNameLen + 1];
  for (U32 i = 0; i < nameLen; i++)
    name[i] = char(nameText[i]);
  name[nameLen] = 0;
  for (C::Bitmap* b = c.mBitmapRefList; b; b = b->next)
    if (b->bitmapNameLen == nameLen && !memcmp(b->bitmapName, name, nameLen))
      return b;
  // A name that gives no texture returns null and is not remembered, so each later use of it tries
  // again.
  TextureHandle handle(name, 0);
  if (!static_cast<TextureObject*>(handle))
    return nullptr;
  C::Bitmap* b = static_cast<C::Bitmap*>(c.mResourceChunker.alloc(sizeof(C::Bitmap)));
  new (&b->bitmapHandle) TextureHandle(handle);
  b->bitmapName = static_cast<char*>(c.mResourceChunker.alloc(S32(nameLen + 1)));
  memcpy(b->bitmapName, name, nameLen + 1);
  b->bitmapNameLen = nameLen;
  b->next = c.mBitmapRefList;
  c.mBitmapRefList = b;
  return b;
}

void GuiMLTextLayout::addAtom(U32 start, U32 len) {
  // With the margins touching or crossed there is no column to fill, so the text is dropped here
  // instead of looping over lines that cannot hold it.
  if (curRMargin <= curLMargin)
    return;
  C::Atom* a = make<C::Atom>();
  // The font is present here: run gives up when the profile's font fails, and a font tag that
  // fails leaves the current one in place.
  GFont* font = curStyle->font->fontRes;
  *a = {};
  a->textStart = start;
  a->len = len;
  a->baseLine = font->getBaseline();
  a->descent = font->getDescent();
  a->style = curStyle;
  a->url = curURL;
  curStyle->used = true;
  *emitTail = a;
  emitTail = &a->next;
}

void GuiMLTextLayout::emitNewLine(U32 textStart) {
  // A clip lasts at most to the end of its line.
  curClipX = 0;
  C::Line* l = make<C::Line>();
  *l = {};
  l->y = curY;
  l->textStart = lineStart;
  l->len = textStart >= lineStart ? textStart - lineStart : 0;
  l->divStyle = curDiv;
  l->atomList = lineAtoms;
  // With atoms the line ends after the last one and `textStart` is ignored; without atoms it
  // claims the text up to `textStart` and takes the current font's height.
  if (lineAtoms) {
    U32 maxBase = 0, maxDesc = 0;
    C::Atom* last = lineAtoms;
    for (C::Atom* a = lineAtoms; a; a = a->next) {
      maxBase = a->baseLine > maxBase ? a->baseLine : maxBase;
      maxDesc = a->descent > maxDesc ? a->descent : maxDesc;
      last = a;
    }
    const U32 end = last->textStart + last->len;
    l->len = end - l->textStart;
    lineStart = end;
    // Highest baseline plus deepest descent, so mixed fonts fit. Baselines 12 and 20 with descents
    // 3 and 5 give a height of 25, and the smaller atom starts 8 pixels lower to share the
    // baseline.
    l->height = S32(maxBase + maxDesc);
    for (C::Atom* a = lineAtoms; a; a = a->next)
      a->yStart = curY + S32(maxBase) - S32(a->baseLine);
  } else {
    l->height = S32(curStyle->font->fontRes->getHeight());
    lineStart = textStart;
  }
  *lineTail = l;
  lineTail = &l->next;
  lineAtoms = nullptr;
  lineAtomTail = &lineAtoms;
  curY += l->height;
  curX = curLMargin;
  curTabStop = 0;
  // Unlinks the blockers whose bottom edge the new line has reached, so its text can use their
  // width again.
  for (C::BitmapRef** walk = &blockList; *walk;) {
    if ((*walk)->rect.point.y + (*walk)->rect.extent.y <= curY)
      *walk = (*walk)->nextBlocker;
    else
      walk = &(*walk)->nextBlocker;
  }
  maxY = curY > maxY ? curY : maxY;
}

void GuiMLTextLayout::endLinesUntilClear(U32 textStart) {
  // With a 15-pixel font, starting at y 0, a bitmap ending at y 100 takes seven lines, the last
  // ending at 105.
  while (blockList != &sentinel) {
    const S32 before = curY;
    emitNewLine(textStart);
    if (curY == before)
      break;
  }
}

// Moves pending atoms that fit into `width` pixels at the pen onto the current line and returns
// those left over, or null when none are. Under a clip none are left over, because text that does
// not fit is cut or emptied. A result equal to the list passed in tells the caller that nothing
// was placed.
GuiMLTextCtrl::Atom* GuiMLTextLayout::splitAtomListEmit(C::Atom* list, S32 width) {
  S32 totalWidth = 0;
  C::Atom* run = nullptr;
  C::Atom** runTail = &run;
  bool emitted = false;

  if (curClipX > 0) {
    // Character breaks; what does not fit is cut with "..." and the rest swallowed.
    bool anyEmpty = false;
    C::Atom* lastWhole = nullptr;  // the last atom placed whole, unless clipped after it
    while (list) {
      GFont* font = list->style->font->fontRes;
      const U16* t = text + list->textStart;
      const S32 room = width - totalWidth;
      const U32 dots = font->getStrWidthPrecise("...");
      const U32 full = room > 0 ? font->getBreakPos(t, list->len, U32(room), false) : 0;
      if (room > 0 && full == list->len) {
        list->width = S32(font->getStrNWidthPrecise(t, list->len));
        lastWhole = list;
      } else {
        // The test against the width of the dots also keeps the unsigned subtraction from
        // wrapping.
        const U32 fit = room > S32(dots) ? font->getBreakPos(t, list->len, U32(room) - dots, false) : 0;
        if (fit == 0 || room <= 0) {
          list->len = 0;
          list->width = 0;
          anyEmpty = true;
        } else {
          list->len = fit;
          list->isClipped = true;
          // Claims the whole remaining room, so the atoms after a cut one find none and are
          // emptied.
          list->width = room;
          lastWhole = nullptr;
        }
      }
      totalWidth += list->width;
      C::Atom* next = list->next;
      list->next = nullptr;
      *runTail = list;
      runTail = &list->next;
      list = next;
    }
    // The overflowing text had no space for its own dots, so the last whole atom gives up some.
    // With 100 pixels, a first atom of 95 and dots of 9, the second atom is emptied and the first
    // is cut to fit 86.
    if (anyEmpty && lastWhole) {
      GFont* font = lastWhole->style->font->fontRes;
      const U32 dots = font->getStrWidthPrecise("...");
      if (lastWhole->width > S32(dots)) {
        const U32 fit = font->getBreakPos(text + lastWhole->textStart, lastWhole->len,
                                          U32(lastWhole->width) - dots, false);
        if (fit > 0) {
          lastWhole->len = fit;
          lastWhole->isClipped = true;
        }
      }
    }
  } else {
    while (list) {
      GFont* font = list->style->font->fontRes;
      const U16* t = text + list->textStart;
      const S32 room = width - totalWidth;
      const U32 breakPos = room > 0 ? font->getBreakPos(t, list->len, U32(room), true) : 0;
      if (breakPos == 0)
        break;
      // Moving the atom is possible only when something already stands in this span. A first word
      // too long for the span is cut in place, otherwise it would never be placed.
      if (breakPos < list->len && t[breakPos - 1] != ' ' && emitted)
        break;  // the word moves to the next line
      list->width = S32(font->getStrNWidthPrecise(t, breakPos));
      if (breakPos != list->len) {
        // The remainder copies the style and link and carries on after the break: "hello world"
        // broken at 6 leaves "hello " here and a rest of 5 characters.
        C::Atom* rest = make<C::Atom>();
        *rest = *list;
        rest->textStart += breakPos;
        rest->len -= breakPos;
        rest->width = 0;
        list->len = breakPos;
        list->next = nullptr;
        *runTail = list;
        runTail = &list->next;
        totalWidth += list->width;
        list = rest;
        break;
      }
      C::Atom* next = list->next;
      list->next = nullptr;
      *runTail = list;
      runTail = &list->next;
      totalWidth += list->width;
      emitted = true;
      list = next;
      if (totalWidth > width)
        break;
    }
  }

  // Justification works on each span by itself: 200 pixels of text in a span of 300 moves by 50
  // when centred and by 100 when right-justified.
  const S32 spare = width - totalWidth;
  if (curJustify == 2 && spare > 0)
    curX += spare / 2;
  else if (curJustify == 1 && spare > 0)
    curX += spare;
  for (C::Atom* a = run; a;) {
    C::Atom* next = a->next;
    a->xStart = curX;
    curX += a->width;
    a->next = nullptr;
    *lineAtomTail = a;
    lineAtomTail = &a->next;
    a = next;
  }
  return list;
}

void GuiMLTextLayout::processEmitAtoms() {
  // The pending list is detached first, so text added later starts a fresh one.
  C::Atom* atomList = emitList;
  emitList = nullptr;
  emitTail = &emitList;
  bool bailout = false;
  while (atomList) {
    C::Atom* atStart = atomList;
    C::BitmapRef* br = blockList;
    // Visits the free spans of the current line from left to right. A bitmap 50 wide at x 100
    // gives one span up to 100 and another from 150 to the margin or the next blocker.
    while (br && atomList) {
      if (br->rect.point.x + br->rect.extent.x <= curX) {
        br = br->nextBlocker;
        continue;
      }
      if (curX >= br->rect.point.x) {
        curX = br->rect.point.x + br->rect.extent.x;
        br = br->nextBlocker;
        continue;
      }
      S32 right = br->rect.point.x;
      if (right > curRMargin)
        right = curRMargin;
      if (curClipX > 0 && right > curClipX)
        right = curClipX;
      // The pen is already at the margin or clip edge, so the remaining atoms need a new line.
      if (right <= curX)
        break;
      atomList = splitAtomListEmit(atomList, right - curX);
      if (atomList) {
        curX = br->rect.point.x + br->rect.extent.x;
        br = br->nextBlocker;
      }
    }
    // Placing even part of an atom changes the head of the list, so an unchanged pointer means no
    // progress.
    if (atomList == atStart) {
      // Nothing placed in this pass: with only the right edge left the text is dropped on the
      // second such pass; a line that does not move y would never free a blocker either.
      if (blockList == &sentinel) {
        if (bailout)
          return;
        // The first failure may only mean that the line was nearly full; a new line starting at
        // the left margin gets one more try.
        bailout = true;
      }
    }
    if (atomList) {
      // The line ends at the scan position, but never past the text still pending: a line
      // without atoms would otherwise claim text that the next line then places, and lines
      // would leave text order.
      const S32 before = curY;
      emitNewLine(atomList->textStart < scanPos ? atomList->textStart : scanPos);
      if (curY == before && atomList == atStart)
        return;
    }
  }
}

void GuiMLTextLayout::emitBitmapToken(C::Bitmap* bitmap, U32 textStart, bool bitmapBreak) {
  if (curRMargin <= curLMargin)
    return;
  const S32 bw = S32(bitmap->bitmapHandle.getWidth());
  const S32 bh = S32(bitmap->bitmapHandle.getHeight());
  const S32 right = curRMargin < width ? curRMargin : width;
  // A bitmap wider than the column would fit on no line, so it is left out before the search
  // starts.
  if (bw > right - curLMargin)
    return;
  C::BitmapRef* ref = make<C::BitmapRef>();
  *ref = {};
  ref->bitmap = bitmap;
  ref->rect.extent.set(bw, bh);
  if (bitmapBreak)
    endLinesUntilClear(textStart);
  for (;;) {
    S32 x = curX;
    for (C::BitmapRef** walk = &blockList; *walk; walk = &(*walk)->nextBlocker) {
      C::BitmapRef* b = *walk;
      S32 gapRight = b->rect.point.x < curRMargin ? b->rect.point.x : curRMargin;
      // Takes the first gap wide enough at or right of the pen. Linking the bitmap in before the
      // blocker that closes the gap keeps the chain in left-to-right order. The pen stays where it
      // was, so following text can fill the space left of a centred or right-justified bitmap.
      if (gapRight - x >= bw) {
        const S32 spare = gapRight - x - bw;
        ref->rect.point.set(x + (curJustify == 2 ? spare / 2 : curJustify == 1 ? spare : 0), curY);
        ref->nextBlocker = b;
        *walk = ref;
        *bitmapTail = ref;
        bitmapTail = &ref->next;
        maxY = curY + bh > maxY ? curY + bh : maxY;
        return;
      }
      if (b->rect.point.x + b->rect.extent.x > x)
        x = b->rect.point.x + b->rect.extent.x;
    }
    const S32 before = curY;
    emitNewLine(textStart);
    if (curY == before && blockList == &sentinel && curX == curLMargin)
      return;  // a font of no height and no room: give up rather than loop
    if (curY == before && blockList != &sentinel)
      blockList = &sentinel;  // no line moves y: the blockers could never leave
  }
}

// Each name is matched with its closing ">" or ":", so no tag is taken for a longer one. Tags that
// move the pen or change the column flush the pending atoms first; style and link tags need not,
// since every atom keeps its own style and link pointers.
U32 GuiMLTextLayout::applyTag(U32 pos) {
  const U32 p = pos + 1;  // after "<"
  Field f, g;
  auto flush = [this]() { processEmitAtoms(); };

  if (matchName(text, p, "br>")) {
    flush();
    emitNewLine(p + 3);
    // Wrapped lines keep the div style; only an explicit line end clears it.
    curDiv = 0;
    return p + 3;
  }
  if (matchName(text, p, "font:")) {
    if (!field(p + 5, f) || f.term != ':' || !field(f.start + f.len + 1, g) || g.term != '>')
      return 0;
    const S32 size = fieldInt(g);
    if (size <= 0 || size > 64)
      return 0;
    // If the font cannot be loaded the tag is still consumed and the current font stays.
    if (C::Font* font = allocFont(text + f.start, f.len, U32(size)))
      writableStyle()->font = font;
    return g.start + g.len + 1;
  }
  if (matchName(text, p, "tag:")) {
    if (!field(p + 4, f) || f.term != '>')
      return 0;
    const U32 id = U32(fieldInt(f));
    bool dup = false;
    for (C::LineTag* t = c.mTagList; t; t = t->next)
      dup = dup || t->id == id;
    // The first tag with an id keeps its position; the repeated one is consumed without being
    // recorded.
    if (dup) {
      Con::warnf("GuiMLTextCtrl - can't add duplicate line tags!");
    } else {
      C::LineTag* t = make<C::LineTag>();
      t->id = id;
      t->y = curY;
      t->next = c.mTagList;
      c.mTagList = t;
    }
    return f.start + f.len + 1;
  }
  static const struct {
    const char* name;
    U32 len;
    ColorI C::Style::*member;
  } kColorTags[] = {{"color:", 6, &C::Style::color},
                    {"shadowcolor:", 12, &C::Style::shadowColor},
                    {"linkcolor:", 10, &C::Style::linkColor},
                    {"linkcolorhl:", 12, &C::Style::linkColorHL}};
  for (const auto& tag : kColorTags) {
    if (!matchName(text, p, tag.name))
      continue;
    ColorI color;
    if (!field(p + tag.len, f) || f.term != '>' || !readColor(f, color))
      return 0;
    writableStyle()->*tag.member = color;
    return f.start + f.len + 1;
  }
  if (matchName(text, p, "shadow:")) {
    if (!field(p + 7, f) || f.term != ':' || !field(f.start + f.len + 1, g) || g.term != '>')
      return 0;
    writableStyle()->shadowOffset.set(fieldInt(f), fieldInt(g));
    return g.start + g.len + 1;
  }
  if (matchName(text, p, "bitmap")) {
    // The name's case matters for the k: only "bitmapk:" selects the breaking form.
    const bool k = text[p + 6] == 'k';
    const U32 at = p + 6 + (k ? 1 : 0);
    if (text[at] == ':') {
      if (!field(at + 1, f) || f.term != '>')
        return 0;
      // Text before the bitmap must be placed first, so the gap search starts from the right pen
      // position.
      flush();
      if (C::Bitmap* b = allocBitmap(text + f.start, f.len))
        emitBitmapToken(b, f.start, k);
      return f.start + f.len + 1;
    }
  }
  if (matchName(text, p, "spush>")) {
    C::Style* s = newStyle(curStyle);
    s->next = curStyle;
    curStyle = s;
    return p + 6;
  }
  if (matchName(text, p, "spop>")) {
    // The bottom style is never popped, so curStyle stays non-null however many closing tags there
    // are.
    if (curStyle->next)
      curStyle = curStyle->next;
    return p + 5;
  }
  if (matchName(text, p, "sbreak>")) {
    flush();
    endLinesUntilClear(p + 7);
    return p + 7;
  }
  // The order matches the values of curJustify, which is set from the index.
  static const char* const kJust[] = {"just:left>", "just:right>", "just:center>"};
  for (S32 j = 0; j < 3; j++) {
    if (matchName(text, p, kJust[j])) {
      flush();
      curJustify = j;
      return p + U32(strlen(kJust[j]));
    }
  }
  if (matchName(text, p, "a:")) {
    if (!field(p + 2, f) || f.term != '>')
      return 0;
    C::LinkTarget* url = make<C::LinkTarget>();
    url->mouseDown = false;
    // The target stays in the buffer and only its position is kept, so a link is valid for the
    // text this layout was made from.
    url->textStart = f.start;
    url->len = f.len;
    url->noUnderline = f.len >= 8 && matchName(text, f.start, "gamelink");
    curURL = url;
    return f.start + f.len + 1;
  }
  if (matchName(text, p, "/a>")) {
    curURL = nullptr;
    return p + 3;
  }
  static const struct {
    const char* name;
    U32 len;
    bool left, percent;
  } kMargins[] = {{"lmargin%:", 9, true, true},
                  {"lmargin:", 8, true, false},
                  {"rmargin%:", 9, false, true},
                  {"rmargin:", 8, false, false}};
  for (const auto& m : kMargins) {
    if (!matchName(text, p, m.name))
      continue;
    if (!field(p + m.len, f) || f.term != '>')
      return 0;
    S32 value = fieldInt(f);
    // Multiplied in 64 bits so that a large percentage cannot overflow: 25 percent of 640 gives
    // 160.
    if (m.percent)
      value = S32(S64(width) * value / 100);
    flush();
    if (m.left) {
      // The unsigned comparison catches negative values too: -5 becomes a huge number and ends up
      // as width - 1.
      if (U32(value) >= U32(width))
        value = width - 1;
      // A pen still at the start of the line follows the margin in either direction; one further
      // along is only pushed right.
      if (curX == curLMargin)
        curX = value;
      curLMargin = value;
      if (curX < value)
        curX = value;
    } else {
      curRMargin = value;
      if (curClipX > curRMargin)
        curClipX = curRMargin;
    }
    return f.start + f.len + 1;
  }
  if (matchName(text, p, "clip:")) {
    if (!field(p + 5, f) || f.term != '>')
      return 0;
    const S32 w = fieldInt(f);
    flush();
    // The limit is measured from the pen: at x 40, a clip of 100 ends at 140. A width of 0 turns
    // clipping off.
    curClipX = w ? curX + w : 0;
    if (curClipX > curRMargin)
      curClipX = curRMargin;
    return f.start + f.len + 1;
  }
  if (matchName(text, p, "/clip>")) {
    flush();
    curClipX = 0;
    return p + 6;
  }
  if (matchName(text, p, "div:")) {
    if (!field(p + 4, f) || f.term != '>')
      return 0;
    curDiv = fieldInt(f);
    return f.start + f.len + 1;
  }
  if (matchName(text, p, "tab:")) {
    U32 at = p + 4, count = 0;
    // The first pass only checks and counts, so a malformed list leaves the earlier stops in
    // force. The second pass reads the numbers into an array of known size.
    for (;;) {
      if (!field(at, f, true) || (f.term != ',' && f.term != '>'))
        return 0;
      count++;
      at = f.start + f.len + 1;
      if (f.term == '>')
        break;
    }
    const U32 kept = count < kMaxTabStops ? count : kMaxTabStops;
    tabStops = static_cast<S32*>(c.mViewChunker.alloc(S32(sizeof(S32) * kept)));
    tabStopCount = kept;
    U32 i = 0;
    for (U32 q = p + 4; i < kept; i++) {
      field(q, f, true);
      tabStops[i] = fieldInt(f);
      q = f.start + f.len + 1;
    }
    return at;
  }
  return 0;
}

void GuiMLTextLayout::run() {
  c.freeLineBuffers();
  // Cleared before reflow goes on to resize the control and call the script, so a text change made
  // there marks it for another layout.
  c.mDirty = false;
  text = c.mTextBuffer.getPtr();
  textLen = c.mTextBuffer.length();
  width = c.getExtent().x;
  lineTail = &c.mLineList;
  bitmapTail = &c.mBitmapList;

  GuiControlProfile* profile = c.getControlProfile();
  if (!profile || !profile->mFontType)
    return;
  const U16* face = nullptr;
  U16 faceBuf[kMaxNameLen + 1];
  U32 faceLen = 0;
  for (const char* s = profile->mFontType; *s && faceLen < kMaxNameLen; s++)
    faceBuf[faceLen++] = U8(*s);
  face = faceBuf;
  curStyle = newStyle(nullptr);
  curStyle->font = allocFont(face, faceLen, U32(profile->mFontSize));
  if (!curStyle->font)
    return;
  curStyle->color = profile->mFontColors[0];
  // The shadow starts in the text colour with no offset until tags change either.
  curStyle->shadowColor = profile->mFontColors[0];
  curStyle->linkColor = profile->mFontColors[4];    // fontColorLink
  curStyle->linkColorHL = profile->mFontColors[5];  // fontColorLinkHL
  curStyle->shadowOffset.set(0, 0);

  curRMargin = width;
  sentinel.rect = RectI(width, 0, 0, kSentinelHeight);
  sentinel.nextBlocker = nullptr;
  blockList = &sentinel;

  while (scanPos < textLen) {
    const U16 ch = text[scanPos];
    if (ch == '\n') {
      processEmitAtoms();
      // The line ends before the line feed, which therefore falls into the next line's range.
      emitNewLine(scanPos);
      curDiv = 0;
      scanPos++;
      continue;
    }
    if (ch == '\t') {
      processEmitAtoms();
      if (tabStopCount) {
        // Stops are measured from the control's left edge, and the pen never moves back. Each tab
        // uses up one stop even when already past it: with stops 50 and 100 and the pen at 70, the
        // first tab stays and the second goes to 100.
        if (curTabStop < tabStopCount && curX < tabStops[curTabStop])
          curX = tabStops[curTabStop];
        curTabStop++;
      }
      scanPos++;
      continue;
    }
    if (ch == '<') {
      const U32 after = applyTag(scanPos);
      if (after) {
        scanPos = after < textLen ? after : textLen;
        continue;
      }
    }
    // Starts one past the current character, so a "<" that opens no valid tag becomes text and the
    // scan still advances.
    U32 end = scanPos + 1;
    while (end < textLen && text[end] != '\t' && text[end] != '<' && text[end] != '\n')
      end++;
    addAtom(scanPos, end - scanPos);
    scanPos = end;
  }
  processEmitAtoms();
  // The last line is ended even when it has no atoms, so an empty text still has one line with the
  // font's height.
  emitNewLine(scanPos);
}

void GuiMLTextCtrl::reflow() {
  {
    GuiMLTextLayout layout(*this);
    layout.run();
  }
  S32 height = 0;
  for (Line* l = mLineList; l; l = l->next)
    height = l->y + l->height > height ? l->y + l->height : height;
  // A bitmap can hang below the last line: one 100 high beside two lines of 15 makes the height
  // 100.
  for (BitmapRef* b = mBitmapList; b; b = b->next)
    height = b->rect.point.y + b->rect.extent.y > height ? b->rect.point.y + b->rect.extent.y : height;
  if (!mLineList)
    return;  // the profile's font failed: the layout stays empty
  // Only the height changes. A derived control may enlarge it in resize, yet the script below
  // receives the height of the content.
  resize(getPosition(), Point2I(getExtent().x, height));
  char w[16], h[16];
  dSprintf(w, sizeof(w), "%d", getExtent().x);
  dSprintf(h, sizeof(h), "%d", height);
  Con::executef(this, 3, "onResize", w, h);
  if (dynamic_cast<GuiScrollCtrl*>(getParent())) {
    Point2I top, bottom;
    ColorI color;
    getCursorPositionAndColor(top, bottom, color);
    scrollParent(RectI(top.x, top.y, 1, bottom.y - top.y));
  }
}
