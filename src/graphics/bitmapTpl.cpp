// The console's ".tpl" texture files, kept whole for the texture manager.
//
// File layout (big-endian, offsets relative to the start of the file):
//   0x00 u32 version 0x0020AF30, 0x04 u32 descriptor count, 0x08 u32 descriptor table offset;
//   descriptor: u32 texture header offset, u32 palette header offset (0: none);
//   texture header (36 bytes): u16 height, u16 width, u32 format, u32 image offset, u32 wrap s,
//     u32 wrap t, u32 min filter, u32 mag filter, f32 LOD bias, u8 edge LOD, u8 min LOD,
//     u8 max LOD, u8 unpacked;
//   palette header (12 bytes): u16 entries, u8 unpacked, u8 pad, u32 format, u32 data offset.
// The file stays as loaded: the offsets stay relative to the file (no address is patched into a
// 32-bit field); only the unpacked bytes are set. Every offset and size is checked against the
// file when it is read and again by getTPLTexture, so the texture manager never reads past it.
#include <string.h>

#include "graphics/gBitmap.h"
#include "graphics/gBitmap_local.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"

using bitmapIO::getBE16;
using bitmapIO::getBE32;

namespace {

constexpr U32 kVersion = 0x0020AF30;
constexpr U32 kTextureHeaderSize = 36;
constexpr U32 kPaletteHeaderSize = 12;

// Tile width, height and bytes of a console texture format; false for an unknown format.
bool tileOf(U32 format, U32* tw, U32* th, U32* bytes) {
  const GXTexFormatInfo* f = hostGxTexFormat(format);
  if (!f)
    return false;
  *tw = f->tileWidth;
  *th = f->tileHeight;
  *bytes = f->tileBytes;
  return true;
}

bool fits(U64 offset, U64 length, U32 fileSize) { return offset + length <= fileSize; }

// Checks descriptor `index` of the file; fills out when it passes.
bool checkTexture(const U8* file, U32 fileSize, U32 index, GBitmap::TPLTexture* out) {
  if (fileSize < 12 || getBE32(file) != kVersion)
    return false;
  const U32 count = getBE32(file + 4), table = getBE32(file + 8);
  if (index >= count || !fits(table, U64(count) * 8, fileSize))
    return false;
  const U32 headerOffset = getBE32(file + table + 8 * index);
  const U32 paletteOffset = getBE32(file + table + 8 * index + 4);
  if (headerOffset == 0 || !fits(headerOffset, kTextureHeaderSize, fileSize))
    return false;
  const U8* header = file + headerOffset;
  GBitmap::TPLTexture t = {};
  t.header = header;
  t.height = getBE16(header);
  t.width = getBE16(header + 2);
  t.format = getBE32(header + 4);
  const U32 imageOffset = getBE32(header + 8);
  const U32 minFilter = getBE32(header + 0x14);
  U32 tw, th, tileBytes;
  if (t.width == 0 || t.height == 0 || !tileOf(t.format, &tw, &th, &tileBytes))
    return false;
  // Levels beyond the first only count with a mip-map filter (near/linear mip near/linear).
  t.levels = 1;
  if (minFilter >= 2 && minFilter <= 5)
    for (U32 w = t.width, h = t.height; t.levels < U32(header[0x22]) + 1 && (w > 1 || h > 1);
         t.levels++) {
      w = GBitmap::levelSide(w, 1);
      h = GBitmap::levelSide(h, 1);
    }
  U64 size = 0;
  for (U32 n = 0; n < t.levels; n++) {
    const U64 w = GBitmap::levelSide(t.width, n), h = GBitmap::levelSide(t.height, n);
    size += ((w + tw - 1) / tw) * ((h + th - 1) / th) * tileBytes;
  }
  if (!fits(imageOffset, size, fileSize))
    return false;
  t.image = file + imageOffset;
  t.imageSize = U32(size);
  if (paletteOffset) {
    if (!fits(paletteOffset, kPaletteHeaderSize, fileSize))
      return false;
    const U8* palette = file + paletteOffset;
    t.paletteHeader = palette;
    t.paletteEntries = getBE16(palette);
    t.paletteFormat = getBE32(palette + 4);
    const U32 dataOffset = getBE32(palette + 8);
    if (!fits(dataOffset, U64(t.paletteEntries) * 2, fileSize))
      return false;
    t.paletteData = file + dataOffset;
  }
  if (out)
    *out = t;
  return true;
}

}  // namespace

bool GBitmap::readTPL(Stream& stream) {
  deleteImage();
  const U32 size = bitmapIO::remaining(stream);
  if (size < 12 || !bitmapIO::canAllocate(U64(size) + 32))
    return bitmapIO::refuse(this, "bitmapTPL", "bad texture palette file");
  byteSize = (size + 31) & ~31u;
  // 32 spare bytes, so a file that must start on a 32-byte boundary always fits; the arena's
  // blocks are 32-byte aligned, so it starts at pBits.
  pBits = static_cast<U8*>(_wiiAllocFromMem2(dsize_t(byteSize) + 32, 0, __FILE__, __LINE__));
  memset(pBits, 0, dsize_t(byteSize) + 32);
  if (!stream.readFully(size, pBits))
    return bitmapIO::refuse(this, "bitmapTPL", "short texture palette file");
  if (getBE32(pBits) != kVersion)
    return bitmapIO::refuse(this, "bitmapTPL", "invalid version number for texture palette");
  const U32 count = getBE32(pBits + 4);
  if (count == 0 || !checkTexture(pBits, size, 0, nullptr))
    return bitmapIO::refuse(this, "bitmapTPL", "bad texture palette file");
  const U32 table = getBE32(pBits + 8);
  for (U32 i = 0; i < count; i++) {
    // A descriptor without a texture header is allowed after the first.
    if (getBE32(pBits + table + 8 * i) == 0 && getBE32(pBits + table + 8 * i + 4) == 0)
      continue;
    TPLTexture t;
    if (!checkTexture(pBits, size, i, &t))
      return bitmapIO::refuse(this, "bitmapTPL", "bad texture palette file");
    pBits[(t.header - pBits) + 0x23] = 1;
    if (t.paletteHeader)
      pBits[(t.paletteHeader - pBits) + 2] = 1;
  }
  TPLTexture first;
  checkTexture(pBits, byteSize, 0, &first);
  internalFormat = WiiTexture;
  width = first.width;
  height = first.height;
  bytesPerPixel = 0;
  numMipLevels = 1;
  for (U32& o : mipLevelOffsets)
    o = 0;
  return true;
}

U32 GBitmap::getTPLTextureCount() const {
  if (internalFormat != WiiTexture || !pBits || byteSize < 12 || getBE32(pBits) != kVersion)
    return 0;
  const U32 count = getBE32(pBits + 4), table = getBE32(pBits + 8);
  return fits(table, U64(count) * 8, byteSize) ? count : 0;
}

bool GBitmap::getTPLTexture(U32 index, TPLTexture* out) const {
  if (internalFormat != WiiTexture || !pBits)
    return false;
  return checkTexture(pBits, byteSize, index, out);
}
