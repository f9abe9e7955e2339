// Vertex arrays and indexed drawing.
//
// GX draws indexed geometry: each vertex in the stream is one index per attribute into arrays in
// memory. A draw from client arrays copies the elements it uses into the vertex buffer through
// the write-gather pipe (so the GPU never reads client memory still in the processor cache) and
// points the GX arrays at the copies; a display list being recorded names the client arrays
// themselves. The per-attribute index arrays (KESTRO) give each attribute its own index.
//
// Copy layout in the vertex buffer, block after block, each element at its array's element size:
// positions (12 or 8 bytes), colour 0 and 1 (3 or 4 bytes), texture coordinates of each unit
// that carries them (8), normals (12); the block ends rounded up to 32 bytes.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "sdk/os/os.h"

TWiiglArray g_vertexPointer, g_normalPointer, g_colorPointer[2], g_texturePointer[8];
U32 g_lockState = 0;

namespace {

S32 g_firstLock = 0, g_lockCount = 0;
U16* g_indexBuffer16 = nullptr;
constexpr U32 kIndexBufferEntries = 65536;

// The cached vertex descriptor of the last draw.
struct TWiiglVertexDesc {
  GXAttrType indexType;
  U32 indexSize;
  U32 attrCount;
  bool normal, color0, color1;
  U32 texCount;
  U8 texUnits[8];
  U32 format;
  bool valid;
};
TWiiglVertexDesc g_desc;

const U8 kArrayPrimitive[10] = {
    GX_POINTS,        GX_LINES,       0,        GX_LINESTRIP, GX_TRIANGLES,
    GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_QUADS, GX_QUADS,     GX_TRIANGLEFAN};

void markArray(U32 bit, bool changed) {
  wiiglMark(bit, changed);
  if (changed && g_lockState == 2) g_lockState = 1;
}

bool storeArray(TWiiglArray& a, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  bool changed = a.pointer != pointer || a.size != size || a.type != type || a.stride != stride;
  a.pointer = pointer;
  a.size = size;
  a.type = type;
  a.stride = stride;
  return changed;
}

// Element i of an attribute: its index array's entry when the index arrays are in use and it has
// one, else i itself.
inline U32 attrIndex(const TWiiglArray& a, U32 i) {
  return g_state.indexedArraysEnabled && a.indexPointer ? a.indexPointer[i] : i;
}

// The arrays a draw reads, in stream order: position, normal or colours, texture units.
struct DrawArrays {
  const TWiiglArray* arrays[12];
  U32 count;
};
DrawArrays drawArrays() {
  DrawArrays d;
  d.count = 0;
  d.arrays[d.count++] = &g_vertexPointer;
  if (g_desc.normal) d.arrays[d.count++] = &g_normalPointer;
  if (g_desc.color0) d.arrays[d.count++] = &g_colorPointer[0];
  if (g_desc.color1) d.arrays[d.count++] = &g_colorPointer[1];
  for (U32 k = 0; k < g_desc.texCount; ++k)
    d.arrays[d.count++] = &g_texturePointer[g_desc.texUnits[k]];
  return d;
}

void buildDesc(GXAttrType indexType) {
  TWiiglVertexDesc& d = g_desc;
  d.indexType = indexType;
  d.indexSize = indexType == GX_INDEX8 ? 1 : 2;
  d.texCount = 0;
  for (U32 u = 0; u < g_state.textureUnitCount && u < 8; ++u)
    if (wiiglNeedTextureCoords(u)) d.texUnits[d.texCount++] = (U8)u;
  bool lit = g_state.lightingEnabled != 0;
  d.normal = lit;
  d.color0 = !lit && (g_state.colorArrayMask & 3);
  d.color1 = d.color0 && g_state.useSecondColor;
  d.attrCount = 1 + (d.normal ? 1 : 0) + (d.color0 ? 1 : 0) + (d.color1 ? 1 : 0) + d.texCount;
  bool xyz = g_vertexPointer.componentCount == GX_POS_XYZ,
       rgba = g_colorPointer[0].componentCount == GX_CLR_RGBA;
  d.format = xyz ? (rgba ? 0 : 1) : (rgba ? 2 : 3);
  d.valid = true;
}

void writeFloats(const TWiiglArray& a, U32 first, U32 n, U32 floats) {
  const U8* p = static_cast<const U8*>(a.pointer) + (size_t)first * a.effectiveStride;
  for (U32 i = 0; i < n; ++i, p += a.effectiveStride) gxPipeWrite(p, floats * 4);
}

void writeRepeated(const F32* v, U32 floats, U32 n) {
  for (U32 i = 0; i < n; ++i) gxPipeWrite(v, floats * 4);
}

void writeColors(const TWiiglArray& a, U32 first, U32 n) {
  U32 comps = a.componentCount == GX_CLR_RGBA ? 4 : 3;
  const U8* p = static_cast<const U8*>(a.pointer) + (size_t)first * a.effectiveStride;
  for (U32 i = 0; i < n; ++i, p += a.effectiveStride) {
    if (a.type == GL_UNSIGNED_BYTE) {
      gxPipeWrite(p, comps);
      continue;
    }
    U8 b[4];
    for (U32 c = 0; c < comps; ++c) {
      F32 v;
      memcpy(&v, p + 4 * c, 4);
      b[c] = (U8)((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f);
    }
    gxPipeWrite(b, comps);
  }
}

void setCopyBase(GXAttr attr, U32 phys, U32 first, U32 stride) {
  GDSetArrayRaw(attr, phys - first * stride, (U8)stride);
}

// Copies elements first..last of the arrays the descriptor names into the vertex buffer and
// points the GX arrays at the copies (element `first` at the copy's start).
void fillVertexBuffer(U32 first, U32 last) {
  U32 n = last - first + 1;
  bool lit = g_state.lightingEnabled != 0;
  U32 posBytes = g_vertexPointer.componentCount == GX_POS_XYZ ? 12 : 8;
  U32 colorBytes[2] = {0, 0};
  for (U32 ch = 0; ch < 2; ++ch) {
    bool use = !lit && (ch == 0 || g_state.useSecondColor) && ((g_state.colorArrayMask >> ch) & 1);
    if (use) colorBytes[ch] = g_colorPointer[ch].componentCount == GX_CLR_RGBA ? 4 : 3;
  }
  U32 texUnits[8], texCount = 0;
  for (U32 k = 0; k < g_desc.texCount; ++k)
    if (wiiglUnitHasTexture(g_desc.texUnits[k])) texUnits[texCount++] = k;
  U64 total = (U64)n * (posBytes + colorBytes[0] + colorBytes[1] + 8 * texCount + (lit ? 12 : 0));
  U64 end = (g_vertexIndex + total + 31) & ~(U64)31;
  if (end >= WIIGL_VERTEX_BUFFER_SIZE)
    OSPanic(__FILE__, __LINE__, "wiiglFillVertexBuffer: vertex buffer overflow");

  U8* base = g_vertexBuffer + g_vertexIndex;
  U32 phys = OSCachedToPhysical(base);
  GXRedirectWriteGatherPipe(base);
  GXResetWriteGatherPipe();
  U32 offset = 0;
  U32 posPhys = phys;
  writeFloats(g_vertexPointer, first, n, posBytes / 4);
  offset += n * posBytes;
  U32 colorPhys[2] = {0, 0};
  for (U32 ch = 0; ch < 2; ++ch) {
    if (!colorBytes[ch]) continue;
    colorPhys[ch] = phys + offset;
    writeColors(g_colorPointer[ch], first, n);
    offset += n * colorBytes[ch];
  }
  U32 texPhys[8];
  for (U32 j = 0; j < texCount; ++j) {
    U32 unit = g_desc.texUnits[texUnits[j]];
    texPhys[j] = phys + offset;
    if ((g_state.texCoordArrayMask >> unit) & 1)
      writeFloats(g_texturePointer[unit], first, n, 2);
    else
      writeRepeated(g_state.currentTexCoord[unit], 2, n);
    offset += n * 8;
  }
  U32 nrmPhys = phys + offset;
  if (lit) {
    if (g_state.normalArrayEnabled)
      writeFloats(g_normalPointer, first, n, 3);
    else
      writeRepeated(g_state.currentNormal, 3, n);
    offset += n * 12;
  }
  g_vertexIndex = (U32)end;
  g_vertexBufferUsed += offset;
  if (g_vertexIndex > WIIGL_VERTEX_BUFFER_WRAP) g_vertexIndex = 0;
  GXRestoreWriteGatherPipe();

  // The copies replace the client bases: mark the arrays so a list draw sends the real ones.
  setCopyBase(GX_VA_POS, posPhys, first, posBytes);
  g_dirty.word |= WIIGL_DIRTY_VERTEX_ARRAY;
  for (U32 ch = 0; ch < 2; ++ch) {
    if (!colorBytes[ch]) continue;
    setCopyBase((GXAttr)(GX_VA_CLR0 + ch), colorPhys[ch], first, colorBytes[ch]);
    g_dirty.word |= WIIGL_DIRTY_COLOR_ARRAY0 << ch;
  }
  for (U32 j = 0; j < texCount; ++j) {
    setCopyBase((GXAttr)(GX_VA_TEX0 + texUnits[j]), texPhys[j], first, 8);
    g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] |= (U8)(1u << g_desc.texUnits[texUnits[j]]);
  }
  if (lit) {
    setCopyBase(GX_VA_NRM, nrmPhys, first, 12);
    g_dirty.word |= WIIGL_DIRTY_NORMAL_ARRAY;
  }
  GXInvalidateVtxCache();
}

// While a list records, arrays the draw reads that lie outside the arenas (static data, the
// host heap) are copied into blocks the list keeps, and the GX arrays point at the copies. With
// index arrays each array is copied over the range of its own indices (an attribute's array may
// be shorter than another's: a chunk's fog coordinates beside the block's grid).
void copyForeignArrays(const U16* indices, U32 first, U32 count, U32 minIndex, U32 maxIndex) {
  struct Use {
    GXAttr attr;
    TWiiglArray* a;
    U32 elementBytes;
    U32 dirty;
    int unit;
  };
  Use uses[12];
  U32 n = 0;
  uses[n++] = {GX_VA_POS, &g_vertexPointer, g_vertexPointer.componentCount == GX_POS_XYZ ? 12u : 8u,
               WIIGL_DIRTY_VERTEX_ARRAY, -1};
  if (g_desc.normal && g_state.normalArrayEnabled)
    uses[n++] = {GX_VA_NRM, &g_normalPointer, 12, WIIGL_DIRTY_NORMAL_ARRAY, -1};
  for (U32 ch = 0; ch < 2; ++ch) {
    if (!(ch ? g_desc.color1 : g_desc.color0) || !((g_state.colorArrayMask >> ch) & 1)) continue;
    TWiiglArray& c = g_colorPointer[ch];
    uses[n++] = {(GXAttr)(GX_VA_CLR0 + ch), &c,
                 (c.componentCount == GX_CLR_RGBA ? 4u : 3u) * (U32)c.componentBytes,
                 WIIGL_DIRTY_COLOR_ARRAY0 << ch, -1};
  }
  for (U32 k = 0; k < g_desc.texCount; ++k) {
    U32 u = g_desc.texUnits[k];
    if ((g_state.texCoordArrayMask >> u) & 1)
      uses[n++] = {(GXAttr)(GX_VA_TEX0 + k), &g_texturePointer[u], 8, 0, (int)u};
  }
  for (U32 i = 0; i < n; ++i) {
    const TWiiglArray& a = *uses[i].a;
    if (!a.pointer) continue;
    U32 lo = minIndex, hi = maxIndex;
    if (g_state.indexedArraysEnabled && a.indexPointer) {
      lo = 0xFFFFFFFFu;
      hi = 0;
      for (U32 k = 0; k < count; ++k) {
        U32 x = attrIndex(a, indices ? indices[k] : first + k) & 0xFFFF;
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
      }
    }
    U32 stride = (U32)a.effectiveStride;
    const U8* from = static_cast<const U8*>(a.pointer) + (size_t)lo * stride;
    U32 span = (hi - lo) * stride + uses[i].elementBytes;
    if (OSIsArenaRange(from, span)) continue;
    U8* copy = wiiglListCopyBlock(span);
    memcpy(copy, from, span);
    DCFlushRange(copy, span);
    setCopyBase(uses[i].attr, OSCachedToPhysical(copy), lo, stride);
    // The next draw names the client array again.
    if (uses[i].unit < 0)
      g_dirty.word |= uses[i].dirty;
    else
      g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] |= (U8)(1u << uses[i].unit);
  }
}

