// The display-device registry and the base device's default operations.
#include "platform/platformVideo.h"

#include <string.h>

#include "platform/consoleLink.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

Resolution DisplayDevice::smCurrentRes;
bool DisplayDevice::smIsFullScreen = false;

Vector<DisplayDevice*> Video::smDeviceList;
DisplayDevice* Video::smCurrentDevice = nullptr;
bool Video::smCritical = false;
bool Video::smNeedResurrect = false;
F32 Video::smVirtualResolutionFactor[2] = {1.0f, 1.0f};
F32 Video::qvOriginalGamma = -1.0f;
F32 Video::qvGammaCorrection = 0.0f;

namespace {

// The layout size the GUI is designed for.
constexpr F32 kVirtualWidth = 640.0f;
constexpr F32 kVirtualHeight = 480.0f;

Video::DeviceFactory gDeviceFactory = nullptr;
Video::VideoModeQuery gVideoModeQuery = nullptr;

// A device call that changes the mode, marked critical while it runs.
struct CriticalSection {
  CriticalSection() { Video::smCritical = true; }
  ~CriticalSection() { Video::smCritical = false; }
};

}  // namespace

// ---- DisplayDevice --------------------------------------------------------------------------------

bool DisplayDevice::setResolution(U32 w, U32 h, U32 bpp) {
  return setScreenMode(w, h, bpp, smIsFullScreen, false, true);
}

bool DisplayDevice::toggleFullScreen() {
  return setScreenMode(smCurrentRes.w, smCurrentRes.h, smCurrentRes.bpp, !smIsFullScreen, false,
                       true);
}

void DisplayDevice::init() {
  smCurrentRes = Resolution(0, 0, 0);
  smIsFullScreen = false;
}

const char* DisplayDevice::getResolutionList() {
  if (Con::getBoolVariable("$pref::Video::clipHigh", false)) {
    for (S32 i = S32(mResolutionList.size()) - 1; i >= 0; i--)
      if (mResolutionList[i].w > 1152 || mResolutionList[i].h > 864)
        mResolutionList.erase(U32(i));
  }
  if (Con::getBoolVariable("$pref::Video::only16", false)) {
    for (S32 i = S32(mResolutionList.size()) - 1; i >= 0; i--)
      if (mResolutionList[i].bpp == 32)
        mResolutionList.erase(U32(i));
  }
  const U32 n = mResolutionList.size();
  if (n == 0)
    return nullptr;
  // Three numbers of at most 11 characters, two spaces and a tab per entry.
  const U32 size = n * 40 + 1;
  char* ret = Con::getReturnBuffer(size);
  U32 len = 0;
  for (U32 i = 0; i < n; i++) {
    const Resolution& r = mResolutionList[i];
    const S32 wrote =
        dSprintf(ret + len, size - len, "%d %d %d\t", S32(r.w), S32(r.h), S32(r.bpp));
    if (wrote > 0)
      len += U32(wrote);
  }
  ret[len - 1] = 0;  // drop the last tab
  return ret;
}

// ---- Graphics hooks -------------------------------------------------------------------------------

void Video::setGraphicsHooks(DeviceFactory factory, VideoModeQuery query) {
  gDeviceFactory = factory;
  gVideoModeQuery = query;
}

DisplayDevice* Video::createDisplayDevice() {
  return gDeviceFactory ? gDeviceFactory() : nullptr;
}

void Video::getVideoMode(U32* width, U32* height) {
  U32 w = 640, h = 480;
  if (gVideoModeQuery)
    gVideoModeQuery(&w, &h);
  *width = w;
  *height = h;
}

// ---- Registry -------------------------------------------------------------------------------------

void Video::init() {
  if (smCurrentDevice) {
    CriticalSection critical;
    smCurrentDevice->shutdown();
  }
  smCurrentDevice = nullptr;
  for (U32 i = 0; i < smDeviceList.size(); i++)
    delete smDeviceList[i];
  smDeviceList.clear();
}

void Video::destroy() { init(); }

bool Video::installDevice(DisplayDevice* device) {
  if (!device)
    return false;
  smDeviceList.push_back(device);
  return true;
}

DisplayDevice* Video::findDevice(const char* name) {
  for (U32 i = 0; name && i < smDeviceList.size(); i++) {
    const char* devName = smDeviceList[i]->getName();
    if (devName && strcmp(devName, name) == 0)
      return smDeviceList[i];
  }
  Con::warnf("\"%s\" display device not found!", name ? name : "");
  return nullptr;
}

bool Video::setDevice(const char* name, U32 w, U32 h, U32 bpp, bool fullScreen) {
  DisplayDevice* device = findDevice(name);
  if (!device)
    return false;

  if (smCurrentDevice && smCurrentDevice != device) {
    Con::printf("Deactivating the previous display device...");
    if (Game)
      Game->textureKill();
    smNeedResurrect = true;
    CriticalSection critical;
    smCurrentDevice->shutdown();
  }

  Con::setBoolVariable("$pref::Video::appliedPref", true);

  Con::printf("Activating the %s display device...", name);
  smCurrentDevice = device;
  bool result;
  {
    CriticalSection critical;
    result = device->activate(w, h, bpp, fullScreen);
  }

  // Also after a failed activation.
  U32 modeW = 0, modeH = 0;
  getVideoMode(&modeW, &modeH);
  smVirtualResolutionFactor[0] = F32(modeW) / kVirtualWidth;
  smVirtualResolutionFactor[1] = F32(modeH) / kVirtualHeight;

  if (result) {
    if (smNeedResurrect) {
      if (Game)
        Game->textureResurrect();
      smNeedResurrect = false;
    }
    bool haveGamma = true;
    if (qvOriginalGamma == -1.0f) {
      F32 g;
      haveGamma = device->getGammaCorrection(g);
      if (haveGamma)
        qvOriginalGamma = g;
    }
    // A device that cannot report its gamma skips the rest of the step, the canvas reset too.
    if (haveGamma) {
      device->setGammaCorrection(qvOriginalGamma + qvGammaCorrection);
      Con::evaluate("resetCanvas();");
    }
  }
  return result;
}

