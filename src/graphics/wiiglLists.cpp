// Display lists.
//
// Recording points the write-gather pipe into the vertex buffer at its write position while the
// caller issues state changes and indexed draws, then copies the recorded bytes into a block of
// their own (MEM2, 32-byte aligned). A call is one call-display-list command. The list's own
// state commands change GX behind the change detection, so each list keeps two masks in the
// dirty-bit layout: presetMask (state it sets before its first draw: need not be sent before a
// call) and changedMask (state it leaves changed: marked dirty after a call).
//
// Names are 1-based: name n is record n - 1. A name goes free -> reserved (wiiglGenLists) ->
// recorded (repeatable) -> deleted -> free at the next purge; blocks of deleted lists stay until
// the purge because a queued frame may still call them.
#include <string.h>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "sdk/os/os.h"

TWiiglDisplayList* g_listStore = nullptr;
TWiiglDisplayList* g_pCurrentList = nullptr;
U32 g_displayListCount = 0;
U32 g_displayListMemoryUsage = 0;
U32 g_displayListMaxSize = 0;

namespace {

bool g_listsDeleted = false;

TWiiglDisplayList* listOf(GLuint name) {
  if (!g_listStore || name < 1 || name > WIIGL_DISPLAYLIST_MAX) return nullptr;
  return &g_listStore[name - 1];
}

void freeBlock(TWiiglDisplayList& l) {
  while (l.copies) {
    U8* next;
    memcpy(&next, l.copies, sizeof next);
    wiiglGpuFree(l.copies);
    l.copies = next;
  }
  if (!l.data) return;
  wiiglGpuFree(l.data);
  g_displayListMemoryUsage -= l.size;
  l.data = nullptr;
}

// Writes back the array elements the list reads (minIndex..maxIndex at their strides).
void flushArrays(const TWiiglDisplayList& l) {
  auto flush = [&l](const TWiiglArray& a) {
    if (!a.pointer || l.maxIndex < l.minIndex) return;
    const U8* p = static_cast<const U8*>(a.pointer) + (size_t)l.minIndex * a.effectiveStride;
    U32 bytes = (U32)(l.maxIndex - l.minIndex + 1) * (U32)a.effectiveStride;
    DCFlushRangeNoSync(const_cast<U8*>(p), bytes);
  };
  flush(g_vertexPointer);
  if (l.flags & WIIGL_LIST_NORMALS) flush(g_normalPointer);
  if (l.flags & WIIGL_LIST_COLOR0) flush(g_colorPointer[0]);
  if (l.flags & WIIGL_LIST_COLOR1) flush(g_colorPointer[1]);
  for (U32 u = 0; u < 8; ++u)
    if (l.flags & (1u << u)) flush(g_texturePointer[u]);
}

// Sends the dirty bases of the arrays the list reads.
void sendListArrays(const TWiiglDisplayList& l) {
  auto send = [](GXAttr attr, const TWiiglArray& a) {
    if (a.pointer) GDSetArray(attr, a.pointer, (U8)a.effectiveStride);
  };
  if (g_dirty.word & WIIGL_DIRTY_VERTEX_ARRAY) {
    send(GX_VA_POS, g_vertexPointer);
    g_dirty.word &= ~WIIGL_DIRTY_VERTEX_ARRAY;
  }
  if ((l.flags & WIIGL_LIST_NORMALS) && (g_dirty.word & WIIGL_DIRTY_NORMAL_ARRAY)) {
    send(GX_VA_NRM, g_normalPointer);
    g_dirty.word &= ~WIIGL_DIRTY_NORMAL_ARRAY;
  }
  for (U32 ch = 0; ch < 2; ++ch) {
    U32 bit = WIIGL_DIRTY_COLOR_ARRAY0 << ch;
    if ((l.flags & (WIIGL_LIST_COLOR0 << ch)) && (g_dirty.word & bit)) {
      send((GXAttr)(GX_VA_CLR0 + ch), g_colorPointer[ch]);
      g_dirty.word &= ~bit;
    }
  }
  U32 k = 0;
  for (U32 u = 0; u < 8; ++u) {
    if (!(l.flags & (1u << u))) continue;
    U8 bit = (U8)(1u << u);
    if (g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] & bit) {
      send((GXAttr)(GX_VA_TEX0 + k), g_texturePointer[u]);
      g_dirty.unit[WIIGL_UNIT_TEXCOORD_ARRAY] &= (U8)~bit;
    }
    ++k;
  }
}

