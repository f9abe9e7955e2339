// Bitmap fonts for the bitmap-font text control: a text description (the "info", "common",
// "page", "char" and "kerning" lines of key=value words) read into a `TFontData`, and the cache of
// every font read so far, one per description path, kept for the whole run.
//
// Reading: the file is read whole; a zero byte ends the text; it is cut into lines at line feeds
// only (a carriage return stays, harmless after the last value) and text after the last line
// feed is ignored. A line is at most 255 characters: a longer one is cut there and the rest of it
// ignored. Keywords are matched with their blank, case-sensitively; words are split at blanks
// (runs skipped; tabs are no separators); each word takes the value of the first key of its kind
// that begins it (decimal up to the first non-digit; the last value given wins), stored in 16 bits
// by truncation. The page name runs from the quote after "file=" to the end of its word less the
// closing quote, is cut at 63 characters and joined to the description's directory (cut at 127);
// a page line without "file=" or without its quote is ignored; the last page line wins. Char id
// -1 is the default character; other negative ids are ignored; duplicates are kept (lookups give
// the first). Kerning: a first code above 255 (unsigned) is ignored; at most 15 pairs per
// character, only after that character's line.
//
// Lookups go through an index built when the font is read (a direct table for codes 0 .. 255,
// a sorted list for the rest), never a search of the list per character.
//
// The cache compares paths exactly (case-sensitive), never returns null (a missing file is
// cached as an empty font) and frees every font at exit. Fonts are never changed after reading.
//
// Main thread only.
#ifndef KALVO_GUI_FONTLOADER_H
#define KALVO_GUI_FONTLOADER_H

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

struct SCharDescr {
  enum : U32 { kKerningSlots = 32, kMaxKerningPairs = 15 };
  S32 id = 0;
  S16 x = 0, y = 0;
  S16 width = 0, height = 0;
  S16 xoffset = 0, yoffset = 0;
  S16 xadvance = 0;
  S16 page = 0;
  S16 kerning[kKerningSlots] = {};  // (second, amount) pairs in file order
  U8 kerningCount = 0;              // slots in use, 2 per pair
};

struct TFontData {
  TFontData() { buildIndex(); }

  StringTableEntry name = nullptr;       // the description path: the cache key
  StringTableEntry pageImage = nullptr;  // "" until a page line is read
  S16 lineHeight = 0;
  S16 base = 0;
  S16 scaleW = 0, scaleH = 0;
  SCharDescr defaultChar;
  Vector<SCharDescr> chars;  // file order

  // The first descriptor with that code, or null.
  const SCharDescr* find(S32 code) const;
  // The first descriptor with that code, else the default character.
  const SCharDescr& glyph(S32 code) const {
    const SCharDescr* d = find(code);
    return d ? *d : defaultChar;
  }
  // The amount of the pair (first, second) in unscaled pixels, 0 when none.
  S32 kerning(S32 first, S32 second) const;
  // Rebuilds the lookup index from `chars`.
  void buildIndex();

private:
  S32 mLow[256];                    // index of the first descriptor of codes 0 .. 255, or -1
  Vector<U64> mHigh;                // (code + 2^31) << 32 | index, sorted, first of each code
};

class CFontLoaderTextFormat {
public:
  enum : U32 { kMaxLine = 255, kMaxPageName = 63, kMaxPagePath = 127 };

  // Fills `font` from the description at `path` (nothing when the path is empty or the file
  // does not open); 0 in every case. A file that does not open, or describes no characters or
  // no page image, gives one warning naming it.
  S32 Load(TFontData* font, const char* path);

  // Each takes one line (terminated, at most kMaxLine characters).
  void InterpretInfo(char* line);
  void InterpretCommon(char* line);
  void InterpretPage(char* line, const char* path);
  void InterpretChar(char* line);
  void InterpretKerning(char* line);

  void SetFontInfo(S32 outline) { mOutline = outline; }
  void SetCommonInfo(S32 lineHeight, S32 base, S32 scaleW, S32 scaleH, S32 pages, S32 packed);
  void AddChar(S32 id, S32 x, S32 y, S32 width, S32 height, S32 xoffset, S32 yoffset,
               S32 xadvance, S32 page, S32 chnl);
  void AddKerningPair(S32 first, S32 second, S32 amount);

  S32 getOutline() const { return mOutline; }

  // Reads the text in `text` (zero-terminated) as a description of `path` into `font`; Load's
  // work after the file is read, for tests and fuzzing.
  void LoadText(TFontData* font, const char* text, const char* path);

private:
  TFontData* mFont = nullptr;
  S32 mOutline = 0;
  S32 mFirstOfCode[256];  // while reading: the first descriptor of each code 0 .. 255, or -1
};

class CFontLoaderManager {
public:
  CFontLoaderManager() = default;
  ~CFontLoaderManager();
  CFontLoaderManager(const CFontLoaderManager&) = delete;
  CFontLoaderManager& operator=(const CFontLoaderManager&) = delete;

  // The cached font of exactly this path, else a new one read from it; never null.
  TFontData* GetFontData(const char* path);
  U32 size() const { return mFonts.size(); }
  // Frees every font (at exit, and between tests).
  void clear();

private:
  Vector<TFontData*> mFonts;
};

extern CFontLoaderManager gFontLoaderManager;

#endif