bool Video::setScreenMode(U32 w, U32 h, U32 bpp, bool fullScreen) {
  if (!smCurrentDevice)
    return false;
  CriticalSection critical;
  return smCurrentDevice->setScreenMode(w, h, bpp, fullScreen, false, true);
}

bool Video::setResolution(U32 w, U32 h, U32 bpp) {
  if (!smCurrentDevice)
    return false;
  if (bpp == 0)
    bpp = DisplayDevice::smCurrentRes.bpp;
  CriticalSection critical;
  return smCurrentDevice->setResolution(w, h, bpp);
}

bool Video::toggleFullScreen() {
  if (!smCurrentDevice)
    return false;
  CriticalSection critical;
  return smCurrentDevice->toggleFullScreen();
}

// Steps down the list to the last entry of the current bpp that is not wider and differs in
// height; an empty list has nothing to select.
bool Video::prevRes() {
  if (!smCurrentDevice)
    return false;
  const Vector<Resolution>& list = smCurrentDevice->mResolutionList;
  const Resolution c = DisplayDevice::smCurrentRes;
  if (list.size() == 0)
    return false;
  U32 i = list.size() - 1;
  while (i > 0 && !(list[i].bpp == c.bpp && list[i].w <= c.w && list[i].h != c.h))
    i--;
  if (list[i].bpp != c.bpp)
    return false;
  return setResolution(list[i].w, list[i].h, list[i].bpp);
}

bool Video::nextRes() {
  if (!smCurrentDevice)
    return false;
  const Vector<Resolution>& list = smCurrentDevice->mResolutionList;
  const Resolution c = DisplayDevice::smCurrentRes;
  const U32 n = list.size();
  if (n == 0)
    return false;
  U32 i = 0;
  while (i < n - 1 && !(list[i].bpp == c.bpp && list[i].w >= c.w && list[i].h != c.h))
    i++;
  if (list[i].bpp != c.bpp)
    return false;
  return setResolution(list[i].w, list[i].h, list[i].bpp);
}

void Video::getVirtualResolutionFactor(F32* x, F32* y) {
  *x = smVirtualResolutionFactor[0];
  *y = smVirtualResolutionFactor[1];
}

Resolution Video::getDesktopResolution() {
  U32 w = 0, h = 0;
  getVideoMode(&w, &h);
  return Resolution(w, h, 32);
}

const char* Video::getDeviceList() {
  const U32 n = smDeviceList.size();
  if (n == 0)
    return nullptr;
  U32 size = 1;
  for (U32 i = 0; i < n; i++) {
    const char* name = smDeviceList[i]->getName();
    size += U32(name ? strlen(name) : 0) + 1;
  }
  char* ret = Con::getReturnBuffer(size);
  ret[0] = 0;
  for (U32 i = 0; i < n; i++) {
    if (i > 0)
      strcat(ret, "\t");
    const char* name = smDeviceList[i]->getName();
    strcat(ret, name ? name : "");
  }
  return ret;
}

const char* Video::getResolutionList() {
  return smCurrentDevice ? smCurrentDevice->getResolutionList() : nullptr;
}

const char* Video::getDriverInfo() {
  return smCurrentDevice ? smCurrentDevice->getDriverInfo() : nullptr;
}

void Video::waitForRetrace() {
  // A current device shows its own frames (and keeps the last one on screen). The GPU stand-in
  // runs only at drain points: the flush lets it finish a frame the device released at a retrace.
  if (smCurrentDevice) {
    GXFlush();
    VIWaitForRetrace();
    return;
  }
  // The black frame: a video buffer of the current mode in the console's 4:2:2 luma/chroma
  // layout (Y 16, Cb and Cr 128 is black). Allocated once and kept while it may be on screen.
  static void* sBlackFrame = nullptr;
  if (!sBlackFrame) {
    U32 w = 0, h = 0;
    getVideoMode(&w, &h);
    const U32 bytes = (w ? w : 640) * (h ? h : 480) * 2;
    U8* fb = static_cast<U8*>(wiiAllocDeviceMem2(bytes));  // the interface shows arena memory
    for (U32 i = 0; i + 1 < bytes; i += 2) {
      fb[i] = 16;
      fb[i + 1] = 128;
    }
    DCFlushRange(fb, bytes);
    VISetNextFrameBuffer(fb);
    VISetBlack(FALSE);
    VIFlush();
    sBlackFrame = fb;
  }
  VIWaitForRetrace();
}

void Video::swapBuffers() {
  if (smCurrentDevice)
    smCurrentDevice->swapBuffers();
}

bool Video::getGammaCorrection(F32& gamma) {
  return smCurrentDevice ? smCurrentDevice->getGammaCorrection(gamma) : false;
}

bool Video::setGammaCorrection(F32 gamma) {
  return smCurrentDevice ? smCurrentDevice->setGammaCorrection(gamma) : false;
}

bool Video::setVerticalSync(bool on) {
  return smCurrentDevice ? smCurrentDevice->setVerticalSync(on) : false;
}
