// Variable dictionaries, their entries, the evaluation state and "backtrace".
#include "console/compiler.h"
#include "console/consoleInternal.h"
#include "core/findMatch.h"
#include "platform/memory.h"
#include "platform/platform.h"

ExprEvalState gEvalState;

namespace {

// The text of an entry that owns no buffer; never written.
char typeValueEmpty[1] = "";

// Texts this long or longer are stored whole but read as 0 and 0.0 numerically.
constexpr U32 kMaxNumericText = 256;

// Entries whose own buffer is at most this many bytes keep it when they go back to the pool.
constexpr U32 kPooledBufferMax = Dictionary::Entry::kSmallBuffer;

U64 sizeMagicOf(S32 size) { return ~U64(0) / U64(U32(size)) + 1; }

// HashPointer(name) % size, by multiplication with the table's magic (exact for 32-bit operands).
inline U32 bucketOf(StringTableEntry name, const Dictionary::HashTableData* table) {
  // Unsigned: host addresses shifted right by 2 may exceed S32_MAX.
  const U64 low = table->sizeMagic * U64(U32(HashPointer(name)));
  return U32((static_cast<unsigned __int128>(low) * U32(table->size)) >> 64);
}

S32 compareEntryNames(const void* a, const void* b) {
  const Dictionary::Entry* ea = *static_cast<Dictionary::Entry* const*>(a);
  const Dictionary::Entry* eb = *static_cast<Dictionary::Entry* const*>(b);
  return dStricmp(ea->name, eb->name);
}

}  // namespace

bool canTabComplete(const char* prevText, const char* bestMatch, const char* candidate,
                    S32 baseLen, bool forward) {
  if (dStrnicmp(candidate, prevText, dsize_t(baseLen)) != 0)
    return false;
  if (forward) {
    if (dStricmp(candidate, prevText) <= 0)
      return false;
    return !bestMatch || dStricmp(candidate, bestMatch) < 0;
  }
  if (S32(dStrlen(prevText)) == baseLen) {
    // Only the typed prefix: the largest candidate wins.
    if (dStricmp(candidate, prevText) <= 0)
      return false;
    return !bestMatch || dStricmp(candidate, bestMatch) > 0;
  }
  if (dStricmp(candidate, prevText) >= 0)
    return false;
  return !bestMatch || dStricmp(candidate, bestMatch) > 0;
}

// ---- Entry --------------------------------------------------------------------------------------

Dictionary::Entry::Entry(StringTableEntry n) : name(n), stringValue(typeValueEmpty) {}

Dictionary::Entry::~Entry() { freeBuffer(); }

void Dictionary::Entry::freeBuffer() {
  if (stringValue != typeValueEmpty)
    dFree(stringValue);
  stringValue = typeValueEmpty;
  bufferLen = 0;
}

void Dictionary::Entry::recycle(StringTableEntry n) {
  resetValue();
  name = n;
  next = nullptr;
  table = nullptr;
}

void Dictionary::Entry::appendText(const char* text, U32 n) {
  if (textPending)
    writePendingText();
  const U32 newLen = valueLen + n;
  // Growth by half again, so a text built by appending is copied a bounded number of times.
  const U32 needed = (newLen + 16) & ~15u;
  if (bufferLen < needed) {
    U32 size = bufferLen + bufferLen / 2;
    if (size < needed)
      size = needed;
    size = (size + 15) & ~15u;
    if (stringValue == typeValueEmpty) {
      stringValue = static_cast<char*>(dMalloc_r(size, __FILE__, __LINE__));
      stringValue[0] = 0;
    } else {
      stringValue = static_cast<char*>(dRealloc_r(stringValue, size, __FILE__, __LINE__));
    }
    bufferLen = size;
    if (size > kPooledBufferMax && table)
      table->mayHoldLarge = true;
  }
  dMemcpy(stringValue + valueLen, text, n);
  stringValue[newLen] = 0;
  valueLen = newLen;
  numbersRead = false;
  textVersion = ++sTextVersion;
}

