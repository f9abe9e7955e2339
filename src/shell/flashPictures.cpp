// The banner's pictures from the texture manager: each name is loaded as a GUI texture (kind 0,
// not clamped, no mip levels) converted at upload to the device's 16-bit RGB5A3 format, and its
// texels are read back from the device texture, already in the console's tile layout. The
// handle that keeps the texture alive travels in the picture until `release`.
#include "graphics/texelTiles.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "shell/flashStream.h"

namespace {

// The device's internal-format code that stores a texture as GX RGB5A3 tiles.
constexpr U32 kInternalRGB5A3 = 0x1925;

void releasePicture(FlashPicture* picture) {
  delete static_cast<TextureHandle*>(picture->owner);
  *picture = FlashPicture{};
}

bool loadPicture(const char* name, FlashPicture* out) {
  *out = FlashPicture{};
  if (!TextureManager::smTextureManagerActive)
    return false;
  TextureHandle* handle = new TextureHandle(name, 0, false, kInternalRGB5A3);
  // The reduced device texture while small textures are active, when the texture has one.
  const U32 glName = handle->getGLName();
  if (!handle->isValid() || glName == 0) {
    delete handle;
    return false;
  }
  wiiglBindTexture(GL_TEXTURE_2D, glName);
  out->width = handle->getWidth();
  out->height = handle->getHeight();
  out->format = wiiglGetTexGXFmtKESTRO(GL_TEXTURE_2D);
  out->texels = static_cast<const U8*>(wiiglGetTexDataKESTRO(GL_TEXTURE_2D));
  // Level 0 comes first in the device texture's buffer.
  out->texelBytes = out->texels ? texelLevelSize(out->format, out->width, out->height) : 0;
  out->owner = handle;
  return true;
}

const FlashPictureSource kTexturePictures = {loadPicture, releasePicture};

}  // namespace

const FlashPictureSource& flashTexturePictures() { return kTexturePictures; }
