// Immediate mode and the vertex buffer.
//
// Each wiiglBegin/wiiglEnd block becomes a small GX display list written straight into the 4 MiB
// vertex buffer through the write-gather pipe, called from the command stream at wiiglEnd. Block
// layout (host byte order, like every command stream here):
//   0   u8   primitive opcode | vertex format 0
//   1   u16  vertex count
//   3   the vertices: position xyz f32; then with lighting a normal xyz f32, else colour 0 RGBA8
//       (and colour 1 RGBA8 with the second colour); then s, t f32 for every texture unit that
//       needs coordinates, in unit order (vertex format 0 matches this layout).
// Blocks start at multiples of 32; after a block that ends past 0x3C0000 the next starts at 0
// again (the ring relies on the frame pacing: the GPU has read the old blocks by then). Quad
// strips are drawn as indexed quads that point back into their block.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "sdk/os/os.h"

U8* g_vertexBuffer = nullptr;
U32 g_vertexIndex = 0;
U32 g_vertexBufferUsed = 0;
U32 g_inBegin = 0;

namespace {

// A block holds at most this many vertices (the 16-bit count).
constexpr U32 kMaxBlockVertices = 65535;

U32 g_primitiveType = 0;
U32 g_vertexCount = 0;
U8* g_pBeginBase = nullptr;
U32 g_beginStride = 0;
U32 g_normalOffset = 0, g_colorOffset = 0, g_textureOffset = 0;
U32 g_colorChanged = 0;
// What the vertices of the open block carry, fixed at wiiglBegin.
bool g_beginLit = false, g_beginSecondColor = false;
U32 g_beginTexCount = 0;
U8 g_beginTexUnits[8];

const U8 kPrimitive[10] = {GX_POINTS,    GX_LINES,         GX_LINESTRIP,   GX_LINESTRIP,
                           GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_QUADS,
                           GX_QUADS,     GX_TRIANGLEFAN};

void overflow() {
  OSPanic("wiiGL3", __LINE__, "wiiglEnd: vertex overflow; increase WIIGL_VERTEX_BUFFER_SIZE");
}

void writeVertex(F32 x, F32 y, F32 z) {
  if (!g_inBegin) return;  // a vertex outside a block never reaches the FIFO
  U32 limit = g_primitiveType == GL_LINE_LOOP ? kMaxBlockVertices - 1 : kMaxBlockVertices;
  if (g_vertexCount >= limit) return;
  // Checked at every vertex, so no byte is written past the buffer.
  if (g_vertexIndex + g_beginStride > WIIGL_VERTEX_BUFFER_SIZE) overflow();
  // The vertex is assembled here and written through the pipe in one go.
  U8 v[24 + 8 * 8];
  const F32 pos[3] = {x, y, z};
  memcpy(v, pos, 12);
  U32 n = 12;
  const TWiiglState& s = g_state;
  if (g_beginLit) {
    memcpy(v + n, s.currentNormal, 12);
    n += 12;
  } else {
    memcpy(v + n, s.currentColor[0], 4);
    n += 4;
    if (g_beginSecondColor) {
      memcpy(v + n, s.currentColor[1], 4);
      n += 4;
    }
  }
  for (U32 k = 0; k < g_beginTexCount; ++k, n += 8)
    memcpy(v + n, s.currentTexCoord[g_beginTexUnits[k]], 8);
  gxPipeWrite(v, n);
  g_vertexIndex += g_beginStride;
  g_vertexBufferUsed += g_beginStride;
  ++g_vertexCount;
}

void setColor(U8 r, U8 g, U8 b, U8 a) {
  U32 ch = g_activeColor & 1;
  U8* c = g_state.currentColor[ch];
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
  bool changed = memcmp(c, g_lastState.currentColor[ch], 4) != 0;
  wiiglMark(WIIGL_DIRTY_MATERIAL0 << ch, changed);
  if (changed) g_colorChanged |= 1u << ch;
}

U8 colorByte(F32 v) { return (U8)((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f); }

// Quad strip: indexed quads (2q, 2q + 1, 2q + 3, 2q + 2) over the block's vertices.
void drawQuadStrip(U32 n, GXAttrType type) {
  U8* v = g_pBeginBase + 3;
  GDSetArray(GX_VA_POS, v, (U8)g_beginStride);
  if (g_beginLit) {
    GDSetArray(GX_VA_NRM, v + 12, (U8)g_beginStride);
  } else {
    GDSetArray(GX_VA_CLR0, v + 12, (U8)g_beginStride);
    if (g_beginSecondColor) GDSetArray(GX_VA_CLR1, v + 16, (U8)g_beginStride);
  }
  for (U32 k = 0; k < g_beginTexCount; ++k)
    GDSetArray((GXAttr)(GX_VA_TEX0 + k), v + g_textureOffset + 8 * k, (U8)g_beginStride);
  GXInvalidateVtxCache();
  // The GX arrays now point into this block: a list or a locked draw must set its own again.
  g_dirty.word |= WIIGL_DIRTY_VERTEX_ARRAY |
                  (g_beginLit ? WIIGL_DIRTY_NORMAL_ARRAY
                              : WIIGL_DIRTY_COLOR_ARRAY0 |
                                    (g_beginSecondColor ? (U32)WIIGL_DIRTY_COLOR_ARRAY1 : 0u));
  for (U32 k = 0; k < g_beginTexCount; ++k)
    g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] |= (U8)(1u << g_beginTexUnits[k]);
  wiiglDropFilledLock();
  U32 quads = (n - 2) / 2;
  U32 attrs = 1 + (g_beginLit ? 1 : (g_beginSecondColor ? 2 : 1)) + g_beginTexCount;
  TWiiglIndexWriter out(type == GX_INDEX8 ? 1 : 2);
  wiiglEmitPrimitive(GX_QUADS, (U16)(quads * 4));
  for (U32 q = 0; q < quads; ++q) {
    const U32 idx[4] = {2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2};
    for (U32 i : idx)
      for (U32 a = 0; a < attrs; ++a) out.put(i);
  }
}

}  // namespace

