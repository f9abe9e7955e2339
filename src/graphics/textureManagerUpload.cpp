// The texture manager's device upload: formats chosen by the bitmap's format and the
// preferences, levels, filters, wrap and the low-detail texture (createGLName), and refresh.
#include <string.h>

#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/textureManager_local.h"
#include "graphics/wiigl.h"
#include "platform/consoleLink.h"
#include "sdk/gx/gx.h"

using namespace texmgr;

namespace {

// Turns a bitmap into one or two device textures and keeps their names in the texture object.
// Pixel bitmaps go through formatsOf and then sendLevels; console texture files are already in GX
// tiles and go whole through sendConsoleTexture. The sending helpers and setWrap act on whichever
// texture is bound, so callers bind first and repeat the steps for the low-detail texture.
// createGLName also sets filters and wrap, while refresh sends images only and adds or drops the
// low-detail texture. Both need deviceWork() to be true.
enum : GLenum {
  kGL_RGB5 = 0x8050,
  kGL_RGB8 = 0x8051,
  kGL_RGBA4 = 0x8056,
  kGL_RGB5_A1 = 0x8057,
  kGL_RGBA8 = 0x8058,
  kGL_COMPRESSED_RGB = 0x84ED,
  kGL_COMPRESSED_RGBA = 0x84EE,
  kGL_CLAMP_TO_EDGE = 0x812F,
  kGL_TEXTURE_MAX_ANISOTROPY = 0x84FE,
  kGL_COLOR_TABLE = 0x80D0,
};

struct UploadFormats {
  GLenum source;    // pixel layout of the bitmap's levels
  GLenum type;      // component type
  GLint internal;   // device internal format
};

// Source, type and internal format of a pixel bitmap (not WiiTexture). RGB5551 pixels are
// host-order U16 values with red in bits 15-11 and alpha in bit 0, the layout the device reads as
// GL_RGBA with GL_UNSIGNED_SHORT_5_5_5_1.
UploadFormats formatsOf(const GBitmap* bitmap, U32 formatOverride) {
  // These starting values also serve formats the switch does not name: they are sent as RGB bytes.
  UploadFormats f = {GL_RGB, GL_UNSIGNED_BYTE, 0};
  switch (bitmap->getFormat()) {
    case GBitmap::Palettized: f.source = GL_COLOR_INDEX; break;
    case GBitmap::Intensity: f.source = GL_INTENSITY; break;
    case GBitmap::RGB: f.source = GL_RGB; break;
    case GBitmap::RGBA: f.source = GL_RGBA; break;
    case GBitmap::Alpha: f.source = GL_ALPHA; break;
    case GBitmap::Luminance: f.source = GL_LUMINANCE; break;
    case GBitmap::RGB565:
      f.source = GL_BGRA_EXT;
      f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      break;
    case GBitmap::RGB5551:
      f.source = GL_RGBA;
      f.type = GL_UNSIGNED_SHORT_5_5_5_1;
      break;
    default: break;
  }
  if (f.type == GL_UNSIGNED_BYTE) {
    // For byte components the source enum doubles as a provisional internal format. Alpha,
    // luminance and intensity keep it; RGB and RGBA are refined below.
    f.internal = f.source == GL_COLOR_INDEX ? GLint(GL_COLOR_INDEX8_EXT) : GLint(f.source);
    if (bitmap->getNumMipLevels() > 1 && bitmap->getFormat() != GBitmap::Palettized &&
        gAllowCompression && kDeviceCaps.compression &&
        !Con::getBoolVariable("$pref::OpenGL::disableARBTextureCompression")) {
      // A compressed value no longer equals GL_RGB or GL_RGBA, so the sizing step further down
      // leaves it alone.
      if (f.internal == GLint(GL_RGB))
        f.internal = kGL_COMPRESSED_RGB;
      else if (f.internal == GLint(GL_RGBA))
        f.internal = kGL_COMPRESSED_RGBA;
    }
  } else {
    // Packed 16-bit texels skip both compression and the 16-bit preference.
    f.internal = kGL_RGB5_A1;
  }
  if (f.internal == GLint(GL_RGB))
    f.internal = gForce16BitTexture ? kGL_RGB5 : kGL_RGB8;
  else if (f.internal == GLint(GL_RGBA))
    f.internal = gForce16BitTexture ? kGL_RGBA4 : kGL_RGBA8;
  // Applied last, so a non-zero override beats the bitmap's format and every preference; 0 means
  // no override.
  if (formatOverride)
    f.internal = GLint(formatOverride);
  return f;
}

// The bound texture's palette: 256 entries as RGB (palette type 0) or RGBA.
void sendPalette(const GBitmap* bitmap) {
  // The palette goes to the bound texture, which is why sendLevels sends it again for the
  // low-detail texture. A bitmap without one sends nothing.
  const GPalette* palette = bitmap->getPalette();
  if (!palette)
    return;
  const ColorI* colours = palette->getColors();
  // Type 0 drops alpha and packs 3 bytes an entry, 768 for 256 colours; other types pack 4, or
  // 1,024 bytes.
  if (palette->paletteType == 0) {
    GLubyte table[3 * GPalette::NumColors];
    for (U32 i = 0; i < GPalette::NumColors; i++) {
      table[3 * i + 0] = colours[i].red;
      table[3 * i + 1] = colours[i].green;
      table[3 * i + 2] = colours[i].blue;
    }
    wiiglColorTableEXT(kGL_COLOR_TABLE, GL_RGB, GPalette::NumColors, GL_RGB, GL_UNSIGNED_BYTE,
                       table);
  } else {
    GLubyte table[4 * GPalette::NumColors];
    for (U32 i = 0; i < GPalette::NumColors; i++) {
      table[4 * i + 0] = colours[i].red;
      table[4 * i + 1] = colours[i].green;
      table[4 * i + 2] = colours[i].blue;
      table[4 * i + 3] = colours[i].alpha;
    }
    wiiglColorTableEXT(kGL_COLOR_TABLE, GL_RGBA, GPalette::NumColors, GL_RGBA, GL_UNSIGNED_BYTE,
                       table);
  }
}

// Levels first..last of the bitmap into the bound texture as levels 0, 1 ...
void sendLevels(const GBitmap* bitmap, const UploadFormats& f, U32 first, U32 last) {
  if (bitmap->getFormat() == GBitmap::Palettized)
    sendPalette(bitmap);
  // Device levels count from 0 whatever the first bitmap level: first 4 and last 6 become levels
  // 0, 1 and 2. The second bound stops a range that runs past the bitmap, and a level count of 0
  // sends nothing.
  for (U32 i = first; i <= last && i < bitmap->getNumMipLevels(); i++)
    wiiglTexImage2D(GL_TEXTURE_2D, GLint(i - first), f.internal, GLsizei(bitmap->getWidth(i)),
                    GLsizei(bitmap->getHeight(i)), 0, f.source, f.type, bitmap->getBits(i));
}

// A console texture file's first image into the bound texture. The device takes the highest
// level (the header's max LOD), not the count. False for a GX format the device cannot take.
bool sendConsoleTexture(const GBitmap* bitmap) {
  GBitmap::TPLTexture tex;
  if (!bitmap->getTPLTexture(0, &tex))
    return false;
  GLenum code;
  // Maps the GX format to the device's own code for ready-made tiles; a format without a case
  // uploads nothing.
  switch (tex.format) {
    case GX_TF_CMPR: code = 0x1927; break;
    case GX_TF_RGB5A3: code = 0x1925; break;
    case GX_TF_RGB565: code = 0x1924; break;
    case GX_TF_C4: code = 0x1928; break;
    case GX_TF_C8: code = 0x1929; break;
    case GX_TF_RGBA8: code = 0x1926; break;
    default: return false;
  }
  // A count of 5 levels is passed as maximum level 4. A count of 0 is passed as 0 rather than
  // wrapping below zero, and a zero side is raised to 1.
  wiiglTexImageWii2D(code, GLsizei(tex.width ? tex.width : 1), GLsizei(tex.height ? tex.height : 1),
                     tex.levels ? tex.levels - 1 : 0, tex.image);
  return true;
}

// The preference scales the device's maximum and 1 is added, so 0 gives 1.0, and 0.5 with a
// maximum of 8 would give 5.0.
void setAnisotropy() {
  if (kDeviceCaps.anisotropy)
    wiiglTexParameterf(GL_TEXTURE_2D, kGL_TEXTURE_MAX_ANISOTROPY,
                       gTextureAnisotropy * kDeviceCaps.maxAnisotropy + 1.0f);
}

// At least one level must remain four steps below firstLevel: with firstLevel 1 the bitmap needs 6
// levels, and level 5 is then the one sent.
bool hasLowDetail(TextureHandleType kind, const GBitmap* bitmap, U32 firstLevel) {
  return (kind == 4 || kind == 7) && bitmap->getFormat() != GBitmap::WiiTexture &&
         bitmap->getNumMipLevels() > firstLevel + 4;
}

}  // namespace

