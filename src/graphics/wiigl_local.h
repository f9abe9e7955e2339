// Internals of the GL-like device shared by its files: the state record, the dirty bits, the
// matrix stacks, the vertex buffer, the array records and the display-list store.
//
// Two copies of TWiiglState: g_state (wanted; every setter writes it) and g_lastState (last sent
// to GX; each sender copies the fields it sent). A setter sets its dirty bit when the new value
// differs from g_lastState, and its touch bit whatever the value (display-list recording uses
// the touch bits to learn which state a list set). wiiglUpdateState sends the dirty groups in a
// fixed order: polygon offset, alpha test, blend, depth, cull, light colours, lighting, fog,
// projection, model-view; then lights, texture environment, textures, coordinate generation,
// texture matrices.
//
// Invariants: between wiiglBegin and wiiglEnd the write-gather pipe points into the vertex
// buffer and nothing else writes GX commands; while a list records it points there too. Blocks in
// the vertex buffer start at multiples of 32.
#ifndef KALVO_GRAPHICS_WIIGL_LOCAL_H
#define KALVO_GRAPHICS_WIIGL_LOCAL_H

#include <string.h>

#include "graphics/texelTiles.h"
#include "graphics/wiigl.h"
#include "sdk/gx/gd.h"
#include "sdk/gx/gx.h"
#include "sdk/os/os.h"

// ---- Dirty and touch bits ----
enum : U32 {
  WIIGL_DIRTY_CULL = 0x1,
  WIIGL_DIRTY_DEPTH = 0x2,
  WIIGL_DIRTY_POLYGON_OFFSET = 0x4,
  WIIGL_DIRTY_BLEND = 0x8,
  WIIGL_DIRTY_ALPHA_TEST = 0x10,
  WIIGL_DIRTY_LIGHTING = 0x20,
  WIIGL_DIRTY_LIGHT_COLOR = 0x40,
  WIIGL_DIRTY_TEXTURE_2D = 0x80,
  WIIGL_DIRTY_PROJECTION = 0x100,
  WIIGL_DIRTY_MODELVIEW = 0x200,
  WIIGL_DIRTY_MATERIAL0 = 0x400,
  WIIGL_DIRTY_MATERIAL1 = 0x800,
  WIIGL_DIRTY_FOG = 0x1000,
  WIIGL_DIRTY_VERTEX_ARRAY = 0x2000,
  WIIGL_DIRTY_NORMAL_ARRAY = 0x4000,
  WIIGL_DIRTY_COLOR_ARRAY0 = 0x8000,
  WIIGL_DIRTY_COLOR_ARRAY1 = 0x10000,
  WIIGL_DIRTY_ALL_WORD = 0x1FFFF,
};
// The six per-unit (per-light) bytes after the word; bit n = unit n or light n.
enum {
  WIIGL_UNIT_TEV = 0,
  WIIGL_UNIT_TEXTURE = 1,
  WIIGL_UNIT_TEXGEN = 2,
  WIIGL_UNIT_TEXMATRIX = 3,
  WIIGL_UNIT_LIGHT = 4,
  WIIGL_UNIT_TEXCOORD_ARRAY = 5,
  WIIGL_UNIT_BYTES = 6,
};
struct TWiiglDirty {
  U32 word;
  U8 unit[WIIGL_UNIT_BYTES];

  void clear() { *this = TWiiglDirty{}; }
  bool any() const {
    U8 u = 0;
    for (U8 b : unit) u |= b;
    return word || u;
  }
  void orIn(const TWiiglDirty& o) {
    word |= o.word;
    for (int i = 0; i < WIIGL_UNIT_BYTES; ++i) unit[i] |= o.unit[i];
  }
  void clearBits(const TWiiglDirty& o) {
    word &= ~o.word;
    for (int i = 0; i < WIIGL_UNIT_BYTES; ++i) unit[i] &= (U8)~o.unit[i];
  }
};

