// Texture palette files (".tpl"): several GX textures, each with an optional palette, in one
// file as the console's tools write it.
//
// File (all big-endian; offsets from the start of the file):
//   0x00 u32 version 0x0020AF30, 0x04 u32 descriptor count, 0x08 u32 descriptor table offset
//   descriptor: u32 texture header offset (non-zero), u32 palette header offset (0: none)
//   texture header (0x24 bytes): u16 height, u16 width, u32 format, u32 image offset, u32 wrap S,
//     u32 wrap T, u32 min filter, u32 mag filter, f32 LOD bias, u8 edge LOD, u8 min LOD,
//     u8 max LOD, u8 unpacked
//   palette header (0x0C bytes): u16 entry count, u8 unpacked, u8 pad, u32 format, u32 data offset
// The image holds levels 0..max LOD when the min filter is a mip filter (at most the chain to
// 1 x 1), else level 0; images and palettes start 32-byte aligned, as the GPU addresses them.
//
// TPLBind checks the whole file and keeps what it read in records of its own on the host heap:
// the file itself is never written (no offset is turned into a pointer in place, so no host
// pointer is squeezed into a 32-bit field), and the descriptors TPLGet returns are those records,
// pointing into the file. A file that is short, of another version, with a count, offset, size,
// format or image past its end stays unbound: TPLBind returns FALSE and TPLGetLastError says why.
// Threads: main thread only. The file must stay in place (in an arena, for the GPU to read its
// images) while it is bound.
#ifndef SDK_TPL_TPL_H
#define SDK_TPL_TPL_H

#include "sdk/gx/gx.h"
#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TPL_VERSION = 0x0020AF30 };

typedef struct TPLHeader {
  u16 height, width;
  u32 format;      // GXTexFmt
  const u8* data;  // image, inside the bound file
  u32 wrapS, wrapT;
  u32 minFilter, magFilter;
  f32 LODBias;
  u8 edgeLODEnable, minLOD, maxLOD, unpacked;
} TPLHeader;

typedef struct TPLClutHeader {
  u16 numEntries;
  u8 unpacked, pad8;
  u32 format;      // GXTlutFmt
  const u8* data;  // big-endian entries, inside the bound file
} TPLClutHeader;

typedef struct TPLDescriptor {
  TPLHeader* textureHeader;
  TPLClutHeader* CLUTHeader;  // null without a palette
} TPLDescriptor;

// A ".tpl" file as loaded; its bytes are read only through these calls.
typedef struct TPLPalette TPLPalette;

// Checks and binds the file of `size` bytes at pal. TRUE when bound (a file bound before is
// bound again); FALSE when refused, with the reason in TPLGetLastError, leaving it unbound.
BOOL TPLBind(TPLPalette* pal, u32 size);
// Forgets a binding (its descriptors become invalid). Unbound files are ignored.
void TPLUnbind(TPLPalette* pal);
// Descriptor `id` of a bound file; null (with a last error) for an unbound file or an id past
// its count.
TPLDescriptor* TPLGet(TPLPalette* pal, u32 id);
// Number of descriptors of a bound file; 0 when unbound.
u32 TPLGetCount(TPLPalette* pal);
// A texture object for descriptor `id`: image, size, format, wraps, filters and LOD terms from
// its header. A colour-index texture names GX_TLUT0 (the caller loads its palette from the
// descriptor's CLUTHeader). Unbound file or bad id: *to is zeroed and the last error set.
void TPLGetGXTexObjFromPalette(TPLPalette* pal, GXTexObj* to, u32 id);
// The reason of the last refusal ("" when none yet). Lives until the next failing call.
const char* TPLGetLastError(void);

#ifdef __cplusplus
}
#endif

#endif
