#include "shellTestGame.h"

#include <gtest/gtest.h>

#include "sdk/os/os.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"

RecordingGame gGame;
HostRemoteState gRemotes[HOST_INPUT_REMOTES];

namespace {

void testSample(u64, HostRemoteState remotes[HOST_INPUT_REMOTES], u32* actions, s32* drive) {
  memcpy(remotes, gRemotes, sizeof(gRemotes));
  *actions = 0;
  *drive = HOST_DRIVE_OWN;
}
const HostInputBackEnd kTestBackEnd = {"test", testSample};
bool sStarted = false;

}  // namespace

void startShellOnce() {
  if (sStarted)
    return;
  sStarted = true;
  for (auto& r : gRemotes) {
    memset(&r, 0, sizeof(r));
    r.dist = 1.0f;
    r.horizon[0] = 1.0f;
  }
  hostSetInputBackEnd(&kTestBackEnd);
  shellInstallServices();
  ASSERT_TRUE(gGame.initLibraries());
  static const char* argv[] = {"PelzorEmu"};
  ASSERT_TRUE(gGame.initGame(1, argv));
  wiiInitControllers();
}

void advanceSamples(u32 n) {
  for (u32 i = 0; i < n; i++)
    hostAdvanceTicks(OS_TIMER_CLOCK / 240);
}
