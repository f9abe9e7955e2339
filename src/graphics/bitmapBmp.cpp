// Windows BMP and the engine's ".bm8" palette format, read directly from an engine Stream.
//
// BMP: a 14-byte file header (u16 type, u32 size, two u16 reserved, u32 pixel offset) and an
// information header of at least 40 bytes (u32 size, s32 width, s32 height, u16 planes, u16 bits
// per pixel, u32 compression, u32 image size, two s32 resolutions, u32 colours used, u32 colours
// important), little-endian; the type is not checked. Read: 8 bits per pixel (palette, as
// Palettized), 24 (as RGB) and 16 (as RGB5551, through the file's three bit-field masks, which
// follow the 40-byte header, or the default 5-5-5 masks without bit-field compression). Rows are
// bottom-up, or top-down when the height is negative, each padded to a multiple of 4 bytes.
// Other depths and compressed (RLE) pixels are refused; so is any file whose pixels are not all
// in it.
//
// ".bm8" (little-endian): u32 byteSize, u32 width, u32 height, u32 bytesPerPixel (1), u32
// numMipLevels (1-12), numMipLevels x u32 level offsets, the palette in GPalette's stream form,
// then byteSize bytes of palette indices (every level).
#include <string.h>

#include "graphics/gBitmap.h"
#include "graphics/gBitmap_local.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"

using bitmapIO::getLE16;
using bitmapIO::getLE32;

namespace {

constexpr U32 kFileHeaderSize = 14;
constexpr U32 kInfoHeaderSize = 40;
constexpr U32 kBitFields = 3;

// One bit-field mask of a 16-bit pixel: where the field sits and how to widen or narrow it to the
// five bits of an RGB5551 field.
struct Field {
  U32 mask, shift, bits;
  void set(U32 m) {
    mask = m;
    shift = m ? U32(__builtin_ctz(m)) : 0;
    bits = m ? U32(__builtin_popcount(m)) : 0;
  }
  U32 to5(U32 pixel) const {
    if (!bits)
      return 0;
    const U32 v = (pixel & mask) >> shift;
    if (bits >= 5)
      return v >> (bits - 5);
    const U32 top = (1u << bits) - 1;
    return (v * 31 + top / 2) / top;
  }
  // A mask of one run of bits inside the 16-bit pixel.
  bool valid() const {
    return (mask >> 16) == 0 && (mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0);
  }
};

}  // namespace