// ---- The state record ----
// One combine argument: GL source and operand of the colour and of the alpha.
struct TWiiglTexEnvSource {
  U32 sourceRGB, operandRGB, sourceAlpha, operandAlpha;
};
struct TWiiglTextureUnit {
  U32 envMode;
  F32 envColor[4];  // as given, not clamped
  U32 combineRGB;
  U32 combineAlpha;
  F32 rgbScale;
  S32 colorChannel;  // rasterised channel the combine reads: 0, 1, or -1 for none
  U16 rgbSourceCount;
  U16 alphaSourceCount;
  U8 usesConstant;  // GL_COMBINE with a GL_CONSTANT among the used sources
  TWiiglTexEnvSource sources[4];
};
struct TWiiglTexGen {
  U32 modeS;
  F32 objectPlaneS[4];
  F32 eyePlaneS[4];
  U32 modeT;
  F32 objectPlaneT[4];
  F32 eyePlaneT[4];
};
struct TWiiglLight {
  F32 ambient[4], diffuse[4], specular[4];  // specular is stored only
  F32 position[4];                           // as given
  F32 eyePosition[3];       // position / w in view space (positional lights)
  F32 eyeDirection[3];      // position's x, y, z in view space, normalised (directional lights)
  F32 spotDirection[3];     // as given
  F32 eyeSpotDirection[3];  // in view space, normalised
  F32 spotExponent;         // stored only: spots are flat
  F32 spotCutoff;           // degrees; 180 = no spot
  F32 constantAttenuation, linearAttenuation, quadraticAttenuation;
};
struct TWiiglMaterial {
  F32 ambient[4], diffuse[4], specular[4], emission[4];
  F32 shininess;
};
struct TWiiglFog {
  U32 mode;
  F32 density, start, end;
};
struct TWiiglViewport {
  S32 x, y, width, height;
  F32 depthNear, depthFar;
};
struct TWiiglRect {
  S32 x, y, width, height;
};

struct TWiiglState {
  U32 frontFace;
  U32 cullFaceMode;
  U32 gxCullMode;
  U8 depthWriteMask;
  U8 colorWriteMask;
  U8 alphaWriteMask;
  U32 depthCompare;
  U32 alphaCompare;
  U8 alphaRef;
  U32 blendSrc;
  U32 blendDst;
  U32 blendEquation;
  F32 polygonOffsetScale;
  U32 textureUnitCount;
  U8 currentColor[2][4];
  F32 currentNormal[3];
  F32 currentTexCoord[8][2];
  U8 clearColor[4];
  U32 clearDepth;
  U8 depthTestEnabled;
  U8 cullFaceEnabled;
  U8 normalizeEnabled;
  U8 fogEnabled;
  U8 polygonOffsetFillEnabled;
  U8 scissorTestEnabled;
  U8 alphaTestEnabled;
  U8 lightingEnabled;
  U8 blendEnabled;
  U8 vertexArrayEnabled;
  U8 normalArrayEnabled;
  U8 indexedArraysEnabled;
  U32 texture2DMask;
  U32 texGenSMask;
  U32 texGenTMask;
  U32 lightEnableMask;
  U32 clipPlaneMask;
  U32 texCoordArrayMask;
  U32 colorArrayMask;
  TWiiglTextureUnit textureUnits[8];
  TWiiglTexGen texGen[8];
  TWiiglLight lights[8];
  TWiiglMaterial material;
  TWiiglFog fog;
  U8 fogColor[4];
  F32 projectionNear, projectionFar;
  U8 projectionIsOrtho;
  TWiiglViewport viewport;
  TWiiglRect scissorBox;
  U32 texCoordSource[8];
  U8 useSecondColor;
  F32 lightModelAmbient[4];
  U32 colorFromRegister;
};

// The record with the documented initial values (both records start from it).
TWiiglState wiiglInitialState();

extern TWiiglState g_state;
extern TWiiglState g_lastState;
extern TWiiglDirty g_dirty;
extern TWiiglDirty g_touch;
extern bool g_needGXFlush;
extern U32 g_activeTextureARB;
extern U32 g_clientTextureARB;
extern U32 g_activeColor;

// The frame the viewport addresses: width 640, height of the EFB (480 until the video mode is
// chosen).
struct TWiiglVideoMode {
  U32 width, height;
};
extern TWiiglVideoMode g_videoMode;

// ---- Start-up and frame swap (wiiglInit.cpp, wiiglSwap.cpp) ----
// The render mode wiiglInitTV chose (a copy of one of the sdk's records, overscan applied).
extern GXRenderModeObj g_renderMode;
// The two video frame buffers (one MEM2 block, the second right after the first).
extern void* g_pFrameBuffer0;
extern void* g_pFrameBuffer1;
// The draw-sync token the GPU passes when nothing is queued: bit 15 equal to the bit the
// pre-retrace callback last saw, so it is not taken for a new frame.
U16 wiiglIdleSyncToken();
// Step 8 of start-up: empty queues, the clean-up thread, the retrace, breakpoint and draw-sync
// callbacks; dispXFB = buffer 0, copyXFB = buffer 1; VIFlush.
void wiiglStartFrameLoop();
// Frames swapped since start-up, those still queued for the GPU (RenderQ), and finished
// frames the clean-up thread has not taken yet (DoneQ).
U32 wiiglFramesSwapped();
U32 wiiglFramesQueued();
U32 wiiglFramesDone();

