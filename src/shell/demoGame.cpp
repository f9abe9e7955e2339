/*
 * Runs the program's life and turns platform events into game work. Start-up, set-up and shutdown
 * walk tables of steps in order; between them main repeats runPass, which polls the subsystems and
 * dispatches events back into the DemoGame handlers. A time event drives one frame: it derives a
 * clamped real step and a separate game step, hands each to the clocks that need it, then renders.
 * The timing globals are bound to script variables, so a script can change the next frame's
 * behaviour. The library tables must enclose the game tables, since game steps use the console.
 */
#include "shell/demoGame.h"

#include <stdio.h>
#include <string.h>

#include "console/chunkFile.h"
#include "console/console.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglReport.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "math/mMathFn.h"
#include "game/objects/shapeBase.h"
#include "math/mRandom.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformInput.h"
#include "sdk/kpad/kpad.h"
#include "platform/platformNet.h"
#include "platform/platformRedBook.h"
#include "platform/platformVideo.h"
#include "platform/wiiPlatform.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "net/tcpObject.h"
#include "shapes/tsShape.h"
#include "shell/actionMap.h"
#include "shell/shell_local.h"
#include "sound/device/midi.h"

// Multiplies the real step to give the game step: 0.5 turns a 16 ms frame into 8 game ms. It has
// no effect while gTimeAdvance is nonzero.
F32 gTimeScale = 1.0f;
// 0 selects the scaled real step; any other value replaces it, whatever the frame really took.
S32 gTimeAdvance = 0;
// 0 renders each canvas frame in full; N renders one in N in full and the rest as pre-render only.
S32 gFrameSkip = 0;
U32 gFrameCount = 0;
U64 gLastRealTime = 0;
U64 gLastTick = 0;