// Range of the indices a draw uses: vertex indices from `indices` (or first + i) mapped through
// the attributes' index arrays when those are in use.
void indexRange(const U16* indices, U32 first, U32 count, U32* minOut, U32* maxOut) {
  U32 lo = 0xFFFFFFFFu, hi = 0;
  bool indexed = g_state.indexedArraysEnabled != 0;
  DrawArrays d = drawArrays();
  for (U32 i = 0; i < count; ++i) {
    U32 v = indices ? indices[i] : first + i;
    if (!indexed) {
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      continue;
    }
    for (U32 a = 0; a < d.count; ++a) {
      U32 x = attrIndex(*d.arrays[a], v) & 0xFFFF;
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
  }
  *minOut = lo;
  *maxOut = hi;
}

U32 listArrayFlags() {
  U32 f = 0;
  bool lit = g_state.lightingEnabled != 0;
  if (lit && g_state.normalArrayEnabled) f |= WIIGL_LIST_NORMALS;
  if (!lit && (g_state.colorArrayMask & 1)) f |= WIIGL_LIST_COLOR0;
  if (!lit && (g_state.colorArrayMask & 2)) f |= WIIGL_LIST_COLOR1;
  for (U32 k = 0; k < g_desc.texCount; ++k) {
    U32 u = g_desc.texUnits[k];
    if ((g_state.texCoordArrayMask >> u) & 1) f |= 1u << u;
  }
  return f;
}

// One draw: `count` vertices of primitive `prim`; vertex i is indices[src(i)] or first + src(i),
// where src maps quads onto a quad strip's vertices when quadStrip is set.
void drawIndicies(U8 prim, U32 first, U32 count, const U16* indices, bool quadStrip) {
  U32 outCount = quadStrip ? 4 * ((count - 2) / 2) : count;
  if (outCount == 0 || outCount > 0xFFFF) return;  // the primitive's count is 16 bits
  bool recording = g_pCurrentList != nullptr;
  // The descriptor decides which index arrays count, so build it before the range (the index
  // type is fixed after).
  buildDesc(GX_INDEX16);
  U32 minIndex, maxIndex;
  indexRange(indices, first, count, &minIndex, &maxIndex);
  bool locked = g_lockState != 0 && (S64)minIndex >= g_firstLock &&
                (S64)maxIndex < (S64)g_firstLock + g_lockCount;
  GXAttrType type = maxIndex < 255 ? GX_INDEX8 : GX_INDEX16;
  buildDesc(type);

  if (!recording) {
    if (!locked) {
      fillVertexBuffer(minIndex, maxIndex);
      wiiglDropFilledLock();  // the GX arrays now point at this draw's copy, not the lock's
    } else if (g_lockState == 1) {
      fillVertexBuffer((U32)g_firstLock, (U32)(g_firstLock + g_lockCount - 1));
      g_lockState = 2;
    }
  } else {
    wiiglListBeforeDraw();
    wiiglUpdateArrays(0);
    copyForeignArrays(indices, first, count, minIndex, maxIndex);
  }

  GXAttrType t = g_desc.indexType;
  wiiglSetVtxDesc(t, g_desc.normal ? t : GX_NONE, g_desc.color0 ? t : GX_NONE,
                  g_desc.color1 ? t : GX_NONE, g_desc.texCount, t);
  if (!g_state.lightingEnabled) {
    g_state.colorFromRegister = (g_state.colorArrayMask & 3) ? 0 : 1;
    if (g_state.colorFromRegister != g_lastState.colorFromRegister)
      g_dirty.word |= WIIGL_DIRTY_LIGHTING;
  }
  wiiglUpdateState(nullptr);
  if (recording) wiiglListCheckOverflow(3 + g_desc.indexSize * outCount * g_desc.attrCount);

  wiiglEmitPrimitive((U8)(prim | g_desc.format), (U16)outCount);
  DrawArrays d = drawArrays();
  TWiiglIndexWriter out(g_desc.indexSize);
  bool indexed = g_state.indexedArraysEnabled != 0;
  for (U32 i = 0; i < outCount; ++i) {
    U32 src = i;
    if (quadStrip) {
      U32 q = i >> 2, k = i & 3;
      src = 2 * q + (k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 3 : 2);
    }
    U32 v = indices ? indices[src] : first + src;
    if (!indexed) {
      for (U32 a = 0; a < d.count; ++a) out.put(v);
    } else {
      for (U32 a = 0; a < d.count; ++a) out.put(attrIndex(*d.arrays[a], v));
    }
  }
  out.flush();
  if (recording) wiiglListAfterDraw(minIndex, maxIndex, listArrayFlags());
}

// GX primitive of a GL mode; 0 when the mode draws nothing. Quad strips draw as quads.
U8 primitiveOf(GLenum mode) { return mode <= GL_POLYGON ? kArrayPrimitive[mode] : 0; }

}  // namespace

