// Binding of ".tpl" files: the checks, and the host-side records of each bound file (see tpl.h).
#include "sdk/tpl/tpl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// One bound file. The record and everything TPLGet hands out share one heap block, so freeing the
// record invalidates its descriptors and headers together.
struct Binding {
  const u8* file;
  u32 count;
  TPLDescriptor* desc;  // count descriptors, then their headers in the same block
  Binding* next;
};

Binding* gBound = nullptr;
char gError[160] = "";

// Every format gets both values, and printf ignores arguments the text does not use, so a message
// may name at most two, both 32-bit. Text past 159 characters is cut.
void setError(const char* fmt, u32 a = 0, u32 b = 0) {
  snprintf(gError, sizeof gError, fmt, a, b);
}

u32 be32(const u8* p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }
u16 be16(const u8* p) { return (u16)((p[0] << 8) | p[1]); }

// Returns the link that leads to the match rather than the record, so TPLUnbind can remove the
// first or a later one with the same store. With no match it is the final link, which holds null;
// the result itself is never null.
Binding** find(const void* pal) {
  Binding** b = &gBound;
  while (*b && (*b)->file != pal) b = &(*b)->next;
  return b;
}

bool isMipFilter(u32 f) { return f >= GX_NEAR_MIP_NEAR && f <= GX_LIN_MIP_LIN; }
bool isPaletted(u32 fmt) { return fmt >= GX_TF_C4 && fmt <= GX_TF_C14X2; }

// Reads and checks descriptor i's headers into th and ch (ch->data null: no palette).
bool readDescriptor(const u8* f, u32 size, u32 table, u32 i, TPLHeader& th, TPLClutHeader& ch) {
  const u8* d = f + table + 8 * i;
  u32 to = be32(d), co = be32(d + 4);
  // The order matters: once the offset is known not to exceed the size, the subtraction cannot
  // wrap. With a size of 100, offset 64 leaves exactly 0x24 bytes and passes, while 65 leaves 35
  // and is refused.
  if (to == 0 || to > size || size - to < 0x24) return setError("texture %u: header offset 0x%x outside the file", i, to), false;
  const u8* h = f + to;
  th.height = be16(h);
  th.width = be16(h + 2);
  th.format = be32(h + 4);
  u32 image = be32(h + 8);
  th.wrapS = be32(h + 12);
  th.wrapT = be32(h + 16);
  th.minFilter = be32(h + 20);
  th.magFilter = be32(h + 24);
  u32 bias = be32(h + 28);
  // The bias is put in host byte order as an integer first, then its bits are copied into the
  // float unchanged.
  memcpy(&th.LODBias, &bias, 4);
  th.edgeLODEnable = h[32];
  th.minLOD = h[33];
  th.maxLOD = h[34];
  th.unpacked = h[35];
  if (th.width < 1 || th.width > 1024 || th.height < 1 || th.height > 1024)
    return setError("texture %u: size %u refused (1 to 1024 each way)", i, th.width > 1024 || th.width < 1 ? th.width : th.height), false;
  // A NaN differs from itself, so the first test catches it; the two limits catch the infinities.
  if (!(th.LODBias == th.LODBias) || th.LODBias > 1e6f || th.LODBias < -1e6f)
    return setError("texture %u: LOD bias not finite", i), false;
  if (th.wrapS > GX_MIRROR || th.wrapT > GX_MIRROR || th.minFilter > GX_LIN_MIP_LIN || th.magFilter > GX_LINEAR)
    return setError("texture %u: wrap or filter mode out of range", i), false;
  u32 bytes = GXGetTexBufferSize(th.width, th.height, th.format, isMipFilter(th.minFilter) ? GX_TRUE : GX_FALSE, th.maxLOD);
  if (bytes == 0) return setError("texture %u: format %u has no tiles", i, th.format), false;
  if (image & 31) return setError("texture %u: image offset 0x%x not 32-byte aligned", i, image), false;
  if (image > size || size - image < bytes) return setError("texture %u: image of %u bytes past the end of the file", i, bytes), false;
  th.data = f + image;
  // The record comes from malloc uninitialised, and TPLBind tests this field to decide whether the
  // descriptor has a palette.
  ch.data = nullptr;
  // A palette that is named gets checked even if the image format is not colour-index, so a bad
  // one refuses the whole file.
  if (co) {
    if (co > size || size - co < 12) return setError("texture %u: palette header offset 0x%x outside the file", i, co), false;
    const u8* p = f + co;
    ch.numEntries = be16(p);
    ch.unpacked = p[2];
    ch.pad8 = p[3];
    ch.format = be32(p + 4);
    u32 data = be32(p + 8);
    if (ch.format > GX_TL_RGB5A3 || ch.numEntries == 0 || ch.numEntries > 16384)
      return setError("texture %u: palette format %u or entry count out of range", i, ch.format), false;
    if (data & 31) return setError("texture %u: palette offset 0x%x not 32-byte aligned", i, data), false;
    // Entries take 2 bytes each: 256 of them need 512 bytes from the data offset.
    if (data > size || size - data < 2u * ch.numEntries) return setError("texture %u: palette past the end of the file", i), false;
    ch.data = f + data;
  } else if (isPaletted(th.format)) {
    return setError("texture %u: colour-index format %u without a palette", i, th.format), false;
  }
  return true;
}

}  // namespace

