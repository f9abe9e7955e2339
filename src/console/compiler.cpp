// Compiler memory, the constant tables, identifier words and the shared compilation state.
#include "console/compiler.h"

#include "console/console.h"
#include "core/dataChunker.h"
#include "core/mixWord.h"
#include "core/stringTable.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace Compiler {

// ---- Compiler memory -------------------------------------------------------------------------

namespace {

// Created on first use: static constructors never allocate.
DataChunker& consoleAllocator() {
  static DataChunker chunker(__FILE__, __LINE__);
  return chunker;
}

CompilerStringTable gGlobalStringTable;
CompilerStringTable gFunctionStringTable;
CompilerStringTable* gCurrentStringTable = &gGlobalStringTable;
CompilerFloatTable gGlobalFloatTable;
CompilerFloatTable gFunctionFloatTable(CompilerFloatTable::kFunctionTicket);
CompilerFloatTable* gCurrentFloatTable = &gGlobalFloatTable;
CompilerIdentTable gIdentTable;
CodeBlock* gCurBreakBlock = nullptr;

char* copyString(const char* str) {
  U32 len = U32(dStrlen(str));
  char* copy = static_cast<char*>(consoleAlloc(len + 1));
  dMemcpy(copy, str, len + 1);
  return copy;
}

}  // namespace

void* consoleAlloc(U32 size) {
  // The chunker hands out pointer-aligned pieces; round up so that every piece stays 8-aligned
  // within its block whatever sizes came before.
  U32 rounded = (size + 7u) & ~7u;
  if (rounded > U32(S32_MAX))
    rounded = U32(S32_MAX) & ~7u;
  return consoleAllocator().alloc(S32(rounded));
}

void consoleAllocReset() {
  consoleAllocator().freeBlocks();
  // The tables' entries lived in the memory just released.
  gGlobalStringTable.reset();
  gFunctionStringTable.reset();
  gGlobalFloatTable.reset();
  gFunctionFloatTable.reset();
  gIdentTable.reset();
}

// ---- Hashing ---------------------------------------------------------------------------------

namespace {

// FNV-1a over the text with ASCII letters folded to lower case, so texts equal ignoring case
// land in one bucket; the tag flag is mixed in.
U32 hashText(const char* str, bool tag) {
  U32 h = 2166136261u ^ (tag ? 0x9e3779b9u : 0);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(str); *p; p++) {
    unsigned char c = *p;
    if (c >= 'A' && c <= 'Z')
      c = static_cast<unsigned char>(c + ('a' - 'A'));
    h = (h ^ c) * 16777619u;
  }
  return h;
}

U32 hashWord(U64 bits) { return U32(mixWord(bits)); }

// A zeroed bucket array of n (a power of two) heads in compiler memory.
template <class E> E** newBuckets(U32 n) {
  E** b = static_cast<E**>(consoleAlloc(n * U32(sizeof(E*))));
  dMemset(b, 0, n * sizeof(E*));
  return b;
}

// Links the newest entry e (already on the insertion-order list) into its bucket. Once the
// entries outnumber the buckets the array doubles and every hashed entry of the list is linked
// anew. hashOf gives an entry's hash; hashed says whether it belongs in the table at all.
template <class E, class HashOf, class Hashed>
void linkHashed(E**& buckets, U32& bucketCount, U32 entries, E* list, E* e, HashOf hashOf,
                Hashed hashed) {
  if (buckets && entries <= bucketCount) {
    if (hashed(e)) {
      E*& head = buckets[hashOf(e) & (bucketCount - 1)];
      e->hashNext = head;
      head = e;
    }
    return;
  }
  const U32 n = bucketCount ? bucketCount * 2 : 64;
  E** fresh = newBuckets<E>(n);
  for (E* walk = list; walk; walk = walk->next) {
    if (!hashed(walk))
      continue;
    E*& head = fresh[hashOf(walk) & (n - 1)];
    walk->hashNext = head;
    head = walk;
  }
  buckets = fresh;
  bucketCount = n;
}

}  // namespace

// ---- String table ----------------------------------------------------------------------------