void Dictionary::Entry::resetValue() {
  textVersion = ++sTextVersion;
  textPending = false;
  if (bufferLen > kPooledBufferMax || type >= 0)
    freeBuffer();
  if (stringValue != typeValueEmpty)
    stringValue[0] = 0;
  type = ValueTypeString;
  intValue = 0;
  floatValue = 0.0f;
  numbersRead = true;
  valueLen = 0;
  dataPtr = nullptr;
}

void Dictionary::Entry::readNumbers() const {
  S32 plain;
  if (dParsePlainInt(stringValue, &plain)) {
    // Both readings of plain integer text are its value.
    floatValue = plain == 0 && stringValue[0] == '-' ? -0.0f : F32(plain);
    intValue = U32(plain);
  } else if (valueLen < kMaxNumericText) {
    floatValue = dAtof(stringValue);
    intValue = U32(dAtoi(stringValue));
  } else {
    floatValue = 0.0f;
    intValue = 0;
  }
  numbersRead = true;
}

U32 Dictionary::Entry::getIntValueSlow() const {
  if (type < 0) {
    if (!numbersRead)
      readNumbers();
    return intValue;
  }
  return U32(dAtoi(Con::getData(type, dataPtr, 0)));
}

F32 Dictionary::Entry::getFloatValueSlow() const {
  if (type < 0) {
    if (!numbersRead)
      readNumbers();
    return floatValue;
  }
  return dAtof(Con::getData(type, dataPtr, 0));
}

// Writes the text of a pending integer value into the own buffer (at least 16 bytes, the
// smallest a text gets); the entry is then an ordinary text value with its numbers read.
void Dictionary::Entry::writePendingText() const {
  Entry* self = const_cast<Entry*>(this);  // entries are never const objects
  char digits[16];
  const U32 len = U32(dFormatInt(digits, S32(intValue)));
  if (stringValue == typeValueEmpty) {
    self->stringValue = static_cast<char*>(dMalloc_r(16, __FILE__, __LINE__));
    self->bufferLen = 16;
  } else if (bufferLen < 16) {
    self->stringValue = static_cast<char*>(dRealloc_r(stringValue, 16, __FILE__, __LINE__));
    self->bufferLen = 16;
  }
  dMemcpy(stringValue, digits, len + 1);
  self->valueLen = len;
  textPending = false;
}

void Dictionary::Entry::setIntegerPendingSlow(S32 v) {
  char digits[16];
  dFormatInt(digits, v);
  setIntegerText(digits, v);
}

const char* Dictionary::Entry::getStringValueSlow() const {
  switch (type) {
    case ValueTypeString:
      if (textPending)
        writePendingText();
      return stringValue;
    case ValueTypeFloat: {
      // The "%g" text of the F32 value, in return space as the console types give it.
      char* ret = Con::getReturnBuffer(32);
      dFormatFloatG(ret, 32, floatValue);
      return ret;
    }
    case ValueTypeInt: {
      char* ret = Con::getReturnBuffer(32);
      dFormatInt(ret, S32(intValue));
      return ret;
    }
    default: return Con::getData(type, dataPtr, 0);
  }
}

void Dictionary::Entry::setIntValueSlow(U32 val) {
  if (type >= 0) {
    char buf[32];
    dSprintf(buf, sizeof(buf), "%d", S32(val));
    const char* argv[1] = {buf};
    Con::setData(type, dataPtr, 0, 1, argv);
    return;
  }
  floatValue = F32(val);  // read as unsigned: -1 gives 4294967296.0
  intValue = val;
  numbersRead = true;
  textPending = false;
  freeBuffer();
  type = ValueTypeInt;
}

void Dictionary::Entry::setFloatValueSlow(F32 val) {
  if (type >= 0) {
    char buf[32];
    dFormatFloatG(buf, sizeof(buf), val);
    const char* argv[1] = {buf};
    Con::setData(type, dataPtr, 0, 1, argv);
    return;
  }
  floatValue = val;
  intValue = floatToU32(val);
  numbersRead = true;
  textPending = false;
  freeBuffer();
  type = ValueTypeFloat;
}

