// MIX: the audio mixer's per-voice settings layer over AX.
//
// Only the calls the sound device makes exist: start, stop and the per-frame update. No voice is
// handed to the mixer yet, so the update has nothing to apply. Interrupt context: MIXUpdateSettings
// runs inside the audio frame (holding the interrupt lock); the others on the main thread.
#ifndef SDK_MIX_H
#define SDK_MIX_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the mixer; a second call while started does nothing.
void MIXInit(void);
// Stops it; without a start it does nothing.
void MIXQuit(void);
// Applies the settings changed since the last frame to their voices (none are held yet).
void MIXUpdateSettings(void);
// TRUE between MIXInit and MIXQuit (tests).
BOOL hostMixIsInit(void);

#ifdef __cplusplus
}
#endif

#endif