U32 CompilerStringTable::add(const char* str, bool caseSens, bool tag) {
  const U32 h = hashText(str, tag);
  if (buckets) {
    // Chains are newest first: the match entered first has the lowest offset.
    Entry* found = nullptr;
    for (Entry* walk = buckets[h & (bucketCount - 1)]; walk; walk = walk->hashNext) {
      if (walk->tag != tag)
        continue;
      if (caseSens ? dStrcmp(walk->string, str) == 0 : dStricmp(walk->string, str) == 0)
        if (!found || walk->start < found->start)
          found = walk;
    }
    if (found)
      return found->start;
  }
  Entry* e = static_cast<Entry*>(consoleAlloc(sizeof(Entry)));
  e->string = copyString(str);
  e->start = totalLen;
  e->len = U32(dStrlen(str)) + 1;
  if (tag && e->len < 7)
    e->len = 7;
  e->tag = tag;
  e->next = nullptr;
  e->hashNext = nullptr;
  totalLen += e->len;
  if (tail)
    tail->next = e;
  else
    list = e;
  tail = e;
  count++;
  linkHashed(buckets, bucketCount, count, list, e,
             [](Entry* x) { return hashText(x->string, x->tag); }, [](Entry*) { return true; });
  return e->start;
}

U32 CompilerStringTable::addIntString(U32 value) {
  dSprintf(buf, sizeof(buf), "%d", S32(value));
  return add(buf);
}

U32 CompilerStringTable::addFloatString(F64 value) {
  dSprintf(buf, sizeof(buf), "%g", value);
  return add(buf);
}

void CompilerStringTable::reset() {
  totalLen = 0;
  list = nullptr;
  tail = nullptr;
  buckets = nullptr;
  bucketCount = 0;
  count = 0;
}

char* CompilerStringTable::build() {
  if (!totalLen)
    return nullptr;
  char* ret = static_cast<char*>(dMalloc(totalLen));
  memset(ret, 0, totalLen);
  for (Entry* walk = list; walk; walk = walk->next)
    dStrcpy(ret + walk->start, walk->string);
  return ret;
}

// ---- Float table -----------------------------------------------------------------------------

U32 CompilerFloatTable::add(F64 value) {
  if (useCount == useCapacity) {
    const U32 n = useCapacity ? useCapacity * 2 : 64;
    F64* fresh = static_cast<F64*>(consoleAlloc(n * U32(sizeof(F64))));
    if (useCount)
      dMemcpy(fresh, uses, useCount * sizeof(F64));
    uses = fresh;
    useCapacity = n;
  }
  uses[useCount] = value;
  resolved = false;
  return ticketTag | useCount++;
}

namespace {

// A use in the grouping: the value's bits (0 for both zeros), its ticket and a hash of the bits.
struct FloatUse {
  U64 bits;
  U32 ticket;
  U32 hash;
};

}  // namespace

void CompilerFloatTable::resolve() {
  resolved = true;
  count = 0;
  if (!useCount)
    return;
  const U32 n = useCount;
  indices = static_cast<U32*>(consoleAlloc(n * U32(sizeof(U32))));
  values = static_cast<F64*>(consoleAlloc(n * U32(sizeof(F64))));

  // Every use leads its own entry until the grouping finds an earlier use of the same value.
  for (U32 t = 0; t < n; t++)
    indices[t] = t;

  // The uses that can share (NaNs never do) are split by the top bits of their hash into parts
  // of a few hundred (stable, so each part keeps ticket order); each part is then grouped with
  // a small open-addressed table that stays in the first-level cache. Equal values hash alike,
  // so they meet in one part, and the first use met is the value's first use.
  U32 partBits = 0;
  while ((n >> partBits) > 512 && partBits < 14)
    partBits++;
  const U32 parts = 1u << partBits;
  U32* partEnd = static_cast<U32*>(dMalloc((parts + 1) * sizeof(U32)));
  dMemset(partEnd, 0, (parts + 1) * sizeof(U32));
  FloatUse* a = static_cast<FloatUse*>(dMalloc(n * sizeof(FloatUse)));
  U32 m = 0;
  for (U32 t = 0; t < n; t++) {
    const F64 v = uses[t];
    if (v != v)
      continue;
    U64 bits = 0;
    if (v != 0)
      dMemcpy(&bits, &v, sizeof(bits));
    const U32 hash = U32(mixWord(bits) >> 32);
    a[m++] = FloatUse{bits, t, hash};
    if (partBits)
      partEnd[(hash >> (32 - partBits)) + 1]++;
  }
  FloatUse* grouped = a;
  FloatUse* scratch = nullptr;
  U32 longest = m;
  if (partBits) {
    // partEnd[k + 1] counted part k; turn the counts into starts (partEnd[k]), then scatter.
    longest = 0;
    for (U32 k = 1; k <= parts; k++) {
      longest = partEnd[k] > longest ? partEnd[k] : longest;
      partEnd[k] += partEnd[k - 1];
    }
    scratch = static_cast<FloatUse*>(dMalloc((m ? m : 1) * sizeof(FloatUse)));
    for (U32 i = 0; i < m; i++)
      scratch[partEnd[a[i].hash >> (32 - partBits)]++] = a[i];
    // Each start has moved to its part's end.
    grouped = scratch;
  } else {
    partEnd[0] = m;
  }
  U32 tableSize = 16;
  while (tableSize < 2 * longest)
    tableSize *= 2;
  U32* table = static_cast<U32*>(dMalloc(tableSize * sizeof(U32)));  // use position + 1; 0 free
  for (U32 k = 0, start = 0; k < parts; start = partEnd[k], k++) {
    const U32 end = partEnd[k];
    U32 size = 16;
    while (size < 2 * (end - start))
      size *= 2;
    dMemset(table, 0, size * sizeof(U32));
    for (U32 i = start; i < end; i++) {
      const FloatUse& u = grouped[i];
      U32 slot = u.hash & (size - 1);
      for (; table[slot]; slot = (slot + 1) & (size - 1)) {
        const FloatUse& first = grouped[table[slot] - 1];
        if (first.bits == u.bits) {
          indices[u.ticket] = first.ticket;
          break;
        }
      }
      if (!table[slot])
        table[slot] = i + 1;
    }
  }
  dFree(table);
  dFree(scratch);
  dFree(a);
  dFree(partEnd);

  // Entries in first-use order; a later use finds its leader already numbered.
  for (U32 t = 0; t < n; t++) {
    if (indices[t] == t) {
      values[count] = uses[t];
      indices[t] = count++;
    } else {
      indices[t] = indices[indices[t]];
    }
  }
}

