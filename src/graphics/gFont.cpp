// GFont: creation, glyphs and packing, the cache file, and the device textures of the sheets.
// Measuring and wrapping are in gFontMetrics.cpp.
#include "graphics/gFont.h"

#include <string.h>
#include <zlib.h>

#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "graphics/gBitmap.h"
#include "platform/consoleLink.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

// Turns code points into glyph rectangles on texture sheets, creating them on demand. A request
// goes through mRemap to an index into mGlyphs; on a miss makeGlyph takes the record from the
// platform font, addBitmap packs its pixels into the current sheet, and the new index is entered
// in mRemap. The same glyphs, sheets, packing position and remap table are what write saves and
// read restores, in one fixed field order. create prefers such a saved font and otherwise starts
// an empty one, and the destructor writes the font back when glyphs were added.
U32 GFont::smSheetIdCount = 0;

namespace {

// A new sheet texture "<prefix>_<counter>": kind 3 over the kept bitmap (which the texture
// record owns from here on), not clamped, no format override, nearest filtering. The one step
// from a sheet bitmap to a texture.
TextureHandle* makeSheet(GBitmap* bitmap, const char* prefix) {
  // The counter is shared by all fonts, which keeps sheet names apart. The longest name,
  // "newfont_4294967295", takes 19 bytes with its terminator.
  char name[32];
  dSprintf(name, sizeof name, "%s_%u", prefix, GFont::smSheetIdCount++);
  TextureHandle* sheet = new TextureHandle(name, static_cast<const GBitmap*>(bitmap), false);
  sheet->setFilterNearest();
  return sheet;
}

// Field order and widths must match readRecord and kRecordBytes. The pixels are not written,
// because the sheet images already hold them.
void writeRecord(Stream& s, const PlatformFont::CharInfo& c) {
  s.write(c.sheetIndex);
  s.write(c.sheetX);
  s.write(c.sheetY);
  s.write(c.width);
  s.write(c.height);
  s.write(c.originX);
  s.write(c.originY);
  s.write(c.advance);
}

// Clearing pixels first matters: freeContents runs delete[] on it even when a later field fails to
// read.
bool readRecord(Stream& s, PlatformFont::CharInfo& c) {
  c.pixels = nullptr;
  return s.read(&c.sheetIndex) && s.read(&c.sheetX) && s.read(&c.sheetY) && s.read(&c.width) &&
         s.read(&c.height) && s.read(&c.originX) && s.read(&c.originY) && s.read(&c.advance);
}

// Two bytes of sheet index plus seven 4-byte fields: 2 + 7 * 4 = 30. readContents uses it to bound
// the glyph count, so it must follow writeRecord.
constexpr U32 kRecordBytes = 30;
// The smallest complete PNG stream (signature, IHDR, IDAT, IEND).
constexpr U32 kMinPngBytes = 8 + 25 + 12 + 12;
// "No mapped code point" in the file.
constexpr U32 kNoFirst = 0x7FFFFFFF;

}  // namespace

// ---- Life ----------------------------------------------------------------------------------------

GFont::GFont() { mMutex = Mutex::createMutex(__FILE__, __LINE__); }

GFont::~GFont() {
  // The disc is read-only: openFileForWrite fails there, so a shipped cache file is never
  // replaced, and the failure is silent.
  if (mNeedsSave && mCacheFileName && ResourceManager) {
    FileStream stream;
    if (ResourceManager->openFileForWrite(stream, mCacheFileName)) {
      write(stream);
      stream.close();
    }
  }
  // This has to come after the save, since write reads the glyphs, the remap table and the sheet
  // bitmaps.
  freeContents();
  delete mPlatformFont;
  Mutex::destroyMutex(mMutex);
}

// The packing position is left as it was, so a caller that goes on using the font must set it
// again, as read does.
void GFont::freeContents() {
  for (CharInfo& c : mGlyphs) {
    delete[] c.pixels;
    c.pixels = nullptr;
  }
  mGlyphs.clear();
  for (TextureHandle* sheet : mSheets) delete sheet;  // releases the texture and its bitmap
  mSheets.clear();
  mRemap.clear();
}

