// Device textures: names, binding to the eight units, uploads converted into GX tiles (the packing
// is texelTiles.cpp), GX-ready images, palettes, filter and wrap parameters, frame-buffer copies
// and the sending of bound textures before a draw.
//
// Memory: records, image chains and palettes are MEM2 arena blocks (wiiglGpuAlloc) in every
// build, since a name is the record's physical address and GX reads the images and palettes.
// Tiles and palette entries are big-endian. A deleted texture keeps its memory until the purge
// at the frame end, as GX may still read it for the frame being drawn.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"

TWiiglTexture* g_pTextureList = nullptr;
U32 g_textureCount = 0;
U32 g_textureMemoryUsage = 0;
U32 g_texFormatMemoryUsage[16] = {};
TWiiglTexture* g_pActiveTexture[8] = {};
TWiiglTexture* g_pZeroTexture = nullptr;
U8* g_emptyTexture = nullptr;
bool g_texturesDeleted = false;

namespace {

constexpr U32 kMaxSide = 1024;
constexpr U32 kGxMinNear = 0, kGxMinLinear = 1, kGxNearMipNear = 2, kGxLinMipNear = 3,
              kGxNearMipLin = 4, kGxLinMipLin = 5;
constexpr U32 kGxClamp = 0, kGxRepeat = 1;
// TMEM regions of map m: even-level cache at m x 64 KiB; odd-level caches of unpaletted
// textures from 512 KiB; palettes from 768 KiB (a paletted texture's odd cache is the second
// half of its own 64 KiB).
constexpr U32 kTmemMapStride = 64 * 1024, kTmemHalf = 32 * 1024;
constexpr U32 kTmemOddBase = 512 * 1024, kTmemTlutBase = 768 * 1024;

bool isPowerOfTwo(U32 v) { return v && !(v & (v - 1)); }
bool isPaletteFormat(U32 fmt) { return fmt == GX_TF_C4 || fmt == GX_TF_C8; }

void addUsage(U32 fmt, S64 delta) {
  g_textureMemoryUsage = (U32)((S64)g_textureMemoryUsage + delta);
  g_texFormatMemoryUsage[fmt & 15] = (U32)((S64)g_texFormatMemoryUsage[fmt & 15] + delta);
}

// Marks the environment, binding and coordinate-generation bytes of the active unit and every
// unit above it (a unit's first image changes what the later stages see).
void markUnitsFromActive() {
  for (U32 u = g_activeTextureARB; u < 8; ++u) {
    U8 bit = (U8)(1u << u);
    g_dirty.unit[WIIGL_UNIT_TEV] |= bit;
    g_dirty.unit[WIIGL_UNIT_TEXTURE] |= bit;
    g_dirty.unit[WIIGL_UNIT_TEXGEN] |= bit;
  }
}

// A texture's colour and alpha channels choose the stages of the units that draw it (replace,
// modulate and decal read the texel only where it has them): each unit it is bound to gets its
// environment rebuilt when they change.
void markChannelChange(const TWiiglTexture* t, U32 oldFlags) {
  if (!((oldFlags ^ t->flags) & (WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA))) return;
  for (U32 u = 0; u < 8; ++u)
    if (g_pActiveTexture[u] == t) g_dirty.unit[WIIGL_UNIT_TEV] |= (U8)(1u << u);
}

TWiiglTexture* newTexture() {
  auto* t = static_cast<TWiiglTexture*>(wiiglGpuAlloc(sizeof(TWiiglTexture)));
  memset(t, 0, sizeof *t);
  t->tag = WIIGL_TEXTURE_TAG;
  t->flags = WIIGL_TEX_HAS_COLOR;
  t->width = t->height = 8;
  t->gxFormat = GX_TF_RGB565;
  t->minFilter = kGxNearMipLin;
  t->magFilter = kGxMinLinear;
  t->wrapS = t->wrapT = kGxRepeat;
  t->next = g_pTextureList;
  if (g_pTextureList) g_pTextureList->prev = t;
  g_pTextureList = t;
  ++g_textureCount;
  return t;
}

TWiiglTexture* boundTexture() { return g_pActiveTexture[g_activeTextureARB & 7]; }

// The GX format and channel flags of an internal format; false for a refused one. For
// GL_COLOR_INDEX8_EXT the flags stay as they are.
bool chooseFormat(S32 internalFormat, U32* fmt, U32* flags) {
  const U32 C = WIIGL_TEX_HAS_COLOR, A = WIIGL_TEX_HAS_ALPHA;
  U32 f, fl;
  U32 v = (U32)internalFormat;
  if (v == 1 || v == GL_ALPHA || (v >= GL_ALPHA4 && v <= GL_ALPHA16)) f = GX_TF_I4, fl = A;
  else if (v == 2 || v == GL_LUMINANCE_ALPHA || (v >= GL_LUMINANCE4_ALPHA4 && v <= GL_LUMINANCE16_ALPHA16))
    f = GX_TF_IA4, fl = C | A;
  else if (v == 3 || v == GL_RGB || v == GL_R3_G3_B2 || (v >= GL_RGB4 && v <= GL_RGB16))
    f = GX_TF_RGB565, fl = C;
  else if (v == 4 || v == GL_RGBA || (v >= GL_RGBA2 && v <= GL_RGBA16)) f = GX_TF_RGBA8, fl = C | A;
  else if (v == GL_LUMINANCE || (v >= GL_LUMINANCE4 && v <= GL_LUMINANCE16)) f = GX_TF_I4, fl = C;
  else if (v >= GL_INTENSITY && v <= GL_INTENSITY16) f = GX_TF_I4, fl = C | A;
  else if (v >= 0x1920 && v <= 0x1927) {
    static const U8 kFmt[8] = {GX_TF_I4, GX_TF_IA4, GX_TF_I8, GX_TF_IA8,
                               GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_CMPR};
    f = kFmt[v - 0x1920];
    fl = (v == 0x1920 || v == 0x1922 || v == 0x1924) ? C : C | A;
  } else if (v == GL_COLOR_INDEX8_EXT) {
    *fmt = GX_TF_C8;
    return true;
  } else {
    return false;  // GL_RGB2_EXT among them
  }
  *fmt = f;
  *flags = (*flags & ~(C | A)) | fl;
  return true;
}

// Bytes per component of a component type, 0 for a refused type.
U32 componentBytes(U32 type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
    default: return 0;
  }
}

