// Internal to src/graphics: what the texture manager's files share (textureManager.cpp,
// textureManagerUpload.cpp, chunkedTexture.cpp).
#ifndef KALVO_GRAPHICS_TEXTUREMANAGER_LOCAL_H
#define KALVO_GRAPHICS_TEXTUREMANAGER_LOCAL_H

#include "graphics/textureManager.h"

class GBitmap;

namespace texmgr {

// True while resurrect runs: device work happens even with rendering off.
extern bool gResurrecting;
// Device work is allowed: rendering on or a resurrect running.
inline bool deviceWork() { return gDGLRender || gResurrecting; }

// The preference variables (registered by TextureManager::create).
extern bool gForce16BitTexture;
extern bool gForcePalettedTexture;
extern bool gAllowCompression;
extern bool gTextureTrilinear;
extern F32 gTextureAnisotropy;

// The device's texture capabilities. On this console only paletted textures are supported and
// the maximum anisotropy is 0, so compression, anisotropy and edge clamping never take effect;
// the upload code still asks, so the rules stay in one place.
struct DeviceCaps {
  bool edgeClamp, compression, anisotropy, paletted;
  F32 maxAnisotropy;
};
extern const DeviceCaps kDeviceCaps;

// Wrap S and T of the bound texture: GL_REPEAT, or the clamp the device supports.
void setWrap(bool clamp);

// Gives `to` a copy of the palette of `from`, when it has one.
void copyPalette(const GBitmap* from, GBitmap* to);

// Deletes the record's device textures (when non-zero) and zeroes both names.
void deleteDeviceTextures(TextureObject* object);

}  // namespace texmgr

#endif