// ---- Memory the GPU reads (wiiglState.cpp) ----
// 32-byte aligned MEM2 blocks: the vertex buffer, list blocks and their array copies. The engine
// allocator's MEM2 blocks, except in a host-heap build, where those come from the host: there
// they are taken from the (otherwise empty) MEM2 arena heap, since the GPU reads arena memory
// only. Exhaustion panics.
// Waits until no swapped frame is held behind the GPU's breakpoint (wiiglSwap.cpp).
void wiiglWaitForQueuedFrames();
void* wiiglGpuAlloc(U32 bytes);
void wiiglGpuFree(void* p);

// ---- Senders (wiiglState.cpp) ----
struct TWiiglDisplayList;
void wiiglUpdateState(const TWiiglDisplayList* list);
void wiiglUpdateDepthTest();
void wiiglUpdateBlend();
void wiiglUpdateAlphaTest();
void wiiglInitGx();
void wiiglInit2();
// The state part of start-up: clear colour and depth 0, the fixed GX set-up, matrices, state,
// vertex buffer, textures, lights; then GXFlush.
void wiiglInitDeviceState();
// Marks the lock of filled arrays for refilling (after any enable or disable).
void wiiglDropFilledLock();
// Sets the word bits in g_dirty (when `changed`) and always in g_touch.
inline void wiiglMark(U32 bits, bool changed) {
  if (changed) g_dirty.word |= bits;
  g_touch.word |= bits;
}
inline void wiiglMarkUnit(int byte, U32 bits, bool changed) {
  if (changed) g_dirty.unit[byte] |= (U8)bits;
  g_touch.unit[byte] |= (U8)bits;
}

// ---- Texture objects (wiiglTex.cpp) ----
extern TWiiglTexture* g_pTextureList;
extern U32 g_textureCount;
extern U32 g_textureMemoryUsage;
extern U32 g_texFormatMemoryUsage[16];
extern TWiiglTexture* g_pActiveTexture[8];
extern TWiiglTexture* g_pZeroTexture;
extern U8* g_emptyTexture;
extern bool g_texturesDeleted;
// The record a name stands for, or null (0, outside the arenas, or not a live texture).
TWiiglTexture* wiiglTextureOf(GLuint name);
inline GLuint wiiglTextureName(const TWiiglTexture* t) { return OSCachedToPhysical(t); }
// The texture part of start-up: default texture bound to every unit, the empty image.
void wiiglInitTextures();
// Sends map `map` for the texture: lookup mode, image, TMEM regions and palette.
void wiiglTextureLoad(U32 map, const TWiiglTexture* tex);

// ---- Lights, material and fog (wiiglLight.cpp) ----
void wiiglUpdateLightColor();
void wiiglUpdateLighting();
void wiiglUpdateFog();
void wiiglUpdateLights();
// Start-up values of the lights, the material, the light model and fog (both records).
void wiiglInit4();

// ---- Texture environment (wiiglTev.cpp) ----
// The enabled units as TEV stages, orders, constants and the generation mode.
void wiiglUpdateTEV(const TWiiglDisplayList* list);
// Start-up environment of the eight units (both records).
void wiiglInitTev();
void wiiglUpdateTextures();
// True when unit has a texture with image data bound (no texture objects yet: its GL_TEXTURE_2D
// bit).
bool wiiglUnitHasTexture(U32 unit);

// ---- Matrices (wiiglMatrix.cpp) ----
enum {
  WIIGL_STACK_MODELVIEW = 0,
  WIIGL_STACK_PROJECTION = 1,
  WIIGL_STACK_PROJECTION_EXTRA = 2,
  WIIGL_STACK_GX_PROJECTION = 3,
  WIIGL_STACK_TEXTURE0 = 4,
  WIIGL_STACK_COUNT = 12,
  WIIGL_STACK_DEPTH = 32,
};
struct TWiiglMatrixStack {
  Mtx44 m[WIIGL_STACK_DEPTH];
  U32 top;
};
extern TWiiglMatrixStack* g_matrixStack;
extern U32 gMatrixMode;
void wiiglInit1();
void wiiglUpdateProjectionMatrix();
void wiiglUpdateModelViewMatrix();
void wiiglUpdateTextureMatrix();
void wiiglUpdateTextureGen();
void wiiglUpdateViewport();
void wiiglUpdateScissor();
void wiiglTexutreMatrixUpdate();
const F32 (*wiiglStackTop(U32 stack))[4];

