// AX: the audio DSP's voices and mixer.
//
// AXInit installs the DSP's own audio-DMA callback (AIRegisterDMACallback), which runs the frame
// callback registered with AXRegisterCallback once per audio frame. Voices and mixing are
// completed with the sound system.
#ifndef SDK_AX_H
#define SDK_AX_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AXUserCallback)(void);

void AXInit(void);
void AXQuit(void);
BOOL AXIsInit(void);
// Installs the per-frame callback and returns the previous one.
AXUserCallback AXRegisterCallback(AXUserCallback callback);

// Master and auxiliary return volumes, 0x8000 = unity gain.
u16 AXGetMasterVolume(void);
void AXSetMasterVolume(u16 volume);
u16 AXGetAuxAReturnVolume(void);
u16 AXGetAuxBReturnVolume(void);
u16 AXGetAuxCReturnVolume(void);
void AXSetAuxAReturnVolume(u16 volume);
void AXSetAuxBReturnVolume(u16 volume);
void AXSetAuxCReturnVolume(u16 volume);

// Host: runs one audio frame as the DMA interrupt would (tests).
void hostAxRunFrame(void);

#ifdef __cplusplus
}
#endif

#endif