U64 Dictionary::Entry::sTextVersion = 0;

void Dictionary::Entry::setStringValueSlow(const char* value) {
  if (!value)
    value = "";
  if (type >= 0) {
    const char* argv[1] = {value};
    Con::setData(type, dataPtr, 0, 1, argv);
    return;
  }
  numbersRead = false;
  textPending = false;
  textVersion = ++sTextVersion;
  type = ValueTypeString;
  const U32 len = U32(dStrlen(value));
  valueLen = len;
  // The next multiple of 16 above the length.
  const U32 needed = (len + 16) & ~15u;
  if (needed > kPooledBufferMax && table)
    table->mayHoldLarge = true;
  if (stringValue == typeValueEmpty) {
    stringValue = static_cast<char*>(dMalloc_r(needed, __FILE__, __LINE__));
    bufferLen = needed;
  } else if (bufferLen < needed) {
    stringValue = static_cast<char*>(dRealloc_r(stringValue, needed, __FILE__, __LINE__));
    bufferLen = needed;
  }
  dMemcpy(stringValue, value, len + 1);
}

// ---- Dictionary ---------------------------------------------------------------------------------

U64 Dictionary::nextSerial() {
  static U64 serial = 0;
  return ++serial;
}

Dictionary::Dictionary() { createOwnTable(); }

Dictionary::Dictionary(ExprEvalState* state, Dictionary* ref) { setState(state, ref); }

Dictionary::~Dictionary() { releaseTable(); }

void Dictionary::createOwnTable() {
  hashTable = new HashTableData;
  hashTable->owner = this;
  hashTable->size = kInitialBuckets;
  hashTable->sizeMagic = sizeMagicOf(kInitialBuckets);
  hashTable->serial = nextSerial();
  hashTable->gen = 0;
  hashTable->mayHoldLarge = false;
  hashTable->count = 0;
  hashTable->liveCount = 0;
  hashTable->slots = nullptr;
  hashTable->slotNames = nullptr;
  hashTable->slotCount = 0;
  hashTable->data = static_cast<Entry**>(
      dMalloc_r(sizeof(Entry*) * kInitialBuckets, __FILE__, __LINE__));
  dMemset(hashTable->data, 0, sizeof(Entry*) * kInitialBuckets);
}

void Dictionary::releaseTable() {
  if (hashTable && hashTable->owner == this) {
    clearEntries();
    dFree(hashTable->data);
    delete hashTable;
  }
  hashTable = nullptr;
  delete[] slotStore;
  slotStore = nullptr;
  slotCapacity = 0;
}

void Dictionary::setState(ExprEvalState* state, Dictionary* ref) {
  releaseTable();
  exprState = state;
  if (ref)
    hashTable = ref->hashTable;
  else
    createOwnTable();
}

void Dictionary::clearEntries() {
  for (S32 i = 0; i < hashTable->size; i++) {
    Entry* walk = hashTable->data[i];
    while (walk) {
      Entry* next = walk->next;
      dropEntry(walk);
      walk = next;
    }
    hashTable->data[i] = nullptr;
  }
  hashTable->count = 0;
  hashTable->liveCount = 0;
  hashTable->serial = nextSerial();
  // Slot entries stay (the frame owns them) but are variables no more.
  hashTable->gen++;
}

