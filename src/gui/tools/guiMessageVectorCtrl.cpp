// The message view: matches, wrapping and pieces of each message, the layout sums, drawing, hit
// tests and clicks, and the script interface.
#include "gui/tools/guiMessageVectorCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/unicode.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiMessageVectorCtrl);

namespace {

// Working storage of n elements: on the stack when small, else on the heap (a message may be
// longer than the frame allocator's block).
template <class T, U32 kInline> class Scratch {
public:
  explicit Scratch(size_t n) : mData(n <= kInline ? mInline : new T[n]) {}
  ~Scratch() {
    if (mData != mInline)
      delete[] mData;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  T* get() { return mData; }

private:
  T mInline[kInline];
  T* mData;
};

// Grows a list geometrically (the array's own rule grows by 16 elements at a time).
template <class T> void reserveFor(Vector<T>& list, U32 count) {
  if (count > list.capacity())
    list.reserve(getMax(count, list.capacity() * 2));
}

// The character at byte `pos` of a range ending at byte `end` (inclusive), as the font's UTF-8
// decoding reads the range cut out on its own: a sequence running past the end is one
// replacement character of one byte. *used receives the bytes taken.
inline U16 unitAt(const char* text, S32 pos, S32 end, S32* used) {
  U32 length = 1;
  const U32 cp = oneUTF8toUTF32(text + pos, &length);
  if (S64(length) > S64(end) - pos + 1) {
    *used = 1;
    return U16(kReplacementChar);
  }
  *used = S32(length);
  return U16(cp <= 0xFFFF ? cp : kReplacementChar);
}

// The pen advance of one character as GFont's width functions count it: a glyph's advance, three
// space advances for a tab, nothing for anything else (colour codes, characters the font lacks).
inline U32 advanceOf(GFont* font, U16 c) {
  if (font->isValidChar(c))
    return U32(font->getCharInfo(c).advance);
  if (c == '\t')
    return 3 * U32(font->getCharInfo(' ').advance);
  return 0;
}

// What the precise width adds for a last character whose pixels reach past its advance.
inline U32 preciseExtra(GFont* font, U16 c) {
  if (!font->isValidChar(c))
    return 0;
  const GFont::CharInfo& info = font->getCharInfo(c);
  return S64(info.width) > S64(info.advance) ? U32(S64(info.width) - info.advance) : 0;
}

inline bool isMatchEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == 0; }

}  // namespace

GuiMessageVectorCtrl::GuiMessageVectorCtrl() {
  for (U32 i = 0; i < kMaxMatches; i++)
    mAllowedMatches[i] = StringTable->insert("");
}

GuiMessageVectorCtrl::~GuiMessageVectorCtrl() {
  // Forgotten first, so the replayed deletions do not lay out a control being destroyed.
  if (MessageVector* vector = mMessageVector) {
    mMessageVector = nullptr;
    vector->unregisterSpectator(this);
  }
  // Normally empty already (the control detaches when it sleeps or its vector goes away).
  for (U32 i = 0; i < mLineElements.size(); i++)
    freeMessage(i);
}

void GuiMessageVectorCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiMessageVectorCtrl C;
  addField("lineSpacing", TypeS32, Offset(mLineSpacing, C));
  addField("lineContinuedIndex", TypeS32, Offset(mLineContinuationIndent, C));
  addField("allowedMatches", TypeString, Offset(mAllowedMatches, C), kMaxMatches, nullptr);
  addField("matchColor", TypeColorI, Offset(mSpecialColor, C));
  addField("maxColorIndex", TypeS32, Offset(mMaxColorIndex, C));
}

bool GuiMessageVectorCtrl::onAdd() { return Parent::onAdd(); }
// A control deleted with its subtree is removed without sleeping: it leaves its vector here, so
// the vector never calls a spectator that is gone.
void GuiMessageVectorCtrl::onRemove() {
  if (mMessageVector)
    detach();
  Parent::onRemove();
}
void GuiMessageVectorCtrl::inspectPostApply() { Parent::inspectPostApply(); }

GFont* GuiMessageVectorCtrl::font() const {
  return mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
}