namespace {

// The program's network interface (GNet).
DemoNetInterface sNetInterface;

S32 journalMode() { return Game->getJournalMode(); }
// A value read at the end of the journal is not there: playback of values has ended.
bool journalReadValue(U32* v) {
  // The stream's status is judged after the read, because running off the end shows up through the
  // attempt itself. On false, the caller must not use *v.
  Game->journalRead(v);
  FileStream* s = Game->getJournalStream();
  return s && s->getStatus() == Stream::Ok;
}
void journalWriteValue(U32 v) { Game->journalWrite(v); }

// Install receives this table's address, so it has static storage; mathJournalOff takes it out
// again during the library shutdown.
const MathJournalHooks::Table kMathJournal = {journalMode, journalReadValue, journalWriteValue};

U32 frameAllocatorMax() { return FrameAllocator::getMaxAllocation(); }

// ---- Start-up and shutdown tables ---------------------------------------------------------------
// Each table is walked in order; a step that fails ends the walk (only the network start-up and
// the entry script can fail).

struct Step {
  const char* name;  // for readers and debuggers: what the step brings up or down
  // False stops runSteps at this entry, and the entries after it do not run.
  bool (*run)();
};

bool runSteps(const Step* steps, size_t count) {
  // Nothing is rolled back on failure: steps that already ran stay up, and undoing them is left to
  // the caller, as main does when initGame fails.
  for (size_t i = 0; i < count; i++)
    if (!steps[i].run())
      return false;
  return true;
}

template <typename T, size_t N>
constexpr size_t countof(const T (&)[N]) {
  // The length comes from the array's type, so passing a plain pointer fails to compile instead of
  // giving a wrong count.
  return N;
}

template <void (*F)()>
bool always() {
  // F is a template argument, so each void function gets its own plain bool function whose address
  // fits Step::run.
  F();
  return true;
}

bool netInitStep() {
  // The alert is raised here because main returns without a message of its own when initLibraries
  // fails.
  if (Net::init())
    return true;
  Platform::AlertOK("Network Error", "Unable to initialize the network... aborting.");
  return false;
}
void heapReportHooks() {
  // Zeroed first, so a hook that is not assigned below is null rather than garbage.
  WiiHeapReportHooks hooks = {};
  hooks.frameAllocatorMax = frameAllocatorMax;
  hooks.meshVertexCount = tsMeshVertexCount;
  wiiSetHeapReportHooks(hooks);
}
void assertCreate() { PlatformAssert::create(); }
// The console's display device and video mode, for Platform::initWindow and the GUI's layout.
void graphicsHooks() { Video::setGraphicsHooks(WiiGLDevice::create, wiiglGetVideoMode); }
void frameAllocatorStart() { FrameAllocator::startUp(FrameAllocator::DefaultSize); }
void mathInit() {
  Math::init(0);
  MathJournalHooks::install(&kMathJournal);
}

void telnetCreate() {
  TelnetConsole::create();
  TelnetDebugger::create();
}
void telnetDestroy() {
  // Reverse of telnetCreate: the debugger went up second and comes down first.
  TelnetDebugger::destroy();
  TelnetConsole::destroy();
}

// Order matters when adding a step. Net::init, the one entry that can fail, stands ahead of the
// create steps, so a failure there leaves just the hook installs before it done. A fallible step
// placed further down would leave managers up, because main does not call shutdownLibraries on
// this path.
const Step kLibraryStartUp[] = {
    {"heap report hooks", always<heapReportHooks>},
    {"graphics heap report", always<wiiglInstallHeapReport>},
    {"display device and video mode", always<graphicsHooks>},
    {"Net::init", netInitStep},
    {"PlatformAssert::create", always<assertCreate>},
    {"frame allocator (3 MiB)", always<frameAllocatorStart>},
    {"_StringTable::create", always<_StringTable::create>},
    {"TextureManager::create", always<TextureManager::create>},
    {"ResManager::create", always<ResManager::create>},
    {"bitmap resource constructors", always<registerBitmapResourceConstructors>},
    {"font resource constructors", always<registerFontResourceConstructors>},
    {"resource loaders", always<ShellStartup::registerResourceLoaders>},
    {"material list loader (.dml)", always<registerMaterialListResourceConstructor>},
    {"midiSystemInit", always<midiSystemInit>},
    {"Con::init", always<Con::init>},
    {"NetStringTable::create", always<NetStringTable::create>},
    {"telnet console and debugger", always<telnetCreate>},
    {"Processor::init", always<Processor::init>},
    {"Math::init", always<mathInit>},
    {"Platform::init", always<Platform::init>},
    {"interiors", always<ShellStartup::interiorsInit>},
    {"TSShapeInstance::init", always<ShellStartup::shapesInit>},
    {"RedBook::init", always<RedBook::init>},
    {"Platform::initConsole", always<Platform::initConsole>},
    {"sound hooks (home menu pause, downloads, ambient update)", always<ShellStartup::soundHooksInstall>},
};

void frameAllocatorStop() { FrameAllocator::shutDown(); }
void resourcePurge() {
  // ResourceManager may be null here; the purge is then skipped and the walk goes on.
  if (ResourceManager)
    ResourceManager->purge();
}
void mathJournalOff() { MathJournalHooks::install(nullptr); }

// Roughly the start-up backwards, with two extra early passes: the purge runs while the texture
// manager and platform are still up, and TextureManager::preDestroy runs before
// Platform::shutdown, well ahead of TextureManager::destroy. The string table outlives the console
// and both managers. No entry can fail, so the walk reaches the end.
const Step kLibraryShutdown[] = {
    {"ResManager::purge", always<resourcePurge>},
    {"RedBook::destroy", always<RedBook::destroy>},
    {"TSShapeInstance::destroy", always<ShellStartup::shapesDestroy>},
    {"interiors", always<ShellStartup::interiorsDestroy>},
    {"TextureManager::preDestroy", always<TextureManager::preDestroy>},
    {"Platform::shutdown", always<Platform::shutdown>},
    {"telnet debugger and console", always<telnetDestroy>},
    {"NetStringTable::destroy", always<NetStringTable::destroy>},
    {"math journal hooks", always<mathJournalOff>},
    {"Con::shutdown", always<Con::shutdown>},
    {"ResManager::destroy", always<ResManager::destroy>},
    {"TextureManager::destroy", always<TextureManager::destroy>},
    {"_StringTable::destroy", always<_StringTable::destroy>},
    {"frame allocator", always<frameAllocatorStop>},
    {"PlatformAssert::destroy", always<PlatformAssert::destroy>},
    {"Net::shutdown", always<Net::shutdown>},
};

// The integer type masks that scripts test objects against.
const struct {
  const char* name;
  // One bit each, so scripts can combine them with OR: player or vehicle is 16384 + 65536 = 81920.
  // The bits 128, 512, 2097152 and 33554432 have no name in this table. The order of entries has
  // no effect.
  S32 value;
} kTypeMasks[] = {
    {"$TypeMasks::StaticObjectType", 1},
    {"$TypeMasks::EnvironmentObjectType", 2},
    {"$TypeMasks::TerrainObjectType", 4},
    {"$TypeMasks::InteriorObjectType", 8},
    {"$TypeMasks::WaterObjectType", 16},
    {"$TypeMasks::TriggerObjectType", 32},
    {"$TypeMasks::MarkerObjectType", 64},
    {"$TypeMasks::GameBaseObjectType", 1024},
    {"$TypeMasks::ShapeBaseObjectType", 2048},
    {"$TypeMasks::CameraObjectType", 4096},
    {"$TypeMasks::StaticShapeObjectType", 8192},
    {"$TypeMasks::PlayerObjectType", 16384},
    {"$TypeMasks::ItemObjectType", 32768},
    {"$TypeMasks::VehicleObjectType", 65536},
    {"$TypeMasks::VehicleBlockerObjectType", 131072},
    {"$TypeMasks::ProjectileObjectType", 262144},
    {"$TypeMasks::ExplosionObjectType", 524288},
    {"$TypeMasks::CorpseObjectType", 1048576},
    {"$TypeMasks::DebrisObjectType", 4194304},
    {"$TypeMasks::PhysicalZoneObjectType", 8388608},
    {"$TypeMasks::StaticTSObjectType", 16777216},
    {"$TypeMasks::StaticRenderedObjectType", 67108864},
    {"$TypeMasks::DamagableItemObjectType", 134217728},
    {"$TypeMasks::InteriorMapObjectType", 256},
};

S32 sNumTexelsLoaded = 0;  // bound to "Video::numTexelsLoaded"; nothing updates it

void gameVariables() {
  // These two are stored values, set once here. The addVariable calls below bind the address of a
  // C++ variable instead, so that variable must stay alive as long as the console uses it.
  Con::setFloatVariable("Video::texResidentPercentage", -1.0f);
  Con::setIntVariable("Video::textureCacheMisses", -1);
  Con::addVariable("timeScale", TypeF32, &gTimeScale);
  Con::addVariable("timeAdvance", TypeS32, &gTimeAdvance);
  Con::addVariable("frameSkip", TypeS32, &gFrameSkip);
  for (const auto& m : kTypeMasks)
    Con::setIntVariable(m.name, m.value);
  Con::addVariable("Video::numTexelsLoaded", TypeS32, &sNumTexelsLoaded);
}

// All of this precedes the entry script, so the script finds the type masks, the sim, the global
// action map and the managers in place. None of these steps can fail; a false from initGame
// therefore comes from the script, after the whole table has run.
const Step kGameSetUp[] = {
    {"game variables and type masks", always<gameVariables>},
    {"GUI hooks", always<ShellStartup::guiHooksInstall>},
    {"TerrainRender::init", always<ShellStartup::terrainRenderInit>},
    {"netInit", always<netInit>},
    {"GameInit", always<GameInit>},
    {"MoveManager::init", always<MoveManager::init>},
    {"Sim::init", always<Sim::init>},
    {"GlobalActionMap", always<actionMapCreateGlobal>},
    {"MaterialPropertyMap", always<materialPropertyMapCreate>},
    {"scene graphs", always<ShellStartup::sceneGraphsCreate>},
    {"decal manager", always<ShellStartup::decalManagerCreate>},
    {"detail, path, particle managers and bad-word filter", always<ShellStartup::managersCreate>},
    {"SimChunk::initChunkMappings", always<SimChunk::initChunkMappings>},
};

// Also reached when the entry script failed, since main then calls shutdownGame; the script's
// onExit, if defined, can meet a game that was only partly set up.
void onExit() { Con::executef(1, "onExit"); }

// The script callback comes first, while the sim, the managers and the console are still up.
const Step kGameShutdown[] = {
    {"onExit", always<onExit>},
    {"bad-word filter, particles, paths, detail manager", always<ShellStartup::managersDestroy>},
    {"Sim::shutdown", always<Sim::shutdown>},
    {"decal manager and scene graphs", always<ShellStartup::sceneGraphsDestroy>},
    {"TerrainRender::shutdown", always<ShellStartup::terrainRenderShutdown>},
};

// ---- Frame rates ---------------------------------------------------------------------------------

struct FpsState {
  // Times are in seconds. `real` and `virt` hold a smoothed frame duration, not a rate; the rate
  // is its inverse, taken when the figures are published.
  F32 realStart, realLast, real;
  F32 virtualStart, virtualLast, virt;
  // Frames since fpsReset, used to tell the first frame from later ones.
  F32 frames;
  // Base of the publishing delay: figures go out once real time is more than 0.5 s past it.
  F32 next;
  bool init;
};
FpsState sFps = {};

}  // namespace