void Dictionary::emptyForPool() {
  if (emptySmallForPool())
    return;
  if (hashTable->mayHoldLarge) {
    for (U32 i = 0; i < slotCapacity; i++)
      if (slotStore[i].bufferLen > kPooledBufferMax || slotStore[i].type >= 0)
        slotStore[i].resetValue();
  }
  if (hashTable->size != kInitialBuckets || hashTable->count > kMaxLeftovers) {
    reset();
    hashTable->mayHoldLarge = false;
    return;
  }
  // Leftovers keep small buffers only, so a pooled frame holds no large texts.
  if (hashTable->mayHoldLarge) {
    for (S32 i = 0; i < hashTable->size; i++)
      for (Entry* walk = hashTable->data[i]; walk; walk = walk->next)
        if (walk->bufferLen > kPooledBufferMax || walk->type >= 0)
          walk->resetValue();
    hashTable->mayHoldLarge = false;
  }
  hashTable->gen++;
  hashTable->liveCount = 0;
}

void Dictionary::reset() {
  clearEntries();
  if (hashTable->size != kInitialBuckets) {
    // The bucket array shrinks with the count, so a frame that once held many locals does not
    // keep a large array to clear on every later call.
    dFree(hashTable->data);
    hashTable->data = static_cast<Entry**>(
        dMalloc_r(sizeof(Entry*) * kInitialBuckets, __FILE__, __LINE__));
    dMemset(hashTable->data, 0, sizeof(Entry*) * kInitialBuckets);
  }
  hashTable->size = kInitialBuckets;
  hashTable->sizeMagic = sizeMagicOf(kInitialBuckets);
}

void Dictionary::dropEntry(Entry* entry) {
  if (exprState && exprState->entryPoolCount < ExprEvalState::kEntryPoolMax) {
    entry->recycle(nullptr);
    entry->next = exprState->entryPool;
    exprState->entryPool = entry;
    exprState->entryPoolCount++;
    return;
  }
  delete entry;
}

Dictionary::Entry* Dictionary::newEntry(StringTableEntry name) {
  if (exprState && exprState->entryPool) {
    Entry* e = exprState->entryPool;
    exprState->entryPool = e->next;
    exprState->entryPoolCount--;
    e->name = name;
    e->next = nullptr;
    return e;
  }
  return new Entry(name);
}

Dictionary::Entry* Dictionary::bindSlotsSlow(const U64* names, U32 count) {
  HashTableData* t = hashTable;
  if (count > slotCapacity) {
    // Nothing refers to the old entries (the frame was emptied, and a selection of one was
    // dropped with it); cached selections check the serial before the entry.
    delete[] slotStore;
    const U32 capacity = count < 8 ? 8 : count;
    slotStore = new Entry[capacity];
    for (U32 i = 0; i < capacity; i++) {
      slotStore[i].gen = t->gen - 1;
      slotStore[i].table = t;
    }
    slotCapacity = capacity;
  }
  // The entries carry their names (the listings read the binding's); a cached selection of an
  // entry under its old name fails on the new serial.
  for (U32 i = 0; i < count; i++)
    slotStore[i].name = reinterpret_cast<StringTableEntry>(uintptr_t(names[i]));
  t->serial = nextSerial();
  t->slots = slotStore;
  t->slotNames = names;
  t->slotCount = count;
  return slotStore;
}

Dictionary::Entry* Dictionary::slotOf(StringTableEntry name) const {
  const HashTableData* t = hashTable;
  // From the last slot: of two parameters of one name the later one is the variable, unless the
  // call left it unfilled and filled the earlier one.
  Entry* found = nullptr;
  for (U32 i = t->slotCount; i-- > 0;) {
    if (reinterpret_cast<StringTableEntry>(uintptr_t(t->slotNames[i])) == name) {
      if (t->slots[i].gen == t->gen)
        return &t->slots[i];
      if (!found)
        found = &t->slots[i];
    }
  }
  return found;
}

Dictionary::Entry* Dictionary::createSlotOrTwin(Entry* e) {
  const HashTableData* t = hashTable;
  const U32 k = U32(e - t->slots);
  for (U32 i = t->slotCount; i-- > 0;) {
    if (i != k && t->slotNames[i] == t->slotNames[k] && t->slots[i].gen == t->gen)
      return &t->slots[i];
  }
  reviveSlot(e);
  return e;
}

