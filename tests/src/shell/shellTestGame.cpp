#include "shellTestGame.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"
#include "shell/wiiInput.h"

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

// The demo disc copied under /tmp with the shell tests' own entry script; removed at exit.
struct ShellTestDisc {
  std::string root;
  ShellTestDisc() {
    namespace fs = std::filesystem;
    std::string source = __FILE__;
    source = source.substr(0, source.find_last_of('/') + 1) + "../../../disc";
    root = (fs::temp_directory_path() / ("kalvo_shell_disc_" + std::to_string(getpid()))).string();
    fs::remove_all(root);
    // A copy that fails half-way (a full disk) is removed here: the destructor of an object
    // whose constructor throws never runs.
    try {
      fs::copy(source, root, fs::copy_options::recursive);
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
      throw;
    }
    std::ofstream(root + "/main.cs", std::ios::trunc)
        << "// The shell tests' game: no screen, so input events reach the action maps, and a\n"
           "// test that wants a canvas makes its own. onExit keeps this code loaded, as the demo\n"
           "// disc's entry script is.\n"
           "$ShellTest::started = true;\n"
           "function onExit() { $ShellTest::exited = true; }\n";
  }
  ~ShellTestDisc() { std::filesystem::remove_all(root); }
};

// Every remote absent, level, at 1 from the sensor bar, nothing pressed.
void idleRemoteStates() {
  for (auto& r : gRemotes) {
    memset(&r, 0, sizeof(r));
    r.dist = 1.0f;
    r.horizon[0] = 1.0f;
  }
}

}  // namespace

void startShellOnce() {
  if (sStarted)
    return;
  sStarted = true;
  // The game runs on a copy of the demo disc whose main.cs starts no screen (the demo's first
  // screen would take the remotes' presses and own the canvas); the disc's other files (menu,
  // pictures, fonts) stay for the tests that read them.
  static ShellTestDisc disc;
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof settings.disc, "%s", disc.root.c_str());
  hostSetSettings(&settings);
  hostDvdRescan();
  idleRemoteStates();
  hostSetInputBackEnd(&kTestBackEnd);
  shellInstallServices();
  ASSERT_TRUE(gGame.initLibraries());
  static const char* argv[] = {"PelzorEmu"};
  ASSERT_TRUE(gGame.initGame(1, argv));
  wiiInitControllers();
}

void resetRemotes() {
  bool anyPresent = false;
  for (auto& r : gRemotes)
    anyPresent = anyPresent || r.present;
  const u32 connects[HOST_INPUT_REMOTES] = {gRemotes[0].connects, gRemotes[1].connects,
                                           gRemotes[2].connects, gRemotes[3].connects};
  idleRemoteStates();
  // The connection counts only ever grow: a later connection must still look like a new one.
  for (int i = 0; i < HOST_INPUT_REMOTES; i++)
    gRemotes[i].connects = connects[i];
  if (anyPresent)
    advanceSamples(4);  // the disconnections reach WPAD, the input layer and the speakers
  gGame.record = false;
  wiiInputProcess();  // and the pass that posts them, so no test sees them
  gGame.processEvents();
  gGame.record = true;
  gGame.posted.clear();
  Con::evaluate("setWiiMoteCount(4); setActiveInputDevice(-1);");
  for (int i = 0; i < HOST_INPUT_REMOTES; i++)
    Con::evaluatef("setWiiMoteRequired(%d, false); setWiiMoteNeedNunchuk(%d, false);", i, i);
  // The signals, the button map and the speaker alarm as set up at start-up, then the connection
  // callbacks that stopping the speakers takes away.
  wiiInputInit();
  wiiInitControllers();
}

void advanceSamples(u32 n) {
  for (u32 i = 0; i < n; i++)
    hostAdvanceTicks(OS_TIMER_CLOCK / 240);
}