bool shellRenderCanvasFrame(bool bufferSwap) {
  // Goes straight to the canvas: gFrameCount and the canvas clock are left alone, so an extra
  // picture does not shift the frameSkip pattern.
  return CanvasHooks::exists() && CanvasHooks::renderFrame(false, bufferSwap);
}

// ---- Life --------------------------------------------------------------------------------------

bool DemoGame::initLibraries() { return runSteps(kLibraryStartUp, countof(kLibraryStartUp)); }

void DemoGame::shutdownLibraries() { runSteps(kLibraryShutdown, countof(kLibraryShutdown)); }

bool DemoGame::initGame(int argc, const char** argv) {
  if (!runSteps(kGameSetUp, countof(kGameSetUp)))
    return false;
  return runEntryScript(argc, argv);
}

void DemoGame::shutdownGame() { runSteps(kGameShutdown, countof(kGameShutdown)); }

// Whether $ScriptError (one "FILE Line: N - Syntax error." line per syntax error) names `file`.
static bool syntaxErrorIn(const char* file) {
  // The scan is by line start, so for "main.cs" the line "main.cs Line: 12 - Syntax error."
  // matches, but "scripts/main.cs Line: 12 ..." does not. The second comparison runs only after
  // the first n characters matched, so line + n stays inside the string. A null or empty variable
  // gives false.
  const char* errors = Con::getVariable("$ScriptError");
  const size_t n = strlen(file);
  for (const char* line = errors; line && *line;) {
    if (strncmp(line, file, n) == 0 && strncmp(line + n, " Line: ", 7) == 0)
      return true;
    line = strchr(line, '\n');
    if (line)
      line++;
  }
  return false;
}

