// The graphics layer's debug reports and a few small helpers for the console's graphics types.
//
// Reports go to the debug output (OSReport, standard error), never to the console log: they run
// when memory is exhausted or the program panics, so they allocate nothing.
#ifndef KALVO_GRAPHICS_WIIGLREPORT_H
#define KALVO_GRAPHICS_WIIGLREPORT_H

#include "platform/platform.h"
#include "platform/types.h"
#include "sdk/gx/gx.h"
#include "sdk/mtx/mtx.h"

// "*** Wiigl Report ***": display-list and texture memory of the GL-like device, then one line
// per named GX texture format with its bytes and count.
void wiiglDumpMemory();
// Installs wiiglDumpMemory as the heap report's graphics hook (keeping the other hooks).
void wiiglInstallHeapReport();
// The resource manager's loaded resources, then the texture manager's textures, on the debug
// output. Either part is skipped while its manager does not exist.
void wiiDumpLoadedResources();

bool GXColorEqual(const GXColor& a, const GXColor& b);
bool Colorf32Equal(const Colorf32& a, const Colorf32& b);
bool Vec4Equal(const Vec4& a, const Vec4& b);
bool VecEqual(const Vec& a, const Vec& b);
// Each channel times 255, saturated to 0..255 (NaN gives 0).
void GXColorSetf(GXColor* color, const Colorf32& rgba);
// Each channel times 1/255.
void GXColorGetf(const GXColor& color, Colorf32* rgba);
// Per channel (a * b) >> 8.
GXColor GXColorMultiply(const GXColor& a, const GXColor& b);
// The smallest power of two >= v; 0 for 0 and for v above 2^31 (no 32-bit power is that big).
U32 getNextPower2(U32 v);
// getNextPower2(v) == v (true for 0).
bool isPower2(U32 v);

#endif
