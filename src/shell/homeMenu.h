// The home-button menu's shell side (homeMenu.cpp): its data loaded once from the disc folder
// "HomeButton2", and the menu's own loop over the frozen game picture, run on the main thread
// when HOME is pressed (homemenuStart, shell_local.h; homemenuInit, shellServices.h). The menu
// itself is sdk/hbm. While it runs: the platform clock is frozen, engine sounds are paused, the
// audio frame callback is an empty one, the speaker streams are stopped and every remote's
// pointer is on; closing it puts all of that back and calls "onHBMClosed".
#ifndef KALVO_SHELL_HOMEMENU_H
#define KALVO_SHELL_HOMEMENU_H

#include "platform/types.h"
#include "sdk/hbm/hbm.h"

// Engine sounds around the menu (pause all, resume all), installed by the sound layer at
// start-up (copied; null entries do nothing).
struct HomeMenuSoundHooks {
  void (*pauseAll)();
  void (*unpauseAll)();
};
void homemenuSetSoundHooks(const HomeMenuSoundHooks* hooks);

// True once homemenuInit has loaded every file and created the menu.
bool homemenuReady();
// The layout archive of a system language ("/homeBtn.arc" for 0 and any language outside 0-6)
// and the language the menu is told (0 for those).
const char* homemenuLayoutFile(S32 language, S32* menuLanguage);
// Whether a remote whose probe gave `probe` is fed to the menu (0, -2, -3, -4, -7).
bool homemenuProbeFeeds(S32 probe);
// Builds the menu's feed for this frame: per remote its newest sample (its extension part
// cleared) and pointer, or none when the probe says so or the read gave no sample.
void homemenuInputUpdate(HBMControllerData* feed);
// Fades the audio master volume to `volume` over 15 video retraces: a fixed step of the
// difference / 15 (truncated toward zero) per retrace, clamped to 0-32,768, then the target.
void soundFadeTo(U16 volume);
// The menu's sound callback: logs "SoundCallback: %d, %d" and returns 0.
S32 SoundCallback(S32 event, S32 id);

#endif