// The font takes ownership of platformFont, which may be null; height and baseline then keep their
// initial values. Descent is what lies below the baseline: height 16 with baseline 13 gives 3.
GFont* GFont::createNew(PlatformFont* platformFont, const char* face, U32 size, U32 charset) {
  GFont* font = new GFont;
  font->mPlatformFont = platformFont;
  font->addSheet();
  font->mFaceName = StringTable->insert(face ? face : "", true);
  font->mSize = size;
  font->mCharset = charset;
  if (platformFont) {
    font->mHeight = platformFont->getFontHeight();
    font->mBaseline = platformFont->getFontBaseLine();
  }
  font->mAscent = font->mBaseline;
  font->mDescent = font->mHeight - font->mBaseline;
  return font;
}

Resource<GFont> GFont::create(const char* face, U32 size, const char* cacheDirectory,
                              U32 charset) {
  // One string serves as both resource name and cache file name. Directory "fonts", face "Arial"
  // and size 14 give "fonts/Arial 14 (", then the charset name and ").uft".
  char name[256];
  dSprintf(name, sizeof name, "%s/%s %u (%s).uft", cacheDirectory ? cacheDirectory : "",
           face ? face : "", size, getCharSetName(charset));
  if (!ResourceManager) return Resource<GFont>();
  Resource<GFont> loaded = ResourceManager->load(name);
  if (loaded) {
    // Reading the font does not set this name, and without it the destructor would not save glyphs
    // added later.
    loaded->mCacheFileName = StringTable->insert(name);
    return loaded;
  }
  GFont* font = createNew(createSafePlatformFont(face, size, charset), face, size, charset);
  font->mCacheFileName = StringTable->insert(name);
  if (!ResourceManager->add(name, font)) {
    // A font that could not be registered must not write a cache file from its destructor.
    font->mNeedsSave = false;
    delete font;
    return Resource<GFont>();
  }
  return Resource<GFont>(ResourceManager->load(name));
}

// Builds the same pattern as create, but with charset 0 and the directory from the console
// variable, so the two names agree only when create gets those same values.
void GFont::getFontCacheFilename(const char* face, U32 size, U32 bufferSize, char* buffer) {
  if (!buffer || !bufferSize) return;
  const char* dir = Con::getVariable("$GUI::fontCacheDirectory");
  dSprintf(buffer, bufferSize, "%s/%s %u (%s).uft", dir ? dir : "", face ? face : "", size,
           getCharSetName(0));
}

// ---- Glyphs --------------------------------------------------------------------------------------

const GFont::CharInfo& GFont::getDefaultCharInfo() {
  // One shared record stands in for each code point without a glyph, so getCharInfo can return a
  // reference in that case too.
  static const CharInfo zero = {};
  return zero;
}

// A glyph already in the font counts as valid even without a platform font. Nothing is created
// here.
bool GFont::isValidChar(U16 codePoint) const {
  if (lookup(codePoint) >= 0) return true;
  return mPlatformFont ? mPlatformFont->isValidChar(codePoint) : false;
}

bool GFont::makeGlyph(U16 codePoint) {
  if (!mPlatformFont || !mPlatformFont->isValidChar(codePoint)) return false;
  MutexHandle lock;
  lock.lock(mMutex);
  if (lookup(codePoint) >= 0) return true;  // another thread made it meanwhile
  // Remap entries are S16 and readContents refuses a larger count, so the limit keeps indices
  // representable and the saved file readable.
  if (mGlyphs.size() >= MaxGlyphs) return false;
  CharInfo record = mPlatformFont->getCharInfo(codePoint);
  // A glyph without pixels takes no sheet space but still keeps its metrics; sheet index -1 marks
  // it, and readContents skips its rectangle check.
  if (record.pixels)
    addBitmap(record);
  else
    record.sheetIndex = -1;
  // The record goes in before the remap entry, so its index is size - 1: the first glyph gets 0.
  mGlyphs.push_back(record);
  setRemapEntry(codePoint, S16(mGlyphs.size() - 1));
  mNeedsSave = true;
  return true;
}

bool GFont::loadCharInfo(U16 codePoint) {
  return lookup(codePoint) >= 0 || makeGlyph(codePoint);
}

// The reference may point into mGlyphs, which makeGlyph appends to, so copy the record before
// asking for another code point.
const GFont::CharInfo& GFont::getCharInfo(U16 codePoint) {
  S32 index = lookup(codePoint);
  if (index < 0 && makeGlyph(codePoint)) index = lookup(codePoint);
  return index < 0 ? getDefaultCharInfo() : mGlyphs[U32(index)];
}

