// The platform window functions: on this console there is no window, only the television
// picture, opened through the display-device registry when a script creates the canvas.
#include <string.h>

#include "math/mPoint.h"
#include "platform/consoleLink.h"
#include "platform/platformVideo.h"
#include "platform/wiiPlatform.h"
#include "sdk/os/os.h"

namespace Platform {

void initWindow(const Point2I& initialSize, const char* name) {
  (void)initialSize;  // the television's mode decides the size
  Con::printf("Video Init:");
  Video::init();
  if (Video::installDevice(Video::createDisplayDevice()))
    Con::printf("   Wii display device detected.");
  const char* title = name ? name : "";
  strncpy(wiiState.windowTitle, title, sizeof(wiiState.windowTitle) - 1);
  wiiState.windowTitle[sizeof(wiiState.windowTitle) - 1] = 0;
  DisplayDevice::init();
  Video::setDevice("WiiGL", 640, 480, 32, true);
}

Point2I getWindowSize() {
  U32 w = 0, h = 0;
  Video::getVideoMode(&w, &h);
  return Point2I(S32(w), S32(h));
}

void setWindowTitle(const char* title) { OSReport("Window title set to %s\n", title ? title : ""); }

void setWindowSize(U32, U32) {}

void minimizeWindow() {}

}  // namespace Platform
