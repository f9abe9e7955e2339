// The console's display device ("WiiGL") for the video registry (the library start-up installs
// WiiGLDevice::create and wiiglGetVideoMode with Video::setGraphicsHooks) and the engine's
// capability record of the graphics device (`gGLState`).
//
// The device is full-screen only with one resolution, the video mode at 32 bits; creating it
// starts the console's graphics (wiiglInit, once). Its swap is the GL-like device's frame swap.
// Main thread only.
#ifndef KALVO_GRAPHICS_WIIGLDEVICE_H
#define KALVO_GRAPHICS_WIIGLDEVICE_H

#include "platform/platformVideo.h"
#include "platform/types.h"

struct GLState {
  U8 hasMultitexture;
  U8 hasLockedArrays;
  U8 hasTexEnvCombine;
  U8 hasFogCoord;
  U8 hasPalettedTexture;
  U8 hasVertexBuffer;
  U8 hasTransposeMatrix;
  U32 maxTextureUnits;
  // What is being drawn, for the primitive counters: 0 by default, 3 while a shape draws.
  U32 primMode;
};
extern GLState gGLState;

// Capability switches: each treats a capability of the device as missing (all false unless a
// caller sets them; the game binds them to console variables). gOpenGLDisableARBMT: one texture
// unit only; gOpenGLDisableTEC: no texture combining; gOpenGLDisableCVA: no compiled vertex
// arrays.
extern bool gOpenGLDisablePT;
extern bool gOpenGLDisableCVA;
extern bool gOpenGLDisableARBMT;
extern bool gOpenGLDisableTEC;
extern bool gOpenGLDisableTCompress;
extern bool gOpenGLNoEnvColor;
extern bool gOpenGLNoDrawArraysAlpha;
extern bool gOpenGLDisableFC;
extern F32 gOpenGLGammaCorrection;  // 0.5

// Clears gGLState and fills it for this device (fog coordinates and vertex buffers stay off);
// run at every screen-mode change. Returns 1.
int GL_Init();

inline bool dglDoesSupportARBMultitexture() { return gGLState.hasMultitexture != 0; }
inline bool dglDoesSupportCompiledVertexArray() { return gGLState.hasLockedArrays != 0; }
inline bool dglDoesSupportTexEnvCombine() { return gGLState.hasTexEnvCombine != 0; }
inline bool dglDoesSupportFogCoord() { return gGLState.hasFogCoord != 0; }
inline bool dglDoesSupportPalettedTexture() { return gGLState.hasPalettedTexture != 0; }
inline bool dglDoesSupportVertexBuffer() { return gGLState.hasVertexBuffer != 0; }
inline U32 dglGetMaxTextureUnits() { return gGLState.maxTextureUnits; }
inline bool dglDoesSupportTextureEnvCombine() { return gGLState.hasTexEnvCombine != 0; }
inline void dglSetRenderPrimType(U32 type) { gGLState.primMode = type; }
inline U32 dglGetRenderPrimType() { return gGLState.primMode; }

class WiiGLDevice final : public DisplayDevice {
public:
  // Runs initDevice and becomes the live device (g_pDevice).
  WiiGLDevice();
  ~WiiGLDevice() override;

  // Name "WiiGL"; starts the graphics; one resolution: the video mode at 32 bits.
  void initDevice() override;
  // Logs "Activating the WiiGL display device..."; setScreenMode(width, height, bpp, true, true,
  // false).
  bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) override;
  void shutdown() override;
  // Records the mode as the current resolution and runs GL_Init.
  bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                     bool repaint = true) override;
  void swapBuffers() override;
  const char* getDriverInfo() override;          // "Wii Graphics Driver"
  bool getGammaCorrection(F32& gamma) override;  // false: no gamma ramp
  bool setGammaCorrection(F32 gamma) override;
  bool setVerticalSync(bool on) override;

  // A new device with its full-screen-only flag set.
  static DisplayDevice* create();
};
extern WiiGLDevice* g_pDevice;

// Clears a window rectangle (x, y from the bottom-left) of the frame buffer to the clear colour
// and depth (wiiglClearColor, wiiglClearDepth), as the frame's copy does for the whole frame:
// wiiglClear itself clears nothing on this device. For drawing that must start from a known
// background mid-frame (shape snapshots).
void wiiglClearRegion(S32 x, S32 y, S32 width, S32 height);

#endif