// One component (host order) brought to 8 bits.
U8 component8(const U8* p, U32 type) {
  switch (type) {
    case GL_BYTE: return (U8)((S32)(S8)p[0] + 128);
    case GL_UNSIGNED_BYTE: return p[0];
    case GL_SHORT: { S16 v; memcpy(&v, p, 2); return (U8)(((S32)v + 32768) >> 8); }
    case GL_UNSIGNED_SHORT: { U16 v; memcpy(&v, p, 2); return (U8)(v >> 8); }
    case GL_INT: { S32 v; memcpy(&v, p, 4); return (U8)(((S64)v + 2147483648LL) >> 24); }
    case GL_UNSIGNED_INT: { U32 v; memcpy(&v, p, 4); return (U8)(v >> 24); }
    default: { F32 v; memcpy(&v, p, 4); return (U8)(S32)(255.0f * v); }  // GL_FLOAT, unclamped
  }
}

U32 componentsOf(U32 format) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
  }
}

inline U8 five(U32 v) { return (U8)((v << 3) | (v >> 2)); }

// Brings n texels to r, g, b, a bytes; false for a refused format or type.
bool toRgba8(const U8* src, U32 n, U32 format, U32 type, U8* out) {
  if (type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_1_5_5_5_REV) {
    if (format != GL_RGBA && format != GL_BGRA_EXT) return false;
    bool rev = type == GL_UNSIGNED_SHORT_1_5_5_5_REV, bgra = format == GL_BGRA_EXT;
    for (U32 i = 0; i < n; ++i, out += 4) {
      U16 v;
      memcpy(&v, src + i * 2, 2);
      U32 hi, mid, lo, a;
      if (rev) hi = v >> 10 & 31, mid = v >> 5 & 31, lo = v & 31, a = v >> 15;
      else hi = v >> 11, mid = v >> 6 & 31, lo = v >> 1 & 31, a = v & 1;
      // 5_5_5_1 names its fields from the top (red first with GL_RGBA); _REV from the bottom.
      bool redHigh = rev ? bgra : !bgra;
      out[0] = five(redHigh ? hi : lo);
      out[1] = five(mid);
      out[2] = five(redHigh ? lo : hi);
      out[3] = a ? 255 : 0;
    }
    return true;
  }
  U32 cb = componentBytes(type), nc = componentsOf(format);
  if (!cb || !nc) return false;
  for (U32 i = 0; i < n; ++i, out += 4) {
    const U8* p = src + (size_t)i * nc * cb;
    U8 c0 = component8(p, type);
    switch (format) {
      case GL_COLOR_INDEX: out[0] = c0, out[1] = out[2] = out[3] = 0; break;
      case GL_RED: out[0] = c0, out[1] = out[2] = out[3] = 0; break;
      case GL_GREEN: out[1] = c0, out[0] = out[2] = out[3] = 0; break;
      case GL_BLUE: out[2] = c0, out[0] = out[1] = out[3] = 0; break;
      case GL_ALPHA: out[0] = out[1] = out[2] = 0, out[3] = c0; break;
      case GL_LUMINANCE: out[0] = out[1] = out[2] = c0, out[3] = 255; break;
      case GL_LUMINANCE_ALPHA: out[0] = out[1] = out[2] = c0, out[3] = component8(p + cb, type); break;
      case GL_RGB:
        out[0] = c0, out[1] = component8(p + cb, type), out[2] = component8(p + 2 * cb, type);
        out[3] = 255;
        break;
      default:
        out[0] = c0, out[1] = component8(p + cb, type), out[2] = component8(p + 2 * cb, type);
        out[3] = component8(p + 3 * cb, type);
        break;
    }
  }
  return true;
}