// ---- Vertex buffer and immediate mode (wiiglImmediate.cpp) ----
enum : U32 {
  WIIGL_VERTEX_BUFFER_SIZE = 0x400000,
  WIIGL_VERTEX_BUFFER_WRAP = 0x3C0000,
  WIIGL_VERTEX_BUFFER_GUARD = 0x2000,
};
extern U8* g_vertexBuffer;
extern U32 g_vertexIndex;
extern U32 g_vertexBufferUsed;
extern U32 g_inBegin;
void wiiglInit3();
// True when unit u needs texture coordinates from the vertices: GL_TEXTURE_2D on, generation S
// off, reading its own coordinate set.
bool wiiglNeedTextureCoords(U32 unit);
// The vertex descriptor of a draw: position, normal, colours and `texCount` coordinates, each of
// the given type (GX_NONE to leave out); every other attribute none.
void wiiglSetVtxDesc(GXAttrType pos, GXAttrType nrm, GXAttrType clr0, GXAttrType clr1, U32 texCount,
                     GXAttrType tex);
// The primitive header (opcode | format, 16-bit count) through the pipe, counted in __writeSize.
void wiiglEmitPrimitive(U8 opcode, U16 count);
// Counted by wiiglEmitPrimitive; read and cleared through dglGetPrimMetrics/dglClearPrimMetrics.
extern U32 g_primitiveCount;
extern U32 g_primitiveVertexCount;
// Indices of `size` bytes (1 or 2, host order) gathered and written through the pipe a batch at a
// time, counted in __writeSize; the rest goes out at flush or destruction.
class TWiiglIndexWriter {
public:
  explicit TWiiglIndexWriter(U32 size) : mSize(size) {}
  ~TWiiglIndexWriter() { flush(); }
  void put(U32 index) {
    if (mSize == 1) {
      mBuf[mUsed++] = (U8)index;
    } else {
      U16 v = (U16)index;
      memcpy(mBuf + mUsed, &v, 2);
      mUsed += 2;
    }
    if (mUsed > sizeof mBuf - 2) flush();
  }
  void flush() {
    if (!mUsed) return;
    gxPipeWrite(mBuf, mUsed);
    __writeSize += mUsed;
    mUsed = 0;
  }

private:
  U8 mBuf[256];
  U32 mUsed = 0;
  U32 mSize;
};

// ---- Vertex arrays (wiiglArrays.cpp) ----
struct TWiiglArray {
  const void* pointer;
  const U32* indexPointer;
  S32 size;
  U32 type;
  S32 stride;
  U32 componentCount;
  U32 componentType;
  S32 effectiveStride;
  S32 componentBytes;
};
extern TWiiglArray g_vertexPointer, g_normalPointer, g_colorPointer[2], g_texturePointer[8];
extern U32 g_lockState;
// Sends the dirty array bases of the enabled client arrays (texture units that carry
// coordinates, or are in unitMask).
void wiiglUpdateArrays(U32 unitMask);
void wiiglInitArrays();

// ---- Display lists (wiiglLists.cpp) ----
enum : U32 {
  WIIGL_DISPLAYLIST_MAX = 16384,
  WIIGL_LIST_TEXCOORDS = 0xFF,
  WIIGL_LIST_NORMALS = 0x100,
  WIIGL_LIST_COLOR0 = 0x200,
  WIIGL_LIST_COLOR1 = 0x400,
  WIIGL_LIST_RESERVED = 0x800,
  WIIGL_LIST_RECORDED = 0x1000,
  WIIGL_LIST_FLUSH_EVERY_CALL = 0x2000,
  WIIGL_LIST_FLUSH_PENDING = 0x4000,
  WIIGL_LIST_DELETED = 0x8000,
};
struct TWiiglDisplayList {
  U8* data;
  U32 size;
  U16 drawCount;
  U16 minIndex;
  U16 maxIndex;
  U16 flags;
  TWiiglDirty presetMask;
  TWiiglDirty changedMask;
  // Copies of client arrays outside the arenas that the list's draws read (the GPU reads only
  // arena memory): a chain of MEM2 blocks, each a 32-byte link then the elements; freed with the
  // list's block.
  U8* copies;
};
extern TWiiglDisplayList* g_listStore;
extern TWiiglDisplayList* g_pCurrentList;
extern U32 g_displayListCount;
extern U32 g_displayListMemoryUsage;
extern U32 g_displayListMaxSize;
void wiiglInitLists();
// A draw while a list records: on its first draw the touched state is sent again into the list
// (dirty = touch, presetMask = touch); every draw widens changedMask by what is dirty.
void wiiglListBeforeDraw();
// The overflow check of a recorded draw of `bytes` more bytes (panics).
void wiiglListCheckOverflow(U32 bytes);
// A block of `bytes` in MEM2 that lives as long as the list being recorded.
U8* wiiglListCopyBlock(U32 bytes);
// Records the draw's index range and the arrays it read.
void wiiglListAfterDraw(U32 minIndex, U32 maxIndex, U32 arrayFlags);

#endif
