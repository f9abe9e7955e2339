// What the console entry and the reports need of the graphics layer before it exists: the
// platform font step, the clean-up thread the stop sequence cancels, and the last
// synchronisation token the protection report prints. The graphics device sets the last two.
#ifndef KALVO_PLATFORM_GRAPHICSSEAMS_H
#define KALVO_PLATFORM_GRAPHICSSEAMS_H

#include "platform/types.h"
#include "sdk/os/os.h"

// Creates the platform font: an empty step on this console.
void createFontInit();
// The graphics device's clean-up thread, or null while none runs.
extern OSThread* CUThread;
extern U16 wiiglLastSyncToken;

#endif
