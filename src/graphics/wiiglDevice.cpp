// The "WiiGL" display device and the capability record.
#include "graphics/wiiglDevice.h"

#include <string.h>

#include "graphics/dynamicTexture.h"
#include "graphics/wiigl.h"
#include "platform/consoleLink.h"

// Presents the console's fixed graphics to the engine as a display device. Construction starts the
// graphics and lists the one resolution; activation then goes through setScreenMode to GL_Init,
// which fills the shared gGLState. Until GL_Init has run, that zero-initialised record reports
// every capability as absent.
GLState gGLState;
bool gOpenGLDisablePT = false;
bool gOpenGLDisableCVA = false;
bool gOpenGLDisableARBMT = false;
bool gOpenGLDisableTEC = false;
bool gOpenGLDisableTCompress = false;
bool gOpenGLNoEnvColor = false;
bool gOpenGLNoDrawArraysAlpha = false;
bool gOpenGLDisableFC = false;
F32 gOpenGLGammaCorrection = 0.5f;
WiiGLDevice* g_pDevice = nullptr;

int GL_Init() {
  // This also puts primMode back to 0, so a mode change drops the current primitive type.
  memset(&gGLState, 0, sizeof gGLState);
  gGLState.hasMultitexture = 1;
  gGLState.hasLockedArrays = 1;
  gGLState.hasTexEnvCombine = 1;
  gGLState.hasPalettedTexture = 1;
  gGLState.hasTransposeMatrix = 1;
  GLint units = 0;
  wiiglGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  gGLState.maxTextureUnits = (U32)units;
  return 1;
}

WiiGLDevice::WiiGLDevice() {
  initDevice();
  g_pDevice = this;
}

WiiGLDevice::~WiiGLDevice() {
  // If a newer device has since replaced this one, its registration must survive this destructor.
  if (g_pDevice == this) g_pDevice = nullptr;
}

void WiiGLDevice::initDevice() {
  mDeviceName = "WiiGL";
  // Must come before the size query, because its first run picks the television mode that sets
  // width and height; later runs return at once.
  wiiglInit();
  U32 w = 0, h = 0;
  wiiglGetVideoMode(&w, &h);
  mResolutionList.clear();
  mResolutionList.push_back(Resolution(w, h, 32));
}

bool WiiGLDevice::activate(U32 width, U32 height, U32 bpp, bool) {
  Con::printf("Activating the WiiGL display device...");
  return setScreenMode(width, height, bpp, true, true, false);
}

void WiiGLDevice::shutdown() {}

bool WiiGLDevice::setScreenMode(U32 width, U32 height, U32 bpp, bool, bool, bool) {
  smCurrentRes = Resolution(width, height, bpp);
  GL_Init();
  return true;
}

// The end-of-frame captures read the finished frame, before the swap hands it to the display.
void WiiGLDevice::swapBuffers() {
  DynamicTexture::updateEndOfFrameTextures();
  wiiglSwapBuffers();
}

const char* WiiGLDevice::getDriverInfo() { return "Wii Graphics Driver"; }

// The reference is left unwritten, so callers must check the result before using the value.
bool WiiGLDevice::getGammaCorrection(F32&) { return false; }
bool WiiGLDevice::setGammaCorrection(F32) { return false; }
bool WiiGLDevice::setVerticalSync(bool) { return false; }

DisplayDevice* WiiGLDevice::create() {
  WiiGLDevice* device = new WiiGLDevice;
  device->mFullScreenOnly = true;
  return device;
}
