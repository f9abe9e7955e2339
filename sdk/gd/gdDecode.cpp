// The command decoder and the register banks of the software GPU (see gpu.h for the stream).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <new>

#include "sdk/gd/gd_local.h"
#include "sdk/os/os.h"

namespace gd {
namespace {

constexpr int kMaxListDepth = 4;

// The bytes of display lists that the lists under one top-level call may call in all (the
// top-level list itself not counted). Without it a list calling itself a few hundred times, four
// deep, runs for hours from a few bytes of stream; with it a call's work is bounded by its own
// list plus this. The largest list the engine records (its 4 MiB vertex buffer), so any one of
// them may still be called from another list.
constexpr u64 kNestedListBytes = 4u << 20;

struct RegInfo {
  u32 bank, addr, count;
  const char* name;
  u32 dirty;
  const char* fields;
};

const RegInfo kRegs[] = {
#define GD_REG(bank, addr, count, name, dirty, fields) {bank, addr, count, #name, dirty, fields},
#include "sdk/gd/gdRegisters.def"
#undef GD_REG
};

const RegInfo* findReg(u32 bank, u32 addr) {
  for (const RegInfo& r : kRegs)
    if (r.bank == bank && addr >= r.addr && addr < r.addr + r.count) return &r;
  return nullptr;
}

// Dirty groups per register, looked up in O(1) on every write.
struct DirtyTables {
  u32 cp[256], bp[256];
  DirtyTables() {
    memset(cp, 0, sizeof cp);
    memset(bp, 0, sizeof bp);
    for (const RegInfo& r : kRegs)
      for (u32 i = 0; i < r.count; ++i) {
        if (r.bank == CP) cp[(r.addr + i) & 0xFF] = r.dirty;
        if (r.bank == BP) bp[(r.addr + i) & 0xFF] = r.dirty;
      }
  }
};
const DirtyTables kDirty;

u32 xfDirty(u32 addr) {
  if (addr < 0x600) return GD_DIRTY_NONE;
  if (addr < 0x680) return GD_DIRTY_LIGHT;
  if (addr >= 0x1009 && addr <= 0x1011) return GD_DIRTY_CHAN;
  if (addr >= 0x101A && addr <= 0x1026) return GD_DIRTY_VIEW;
  if (addr >= 0x103F && addr <= 0x1047) return GD_DIRTY_TEV;
  return GD_DIRTY_NONE;
}

inline u32 rd32(const u8* p) { u32 v; memcpy(&v, p, 4); return v; }
inline u16 rd16(const u8* p) { u16 v; memcpy(&v, p, 2); return v; }
inline u64 rd64(const u8* p) { u64 v; memcpy(&v, p, 8); return v; }

const char* const kCmpNames[8] = {"NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NEQUAL", "GEQUAL", "ALWAYS"};
const char* const kCullNames[4] = {"NONE", "FRONT", "BACK", "ALL"};

void traceRecord(Gpu& g, u32 bank, u32 reg, u32 value, const char* text) {
  GdTraceRecord r{bank, reg, value, text};
  g.trace(&r, g.traceUser);
}

void traceReg(Gpu& g, u32 bank, u32 reg, u32 value) {
  char buf[256];
  gdFormatRegister(bank, reg, value, buf, sizeof buf);
  traceRecord(g, bank, reg, value, buf);
}

void bpWrite(Gpu& g, u32 word) {
  u32 reg = word >> 24;
  u32 value = word & 0xFFFFFF;
  if (reg == BP_MASK) {
    g.bpMask = value;
    if (g.trace) traceReg(g, BP, reg, value);
    return;
  }
  value = (g.bp[reg] & ~g.bpMask) | (value & g.bpMask);
  g.bpMask = 0xFFFFFF;
  g.bp[reg] = value;
  g.dirty |= kDirty.bp[reg];
  if (g.trace) traceReg(g, BP, reg, value);
  if (reg >= TEV_REGISTER && reg < TEV_REGISTER + 8) tevRegisterWrite(g, reg - TEV_REGISTER, value);
  if (!g.draw) return;
  if (reg == COPY_EXECUTE) efbCopy(g, value);
  // Texture images are checked (with their mips) when a map is used; see gdTexture.cpp.
  if (reg == TLUT_LOAD) tlutLoad(g, value);
  if (reg == TEX_INVALIDATE) texInvalidateAll(g);
  if ((reg == PE_DRAWDONE || reg == PE_TOKEN_INT) && g.syncHook) g.syncHook(reg, value, g.syncHookUser);
}

void cpWrite(Gpu& g, u32 reg, u32 value) {
  reg &= 0xFF;
  g.cp[reg] = value;
  g.dirty |= kDirty.cp[reg];
  if (g.trace) traceReg(g, CP, reg, value);
}

void xfWrite(Gpu& g, u32 addr, const u32* values, u32 n) {
  for (u32 i = 0; i < n; ++i, ++addr) {
    if (addr >= kXfWords) break;
    g.xf[addr] = values[i];
    g.dirty |= xfDirty(addr);
    if (g.trace) traceReg(g, XF, addr, values[i]);
  }
}

// Indexed XF load (0x20 positions, 0x28 normals, 0x30 texture/post, 0x38 lights).
void xfIndexed(Gpu& g, u32 op, u32 v) {
  u32 array = 12 + ((op - 0x20) >> 3);
  u32 index = v >> 16, n = bits(v, 12, 4) + 1, addr = v & 0xFFF;
  u64 src = (u32)(g.cp[ARRAY_BASE + array] + index * bits(g.cp[ARRAY_STRIDE + array], 0, 8));
  const u8* p = physRead(g, src, (u64)n * 4);
  if (!p) {
    fault(g, F_ADDRESS, "indexed matrix load", (u32)src);
    return;
  }
  u32 words[16];
  memcpy(words, p, n * 4);
  xfWrite(g, addr, words, n);
}

bool isPrimitive(u32 op) {
  switch (op & 0xF8) {
    case 0x80: case 0x90: case 0x98: case 0xA0: case 0xA8: case 0xB0: case 0xB8: return true;
  }
  return false;
}

u32 run(Gpu& g, const u8* bytes, u32 size, bool partial, bool* dropped = nullptr);

void callList(Gpu& g, u32 addr, u32 size) {
  if (g.trace) traceRecord(g, GD_BANK_CALL, addr, size, "CALL");
  const u8* p = physRead(g, addr, size);
  if (!p) {
    fault(g, F_ADDRESS, "display list", addr);
    return;
  }
  if (g.depth >= kMaxListDepth) {
    fault(g, F_NESTING, "display list nesting", addr);
    return;
  }
  if (g.depth == 0) {
    g.nestedBudget = kNestedListBytes;
  } else if (size > g.nestedBudget) {
    fault(g, F_NESTING, "display list calls beyond the bytes one call may run", addr);
    return;
  } else {
    g.nestedBudget -= size;
  }
  ++g.depth;
  run(g, p, size, false);
  --g.depth;
}

// A primitive's vertex bytes in up to three pieces (a ring buffer's span that wraps): vertices
// [0, na) at a, vertex na at mid when nmid is 1 (the one cut by the end, made whole), the rest
// from b. A primitive in one piece has na = count.
struct VertexBytes {
  const u8* a;
  u32 na;
  const u8* mid;
  u32 nmid;
  const u8* b;
};

// boundedPositions over every piece (it is a test of each vertex alone).
bool boundedPieces(const VertexLoader& l, const VertexBytes& v, u32 count) {
  u32 nb = count - v.na - v.nmid;
  return (v.na == 0 || boundedPositions(l, v.a, v.na)) && (v.nmid == 0 || boundedPositions(l, v.mid, 1)) &&
         (nb == 0 || boundedPositions(l, v.b, nb));
}

// loadVertices of vertices [first, first + n), piece by piece. Pieces come only with
// whole-vertex layouts, which read no array, so loading each piece alone is loading the whole.
bool loadPieces(Gpu& g, const VertexLoader& l, const VertexBytes& v, u32 first, u32 n, RawVertex* out) {
  const u32 size = vertexSize(l);
  while (n) {
    const u8* src;
    u32 avail;
    if (first < v.na) {
      src = v.a + (size_t)first * size;
      avail = v.na - first;
    } else if (first < v.na + v.nmid) {
      src = v.mid;
      avail = 1;
    } else {
      src = v.b + (size_t)(first - v.na - v.nmid) * size;
      avail = n;
    }
    u32 k = n < avail ? n : avail;
    if (!loadVertices(g, l, src, k, out)) return false;
    out += k;
    first += k;
    n -= k;
  }
  return true;
}

// drawVertices' indexed triangle list: the distinct vertices of src's count (their bytes, at
// most 8, as the key of an open-addressed table at most half full, stamped per primitive).
void drawDistinct(Gpu& g, const VertexLoader& l, const u8* src, u32 count) {
  const u32 size = vertexSize(l);
  u32 slots = 64;
  while (slots < 2 * count) slots *= 2;
  g.distinctTable.reserve(slots);
  if (g.distinctTable.size < slots) {  // a larger table starts unstamped
    memset(g.distinctTable.data, 0, sizeof(Gpu::VertexSlot) * slots);
    g.distinctTable.size = slots;
    g.distinctStamp = 0;
  }
  if (++g.distinctStamp == 0) {  // the stamp wrapped: no old stamp may match
    memset(g.distinctTable.data, 0, sizeof(Gpu::VertexSlot) * g.distinctTable.size);
    g.distinctStamp = 1;
  }
  const u32 stamp = g.distinctStamp, mask = slots - 1;
  g.distinctBytes.reserve(count * size);
  g.distinctOf.reserve(count);
  Gpu::VertexSlot* table = g.distinctTable.data;
  u8* bytes = g.distinctBytes.data;
  u32 nv = 0;
  // Keys: eight bytes read whole while they lie inside the primitive's, masked to the vertex's.
  const u64 keep = size == 8 ? ~0ull : ((1ull << (8 * size)) - 1);
  const u32 wholeReads = size ? (count * size >= 8 ? (count * size - 8) / size + 1 : 0) : count;
  for (u32 i = 0; i < count; ++i) {
    const u8* p = src + (size_t)i * size;
    u64 key = 0;
    if (i < wholeReads) {
      memcpy(&key, p, 8);
      key &= keep;
    } else {
      memcpy(&key, p, size);
    }
    u32 h = (u32)((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    while (table[h].stamp == stamp && table[h].key != key) h = (h + 1) & mask;
    if (table[h].stamp != stamp) {
      table[h] = {key, stamp, nv};
      memcpy(bytes + (size_t)nv * size, p, size);
      ++nv;
    }
    g.distinctOf.data[i] = table[h].id;
  }
  g.raw.reserve(nv);
  g.xv.reserve(nv);
  g.fate.reserve(count / 3 + 1);
  if (!loadVertices(g, l, bytes, nv, g.raw.data)) return;
  transformIndexedList(g, g.raw.data, g.xv.data, nv, g.distinctOf.data, count, g.fate.data);
  drawIndexedList(g, g.xv.data, g.screen.data, nv, g.distinctOf.data, count, g.fate.data);
}

// Decodes one primitive of `count` vertices (opcode op) whose vertex bytes are v.
void drawVertices(Gpu& g, u32 op, const VertexLoader* l, u32 count, const VertexBytes& v) {
  ++g.counters.primitives;
  if (g.trace) {
    char buf[64];
    static const char* const kNames[8] = {"QUADS", "QUADS2", "TRIANGLES", "TRIANGLESTRIP",
                                          "TRIANGLEFAN", "LINES", "LINESTRIP", "POINTS"};
    snprintf(buf, sizeof buf, "DRAW %s fmt=%u count=%u", kNames[((op & 0xF8) - 0x80) >> 3], op & 7, count);
    traceRecord(g, GD_BANK_DRAW, op, count, buf);
  }
  if (!g.draw || count == 0) return;
  // A triangle list of a whole-vertex layout under a cull mode goes through loading, transform
  // and set-up kChunk vertices at a time, so the loaded and transformed vertices stay in the
  // first-level cache between the stages instead of streaming the whole primitive through
  // memory twice. Only where no chunk can fail afterwards: the loader reads no array (it cannot
  // refuse an element) and every position and transform term is bounded (no clip coordinate
  // can be non-finite), since either fault drops the whole primitive.
  if ((op & 0xF8) == 0x90 && !g.reference) {
    if (g.dirty) compileState(g);
    if (g.ds.cull != 0 && boundedPieces(*l, v, count) && boundedTransform(g, bits(g.xf[XF_MATINDEX_A], 0, 6))) {
      constexpr u32 kChunk = 96;  // whole triangles, four-vertex groups
      g.raw.reserve(kChunk);
      g.xv.reserve(kChunk);
      g.fate.reserve(kChunk / 3);
      const u32 whole = count - count % 3;
      for (u32 c0 = 0; c0 < whole; c0 += kChunk) {
        u32 n = whole - c0 < kChunk ? whole - c0 : kChunk;
        loadPieces(g, *l, v, c0, n, g.raw.data);
        transformTriangleList(g, g.raw.data, g.xv.data, n, g.fate.data);
        drawPrimitive(g, 0x90, g.xv.data, n, g.fate.data);
      }
      return;
    }
  }
  // A triangle list of a layout with indexed attributes (a mesh's), under a cull mode: each
  // distinct vertex goes through loading, transform and lighting once and the triangles name
  // it, as a post-transform vertex cache would (a closed mesh names each vertex about six
  // times). The same bytes load and transform to the same bits, the index ranges the loader
  // checks and reports are those of the same indices, and the triangles run in their order.
  if ((op & 0xF8) == 0x90 && !g.reference && !wholeVertexLayout(*l) && vertexSize(*l) <= 8 && v.na == count &&
      count >= 3) {
    if (g.dirty) compileState(g);
    if (g.ds.cull != 0) {
      drawDistinct(g, *l, v.a, count);
      return;
    }
  }
  g.raw.reserve(count);
  g.xv.reserve(count);
  if (!loadPieces(g, *l, v, 0, count, g.raw.data)) return;
  if (g.dirty) compileState(g);
  // A triangle list under a cull mode skips the lighting and the set-up of the triangles that
  // cannot draw.
  if ((op & 0xF8) == 0x90 && g.ds.cull != 0 && !g.reference) {
    g.fate.reserve(count / 3 + 1);
    transformTriangleList(g, g.raw.data, g.xv.data, count, g.fate.data);
    drawPrimitive(g, 0x90, g.xv.data, count, g.fate.data);
    return;
  }
  transformBatch(g, g.raw.data, g.xv.data, count);
  drawPrimitive(g, op & 0xF8, g.xv.data, count);
}

const VertexLoader* primitiveLoader(Gpu& g, u32 op) {
  if (g.dirty & GD_DIRTY_VTX) {
    for (auto& c : g.current) c = nullptr;
    g.dirty &= ~GD_DIRTY_VTX;
  }
  return vertexLoader(g, op & 7);
}

// A primitive with vertices but a vertex format of no attribute (no bytes a vertex) is refused
// as a stream fault: its producer is out of step with the vertex state, and three bytes would
// draw up to 65,535 vertices. With no vertices it draws nothing and is let through.
bool refuseEmptyVertices(Gpu& g, u32 op, const VertexLoader& l, u32 count) {
  if (count == 0 || vertexSize(l) != 0) return false;
  fault(g, F_VERTEX, "primitive whose vertex format has no attribute", op);
  if (g.trace) traceRecord(g, GD_BANK_OTHER, op, count, "DRAW without vertex attributes");
  return true;
}

// Decodes one primitive starting at p (opcode, count, vertices) with loader l. Returns the bytes
// used, or 0 when the vertices do not all lie before end.
u32 primitive(Gpu& g, const u8* p, const u8* end, const VertexLoader* l) {
  u32 op = p[0];
  u32 count = rd16(p + 1);
  u64 bytes = 3 + (u64)count * vertexSize(*l);
  if (bytes > (u64)(end - p)) return 0;
  drawVertices(g, op, l, count, VertexBytes{p + 3, count, nullptr, 0, nullptr});
  return (u32)bytes;
}

// Runs the commands of [bytes, bytes + size). *dropped (when given) tells that a fault dropped
// the rest of the bytes (the result is then size).
u32 run(Gpu& g, const u8* bytes, u32 size, bool partial, bool* dropped) {
  const u8* p = bytes;
  const u8* end = bytes + size;
  while (p < end) {
    u32 op = *p;
    u32 avail = (u32)(end - p);
    u32 need = 1;
    ++g.counters.commands;
    if (g.readHook && g.depth == 0) g.topCommand = p;
    switch (op) {
      case 0x00: {
        // A run of NOPs at once (padding, or memory never written), each still counted.
        const u8* q = p + 1;
        while (end - q >= 8 && rd64(q) == 0) q += 8;
        while (q < end && *q == 0) ++q;
        need = (u32)(q - p);
        g.counters.commands += need - 1;
        break;
      }
      case 0x08:
        need = 6;
        if (avail >= need) cpWrite(g, p[1], rd32(p + 2));
        break;
      case 0x10: {
        need = 5;
        if (avail < need) break;
        u32 hdr = rd32(p + 1);
        u32 n = (hdr >> 16) + 1;
        need = 5 + 4 * n;
        if (avail < need) break;
        u32 addr = hdr & 0xFFFF;
        for (u32 i = 0; i < n; ++i) {
          u32 w = rd32(p + 5 + 4 * i);
          xfWrite(g, addr + i, &w, 1);
        }
        break;
      }
      case 0x20: case 0x28: case 0x30: case 0x38:
        need = 5;
        if (avail >= need) xfIndexed(g, op, rd32(p + 1));
        break;
      case 0x40:
        need = 9;
        if (avail >= need) callList(g, rd32(p + 1), rd32(p + 5));
        break;
      case 0x48:
        if (g.trace) traceRecord(g, GD_BANK_OTHER, op, 0, "INVALIDATE_VTX_CACHE");
        break;
      case 0x61:
        need = 5;
        if (avail >= need) bpWrite(g, rd32(p + 1));
        break;
      default:
        if (isPrimitive(op)) {
          need = 3;
          if (avail >= need) {
            const VertexLoader* l = primitiveLoader(g, op);
            if (refuseEmptyVertices(g, op, *l, rd16(p + 1))) {
              --g.counters.commands;
              if (dropped) *dropped = true;
              return size;  // as an unknown opcode: the rest of the list goes
            }
            u32 used = primitive(g, p, end, l);
            if (used) need = used;
            else need = avail + 1;  // cut: the vertices run past the end
          }
          break;
        }
        --g.counters.commands;
        fault(g, F_OPCODE, "unknown opcode", op);
        if (g.trace) traceRecord(g, GD_BANK_OTHER, op, 0, "UNKNOWN");
        if (dropped) *dropped = true;
        return size;  // the rest of the list (or of the bytes handed over) is dropped
    }
    if (avail < need) {
      --g.counters.commands;
      if (partial) return (u32)(p - bytes);
      fault(g, F_TRUNCATED, "command cut by the list's end", op);
      if (dropped) *dropped = true;
      return size;
    }
    p += need;
  }
  return size;
}

// Bytes of the whole command at p; 0 while the first avail (> 0) bytes do not yet tell.
u32 commandSize(Gpu& g, const u8* p, u32 avail) {
  u32 op = p[0];
  switch (op) {
    case 0x08: return 6;
    case 0x10: {
      if (avail < 5) return 0;
      u32 hdr;
      memcpy(&hdr, p + 1, 4);
      return 5 + 4 * ((hdr >> 16) + 1);
    }
    case 0x20: case 0x28: case 0x30: case 0x38: case 0x61: return 5;
    case 0x40: return 9;
    default:
      if (!isPrimitive(op)) return 1;
      if (avail < 3) return 0;
      return 3 + (u32)rd16(p + 1) * vertexSize(*primitiveLoader(g, op));
  }
}

// run() over a joined by b without joining them: the commands before a's end run in place, the
// one across it runs from a copy (a primitive of a whole-vertex layout from its two pieces, with
// only the vertex cut by the end copied), the rest in place in b.
u32 runSplit(Gpu& g, const u8* a, u32 na, const u8* b, u32 nb, bool partial) {
  bool dropped = false;
  u32 used = run(g, a, na, true, &dropped);
  if (dropped) return na + nb;  // the rest of both pieces goes, as it would joined
  if (used == na) return na + run(g, b, nb, partial);
  // The command at a + used is cut by a's end: its size from its first bytes joined.
  const u8* p = a + used;
  const u32 rem = na - used, avail = rem + nb;
  u8 head[8] = {};
  const u32 h = avail < 8 ? avail : 8, ha = rem < h ? rem : h;
  memcpy(head, p, ha);
  memcpy(head + ha, b, h - ha);
  u32 need = commandSize(g, head, h);
  if (need == 0 || need > avail) {  // cut by b's end too
    if (partial) return used;
    fault(g, F_TRUNCATED, "command cut by the list's end", head[0]);
    return na + nb;
  }
  const u32 inB = need - rem;  // the command's bytes in b
  const u32 op = head[0];
  const VertexLoader* l = isPrimitive(op) ? primitiveLoader(g, op) : nullptr;
  if (l && refuseEmptyVertices(g, op, *l, rd16(head + 1))) return na + nb;  // as joined: the rest goes
  if (l && wholeVertexLayout(*l) && !g.readHook) {
    ++g.counters.commands;
    const u32 count = rd16(head + 1), size = vertexSize(*l);
    // Vertex bytes start 3 bytes into the command: in a when rem > 3, else in b.
    const u32 lenA = rem > 3 ? rem - 3 : 0;
    const u8* bFrom = b + (rem >= 3 ? 0 : 3 - rem);
    VertexBytes v{p + 3, size ? lenA / size : count, nullptr, 0, bFrom};
    if (size && lenA % size) {
      const u32 frag = lenA % size;
      g.stitch.reserve(size);
      memcpy(g.stitch.data, p + 3 + (size_t)v.na * size, frag);
      memcpy(g.stitch.data + frag, bFrom, size - frag);
      v.mid = g.stitch.data;
      v.nmid = 1;
      v.b = bFrom + (size - frag);
    }
    drawVertices(g, op, l, count, v);
  } else {
    g.stitch.reserve(need);
    memcpy(g.stitch.data, p, rem);
    memcpy(g.stitch.data + rem, b, inB);
    run(g, g.stitch.data, need, false);
  }
  return used + need + run(g, b + inB, nb - inB, partial);
}

}  // namespace

void fault(Gpu& g, Fault kind, const char* what, u32 value) {
  switch (kind) {
    case F_ADDRESS: ++g.counters.badAddress; break;
    case F_OPCODE: ++g.counters.badOpcode; break;
    case F_TRUNCATED: ++g.counters.truncated; break;
    case F_NESTING: ++g.counters.nestingLimit; break;
    case F_VERTEX: ++g.counters.badVertex; break;
    case F_FORMAT: ++g.counters.badFormat; break;
    case F_STAGE: ++g.counters.badStage; break;
  }
  if (g.reported & kind) return;
  g.reported |= kind;
  OSReport("GPU: %s refused (0x%08x); further faults of this kind are only counted\n", what, value);
}

const u8* physRange(u64 addr, u64 size) {
  if (addr > 0xFFFFFFFFull || size > 0xFFFFFFFFull) return nullptr;
  void* p = OSPhysicalToCached((u32)addr);
  if (!p || !OSIsArenaRange(p, size)) return nullptr;
  return static_cast<const u8*>(p);
}

// The EFB's colour and depth planes (bytes each) in one block: 2 MiB-aligned and offered to the
// kernel as huge pages (one page-table entry per 2 MiB for the raster's row-crossing walk, and a
// physical layout that does not change from run to run), else from the heap (also in builds
// whose allocations the sanitizers watch). Depth starts 2 KiB
// + 64 bytes further into a page than colour, so a pixel's colour and depth words never share
// the low 12 address bits (loads of one after stores to the other are not held as aliases).
void allocEfb(Gpu& g, size_t bytes) {
  constexpr size_t kHuge = 2u << 20, kPage = 4096, kSkew = 2048 + 64;
  const size_t zAt = (bytes + kPage - 1) / kPage * kPage + kSkew;
  const size_t total = (zAt + bytes + kHuge - 1) / kHuge * kHuge;
  u8* block = nullptr;
#ifdef KALVO_HOST_HEAP
  void* m = MAP_FAILED;  // the sanitizers and valgrind watch heap blocks
#else
  void* m = mmap(nullptr, total + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#endif
  if (m != MAP_FAILED) {
    // Trim the mapping to the aligned block: [m, block) and past block + total go back.
    u8* base = static_cast<u8*>(m);
    block = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(base) + kHuge - 1) & ~(uintptr_t)(kHuge - 1));
    if (block > base) munmap(base, (size_t)(block - base));
    if (base + kHuge > block) munmap(block + total, (size_t)(base + kHuge - block));
    madvise(block, total, MADV_HUGEPAGE);  // a hint: plain pages when refused
    g.efbMapped = true;
    g.efbBlockBytes = total;
  } else {
    block = static_cast<u8*>(malloc(zAt + bytes));
    g.efbMapped = false;
    if (!block) return;
  }
  g.efbBlock = block;
  g.efbColor = reinterpret_cast<u32*>(block);
  g.efbZ = reinterpret_cast<u32*>(block + zAt);
}

}  // namespace gd

using namespace gd;

GdGpu* gdCreate(void) {
  // The context lives on the host heap, like every sdk record.
  void* mem = malloc(sizeof(GdGpu));
  if (!mem) return nullptr;
  GdGpu* g = new (mem) GdGpu();
  memset(g->cp, 0, sizeof g->cp);
  memset(g->bp, 0, sizeof g->bp);
  memset(g->xf, 0, sizeof g->xf);
  size_t n = (size_t)GD_EFB_MAX_WIDTH * GD_EFB_MAX_HEIGHT;
  allocEfb(*g, n * 4);
  g->tmem = (u8*)calloc(1, kTmemBytes);
  if (!g->efbColor || !g->tmem) {
    gdDestroy(g);
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    g->efbColor[i] = 0xFF000000u;
    g->efbZ[i] = 0xFFFFFF;
  }
  // Defaults: depth test on with LEQUAL and update, colour and alpha updates on, scissor the
  // whole EFB, one colour channel, one stage, the alpha test passing everything, depth tested
  // before texturing.
  g->bp[ALPHACOMPARE] = (7u << 16) | (7u << 19);
  g->bp[PE_CONTROL] = 1u << 6;
  g->bp[ZMODE] = 1 | (3 << 1) | (1 << 4);
  g->bp[BLENDMODE] = (1 << 3) | (1 << 4);
  g->bp[SCISSOR_TL] = 0;
  g->bp[SCISSOR_BR] = (GD_EFB_MAX_HEIGHT - 1) | ((GD_EFB_MAX_WIDTH - 1) << 12);
  g->bp[GENMODE] = 1 << 4;
  g->bp[LINEPTWIDTH] = 6 | (6 << 8);
  // Stage 0 passes the rasterised colour of channel 0 (d = RASC, d = RASA, clamped); swap
  // table 0 is R G B A, 1-3 replicate red, green, blue (alpha kept).
  g->bp[TEV_COLOR_ENV] = 10 | (15 << 4) | (15 << 8) | (15 << 12) | (1 << 19);
  g->bp[TEV_ALPHA_ENV] = (5 << 4) | (7 << 7) | (7 << 10) | (7 << 13) | (1 << 19);
  const u32 swaps[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  for (u32 t = 0; t < 4; ++t) {
    g->bp[TEV_KSEL + 2 * t] = swaps[t][0] | swaps[t][1] << 2;
    g->bp[TEV_KSEL + 2 * t + 1] = swaps[t][2] | swaps[t][3] << 2;
  }
  g->xf[XF_NUMCOLORS] = 1;
  g->xf[XF_MATERIAL] = g->xf[XF_MATERIAL + 1] = 0xFFFFFFFFu;
  return g;
}

void gdDestroy(GdGpu* g) {
  if (!g) return;
  texInvalidateAll(*g);
  free(g->tmem);
  if (g->efbMapped) munmap(g->efbBlock, g->efbBlockBytes);
  else free(g->efbBlock);
  for (u32 i = 0; i < g->loaders.size; ++i) free(g->loaders.data[i]);
  g->~GdGpu();
  free(g);
}

u32 gdCommandSize(GdGpu* g, const u8* p, u32 avail) {
  if (!g || !p || avail == 0) return 0;
  return commandSize(*g, p, avail);
}

u32 gdRun(GdGpu* g, const u8* bytes, u32 size, BOOL partial) {
  if (!g || !bytes) return 0;
  GD_FRAME_STAT(*g, drains, 1);
  u32 used = run(*g, bytes, size, partial != 0);
  g->topCommand = nullptr;  // the bytes are the caller's again
  return used;
}

BOOL gdGetFrameStats(const GdGpu* g, GdFrameStats* lastFrame, GdFrameStats* current) {
#ifdef GD_FRAME_STATS
  if (lastFrame) *lastFrame = g->lastFrame;
  if (current) *current = g->frame;
  return TRUE;
#else
  if (lastFrame) *lastFrame = GdFrameStats{};
  if (current) *current = GdFrameStats{};
  return FALSE;
#endif
}

u32 gdRunSplit(GdGpu* g, const u8* a, u32 aSize, const u8* b, u32 bSize, BOOL partial) {
  if (!g) return 0;
  if (bSize == 0) return gdRun(g, a, aSize, partial);
  if (aSize == 0) return gdRun(g, b, bSize, partial);
  if (!a || !b) return 0;
  GD_FRAME_STAT(*g, drains, 1);
  u32 used = runSplit(*g, a, aSize, b, bSize, partial != 0);
  g->topCommand = nullptr;  // the bytes are the caller's again
  return used;
}

void gdSetTrace(GdGpu* g, GdTraceFn fn, void* user) { g->trace = fn; g->traceUser = user; }
void gdSetTriangleTap(GdGpu* g, GdTriangleTapFn fn, void* user) { g->tap = fn; g->tapUser = user; }
void gdSetDrawEnabled(GdGpu* g, BOOL enabled) { g->draw = enabled != 0; }
void gdSetReferencePaths(GdGpu* g, BOOL on) {
  g->reference = on != 0;
  g->dirty |= GD_DIRTY_PE;  // the pixel engine picks its kernel by the path
}
BOOL gdSetWideVectors(GdGpu* g, BOOL on) {
  g->wide = on && cpuHasAvx2();
  g->dirty |= GD_DIRTY_TEV;  // the stages pick their row samplers by it
  return g->wide ? TRUE : FALSE;
}
void gdCopyVertexState(GdGpu* dst, const GdGpu* src) {
  memcpy(dst->cp, src->cp, sizeof dst->cp);
  dst->dirty |= GD_DIRTY_VTX;
}

u32 gdPeekColor(const GdGpu* g, u32 x, u32 y) {
  if (x >= GD_EFB_MAX_WIDTH || y >= GD_EFB_MAX_HEIGHT) return 0;
  return g->efbColor[y * GD_EFB_MAX_WIDTH + x];
}
u32 gdPeekZ(const GdGpu* g, u32 x, u32 y) {
  if (x >= GD_EFB_MAX_WIDTH || y >= GD_EFB_MAX_HEIGHT) return 0;
  return g->efbZ[y * GD_EFB_MAX_WIDTH + x];
}
u32 gdReadCP(const GdGpu* g, u32 reg) { return g->cp[reg & 0xFF]; }
u32 gdReadBP(const GdGpu* g, u32 reg) { return g->bp[reg & 0xFF]; }
u32 gdReadXF(const GdGpu* g, u32 addr) { return addr < kXfWords ? g->xf[addr] : 0; }
const GdCounters* gdGetCounters(const GdGpu* g) { return &g->counters; }

void gdSetDisplayCopyHook(GdGpu* g, GdDisplayCopyFn fn, void* user) {
  g->copyHook = fn;
  g->copyHookUser = user;
}

void gdSetReadHook(GdGpu* g, GdReadFn fn, void* user) {
  g->readHook = fn;
  g->readHookUser = user;
  g->topCommand = nullptr;
}

const u8* gdCurrentCommand(const GdGpu* g) { return g->readHook ? g->topCommand : nullptr; }

void gdSetSyncHook(GdGpu* g, GdSyncFn fn, void* user) {
  g->syncHook = fn;
  g->syncHookUser = user;
}

void gdXfbToRgb(const u8* xfb, u32 stride, u32 w, u32 h, u8* rgb) { gd::xfbToRgb(xfb, stride, w, h, rgb); }

void gdFormatRegister(u32 bank, u32 reg, u32 value, char* buf, u32 size) {
  if (!buf || size == 0) return;
  const RegInfo* r = findReg(bank, reg);
  static const char* const kBank[3] = {"CP", "XF", "BP"};
  int n;
  if (!r) {
    n = snprintf(buf, size, "%s[0x%02x] 0x%06x", kBank[bank % 3], reg, value);
    return;
  }
  if (r->count > 1) n = snprintf(buf, size, "%s[%u]", r->name, reg - r->addr);
  else n = snprintf(buf, size, "%s", r->name);
  const char* f = r->fields;
  while (f && *f && n >= 0 && (u32)n < size) {
    char name[32];
    unsigned lo = 0, width = 0;
    char kind[8] = "";
    int used = 0;
    if (sscanf(f, "%31[^:]:%u:%u%n", name, &lo, &width, &used) < 3) break;
    f += used;
    if (*f == ':') {
      int k = 0;
      ++f;
      while (*f && *f != ' ' && k < 7) kind[k++] = *f++;
      kind[k] = 0;
    }
    while (*f == ' ') ++f;
    u32 v = bits(value, lo, width);
    if (!strcmp(kind, "cmp")) n += snprintf(buf + n, size - n, " %s=%s", name, kCmpNames[v & 7]);
    else if (!strcmp(kind, "cull")) n += snprintf(buf + n, size - n, " %s=%s", name, kCullNames[v & 3]);
    else if (!strcmp(kind, "f")) n += snprintf(buf + n, size - n, " %s=%g", name, (double)asFloat(value));
    else if (!strcmp(kind, "x")) n += snprintf(buf + n, size - n, " %s=0x%x", name, v);
    else n += snprintf(buf + n, size - n, " %s=%u", name, v);
  }
}
