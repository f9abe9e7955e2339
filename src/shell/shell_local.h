// Internal to src/shell: the start-up steps the tables take into other subsystems
// (shellStartup.cpp). A step of a subsystem not built yet is a named empty function that the code
// of that subsystem fills with the real call, so the start-up, set-up and shutdown tables already
// hold every step in its place.
#ifndef KALVO_SHELL_SHELL_LOCAL_H
#define KALVO_SHELL_SHELL_LOCAL_H

#include "platform/types.h"

namespace ShellStartup {
// Library start-up and shutdown.
void registerResourceLoaders();  // .uft .gft .dif .ter .dts .map (bitmaps: gBitmap.h; .dml:
                                 // materialList.h)
void interiorsInit();  // lightmap manager, interior instances
void shapesInit();
void shapesDestroy();
void interiorsDestroy();
// The game's set-up and shutdown.
void terrainRenderInit();
void sceneGraphsCreate();  // client and server scene graphs and roots
void decalManagerCreate();
void managersCreate();  // detail manager, paths, particles, bad-word filter
void managersDestroy();
void sceneGraphsDestroy();  // decal manager, roots and graphs; the five globals to null
void terrainRenderShutdown();
// The frame step.
// The home menu pauses and resumes engine sounds; client profiles load after downloads.
void soundHooksInstall();
void shadowCleanupUnused();
// The hooks through which the GUI's canvas reaches the shell (installed at the game's set-up).
void guiHooksInstall();
}  // namespace ShellStartup

// The shell's services that the input layer calls (shellServices.cpp).
// Runs the home-button menu to its end (homeMenu.cpp); nothing when its set-up failed.
void homemenuStart();
// The platform message boxes (wiiGuiBoxes.cpp): dialogs the scripts define, shown on the
// canvas's topmost layer until answered. A box whose dialog, frame or text object is missing shows
// nothing and returns the previous answer at once (0 before any answer). The title is not shown.
// The popup shows the text function's text until the function gives none.
void wiiGuiMessageBoxPopup(const char* title, const char* (*textFunction)());
// 1 OK (or yes), 2 no (or cancel).
S32 wiiGuiMessageBoxOk(const char* title, const char* text);
S32 wiiGuiMessageBoxYesNo(const char* title, const char* text);
S32 wiiGuiMessageBoxOkCancel(const char* title, const char* text);
// The yes/no box with its two labels set ("MBYesNoTextA", "MBYesNoTextB"; a missing one skipped).
S32 wiiGuiMessageBoxCustom(const char* title, const char* text, const char* labelA,
                           const char* labelB);
// The text of the topmost open box, its frame refitted; nothing when no box is open.
void wiiGuiSetText(const char* text);
// The number of boxes waiting for an answer.
U32 wiiGuiOpenBoxes();
// The event filter of the game object: while a box is open takes every event (input and pointer
// moves go to the canvas).
struct Event;
bool shellGuiProcessEvent(Event* event);
// Shows NAND messages 0, 1 (with 1 block), 2-6 and 10-13 in their boxes one after another.
void TestMessageNAND();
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