bool wiiglNeedTextureCoords(U32 unit) {
  U32 bit = 1u << unit;
  return (g_state.texture2DMask & bit) && !(g_state.texGenSMask & bit) &&
         g_state.texCoordSource[unit] == unit;
}

void wiiglSetVtxDesc(GXAttrType pos, GXAttrType nrm, GXAttrType clr0, GXAttrType clr1, U32 texCount,
                     GXAttrType tex) {
  GXVtxDescList list[13];
  U32 n = 0;
  list[n++] = {GX_VA_POS, pos};
  list[n++] = {GX_VA_NRM, nrm};
  list[n++] = {GX_VA_CLR0, clr0};
  list[n++] = {GX_VA_CLR1, clr1};
  for (U32 t = 0; t < 8; ++t) list[n++] = {(GXAttr)(GX_VA_TEX0 + t), t < texCount ? tex : GX_NONE};
  list[n] = {GX_VA_NULL, GX_NONE};
  GDSetVtxDesc(list);
}

U32 g_primitiveCount = 0;
U32 g_primitiveVertexCount = 0;

void wiiglEmitPrimitive(U8 opcode, U16 count) {
  g_primitiveCount++;
  g_primitiveVertexCount += count;
  GXWGFifo.u8 = opcode;
  GXWGFifo.u16 = count;
  __writeSize += 3;
}

void wiiglBegin(GLenum mode) {
  // A block inside a block, an unknown mode, or a block while a list records (the pipe points
  // into the list) draws nothing.
  if (g_inBegin || mode > GL_POLYGON || !g_vertexBuffer || g_pCurrentList) return;
  g_inBegin = 1;
  g_primitiveType = mode;
  g_vertexCount = 0;
  g_colorChanged = 0;
  g_pBeginBase = g_vertexBuffer + g_vertexIndex;
  GXRedirectWriteGatherPipe(g_pBeginBase);
  GXResetWriteGatherPipe();
  g_beginLit = g_state.lightingEnabled != 0;
  g_beginSecondColor = !g_beginLit && g_state.useSecondColor;
  if (g_beginLit) {
    g_normalOffset = 12;
    g_colorOffset = 0;
    g_beginStride = 24;
  } else {
    g_normalOffset = 0;
    g_colorOffset = 12;
    g_beginStride = g_beginSecondColor ? 20 : 16;
  }
  g_textureOffset = g_beginStride;
  g_beginTexCount = 0;
  for (U32 u = 0; u < g_state.textureUnitCount && u < 8; ++u) {
    if (!wiiglNeedTextureCoords(u)) continue;
    g_beginTexUnits[g_beginTexCount++] = (U8)u;
    g_beginStride += 8;
  }
  GXWGFifo.u8 = 0;
  GXWGFifo.u16 = 0;
  g_vertexIndex += 3;
  g_vertexBufferUsed += 3;
}

