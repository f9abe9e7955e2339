// The program's start-up: the console entry that process main hands over to, and the allocator it
// gives the Wii Remote library.
#ifndef KALVO_KALVO_ENTRY_KALVOENTRY_H
#define KALVO_KALVO_ENTRY_KALVOENTRY_H

#include "platform/types.h"

// Brings the console's services up in order (the shell's services first, then heaps, video, the
// locked cache, controller ports, audio, DSP, movie player, CPU error handlers, the remote
// allocator and controllers, the console-log consumer, the platform font, the system language,
// the reset and power callbacks, the home-button menu) and returns what the game object's main
// returns.
int wiiConsoleMain();

// Wii Remote library allocator (MEM2, from the top) and its release.
void* wpadAlloc(U32 size);
U8 wpadFree(void* p);

#endif
