// Namespaces: function tables with parent links, lookup caches, packages, entry execution.
#include "console/consoleInternal.h"

#include "console/codeBlock.h"
#include "platform/memory.h"
#include "platform/platform.h"

Namespace* Namespace::mNamespaceList = nullptr;
Namespace* Namespace::mGlobalNamespace = nullptr;
U32 Namespace::mCacheSequence = 0;
DataChunker* Namespace::mCacheAllocator = nullptr;
DataChunker* Namespace::mAllocator = nullptr;
StringTableEntry Namespace::mActivePackages[Namespace::MaxActivePackages];
U32 Namespace::mNumActivePackages = 0;
U32 Namespace::mOldNumActivePackages = 0;
Namespace::FindSlot* Namespace::mFindTable = nullptr;
U32 Namespace::mFindSize = 0;
U32 Namespace::mFindCount = 0;

namespace {

// Created on first use: namespaces may be made before Con::init (class set-up, tests).
DataChunker& chunker(DataChunker*& slot) {
  if (!slot)
    slot = new DataChunker;
  return *slot;
}

S32 compareEntries(const void* a, const void* b) {
  const Namespace::Entry* ea = *static_cast<Namespace::Entry* const*>(a);
  const Namespace::Entry* eb = *static_cast<Namespace::Entry* const*>(b);
  return dStricmp(ea->functionName, eb->functionName);
}

const char* nameOrEmpty(const char* s) { return s ? s : ""; }

// Number results of entries run from native code: a small ring of texts, so a caller holding an
// earlier result keeps it while the next ones are produced (the string stack's return space is
// reused by the very next call).
char* numberReturn() {
  static char ring[16][32];
  static U32 next = 0;
  next = (next + 1) % 16;
  return ring[next];
}

}  // namespace

// ---- Statics ------------------------------------------------------------------------------------

void Namespace::init() {
  for (Namespace* walk = mNamespaceList; walk; walk = walk->next)
    if (!walk->name && !walk->package) {
      mGlobalNamespace = walk;
      return;
    }
  mGlobalNamespace = find(nullptr, nullptr);
}

Namespace* Namespace::global() {
  if (!mGlobalNamespace)
    init();
  return mGlobalNamespace;
}

void Namespace::shutdown() {
  for (Namespace* walk = mNamespaceList; walk; walk = walk->next)
    for (Entry* e = walk->entryList; e; e = e->next)
      e->clear();
}

namespace {

// Fibonacci hashing: the top bits are the home slot, so a doubled table's home of a key is 2h or
// 2h + 1 and growing writes the new slots in nearly the order it reads the old ones.
inline U64 findHash(StringTableEntry name, StringTableEntry package) {
  return (U64(uintptr_t(name)) ^ U64(uintptr_t(package)) * 0xC2B2AE3D27D4EB4Full) *
         0x9E3779B97F4A7C15ull;
}

}  // namespace

// The table is never full, so the probe ends.
Namespace::FindSlot* Namespace::findSlot(FindSlot* table, U32 size, StringTableEntry name,
                                         StringTableEntry package) {
  const U32 shift = 64 - U32(__builtin_ctz(size));  // size is a power of two
  const U32 mask = size - 1;
  for (U32 i = U32(findHash(name, package) >> shift);; i = (i + 1) & mask) {
    FindSlot& slot = table[i];
    if (!slot.ns || (slot.name == name && slot.package == package))
      return &slot;
  }
}

Namespace* Namespace::create(StringTableEntry name, StringTableEntry package) {
  void* mem = chunker(mAllocator).alloc(sizeof(Namespace));
  Namespace* ns = new (mem) Namespace;
  ns->name = name;
  ns->package = package;
  ns->next = mNamespaceList;
  mNamespaceList = ns;
  return ns;
}

