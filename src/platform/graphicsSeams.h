// What the console entry and the reports need of the graphics layer: two things the graphics
// device defines (src/graphics/wiiglSwap.cpp): its clean-up thread, which the stop sequence
// cancels, and the last synchronisation token, which the protection report prints.
#ifndef KALVO_PLATFORM_GRAPHICSSEAMS_H
#define KALVO_PLATFORM_GRAPHICSSEAMS_H

#include "platform/types.h"
#include "sdk/os/os.h"

// The graphics device's clean-up thread, or null while none runs.
extern OSThread* CUThread;
// The draw-sync token the last frame swap set (0 before the first).
extern U16 wiiglLastSyncToken;

#endif