bool DemoGame::runEntryScript(int argc, const char** argv) {
  FileStream file;
  const char* name = nullptr;
  if (argc > 1 && argv[1] && argv[1][0] && file.open(argv[1], Stream::Read, false))
    name = argv[1];
  if (!name) {
    name = "main.cs";
    if (!file.open(name, Stream::Read, false)) {
      char message[1024];
      snprintf(message, sizeof(message), "Failed to open \"%s\".", name);
      Con::errorf("%s", message);
      Platform::AlertOK("Error", message);
      return false;
    }
  }
  U32 size = file.getStreamSize();
  // One byte more than the file for the terminator, which also gives an empty file a valid empty
  // text.
  char* text = static_cast<char*>(dMalloc(size + 1));
  // A short read keeps what arrived: the text ends where the data ended.
  U32 got = 0;
  // After a failed read the stream position tells how much arrived. A position beyond size counts
  // as 0, which keeps the terminator's index within the buffer.
  if (size && file.read(size, text))
    got = size;
  else
    got = file.getPosition() <= size ? file.getPosition() : 0;
  file.close();
  text[got] = 0;
  // The name passed here must be the one given to syntaxErrorIn below, because that check compares
  // it literally with the start of each error line.
  Con::evaluate(text, false, name);
  dFree(text);
  // A syntax error in the entry script itself (not in a file it runs) fails the start: what
  // compiled before the error has run, but the game it describes is not there.
  return !syntaxErrorIn(name);
}

// processEvents comes last, so an event queued by one of the earlier steps is dispatched in this
// pass rather than the next. The telnet objects are tested for null, so a pass also works without
// them.
void DemoGame::runPass() {
  journalProcess();
  Net::process();
  Platform::process();
  if (TelConsole)
    TelConsole->process();
  if (TelDebugger)
    TelDebugger->process();
  TimeManager::process();
  processEvents();
}

