// The video display-device registry (`Video`), the base of display devices (`DisplayDevice`)
// and the platform window functions.
//
// `Video` owns the installed devices and keeps one of them current; every mode change it asks of
// a device runs with `Video::smCritical` set. On this console exactly one device exists, the
// GL-like device "WiiGL" of the graphics layer: full-screen only, one resolution (the television's
// video mode at 32 bits); it records every mode it is given as the current resolution and never
// sets the full-screen flag, so the registry sees it as windowed.
//
// Hooks to the graphics layer: the graphics library installs the factory of its device and the
// query of the current video mode at start-up (`Video::setGraphicsHooks`). Until it does, no
// device can be created and the video mode is 640 x 480.
//
// The virtual-resolution factors (video mode / 640 x 480) let the GUI lay out for 640 x 480 and
// scale to the real mode. Texts returned here are console return space (Con::getReturnBuffer),
// valid until the next console operation.
//
// Main thread only.
#ifndef KALVO_PLATFORM_PLATFORMVIDEO_H
#define KALVO_PLATFORM_PLATFORMVIDEO_H

#include "core/tVector.h"
#include "platform/types.h"

class Point2I;

struct Resolution {
  U32 w, h, bpp;
  Resolution(U32 width = 0, U32 height = 0, U32 bits = 0) : w(width), h(height), bpp(bits) {}
  bool operator==(const Resolution& o) const { return w == o.w && h == o.h && bpp == o.bpp; }
};

class DisplayDevice {
public:
  const char* mDeviceName = nullptr;
  Vector<Resolution> mResolutionList;
  bool mFullScreenOnly = false;

  // The current mode; a device updates them when it changes mode.
  static Resolution smCurrentRes;
  static bool smIsFullScreen;

  DisplayDevice() = default;
  virtual ~DisplayDevice() = default;

  virtual void initDevice() = 0;
  virtual bool activate(U32 width, U32 height, U32 bpp, bool fullScreen) = 0;
  virtual void shutdown() = 0;
  virtual bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen, bool forceIt = false,
                             bool repaint = true) = 0;
  // setScreenMode with the current full-screen flag, not forced, repainting.
  virtual bool setResolution(U32 width, U32 height, U32 bpp);
  // setScreenMode with the current resolution and the opposite flag, not forced, repainting.
  virtual bool toggleFullScreen();
  virtual void swapBuffers() = 0;
  virtual const char* getDriverInfo() = 0;
  virtual bool getGammaCorrection(F32& gamma) = 0;
  virtual bool setGammaCorrection(F32 gamma) = 0;
  virtual bool setVerticalSync(bool on) = 0;

  // Current resolution 0 x 0 x 0, not full screen.
  static void init();

  const char* getName() const { return mDeviceName; }
  bool isFullScreenOnly() const { return mFullScreenOnly; }
  // "w h bpp" entries joined by tabs, or null when the list is empty. With the console variable
  // "$pref::Video::clipHigh" true, resolutions wider than 1152 or taller than 864 are first
  // removed from the list for good; with "$pref::Video::only16" true, the 32-bit ones.
  const char* getResolutionList();
};

class Video {
public:
  typedef DisplayDevice* (*DeviceFactory)();
  typedef void (*VideoModeQuery)(U32* width, U32* height);

  static Vector<DisplayDevice*> smDeviceList;  // owned
  static DisplayDevice* smCurrentDevice;
  static bool smCritical;
  static bool smNeedResurrect;
  static F32 smVirtualResolutionFactor[2];  // x, y
  static F32 qvOriginalGamma;               // -1 until read from the device
  static F32 qvGammaCorrection;

  // The graphics layer's device factory and video-mode query; null removes them.
  static void setGraphicsHooks(DeviceFactory factory, VideoModeQuery query);
  // A new display device from the installed factory; null without one.
  static DisplayDevice* createDisplayDevice();
  // The current video mode in pixels, read fresh.
  static void getVideoMode(U32* width, U32* height);

  // Both shut the current device down, clear it, delete every device and empty the list.
  static void init();
  static void destroy();
  // Appends a device; false for null.
  static bool installDevice(DisplayDevice* device);
  // The installed device of exactly this name, or null with the warning
  // "\"<name>\" display device not found!".
  static DisplayDevice* findDevice(const char* name);

  static bool setDevice(const char* name, U32 width, U32 height, U32 bpp, bool fullScreen);
  static bool setScreenMode(U32 width, U32 height, U32 bpp, bool fullScreen);
  // bpp 0 keeps the current bpp.
  static bool setResolution(U32 width, U32 height, U32 bpp);
  static bool toggleFullScreen();
  static bool prevRes();
  static bool nextRes();
  static Resolution getResolution() { return DisplayDevice::smCurrentRes; }
  static bool isFullScreen() { return DisplayDevice::smIsFullScreen; }
  static void getVirtualResolutionFactor(F32* x, F32* y);
  // The video mode at 32 bits.
  static Resolution getDesktopResolution();

  // Installed device names joined by tabs; null when none is installed.
  static const char* getDeviceList();
  // The current device's list text; null without a device.
  static const char* getResolutionList();

  static const char* getDriverInfo();
  static void swapBuffers();
  // Paces a frame that reaches no buffer swap: waits for one video retrace. Without a current
  // device it first shows a black frame (once; so the display counts frames and a frame limit
  // ends the run); a current device keeps its own last frame on screen.
  static void waitForRetrace();
  static bool getGammaCorrection(F32& gamma);
  static bool setGammaCorrection(F32 gamma);
  static bool setVerticalSync(bool on);
};

namespace Platform {
// Opens the screen through the registry (the requested size is ignored): installs the console's
// display device, stores the title (at most 255 characters) and selects "WiiGL" at 640 x 480 x 32.
void initWindow(const Point2I& initialSize, const char* name);
// The video mode's width and height, read fresh.
Point2I getWindowSize();
// There is no window: the title is only reported ("Window title set to %s\n" through OSReport);
// size and minimising do nothing.
void setWindowTitle(const char* title);
void setWindowSize(U32 newWidth, U32 newHeight);
void minimizeWindow();
}  // namespace Platform

#endif