bool GBitmap::readMSBmp(Stream& stream) {
  deleteImage();
  const U32 base = stream.getPosition();
  U8 header[kFileHeaderSize + kInfoHeaderSize];
  if (!stream.readFully(sizeof(header), header))
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "short file");
  const U8* info = header + kFileHeaderSize;
  const U32 pixelOffset = getLE32(header + 10);
  const U32 infoSize = getLE32(info);
  const S32 fileWidth = S32(getLE32(info + 4));
  const S32 fileHeight = S32(getLE32(info + 8));
  const U32 depth = getLE16(info + 14);
  const U32 compression = getLE32(info + 16);
  const U32 coloursUsed = getLE32(info + 32);
  if (infoSize < kInfoHeaderSize)
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "unsupported header");
  if (fileWidth <= 0 || fileHeight == 0 || fileHeight == S32(0x80000000))
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "bad size");
  const bool topDown = fileHeight < 0;
  const U32 w = U32(fileWidth), h = U32(topDown ? -fileHeight : fileHeight);

  BitmapFormat format;
  Field fields[3];
  if (depth == 8 && compression == 0) {
    format = Palettized;
  } else if (depth == 24 && compression == 0) {
    format = RGB;
  } else if (depth == 16 && (compression == 0 || compression == kBitFields)) {
    format = RGB5551;
    U32 masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (compression == kBitFields) {
      U8 bytes[12];
      if (!stream.setPosition(base + kFileHeaderSize + kInfoHeaderSize) ||
          !stream.readFully(sizeof(bytes), bytes))
        return bitmapIO::refuse(this, "GBitmap::readMSBmp", "short file");
      for (U32 i = 0; i < 3; i++)
        masks[i] = getLE32(bytes + 4 * i);
    }
    for (U32 i = 0; i < 3; i++) {
      fields[i].set(masks[i]);
      if (!fields[i].valid())
        return bitmapIO::refuse(this, "GBitmap::readMSBmp", "bad bit-field mask");
    }
  } else {
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "unsupported depth or compression");
  }

  const U32 bpp = formatBytesPerPixel(format);
  const U64 rowBytes = U64(w) * (depth / 8);
  const U64 stride = (rowBytes + 3) & ~U64(3);
  const U32 size = stream.getStreamSize();
  // Every row must be in the file (the last row's padding may be missing).
  if (U64(base) + pixelOffset > size ||
      stride * (h - 1) + rowBytes > U64(size) - base - pixelOffset ||
      !bitmapIO::canAllocate(U64(w) * h * bpp))
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "the pixels are not in the file");

  GPalette* palette = nullptr;
  if (format == Palettized) {
    // Entries the file does not give are opaque black; a count above 256 reads 256.
    palette = new GPalette;
    for (ColorI& c : palette->colors)
      c = ColorI{0, 0, 0, 255};
    U32 count = coloursUsed ? coloursUsed : 256;
    if (count > 256)
      count = 256;
    U8 entries[4 * 256];
    if (!stream.setPosition(base + kFileHeaderSize + infoSize) ||
        !stream.readFully(4 * count, entries)) {
      delete palette;
      return bitmapIO::refuse(this, "GBitmap::readMSBmp", "short palette");
    }
    for (U32 i = 0; i < count; i++)
      palette->colors[i] = ColorI{entries[4 * i + 2], entries[4 * i + 1], entries[4 * i], 255};
  }

  allocateBitmap(w, h, false, format);
  setPalette(palette);
  if (!stream.setPosition(base + pixelOffset))
    return bitmapIO::refuse(this, "GBitmap::readMSBmp", "short file");
  U8 padding[4];
  for (U32 i = 0; i < h; i++) {
    U8* row = getAddress(0, topDown ? i : h - 1 - i);
    const U32 pad = U32(stride - rowBytes);
    if (!stream.readFully(U32(rowBytes), row) ||
        (pad && i + 1 < h && !stream.readFully(pad, padding)))
      return bitmapIO::refuse(this, "GBitmap::readMSBmp", "short file");
  }

  U8* p = pBits;
  const U64 pixels = U64(w) * h;
  if (format == RGB) {
    for (U64 i = 0; i < pixels; i++, p += 3) {
      const U8 b = p[0];
      p[0] = p[2];
      p[2] = b;
    }
  } else if (format == RGB5551) {
    // Alpha bit set: BMP pixels are opaque.
    for (U64 i = 0; i < pixels; i++, p += 2) {
      const U32 v = getLE16(p);
      const U16 out =
          U16((fields[0].to5(v) << 11) | (fields[1].to5(v) << 6) | (fields[2].to5(v) << 1) | 1);
      memcpy(p, &out, 2);
    }
  }
  return true;
}

bool GBitmap::readBmp8(Stream& stream) {
  deleteImage();
  U32 size = 0, w = 0, h = 0, bpp = 0, levels = 0;
  if (!stream.read(&size) || !stream.read(&w) || !stream.read(&h) || !stream.read(&bpp) ||
      !stream.read(&levels))
    return false;
  if (levels < 1 || levels > MaxMipLevels || bpp != 1 || w == 0 || h == 0) {
    Con::errorf("GBitmap::readBmp8: bad header");
    return false;
  }
  U32 offsets[MaxMipLevels];
  for (U32 i = 0; i < levels; i++)
    if (!stream.read(&offsets[i]))
      return false;
  GPalette* palette = new GPalette;
  if (!palette->read(stream) || size > bitmapIO::remaining(stream) ||
      !bitmapIO::canAllocate(size)) {
    delete palette;
    Con::errorf("GBitmap::readBmp8: bad file");
    return false;
  }
  palette->paletteType = 0;
  internalFormat = Palettized;
  width = w;
  height = h;
  bytesPerPixel = 1;
  numMipLevels = levels;
  for (U32 i = 0; i < MaxMipLevels; i++)
    mipLevelOffsets[i] = i < levels ? offsets[i] : 0xFFFFFFFF;
  setPalette(palette);
  pBits = static_cast<U8*>(_wiiAllocFromMem2(size ? size : 1, 0, __FILE__, __LINE__));
  byteSize = size;
  if (!stream.readFully(size, pBits) || !levelsFit()) {
    Con::errorf("GBitmap::readBmp8: the levels do not fit the pixels");
    deleteImage();
    return false;
  }
  return true;
}
