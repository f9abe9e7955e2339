// OS: the console's ROM font, as the system error screen draws with it.
//
// The console keeps one built-in font per encoding. OSInitFont lays the font out in a buffer the
// caller owns: an OSFontHeader at its start, then an advance table and the glyph sheets, which
// are textures in the header's GX format that GX can draw from directly. The stand-in has the
// ANSI (ISO 8859-1) font only: 8 x 16 cells on one 256 x 112 I4 sheet, made at build time from
// a PC screen font (tools/make_rom_font.py); the console's own font differs in face and size.
//
// A character is one byte, read unsigned. Codes outside firstChar..lastChar draw as invalChar.
// Main thread; OSGetFontWidth and OSGetFontTexture read the font most recently initialised.
#ifndef SDK_OS_OSFONT_H
#define SDK_OS_OSFONT_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OS_FONT_ENCODE_ANSI 0
#define OS_FONT_ENCODE_SJIS 1
// Bytes of the buffer OSInitFont needs for each encoding's font.
#define OS_FONT_SIZE_ANSI 131360u
#define OS_FONT_SIZE_SJIS 1183488u

typedef struct OSFontHeader {
  u16 fontType;     // OS_FONT_ENCODE_*
  u16 firstChar;    // first code with a cell
  u16 lastChar;     // last code with a cell
  u16 invalChar;    // code drawn for codes outside firstChar..lastChar
  u16 ascent;       // texels above the baseline
  u16 descent;      // texels below it
  u16 width;        // widest advance
  u16 leading;      // texels between rows (the cell height)
  u16 cellWidth;    // texels of one cell across
  u16 cellHeight;   // texels of one cell down
  u32 sheetSize;    // bytes of one sheet
  u16 sheetFormat;  // GX texture format of the sheets (GX_TF_I4)
  u16 sheetColumn;  // cells across a sheet
  u16 sheetRow;     // cells down a sheet
  u16 sheetWidth;   // texels across a sheet
  u16 sheetHeight;  // texels down a sheet
  u16 sheetCount;   // sheets, one after the other from sheetImage
  u32 widthTable;   // byte offset from the header of the advances (one byte per code from firstChar)
  u32 sheetImage;   // byte offset from the header of the first sheet (32-byte aligned)
} OSFontHeader;

// The encoding of the console's font: always OS_FONT_ENCODE_ANSI here.
u16 OSGetFontEncode(void);
// Lays the font of the console's encoding out in `fontData`, a 32-byte aligned buffer of
// OS_FONT_SIZE_ANSI bytes, and makes it the font the calls below read. FALSE (nothing written)
// for a null or misaligned buffer.
BOOL OSInitFont(OSFontHeader* fontData);
// The advance in texels of the first character of `string` in *width; returns the next
// character. At the terminator: width 0 and `string` itself. Before OSInitFont: width 0.
const char* OSGetFontWidth(const char* string, s32* width);
// The first character's glyph: its sheet in *image, its cell's top-left texel in the sheet in
// *x, *y and its advance in *width; returns the next character. At the terminator, or before
// OSInitFont: image null, the rest 0, and `string` itself at the terminator.
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);

#ifdef __cplusplus
}
#endif

#endif