U32 GFont::getCharWidth(U16 codePoint) { return getCharInfo(codePoint).width; }

// A code point past the end of the table reads as -1, the same as an unmapped one, so the table
// need only reach the highest code point set.
S16 GFont::getRemapEntry(U32 codePoint) const {
  return codePoint < mRemap.size() ? mRemap[codePoint] : S16(-1);
}

bool GFont::setRemapEntry(U32 codePoint, S16 glyphIndex) {
  if (codePoint > MaxCodePoint) return false;
  if (codePoint >= mRemap.size()) {
    const U32 old = mRemap.size();
    mRemap.increment(codePoint + 1 - old);
    // New entries must be -1 because 0 is a real glyph index. Setting code point 65 in an empty
    // table makes 66 entries, of which 0 to 64 stay unmapped.
    for (U32 i = old; i < mRemap.size(); i++) mRemap[i] = -1;
  }
  mRemap[codePoint] = glyphIndex;
  return true;
}

// Returns 0 for an index out of range, including the -1 of a glyph without pixels.
U32 GFont::getSheetGLName(S32 index) const {
  return index >= 0 && U32(index) < mSheets.size() ? mSheets[U32(index)]->getGLName() : 0;
}

// ---- Packing -------------------------------------------------------------------------------------

void GFont::addSheet() {
  GBitmap* bitmap = new GBitmap(SheetSize, SheetSize, false, GBitmap::Alpha);
  // The bitmap constructor fills its buffer with 0xFF, which would leave the unused parts of the
  // sheet opaque.
  memset(bitmap->getWritableBits(), 0, bitmap->byteSize);
  mSheets.push_back(makeSheet(bitmap, "newfont"));
  mPackX = mPackY = 0;
  // Packing moves to the new sheet for good; space left on earlier sheets is not used again.
  mPackSheet = S32(mSheets.size() - 1);
}

// Packs glyphs left to right in rows one font line high. With 256-texel sheets and a line height
// of 20, rows start at 0, 20 and so on to 220; at 240 the test 240 + 20 >= 256 opens a new sheet.
void GFont::addBitmap(CharInfo& record) {
  const S32 lineHeight = mPlatformFont ? S32(mPlatformFont->getFontHeight()) : S32(mHeight);
  const S32 width = S32(record.width);
  S32 nextX = mPackX + width;
  // A negative sheet means there is no current one, as after a failed read. nextX was computed
  // from the old position, so it is set again once addSheet has returned to the origin.
  if (mPackSheet < 0 || mPackY + lineHeight >= S32(SheetSize)) {
    addSheet();
    nextX = width;
  }
  // Reaching the edge exactly also wraps: 6 texels at x 250 give 256 and move to the next row.
  if (nextX >= S32(SheetSize)) {
    mPackX = 0;
    mPackY += lineHeight;
    nextX = width;
    if (mPackY + lineHeight >= S32(SheetSize)) {
      addSheet();
      nextX = width;
    }
  }
  record.sheetIndex = S16(mPackSheet);
  record.sheetX = U32(mPackX);
  record.sheetY = U32(mPackY);
  mPackX = nextX;

  // Only the part inside the sheet is copied: a glyph larger than a sheet row cannot write
  // past the sheet's bitmap.
  TextureHandle& sheet = *mSheets[U32(mPackSheet)];
  GBitmap* bitmap = sheet.getBitmap();
  if (record.pixels && bitmap) {
    const U32 w = record.width, h = record.height;
    for (U32 y = 0; y < h && record.sheetY + y < SheetSize; y++)
      for (U32 x = 0; x < w && record.sheetX + x < SheetSize; x++)
        *bitmap->getAddress(record.sheetX + x, record.sheetY + y) = record.pixels[y * w + x];
  }
  // The loop above changed only the bitmap in memory; the texture has to be refreshed from it.
  sheet.refresh();
}

// ---- The cache file ------------------------------------------------------------------------------

// A failed read leaves no glyphs, sheets or remap entries behind.
bool GFont::read(Stream& stream) {
  freeContents();
  mNeedsSave = false;
  if (readContents(stream)) return true;
  freeContents();
  // Sheet -1 makes the next addBitmap open a fresh sheet instead of indexing the emptied list.
  mPackX = mPackY = mPackSheet = -1;
  return false;
}

