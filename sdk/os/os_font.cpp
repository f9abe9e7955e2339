// The ROM font: the build-time sheet (romFontAnsi.inc, made by tools/make_rom_font.py) copied
// into the caller's buffer behind its header, as the console expands its ROM into one.
#include "sdk/os/osFont.h"

#include <stdint.h>
#include <string.h>

#include "romFontAnsi.inc"

namespace {

constexpr u32 kHeaderBytes = 64;  // the header, padded so the advance table starts aligned
constexpr u32 kCodes = kRomFontLastChar - kRomFontFirstChar + 1;
// Rounds the end of the advance table up to a multiple of 32, so the sheet is aligned whenever the
// buffer is. With 225 codes, 64 + 225 = 289 becomes 320; with 224, 288 stays.
constexpr u32 kSheetOffset = (kHeaderBytes + kCodes + 31) & ~31u;
static_assert(sizeof(OSFontHeader) <= kHeaderBytes, "header fits its place");
static_assert(sizeof(kRomFontWidths) == kCodes, "one advance per code");
static_assert(kSheetOffset + sizeof(kRomFontSheet) <= OS_FONT_SIZE_ANSI, "font fits the buffer");
constexpr u16 kFormatI4 = 0;  // GX_TF_I4

// The caller's buffer from the last successful OSInitFont, not a copy: it must stay valid while
// the calls below are used. Null until then.
const OSFontHeader* sFont = nullptr;

// The cell index of the byte `c` (unsigned: ISO 8859-1 codes above 0x7F are cells too).
u32 cellOf(const OSFontHeader* font, u8 c) {
  u32 code = c;
  // The replacement must itself lie within firstChar..lastChar, or the subtraction below gives an
  // index outside the tables.
  if (code < font->firstChar || code > font->lastChar)
    code = font->invalChar;
  return code - font->firstChar;
}

}  // namespace

u16 OSGetFontEncode(void) { return OS_FONT_ENCODE_ANSI; }

// Refuses a null buffer or one not aligned to 32 bytes, leaving any earlier font in use. The size
// isn't checked: the caller must supply room for the header, advance table and sheet.
BOOL OSInitFont(OSFontHeader* fontData) {
  if (!fontData || (reinterpret_cast<uintptr_t>(fontData) & 31))
    return FALSE;
  u8* base = reinterpret_cast<u8*>(fontData);
  memset(base, 0, kSheetOffset);
  OSFontHeader& h = *fontData;
  h.fontType = OS_FONT_ENCODE_ANSI;
  h.firstChar = kRomFontFirstChar;
  h.lastChar = kRomFontLastChar;
  h.invalChar = kRomFontInvalChar;
  h.ascent = kRomFontCellHeight * 3 / 4;
  // Taking the remainder keeps ascent + descent equal to the cell height despite the rounding: a
  // height of 22 gives 16 and 6.
  h.descent = kRomFontCellHeight - h.ascent;
  h.width = kRomFontCellWidth;
  h.leading = kRomFontCellHeight;
  h.cellWidth = kRomFontCellWidth;
  h.cellHeight = kRomFontCellHeight;
  h.sheetSize = sizeof(kRomFontSheet);
  h.sheetFormat = kFormatI4;
  h.sheetColumn = kRomFontSheetColumns;
  h.sheetRow = kRomFontSheetRows;
  h.sheetWidth = kRomFontSheetWidth;
  h.sheetHeight = kRomFontSheetHeight;
  h.sheetCount = 1;
  // Byte offsets from the start of the buffer, not pointers; readers add the base.
  h.widthTable = kHeaderBytes;
  h.sheetImage = kSheetOffset;
  memcpy(base + h.widthTable, kRomFontWidths, sizeof(kRomFontWidths));
  memcpy(base + h.sheetImage, kRomFontSheet, sizeof(kRomFontSheet));
  sFont = fontData;
  return TRUE;
}

// At the terminator the same pointer comes back with width 0. Without a font the width is also 0,
// but the string still advances.
const char* OSGetFontWidth(const char* string, s32* width) {
  *width = 0;
  if (!*string)
    return string;
  if (sFont)
    *width = reinterpret_cast<const u8*>(sFont)[sFont->widthTable + cellOf(sFont, u8(*string))];
  return string + 1;
}

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
  *image = nullptr;
  *x = *y = *width = 0;
  if (!*string)
    return string;
  if (sFont) {
    const u8* base = reinterpret_cast<const u8*>(sFont);
    u32 cell = cellOf(sFont, u8(*string));
    // Cells run left to right, then down, then on to the next sheet. With 16 columns, cell 35 of a
    // sheet is column 3, row 2.
    u32 perSheet = u32(sFont->sheetColumn) * sFont->sheetRow;
    u32 sheet = cell / perSheet, inSheet = cell % perSheet;
    *image = const_cast<u8*>(base + sFont->sheetImage + sheet * sFont->sheetSize);
    *x = s32(inSheet % sFont->sheetColumn * sFont->cellWidth);
    *y = s32(inSheet / sFont->sheetColumn * sFont->cellHeight);
    *width = base[sFont->widthTable + cell];
  }
  return string + 1;
}
