// Internals shared by the GX calls (gx.cpp) and the GD encoders (gdEncode.cpp): the command
// emitters and the library's shadow of registers that the GPU cannot mask.
#ifndef SDK_GX_LOCAL_H
#define SDK_GX_LOCAL_H

#include "sdk/gx/gd.h"
#include "sdk/gx/gx.h"

namespace gx {

// The command recorder (gxRecord.cpp), on while KALVO_GX_RECORD names a file: every gdRun of the
// library is bracketed by recordRunBegin/End; the GPU's read hook and the display copy hook add
// memory and frame records. Off, its whole cost is the test of gRecording at each run.
extern bool gRecording;
void recordStart(GdGpu* gpu);  // at the first GXInit
void recordRunBegin(const u8* bytes, u32 size);
void recordRunEnd(const u8* bytes, u32 used);
void recordFrame(u32 phys, u32 width, u32 lines, u32 stride);

// While positive, bytes written through the pipe are added to __writeSize (the GD encoders);
// the pipe's window is closed so that every write goes through gxPipeWrite and is counted.
extern int gCounting;
struct Counted {
  Counted() {
    ++gCounting;
    gxPipeWindow.end = 0;
  }
  ~Counted() { --gCounting; }
};

void put8(u8 v);
void put16(u16 v);
void put32(u32 v);
void putF(f32 v);

void emitBP(u32 reg, u32 value);
// Writes only the bits of mask (through the BP mask register).
void emitBPMasked(u32 reg, u32 mask, u32 value);
void emitCP(u32 reg, u32 value);
void emitXF(u32 addr, const u32* values, u32 n);
void emitXF1(u32 addr, u32 value);
void emitXFf(u32 addr, const f32* values, u32 n);

// Shadows of CP/XF words that calls change a part of.
struct Shadow {
  u32 vcdLo, vcdHi;
  u32 vat[8][3];
  u32 matIndexA, matIndexB;  // XF/CP matrix index words: position and texture 0-3, texture 4-7
  f32 vp[6];  // left, top, width, height, near, far
  f32 zScale, zOffset;
  // Texture coordinate scales: the size of each loaded map, each stage's order (coord, map,
  // map enabled), the stage count, coords scaled by hand; sent at the next GXBegin when dirty.
  u16 mapW[8], mapH[8];
  u8 orderCoord[16], orderMap[16];
  bool orderOn[16];
  u32 numStages;
  u8 manualScale;   // bit per coordinate
  u32 sentScale[8];  // last SU_SIZE pair sent per coordinate (s | t << 16), ~0 when none
  bool scaleDirty;
};
void noteTevOrder(u32 stage, GXTexCoordID coord, GXTexMapID map);
extern Shadow gShadow;

u32 physOf(const void* p);
u32 packRGBA(GXColor c);
void sendViewport();
u32 lightBase(GXLightID light);
void spotCoefficients(f32 cutoff, GXSpotFn fn, f32* a);
void encTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, GXBool normalize, u32 postMtx);
void encTexLookupMode(GXTexMapID map, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter minFilt,
                      GXTexFilter magFilt, f32 minLod, f32 maxLod, f32 lodBias, GXBool biasClamp,
                      GXBool doEdgeLod, GXAnisotropy maxAniso);
void encTexImgAttr(GXTexMapID map, u16 width, u16 height, GXTexFmt format);

}  // namespace gx

#endif
