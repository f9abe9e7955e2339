// GFont measuring: text widths, break positions, wrapping and the statistics print.
//
// Widths sum glyph advances; a code point the font cannot give a glyph adds nothing, except a
// tab, which then counts as three spaces. The UTF-8 forms convert to UTF-16 in frame-allocator
// memory a bounded batch at a time, so no text is too long for the allocator.
#include <string.h>

#include "core/frameAllocator.h"
#include "core/unicode.h"
#include "graphics/gFont.h"
#include "platform/consoleLink.h"

namespace {

constexpr U32 kBatchUnits = 512;
constexpr U32 kAllUnits = 0xFFFFFFFFu;

bool isWrapSpace(U8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

U32 GFont::strNWidth(const U16* text, U32 n, bool precise) {
  if (!text || !*text || n == 0) return 0;
  U32 width = 0;
  U32 i = 0;
  for (; i < n && text[i]; i++) {
    const U16 c = text[i];
    if (isValidChar(c))
      width += U32(getCharInfo(c).advance);
    else if (c == '\t')
      width += 3 * U32(getCharInfo(' ').advance);
  }
  if (precise && i > 0) {
    const U16 c = text[i - 1];
    if (isValidChar(c)) {
      const CharInfo& info = getCharInfo(c);
      if (S64(info.width) > S64(info.advance)) width += U32(S64(info.width) - info.advance);
    }
  }
  return width;
}

U32 GFont::getStrNWidth(const U16* text, U32 n) { return strNWidth(text, n, false); }
U32 GFont::getStrNWidthPrecise(const U16* text, U32 n) { return strNWidth(text, n, true); }

// The UTF-8 forms: batches of kBatchUnits characters; only the last character of the whole text
// gets the precise correction.
static U32 utf8Width(GFont& font, const char* text, U32 n, bool precise) {
  if (!text || !*text || n == 0) return 0;
  U32 width = 0;
  FrameTemp<U16> units(kBatchUnits + 1);
  while (*text && n) {
    const U32 take = n < kBatchUnits ? n : kBatchUnits;
    const U32 count = convertUTF8toUTF16(text, units, take);
    if (count == 0) break;
    text = getNthCodepoint(text, count);
    n -= count;
    const bool lastBatch = !*text || n == 0;
    width += precise && lastBatch ? font.getStrNWidthPrecise(units, count)
                                  : font.getStrNWidth(units, count);
  }
  return width;
}

U32 GFont::getStrWidth(const char* text) { return utf8Width(*this, text, kAllUnits, false); }
U32 GFont::getStrWidthPrecise(const char* text) { return utf8Width(*this, text, kAllUnits, true); }
U32 GFont::getStrNWidth(const char* text, U32 n) { return utf8Width(*this, text, n, false); }
U32 GFont::getStrNWidthPrecise(const char* text, U32 n) { return utf8Width(*this, text, n, true); }

U32 GFont::getBreakPos(const U16* text, U32 length, U32 width, bool breakOnWhitespace) {
  if (!text || length == 0) return 0;
  S64 remaining = width;
  U32 count = 0, lastSpace = 0;
  for (; count < length && text[count]; count++) {
    U16 c = text[count];
    if (c == '\t') c = ' ';  // a tab is a space in every respect
    if (!isValidChar(c)) continue;  // a character of no width
    if (c == ' ') lastSpace = count + 1;
    const CharInfo& info = getCharInfo(c);
    if (S64(info.width) > remaining || S64(info.advance) > remaining)
      return lastSpace && breakOnWhitespace ? lastSpace : count;
    remaining -= info.advance;
  }
  return count;
}

void GFont::wrapString(const char* text, U32 width, Vector<U32>& lineStarts,
                       Vector<U32>& lineLengths) {
  Con::errorf("GFont::wrapString(): Not yet converted to be UTF-8 safe");
  lineStarts.clear();
  lineLengths.clear();
  if (!text || !*text || width < getCharWidth('W')) return;

  const U8* s = reinterpret_cast<const U8*>(text);
  const U32 length = U32(strlen(text));
  U32 start = 0;
  while (start < length) {
    lineStarts.push_back(start);
    U32 end = length, next = length;
    S64 sum = 0;
    for (U32 i = start; i < length; i++) {
      const U8 c = s[i];
      // A newline ends its line and belongs to neither line.
      if (c == '\n') {
        end = i;
        next = i + 1;
        break;
      }
      if (isValidChar(c)) sum += getCharInfo(c).advance;
      if (sum <= S64(width)) continue;
      // The overflowing character itself may be the whitespace to cut at.
      U32 space = i + 1;
      while (space > start && !isWrapSpace(s[space - 1])) space--;
      if (space > start + 1) {
        // Cut at the last whitespace: it belongs to neither line.
        end = space - 1;
        next = space;
      } else {
        // No whitespace: end before the overflowing character, keeping at least one.
        end = next = i > start ? i : start + 1;
      }
      break;
    }
    lineLengths.push_back(end - start);
    while (next < length && s[next] != '\n' && isWrapSpace(s[next])) next++;
    start = next;
  }
}

void GFont::dumpInfo() const {
  U32 mapped = 0, lowest = 0xFFFF, highest = 0;
  const U32 limit = mRemap.size() < 0x10000 ? mRemap.size() : 0x10000;
  for (U32 i = 0; i < limit; i++)
    if (mRemap[i] != -1) {
      mapped++;
      if (i < lowest) lowest = i;
      if (i > highest) highest = i;
    }
  Con::printf("   '%s' %dpt", mFaceName ? mFaceName : "", S32(mSize));
  Con::printf("      - %d texture sheets, %d mapped characters.", S32(mSheets.size()), S32(mapped));
  if (mapped)
    Con::printf("      - Codepoints range from 0x%x to 0x%x.", lowest, highest);
  else
    Con::printf("      - No mapped codepoints.");
  Con::printf("      - Platform font is %s.", mPlatformFont ? "present" : "not present");
}