void Dictionary::reviveSlot(Entry* e) {
  e->resetValue();
  e->gen = hashTable->gen;
  hashTable->liveCount++;
}

Dictionary::Entry* Dictionary::lookup(StringTableEntry name) {
  if (hashTable->slotCount && name[0] != '$') {
    if (Entry* e = slotOf(name))
      return e->gen == hashTable->gen ? e : nullptr;
  }
  for (Entry* walk = hashTable->data[bucketOf(name, hashTable)]; walk; walk = walk->next)
    if (walk->name == name)
      return walk->gen == hashTable->gen ? walk : nullptr;
  return nullptr;
}

Dictionary::Entry* Dictionary::add(StringTableEntry name) {
  if (hashTable->slotCount && name[0] != '$') {
    if (Entry* e = slotOf(name)) {
      createSlot(e);
      return e;
    }
  }
  for (Entry* walk = hashTable->data[bucketOf(name, hashTable)]; walk; walk = walk->next) {
    if (walk->name == name) {
      if (walk->gen != hashTable->gen) {
        // A leftover of an emptied frame becomes the new variable.
        walk->resetValue();
        walk->gen = hashTable->gen;
        hashTable->liveCount++;
      }
      return walk;
    }
  }

  hashTable->count++;
  hashTable->liveCount++;
  if (hashTable->count > hashTable->size * 2) {
    // Gather every entry, bucket by bucket, then re-insert each at the head of its new bucket.
    Entry* list = nullptr;
    Entry** tail = &list;
    for (S32 i = 0; i < hashTable->size; i++) {
      for (Entry* walk = hashTable->data[i]; walk; walk = walk->next) {
        *tail = walk;
        tail = &walk->next;
      }
    }
    *tail = nullptr;
    dFree(hashTable->data);
    hashTable->size = hashTable->size * 4 - 1;
    hashTable->sizeMagic = sizeMagicOf(hashTable->size);
    const dsize_t bytes = sizeof(Entry*) * dsize_t(hashTable->size);
    hashTable->data = static_cast<Entry**>(dMalloc_r(bytes, __FILE__, __LINE__));
    dMemset(hashTable->data, 0, bytes);
    while (list) {
      Entry* next = list->next;
      U32 b = bucketOf(list->name, hashTable);
      list->next = hashTable->data[b];
      hashTable->data[b] = list;
      list = next;
    }
  }

  Entry* entry = newEntry(name);
  entry->gen = hashTable->gen;
  entry->table = hashTable;
  U32 b = bucketOf(name, hashTable);
  entry->next = hashTable->data[b];
  hashTable->data[b] = entry;
  return entry;
}

void Dictionary::remove(Entry* entry) {
  if (!entry)
    return;
  if (isSlot(entry)) {
    if (entry->gen == hashTable->gen) {
      hashTable->liveCount--;
      entry->gen = hashTable->gen - 1;
      entry->resetValue();
      hashTable->serial = nextSerial();
    }
    return;
  }
  Entry** walk = &hashTable->data[bucketOf(entry->name, hashTable)];
  while (*walk && *walk != entry)
    walk = &(*walk)->next;
  if (!*walk)
    return;
  *walk = entry->next;
  hashTable->count--;
  if (entry->gen == hashTable->gen)
    hashTable->liveCount--;
  hashTable->serial = nextSerial();
  dropEntry(entry);
}

const char* Dictionary::getVariable(StringTableEntry name, bool* valid) {
  if (Entry* e = lookup(name)) {
    if (valid)
      *valid = true;
    return e->getStringValue();
  }
  if (valid)
    *valid = false;
  if (gWarnUndefinedScriptVariables)
    Con::warnf(" *** Accessed undefined variable '%s'", name);
  return "";
}

void Dictionary::setVariable(StringTableEntry name, const char* value) {
  add(name)->setStringValue(value ? value : "");
}

