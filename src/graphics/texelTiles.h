// Texel tiles: the console GPU samples textures only in its own tiled formats. A device texture
// keeps every mip level of its image as tiles in one 32-byte aligned buffer, level after level;
// the upload brings each incoming level to 8-bit R, G, B, A texels in rows and hands it to
// swizzleTexture, which cuts it into the tiles of the texture's GX format.
//
// Formats (GX numbers) and their tile geometry come from the console's one list
// (sdk/gx/gxTexFormats.def, read through hostGxTexFormat). Converters exist for I4, I8, IA4,
// IA8, RGB565, RGB5A3, RGBA8 (a,r pairs then g,b pairs), C4, C8 and CMPR; C14X2 is sized by its
// tiles and has none; any number that is no texture format is sized as 8x8 texels in 32 bytes.
//
// Tiles are written big-endian byte by byte. Within a tile texels go row by row, left to right.
// A tile at the right or bottom edge converts only the texels inside the level and leaves the
// other bytes as they were (a nibble format's partial byte gets 0 in its unwritten half). Pure
// computation over the buffer: no GX calls and no state, integer arithmetic only.
#ifndef KALVO_GRAPHICS_TEXELTILES_H
#define KALVO_GRAPHICS_TEXELTILES_H

#include "platform/types.h"

// Texture record flags.
enum : U32 {
  WIIGL_TEX_HAS_COLOR = 0x1,
  WIIGL_TEX_HAS_ALPHA = 0x2,
  WIIGL_TEX_PALETTED = 0x4,
  WIIGL_TEX_DELETED = 0x8,
  WIIGL_TEX_HAS_IMAGE = 0x10,
  WIIGL_TEX_TRANSLUCENT = 0x20,
  WIIGL_TEX_POWER_OF_TWO = 0x40,
  WIIGL_TEX_DELETE_SEEN = 0x80,  // deleted, and a frame end has passed since (frame-end purge)
};

enum : U32 {
  WIIGL_TEXTURE_TAG = 0xB00B1351,
  WIIGL_TEXTURE_MAX_LEVELS = 11,  // 1,024 down to 1
};

// A device texture; its GL name is OSCachedToPhysical of the record. data holds the tiles of
// every uploaded level (32-byte aligned, MEM2); tlutData the palette entries, 16-bit big-endian.
struct TWiiglTexture {
  U32 tag;        // WIIGL_TEXTURE_TAG while the texture exists, 0 after deletion
  U32 flags;      // WIIGL_TEX_*
  U32 width, height;
  U32 levelMask;  // bit n: level n uploaded
  U32 maxLevel;   // highest level uploaded (the GX maximum LOD)
  U32 gxFormat;
  U8* data;
  U32 dataSize;
  U32 tlutFormat;  // 1 GX_TL_RGB565, 2 GX_TL_RGB5A3, 0 none
  U8* tlutData;
  U32 tlutCount;
  U32 minFilter, magFilter;
  U32 wrapS, wrapT;
  TWiiglTexture* next;
  TWiiglTexture* prev;
};

// Bytes of one level of format fmt, w x h: tiles across x tiles down x bytes per tile, rounded
// up to 32.
U32 texelLevelSize(U32 fmt, U32 w, U32 h);
// Bytes of levels 0..levels-1 of a w x h image (each next level halves both sides, a side at 0
// becomes 1, the sum stops after the 1 x 1 level).
U32 texelChainSize(U32 fmt, U32 w, U32 h, U32 levels);
// The sum of levels 0..maxLevel of the texture.
U32 wiiglCalculateTextureSize(const TWiiglTexture* tex);
// Offset of a level in the texture's buffer: the sum of the sizes of the levels before it.
U32 wiiglGetOffsetToMip(const TWiiglTexture* tex, U32 level);
// Side of level `level` of a side of n texels (at least 1).
inline U32 texelLevelSide(U32 n, U32 level) {
  n = level < 32 ? n >> level : 0;
  return n ? n : 1;
}

// Converts level `level` of the texture from rgba (rows of the level's width, 4 bytes a texel:
// r, g, b, a) into its tiles at the level's offset, then flushes the written range from the data
// cache. Writes nothing for a format without a converter, or when the level does not fit in
// data/dataSize.
void swizzleTexture(TWiiglTexture* tex, const U8* rgba, U32 level);

// One tile of the level (w x h texels, image rgba) whose top-left texel is (x, y).
typedef void (*TexelTileFn)(const TWiiglTexture* tex, U8* tile, const U8* rgba, U32 x, U32 y,
                            U32 w, U32 h);
void swizzleTileI4(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileI8(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileIA4(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileIA8(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileRGB565(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileRGB5A3(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileRGBA8(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileC4(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileC8(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
void swizzleTileCMPR(const TWiiglTexture*, U8*, const U8*, U32, U32, U32, U32);
// The converter of a format, or null.
TexelTileFn texelTileConverter(U32 fmt);

// Alpha from this value up is stored as opaque by RGB5A3 texels and palette entries.
enum : U32 { TEXEL_RGB5A3_OPAQUE_ALPHA = 0xE0 };
// A 16-bit RGB5A3 value of 8-bit r, g, b, a.
inline U32 texelRGB5A3(U32 r, U32 g, U32 b, U32 a) {
  if (a >= TEXEL_RGB5A3_OPAQUE_ALPHA) return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  return (a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
}
inline U32 texelRGB565(U32 r, U32 g, U32 b) { return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3; }

#endif