// Grows the texture's buffer to `bytes`, keeping what it holds.
void ensureBuffer(TWiiglTexture* t, U32 bytes) {
  if (bytes <= t->dataSize) return;
  U8* p = static_cast<U8*>(wiiglGpuAlloc(bytes));
  if (!p) OSPanic("wiiGL3", __LINE__, "wiiglTexImage2D: texture allocation failed\n");
  if (t->data) {
    memcpy(p, t->data, t->dataSize);
    DCFlushRange(t->data, t->dataSize);
    wiiglGpuFree(t->data);
  }
  addUsage(t->gxFormat, (S64)bytes - t->dataSize);
  t->data = p;
  t->dataSize = bytes;
}

// Palette entries loaded for a map: the smallest of 16 .. 256 that holds the entries the format
// can index.
U32 tlutLoadEntries(U32 count, U32 fmt) {
  U32 want = count < (fmt == GX_TF_C4 ? 16u : 256u) ? count : (fmt == GX_TF_C4 ? 16u : 256u);
  U32 n = 16;
  while (n < want) n <<= 1;
  return n;
}

}  // namespace

TWiiglTexture* wiiglTextureOf(GLuint name) {
  if (!name) return nullptr;
  auto* t = static_cast<TWiiglTexture*>(OSPhysicalToCached(name));
  // The whole record must lie in the arena before its tag is read.
  if (!t || OSCachedToPhysical(reinterpret_cast<U8*>(t) + sizeof *t - 1) == 0xFFFFFFFFu ||
      (uintptr_t)t % alignof(TWiiglTexture))
    return nullptr;
  return t->tag == WIIGL_TEXTURE_TAG ? t : nullptr;
}

void wiiglGenTextures(GLsizei n, GLuint* names) {
  if (!names) return;
  for (GLsizei i = 0; i < n; ++i) names[i] = wiiglTextureName(newTexture());
}

void wiiglDeleteTextures(GLsizei n, const GLuint* names) {
  if (!names) return;
  for (GLsizei i = 0; i < n; ++i) {
    TWiiglTexture* t = wiiglTextureOf(names[i]);
    if (!t || t == g_pZeroTexture) continue;
    bool wasBound = false;
    for (TWiiglTexture*& b : g_pActiveTexture)
      if (b == t) b = g_pZeroTexture, wasBound = true;
    if (wasBound) {
      g_dirty.unit[WIIGL_UNIT_TEV] = 0xFF;
      g_dirty.unit[WIIGL_UNIT_TEXTURE] = 0xFF;
      g_dirty.unit[WIIGL_UNIT_TEXGEN] = 0xFF;
    }
    t->tag = 0;
    t->flags |= WIIGL_TEX_DELETED;
    g_texturesDeleted = true;
    --g_textureCount;
  }
}