Namespace* Namespace::find(StringTableEntry name, StringTableEntry package) {
  // A plain name's namespace is bound in the name's string-table cell: the index holds only the
  // global namespace and package layers.
  if (name && !package) {
    if (void* bound = _StringTable::getCell(name, _StringTable::NamespaceCell))
      return static_cast<Namespace*>(bound);
    Namespace* ns = create(name, nullptr);
    StringTable->setCell(name, _StringTable::NamespaceCell, ns);
    return ns;
  }
  if (mFindTable) {
    FindSlot* slot = findSlot(mFindTable, mFindSize, name, package);
    if (slot->ns)
      return slot->ns;
  }
  if (4 * (mFindCount + 1) > 3 * mFindSize) {
    const U32 oldSize = mFindSize;
    FindSlot* old = mFindTable;
    mFindSize = mFindSize ? mFindSize * 2 : 64;
    mFindTable = static_cast<FindSlot*>(dMalloc(sizeof(FindSlot) * mFindSize));
    dMemset(mFindTable, 0, sizeof(FindSlot) * mFindSize);
    for (U32 i = 0; i < oldSize; i++)
      if (old[i].ns)
        *findSlot(mFindTable, mFindSize, old[i].name, old[i].package) = old[i];
    dFree(old);
  }
  Namespace* ns = create(name, package);
  *findSlot(mFindTable, mFindSize, name, package) = FindSlot{name, package, ns};
  mFindCount++;
  return ns;
}

void Namespace::trashCache() {
  mCacheSequence++;
  if (mCacheAllocator)
    mCacheAllocator->reset();  // keeps one block: links and functions trash the cache often
}

bool Namespace::isPackage(StringTableEntry name) {
  for (Namespace* walk = mNamespaceList; walk; walk = walk->next)
    if (walk->package == name)
      return true;
  return false;
}

void Namespace::activatePackage(StringTableEntry name) {
  if (mNumActivePackages == MaxActivePackages) {
    Con::printf("ActivatePackage(%s) failed - Max package limit reached: %d", nameOrEmpty(name),
                MaxActivePackages);
    return;
  }
  if (!name)
    return;
  for (U32 i = 0; i < mNumActivePackages; i++)
    if (mActivePackages[i] == name)
      return;

  trashCache();
  for (Namespace* walk = mNamespaceList; walk; walk = walk->next) {
    if (walk->package != name)
      continue;
    // Layer the package namespace L between its base B and B's parent, then exchange their
    // entry lists: B (which objects refer to) now holds the package's functions, and L, B's new
    // parent, the ones B had before.
    Namespace* base = find(walk->name, nullptr);
    walk->parent = base->parent;
    base->parent = walk;
    walk->wasParent = true;
    swapEntries(walk, base);
  }
  mActivePackages[mNumActivePackages++] = name;
}

void Namespace::deactivatePackage(StringTableEntry name) {
  U32 i;
  for (i = 0; i < mNumActivePackages; i++)
    if (mActivePackages[i] == name)
      break;
  if (i == mNumActivePackages)
    return;

  trashCache();
  for (U32 j = mNumActivePackages; j-- > i;) {
    for (Namespace* walk = mNamespaceList; walk; walk = walk->next) {
      if (walk->package != mActivePackages[j])
        continue;
      Namespace* base = find(walk->name, nullptr);
      base->parent = walk->parent;
      walk->parent = nullptr;
      swapEntries(walk, base);
    }
  }
  mNumActivePackages = i;
}

void Namespace::swapEntries(Namespace* a, Namespace* b) {
  Entry* list = a->entryList;
  a->entryList = b->entryList;
  b->entryList = list;
  Entry** index = a->localIndex;
  a->localIndex = b->localIndex;
  b->localIndex = index;
  const U32 size = a->localSize;
  a->localSize = b->localSize;
  b->localSize = size;
  const U32 count = a->localCount;
  a->localCount = b->localCount;
  b->localCount = count;
  for (Entry* e = a->entryList; e; e = e->next)
    e->nameSpace = a;
  for (Entry* e = b->entryList; e; e = e->next)
    e->nameSpace = b;
}

void Namespace::unlinkPackages() {
  mOldNumActivePackages = mNumActivePackages;
  if (mNumActivePackages)
    deactivatePackage(mActivePackages[0]);
}

void Namespace::relinkPackages() {
  for (U32 i = 0; i < mOldNumActivePackages; i++)
    activatePackage(mActivePackages[i]);
}

// ---- Lookup -------------------------------------------------------------------------------------

Namespace::Entry* Namespace::lookupRecursive(StringTableEntry fn) {
  for (Namespace* ns = this; ns; ns = ns->parent)
    for (Entry* walk = ns->entryList; walk; walk = walk->next)
      if (walk->functionName == fn)
        return walk;
  return nullptr;
}