// colorFromRegister for a draw without lighting: the register's colour when no colour arrays
// are read.
void setColorFromRegister(bool fromRegister) {
  if (g_state.lightingEnabled) return;
  g_state.colorFromRegister = fromRegister ? 1 : 0;
  if (g_state.colorFromRegister != g_lastState.colorFromRegister)
    g_dirty.word |= WIIGL_DIRTY_LIGHTING;
}

}  // namespace

void wiiglInitLists() {
  if (g_listStore) return;
  U32 bytes = sizeof(TWiiglDisplayList) * WIIGL_DISPLAYLIST_MAX;
  g_listStore = static_cast<TWiiglDisplayList*>(_wiiAllocFromMem2(bytes, 0, __FILE__, __LINE__));
  memset(g_listStore, 0, bytes);
}

GLuint wiiglGenLists(GLsizei range) {
  if (range <= 0 || !g_listStore) return 0;
  U32 run = 0;
  for (U32 i = 0; i < WIIGL_DISPLAYLIST_MAX; ++i) {
    run = (g_listStore[i].flags & WIIGL_LIST_RESERVED) ? 0 : run + 1;
    if (run < (U32)range) continue;
    U32 first = i + 1 - run;
    for (U32 j = first; j <= i; ++j) {
      g_listStore[j].flags = WIIGL_LIST_RESERVED;
      g_listStore[j].data = nullptr;
    }
    g_displayListCount += (U32)range;
    return first + 1;
  }
  OSPanic(__FILE__, __LINE__,
          "wiiglGenLists: out of display lists; increase WIIGL_DISPLAYLIST_MAX");
  return 0;
}

GLboolean wiiglIsList(GLuint name) {
  TWiiglDisplayList* l = listOf(name);
  return l && (l->flags & WIIGL_LIST_RECORDED) ? 1 : 0;
}

void wiiglNewList(GLuint name, GLenum mode) {
  TWiiglDisplayList* l = listOf(name);
  if (!l || g_pCurrentList || g_inBegin) return;
  freeBlock(*l);
  l->size = 0;
  l->drawCount = 0;
  l->minIndex = 0xFFFF;
  l->maxIndex = 0;
  l->changedMask.clear();
  if (mode != WIIGL_LIST_FLUSH_ONCE && mode != WIIGL_LIST_FLUSH_ALWAYS) return;
  if (mode == WIIGL_LIST_FLUSH_ALWAYS) l->flags |= WIIGL_LIST_FLUSH_EVERY_CALL;
  setColorFromRegister(!(g_state.colorArrayMask & 3));
  wiiglUpdateArrays(0);
  wiiglDropFilledLock();  // the client bases replaced the copies' in GX
  wiiglUpdateState(nullptr);
  g_dirty.clear();
  g_touch.clear();
  // Keep at least 1 MiB for the recording.
  if (g_vertexIndex + 0x100000 > WIIGL_VERTEX_BUFFER_SIZE - 1) g_vertexIndex = 0;
  GXRedirectWriteGatherPipe(g_vertexBuffer + g_vertexIndex);
  GXResetWriteGatherPipe();
  __writeSize = 0;
  g_pCurrentList = l;
}

void wiiglListBeforeDraw() {
  TWiiglDisplayList* l = g_pCurrentList;
  if (l->drawCount == 0) {
    g_dirty = g_touch;
    l->presetMask = g_touch;
  }
  l->changedMask.orIn(g_dirty);
}

void wiiglListCheckOverflow(U32 bytes) {
  if (!g_pCurrentList) return;
  if ((U64)g_vertexIndex + __writeSize + bytes > WIIGL_VERTEX_BUFFER_SIZE - 1)
    OSPanic(__FILE__, __LINE__, "wiiglDrawIndicies: display list overflow");
}

U8* wiiglListCopyBlock(U32 bytes) {
  TWiiglDisplayList* l = g_pCurrentList;
  U8* b = static_cast<U8*>(wiiglGpuAlloc(32 + bytes));
  memcpy(b, &l->copies, sizeof l->copies);
  l->copies = b;
  return b + 32;
}

