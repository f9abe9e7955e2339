// WPAD: the Wii Remote library (channels, allocator, rumble). Reading, pointer, extensions and
// the speaker are completed with the input system.
#ifndef SDK_WPAD_H
#define SDK_WPAD_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WPAD_MAX_CONTROLLERS 4
#define WPAD_MOTOR_STOP 0
#define WPAD_MOTOR_RUMBLE 1

typedef void* (*WPADAlloc)(u32 size);
typedef u8 (*WPADFree)(void* ptr);

// Installs the allocator the library takes its work memory from. Returns 0.
s32 WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
void WPADInit(void);
BOOL WPADIsInit(void);
// Turns a remote's rumble motor on (1) or off (0); an out-of-range channel is ignored.
void WPADControlMotor(s32 chan, u32 command);

// Host queries.
u32 hostWpadMotor(s32 chan);
WPADAlloc hostWpadAllocator(void);

#ifdef __cplusplus
}
#endif

#endif