namespace {

// Entry tables (the lookup tables and the own-entry indexes): open addressing by the interned
// name pointer, Fibonacci hashing into a power-of-two size of at least 8, linear probing. A
// table is never full, so the probe ends.
constexpr U32 kMinTableSize = 8;

inline U32 entrySlot(Namespace::Entry* const* table, U32 size, StringTableEntry name) {
  const U32 shift = 64 - U32(__builtin_ctz(size));
  const U32 mask = size - 1;
  for (U32 i = U32((U64(uintptr_t(name)) * 0x9E3779B97F4A7C15ull) >> shift);; i = (i + 1) & mask)
    if (!table[i] || table[i]->functionName == name)
      return i;
}

// The smallest table size that holds `count` entries at most `num/den` full.
U32 tableSizeFor(U32 count, U32 num, U32 den) {
  U32 size = kMinTableSize;
  while (U64(count) * den > U64(size) * num)
    size *= 2;
  return size;
}

// Puts every entry of `from` (distinct names) into the empty table `to`.
void rehash(Namespace::Entry* const* from, U32 fromSize, Namespace::Entry** to, U32 toSize) {
  for (U32 i = 0; i < fromSize; i++)
    if (from[i])
      to[entrySlot(to, toSize, from[i]->functionName)] = from[i];
}

// Own-entry indexes start at this many entries; below it the list walk is as quick.
constexpr U32 kLocalIndexFrom = 16;

}  // namespace

void Namespace::buildHashTable() {
  if (hashSequence == mCacheSequence && hashTable)
    return;

  if (!entryList && parent) {
    parent->buildHashTable();
    hashTable = parent->hashTable;
    hashSize = parent->hashSize;
    hashCount = parent->hashCount;
    hashSequence = mCacheSequence;
    return;
  }

  // Sized for every entry of the chain, so the distinct names (the nearest definition of each:
  // the first met walking up) go in one pass without a count first.
  U32 total = 0;
  for (Namespace* ns = this; ns; ns = ns->parent)
    total += ns->localCount;
  hashSize = tableSizeFor(total, 3, 4);
  const S32 bytes = S32(sizeof(Entry*) * hashSize);
  hashTable = static_cast<Entry**>(chunker(mCacheAllocator).alloc(bytes));
  dMemset(hashTable, 0, dsize_t(bytes));
  hashCount = 0;
  for (Namespace* ns = this; ns; ns = ns->parent)
    for (Entry* walk = ns->entryList; walk; walk = walk->next) {
      Entry*& slot = hashTable[entrySlot(hashTable, hashSize, walk->functionName)];
      if (!slot) {
        slot = walk;
        hashCount++;
      }
    }
  hashSequence = mCacheSequence;
}

void Namespace::tableAdd(Entry* e, bool hadEntries) {
  // Some other table's chain may pass through a namespace that has been a parent.
  if (wasParent) {
    trashCache();
    return;
  }
  if (!hashTable || hashSequence != mCacheSequence)
    return;
  if (!hadEntries && parent) {
    // The table is the parent's, shared while this namespace had no entries of its own.
    hashSequence = mCacheSequence - 1;
    return;
  }
  U32 i = entrySlot(hashTable, hashSize, e->functionName);
  if (hashTable[i]) {
    hashTable[i] = e;  // now shadows a parent's entry of that name
    return;
  }
  if (4 * U64(hashCount + 1) > 3 * U64(hashSize)) {
    // The old table stays in the chunker until the next drop: the doublings add at most the
    // final size again.
    const U32 size = hashSize * 2;
    const S32 bytes = S32(sizeof(Entry*) * size);
    Entry** grown = static_cast<Entry**>(chunker(mCacheAllocator).alloc(bytes));
    dMemset(grown, 0, dsize_t(bytes));
    rehash(hashTable, hashSize, grown, size);
    hashTable = grown;
    hashSize = size;
    i = entrySlot(hashTable, hashSize, e->functionName);
  }
  hashTable[i] = e;
  hashCount++;
}

Namespace::Entry* Namespace::lookup(StringTableEntry fn) {
  buildHashTable();
  if (!fn || hashSize == 0)
    return nullptr;
  return hashTable[entrySlot(hashTable, hashSize, fn)];
}

void Namespace::getEntryList(Vector<Entry*>* list) {
  buildHashTable();
  for (U32 i = 0; i < hashSize; i++)
    if (hashTable[i])
      list->push_back(hashTable[i]);
  if (list->size() > 1)
    dQsort(list->address(), list->size(), sizeof(Entry*), compareEntries);
}

