// GBitmap: the engine's in-memory image, one buffer holding level 0 and, optionally, its whole
// chain of mip levels, in one of nine pixel formats, with an optional 256-colour palette.
//
// Layout invariants:
//   - pBits holds every level, level after level, rows top to bottom, no row padding; level n is
//     max(1, width >> n) x max(1, height >> n) pixels of bytesPerPixel bytes at
//     mipLevelOffsets[n]. Every level below numMipLevels lies inside byteSize (readers refuse
//     files that break this), so nothing indexes past the pixels.
//   - At most MaxMipLevels levels: a bitmap with a chain has no side longer than 2048.
//   - 16-bit RGB5551 pixels are host-order U16 values: red bits 15-11, green 10-6, blue 5-1,
//     alpha bit 0. The converter, pixel access, both mip filters and the BMP reader use this one
//     layout.
//   - A WiiTexture bitmap holds a whole console texture file (".tpl") as loaded, not pixels: the
//     file starts at pBits (arena blocks are 32-byte aligned), byteSize is its size rounded up to
//     32 and the buffer has 32 spare zero bytes behind it. getTPLTexture reads it safely.
//   - The bitmap owns pBits (MEM2 arena) and pPalette.
//
// Readers (readPNG, readJPEG, readMSBmp, readBmp8, readTPL, read) return false on a bad or
// unsupported input and then leave the bitmap empty. Readers and writers only use an engine
// Stream, never a file. Main thread only (the PNG code uses the frame allocator).
#ifndef KALVO_GRAPHICS_GBITMAP_H
#define KALVO_GRAPHICS_GBITMAP_H

#include "core/resManager.h"
#include "core/stream.h"
#include "graphics/gPalette.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GBitmap : public ResourceInstance {
public:
  // The names are the ones the texture manager prints.
  enum BitmapFormat : U32 {
    Palettized = 0,
    Intensity = 1,
    RGB = 2,
    RGBA = 3,
    Alpha = 4,
    RGB565 = 5,
    RGB5551 = 6,
    Luminance = 7,
    WiiTexture = 8,
  };
  enum { MaxMipLevels = 12, NameBufferSize = 512, DBMVersion = 3 };

  BitmapFormat internalFormat = RGB;
  U8* pBits = nullptr;
  U32 byteSize = 0;
  U32 width = 0;
  U32 height = 0;
  U32 bytesPerPixel = 0;
  U32 numMipLevels = 0;
  U32 mipLevelOffsets[MaxMipLevels];
  GPalette* pPalette = nullptr;

  // Extensions that name lookups try, in order: the name as given, then each file type.
  static const char* const extArray[];
  static const U32 extArrayCount;

  GBitmap();
  GBitmap(U32 width, U32 height, bool extrudeMipLevels = false, BitmapFormat format = RGB);
  GBitmap(const GBitmap& other);
  GBitmap& operator=(const GBitmap&) = delete;
  ~GBitmap() override;

  // Bytes per pixel of a format: the table of the formats; 0 for WiiTexture, 1 for a value that
  // is not a format.
  static U32 formatBytesPerPixel(U32 format);

  // Frees the pixels and the palette; sizes and level count become 0.
  void deleteImage();
  // Takes ownership of palette (may be null), deleting the old one.
  void setPalette(GPalette* palette);
  GPalette* getPalette() const { return pPalette; }

  // (Re)allocates for width x height (each at least 1) in format, with the whole chain when
  // extrudeMipLevels; the new buffer is filled with 0xFF and keeps the first min(old, new) bytes
  // of the old one. Stops the console when the MEM2 arena is exhausted.
  void allocateBitmap(U32 width, U32 height, bool extrudeMipLevels = false,
                      BitmapFormat format = RGB);
  // Builds the chain from level 0 with the format's filter (WiiTexture is left alone); with
  // clearBorders every level from 1 up gets a zero one-pixel border (all zero below 3 pixels).
  void extrudeMipLevels(bool clearBorders = false);
  // The detail-texture chain of an RGB bitmap: the RGB filter, then levels fade toward grey.
  // Bitmaps of other formats are left alone.
  void extrudeMipLevelsDetail();
  // RGB to RGB5551 converts every level in place; RGB to another format keeps the pixels and
  // returns true; any other format returns false (the same format returns true).
  bool setFormat(BitmapFormat format);

  U32 getFormat() const { return internalFormat; }
  U32 getWidth(U32 level = 0) const { return level < numMipLevels ? levelSide(width, level) : 0; }
  U32 getHeight(U32 level = 0) const { return level < numMipLevels ? levelSide(height, level) : 0; }
  U32 getBytesPerPixel() const { return bytesPerPixel; }
  U32 getNumMipLevels() const { return numMipLevels; }
  // Pixel (x, y) of a level (not range-checked within the level), or null for a level the
  // bitmap does not have.
  U8* getAddress(U32 x, U32 y, U32 level = 0);
  const U8* getAddress(U32 x, U32 y, U32 level = 0) const;
  const U8* getBits(U32 level = 0) const { return getAddress(0, 0, level); }
  U8* getWritableBits(U32 level = 0) { return getAddress(0, 0, level); }

  // Copies srcRect of src's level 0 to dstPoint of this bitmap's level 0; nothing happens when
  // the formats differ, this bitmap is WiiTexture, or the rectangle does not fit both.
  void copyRect(const GBitmap* src, const RectI& srcRect, const Point2I& dstPoint);

  // One pixel of level 0; false outside it, for a Palettized bitmap without palette, for
  // WiiTexture and RGB565. setColor on a Palettized bitmap writes nothing: it fills colour with
  // the pixel's palette entry and returns true.
  bool getColor(U32 x, U32 y, ColorI& colour) const;
  bool setColor(U32 x, U32 y, ColorI& colour);
  bool getColorBGRA(U32 x, U32 y, ColorI& colour) const;
  bool setColorBGRA(U32 x, U32 y, ColorI& colour);

  // A copy padded to powers of two (rows repeat their last pixel, rows below repeat the last
  // row), level 0 only and no palette; null when both sides already are powers of two. The
  // caller owns it.
  GBitmap* createPaddedBitmap() const;

  // The ".dbm" dump (little-endian): u32 version 3, u32 format, u32 byteSize, the bytes, u32
  // width, u32 height, u32 numMipLevels, 12 x u32 offsets, and for Palettized the palette's
  // stream form. read refuses a dump whose levels do not fit its bytes.
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  // File formats.
  bool readPNG(Stream& stream);
  bool writePNG(Stream& stream, bool compressHard = false) const;
  bool readJPEG(Stream& stream);
  bool writeJPEG(Stream& stream) const;
  bool readMSBmp(Stream& stream);
  bool readBmp8(Stream& stream);
  bool readTPL(Stream& stream);

  // One texture of a WiiTexture bitmap, checked against the file: the header, palette and image
  // all lie inside it, the format is known and the image (every level through maxLOD) fits.
  struct TPLTexture {
    const U8* header;  // the 36-byte texture header (big-endian fields)
    const U8* image;   // the image data in the console's tile layout
    U32 imageSize;     // bytes of every level the header names
    U32 width, height, format;
    U32 levels;  // maxLOD + 1 with a mip-map filter (at most the chain), else 1
    const U8* paletteHeader;  // null when the texture has no palette
    const U8* paletteData;
    U32 paletteEntries, paletteFormat;
  };
  // The number of textures in a WiiTexture bitmap (0 for any other bitmap).
  U32 getTPLTextureCount() const;
  // False when index is out of range or the texture does not pass the checks.
  bool getTPLTexture(U32 index, TPLTexture* out) const;

  // The first resource record found for name + each of extArray, or null.
  static ResourceObject* findBmpResource(const char* name);
  // A new bitmap (owned by the caller) for a name, searching parent directories: a/b/c/f, then
  // a/b/f, a/f and f, each with every extension. Null when nothing loads.
  static GBitmap* load(const char* name);

  // Geometry of level `level` of a side.
  static U32 levelSide(U32 side, U32 level) {
    U32 s = level < 32 ? side >> level : 0;
    return s ? s : 1;
  }

