// SYN: the wave-table synthesiser that plays MIDI notes on AX voices.
//
// Only the calls the sound device makes exist: start, stop and the per-frame run. No synthesiser
// is made yet, so a frame has nothing to run. Interrupt context: SYNRunAudioFrame runs inside the
// audio frame (holding the interrupt lock); the others on the main thread.
#ifndef SDK_SYN_H
#define SDK_SYN_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the library; a second call while started does nothing.
void SYNInit(void);
// Stops it; without a start it does nothing.
void SYNQuit(void);
// Runs one audio frame of every synthesiser (none exist yet).
void SYNRunAudioFrame(void);
// TRUE between SYNInit and SYNQuit (tests).
BOOL hostSynIsInit(void);

#ifdef __cplusplus
}
#endif

#endif