// Frees the deleted records; with `aged`, only those a previous frame end already saw (the
// frame queued for the GPU may still read the others), and marks the rest as seen.
static void purgeTextures(bool aged) {
  if (!g_texturesDeleted) return;
  bool left = false;
  for (TWiiglTexture* t = g_pTextureList; t;) {
    TWiiglTexture* next = t->next;
    if (t->flags & WIIGL_TEX_DELETED) {
      if (aged && !(t->flags & WIIGL_TEX_DELETE_SEEN)) {
        t->flags |= WIIGL_TEX_DELETE_SEEN;
        left = true;
        t = next;
        continue;
      }
      if (t->prev) t->prev->next = t->next;
      else g_pTextureList = t->next;
      if (t->next) t->next->prev = t->prev;
      if (t->data) wiiglGpuFree(t->data);
      if (t->tlutData) wiiglGpuFree(t->tlutData);
      addUsage(t->gxFormat, -(S64)t->dataSize);
      wiiglGpuFree(t);
    }
    t = next;
  }
  g_texturesDeleted = left;
}

void wiiglPurgeTextures() { purgeTextures(false); }

void wiiglPurgeTexturesOfLastFrame() { purgeTextures(true); }

void wiiglBindTexture(GLenum, GLuint name) {
  U32 u = g_activeTextureARB & 7;
  U8 bit = (U8)(1u << u);
  TWiiglTexture* t = name ? wiiglTextureOf(name) : g_pZeroTexture;
  // A value that is not a live texture binds the default (there is nothing else to sample).
  // Before the device starts there is no default yet: the unit is left empty (null), as the
  // samplers expect of an unbound unit.
  if (!t) t = g_pZeroTexture;
  TWiiglTexture* old = g_pActiveTexture[u];
  if (old != t) {
    g_dirty.unit[WIIGL_UNIT_TEXTURE] |= bit;
    const U32 ca = WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA;
    if (!old || !t || (old->flags & ca) != (t->flags & ca)) g_dirty.unit[WIIGL_UNIT_TEV] |= bit;
    g_pActiveTexture[u] = t;
  }
  g_touch.unit[WIIGL_UNIT_TEV] |= bit;
  g_touch.unit[WIIGL_UNIT_TEXTURE] |= bit;
}

void wiiglTexImage2D(GLenum, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                     GLint, GLenum format, GLenum type, const void* pixels) {
  TWiiglTexture* t = boundTexture();
  // Sides of 1-7 texels are uploaded too: the tiles pad them.
  if (!t || width < 1 || height < 1 || level < 0 || (U32)level >= WIIGL_TEXTURE_MAX_LEVELS ||
      !pixels)
    return;
  if ((U32)width > kMaxSide || (U32)height > kMaxSide) {
    OSReport("wiiglTexImage2D: texture too large\n");
    return;
  }
  U32 w = (U32)width, h = (U32)height, lv = (U32)level;
  if (lv > 0 && (w != texelLevelSide(t->width, lv) || h != texelLevelSide(t->height, lv))) return;
  // Level 0 at another size than the texture's image would be converted at the wrong size.
  if (lv == 0 && t->data && (w != t->width || h != t->height)) return;
  U32 fmt, oldFlags = t->flags, flags = t->flags;
  bool fresh = !t->data;
  // The channels change only with an upload that is taken.
  if (!chooseFormat(internalFormat, &fmt, &flags)) return;
  if (lv == 0 && fresh) t->gxFormat = fmt;
  else if (lv > 0 && fmt != t->gxFormat) return;

  size_t n = (size_t)w * h;
  const U8* rgba = static_cast<const U8*>(pixels);
  U8* conv = nullptr;
  if (!(format == GL_RGBA && type == GL_UNSIGNED_BYTE)) {
    conv = static_cast<U8*>(_wiiAllocEx(n * 4, 0, __FILE__, __LINE__));
    if (!conv) {
      OSReport("WIIGLWARNING - wiiglTexImage2D: failed to allocate conversion buffer\n");
      return;
    }
    if (!toRgba8(rgba, (U32)n, format, type, conv)) {
      _wiiFree(conv, __FILE__, __LINE__);
      return;
    }
    rgba = conv;
  }
  t->flags = flags;
  if (format == GL_COLOR_INDEX) {
    U32 maxIndex = 0;
    for (size_t i = 0; i < n; ++i) maxIndex = rgba[i * 4] > maxIndex ? rgba[i * 4] : maxIndex;
    U32 indexFmt = maxIndex < 16 ? GX_TF_C4 : GX_TF_C8;
    if (lv == 0 && fresh) {
      t->gxFormat = indexFmt;
    } else if (indexFmt == GX_TF_C8 && t->gxFormat == GX_TF_C4) {
      // A later level cannot widen the chain's format: the earlier levels are C4 tiles.
      if (conv) _wiiFree(conv, __FILE__, __LINE__);
      return;
    }
  } else if (lv == 0) {
    bool translucent = false;
    for (size_t i = 0; i < n && !translucent; ++i) translucent = rgba[i * 4 + 3] % 255 != 0;
    t->flags = translucent ? t->flags | WIIGL_TEX_TRANSLUCENT : t->flags & ~WIIGL_TEX_TRANSLUCENT;
  }
  if (!t->data) {
    t->width = w;
    t->height = h;
    t->flags = isPowerOfTwo(w) && isPowerOfTwo(h) ? t->flags | WIIGL_TEX_POWER_OF_TWO
                                                  : t->flags & ~WIIGL_TEX_POWER_OF_TWO;
  }
  if (lv > t->maxLevel) {
    t->maxLevel = lv;
    g_dirty.unit[WIIGL_UNIT_TEXTURE] |= (U8)(1u << (g_activeTextureARB & 7));
  }
  ensureBuffer(t, wiiglCalculateTextureSize(t));
  swizzleTexture(t, rgba, lv);
  if (conv) _wiiFree(conv, __FILE__, __LINE__);
  if (!(t->flags & WIIGL_TEX_HAS_IMAGE)) {
    t->flags = isPaletteFormat(t->gxFormat) ? t->flags | WIIGL_TEX_PALETTED
                                            : t->flags & ~WIIGL_TEX_PALETTED;
    t->flags |= WIIGL_TEX_HAS_IMAGE;
    markUnitsFromActive();
  }
  markChannelChange(t, oldFlags);
  t->levelMask |= 1u << lv;
  GXInvalidateTexAll();
}