void wiiglDropFilledLock() {
  if (g_lockState == 2) g_lockState = 1;
}

// ---- Pointers ----

void wiiglVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  TWiiglArray& a = g_vertexPointer;
  bool changed = storeArray(a, size, type, stride, pointer);
  if (size == 2 || size == 3) {
    a.componentCount = size == 3 ? GX_POS_XYZ : GX_POS_XY;
    if (type == GL_FLOAT) {
      a.componentType = GX_F32;
      a.componentBytes = 4;
      a.effectiveStride = stride ? stride : size * 4;
    }
  }
  markArray(WIIGL_DIRTY_VERTEX_ARRAY, changed);
}

void wiiglNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  TWiiglArray& a = g_normalPointer;
  bool changed = storeArray(a, 3, type, stride, pointer);
  if (type == GL_FLOAT) {
    a.componentCount = GX_NRM_XYZ;
    a.componentType = GX_F32;
    a.componentBytes = 4;
    a.effectiveStride = stride ? stride : 12;
  }
  markArray(WIIGL_DIRTY_NORMAL_ARRAY, changed);
}

void wiiglColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  U32 ch = g_activeColor & 1;
  TWiiglArray& a = g_colorPointer[ch];
  bool changed = storeArray(a, size, type, stride, pointer);
  if ((size == 3 || size == 4) && (type == GL_FLOAT || type == GL_UNSIGNED_BYTE)) {
    a.componentCount = size == 4 ? GX_CLR_RGBA : GX_CLR_RGB;
    a.componentType = size == 4 ? GX_RGBA8 : GX_RGB8;
    a.componentBytes = type == GL_FLOAT ? 4 : 1;
    a.effectiveStride = stride ? stride : size * a.componentBytes;
  }
  markArray(WIIGL_DIRTY_COLOR_ARRAY0 << ch, changed);
}

void wiiglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  U32 unit = g_clientTextureARB & 7;
  TWiiglArray& a = g_texturePointer[unit];
  bool changed = storeArray(a, size, type, stride, pointer);
  if (size == 2 && type == GL_FLOAT) {
    a.componentCount = GX_TEX_ST;
    a.componentType = GX_F32;
    a.componentBytes = 4;
    a.effectiveStride = stride ? stride : 8;
  }
  wiiglMarkUnit(WIIGL_UNIT_TEXCOORD_ARRAY, 1u << unit, changed);
  if (changed && g_lockState == 2) g_lockState = 1;
}

void wiiglVertexIndexPointerKESTRO(const U32* indices) { g_vertexPointer.indexPointer = indices; }
void wiiglColorIndexPointerKESTRO(const U32* indices) {
  g_colorPointer[g_activeColor & 1].indexPointer = indices;
}
void wiiglTextureIndexPointerKESTRO(const U32* indices) {
  g_texturePointer[g_clientTextureARB & 7].indexPointer = indices;
}

namespace {
void setClientState(GLenum cap, bool on) {
  TWiiglState& s = g_state;
  switch (cap) {
    case GL_VERTEX_ARRAY:
      if (on && !s.vertexArrayEnabled) g_dirty.word |= WIIGL_DIRTY_VERTEX_ARRAY;
      s.vertexArrayEnabled = on;
      break;
    case GL_NORMAL_ARRAY:
      if (on && !s.normalArrayEnabled) g_dirty.word |= WIIGL_DIRTY_NORMAL_ARRAY;
      s.normalArrayEnabled = on;
      break;
    case GL_COLOR_ARRAY: {
      U32 ch = g_activeColor & 1;
      if (on && !((s.colorArrayMask >> ch) & 1)) g_dirty.word |= WIIGL_DIRTY_COLOR_ARRAY0 << ch;
      s.colorArrayMask = on ? s.colorArrayMask | (1u << ch) : s.colorArrayMask & ~(1u << ch);
      break;
    }
    case GL_TEXTURE_COORD_ARRAY: {
      U32 unit = g_clientTextureARB & 7;
      if (on && !((s.texCoordArrayMask >> unit) & 1))
        g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] |= (U8)(1u << unit);
      s.texCoordArrayMask =
          on ? s.texCoordArrayMask | (1u << unit) : s.texCoordArrayMask & ~(1u << unit);
      break;
    }
    case WIIGL_INDEXED_ARRAYS_KESTRO: s.indexedArraysEnabled = on; break;
    default: break;
  }
  wiiglDropFilledLock();
}
}  // namespace