void wiiglEnd() {
  if (!g_inBegin) return;
  g_inBegin = 0;
  U32 n = g_vertexCount;
  if (n == 0) {
    g_vertexIndex -= 3;
    GXRestoreWriteGatherPipe();
    return;
  }
  if (g_primitiveType == GL_LINE_LOOP) {
    if (g_vertexIndex + g_beginStride > WIIGL_VERTEX_BUFFER_SIZE) overflow();
    gxPipeWrite(g_pBeginBase + 3, g_beginStride);
    g_vertexIndex += g_beginStride;
    g_vertexBufferUsed += g_beginStride;
    ++n;
  }
  U32 blockSize = ((n * g_beginStride + 3) + 31) & ~31u;
  g_vertexIndex = (g_vertexIndex + 31) & ~31u;
  if (g_vertexIndex >= WIIGL_VERTEX_BUFFER_SIZE) overflow();
  if (g_vertexIndex > WIIGL_VERTEX_BUFFER_WRAP) g_vertexIndex = 0;
  GXRestoreWriteGatherPipe();

  bool quadStrip = g_primitiveType == GL_QUAD_STRIP;
  GXAttrType type = GX_DIRECT;
  if (quadStrip) {
    if (n < 4) return;  // fewer than one whole quad
    type = n < 255 ? GX_INDEX8 : GX_INDEX16;
  }
  wiiglSetVtxDesc(type, g_beginLit ? type : GX_NONE, g_beginLit ? GX_NONE : type,
                  g_beginSecondColor ? type : GX_NONE, g_beginTexCount, type);
  if (!g_beginLit) {
    // The vertices carry their colour.
    g_state.colorFromRegister = 0;
    if (g_lastState.colorFromRegister != 0) {
      g_lastState.colorFromRegister = 0;
      g_dirty.word |= WIIGL_DIRTY_LIGHTING;
    }
  }
  wiiglUpdateState(nullptr);
  if (quadStrip) {
    drawQuadStrip(n, type);
    return;
  }
  g_pBeginBase[0] = kPrimitive[g_primitiveType];
  U16 count = (U16)n;
  memcpy(g_pBeginBase + 1, &count, 2);
  // The block carries its own primitive header, so it is counted here, not by wiiglEmitPrimitive.
  g_primitiveCount++;
  g_primitiveVertexCount += count;
  DCFlushRange(g_pBeginBase, 32);
  GXWGFifo.u8 = 0x40;
  GXWGFifo.u32 = OSCachedToPhysical(g_pBeginBase);
  GXWGFifo.u32 = blockSize;
  __writeSize += 9;
}

void wiiglVertex3f(GLfloat x, GLfloat y, GLfloat z) { writeVertex(x, y, z); }
void wiiglVertex3fv(const GLfloat* v) { writeVertex(v[0], v[1], v[2]); }
void wiiglVertex2f(GLfloat x, GLfloat y) { writeVertex(x, y, 0.0f); }
void wiiglVertex2fv(const GLfloat* v) { writeVertex(v[0], v[1], 0.0f); }
void wiiglVertex2i(GLint x, GLint y) { writeVertex((F32)x, (F32)y, 0.0f); }

void wiiglNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  g_state.currentNormal[0] = x;
  g_state.currentNormal[1] = y;
  g_state.currentNormal[2] = z;
}
void wiiglNormal3fv(const GLfloat* v) { wiiglNormal3f(v[0], v[1], v[2]); }

void wiiglTexCoord2f(GLfloat s, GLfloat t) {
  g_state.currentTexCoord[0][0] = s;
  g_state.currentTexCoord[0][1] = t;
}

void wiiglMultiTexCoord2fARB(GLenum target, GLfloat s, GLfloat t) {
  U32 n = target - GL_TEXTURE0_ARB;
  if (n > 7) return;
  g_state.currentTexCoord[n][0] = s;
  g_state.currentTexCoord[n][1] = t;
}

void wiiglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { setColor(r, g, b, a); }
void wiiglColor3ub(GLubyte r, GLubyte g, GLubyte b) { setColor(r, g, b, 255); }
void wiiglColor3ubv(const GLubyte* v) { setColor(v[0], v[1], v[2], 255); }
void wiiglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  setColor(colorByte(r), colorByte(g), colorByte(b), colorByte(a));
}
void wiiglColor3f(GLfloat r, GLfloat g, GLfloat b) {
  setColor(colorByte(r), colorByte(g), colorByte(b), 255);
}
void wiiglColor4fv(const GLfloat* v) { wiiglColor4f(v[0], v[1], v[2], v[3]); }
void wiiglColor3fv(const GLfloat* v) { wiiglColor3f(v[0], v[1], v[2]); }

void wiiglRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
  wiiglBegin(GL_POLYGON);
  wiiglVertex2i(x1, y1);
  wiiglVertex2i(x2, y1);
  wiiglVertex2i(x2, y2);
  wiiglVertex2i(x1, y2);
  wiiglEnd();
}

void wiiglInit3() {
  // The guard after the 4 MiB takes the state a recorded draw sends before its overflow check
  // (far less than the guard); nothing is ever left there.
  if (!g_vertexBuffer)
    g_vertexBuffer =
        static_cast<U8*>(wiiglGpuAlloc(WIIGL_VERTEX_BUFFER_SIZE + WIIGL_VERTEX_BUFFER_GUARD));
  DCInvalidateRange(g_vertexBuffer, WIIGL_VERTEX_BUFFER_SIZE);
  g_vertexIndex = 0;
}