void wiiglTexImageWii2D(GLenum code, GLsizei width, GLsizei height, GLuint maxLevel,
                        const void* data) {
  TWiiglTexture* t = boundTexture();
  if (!t) return;
  if (width > (GLsizei)kMaxSide || height > (GLsizei)kMaxSide) {
    OSReport("wiiglGXTexImageKESTRO: texture too large\n");
    return;
  }
  if (code < 0x1920 || code > 0x1929 || width < 1 || height < 1 || !data ||
      maxLevel >= WIIGL_TEXTURE_MAX_LEVELS)
    return;
  static const U8 kFmt[10] = {GX_TF_I4,     GX_TF_IA4,    GX_TF_I8,    GX_TF_IA8, GX_TF_RGB565,
                              GX_TF_RGB5A3, GX_TF_RGBA8,  GX_TF_CMPR,  GX_TF_C4,  GX_TF_C8};
  U32 i = code - 0x1920, oldFlags = t->flags;
  const U32 C = WIIGL_TEX_HAS_COLOR, A = WIIGL_TEX_HAS_ALPHA;
  if (i == 0 || i == 2 || i == 4) t->flags = (t->flags | C) & ~A;
  else if (i < 8) t->flags |= C | A;
  else t->flags |= C;
  // A texture that already had an image gives its buffer back first.
  if (t->data) {
    wiiglGpuFree(t->data);
    addUsage(t->gxFormat, -(S64)t->dataSize);
    t->data = nullptr;
    t->dataSize = 0;
  }
  t->gxFormat = kFmt[i];
  t->maxLevel = maxLevel;
  t->width = (U32)width;
  t->height = (U32)height;
  t->flags = isPowerOfTwo(t->width) && isPowerOfTwo(t->height) ? t->flags | WIIGL_TEX_POWER_OF_TWO
                                                               : t->flags & ~WIIGL_TEX_POWER_OF_TWO;
  U32 size = wiiglCalculateTextureSize(t);
  ensureBuffer(t, size);
  memcpy(t->data, data, size);
  DCFlushRange(t->data, size);
  t->flags |= WIIGL_TEX_HAS_IMAGE;
  t->levelMask = (2u << maxLevel) - 1;
  markUnitsFromActive();
  markChannelChange(t, oldFlags);
  GXInvalidateTexAll();
}