void wiiglEnableClientState(GLenum cap) { setClientState(cap, true); }
void wiiglDisableClientState(GLenum cap) { setClientState(cap, false); }

void wiiglLockArraysEXT(GLint first, GLsizei count) {
  g_lockState = 1;
  g_firstLock = first;
  g_lockCount = count;
}

void wiiglUnlockArraysEXT() { g_lockState = 0; }

// ---- Drawing ----

void wiiglDrawArrays(GLenum mode, GLint first, GLsizei count) {
  U8 prim = primitiveOf(mode);
  if (!prim || count <= 0 || first < 0 || g_inBegin || !g_vertexBuffer) return;
  if (mode == GL_QUAD_STRIP && count < 4) return;
  drawIndicies(prim, (U32)first, (U32)count, nullptr, mode == GL_QUAD_STRIP);
}

void wiiglDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  U8 prim = primitiveOf(mode);
  if (!prim || count <= 0 || !indices || g_inBegin || !g_vertexBuffer) return;
  if (mode == GL_QUAD_STRIP && count < 4) return;
  const U16* list;
  if (type == GL_UNSIGNED_SHORT) {
    list = static_cast<const U16*>(indices);
  } else if (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT) {
    // Copied into the 16-bit index buffer, which holds 65,536 entries.
    if ((U32)count > kIndexBufferEntries) return;
    if (type == GL_UNSIGNED_BYTE) {
      const U8* b = static_cast<const U8*>(indices);
      for (GLsizei i = 0; i < count; ++i) g_indexBuffer16[i] = b[i];
    } else {
      const U32* w = static_cast<const U32*>(indices);
      for (GLsizei i = 0; i < count; ++i) g_indexBuffer16[i] = (U16)w[i];
    }
    list = g_indexBuffer16;
  } else {
    return;
  }
  drawIndicies(prim, 0, (U32)count, list, mode == GL_QUAD_STRIP);
}

