// Internal to src/shell: the steps of subsystems that are not built yet. Each is a named empty
// function (shellSeams.cpp) that the code of that subsystem replaces with the real call, so
// the start-up, set-up and shutdown tables already hold every step in its place.
#ifndef KALVO_SHELL_SHELL_LOCAL_H
#define KALVO_SHELL_SHELL_LOCAL_H

#include "platform/types.h"

struct ShellSeams;

namespace ShellSeam {
// Library start-up and shutdown.
void registerResourceLoaders();  // .uft .gft .dif .ter .dts .map (bitmaps: gBitmap.h; .dml:
                                 // materialList.h)
void midiSystemInit();
void interiorsInit();  // lightmap manager, interior instances
void shapesInit();
void shapesDestroy();
void interiorsDestroy();
// The game's set-up and shutdown.
void terrainRenderInit();
void gameInit();
void moveManagerInit();
void sceneGraphsCreate();  // client and server scene graphs and roots
void decalManagerCreate();
void managersCreate();  // detail manager, paths, particles, bad-word filter
void managersDestroy();
void sceneGraphsDestroy();  // decal manager, roots and graphs; the five globals to null
void terrainRenderShutdown();
// The loop and the frame step.
void serverProcess(U32 deltaMs);
void clientProcess(U32 deltaMs);
void shadowCleanupUnused();
void shapeBaseNextRenderFrame();
// The canvas of the GUI: the loop's table (the default of `shellSetSeams`), and the hooks
// through which the canvas reaches the shell (installed at the game's set-up).
const ShellSeams& canvasSeams();
void guiHooksInstall();
}  // namespace ShellSeam

// The shell's services that the input layer calls (shellServices.cpp).
// Runs the home-button menu to its end (homeMenu.cpp); nothing when its set-up failed.
void homemenuStart();
// The platform message box with a text function: returns when the function gives no text. Until
// the message boxes are built the function is asked once and no box is shown.
void wiiGuiMessageBoxPopup(const char* title, const char* (*textFunction)());
// The OK box (1) and the yes/no box (1 yes, 2 no). 0 when no box could be shown (no dialog is
// defined), which is always the case until the message boxes are built.
S32 wiiGuiMessageBoxOk(const char* title, const char* text);
S32 wiiGuiMessageBoxYesNo(const char* title, const char* text);
// The console's NAND message `key` (0-13; "Unknown NAND error." otherwise) in a static buffer
// overwritten by the next call; key 10 names the title, key 1 keeps its "%d" for the caller.
// In the system language (systemMessages.cpp).
const char* wiiGetNANDMessage(S32 key);
// The console's controller message `key` (0-10) in the system language, in a static buffer
// overwritten by the next call; null for an unknown key.
const char* wiiGetCONTMessage(S32 key);


// The loading heartbeat (heartBeat.cpp) and the wrist-strap reminder (strapReminder.cpp), the
// shell's entries for HeartBeat and showStrapReminder.
void shellHeartBeat();
void shellShowStrapReminder();
// While the engine's sound is muted (volumeSoundOff): true, with the volumes the mute saved.
bool shellMutedVolumes(U16* master, U16* auxA, U16* auxB, U16* auxC);

#endif
