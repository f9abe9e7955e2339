// The game framework's per-frame entry points and its start-up.
//
// The game shell's frame step calls serverProcess and then, after the sim clock has advanced,
// clientProcess, each with the frame's elapsed (scaled) game time in milliseconds. GameInit is
// called once by the shell's game set-up. Main thread only.
#ifndef KALVO_GAME_GAMEPROCESS_H
#define KALVO_GAME_GAMEPROCESS_H

#include "core/stream.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

struct CameraQuery;

// Registers the game framework's console variables (preferences, "movementSpeed", "cameraFov"),
// the collision test's and the shape viewer's.
void GameInit();
// Advances the server process list; true when a tick ran.
bool serverProcess(U32 elapsedMs);
// Advances the client side: the shape viewer's shapes, the fixed-tick objects outside the
// process lists, the client process list, the collision test around the control camera, lag
// detection on the connection to the server, then the sound layer's cadence (which keeps its own
// 125 ms real-time test). The result is the client process list's.
bool clientProcess(U32 elapsedMs);

// ---- Field of view (degrees) --------------------------------------------------------------------
// The current value zooms toward the target at the zoom speed (milliseconds a zoom of 90 degrees
// takes, 0..2000; 0 jumps) on the platform's virtual clock; it advances only in
// GameUpdateCameraFov, which the game view calls once a frame before its camera query.
F32 GameGetCameraFov();
// Sets the current and the target value (no zoom); the game connection calls it when its camera
// object changes or the server sends one.
void GameSetCameraFov(F32 fov);
void GameSetCameraTargetFov(F32 fov);
// Advances the zoom, applies the value to the control object (reading back what it clamped)
// and rewrites "cameraFov".
void GameUpdateCameraFov();
F32 GameGetDefaultFov();
F32 GameGetTargetFov();
S32 GameGetZoomSpeed();
// The script functions setFov, setDefaultFov and setZoomSpeed (clamped to 1..179 and 0..2000).
void GameSetFov(F32 fov);
void GameSetDefaultFov(F32 fov);
void GameSetZoomSpeed(S32 ms);

// ---- The 3D view ---------------------------------------------------------------------------------
// The control camera of the connection to the server and its velocity (no view blending).
bool GameGetCameraTransform(MatrixF* mat, Point3F* velocity);
// Fills a view's camera from the connection to the server's control object: near 0.1, far 1000
// without a sky, fov in radians. False without a connection or control camera.
bool GameProcessCameraQuery(CameraQuery* query);
// Draws the client scene graph with depth testing into the prepared view, then the collision
// test's results.
void GameRenderWorld();

// One full-screen filter quad: its colour, alpha = the capped value.
struct GameFilterQuad {
  ColorF colour;
  F32 alpha;
};
enum { GameMaxFilterQuads = 4 };
// The filters to draw over a view, in order (damage flash red capped at 0.76, white-out
// (1, 1, 0.92), black-out, the object's invincibility effect blue; each capped at 1 unless said
// otherwise, drawn only when above 0). None unless the query's object is a shape object.
U32 GameFilterQuads(const CameraQuery& query, GameFilterQuad out[GameMaxFilterQuads]);
// Draws GameFilterQuads as blended full-screen quads, then the submerged camera's overlay.
void GameRenderFilters(const CameraQuery& query);
// The overlay drawn over a shape object's view after its filter quads (the effects' under-lava
// overlay, which decides itself whether the camera is in lava); installed at start-up, null:
// none.
void GameSetSubmergedOverlay(void (*draw)());
// A cube of half-size `size` around pos as six coloured line loops.
void wireCube(F32 size, Point3F pos);
// Gives the 3D views the lighting query (SceneLightingHooks::isLighting).
void GameInstallViewServices();

// ---- Script helpers --------------------------------------------------------------------------------
// strToPlayerName before the markup strip: leading spaces and underscores skipped, at most 16
// characters, control bytes and , . ' ` dropped, runs of spaces/underscores collapsed.
void GameStrToPlayerName(const char* text, char out[17]);
// "%g" / "%g.%g" texts of the client control object's altitude and speed; "0" without one.
void GameControlObjectAltitude(char* buffer, U32 size);
void GameControlObjectSpeed(char* buffer, U32 size);
// Box search of the server container: the first id (0 none); the next ones skip objects deleted
// since the search.
U32 GameContainerFindFirst(U32 mask, const Point3F& centre, const Point3F& extent);
U32 GameContainerFindNext();
void GameScreenShot(const char* file, const char* format);
void GamePanoramaScreenShot(const char* base, const char* countAndFormat);

extern F32 gMovementSpeed;

#endif
