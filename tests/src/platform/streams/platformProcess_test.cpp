// The platform step's drive loop over the real disc stand-in and the shell-seam double: the
// error screen while the drive has a message, and sound and clock given back only when the loop
// itself took them (a message box or menu that runs the step keeps its own mute and freeze).
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shellDouble.h"

namespace {

TEST(PlatformProcess, GivesBackOnlyTheMuteAndFreezeOfItsOwnDriveLoop) {
  hostSetVirtualClock(TRUE);
  hostDvdReset();
  g_shutdownState = WII_SHUTDOWN_NONE;
  Platform::getRealMilliseconds();  // starts the real clock

  // A blocking screen muted and froze before running the step: the drive is fine, so the step
  // leaves both as they are.
  gShell = ShellLog();
  volumeSoundOff();
  wiiFreezeTime();
  const U32 before = Platform::getRealMilliseconds();
  hostAdvanceMilliseconds(1000);
  Platform::process();
  EXPECT_TRUE(gShell.muted) << "the caller's mute holds";
  EXPECT_TRUE(gShell.drawn.empty());
  hostAdvanceMilliseconds(500);
  wiiUnfreezeTime();
  EXPECT_EQ(Platform::getRealMilliseconds(), before) << "the caller's freeze held through the step";
  volumeSoundOn();

  // Two polls without a disc: the screen twice, then sound and clock back.
  gShell = ShellLog();
  s32 script[2] = {DVD_STATE_NO_DISK, DVD_STATE_NO_DISK};
  hostDvdScriptDriveStatus(script, 2);
  Platform::process();
  EXPECT_EQ(gShell.drawn.size(), 2u);
  EXPECT_FALSE(gShell.muted) << "the loop's own mute is undone";
  const U32 after = Platform::getRealMilliseconds();
  hostAdvanceMilliseconds(40);
  EXPECT_EQ(Platform::getRealMilliseconds(), after + 40) << "the loop's own freeze is undone";
}

}  // namespace