void Dictionary::addVariable(const char* name, S32 typeId, void* data) {
  char scratch[1024];
  if (name[0] != '$')
    dSprintf(scratch, sizeof(scratch), "$%s", name);
  else
    dSprintf(scratch, sizeof(scratch), "%s", name);
  Entry* e = add(StringTable->insert(scratch));
  e->type = typeId;
  e->numbersRead = false;  // numbers of native data are read through its type
  e->dataPtr = data;
  hashTable->mayHoldLarge = true;
  // Back to the shared empty text: the native data is the value now.
  if (e->stringValue != typeValueEmpty)
    dFree(e->stringValue);
  e->stringValue = typeValueEmpty;
  e->bufferLen = 0;
}

bool Dictionary::removeVariable(StringTableEntry name) {
  Entry* e = lookup(name);
  if (!e)
    return false;
  remove(e);
  return true;
}

void Dictionary::exportVariables(const char* pattern, const char* fileName, bool append) {
  Vector<Entry*> sorted;
  for (S32 i = 0; i < hashTable->size; i++)
    for (Entry* walk = hashTable->data[i]; walk; walk = walk->next)
      if (walk->gen == hashTable->gen && FindMatch::isMatch(pattern, walk->name, false))
        sorted.push_back(walk);
  for (U32 i = 0; i < hashTable->slotCount; i++) {
    Entry* e = &hashTable->slots[i];
    e->name = slotName(i);  // the binding's name (a rebinding may have kept the entry's)
    if (e->gen == hashTable->gen && e->name && FindMatch::isMatch(pattern, e->name, false))
      sorted.push_back(e);
  }
  if (sorted.empty())
    return;
  dQsort(sorted.address(), sorted.size(), sizeof(Entry*), compareEntryNames);

  if (fileName) {
    // Files cannot be opened for writing on this console (the disc is read-only and only the
    // flash store writes), so an export to a file always ends here.
    Con::errorf(ConsoleLogEntry::General, "Unable to open file '%s for writing.", fileName);
    return;
  }
  const char* lineEnd = "";
  char line[1024];
  for (U32 i = 0; i < sorted.size(); i++) {
    Entry* e = sorted[i];
    if (e->type == Entry::ValueTypeInt) {
      dSprintf(line, sizeof(line), "%s = %d;%s", e->name, S32(e->intValue), lineEnd);
    } else if (e->type == Entry::ValueTypeFloat) {
      dSprintf(line, sizeof(line), "%s = %g;%s", e->name, e->floatValue, lineEnd);
    } else {
      // Escaping takes up to four bytes per byte: the buffer is sized for the text, and the line
      // is cut at 1,024 bytes.
      const char* text = e->getStringValue();
      const dsize_t bytes = dStrlen(text) * 4 + 1;
      char* escaped = static_cast<char*>(dMalloc_r(bytes, __FILE__, __LINE__));
      expandEscape(escaped, text);
      dSprintf(line, sizeof(line), "%s = \"%s\";%s", e->name, escaped, lineEnd);
      dFree(escaped);
    }
    Con::printf("%s", line);
  }
}

void Dictionary::deleteVariables(const char* pattern) {
  for (S32 i = 0; i < hashTable->size; i++) {
    Entry** walk = &hashTable->data[i];
    while (*walk) {
      Entry* e = *walk;
      if (e->gen == hashTable->gen && FindMatch::isMatch(pattern, e->name, false)) {
        *walk = e->next;
        hashTable->count--;
        hashTable->liveCount--;
        hashTable->serial = nextSerial();
        dropEntry(e);
      } else {
        walk = &e->next;
      }
    }
  }
  for (U32 i = 0; i < hashTable->slotCount; i++) {
    Entry* e = &hashTable->slots[i];
    if (e->gen == hashTable->gen && slotName(i) && FindMatch::isMatch(pattern, slotName(i), false))
      remove(e);
  }
}