const char* Namespace::tabComplete(const char* prevText, S32 baseLen, bool forward) {
  buildHashTable();
  const char* best = nullptr;
  for (U32 i = 0; i < hashSize; i++)
    if (hashTable[i] &&
        canTabComplete(prevText, best, hashTable[i]->functionName, baseLen, forward))
      best = hashTable[i]->functionName;
  return best;
}

// ---- Entries ------------------------------------------------------------------------------------

Namespace::Entry* Namespace::newEntry() {
  void* mem = chunker(mAllocator).alloc(sizeof(Entry));
  return new (mem) Entry;
}

Namespace::Entry* Namespace::findLocal(StringTableEntry fn) const {
  if (localIndex)
    return localIndex[entrySlot(localIndex, localSize, fn)];
  for (Entry* walk = entryList; walk; walk = walk->next)
    if (walk->functionName == fn)
      return walk;
  return nullptr;
}

void Namespace::indexLocal(Entry* e) {
  if (!localIndex && localCount < kLocalIndexFrom)
    return;
  if (localIndex && 2 * U64(localCount) <= localSize) {
    localIndex[entrySlot(localIndex, localSize, e->functionName)] = e;
    return;
  }
  // First index, or a doubling: made from the list, which already holds e.
  const U32 size = tableSizeFor(localCount, 1, 2);
  Entry** index = static_cast<Entry**>(dMalloc(sizeof(Entry*) * size));
  dMemset(index, 0, sizeof(Entry*) * size);
  for (Entry* walk = entryList; walk; walk = walk->next)
    index[entrySlot(index, size, walk->functionName)] = walk;
  dFree(localIndex);
  localIndex = index;
  localSize = size;
}

// A redefinition keeps its entry, so every lookup table stays as it is.
Namespace::Entry* Namespace::createLocalEntry(StringTableEntry fn) {
  if (Entry* walk = findLocal(fn)) {
    walk->clear();
    return walk;
  }
  const bool hadEntries = entryList != nullptr;
  Entry* e = newEntry();
  e->nameSpace = this;
  e->functionName = fn;
  e->package = package;
  e->next = entryList;
  entryList = e;
  localCount++;
  indexLocal(e);
  tableAdd(e, hadEntries);
  return e;
}

void Namespace::addFunction(StringTableEntry fn, CodeBlock* code, U32 offset) {
  Entry* e = createLocalEntry(fn);
  e->usage = nullptr;
  e->code = code;
  e->functionOffset = offset;
  if (code)
    code->incRefCount();
  e->type = Entry::EntryScript;
}

#define KALVO_ADD_COMMAND(CbType, slot, kind)                                                   \
  void Namespace::addCommand(StringTableEntry fn, CbType cb, const char* usg, S32 minArgs,        \
                             S32 maxArgs) {                                                       \
    Entry* e = createLocalEntry(fn);                                                              \
    e->usage = usg;                                                                               \
    e->minArgs = minArgs;                                                                         \
    e->maxArgs = maxArgs;                                                                         \
    e->type = Entry::kind;                                                                        \
    e->callback.slot = cb;                                                                        \
  }
KALVO_ADD_COMMAND(StringCallback, stringCallback, EntryStringCallback)
KALVO_ADD_COMMAND(IntCallback, intCallback, EntryIntCallback)
KALVO_ADD_COMMAND(FloatCallback, floatCallback, EntryFloatCallback)
KALVO_ADD_COMMAND(VoidCallback, voidCallback, EntryVoidCallback)
KALVO_ADD_COMMAND(BoolCallback, boolCallback, EntryBoolCallback)
#undef KALVO_ADD_COMMAND

void Namespace::markGroup(const char* groupName, const char* usg) {
  static S32 uid = 0;
  char buffer[1024];
  char suffix[32];
  dSprintf(suffix, sizeof(suffix), "_%d", uid++);
  dSprintf(buffer, sizeof(buffer), "%s%s", nameOrEmpty(groupName), suffix);
  Entry* e = createLocalEntry(StringTable->insert(buffer));
  if (usg)
    groupUsage = usg;
  e->usage = groupUsage;
  e->minArgs = -1;
  e->maxArgs = -2;
  e->type = Entry::EntryGroupMarker;
  e->callback.groupName = groupName;
}