BOOL TPLBind(TPLPalette* pal, u32 size) {
  const u8* f = reinterpret_cast<const u8*>(pal);
  // Dropped before any check, so a refusal leaves the file unbound, and descriptors from an
  // earlier bind die even when this one succeeds.
  TPLUnbind(pal);
  if (!f || size < 12) return setError("file of %u bytes too short for a header", size), FALSE;
  u32 version = be32(f), count = be32(f + 4), table = be32(f + 8);
  if (version != TPL_VERSION) return setError("invalid version number 0x%08x for texture palette", version), FALSE;
  if (count == 0) return setError("no textures"), FALSE;
  // Dividing the room left avoids count * 8, which could wrap in 32 bits. A size of 100 with the
  // table at 12 leaves 88 bytes, so at most 11 descriptors.
  if (table > size || (size - table) / 8 < count) return setError("descriptor table of %u entries at 0x%x past the end", count, table), FALSE;
  // One block: descriptors, texture headers, palette headers.
  size_t bytes = (size_t)count * (sizeof(TPLDescriptor) + sizeof(TPLHeader) + sizeof(TPLClutHeader));
  Binding* b = static_cast<Binding*>(malloc(sizeof(Binding) + bytes));
  if (!b) return setError("out of host memory for %u descriptors", count), FALSE;
  b->file = f;
  b->count = count;
  b->desc = reinterpret_cast<TPLDescriptor*>(b + 1);
  TPLHeader* th = reinterpret_cast<TPLHeader*>(b->desc + count);
  TPLClutHeader* ch = reinterpret_cast<TPLClutHeader*>(th + count);
  for (u32 i = 0; i < count; ++i) {
    if (!readDescriptor(f, size, table, i, th[i], ch[i])) {
      // Not yet in the list, so freeing the block is the whole clean-up.
      free(b);
      return FALSE;
    }
    b->desc[i].textureHeader = &th[i];
    b->desc[i].CLUTHeader = ch[i].data ? &ch[i] : nullptr;
  }
  // Linked only after every descriptor has passed, so lookups never meet a half-filled record.
  b->next = gBound;
  gBound = b;
  return TRUE;
}

void TPLUnbind(TPLPalette* pal) {
  Binding** b = find(pal);
  if (!*b) return;
  Binding* dead = *b;
  *b = dead->next;
  free(dead);
}

TPLDescriptor* TPLGet(TPLPalette* pal, u32 id) {
  Binding* b = *find(pal);
  if (!b) return setError("file not bound"), nullptr;
  if (id >= b->count) return setError("texture %u past the count %u", id, b->count), nullptr;
  return &b->desc[id];
}

u32 TPLGetCount(TPLPalette* pal) {
  Binding* b = *find(pal);
  return b ? b->count : 0;
}

void TPLGetGXTexObjFromPalette(TPLPalette* pal, GXTexObj* to, u32 id) {
  // Cleared first, so the early return below leaves a zeroed object.
  memset(to, 0, sizeof *to);
  TPLDescriptor* d = TPLGet(pal, id);
  if (!d) return;
  const TPLHeader& h = *d->textureHeader;
  GXBool mip = isMipFilter(h.minFilter) ? GX_TRUE : GX_FALSE;
  void* image = const_cast<u8*>(h.data);
  if (isPaletted(h.format))
    GXInitTexObjCI(to, image, h.width, h.height, (GXCITexFmt)h.format, (GXTexWrapMode)h.wrapS, (GXTexWrapMode)h.wrapT,
                   mip, GX_TLUT0);
  else
    GXInitTexObj(to, image, h.width, h.height, (GXTexFmt)h.format, (GXTexWrapMode)h.wrapS, (GXTexWrapMode)h.wrapT, mip);
  // The header's filters, LOD range and bias reach the object only here; the calls above receive
  // just the mip flag.
  GXInitTexObjLOD(to, (GXTexFilter)h.minFilter, (GXTexFilter)h.magFilter, (f32)h.minLOD, (f32)h.maxLOD, h.LODBias,
                  GX_FALSE, h.edgeLODEnable ? GX_TRUE : GX_FALSE, GX_ANISO_1);
}

const char* TPLGetLastError(void) { return gError; }