void wiiglCopyTexSubImage2D(GLenum, GLint level, GLint, GLint, GLint x, GLint y, GLsizei width,
                            GLsizei height) {
  TWiiglTexture* t = boundTexture();
  if (!t || !t->data || level < 0 || (U32)level > t->maxLevel || width <= 0 || height <= 0 ||
      x < 0 || y < 0)
    return;
  U32 w = ((U32)width + 1) & ~1u, h = ((U32)height + 1) & ~1u;
  U32 frameHeight = g_videoMode.height;
  if ((U32)y + h > frameHeight || (U32)x + w > 1024) return;
  // The copy writes whole tiles of a w x h image from the level's start: it must fit the
  // level's place in the buffer.
  U64 offset = wiiglGetOffsetToMip(t, (U32)level);
  if (offset + texelLevelSize(t->gxFormat, w, h) > t->dataSize) return;
  GXSetTexCopySrc((u16)x, (u16)(frameHeight - ((U32)y + h)), (u16)w, (u16)h);
  GXSetTexCopyDst((u16)w, (u16)h, (GXTexFmt)t->gxFormat, GX_FALSE);
  GXCopyTex(t->data + offset, GX_FALSE);
  GXInvalidateTexAll();
  GXPixModeSync();
  // After a copy: the pending state goes out and blend and depth are sent again, as at the
  // frame end.
  GXFlush();
  g_needGXFlush = false;
  wiiglUpdateBlend();
  wiiglUpdateDepthTest();
}

// One texel of level 0 into its place among the texture's 4 x 4 tiles: 16-bit formats
// big-endian, RGBA8 as its alpha-red and green-blue planes of 32 bytes each.
static void putLevel0Texel(TWiiglTexture* t, U32 x, U32 y, const U8* rgb, U32 a) {
  const U32 tilesAcross = (t->width + 3) / 4;
  const U32 tile = (y / 4) * tilesAcross + x / 4, within = ((y % 4) * 4 + x % 4) * 2;
  if (t->gxFormat == GX_TF_RGBA8) {
    U8* p = t->data + tile * 64 + within;
    p[0] = (U8)a;
    p[1] = rgb[0];
    p[32] = rgb[1];
    p[33] = rgb[2];
    return;
  }
  const U32 v = t->gxFormat == GX_TF_RGB565 ? texelRGB565(rgb[0], rgb[1], rgb[2])
                                            : texelRGB5A3(rgb[0], rgb[1], rgb[2], a);
  U8* p = t->data + tile * 32 + within;
  p[0] = (U8)(v >> 8);
  p[1] = (U8)v;
}

void wiiglTexSubImage2D(GLenum, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
                        GLsizei height, GLenum format, GLenum type, const void* pixels) {
  TWiiglTexture* t = boundTexture();
  if (!t || !t->data || !pixels || width <= 0 || height <= 0) return;
  const bool formatOk = t->gxFormat == GX_TF_RGB565 || t->gxFormat == GX_TF_RGB5A3 ||
                        t->gxFormat == GX_TF_RGBA8;
  if (level != 0 || type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA) ||
      !formatOk || xOffset < 0 || yOffset < 0 || (U32)xOffset > t->width ||
      (U32)width > t->width - (U32)xOffset || (U32)yOffset > t->height ||
      (U32)height > t->height - (U32)yOffset ||
      texelLevelSize(t->gxFormat, t->width, t->height) > t->dataSize) {
    OSReport("wiiglStub (%s : %d)\n", __FILE__, __LINE__);
    return;
  }
  const U32 bpp = format == GL_RGBA ? 4 : 3;
  const U8* src = static_cast<const U8*>(pixels);
  for (U32 row = 0; row < (U32)height; ++row)
    for (U32 col = 0; col < (U32)width; ++col, src += bpp)
      putLevel0Texel(t, (U32)xOffset + col, (U32)yOffset + row, src, bpp == 4 ? src[3] : 255);
  DCFlushRange(t->data, texelLevelSize(t->gxFormat, t->width, t->height));
  GXInvalidateTexAll();
}

