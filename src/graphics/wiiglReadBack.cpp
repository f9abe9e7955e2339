// Reading the embedded frame buffer back, and clearing a rectangle of it mid-frame
// (wiigl.h, wiiglDevice.h). Window coordinates count from the bottom-left, as the viewport's do;
// the frame buffer's rows count from the top, and its width is always 640 pixels (the viewport
// scales x from the video mode's width the same way).
#include "graphics/wiiglDevice.h"
#include "graphics/wiigl_local.h"
#include "sdk/gx/gx.h"
#include "sdk/os/os.h"

namespace {

constexpr U32 kEfbWidth = 640;

// The frame buffer column of window column x.
U32 efbColumn(S32 x) {
  const U32 fw = g_videoMode.width ? g_videoMode.width : kEfbWidth;
  return U32(S64(x) * kEfbWidth / fw);
}

bool insideFrame(S32 x, S32 y, S32 w, S32 h) {
  const S64 fw = g_videoMode.width ? g_videoMode.width : kEfbWidth;
  return x >= 0 && y >= 0 && w > 0 && h > 0 && S64(x) + w <= fw &&
         S64(y) + h <= S64(g_videoMode.height);
}

// The scratch target of a clearing copy (GPU memory, grown as needed; kept for the run).
void* gClearTarget = nullptr;
U32 gClearTargetSize = 0;

}  // namespace

void wiiglReadBuffer(GLenum) {}

void wiiglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels) {
  const bool rgba = format == GL_RGBA;
  if ((!rgba && format != GL_RGB) || (type != GL_UNSIGNED_BYTE && type != GL_FLOAT) || !pixels ||
      !insideFrame(x, y, width, height)) {
    OSReport("wiiglStub (%s : %d)\n", __FILE__, __LINE__);
    return;
  }
  // Everything sent so far must have reached the frame buffer.
  wiiglWaitForQueuedFrames();
  GXFlush();
  g_needGXFlush = false;
  const U32 channels = rgba ? 4 : 3;
  U8* bytes = static_cast<U8*>(pixels);
  F32* floats = static_cast<F32*>(pixels);
  U32 k = 0;
  for (S32 row = 0; row < height; row++) {
    const U32 efbRow = g_videoMode.height - 1 - U32(y + row);
    for (S32 col = 0; col < width; col++) {
      u32 argb = 0;
      GXPeekARGB(u16(efbColumn(x + col)), u16(efbRow), &argb);
      const U8 c[4] = {U8(argb >> 16), U8(argb >> 8), U8(argb), 255};
      for (U32 i = 0; i < channels; i++, k++) {
        if (type == GL_UNSIGNED_BYTE)
          bytes[k] = c[i];
        else
          floats[k] = F32(c[i]) / 255.0f;
      }
    }
  }
}

void wiiglClearRegion(S32 x, S32 y, S32 width, S32 height) {
  if (!insideFrame(x, y, width, height))
    return;
  // A texture copy with its clear bit clears the copied rectangle to the copy-clear colour and
  // depth, which wiiglClearColor and wiiglClearDepth keep set. The copy's target is scratch.
  const U32 left = efbColumn(x) & ~1u;
  const U32 right = (efbColumn(x + width) + 1u) & ~1u;
  const U32 w = right - left;
  const U32 top = (g_videoMode.height - U32(y + height)) & ~1u;
  const U32 h = ((g_videoMode.height - U32(y)) - top + 1u) & ~1u;
  const U32 bytes = ((w + 3u) & ~3u) * ((h + 3u) & ~3u) * 2u;
  if (bytes > gClearTargetSize) {
    if (gClearTarget)
      wiiglGpuFree(gClearTarget);
    gClearTarget = wiiglGpuAlloc(bytes);
    gClearTargetSize = gClearTarget ? bytes : 0;
  }
  if (!gClearTarget)
    return;
  // The clear writes depth only under the depth mode in force: send the current one first.
  wiiglUpdateDepthTest();
  GXSetTexCopySrc(u16(left), u16(top), u16(w), u16(h));
  GXSetTexCopyDst(u16(w), u16(h), GX_TF_RGB565, GX_FALSE);
  GXCopyTex(gClearTarget, GX_TRUE);
  GXPixModeSync();
  // After a copy the pending state goes out and blend and depth are sent again (as at the
  // frame's end).
  GXFlush();
  g_needGXFlush = false;
  wiiglUpdateBlend();
  wiiglUpdateDepthTest();
}
