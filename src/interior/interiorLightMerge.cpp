// Animated light maps: a surface's light-map rectangle re-made from the static map with the
// intensity maps of its current light states added, and uploaded into the texture in place.
//
// The bitmap behind the light-map texture keeps the static map (unless sub-image uploads are
// switched off, when it takes the merged texels and later merges add to them); the work buffer
// holds the largest rectangle a surface may have, 256 x 256 RGB texels, and every rectangle is
// checked against it and against the bitmap before a byte is copied. Main thread only.
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {

constexpr U32 kMaxMapSide = 256;
U8 sWorkBuffer[kMaxMapSide * kMaxMapSide * 3];  // 196,608 bytes

}  // namespace

void InteriorInstance::intensityMapMerge(U8* lightMap, U32 width, U32 height,
                                         const U8* intensityMap, const ColorI& color) {
  const U32 r = color.red, g = color.green, b = color.blue;
  for (U32 i = 0; i < width * height; i++) {
    const U32 in = intensityMap[i];
    U8* t = lightMap + i * 3;
    const U32 nr = t[0] + ((r * in + 128) >> 8);
    const U32 ng = t[1] + ((g * in + 128) >> 8);
    const U32 nb = t[2] + ((b * in + 128) >> 8);
    t[0] = U8(nr > 255 ? 255 : nr);
    t[1] = U8(ng > 255 ? 255 : ng);
    t[2] = U8(nb > 255 ? 255 : nb);
  }
}

void InteriorInstance::updateLightMap(Interior* interior, LightInfo& lightInfo, U32 surface) {
  const Interior::Surface& s = interior->getSurface(surface);
  if (s.lightCount == 0)
    return;
  const Vector<U32>& numbers = mAlarmState && interior->alarmLMapIndices.size()
                                   ? interior->alarmLMapIndices
                                   : interior->normalLMapIndices;
  const U32 number = surface < numbers.size() ? numbers[surface] : 0;
  TextureHandle* handle = gInteriorLMManager.getHandle(interior->getLMHandle(), mLMHandle, number);
  GBitmap* bitmap = handle ? handle->getBitmap() : nullptr;
  const U32 x = s.mapOffsetX, y = s.mapOffsetY, w = s.mapSizeX, h = s.mapSizeY;
  const bool fits = bitmap && bitmap->getBytesPerPixel() == 3 && w <= kMaxMapSide &&
                    h <= kMaxMapSide && x <= bitmap->getWidth() &&
                    w <= bitmap->getWidth() - x && y <= bitmap->getHeight() &&
                    h <= bitmap->getHeight() - y;
  if (!fits) {
    if (!mLightMapWarned)
      Con::warnf("InteriorInstance: %s: light map %u of surface %u cannot take its %ux%u "
                 "rectangle at (%u, %u); its animated lights are not shown",
                 mInteriorFileName ? mInteriorFileName : "", number, surface, w, h, x, y);
    mLightMapWarned = true;
    return;
  }
  if (w == 0 || h == 0)
    return;

  const U32 rowBytes = w * 3;
  for (U32 row = 0; row < h; row++)
    dMemcpy(sWorkBuffer + row * rowBytes, bitmap->getAddress(x, y + row), rowBytes);
  for (U32 j = 0; j < s.lightCount; j++) {
    const U32 entry = s.lightStateInfoStart + j;
    if (entry >= lightInfo.stateDataInfo.size())
      break;
    const LightInfo::StateDataInfo& e = lightInfo.stateDataInfo[entry];
    if (e.curMap && e.alarm == mAlarmState)
      intensityMapMerge(sWorkBuffer, w, h, e.curMap, e.curColor);
  }

  wiiglBindTexture(GL_TEXTURE_2D, handle->getGLName());
  if (Con::getBoolVariable("$pref::OpenGL::disableSubImage")) {
    for (U32 row = 0; row < h; row++)
      dMemcpy(bitmap->getAddress(x, y + row), sWorkBuffer + row * rowBytes, rowBytes);
    wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(bitmap->getWidth()),
                    GLsizei(bitmap->getHeight()), 0, GL_RGB, GL_UNSIGNED_BYTE,
                    bitmap->getBits());
  } else {
    wiiglTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGB,
                       GL_UNSIGNED_BYTE, sWorkBuffer);
  }
}