// What main returns when the game could not start: the processor-halt status, so a failed start
// never reads as a game that powered off.
constexpr int kStartFailedStatus = 1;

int DemoGame::main(int argc, const char** argv) {
  if (!initLibraries())
    return kStartFailedStatus;
  // Set before initGame, because the entry script runs inside it and may read its arguments. The
  // names count from 0: "Game::argv0", "Game::argv1" and so on.
  Con::setIntVariable("Game::argc", argc);
  for (int i = 0; i < argc; i++) {
    char name[32];
    snprintf(name, sizeof(name), "Game::argv%d", i);
    Con::setVariable(name, argv[i]);
  }
  // The whole set-up table has run by the time this can be false, so the complete game and library
  // shutdowns are the right counterpart.
  if (!initGame(argc, argv)) {
    Platform::AlertOK("Error", "Failed to initialize game, shutting down.");
    shutdownGame();
    shutdownLibraries();
    return kStartFailedStatus;
  }
  // The remotes sample from the console entry on: what piled up during the start-up belongs to
  // no frame, and the loop's first read would take a full buffer of it (and warn of lost data).
  // The loop reads from its own start.
  KPADReset();
  // The flag is tested between passes, so a quit event lets the current pass finish.
  while (isRunning())
    runPass();
  shutdownGame();
  shutdownLibraries();
  return 0;
}

// ---- Handlers ----------------------------------------------------------------------------------

void DemoGame::textureKill() { TextureManager::makeZombie(); }
void DemoGame::textureResurrect() { TextureManager::resurrect(); }

void DemoGame::refreshWindow() {
  if (CanvasHooks::exists())
    CanvasHooks::resetUpdateRegions();
}

void DemoGame::processPacketReceiveEvent(PacketReceiveEvent* event) {
  GNet->processPacketReceiveEvent(event);
}

void DemoGame::processConnectedReceiveEvent(ConnectedReceiveEvent* event) {
  TCPObject::dispatchReceive(event);
}

void DemoGame::processConnectedAcceptEvent(ConnectedAcceptEvent* event) {
  TCPObject::dispatchAccept(event);
}

void DemoGame::processConnectedNotifyEvent(ConnectedNotifyEvent* event) {
  TCPObject::dispatchNotify(event);
}

void DemoGame::processMouseMoveEvent(MouseMoveEvent* event) {
  if (CanvasHooks::exists())
    CanvasHooks::processMouseMoveEvent(event);
}

void DemoGame::processInputEvent(InputEvent* event) {
  // Connection changes end here: neither the action maps nor the canvas sees them. The script
  // callback gets the device instance as text.
  if (event->action == SI_CONNECTED || event->action == SI_DISCONNECTED) {
    char channel[16];
    snprintf(channel, sizeof(channel), "%u", event->deviceInst);
    Con::executef(2, event->action == SI_CONNECTED ? "onDeviceConnected" : "onDeviceDisconnected",
                  channel);
    return;
  }
  // First taker wins. A global binding works even while the GUI would accept the same input, and
  // the ordinary action maps get what the canvas declined.
  if (ActionMap::handleEventGlobal(event))
    return;
  if (CanvasHooks::exists() && CanvasHooks::processInputEvent(event))
    return;
  ActionMap::handleEvent(event);
}

// Clears the flag that main's loop tests; the shutdown itself happens in main, not inside event
// dispatch.
void DemoGame::processQuitEvent() { setRunning(false); }

void DemoGame::processConsoleEvent(ConsoleEvent* event) {
  // The record's size bounds the text: a record cut short still ends inside its buffer.
  char text[MaxConsoleLineSize];
  // Tested before subtracting because the sizes are unsigned: a record shorter than its header
  // would otherwise wrap to a huge length. A record of header plus 5 bytes yields 5 characters.
  U32 len = event->size > sizeof(Event) ? event->size - sizeof(Event) : 0;
  // Leaves room for the terminator; longer text is cut.
  if (len > sizeof(text) - 1)
    len = sizeof(text) - 1;
  memcpy(text, event->data, len);
  text[len] = 0;
  const char* argv[] = {"eval", text};
  // The line is posted to the root group as an "eval" call at the current sim time rather than
  // evaluated in this handler.
  Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(2, argv, false), Sim::getCurrentTime());
}