void wiiglColorTableEXT(GLenum, GLenum, GLsizei count, GLenum format, GLenum,
                        const GLubyte* table) {
  TWiiglTexture* t = boundTexture();
  if (!t || !table || count <= 0) return;
  U32 stride, oldFlags = t->flags;
  if (format == GL_RGBA) {
    t->tlutFormat = GX_TL_RGB5A3;
    t->flags |= WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA;
    stride = 4;
  } else if (format == GL_RGB) {
    t->tlutFormat = GX_TL_RGB565;
    t->flags = (t->flags | WIIGL_TEX_HAS_COLOR) & ~WIIGL_TEX_HAS_ALPHA;
    stride = 3;
  } else {
    return;
  }
  if (t->tlutData) wiiglGpuFree(t->tlutData);
  t->flags &= ~WIIGL_TEX_TRANSLUCENT;
  // Room for the whole load the sender makes (at least 16 entries), the rest zero.
  U32 n = (U32)count, room = n > tlutLoadEntries(n, GX_TF_C8) ? n : tlutLoadEntries(n, GX_TF_C8);
  t->tlutData = static_cast<U8*>(wiiglGpuAlloc(room * 2));
  memset(t->tlutData, 0, room * 2);
  for (U32 i = 0; i < n; ++i) {
    const U8* e = table + (size_t)i * stride;
    U32 v;
    if (stride == 4) {
      v = texelRGB5A3(e[0], e[1], e[2], e[3]);
      if (e[3] != 0 && e[3] != 255) t->flags |= WIIGL_TEX_TRANSLUCENT;
    } else {
      v = texelRGB565(e[0], e[1], e[2]);
    }
    t->tlutData[i * 2] = (U8)(v >> 8);
    t->tlutData[i * 2 + 1] = (U8)v;
  }
  DCFlushRange(t->tlutData, room * 2);
  t->tlutCount = n;
  markChannelChange(t, oldFlags);
}

void wiiglTexParameterf(GLenum, GLenum pname, GLfloat value) {
  TWiiglTexture* t = boundTexture();
  if (!t) return;
  U32 v = (U32)(S32)value;
  bool pal = (t->flags & WIIGL_TEX_PALETTED) != 0, pot = (t->flags & WIIGL_TEX_POWER_OF_TWO) != 0;
  U32* field;
  U32 stored;
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
      field = &t->minFilter;
      switch (v) {
        case GL_NEAREST: stored = kGxMinNear; break;
        case GL_LINEAR: stored = kGxMinLinear; break;
        case GL_NEAREST_MIPMAP_NEAREST: stored = kGxNearMipNear; break;
        case GL_NEAREST_MIPMAP_LINEAR:
          stored = !pot ? kGxMinNear : pal ? kGxNearMipNear : kGxNearMipLin;
          break;
        case GL_LINEAR_MIPMAP_NEAREST: stored = pot ? kGxLinMipNear : kGxMinLinear; break;
        case GL_LINEAR_MIPMAP_LINEAR: stored = pal ? kGxLinMipNear : kGxLinMipLin; break;
        default: return;
      }
      break;
    case GL_TEXTURE_MAG_FILTER:
      field = &t->magFilter;
      if (v == GL_NEAREST) stored = kGxMinNear;
      else if (v == GL_LINEAR) stored = kGxMinLinear;
      else return;
      break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      field = pname == GL_TEXTURE_WRAP_S ? &t->wrapS : &t->wrapT;
      if (v == GL_CLAMP) stored = kGxClamp;
      else if (v == GL_REPEAT) stored = pot ? kGxRepeat : kGxClamp;
      else return;
      break;
    default: return;
  }
  U8 bit = (U8)(1u << (g_activeTextureARB & 7));
  if (*field != stored) g_dirty.unit[WIIGL_UNIT_TEXTURE] |= bit;
  *field = stored;
  g_touch.unit[WIIGL_UNIT_TEXTURE] |= bit;
}

void wiiglTexParameteri(GLenum target, GLenum pname, GLint value) {
  wiiglTexParameterf(target, pname, (GLfloat)value);
}

void wiiglTexParameterfv(GLenum target, GLenum pname, const GLfloat* values) {
  if (pname == GL_TEXTURE_BORDER_COLOR || !values) return;
  wiiglTexParameterf(target, pname, values[0]);
}

void wiiglGetTexParameteriv(GLenum, GLenum pname, GLint* out) {
  TWiiglTexture* t = boundTexture();
  if (pname != 0x1010 || !out || !t) return;
  *out = (t->flags & WIIGL_TEX_TRANSLUCENT) ? 1 : 0;
}

GLuint wiiglGetTexGXFmtKESTRO(GLenum target) {
  TWiiglTexture* t = boundTexture();
  return target == GL_TEXTURE_2D && t ? t->gxFormat : 0;
}

void* wiiglGetTexDataKESTRO(GLenum target) {
  TWiiglTexture* t = boundTexture();
  return target == GL_TEXTURE_2D && t ? t->data : nullptr;
}

void wiiglActiveTextureARB(GLenum unit) {
  U32 n = unit - GL_TEXTURE0_ARB;
  if (n > 7) return;
  g_activeTextureARB = n;
  wiiglTexutreMatrixUpdate();
}

