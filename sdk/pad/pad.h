// PAD: the four controller ports. The engine only initialises them and stops their rumble; no
// controller is ever attached on the host.
#ifndef SDK_PAD_H
#define SDK_PAD_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PAD_MAX_CONTROLLERS 4
#define PAD_MOTOR_STOP 0
#define PAD_MOTOR_RUMBLE 1
#define PAD_MOTOR_STOP_HARD 2

// Initialises the ports. Returns TRUE; later calls do nothing.
BOOL PADInit(void);
// Sets the rumble motor of a port; an out-of-range port is ignored.
void PADControlMotor(s32 chan, u32 command);

// Host queries: whether PADInit ran, a port's last motor command.
BOOL hostPadIsInit(void);
u32 hostPadMotor(s32 chan);

#ifdef __cplusplus
}
#endif

#endif