S32 GuiMessageVectorCtrl::getLineHeight() const {
  GFont* f = font();
  return (f ? S32(f->getHeight()) : 0) + mLineSpacing;
}

// ---- Attachment ----------------------------------------------------------------------------------

bool GuiMessageVectorCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  if (!font()) {
    Con::errorf(ConsoleLogEntry::General, "GuiMessageVectorCtrl::onWake: no font in the profile");
    return false;
  }
  return true;
}

void GuiMessageVectorCtrl::onSleep() {
  if (mMessageVector)
    detach();
  Parent::onSleep();
}

bool GuiMessageVectorCtrl::attach(MessageVector* vector) {
  if (!vector || !isAwake())
    return false;
  if (mMessageVector) {
    Con::warnf(ConsoleLogEntry::General, "GuiMessageVectorCtrl::attach: overriding attachment");
    detach();
  }
  mMessageVector = vector;
  mMessageVector->registerSpectator(callbackRouter, this);
  return true;
}

void GuiMessageVectorCtrl::detach() {
  if (!mMessageVector) {
    Con::warnf(ConsoleLogEntry::General, "GuiMessageVectorCtrl::detach: not attached!");
    return;
  }
  MessageVector* vector = mMessageVector;
  vector->unregisterSpectator(this);
  mMessageVector = nullptr;
}

void GuiMessageVectorCtrl::callbackRouter(void* spectator, MessageVector::MessageCode code,
                                          U32 argument) {
  GuiMessageVectorCtrl* self = static_cast<GuiMessageVectorCtrl*>(spectator);
  switch (code) {
  case MessageVector::InsertedLine: self->lineInserted(argument); break;
  case MessageVector::DeletedLine: self->lineDeleted(argument); break;
  case MessageVector::DeletedVector: self->vectorDeleted(); break;
  default: break;
  }
}

void GuiMessageVectorCtrl::parentResized(const Point2I& oldParentExtent,
                                         const Point2I& newParentExtent) {
  Parent::parentResized(oldParentExtent, newParentExtent);
  if (mMessageVector) {
    MessageVector* vector = mMessageVector;
    detach();
    if (isAwake())
      attach(vector);
  }
}

// ---- Layout --------------------------------------------------------------------------------------

void GuiMessageVectorCtrl::updateLayout(U32 from) {
  U32 line = 0;
  if (from > 0 && from <= mLineElements.size())
    line = mLineElements[from - 1].firstLine + U32(mLineWrappings[from - 1].numLines);
  for (U32 i = from; i < mLineElements.size(); i++) {
    mLineElements[i].firstLine = line;
    line += U32(mLineWrappings[i].numLines);
  }
  mTotalLines = line;
  const S64 lineHeight = getLineHeight();
  S64 height = S64(mTotalLines) * lineHeight;
  if (height < lineHeight)
    height = lineHeight;
  if (height > 0x7FFFFFFF)
    height = 0x7FFFFFFF;
  resize(mBounds.point, Point2I(mBounds.extent.x, S32(height)));
}

void GuiMessageVectorCtrl::lineInserted(U32 position) {
  // Only a line the vector holds, at a place the layout has (a spectator elsewhere may have
  // changed the vector since the message was sent).
  if (!mMessageVector || position > mLineElements.size() ||
      position >= mMessageVector->getNumLines())
    return;
  GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
  const bool atBottom = scroll && scroll->isScrolledToBottom();
  buildMessage(position, mMessageVector->getLine(position).text);
  updateLayout(position);

  if (scroll && atBottom)
    scroll->scrollTo(0, 0x7FFFFFFF);
}

void GuiMessageVectorCtrl::lineDeleted(U32 position) {
  if (!mMessageVector || position >= mLineElements.size())
    return;
  freeMessage(position);
  mLineElements.erase(position);
  mLineWrappings.erase(position);
  mSpecialMarkers.erase(position);
  updateLayout(position);
}