void CompilerFloatTable::reset() {
  uses = nullptr;
  useCount = 0;
  useCapacity = 0;
  resolved = true;
  indices = nullptr;
  values = nullptr;
  count = 0;
}

F64* CompilerFloatTable::build() {
  if (!size())
    return nullptr;
  F64* ret = static_cast<F64*>(dMalloc(count * sizeof(F64)));
  dMemcpy(ret, values, count * sizeof(F64));
  return ret;
}

U32 floatConstIndex(U32 ticket) {
  CompilerFloatTable& table =
      ticket & CompilerFloatTable::kFunctionTicket ? gFunctionFloatTable : gGlobalFloatTable;
  return table.indexOf(ticket);
}

// ---- Identifier table ------------------------------------------------------------------------

void CompilerIdentTable::add(StringTableEntry ste, U32 ip) {
  U32 offset = gGlobalStringTable.add(ste, false);
  Entry* e = static_cast<Entry*>(consoleAlloc(sizeof(Entry)));
  e->offset = offset;
  e->ip = ip;
  e->label = ste;
  e->nextIdent = nullptr;
  e->next = nullptr;
  e->hashNext = nullptr;
  const U32 h = hashWord(offset);
  if (buckets) {
    for (Entry* walk = buckets[h & (bucketCount - 1)]; walk; walk = walk->hashNext) {
      if (walk->offset == offset) {
        // Linked right after the identifier's first position.
        e->nextIdent = walk->nextIdent;
        walk->nextIdent = e;
        return;
      }
    }
  }
  e->next = list;
  list = e;
  count++;
  linkHashed(buckets, bucketCount, count, list, e, [](Entry* x) { return hashWord(x->offset); },
             [](Entry*) { return true; });
}

void CompilerIdentTable::reset() {
  list = nullptr;
  buckets = nullptr;
  bucketCount = 0;
  count = 0;
}

// ---- Local slots -------------------------------------------------------------------------------

namespace {
StringTableEntry* gSlotNames = nullptr;  // every function's slots of the compilation, in order
U32 gSlotCount = 0;
U32 gSlotCapacity = 0;
U32 gSlotFirst = 0;      // the open function's first slot
bool gSlotsOpen = false;

void pushSlot(StringTableEntry name) {
  if (gSlotCount == gSlotCapacity) {
    gSlotCapacity = gSlotCapacity ? gSlotCapacity * 2 : 64;
    gSlotNames = static_cast<StringTableEntry*>(
        dRealloc_r(gSlotNames, sizeof(StringTableEntry) * gSlotCapacity, __FILE__, __LINE__));
  }
  gSlotNames[gSlotCount++] = name;
}
}  // namespace

namespace {
bool gSlotNumberOps = true;
}  // namespace

void setSlotNumberOps(bool on) { gSlotNumberOps = on; }
bool slotNumberOps() { return gSlotNumberOps; }

U32 beginFunctionSlots() {
  gSlotFirst = gSlotCount;
  gSlotsOpen = true;
  return gSlotFirst;
}