// Reads fields in exactly the order write emits them. It may return halfway with partial contents,
// which read then clears.
bool GFont::readContents(Stream& stream) {
  U32 version = 0;
  if (!stream.read(&version) || version != FileVersion) return false;
  mFaceName = stream.readSTString(true);
  if (!stream.read(&mSize) || !stream.read(&mCharset) || !stream.read(&mHeight) ||
      !stream.read(&mBaseline) || !stream.read(&mAscent) || !stream.read(&mDescent))
    return false;

  // Counts are checked against what the stream still holds before anything is sized by them.
  auto remaining = [&stream]() -> U64 {
    const U32 size = stream.getStreamSize(), at = stream.getPosition();
    return size > at ? size - at : 0;
  };
  U32 glyphCount = 0;
  // The 64-bit product cannot wrap for a huge count. 1000 glyphs, for example, need 30000 bytes
  // still in the stream.
  if (!stream.read(&glyphCount) || glyphCount > MaxGlyphs ||
      U64(glyphCount) * kRecordBytes > remaining())
    return false;
  mGlyphs.increment(glyphCount);
  // Done for the whole array before any record is read, because a failure partway makes
  // freeContents delete the pixels of every entry.
  for (U32 i = 0; i < glyphCount; i++) mGlyphs[i].pixels = nullptr;
  for (U32 i = 0; i < glyphCount; i++)
    if (!readRecord(stream, mGlyphs[i])) return false;

  U32 sheetCount = 0;
  // Each sheet needs at least 8 + 25 + 12 + 12 = 57 bytes, so a count of 3 is refused with fewer
  // than 171 left.
  if (!stream.read(&sheetCount) || U64(sheetCount) * kMinPngBytes > remaining()) return false;
  for (U32 i = 0; i < sheetCount; i++) {
    GBitmap* bitmap = new GBitmap;
    // Glyph rectangles and packing address the sheet as 256 x 256 one-byte texels.
    if (!bitmap->readPNG(stream) || bitmap->getFormat() != GBitmap::Alpha ||
        bitmap->getWidth() != SheetSize || bitmap->getHeight() != SheetSize) {
      // Until makeSheet hands it to a texture, the bitmap still belongs to this loop.
      delete bitmap;
      return false;
    }
    mSheets.push_back(makeSheet(bitmap, "font"));
  }
  for (const CharInfo& c : mGlyphs) {
    if (c.sheetIndex == -1) continue;
    // The position is checked before it is subtracted, so the unsigned difference cannot wrap. At
    // sheetX 250 a width of 6 passes and 7 fails.
    if (c.sheetIndex < 0 || U32(c.sheetIndex) >= sheetCount || c.sheetX > SheetSize ||
        c.sheetY > SheetSize || c.width > SheetSize - c.sheetX || c.height > SheetSize - c.sheetY)
      return false;
  }

  U32 packX = 0, packY = 0, packSheet = 0, first = 0, last = 0;
  if (!stream.read(&packX) || !stream.read(&packY) || !stream.read(&packSheet) ||
      !stream.read(&first) || !stream.read(&last))
    return false;
  // With sheet -1 the position is not checked, since addBitmap starts a new sheet before using it.
  if (S32(packSheet) != -1 &&
      (packSheet >= sheetCount || packX > SheetSize || packY > SheetSize))
    return false;
  mPackX = S32(packX);
  mPackY = S32(packY);
  mPackSheet = S32(packSheet);

  if (last >= first) {
    if (last > MaxCodePoint) return false;
    U32 compressedLength = 0;
    if (!stream.read(&compressedLength) || compressedLength > remaining()) return false;
    // The check on last bounds this size. First 32 and last 126 give 95 entries, or 380 bytes.
    const U32 entries = last - first + 1;
    U8* compressed = new U8[compressedLength ? compressedLength : 1];
    U8* table = new U8[entries * 4];
    // Goes into uncompress as the room available and comes back as the bytes produced; a shorter
    // result is refused because the rest of the table would be uninitialised.
    uLongf inflated = entries * 4;
    bool ok = stream.readFully(compressedLength, compressed) &&
              uncompress(table, &inflated, compressed, compressedLength) == Z_OK &&
              inflated == uLongf(entries) * 4;
    for (U32 i = 0; ok && i < entries; i++) {
      const U8* e = table + i * 4;
      // Entries are big-endian signed 32-bit values, so four 0xFF bytes mean unmapped.
      const S32 index = S32((U32(e[0]) << 24) | (U32(e[1]) << 16) | (U32(e[2]) << 8) | e[3]);
      if (index == -1) continue;
      if (index < 0 || U32(index) >= glyphCount)
        ok = false;
      else
        setRemapEntry(first + i, S16(index));
    }
    // Both buffers are released before ok is tested, so the failure return does not leak them.
    delete[] compressed;
    delete[] table;
    if (!ok) return false;
  } else if (first != kNoFirst || last != 0) {
    // An empty table is written only as (0x7FFFFFFF, 0); anything else with last < first is
    // not a font the writer made.
    if (last > MaxCodePoint || first > MaxCodePoint) return false;
  }
  const Stream::Status status = stream.getStatus();
  // EOS is accepted because the remap table is the last thing in the file.
  return status == Stream::Ok || status == Stream::EOS;
}