private:
  // Frees pBits only.
  void freeBits();
  // Level offsets and count for the current width, height and bytesPerPixel; returns the size.
  U64 computeLevels(bool withChain);
  // True when every level below numMipLevels lies inside byteSize.
  bool levelsFit() const;
};

// Mip filters and the RGB-to-5551 converter, reached through these pointers so that a faster
// version can be installed; they start as the portable versions. A filter makes the next level
// from a source level of srcWidth x srcHeight pixels.
typedef void (*BitmapExtrudeFn)(const void* src, void* dst, U32 srcHeight, U32 srcWidth);
typedef void (*BitmapConvertFn)(const U8* src, U16* dst, U32 pixels);
extern BitmapExtrudeFn bitmapExtrude5551;
extern BitmapExtrudeFn bitmapExtrudeRGB;
extern BitmapExtrudeFn bitmapExtrudeRGBA;
extern BitmapExtrudeFn bitmapExtrudePaletted;
extern BitmapConvertFn bitmapConvertRGB_to_5551;
void bitmapExtrude5551_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth);
void bitmapExtrudeRGB_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth);
void bitmapExtrudeRGBA_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth);
void bitmapExtrudePaletted_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth);
void bitmapConvertRGB_to_5551_c(const U8* src, U16* dst, U32 pixels);

// The JPEG quality of writeJPEG (90).
extern S32 gJpegQuality;

// The hooks through which libjpeg's source and destination reach the engine stream, set by the
// bitmap code before each use. JFREAD returns the bytes read (0 on failure), JFWRITE the bytes
// written (0 on failure), JFFLUSH does nothing and returns 0, JFERROR 1 when the stream's
// status is not Ok.
extern U32 (*JFREAD)(void* stream, void* buffer, U32 count);
extern U32 (*JFWRITE)(void* stream, const void* buffer, U32 count);
extern S32 (*JFFLUSH)(void* stream);
extern S32 (*JFERROR)(void* stream);

// Resource constructors: a bitmap read from the stream, or null when the reader fails (".gif"
// always fails: there is no reader).
ResourceInstance* constructBitmapJPEG(Stream& stream);
ResourceInstance* constructBitmapPNG(Stream& stream);
ResourceInstance* constructBitmapGIF(Stream& stream);
ResourceInstance* constructBitmapDBM(Stream& stream);
ResourceInstance* constructBitmapBMP(Stream& stream);
ResourceInstance* constructBitmapBM8(Stream& stream);
ResourceInstance* constructBitmapTPL(Stream& stream);
// Registers the seven constructors with the resource manager (which must exist).
void registerBitmapResourceConstructors();

#endif
