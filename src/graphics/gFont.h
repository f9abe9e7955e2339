// GFont: one font face at one size. Glyph records, 256 x 256 Alpha glyph sheets held as device
// textures, and a remap table from 16-bit code points to glyph records.
//
// Glyphs come from a platform font on demand and are packed into the sheets left to right in
// rows one line height tall (addBitmap). The whole font is stored in a font cache file (".uft",
// also read as ".gft") so that a later run loads the glyphs instead of making them. On this
// console the platform font is the placeholder `WiiFont` (wiiFont.cpp), which has no pixels:
// visible text comes only from cache files (tools/make_font_cache.py writes them).
//
// Cache file (little-endian except the remap entries):
//   u32 version (3) | u8 length + face name | u32 size | u32 charset | u32 height | u32 baseline
//   | u32 ascent | u32 descent | u32 glyph count N | N x 30-byte records (s16 sheetIndex, u32
//   sheetX, sheetY, width, height, s32 originX, originY, advance) | u32 sheet count S | S complete
//   PNG streams | u32 packX | u32 packY | u32 packSheet | u32 first code point | u32 last code
//   point | when last >= first: u32 compressed length L and L bytes of a zlib stream holding
//   (last - first + 1) big-endian s32 glyph indices, -1 for none. No mapped code point: first =
//   0x7FFFFFFF, last = 0 and no remap block.
//
// Invariants (read() refuses a file that breaks them, so drawing can rely on them): every glyph
// with sheetIndex >= 0 lies inside its 256 x 256 sheet; every remap entry is -1 or a glyph
// index; code points are at most 0xFFFF; there are at most MaxGlyphs glyphs (the remap entries
// are 16-bit).
//
// Threads: adding a glyph holds the font's mutex; looking one up, measuring and reading do not.
// Sheets are kind 3 textures of the texture manager, which is main-thread only, so in practice
// fonts are used from the main thread.
#ifndef KALVO_GRAPHICS_GFONT_H
#define KALVO_GRAPHICS_GFONT_H

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "platform/types.h"

class GBitmap;
class Stream;
class ResourceInstance;
ResourceInstance* constructFont(Stream& stream);

// The source of new glyphs. Virtual operations in slot order.
class PlatformFont {
public:
  // One glyph record, shared by fonts and the 2D text drawing.
  struct CharInfo {
    S16 sheetIndex;  // sheet holding the pixels; -1 when the glyph has none
    U32 sheetX, sheetY;  // top-left corner in the sheet
    U32 width, height;   // the pixel rectangle
    S32 originX;  // horizontal offset of the rectangle from the pen
    S32 originY;  // height of the rectangle's top above the baseline
    S32 advance;  // how far the pen moves
    // width x height bytes of 8-bit coverage, row by row, or null. A record that a platform font
    // returns with pixels hands them (new[] U8) to the font that takes it; null for glyphs read
    // from a file.
    U8* pixels;
  };

  virtual ~PlatformFont() {}
  virtual bool isValidChar(U16 codePoint) const = 0;
  // The first code point of a UTF-8 text.
  virtual bool isValidChar(const char* text) const = 0;
  virtual U32 getFontHeight() const = 0;
  virtual U32 getFontBaseLine() const = 0;
  virtual CharInfo getCharInfo(U16 codePoint) const = 0;
  virtual CharInfo getCharInfo(const char* text) const = 0;
  virtual bool create(const char* face, U32 size, U32 charset) = 0;
};

// The console's platform font with `create` already called; null when that fails.
PlatformFont* createPlatformFont(const char* face, U32 size, U32 charset);
// createPlatformFont with the face fallbacks: arial -> Helvetica, lucida console -> Monaco,
// monaco -> Courier, any other -> Helvetica, ending at Helvetica (case ignored); logs
// "Loading platform font failed, trying font fallbacks..." per failure and "Font fallback
// utterly failed." at the end. `make` is the creator tried for each face (tests pass one that
// fails).
typedef PlatformFont* (*PlatformFontCreateFn)(const char* face, U32 size, U32 charset);
PlatformFont* createSafePlatformFont(const char* face, U32 size, U32 charset,
                                     PlatformFontCreateFn make = createPlatformFont);
// Start-up and shutdown of the platform fonts (nothing to do on this console).
void createFontInit();
void createFontShutdown();


class GFont : public ResourceInstance {
public:
  typedef PlatformFont::CharInfo CharInfo;
  enum : U32 {
    FileVersion = 3,
    SheetSize = 256,
    MaxCodePoint = 0xFFFF,
    // Remap entries are 16-bit glyph indices.
    MaxGlyphs = 0x7FFF,
  };

  GFont();
  ~GFont() override;
  GFont(const GFont&) = delete;
  GFont& operator=(const GFont&) = delete;

  // The font of a face and size: from "DIR/FACE SIZE (CHARSET).uft" when that loads, else a new
  // font over the platform font, added to the resource manager under that name.
  static Resource<GFont> create(const char* face, U32 size, const char* cacheDirectory,
                                U32 charset = 0);
  // A new font over platformFont (owned; may be null) with its first sheet, face, size, charset,
  // and height and baseline from the platform font (0 without one).
  static GFont* createNew(PlatformFont* platformFont, const char* face, U32 size, U32 charset);
  // The cache file name as create builds it, always with the name of character set 0.
  static void getFontCacheFilename(const char* face, U32 size, U32 bufferSize, char* buffer);

  bool read(Stream& stream);
  bool write(Stream& stream);