void DemoGame::processTimeEvent(TimeEvent* event) {
  // A 5000 ms stall counts as 1024 ms everywhere below, including the real-time sum, so those
  // clocks fall behind the wall clock instead of jumping.
  const U32 elapsed = event->elapsedTime > 1024 ? 1024 : event->elapsedTime;
  // Game ms: fixed, or scaled real ms truncated (a negative setting gives no game time).
  U32 delta;
  if (gTimeAdvance)
    delta = gTimeAdvance > 0 ? U32(gTimeAdvance) : 0;
  else {
    // Truncation drops the fraction each frame: 17 ms at scale 0.5 is 8.5 and gives 8. The sign
    // test keeps a negative float from being converted to unsigned.
    F32 scaled = F32(elapsed) * gTimeScale;
    delta = scaled > 0.0f ? U32(scaled) : 0;
  }
  // 8 ms network ticks follow accumulated real time only.
  gLastRealTime += elapsed;
  // Rounds up to a multiple of 8. A sum of 10 gives 16, a tick if the last boundary was 8; a sum
  // of 16 gives 16 again, so no tick. A jump from 16 to 33 reaches 40 and still makes one tick
  // pass, not three.
  const U64 boundary = (gLastRealTime + 7) & ~U64(7);
  const bool tickPass = boundary > gLastTick;
  gLastTick = boundary > gLastTick ? boundary : gLastTick;

  Platform::advanceTime(elapsed);
  // The game step goes to the server, the sim and the client; the platform, the sim's real clock
  // and the canvas take the real step. With timeScale 0 and timeAdvance 0 the game stands still
  // while the GUI keeps moving. Server work, including its network pass, comes before the sim
  // advances, and client work after.
  serverProcess(delta);
  if (tickPass)
    GNet->processServer();
  Sim::advanceTime(delta);
  Sim::advanceRealTime(elapsed);
  clientProcess(delta);
  if (tickPass)
    GNet->processClient();
  ShellStartup::shadowCleanupUnused();
  if (CanvasHooks::exists() && gDGLRender) {
    // With frameSkip 3, frames 0, 3 and 6 render in full and the others pre-render only. The test
    // for 0 must come first, as it guards the modulo.
    const bool preRenderOnly = gFrameSkip != 0 && gFrameCount % U32(gFrameSkip) != 0;
    ShapeBase::incRenderFrame();
    CanvasHooks::advanceTime(elapsed);
    CanvasHooks::renderFrame(preRenderOnly, true);
    // Counted after rendering, so the first canvas frame is number 0 and is rendered in full.
    // Passes without a canvas do not count.
    gFrameCount++;
  } else {
    // No buffer swap paces this pass: wait for the display instead.
    Video::waitForRetrace();
  }
  GNet->checkTimeouts();
  fpsUpdate();
  // Written at the end of the frame, so a script run earlier in the frame reads the previous
  // frame's value, in seconds.
  Con::setFloatVariable("Sim::Time", F32(Platform::getVirtualMilliseconds()) / 1000.0f);
}

// ---- Display activation ----------------------------------------------------------------------

void GameDeactivate(bool noRender) {
  // Deactivated before it is disabled; GameReactivate goes the other way round. The state tests
  // let a repeated call pass without effect.
  if (Input::isActive())
    Input::deactivate();
  if (Input::isEnabled())
    Input::disable();
  // With rendering off, processTimeEvent keeps the game running but waits for the retrace instead
  // of drawing. False leaves the flag as it was.
  if (noRender)
    gDGLRender = false;
}

void GameReactivate() {
  if (!Input::isEnabled())
    Input::enable();
  if (!Input::isActive())
    Input::reactivate();
  // Turned on whatever noRender was, so reactivation also ends a rendering stop set elsewhere.
  gDGLRender = true;
  if (CanvasHooks::exists())
    CanvasHooks::resetUpdateRegions();
}

// ---- Frame rates -------------------------------------------------------------------------------