const char* Dictionary::tabComplete(const char* prevText, S32 baseLen, bool forward) {
  const char* best = nullptr;
  for (S32 i = 0; i < hashTable->size; i++)
    for (Entry* walk = hashTable->data[i]; walk; walk = walk->next)
      if (walk->gen == hashTable->gen && canTabComplete(prevText, best, walk->name, baseLen, forward))
        best = walk->name;
  for (U32 i = 0; i < hashTable->slotCount; i++) {
    const Entry* e = &hashTable->slots[i];
    if (e->gen == hashTable->gen && slotName(i) &&
        canTabComplete(prevText, best, slotName(i), baseLen, forward))
      best = slotName(i);
  }
  return best;
}

// ---- ExprEvalState ------------------------------------------------------------------------------

ExprEvalState::ExprEvalState() { globals.setState(this); }

ExprEvalState::~ExprEvalState() {
  while (frames.size())
    popFrame();
  for (U32 i = 0; i < framePoolCount; i++)
    delete framePool[i];
  framePoolCount = 0;
  // Pooled entries are linked through next; the globals were emptied by their own destructor
  // only after this body, so they are kept out of the pool first.
  globals.exprState = nullptr;
  while (entryPool) {
    Dictionary::Entry* next = entryPool->next;
    delete entryPool;
    entryPool = next;
  }
  entryPoolCount = 0;
}

Dictionary* ExprEvalState::newFrame() { return new Dictionary(this); }

void ExprEvalState::pushFrameRef(S32 index) {
  if (index < 0 || U32(index) >= frames.size())
    return;
  frames.push_back(new Dictionary(this, frames[U32(index)]));
}

void ExprEvalState::releaseFrame(Dictionary* frame) {
  // A frame with its own table goes back to the pool emptied (O(1) for a small table, see
  // emptyForPool); a frame sharing another's table is deleted.
  if (frame->hashTable && frame->hashTable->owner == frame && framePoolCount < kFramePoolMax) {
    frame->emptyForPool();
    poolFrame(frame);
  } else {
    delete frame;
  }
}

void ExprEvalState::setCurVarName(StringTableEntry name) {
  if (name[0] == '$')
    selectedVariable = globals.lookup(name);
  else if (Dictionary* frame = topFrame())
    selectedVariable = frame->lookup(name);
  else
    selectedVariable = nullptr;
  if (!selectedVariable && gWarnUndefinedScriptVariables)
    Con::warnf(ConsoleLogEntry::Script, "Variable referenced before assignment: %s", name);
}

void ExprEvalState::setCurVarNameCreate(StringTableEntry name) {
  if (name[0] == '$') {
    selectedVariable = globals.add(name);
  } else if (Dictionary* frame = topFrame()) {
    selectedVariable = frame->add(name);
  } else {
    selectedVariable = nullptr;
    Con::warnf(ConsoleLogEntry::Script, "Accessing local variable in global scope... failed: %s",
               name);
  }
}

// ---- backtrace ----------------------------------------------------------------------------------

// Frames without a function name (top-level code, frames by reference) show as "->" alone.
ConsoleFunction(backtrace, void, 1, 1, "") {
  U32 totalSize = 1;
  for (U32 i = 0; i < gEvalState.frames.size(); i++) {
    Dictionary* f = gEvalState.frames[i];
    totalSize += 2;
    if (f->scopeNamespace && f->scopeNamespace->name)
      totalSize += U32(dStrlen(f->scopeNamespace->name)) + 2;
    if (f->scopeName)
      totalSize += U32(dStrlen(f->scopeName));
  }
  char* buf = Con::getReturnBuffer(totalSize);
  buf[0] = 0;
  for (U32 i = 0; i < gEvalState.frames.size(); i++) {
    Dictionary* f = gEvalState.frames[i];
    dStrcat(buf, "->");
    if (f->scopeNamespace && f->scopeNamespace->name) {
      dStrcat(buf, f->scopeNamespace->name);
      dStrcat(buf, "::");
    }
    if (f->scopeName)
      dStrcat(buf, f->scopeName);
  }
  Con::printf("BackTrace: %s", buf);
}