void wiiglListAfterDraw(U32 minIndex, U32 maxIndex, U32 arrayFlags) {
  TWiiglDisplayList* l = g_pCurrentList;
  ++l->drawCount;
  if (minIndex < l->minIndex) l->minIndex = (U16)minIndex;
  if (maxIndex > l->maxIndex) l->maxIndex = (U16)maxIndex;
  l->flags |= (U16)arrayFlags;
}

void wiiglEndList() {
  TWiiglDisplayList* l = g_pCurrentList;
  if (!l) return;
  U32 size = (__writeSize + 31) & ~31u;
  if ((U64)g_vertexIndex + size >= WIIGL_VERTEX_BUFFER_SIZE)
    OSPanic(__FILE__, __LINE__,
            "wiiglEndList: listBuffer overflow; increase WIIGL_VERTEX_BUFFER_SIZE");
  GXRestoreWriteGatherPipe();
  if (l->drawCount > 0) {
    l->data = static_cast<U8*>(wiiglGpuAlloc(size));
    DCInvalidateRange(l->data, size);
    memcpy(l->data, g_vertexBuffer + g_vertexIndex, size);
    l->size = size;
    g_displayListMemoryUsage += size;
    if (size > g_displayListMaxSize) g_displayListMaxSize = size;
  }
  l->flags |= WIIGL_LIST_RECORDED | WIIGL_LIST_FLUSH_PENDING;
  g_pCurrentList = nullptr;
  // The state the recording sent went into the list, not to GX: send it again with the next
  // draw, as after a call.
  g_dirty.orIn(l->changedMask);
}

void wiiglCallList(GLuint name) {
  TWiiglDisplayList* l = listOf(name);
  if (!l || l->drawCount == 0 || !l->data || l == g_pCurrentList || g_inBegin) return;
  if (l->flags & WIIGL_LIST_FLUSH_PENDING) {
    flushArrays(*l);
    if (!(l->flags & WIIGL_LIST_FLUSH_EVERY_CALL)) l->flags &= (U16)~WIIGL_LIST_FLUSH_PENDING;
  }
  setColorFromRegister(!(l->flags & (WIIGL_LIST_COLOR0 | WIIGL_LIST_COLOR1)));
  // The list sets GX array bases of its own: a locked draw after it copies again.
  wiiglDropFilledLock();
  g_dirty.clearBits(l->presetMask);
  sendListArrays(*l);
  wiiglUpdateState(l);
  wiiglListCheckOverflow(10);
  GXWGFifo.u8 = 0x48;  // invalidate the vertex cache
  GXWGFifo.u8 = 0x40;
  GXWGFifo.u32 = OSCachedToPhysical(l->data);
  GXWGFifo.u32 = l->size;
  __writeSize += 10;
  g_dirty.orIn(l->changedMask);
}

void wiiglDeleteLists(GLuint first, GLsizei range) {
  for (GLsizei i = 0; i < range; ++i) {
    TWiiglDisplayList* l = listOf(first + (GLuint)i);
    if (!l || (l->flags & WIIGL_LIST_DELETED)) continue;
    if (l->flags & WIIGL_LIST_RESERVED) --g_displayListCount;
    l->flags |= WIIGL_LIST_DELETED;
    g_listsDeleted = true;
  }
}

// Lists deleted before the last frame end (bit per list name): the frame-end purge frees only
// those, since the frame still queued for the GPU may call the others.
static U8 s_deleteSeen[WIIGL_DISPLAYLIST_MAX / 8];

static void purgeLists(bool aged) {
  if (!g_listsDeleted) return;
  bool left = false;
  for (U32 i = 0; i < WIIGL_DISPLAYLIST_MAX; ++i) {
    TWiiglDisplayList& l = g_listStore[i];
    if (!(l.flags & WIIGL_LIST_DELETED)) continue;
    const U8 bit = (U8)(1u << (i & 7));
    if (aged && !(s_deleteSeen[i >> 3] & bit)) {
      s_deleteSeen[i >> 3] |= bit;
      left = true;
      continue;
    }
    s_deleteSeen[i >> 3] &= (U8)~bit;
    freeBlock(l);
    l.flags = 0;
    l.drawCount = 0;
    l.size = 0;
  }
  g_listsDeleted = left;
}

void wiiglPurgeLists() { purgeLists(false); }

void wiiglPurgeListsOfLastFrame() { purgeLists(true); }