void wiiglUpdateArrays(U32 unitMask) {
  const TWiiglState& s = g_state;
  auto send = [](GXAttr attr, const TWiiglArray& a) {
    GDSetArray(attr, a.pointer, (U8)a.effectiveStride);
  };
  if (s.vertexArrayEnabled && g_vertexPointer.pointer &&
      (g_dirty.word & WIIGL_DIRTY_VERTEX_ARRAY)) {
    send(GX_VA_POS, g_vertexPointer);
    g_dirty.word &= ~WIIGL_DIRTY_VERTEX_ARRAY;
  }
  if (s.normalArrayEnabled && g_normalPointer.pointer &&
      (g_dirty.word & WIIGL_DIRTY_NORMAL_ARRAY)) {
    send(GX_VA_NRM, g_normalPointer);
    g_dirty.word &= ~WIIGL_DIRTY_NORMAL_ARRAY;
  }
  for (U32 ch = 0; ch < 2; ++ch) {
    U32 bit = WIIGL_DIRTY_COLOR_ARRAY0 << ch;
    if (((s.colorArrayMask >> ch) & 1) && g_colorPointer[ch].pointer && (g_dirty.word & bit)) {
      send((GXAttr)(GX_VA_CLR0 + ch), g_colorPointer[ch]);
      g_dirty.word &= ~bit;
    }
  }
  U32 k = 0;
  for (U32 u = 0; u < 8; ++u) {
    if (!wiiglNeedTextureCoords(u) && !((unitMask >> u) & 1)) continue;
    U8 bit = (U8)(1u << u);
    if (((s.texCoordArrayMask >> u) & 1) && g_texturePointer[u].pointer &&
        (g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] & bit)) {
      send((GXAttr)(GX_VA_TEX0 + k), g_texturePointer[u]);
      g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] &= (U8)~bit;
    }
    ++k;
  }
}

void wiiglInitArrays() {
  if (!g_indexBuffer16) g_indexBuffer16 = new U16[kIndexBufferEntries];
}