void fpsReset() {
  sFps.realStart = F32(Platform::getRealMilliseconds()) / 1000.0f;
  sFps.virtualStart = F32(Platform::getVirtualMilliseconds()) / 1000.0f;
  sFps.realLast = sFps.real = sFps.virtualLast = sFps.virt = sFps.frames = 0.0f;
  // Together with the 0.5 s test in fpsUpdate this gives the 0.75 s period: reset at 10.0 sets
  // 10.25, and the first figures appear after 10.75.
  sFps.next = sFps.realStart + 0.25f;
  sFps.init = true;
}

void fpsUpdate() {
  if (!sFps.init)
    fpsReset();
  const F32 real = F32(Platform::getRealMilliseconds()) / 1000.0f;
  const F32 virt = F32(Platform::getVirtualMilliseconds()) / 1000.0f;
  sFps.frames += 1.0f;
  // On the first frame after a reset the last times are still 0, so the difference would be the
  // whole clock reading, not one frame. That frame just records its times.
  if (sFps.frames > 1.0f) {
    const F32 keep = 1.0f - 0.07f;
    // Moving average with 7% weight on the newest frame: an average of 0.016 s and a frame of
    // 0.030 s give 0.01488 + 0.0021 = 0.01698 s. It starts from 0, so figures soon after a reset
    // read somewhat high.
    sFps.real = sFps.real * keep + (real - sFps.realLast) * 0.07f;
    sFps.virt = sFps.virt * keep + (virt - sFps.virtualLast) * 0.07f;
  }
  sFps.realLast = real;
  sFps.virtualLast = virt;
  if (real - sFps.next > 0.5f) {
    char text[32];
    // A smoothed 0.02 s prints as "50.0". The width of 4 pads smaller rates with a leading space,
    // as in " 9.5".
    snprintf(text, sizeof(text), "%4.1f", 1.0f / sFps.real);
    Con::setVariable("fps::real", text);
    snprintf(text, sizeof(text), "%4.1f", 1.0f / sFps.virt);
    Con::setVariable("fps::virtual", text);
    sFps.next = real + 0.25f;
  }
}

// ---- Script functions --------------------------------------------------------------------------

namespace {
// Shared by the C++ getters and the script functions below, so both report the same values.
constexpr S32 kVersionNumber = 1500;
constexpr const char* kVersionString = "Pelzor Demo 1.5.0 (QVE 1.5.0)";
constexpr const char* kCompileTime = "Jul  1 2009 at 11:53:05";
}  // namespace

S32 getVersionNumber() { return kVersionNumber; }
const char* getVersionString() { return kVersionString; }
const char* getCompileTimeString() { return kCompileTime; }

// The two numbers are the least and greatest argument counts, with the function's own name counted
// as argv[0]: 2, 2 means exactly one script argument, in argv[1].
ConsoleFunction(lockMouse, void, 2, 2, "(bool)") { Platform::setWindowLocked(dAtob(argv[1])); }
ConsoleFunction(setNetPort, bool, 2, 2, "(port)") { return Net::openPort(dAtoi(argv[1])); }
ConsoleFunction(saveJournal, void, 2, 2, "(file)") { Game->saveJournal(argv[1]); }
ConsoleFunction(playJournal, void, 2, 3, "(file [, break])") {
  // argv[2] may be read only when argc exceeds 2; without it the break flag is false.
  Game->playJournal(argv[1], argc > 2 ? dAtob(argv[2]) : false);
}
ConsoleFunction(getSimTime, S32, 1, 1, "()") { return S32(Sim::getCurrentTime()); }
ConsoleFunction(getRealSimTime, S32, 1, 1, "()") { return S32(Sim::getTargetTime()); }
ConsoleFunction(getRealTime, S32, 1, 1, "()") { return S32(Platform::getRealMilliseconds()); }
// A fixed answer, as is "Release" in getBuildString: neither follows the build's settings.
ConsoleFunction(isDebugBuild, bool, 1, 1, "()") { return false; }
ConsoleFunction(getVersionNumber, S32, 1, 1, "()") { return kVersionNumber; }
ConsoleFunction(getVersionString, const char*, 1, 1, "()") { return kVersionString; }
ConsoleFunction(getCompileTimeString, const char*, 1, 1, "()") { return kCompileTime; }
ConsoleFunction(getBuildString, const char*, 1, 1, "()") { return "Release"; }