void wiiglClientActiveTextureARB(GLenum unit) {
  U32 n = unit - GL_TEXTURE0_ARB;
  if (n <= 7) g_clientTextureARB = n;
}

void wiiglActiveColorKESTRO(GLenum channel) {
  U32 n = channel - GL_COLOR_CHANNEL0_KESTRO;
  if (n <= 1) g_activeColor = n;
}

// ---- Sending ----

void wiiglTextureLoad(U32 map, const TWiiglTexture* t) {
  GXTexMapID m = (GXTexMapID)map;
  GDSetTexLookupMode(m, (GXTexWrapMode)t->wrapS, (GXTexWrapMode)t->wrapT, (GXTexFilter)t->minFilter,
                     (GXTexFilter)t->magFilter, 0.0f, (f32)t->maxLevel, 0.0f, GX_FALSE, GX_TRUE,
                     GX_ANISO_1);
  GDSetTexImgAttr(m, (u16)t->width, (u16)t->height, (GXTexFmt)t->gxFormat);
  GDSetTexImgPtr(m, (t->flags & WIIGL_TEX_HAS_IMAGE) ? t->data : g_emptyTexture);
  U32 even = map * kTmemMapStride;
  if (t->flags & WIIGL_TEX_PALETTED) {
    U32 tlut = kTmemTlutBase + map * kTmemHalf;
    if (t->tlutData) {
      U32 entries = tlutLoadEntries(t->tlutCount, t->gxFormat);
      GDLoadTlut(t->tlutData, tlut, (GXTlutSize)(entries / 16));
    }
    GDSetTexTlut(m, tlut, (GXTlutFmt)t->tlutFormat);
    if (t->maxLevel > 0) {
      GDSetTexCached(m, even, GX_TEXCACHE_32K, even + kTmemHalf, GX_TEXCACHE_32K);
      return;
    }
  } else if (t->maxLevel > 0 || t->gxFormat == GX_TF_RGBA8) {
    GDSetTexCached(m, even, GX_TEXCACHE_32K, kTmemOddBase + map * kTmemHalf, GX_TEXCACHE_32K);
    return;
  }
  GDSetTexCached(m, even, GX_TEXCACHE_32K, 0, GX_TEXCACHE_NONE);
}

void wiiglUpdateTextures() {
  U32 map = 0, coord = 0;
  for (U32 u = 0; u < g_state.textureUnitCount && u < 8; ++u) {
    if (!(g_state.texture2DMask & (1u << u))) continue;
    // A unit reading a later unit's set gets a coordinate of its own, as the generation sender
    // and the stage orders count it; one reading an earlier unit's shares that coordinate.
    bool ownCoords = g_state.texCoordSource[u] >= u;
    const TWiiglTexture* t = g_pActiveTexture[u] ? g_pActiveTexture[u] : g_pZeroTexture;
    if ((g_dirty.unit[WIIGL_UNIT_TEXTURE] >> u & 1) && t) {
      if (ownCoords)
        GDSetTexCoordScale2((GXTexCoordID)coord, (u16)t->width, t->wrapS == kGxRepeat, GX_FALSE,
                            (u16)t->height, t->wrapT == kGxRepeat, GX_FALSE);
      wiiglTextureLoad(map, t);
    }
    ++map;
    coord += ownCoords;
  }
  g_dirty.unit[WIIGL_UNIT_TEXTURE] &= (U8) ~((1u << g_state.textureUnitCount) - 1);
}

bool wiiglUnitHasTexture(U32 unit) {
  if (unit > 7 || !((g_state.texture2DMask >> unit) & 1)) return false;
  const TWiiglTexture* t = g_pActiveTexture[unit];
  return t && (t->flags & WIIGL_TEX_HAS_IMAGE);
}

void wiiglInitTextures() {
  memset(g_texFormatMemoryUsage, 0, sizeof g_texFormatMemoryUsage);
  wiiglInitTev();
  if (!g_emptyTexture) g_emptyTexture = static_cast<U8*>(wiiglGpuAlloc(128));
  memset(g_emptyTexture, 0xFF, 128);
  DCFlushRange(g_emptyTexture, 128);
  if (!g_pZeroTexture) g_pZeroTexture = newTexture();
  for (TWiiglTexture*& b : g_pActiveTexture) b = g_pZeroTexture;
  U32 saved = g_activeTextureARB;
  g_activeTextureARB = 0;
  U8 white[8 * 8 * 4];
  memset(white, 0xFF, sizeof white);
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  g_activeTextureARB = saved;
}