  // The glyph of a code point, made when missing; the zero record when it cannot be. The
  // reference stays valid until the next glyph is added (the records may move then).
  const CharInfo& getCharInfo(U16 codePoint);
  // Makes the glyph when missing; whether it exists now.
  bool loadCharInfo(U16 codePoint);
  static const CharInfo& getDefaultCharInfo();
  bool isValidChar(U16 codePoint) const;
  // The glyph's pixel width (not its advance).
  U32 getCharWidth(U16 codePoint);

  U32 getHeight() const { return mHeight; }
  U32 getBaseline() const { return mBaseline; }
  U32 getAscent() const { return mAscent; }
  U32 getDescent() const { return mDescent; }
  U32 getSize() const { return mSize; }
  U32 getCharset() const { return mCharset; }
  StringTableEntry getFaceName() const { return mFaceName; }
  StringTableEntry getCacheFileName() const { return mCacheFileName; }
  bool hasPlatformFont() const { return mPlatformFont != nullptr; }
  bool getNeedsSave() const { return mNeedsSave; }

  S16 getRemapEntry(U32 codePoint) const;
  // Grows the table to codePoint + 1 entries (new ones -1) and sets the entry. Code points above
  // 0xFFFF are refused (false).
  bool setRemapEntry(U32 codePoint, S16 glyphIndex);
  U32 getRemapSize() const { return mRemap.size(); }

  // Sheets and packing.
  void addSheet();
  void addBitmap(CharInfo& record);
  U32 getSheetCount() const { return mSheets.size(); }
  // A sheet: a kind 3 texture that keeps its 256 x 256 Alpha bitmap (getBitmap).
  const TextureHandle& getSheet(U32 index) const { return *mSheets[index]; }
  // The device texture of a sheet, 0 for an index that is not a sheet.
  U32 getSheetGLName(S32 index) const;
  U32 getGlyphCount() const { return mGlyphs.size(); }
  const CharInfo& getGlyph(U32 index) const { return mGlyphs[index]; }
  S32 getPackX() const { return mPackX; }
  S32 getPackY() const { return mPackY; }
  S32 getPackSheet() const { return mPackSheet; }
  // Packing position, for the packing rule's own tests and the strip import.
  void setPackPosition(S32 x, S32 y) { mPackX = x, mPackY = y; }

  // Widths (advances summed; the Precise forms cover the last glyph's pixels).
  U32 getStrWidth(const char* text);
  U32 getStrWidthPrecise(const char* text);
  U32 getStrNWidth(const char* text, U32 n);
  U32 getStrNWidthPrecise(const char* text, U32 n);
  U32 getStrNWidth(const U16* text, U32 n);
  U32 getStrNWidthPrecise(const U16* text, U32 n);
  // How many of the first `length` characters fit into width.
  U32 getBreakPos(const U16* text, U32 length, U32 width, bool breakOnWhitespace);
  // Splits an 8-bit text into lines no wider than width (a newline ends its line and belongs to
  // neither line).
  void wrapString(const char* text, U32 width, Vector<U32>& lineStarts, Vector<U32>& lineLengths);
  void dumpInfo() const;

  // Glyph strips (gFontTools.cpp): every glyph with pixels side by side in one image, each framed
  // by `padding` empty pixels and preceded by `kerning` empty columns, so glyphs can be retouched
  // in an image editor. Rows: the line's top (or the highest glyph top above it) is row `padding`.
  // The Stream forms write and read PNG; the name forms go through the resource manager.
  bool exportStrip(const char* fileName, U32 padding, U32 kerning);
  bool exportStrip(Stream& stream, U32 padding, U32 kerning);
  // Replaces the sheets by ones packed from the strip's cut glyphs (tallest first), each glyph
  // 2 x padding + kerning wider and 2 x padding taller (its origin unchanged), its advance
  // grown by the kerning. A strip that cannot be read, or that is too small for the font's glyphs, leaves the
  // font as it was.
  bool importStrip(const char* fileName, U32 padding, U32 kerning);
  bool importStrip(const GBitmap& strip, U32 padding, U32 kerning);

  // Sheet textures get unique names from this counter.
  static U32 smSheetIdCount;

private:
  friend ResourceInstance* constructFont(Stream& stream);
  // Appends the platform font's glyph for codePoint under the mutex; false when there is none.
  bool makeGlyph(U16 codePoint);
  S32 lookup(U16 codePoint) const {
    return codePoint < mRemap.size() ? mRemap[codePoint] : -1;
  }
  U32 strNWidth(const U16* text, U32 n, bool precise);
  void freeContents();
  bool readContents(Stream& stream);

  PlatformFont* mPlatformFont = nullptr;
  // Owned handles (the array relocates its elements by copying bytes, so it holds pointers).
  Vector<TextureHandle*> mSheets;
  S32 mPackX = -1, mPackY = -1, mPackSheet = -1;
  bool mNeedsSave = false;
  StringTableEntry mCacheFileName = nullptr;
  StringTableEntry mFaceName = nullptr;
  U32 mSize = 0;
  U32 mCharset = 0;
  U32 mHeight = 0;
  U32 mBaseline = 0;
  U32 mAscent = 0;
  U32 mDescent = 0;
  Vector<CharInfo> mGlyphs;
  Vector<S16> mRemap;
  void* mMutex = nullptr;
};

// The resource loader of ".uft" and ".gft": a font read from the stream, or null.
ResourceInstance* constructFont(Stream& stream);
// Registers constructFont for both extensions (the resource manager must exist).
void registerFontResourceConstructors();

#endif
