// The script functions of the display-device registry. Result texts go to console return space
// sized for their values, so a large mode never overruns a fixed buffer.
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"

namespace {

// Three numbers of at most 11 characters each, two spaces and the terminator.
constexpr U32 kResolutionTextSize = 40;

const char* resolutionText(const Resolution& r) {
  char* ret = Con::getReturnBuffer(kResolutionTextSize);
  dSprintf(ret, kResolutionTextSize, "%d %d %d", S32(r.w), S32(r.h), S32(r.bpp));
  return ret;
}

}  // namespace

// Omitted arguments take the current resolution's values and the current full-screen flag.
ConsoleFunction(setDisplayDevice, bool, 2, 6, "") {
  const Resolution& cur = DisplayDevice::smCurrentRes;
  const U32 w = argc > 2 ? U32(dAtoi(argv[2])) : cur.w;
  const U32 h = argc > 3 ? U32(dAtoi(argv[3])) : cur.h;
  const U32 bpp = argc > 4 ? U32(dAtoi(argv[4])) : cur.bpp;
  const bool fullScreen = argc > 5 ? dAtob(argv[5]) : DisplayDevice::smIsFullScreen;
  return Video::setDevice(argv[1], w, h, bpp, fullScreen);
}

ConsoleFunction(setScreenMode, bool, 5, 5, "") {
  return Video::setScreenMode(U32(dAtoi(argv[1])), U32(dAtoi(argv[2])), U32(dAtoi(argv[3])),
                              dAtob(argv[4]));
}

ConsoleFunction(toggleFullScreen, bool, 1, 1, "") { return Video::toggleFullScreen(); }

ConsoleFunction(isFullScreen, bool, 1, 1, "") { return Video::isFullScreen(); }

ConsoleFunction(switchBitDepth, bool, 1, 1, "") {
  if (!Video::isFullScreen()) {
    Con::warnf("Can only switch bit depth in full-screen mode!");
    return false;
  }
  const Resolution r = Video::getResolution();
  return Video::setResolution(r.w, r.h, r.bpp == 16 ? 32 : 16);
}

ConsoleFunction(prevResolution, bool, 1, 1, "") { return Video::prevRes(); }

ConsoleFunction(nextResolution, bool, 1, 1, "") { return Video::nextRes(); }

ConsoleFunction(getRes, const char*, 1, 1, "") { return resolutionText(Video::getResolution()); }

// A bpp other than 16 or 32, or none, keeps the current bpp.
ConsoleFunction(setRes, bool, 3, 4, "") {
  U32 bpp = 0;
  if (argc == 4) {
    bpp = U32(dAtoi(argv[3]));
    if (bpp != 16 && bpp != 32)
      bpp = 0;
  }
  return Video::setResolution(U32(dAtoi(argv[1])), U32(dAtoi(argv[2])), bpp);
}

ConsoleFunction(getDesktopResolution, const char*, 1, 1, "") {
  return resolutionText(Video::getDesktopResolution());
}

ConsoleFunction(getDisplayDeviceList, const char*, 1, 1, "") { return Video::getDeviceList(); }

ConsoleFunction(getResolutionList, const char*, 2, 2, "") {
  DisplayDevice* device = Video::findDevice(argv[1]);
  return device ? device->getResolutionList() : nullptr;
}

ConsoleFunction(getVideoDriverInfo, const char*, 1, 1, "") { return Video::getDriverInfo(); }

ConsoleFunction(isDeviceFullScreenOnly, bool, 2, 2, "") {
  DisplayDevice* device = Video::findDevice(argv[1]);
  return device ? device->isFullScreenOnly() : false;
}

// The value is clamped to [0, 1] and stored as the correction 0.5 - value; a changed correction
// is applied on top of the device's starting gamma, read once (not applied when unreadable).
ConsoleFunction(videoSetGammaCorrection, void, 2, 2, "") {
  F32 g = dAtof(argv[1]);
  g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
  const F32 correction = 0.5f - g;
  if (correction != Video::qvGammaCorrection) {
    bool haveGamma = true;
    if (Video::qvOriginalGamma == -1.0f) {
      F32 start;
      haveGamma = Video::getGammaCorrection(start);
      if (haveGamma)
        Video::qvOriginalGamma = start;
    }
    if (haveGamma)
      Video::setGammaCorrection(Video::qvOriginalGamma + correction);
  }
  Video::qvGammaCorrection = correction;
}

ConsoleFunction(setVerticalSync, bool, 2, 2, "") { return Video::setVerticalSync(dAtob(argv[1])); }

ConsoleFunction(minimizeWindow, void, 1, 1, "") { Platform::minimizeWindow(); }