void texmgr::setWrap(bool clamp) {
  const GLint wrap = clamp ? (kDeviceCaps.edgeClamp ? GLint(kGL_CLAMP_TO_EDGE) : GLint(GL_CLAMP))
                           : GLint(GL_REPEAT);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Returns false with the object untouched when a guard fails; otherwise the result only says
// whether a name was obtained, not whether an image was sent.
bool TextureManager::createGLName(GBitmap* bitmap, bool clamp, U32 firstLevel,
                                  TextureHandleType kind, TextureObject* object) {
  if (!deviceWork() || !bitmap || !object)
    return false;
  // Overwrites any name already in the object without deleting it, so the caller must release an
  // old texture first.
  wiiglGenTextures(1, &object->glName);
  wiiglBindTexture(GL_TEXTURE_2D, object->glName);
  const U32 levels = bitmap->getNumMipLevels() ? bitmap->getNumMipLevels() : 1;
  const bool console = bitmap->getFormat() == GBitmap::WiiTexture;
  if (console) {
    if (!sendConsoleTexture(bitmap))
      return object->glName != 0;  // the texture stays without an image
  } else {
    const UploadFormats f = formatsOf(bitmap, object->formatOverride);
    // Kinds up to 2 get a single level. With 7 levels and firstLevel 2, kind 1 sends level 2
    // alone, while kind 4 sends levels 2 to 6 as 0 to 4.
    sendLevels(bitmap, f, firstLevel, kind <= 2 ? firstLevel : levels - 1);
  }

  const bool mipmapped = levels > 1 && kind > 2;
  if (object->filterNearest) {
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  } else {
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint minFilter = GL_LINEAR;
    // Kinds 8 and 9 blend between levels even with the trilinear preference off.
    if (mipmapped)
      minFilter = (gTextureTrilinear || kind == 8 || kind == 9) ? GL_LINEAR_MIPMAP_LINEAR
                                                                : GL_LINEAR_MIPMAP_NEAREST;
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    if (mipmapped)
      setAnisotropy();
  }
  setWrap(clamp);

  // Filters and wrap belong to each texture, so they are set again after the second bind. Starting
  // four levels down divides each side by 16, so 256 texels become 16. This texture uses mipmap
  // filters whatever filterNearest says.
  if (hasLowDetail(kind, bitmap, firstLevel)) {
    wiiglGenTextures(1, &object->lowDetailGLName);
    wiiglBindTexture(GL_TEXTURE_2D, object->lowDetailGLName);
    sendLevels(bitmap, formatsOf(bitmap, object->formatOverride), firstLevel + 4, levels - 1);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                       gTextureTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    setAnisotropy();
    setWrap(clamp);
  }
  return object->glName != 0;
}

void TextureManager::refresh(TextureObject* object) {
  if (object && object->bitmap)
    refresh(object, object->bitmap);
}

// Sends no filter or wrap settings. A texture that already has an image must be given a bitmap of
// the same size, because the device requires level 0 to match.
void TextureManager::refresh(TextureObject* object, GBitmap* bitmap) {
  if (!object || !bitmap || !deviceWork())
    return;
  if (!object->glName)
    wiiglGenTextures(1, &object->glName);
  wiiglBindTexture(GL_TEXTURE_2D, object->glName);
  // Whole levels are sent again (the device has no sub-image upload; whole-level refresh is the
  // manager's only mode).
  const U32 levels = bitmap->getNumMipLevels() ? bitmap->getNumMipLevels() : 1;
  if (bitmap->getFormat() == GBitmap::WiiTexture) {
    sendConsoleTexture(bitmap);
    return;
  }
  const UploadFormats f = formatsOf(bitmap, object->formatOverride);
  sendLevels(bitmap, f, 0, object->kind <= 2 ? 0 : levels - 1);
  // The same rule as hasLowDetail with firstLevel 0; console textures have already returned.
  if ((object->kind == 4 || object->kind == 7) && levels > 4) {
    if (!object->lowDetailGLName)
      wiiglGenTextures(1, &object->lowDetailGLName);
    wiiglBindTexture(GL_TEXTURE_2D, object->lowDetailGLName);
    sendLevels(bitmap, f, 4, levels - 1);
  } else if (object->lowDetailGLName) {
    // The new bitmap has too few levels, or the kind takes no low-detail texture. Zeroing the name
    // prevents a second delete and lets a later refresh generate a new one.
    wiiglDeleteTextures(1, &object->lowDetailGLName);
    object->lowDetailGLName = 0;
  }
}