void Namespace::addOverload(const char* fn, const char* altUsage) {
  static S32 uid = 0;
  char buffer[1024];
  char suffix[32];
  dSprintf(suffix, sizeof(suffix), "_%d", uid++);
  dSprintf(buffer, sizeof(buffer), "%s%s", nameOrEmpty(fn), suffix);
  Entry* e = createLocalEntry(StringTable->insert(buffer));
  e->usage = altUsage;
  e->minArgs = -1;
  e->maxArgs = -2;
  e->type = Entry::EntryOverloadMarker;
  e->callback.groupName = fn;
}

// ---- Class links --------------------------------------------------------------------------------

bool Namespace::classLinkTo(Namespace* p) {
  // Package layers over this namespace carry its name: the link belongs below them.
  Namespace* walk = this;
  while (walk->parent && walk->parent->name == name)
    walk = walk->parent;
  if (walk->parent && walk->parent != p) {
    Con::errorf(ConsoleLogEntry::General,
                "Error: cannot change namespace parent linkage for %s from %s to %s.",
                nameOrEmpty(walk->name), nameOrEmpty(walk->parent->name),
                nameOrEmpty(p ? p->name : nullptr));
    return false;
  }
  parentLinkCount++;
  const bool changesNoTable = !walk->wasParent && !walk->hashTable;
  walk->parent = p;
  if (p)
    p->wasParent = true;
  if (!changesNoTable)
    trashCache();
  return true;
}

bool Namespace::unlinkClass(Namespace* p) {
  Namespace* walk = this;
  while (walk->parent && walk->parent->name == name)
    walk = walk->parent;
  if (walk->parent && walk->parent != p) {
    Con::errorf(ConsoleLogEntry::General,
                "Error, cannot unlink namespace parent linkage for %s for %s.",
                nameOrEmpty(walk->name), nameOrEmpty(walk->parent->name));
    return false;
  }
  // The count never goes below 0, so an unmatched unlink cannot wrap it.
  if (parentLinkCount > 0)
    parentLinkCount--;
  if (parentLinkCount == 0)
    walk->parent = nullptr;
  trashCache();
  return true;
}

// ---- Execution ----------------------------------------------------------------------------------

void Namespace::Entry::clear() {
  if (code) {
    code->decRefCount();
    code = nullptr;
  }
}

const char* Namespace::Entry::execute(S32 argc, const char** argv, ExprEvalState* state) {
  if (type == EntryScript)
    return code && functionOffset ? code->exec(functionOffset, functionName, nameSpace,
                                               argc > 0 ? U32(argc) : 0, argv, false, package, -1)
                                  : "";

  if ((minArgs && argc < minArgs) || (maxArgs && argc > maxArgs)) {
    Con::warnf(ConsoleLogEntry::Script, "%s::%s - wrong number of arguments.",
               nameOrEmpty(nameSpace ? nameSpace->name : nullptr), functionName);
    Con::warnf(ConsoleLogEntry::Script, "usage: %s", nameOrEmpty(usage));
    return "";
  }

  SimObject* self = state ? state->selfObject : nullptr;
  // Number results go to return space of this call, not one shared static buffer, so a caller
  // holding an earlier result keeps it when further calls follow.
  switch (type) {
    case EntryStringCallback: {
      const char* ret = callback.stringCallback(self, argc, argv);
      return ret ? ret : "";
    }
    case EntryIntCallback: {
      S32 v = callback.intCallback(self, argc, argv);
      char* ret = numberReturn();
      dSprintf(ret, 32, "%d", v);
      return ret;
    }
    case EntryFloatCallback: {
      F32 v = callback.floatCallback(self, argc, argv);
      char* ret = numberReturn();
      dSprintf(ret, 32, "%g", v);
      return ret;
    }
    case EntryVoidCallback: callback.voidCallback(self, argc, argv); return "";
    case EntryBoolCallback: {
      bool v = callback.boolCallback(self, argc, argv);
      char* ret = numberReturn();
      dSprintf(ret, 32, "%d", v ? 1 : 0);
      return ret;
    }
    default: return "";
  }
}

// ---- Script functions ---------------------------------------------------------------------------

ConsoleFunction(isPackage, bool, 2, 2, "") {
  return Namespace::isPackage(StringTable->insert(argv[1]));
}

ConsoleFunction(activatePackage, void, 2, 2, "") {
  Namespace::activatePackage(StringTable->insert(argv[1]));
}

ConsoleFunction(deactivatePackage, void, 2, 2, "") {
  Namespace::deactivatePackage(StringTable->insert(argv[1]));
}
