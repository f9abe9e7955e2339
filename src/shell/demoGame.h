// The program's one game object (`DemoGame`, the global `Game`).
//
// `main` is the whole life of the program: the library start-up, "Game::argc"/"Game::argv%d", the
// game's set-up ending in the entry script, the main loop while the game runs (journal step,
// network, platform step, time manager, event dispatch), then the game's and the libraries'
// shutdown. Start-up, set-up and shutdown are each one table of steps walked in order
// (demoGame.cpp); their steps into other subsystems, empty for those not built yet, are the
// start-up steps of shellStartup.cpp.
//
// A time event is one frame (`processTimeEvent`): real elapsed ms clamped to 1024, game ms scaled
// by "timeScale" or fixed by "timeAdvance", 8 ms network ticks on real time, the sim clocks, the
// canvas render and the frame-rate figures. A frame that reaches no buffer swap (no canvas yet,
// rendering off) waits for one video retrace instead, so the loop is paced by the display either
// way and a headless run on the virtual clock advances one video frame per pass.
//
// Input events go first to the connection callbacks (actions 5 and 6), then the global action map,
// the canvas, and the topmost action map. Main thread only.
#ifndef KALVO_SHELL_DEMOGAME_H
#define KALVO_SHELL_DEMOGAME_H

#include "platform/gameInterface.h"

class DemoGame : public GameInterface {
public:
  int main(int argc, const char** argv) override;
  void textureKill() override;
  void textureResurrect() override;
  void refreshWindow() override;
  void processPacketReceiveEvent(PacketReceiveEvent* event) override;
  void processMouseMoveEvent(MouseMoveEvent* event) override;
  void processInputEvent(InputEvent* event) override;
  void processQuitEvent() override;
  void processTimeEvent(TimeEvent* event) override;
  void processConsoleEvent(ConsoleEvent* event) override;
  // Socket records of script TCP objects (TCPObject::dispatch...).
  void processConnectedReceiveEvent(ConnectedReceiveEvent* event) override;
  void processConnectedAcceptEvent(ConnectedAcceptEvent* event) override;
  void processConnectedNotifyEvent(ConnectedNotifyEvent* event) override;

  // The phases of `main`, public for tests that drive the life step by step.
  bool initLibraries();
  void shutdownLibraries();
  bool initGame(int argc, const char** argv);
  bool runEntryScript(int argc, const char** argv);
  void shutdownGame();
  // One pass of the main loop.
  void runPass();
};

// Frame-step state. "timeScale", "timeAdvance" and "frameSkip" are bound to the first three.
extern F32 gTimeScale;
extern S32 gTimeAdvance;
extern S32 gFrameSkip;
extern U32 gFrameCount;   // frames handed to the canvas
// Real ms of all frames as a 64-bit count of whole ms (the same sums as a float holding whole ms
// below 2^24 ms, without the float's rounding stall after about 4.7 hours).
extern U64 gLastRealTime;
extern U64 gLastTick;     // the last 8 ms boundary reached by gLastRealTime
extern bool gDGLRender;   // rendering on

// The display going away (noRender: stop drawing) and coming back; called by the video layer.
void GameDeactivate(bool noRender);
void GameReactivate();

// The frame-rate figures, published as "fps::real" and "fps::virtual" about every 0.75 s.
void fpsReset();
void fpsUpdate();

// The program's version, the same values the script functions return.
S32 getVersionNumber();
const char* getVersionString();
const char* getCompileTimeString();

// The parts of later subsystems that the loop and the routing call: the canvas ("Canvas").
// The default table reaches the GUI's canvas (shellStartup.cpp); tests install their own. Every
// call goes through the wrapper of its entry: a null entry does nothing (answers false), a null
// `exists` means no canvas.
namespace CanvasHooks {
struct Table {
  bool (*exists)();
  bool (*processInputEvent)(InputEvent* event);
  void (*processMouseMoveEvent)(MouseMoveEvent* event);
  void (*advanceTime)(U32 elapsedMs);
  void (*renderFrame)(bool preRenderOnly, bool bufferSwap);
  void (*resetUpdateRegions)();
};
extern const Table* gTable;  // never null: the GUI's canvas unless a test installed its own
// Installs the table (it must outlive its installation); null restores the GUI's.
void install(const Table* table);

inline bool exists() { return gTable->exists && gTable->exists(); }
// True when the canvas took the event.
inline bool processInputEvent(InputEvent* event) {
  return gTable->processInputEvent && gTable->processInputEvent(event);
}
inline void processMouseMoveEvent(MouseMoveEvent* event) {
  if (gTable->processMouseMoveEvent)
    gTable->processMouseMoveEvent(event);
}
inline void advanceTime(U32 elapsedMs) {
  if (gTable->advanceTime)
    gTable->advanceTime(elapsedMs);
}
// False when the table has no render entry.
inline bool renderFrame(bool preRenderOnly, bool bufferSwap) {
  if (!gTable->renderFrame)
    return false;
  gTable->renderFrame(preRenderOnly, bufferSwap);
  return true;
}
inline void resetUpdateRegions() {
  if (gTable->resetUpdateRegions)
    gTable->resetUpdateRegions();
}
}  // namespace CanvasHooks
// One canvas frame outside the loop (the home-button menu's picture of the game); false when no
// canvas exists.
bool shellRenderCanvasFrame(bool bufferSwap);

#endif
