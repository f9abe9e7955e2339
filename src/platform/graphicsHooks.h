// What the platform's stop sequence and the reports need of the graphics device, which sits above
// the platform: a table of hooks that the device installs when it starts its frame loop. Until
// then (a program without the graphics layer, or before the device starts) the stop sequence has
// no graphics work to stop and the last synchronisation token reads 0.
//
// Main thread only (the install); the hooks themselves run on the thread that stops the program.
#ifndef KALVO_PLATFORM_GRAPHICSHOOKS_H
#define KALVO_PLATFORM_GRAPHICSHOOKS_H

#include "platform/types.h"

namespace GraphicsHooks {
struct Table {
  // Called by the stop sequence: ends the device's own thread (its clean-up thread).
  void (*stop)();
  // The draw-sync token the last frame swap set (0 before the first), for the protection report.
  U16 (*lastSyncToken)();
};
extern const Table* gTable;  // installed by the graphics device, or null
// Installs the table (null: removes it). The table must outlive its installation.
inline void install(const Table* table) { gTable = table; }

inline void stop() {
  if (gTable && gTable->stop)
    gTable->stop();
}
// 0 when none is installed.
inline U16 lastSyncToken() { return gTable && gTable->lastSyncToken ? gTable->lastSyncToken() : 0; }
}  // namespace GraphicsHooks

#endif
