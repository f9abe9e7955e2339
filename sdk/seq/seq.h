// SEQ: the MIDI sequencer that drives the synthesiser (sdk/syn).
//
// Only the calls the sound device makes exist: start, stop and the per-frame run. No sequence is
// prepared yet, so a frame has nothing to run. Interrupt context: SEQRunAudioFrame runs inside the
// audio frame (holding the interrupt lock); the others on the main thread.
#ifndef SDK_SEQ_H
#define SDK_SEQ_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the library; a second call while started does nothing.
void SEQInit(void);
// Stops it; without a start it does nothing.
void SEQQuit(void);
// Runs one audio frame of every playing sequence (none exist yet).
void SEQRunAudioFrame(void);
// TRUE between SEQInit and SEQQuit (tests).
BOOL hostSeqIsInit(void);

#ifdef __cplusplus
}
#endif

#endif