void GuiMessageVectorCtrl::vectorDeleted() {
  mMessageVector = nullptr;
  // The vector sent every line as deleted first; anything left belongs to no vector now.
  for (U32 i = 0; i < mLineElements.size(); i++)
    freeMessage(i);
  mLineElements.clear();
  mLineWrappings.clear();
  mSpecialMarkers.clear();
  mTotalLines = 0;
  resize(mBounds.point, Point2I(mBounds.extent.x, getLineHeight()));
}

// ---- Layout steps --------------------------------------------------------------------------------
//
// Each step writes into storage its caller provides (bounds: at most len + 1 matches, since each
// holds at least one byte and they do not overlap; at most len + 1 ranges;
// at most lines + 2 x matches pieces, since a match cuts a piece into three at most). The create*
// forms copy the result into arrays of their own; the view keeps a message's ranges, matches and
// pieces in one block.

S32 GuiMessageVectorCtrl::buildSpecialMarkers(TempLineBreak* out, const char* text,
                                              const StringTableEntry* patterns) {
  // The active patterns, each its first 499 characters and "://".
  char built[kMaxMatches][kMaxPatternChars + 4];
  U32 active = 0;
  for (U32 i = 0; i < kMaxMatches; i++) {
    const char* p = patterns[i];
    if (!p || !*p)
      continue;
    U32 length = U32(dStrlen(p));
    if (length > kMaxPatternChars)
      length = kMaxPatternChars;
    dMemcpy(built[active], p, length);
    dMemcpy(built[active] + length, "://", 4);
    active++;
  }
  if (active == 0)
    return 0;
  const size_t length = dStrlen(text);
  Scratch<char, 512> lowered(length + 1);
  char* low = lowered.get();
  for (size_t i = 0; i <= length; i++) {
    const char c = text[i];
    low[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  S32 count = 0;
  const char* from = low;
  for (;;) {
    const char* best = nullptr;
    for (U32 i = 0; i < active; i++) {
      const char* at = strstr(from, built[i]);
      if (at && (!best || at < best))  // equal starts: the lower index stays
        best = at;
    }
    if (!best)
      break;
    // The match keeps at least its first character, so a pattern that starts with a separator
    // still moves the search on (an empty match would be found again at the same place forever).
    const char* stop = best + 1;
    while (!isMatchEnd(*stop))
      stop++;
    out[count++] = {S32(best - low), S32(stop - low) - 1};
    if (!*stop)
      break;
    from = stop;
  }
  return count;
}

S32 GuiMessageVectorCtrl::buildLineWrapping(TempLineBreak* ranges, const char* text, GFont* font,
                                            S32 width, S32 continuedIndex) {
  const S32 length = S32(dStrlen(text));
  S32 count = 0;
  if (length == 0) {
    ranges[count++] = {0, -1};
  } else {
    S32 start = 0;
    for (S32 i = 0; i < length; i++) {
      if (text[i] == '\n') {
        ranges[count++] = {start, i - 1};
        start = i + 1;
      } else if (i == length - 1) {
        ranges[count++] = {start, i};
      }
    }
  }

  // Later lines lose the indentation; compared unsigned, a negative width never forces a break.
  const U32 firstWidth = U32(width);
  const U32 laterWidth = U32(width) - U32(continuedIndex);
  for (S32 r = 0; font && r < count; r++) {
    TempLineBreak& range = ranges[r];
    if (range.start >= range.end)
      continue;
    const U32 available = r == 0 ? firstWidth : laterWidth;
    if (rangeWidth(font, text, range.start, range.end, true) <= available)
      continue;
    // The last byte of the last character whose prefix fits (precise width), or of the first
    // character when even that one is too wide.
    S32 lastFit = -1;
    S32 firstEnd = range.start;
    U32 sum = 0;
    for (S32 pos = range.start; pos <= range.end;) {
      S32 used = 1;
      const U16 c = unitAt(text, pos, range.end, &used);
      if (pos == range.start)
        firstEnd = pos + used - 1;
      sum += advanceOf(font, c);
      if (sum + preciseExtra(font, c) > available)
        break;
      lastFit = pos + used - 1;
      pos += used;
    }
    if (lastFit < 0)
      lastFit = firstEnd;
    S32 breakAt = lastFit;
    for (S32 i = lastFit; i >= range.start; i--)
      if (text[i] == ' ' || text[i] == '\t') {
        breakAt = i;
        break;
      }
    if (breakAt >= range.end)
      continue;  // one character wider than the line: it stays whole
    const TempLineBreak rest = {breakAt + 1, range.end};
    range.end = breakAt;
    dMemmove(ranges + r + 2, ranges + r + 1, size_t(count - r - 1) * sizeof(TempLineBreak));
    ranges[r + 1] = rest;
    count++;
  }
  return count;
}

S32 GuiMessageVectorCtrl::buildLineElement(LinePiece* pieces, const TempLineBreak* ranges,
                                           S32 numLines, const TempLineBreak* specials,
                                           S32 numSpecials) {
  S32 used = 0;
  for (S32 i = 0; i < numLines; i++) {
    pieces[used] = {nullptr, nullptr, -1, ranges[i].start, ranges[i].end};
    if (i > 0)
      pieces[used - 1].nextLine = &pieces[used];
    used++;
  }
  if (numSpecials == 0 || numLines == 0)
    return used;
  for (LinePiece* line = pieces; line; line = line->nextLine) {
    for (LinePiece* piece = line; piece; piece = piece->nextPiece) {
      if (piece->matchIndex != -1 || piece->start > piece->end)
        continue;
      S32 m = 0;
      while (m < numSpecials &&
             !(specials[m].end >= piece->start && piece->end >= specials[m].start))
        m++;
      if (m == numSpecials)
        continue;
      const TempLineBreak& match = specials[m];
      if (piece->start >= match.start) {
        if (match.end < piece->end) {
          pieces[used] = {piece->nextPiece, nullptr, -1, match.end + 1, piece->end};
          piece->nextPiece = &pieces[used++];
          piece->end = match.end;
        }
        piece->matchIndex = m;
      } else {
        LinePiece* after = piece->nextPiece;
        if (match.end < piece->end) {
          pieces[used] = {after, nullptr, -1, match.end + 1, piece->end};
          after = &pieces[used++];
        }
        pieces[used] = {after, nullptr, m, match.start,
                        match.end < piece->end ? match.end : piece->end};
        piece->nextPiece = &pieces[used++];
        piece->end = match.start - 1;
      }
    }
  }
  return used;
}

namespace {

// Copies `count` pieces built at `from` to `to`, moving their links along.
void relocatePieces(GuiMessageVectorCtrl::LinePiece* to, const GuiMessageVectorCtrl::LinePiece* from,
                    S32 count) {
  const auto move = [&](GuiMessageVectorCtrl::LinePiece* p) {
    return p ? to + (p - from) : nullptr;
  };
  for (S32 i = 0; i < count; i++) {
    to[i] = from[i];
    to[i].nextPiece = move(from[i].nextPiece);
    to[i].nextLine = move(from[i].nextLine);
  }
}

}  // namespace

void GuiMessageVectorCtrl::createSpecialMarkers(SpecialMarkers& out, const char* text,
                                                const StringTableEntry* patterns) {
  Scratch<TempLineBreak, 64> found(dStrlen(text) + 1);
  out.numSpecials = buildSpecialMarkers(found.get(), text, patterns);
  out.specials = nullptr;
  if (out.numSpecials == 0)
    return;
  out.specials = new TempLineBreak[size_t(out.numSpecials)];
  dMemcpy(out.specials, found.get(), size_t(out.numSpecials) * sizeof(TempLineBreak));
}

void GuiMessageVectorCtrl::createLineWrapping(LineWrapping& out, const char* text, GFont* font,
                                              S32 width, S32 continuedIndex) {
  Scratch<TempLineBreak, 64> ranges(dStrlen(text) + 1);
  out.numLines = buildLineWrapping(ranges.get(), text, font, width, continuedIndex);
  out.startEndPairs = new TempLineBreak[size_t(out.numLines)];
  dMemcpy(out.startEndPairs, ranges.get(), size_t(out.numLines) * sizeof(TempLineBreak));
}

void GuiMessageVectorCtrl::createLineElement(LineElement& out, const LineWrapping& wrapping,
                                             const SpecialMarkers& markers) {
  out.firstLine = 0;
  out.firstPiece = nullptr;
  out.block = nullptr;
  out.text = nullptr;
  const size_t capacity = size_t(wrapping.numLines) + 2 * size_t(markers.numSpecials);
  Scratch<LinePiece, 16> pieces(capacity);
  const S32 count = buildLineElement(pieces.get(), wrapping.startEndPairs, wrapping.numLines,
                                     markers.specials, markers.numSpecials);
  if (count == 0)
    return;
  out.firstPiece = new LinePiece[size_t(count)];
  relocatePieces(out.firstPiece, pieces.get(), count);
}

void GuiMessageVectorCtrl::freeLineWrapping(LineWrapping& wrapping) {
  delete[] wrapping.startEndPairs;
  wrapping.startEndPairs = nullptr;
  wrapping.numLines = 0;
}

void GuiMessageVectorCtrl::freeSpecialMarkers(SpecialMarkers& markers) {
  delete[] markers.specials;
  markers.specials = nullptr;
  markers.numSpecials = 0;
}

void GuiMessageVectorCtrl::freeLineElement(LineElement& element) {
  delete[] element.firstPiece;
  element.firstPiece = nullptr;
}

void GuiMessageVectorCtrl::buildMessage(U32 position, const char* text) {
  const size_t length = dStrlen(text);
  Scratch<TempLineBreak, 64> found(length + 1);
  const S32 numSpecials = buildSpecialMarkers(found.get(), text, mAllowedMatches);
  Scratch<TempLineBreak, 64> ranges(length + 1);
  const S32 numLines = buildLineWrapping(ranges.get(), text, font(), mBounds.extent.x,
                                         mLineContinuationIndent);
  Scratch<LinePiece, 16> pieces(size_t(numLines) + 2 * size_t(numSpecials));
  const S32 numPieces = buildLineElement(pieces.get(), ranges.get(), numLines, found.get(),
                                         numSpecials);
  // One block: the pieces (pointer-aligned) first, then the ranges and the matches.
  const size_t pieceBytes = size_t(numPieces) * sizeof(LinePiece);
  const size_t rangeBytes = size_t(numLines) * sizeof(TempLineBreak);
  const size_t specialBytes = size_t(numSpecials) * sizeof(TempLineBreak);
  const size_t bytes = pieceBytes + rangeBytes + specialBytes + length + 1;
  LinePiece* block = static_cast<LinePiece*>(mBlockPool.alloc(bytes));
  relocatePieces(block, pieces.get(), numPieces);
  TempLineBreak* blockRanges = reinterpret_cast<TempLineBreak*>(
      reinterpret_cast<char*>(block) + pieceBytes);
  dMemcpy(blockRanges, ranges.get(), rangeBytes);
  TempLineBreak* blockSpecials = numSpecials ? blockRanges + numLines : nullptr;
  if (numSpecials)
    dMemcpy(blockSpecials, found.get(), specialBytes);
  char* blockText = reinterpret_cast<char*>(blockRanges + numLines + numSpecials);
  dMemcpy(blockText, text, length + 1);

  reserveFor(mSpecialMarkers, mSpecialMarkers.size() + 1);
  reserveFor(mLineWrappings, mLineWrappings.size() + 1);
  reserveFor(mLineElements, mLineElements.size() + 1);
  mSpecialMarkers.insert(position);
  mSpecialMarkers[position] = {numSpecials, blockSpecials};
  mLineWrappings.insert(position);
  mLineWrappings[position] = {numLines, blockRanges};
  mLineElements.insert(position);
  mLineElements[position] = {0, numPieces ? block : nullptr, block, blockText};
}

void GuiMessageVectorCtrl::freeMessage(U32 position) {
  LineElement& element = mLineElements[position];
  if (element.block) {
    mBlockPool.free(element.block);
    element.block = nullptr;
    element.firstPiece = nullptr;
    element.text = nullptr;
    mLineWrappings[position] = {0, nullptr};
    mSpecialMarkers[position] = {0, nullptr};
    return;
  }
  freeLineElement(element);
  freeLineWrapping(mLineWrappings[position]);
  freeSpecialMarkers(mSpecialMarkers[position]);
}

U32 GuiMessageVectorCtrl::rangeWidth(GFont* font, const char* text, S32 start, S32 end,
                                     bool precise) {
  U32 sum = 0;
  U16 last = 0;
  for (S32 pos = start; pos <= end;) {
    S32 used = 1;
    last = unitAt(text, pos, end, &used);
    sum += advanceOf(font, last);
    pos += used;
  }
  return precise && start <= end ? sum + preciseExtra(font, last) : sum;
}

// ---- Drawing -------------------------------------------------------------------------------------

namespace {

// Draws the bytes [start, end] of text cut out on their own; returns the pen advance.
U32 drawPiece(GFont* font, const Point2I& at, const char* text, S32 start, S32 end,
              const ColorI* table, U32 maxIndex) {
  const size_t n = size_t(end - start + 1);
  Scratch<char, 256> copy(n + 1);
  dMemcpy(copy.get(), text + start, n);
  copy.get()[n] = 0;
  return dglDrawText(font, at, copy.get(), table, maxIndex);
}

inline ColorF toColorF(const ColorI& c) {
  return ColorF{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

}  // namespace

void GuiMessageVectorCtrl::onRender(Point2I offset, const RectI& updateRect) {
  Parent::onRender(offset, updateRect);
  GFont* f = font();
  if (!mMessageVector || !f || mLineElements.empty())
    return;
  const S32 lineHeight = getLineHeight();
  const S32 fontHeight = S32(f->getHeight());
  const S32 baseline = S32(f->getBaseline());
  const S32 updateTop = updateRect.point.y;
  const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
  const ColorI fontColor = mProfile->mFontColors[0];
  const ColorF fontColorF = toColorF(fontColor);
  const ColorF matchColorF = toColorF(mSpecialColor);

  // With lines of positive height, start at the message holding the first line that can touch
  // the update rectangle (each message starts in the font colour, so the result is the same as
  // walking from message 0).
  U32 first = 0;
  if (lineHeight > 0) {
    const S64 above = S64(updateTop) - fontHeight - offset.y;
    const S64 firstLine = above > 0 ? above / lineHeight : 0;
    U32 lo = 0, hi = mLineElements.size();
    while (hi - lo > 1) {
      const U32 mid = lo + (hi - lo) / 2;
      if (S64(mLineElements[mid].firstLine) <= firstLine)
        lo = mid;
      else
        hi = mid;
    }
    first = lo;
  }

  bool below = false;  // a line below the update rectangle was reached: every later one is too
  for (U32 m = first; m < mLineElements.size() && !below; m++) {
    ColorI running = fontColor;
    S64 n = mLineElements[m].firstLine;
    bool firstOfMessage = true;
    for (LinePiece* line = mLineElements[m].firstPiece; line; line = line->nextLine, n++) {
      const S32 localX = firstOfMessage ? 0 : mLineContinuationIndent;
      firstOfMessage = false;
      const S64 top64 = S64(offset.y) + n * lineHeight;
      if (lineHeight > 0 && top64 > updateBottom) {
        below = true;
        break;
      }
      const S32 top = S32(top64);
      if (top64 > updateBottom || top64 + fontHeight < updateTop)
        continue;
      S32 x = offset.x + localX;
      for (LinePiece* piece = line; piece; piece = piece->nextPiece) {
        if (piece->start > piece->end)
          break;
        const char* text = mLineElements[m].text;
        U32 advance;
        if (piece->matchIndex == -1) {
          dglSetBitmapModulation(toColorF(running));
          dglSetTextAnchorColor(fontColorF);
          advance = drawPiece(f, Point2I(x, top), text, piece->start, piece->end,
                              mProfile->mFontColors, U32(mMaxColorIndex));
          dglGetBitmapModulation(&running);
        } else {
          // The running colour is the modulation left by the plain pieces before; a match
          // draws in matchColor without colour codes and leaves it unchanged.
          dglSetBitmapModulation(matchColorF);
          dglSetTextAnchorColor(fontColorF);
          advance = drawPiece(f, Point2I(x, top), text, piece->start, piece->end, nullptr, 9);
          dglSetBitmapModulation(toColorF(running));
          const S32 y = top + baseline + 1;
          dglDrawLine(x, y, x + S32(advance), y, mSpecialColor);
        }
        x += S32(advance);
      }
    }
  }
  dglClearBitmapModulation();
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiMessageVectorCtrl::findSpecialFromCoord(const Point2I& point, S32* message, S32* match) {
  *message = -1;
  *match = -1;
  const S32 lineHeight = getLineHeight();
  GFont* f = font();
  if (mLineElements.empty() || !f || lineHeight <= 0)
    return;
  if (point.x < 0 || point.y < 0 || point.x >= mBounds.extent.x || point.y >= mBounds.extent.y)
    return;
  const U32 line = U32(point.y / lineHeight);
  U32 lo = 0, hi = mLineElements.size();
  while (hi - lo > 1) {
    const U32 mid = lo + (hi - lo) / 2;
    if (mLineElements[mid].firstLine <= line)
      lo = mid;
    else
      hi = mid;
  }
  const LineElement& element = mLineElements[lo];
  if (element.firstLine > line)
    return;
  LinePiece* piece = element.firstPiece;
  for (U32 i = element.firstLine; i < line && piece; i++)
    piece = piece->nextLine;
  if (!piece)
    return;
  S64 x = piece == element.firstPiece ? 0 : mLineContinuationIndent;
  if (point.x < x || piece->start > piece->end)
    return;
  const char* text = element.text;
  if (!text)
    return;
  for (; piece; piece = piece->nextPiece) {
    x += rangeWidth(f, text, piece->start, piece->end, false);
    if (x > point.x) {
      *message = S32(lo);
      *match = piece->matchIndex;
      return;
    }
  }
}

void GuiMessageVectorCtrl::onMouseDown(const GuiEvent& event) {
  Parent::onMouseDown(event);
  if (isMouseLocked())
    mouseUnlock();
  mMouseDown = true;
  findSpecialFromCoord(globalToLocalCoord(event.mousePoint), &mMouseSpecialLine,
                       &mMouseSpecialRef);
}

void GuiMessageVectorCtrl::onMouseUp(const GuiEvent& event) {
  Parent::onMouseUp(event);
  if (isMouseLocked())
    mouseUnlock();
  const bool wasDown = mMouseDown;
  const S32 pressedMessage = mMouseSpecialLine, pressedMatch = mMouseSpecialRef;
  // Cleared first: the callback may delete the control.
  mMouseDown = false;
  mMouseSpecialLine = -1;
  mMouseSpecialRef = -1;
  if (!wasDown)
    return;
  S32 message, match;
  findSpecialFromCoord(globalToLocalCoord(event.mousePoint), &message, &match);
  if (match == -1 || message != pressedMessage || match != pressedMatch)
    return;
  const TempLineBreak& range = mSpecialMarkers[U32(message)].specials[match];
  const char* text = mLineElements[U32(message)].text;
  const size_t n = size_t(range.end - range.start + 1);
  Scratch<char, 256> copy(n + 1);
  dMemcpy(copy.get(), text + range.start, n);
  copy.get()[n] = 0;
  Con::executef(this, 2, "urlClickCallback", copy.get());
}

// ---- Script interface ----------------------------------------------------------------------------

ConsoleMethod(GuiMessageVectorCtrl, attach, bool, 3, 3, "") {
  MessageVector* vector = nullptr;
  if (!Sim::findObject(argv[2], vector)) {
    Con::errorf(ConsoleLogEntry::General, "Could not find MessageVector: %s", argv[2]);
    return false;
  }
  return object->attach(vector);
}

ConsoleMethod(GuiMessageVectorCtrl, detach, void, 2, 2, "") {
  if (!object->isAttached()) {
    Con::warnf(ConsoleLogEntry::General, "GuiMessageVectorCtrl: double detach");
    return;
  }
  object->detach();
}
