// The game framework's per-frame entry points and its start-up.
//
// The game shell's frame step calls serverProcess and then, after the sim clock has advanced,
// clientProcess, each with the frame's elapsed (scaled) game time in milliseconds. GameInit is
// called once by the shell's game set-up. Main thread only.
#ifndef KALVO_GAME_GAMEPROCESS_H
#define KALVO_GAME_GAMEPROCESS_H

#include "platform/types.h"

// Registers the game framework's console variables (preferences, "movementSpeed", "cameraFov").
void GameInit();
// Advances the server process list; true when a tick ran.
bool serverProcess(U32 elapsedMs);
// Advances the client side: the fixed-tick objects outside the process lists, the client process
// list, lag detection on the connection to the server, then the sound layer's cadence (which
// keeps its own 125 ms real-time test). The result is the client process list's.
bool clientProcess(U32 elapsedMs);

// The current camera field of view (degrees). Setting it sets the current and the target value
// (no zoom); the game connection sets it when its camera object changes or the server sends one.
F32 GameGetCameraFov();
void GameSetCameraFov(F32 fov);

extern F32 gMovementSpeed;

#endif