bool GFont::write(Stream& stream) {
  stream.write(U32(FileVersion));
  stream.writeString(mFaceName ? mFaceName : "");
  stream.write(mSize);
  stream.write(mCharset);
  stream.write(mHeight);
  stream.write(mBaseline);
  stream.write(mAscent);
  stream.write(mDescent);
  stream.write(U32(mGlyphs.size()));
  for (const CharInfo& c : mGlyphs) writeRecord(stream, c);
  stream.write(U32(mSheets.size()));
  for (const TextureHandle* sheet : mSheets)
    if (!sheet->getBitmap() || !sheet->getBitmap()->writePNG(stream, false)) return false;
  // A packing value of -1 is stored as 0xFFFFFFFF and becomes -1 again through the S32 casts in
  // readContents.
  stream.write(U32(mPackX));
  stream.write(U32(mPackY));
  stream.write(U32(mPackSheet));

  U32 first = kNoFirst, last = 0;
  const U32 limit = mRemap.size() < MaxCodePoint + 1 ? mRemap.size() : MaxCodePoint + 1;
  // Finds the lowest and highest mapped code points so that only the span between them is stored:
  // 65 and 90 give 26 entries, with gaps inside kept as -1.
  for (U32 i = 0; i < limit; i++)
    if (mRemap[i] != -1) {
      if (i < first) first = i;
      last = i;
    }
  stream.write(first);
  stream.write(last);
  if (last >= first) {
    const U32 entries = last - first + 1;
    U8* table = new U8[entries * 4];
    for (U32 i = 0; i < entries; i++) {
      // Going through S32 extends the sign, so -1 becomes 0xFFFFFFFF; glyph 258 is stored as 00 00
      // 01 02.
      const U32 v = U32(S32(mRemap[first + i]));
      table[i * 4] = U8(v >> 24);
      table[i * 4 + 1] = U8(v >> 16);
      table[i * 4 + 2] = U8(v >> 8);
      table[i * 4 + 3] = U8(v);
    }
    // compressBound gives the worst-case size, so compress has enough room; it then sets length to
    // the bytes really used, which is what gets written.
    uLongf length = compressBound(entries * 4);
    U8* compressed = new U8[length];
    const bool ok = compress(compressed, &length, table, entries * 4) == Z_OK;
    if (ok) {
      stream.write(U32(length));
      stream.write(U32(length), compressed);
    }
    delete[] table;
    delete[] compressed;
    if (!ok) return false;
  }
  return stream.getStatus() == Stream::Ok;
}

// ---- Resource loader -----------------------------------------------------------------------------

ResourceInstance* constructFont(Stream& stream) {
  GFont* font = new GFont;
  if (!font->read(stream)) {
    delete font;
    return nullptr;
  }
  // The platform font of the face read from the file; the charset only names cache files, so
  // an unknown one from the file is not passed on to a name lookup.
  font->mPlatformFont =
      createSafePlatformFont(font->getFaceName(), font->getSize(), font->getCharset());
  return font;
}

// Both extensions share one loader and so one format. Without a resource manager nothing is
// registered.
void registerFontResourceConstructors() {
  if (!ResourceManager) return;
  ResourceManager->registerExtension(".uft", constructFont);
  ResourceManager->registerExtension(".gft", constructFont);
}