void addParamSlot(StringTableEntry name) { pushSlot(name); }

S32 localSlot(StringTableEntry name) {
  if (!gSlotsOpen || !name || name[0] == '$')
    return -1;
  // Names are interned: compared by pointer. Functions name few locals, so a scan will do. It
  // runs from the last slot, so of two parameters of one name the later one is the variable (as
  // when both were entered by name).
  for (U32 i = gSlotCount; i-- > gSlotFirst;)
    if (gSlotNames[i] == name)
      return S32(i - gSlotFirst);
  if (gSlotCount - gSlotFirst >= kMaxFunctionSlots)
    return -1;
  pushSlot(name);
  return S32(gSlotCount - 1 - gSlotFirst);
}

U32 endFunctionSlots() {
  gSlotsOpen = false;
  return gSlotCount - gSlotFirst;
}

StringTableEntry functionSlotName(U32 i) { return i < gSlotCount ? gSlotNames[i] : nullptr; }

void releaseFunctionSlots() {
  dFree(gSlotNames);
  gSlotNames = nullptr;
  gSlotCount = gSlotCapacity = gSlotFirst = 0;
  gSlotsOpen = false;
}

// ---- Table selection -------------------------------------------------------------------------

void resetTables() {
  releaseFunctionSlots();
  setCurrentStringTable(&gGlobalStringTable);
  setCurrentFloatTable(&gGlobalFloatTable);
  gGlobalStringTable.reset();
  gFunctionStringTable.reset();
  gGlobalFloatTable.reset();
  gFunctionFloatTable.reset();
  gIdentTable.reset();
}

CompilerStringTable* getCurrentStringTable() { return gCurrentStringTable; }
void setCurrentStringTable(CompilerStringTable* table) { gCurrentStringTable = table; }
CompilerStringTable& getGlobalStringTable() { return gGlobalStringTable; }
CompilerStringTable& getFunctionStringTable() { return gFunctionStringTable; }

CompilerFloatTable* getCurrentFloatTable() { return gCurrentFloatTable; }
void setCurrentFloatTable(CompilerFloatTable* table) { gCurrentFloatTable = table; }
CompilerFloatTable& getGlobalFloatTable() { return gGlobalFloatTable; }
CompilerFloatTable& getFunctionFloatTable() { return gFunctionFloatTable; }

CompilerIdentTable& getIdentTable() { return gIdentTable; }

U32 precompileIdent(StringTableEntry ident) {
  if (ident)
    return gGlobalStringTable.add(ident);
  return 0;
}

// ---- Identifier words ------------------------------------------------------------------------

STEtoCodeWordFn STEtoU32 = evalSTEtoU32;

CodeWord evalSTEtoU32(StringTableEntry ste, U32) {
  return CodeWord(reinterpret_cast<uintptr_t>(ste));
}

CodeWord compileSTEtoU32(StringTableEntry ste, U32 ip) {
  if (ste)
    getIdentTable().add(ste, ip);
  return 0;
}

// ---- Compilation state -----------------------------------------------------------------------

CodeBlock* getBreakCodeBlock() { return gCurBreakBlock; }
void setBreakCodeBlock(CodeBlock* block) { gCurBreakBlock = block; }

S32 scanReadLine(const char* text, S32& index, char* buf, S32 maxSize) {
  if (!text || maxSize <= 0)
    return 0;
  const char* from = text + index;
  S32 n = 0;
  while (n < maxSize && from[n]) {
    if (from[n++] == '\n')
      break;
  }
  dMemcpy(buf, from, size_t(n));
  index += n;
  return n;
}

U32 scanBufferSize(const char* text) {
  // Room beyond the line for the few characters of a token carried over to the next refill.
  const U32 kDefault = 16384;
  const U32 kSlack = 64;
  U32 longest = 0;
  for (const char* line = text; line && *line;) {
    const char* end = dStrchr(line, '\n');
    const U32 len = end ? U32(end - line) + 1 : U32(dStrlen(line));
    longest = len > longest ? len : longest;
    line += len;
  }
  return longest + kSlack > kDefault ? longest + kSlack : kDefault;
}

bool gSyntaxError = false;
bool gExprTooDeep = false;

F64 consoleStringToNumber(const char* str, StringTableEntry file, U32 line) {
  F64 val = dAtof(str);
  if (val != 0)
    return val;
  if (!dStricmp(str, "true"))
    return 1;
  if (!dStricmp(str, "false"))
    return 0;
  if (file)
    Con::warnf(ConsoleLogEntry::General, "%s (%d): string always evaluates to 0.", file, line);
  return 0;
}

}  // namespace Compiler
