// What the platform's stop sequence and the reports need of the graphics device, which sits above
// the platform: a table of hooks that the device installs when it starts its frame loop. Until
// then (a program without the graphics layer, or before the device starts) the stop sequence has
// no graphics work to stop and the last synchronisation token reads 0.
//
// Main thread only (the install); the hooks themselves run on the thread that stops the program.
#ifndef KALVO_PLATFORM_GRAPHICSSEAMS_H
#define KALVO_PLATFORM_GRAPHICSSEAMS_H

#include "platform/types.h"

// Both entries are set.
struct GraphicsShutdownHooks {
  // Called by the stop sequence: ends the device's own thread (its clean-up thread).
  void (*stop)();
  // The draw-sync token the last frame swap set (0 before the first), for the protection report.
  U16 (*lastSyncToken)();
};

// Installs the table (null: removes it). The table must outlive its installation.
void wiiInstallGraphicsHooks(const GraphicsShutdownHooks* hooks);
// The installed table's token, or 0 when none is installed.
U16 wiiGraphicsLastSyncToken();

#endif
