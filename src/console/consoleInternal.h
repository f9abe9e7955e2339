// The console's tables: variable dictionaries, the evaluation state and namespaces.
//
// Dictionary. One for all globals ("$name") and one per local frame ("%name"). Names are interned
// (case-insensitively) before they reach a dictionary: entries are compared by pointer and hashed
// by address (`HashPointer`). The table starts with 15 buckets and grows to 4n-1 buckets (15, 59,
// 235, 939, ...) when it holds more than two variables per bucket. A variable holds a text, an
// integer or a float and converts on demand, or is bound to native data through a console type.
// A frame made by reference shares another frame's table; only the owner deletes it.
//
// Local slots. A script function's call frame also holds one entry per slot of the function
// (bindSlots; the compiler numbered every `%name` the body names), which the interpreter reaches
// by index. The function's slot table is the frame's name map: lookup, add, remove and the
// listings find a slot's entry by its name before the buckets, so evaluated text, the debugger
// and indexed names see the same variables; a name the function never names goes to the
// buckets. A slot's entry is a variable while its gen is the table's, like a leftover.
//
// ExprEvalState. The interpreter's state around the dictionaries: the object of the running
// native method, the selected variable, the trace flag, the globals and the frame stack (newest
// last). One instance, `gEvalState`.
//
// Namespace. The function table of the global scope, of each class and script class, and of each
// (name, package) layer. Namespaces chain through parent links; a lookup finds the nearest
// definition. Each namespace caches a flat open-addressed table of every function visible through
// it; all tables live in one chunker, so any change that can alter a lookup drops them all at once
// (`trashCache`: one counter increment and one release); linking a namespace that no table's chain
// passes through (never a parent, never looked up: a new object's name) alters none. A new
// function in a namespace that has never been a parent can alter only its own table, which takes
// the entry in place (doubling when full); a redefinition keeps its entry and alters none. Activating a package layers its
// namespaces over the base ones by exchanging entry lists, so objects that refer to the base
// namespace see the package's functions first and the old ones as the parent.
//
// Namespaces and entries are never freed. Main thread only.
#ifndef KALVO_CONSOLE_CONSOLEINTERNAL_H
#define KALVO_CONSOLE_CONSOLEINTERNAL_H

#include "console/console.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "core/tVector.h"

class CodeBlock;
class ExprEvalState;

inline U32 HashPointer(const void* ptr) { return U32(uintptr_t(ptr) >> 2); }

// Completion rule shared by dictionaries and namespaces: true when candidate beats bestMatch for
// the typed text prevText, of which the first baseLen characters were typed by the user.
bool canTabComplete(const char* prevText, const char* bestMatch, const char* candidate,
                    S32 baseLen, bool forward);

class Dictionary {
public:
  struct HashTableData;
  struct Entry {
    enum { ValueTypeInt = -3, ValueTypeFloat = -2, ValueTypeString = -1 };

    StringTableEntry name;
    Entry* next = nullptr;
    S32 type = ValueTypeString;
    char* stringValue;     // own buffer, or the shared empty text
    // The numbers of a text value are read from it on first use (numbersRead false until then).
    // numbersRead is never true while type is a console type (>= 0), so the number getters'
    // usual case tests it alone.
    mutable U32 intValue = 0;
    mutable F32 floatValue = 0.0f;
    mutable bool numbersRead = true;
    // A text value that is the "%d" text of the integer in intValue, not written yet: the first
    // read of the text writes it (numbers are read without it). valueLen is 0 meanwhile; only
    // setIntegerPending makes such a value, and every other setter ends it.
    mutable bool textPending = false;
    U32 bufferLen = 0;     // size of the own buffer, 0 when none
    U32 valueLen = 0;      // length of a text value
    void* dataPtr = nullptr;
    // The entry is a variable of its table only while gen equals the table's gen (see
    // HashTableData); otherwise it is a leftover of an emptied frame, kept for reuse.
    U64 gen = 0;
    HashTableData* table = nullptr;  // the table holding the entry (set by add)
    // Renewed (unique among all entries) whenever the text value changes (a pending number
    // keeps it; see setIntegerPending).
    U64 textVersion = 0;

    explicit Entry(StringTableEntry n);
    Entry() : Entry(nullptr) {}
    ~Entry();

    [[gnu::always_inline]] U32 getIntValue() const {
      if (numbersRead)
        return intValue;
      return getIntValueSlow();
    }
    [[gnu::always_inline]] F32 getFloatValue() const {
      if (numbersRead)
        return floatValue;
      return getFloatValueSlow();
    }
    const char* getStringValue() const {
      if (type == ValueTypeString && !textPending)
        return stringValue;
      return getStringValueSlow();
    }
    [[gnu::always_inline]] void setIntValue(U32 val) {
      if (type == ValueTypeInt) {
        // Already an integer without a buffer: only the two values change.
        floatValue = F32(val);  // read as unsigned: -1 gives 4294967296.0
        intValue = val;
        return;
      }
      setIntValueSlow(val);
    }
    [[gnu::always_inline]] void setFloatValue(F32 val) {
      if (type == ValueTypeFloat) {
        // Already a number without a buffer: only the two values change.
        floatValue = val;
        intValue = floatToU32(val);
        return;
      }
      setFloatValueSlow(val);
    }
    void setStringValue(const char* value) {
      // A short text into a small own buffer: copied while measured. A text the buffer cannot
      // hold is measured again by the slow path (the own buffer is never the source of one).
      if (value && type < 0 && bufferLen && bufferLen <= kSmallBuffer) {
        for (U32 n = 0; n < bufferLen; n++) {
          const char c = value[n];
          stringValue[n] = c;
          if (!c) {
            valueLen = n;
            numbersRead = false;
            textPending = false;
            textVersion = ++sTextVersion;
            type = ValueTypeString;
            return;
          }
        }
      }
      setStringValueSlow(value);
    }
    // Unique text versions (textVersion) come from this counter.
    static U64 sTextVersion;
    enum : U32 { kSmallBuffer = 256 };
    // A text value that is the "%d" text of v: its numbers are v's, without reading the text.
    void setIntegerText(const char* text, S32 v) {
      setStringValue(text);
      if (type < 0) {
        intValue = U32(v);
        floatValue = F32(v);
        numbersRead = true;
      }
    }
    // A text value that is the "%d" text of v, left unwritten until it is read as text.
    [[gnu::always_inline]] void setIntegerPending(S32 v) {
      if (type != ValueTypeString) {
        setIntegerPendingSlow(v);
        return;
      }
      intValue = U32(v);
      floatValue = F32(v);
      numbersRead = true;
      textPending = true;
      valueLen = 0;
      // textVersion is kept: a text note needs a long text (valueLen), and the text stays short
      // until a setter that renews the version.
    }
    // Appends n bytes (no terminator among them) to a text value.
    void appendText(const char* text, U32 n);
    // Truncated toward zero into 32 unsigned bits: negatives (and NaN) give 0, 2^32 and up the max.
    static U32 floatToU32(F32 val) {
      if (!(val > 0.0f))
        return 0;
      if (val >= 4294967296.0f)
        return U32_MAX;
      return U32(val);
    }

    // Back to a fresh entry of the given name (a text value of ""), keeping a small own buffer.
    void recycle(StringTableEntry n);
    // Back to the text value "" (a variable made anew), keeping a small own buffer.
    void resetValue();

  private:
    void freeBuffer();
    void readNumbers() const;
    U32 getIntValueSlow() const;
    F32 getFloatValueSlow() const;
    void setFloatValueSlow(F32 val);
    void setIntValueSlow(U32 val);
    void setStringValueSlow(const char* value);
    void setIntegerPendingSlow(S32 v);
    const char* getStringValueSlow() const;
    void writePendingText() const;
  };

  // A call frame's table is emptied in O(1) when the frame goes back to the pool: gen moves on,
  // which turns every entry into a leftover that lookups pass over and add revives (so the next
  // call of a function finds its locals' entries, and cached selections of them, again).
  struct HashTableData {
    Dictionary* owner;
    S32 size;
    S32 count;      // entries in the buckets, leftovers included
    S32 liveCount;  // variables: entries whose gen is the table's
    Entry** data;
    U64 sizeMagic;  // ~0 / size + 1: the bucket of a hash is found without a division
    // Unique among all tables ever made; renewed whenever an entry leaves the table, so an entry
    // remembered with a serial is still in the table while the serial is unchanged.
    U64 serial;
    U64 gen;
    bool mayHoldLarge;  // an entry may own a buffer above the pooled size (or bind native data)
    // The local slots of the call whose frame owns the table: slotCount entries named by the
    // interned names in slotNames (code words of the function's slot table); 0 for none.
    Entry* slots;
    const U64* slotNames;
    U32 slotCount;
  };
  static U64 nextSerial();

  HashTableData* hashTable = nullptr;
  ExprEvalState* exprState = nullptr;
  // A call frame's first parameters as entered at the call (paramCount of them; null for a "$"
  // parameter, which is a global). They are the variables for the call's whole run (see exec);
  // after it, addParam may give them to the next call while the table's serial is paramSerial.
  enum : U32 { kMaxParams = 16 };
  Entry* params[kMaxParams] = {};
  U32 paramCount = 0;
  U32 paramKeep = 0;  // entries recorded by the last call (kept while the frame is pooled)
  U64 paramSerial = 0;
  StringTableEntry scopeName = nullptr;
  Namespace* scopeNamespace = nullptr;
  CodeBlock* code = nullptr;
  U32 ip = 0;

  Dictionary();
  Dictionary(ExprEvalState* state, Dictionary* ref = nullptr);
  ~Dictionary();
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  void setState(ExprEvalState* state, Dictionary* ref = nullptr);
  // Deletes every entry and sets the bucket count back to 15.
  void reset();
  // Empties a pooled frame's table: in O(1) as described at HashTableData while it holds few
  // entries and 15 buckets, otherwise by reset. Large text buffers are freed either way.
  void emptyForPool();
  enum : S32 { kInitialBuckets = 15, kMaxLeftovers = 32 };
  // The O(1) case of emptyForPool, inline for the end of every call: false (nothing changed)
  // when the table needs more (more buckets or leftovers, or a large text to free).
  bool emptySmallForPool() {
    HashTableData* t = hashTable;
    if (t->size != kInitialBuckets || t->count > kMaxLeftovers || t->mayHoldLarge)
      return false;
    t->gen++;
    t->liveCount = 0;
    return true;
  }

  Entry* lookup(StringTableEntry name);
  Entry* add(StringTableEntry name);
  // Gives this frame (its own table, emptied) count local slots named by names (the code
  // words of a function's slot table), all not yet variables. Returns the first slot's entry.
  [[gnu::always_inline]] Entry* bindSlots(const U64* names, U32 count) {
    // The usual case: the pooled frame's last call was of the same function, and the binding
    // is still in place (names are read from the table, not from the entries).
    if (names == hashTable->slotNames && count == hashTable->slotCount)
      return slotStore;
    return bindSlotsSlow(names, count);
  }
  // The frame runs code that has no slots (top-level code, or any run on the plain paths).
  void unbindSlots() { hashTable->slotCount = 0; hashTable->slotNames = nullptr; }
  // Makes slot entry e a variable, its old value left for the caller to overwrite (a parameter).
  [[gnu::always_inline]] void enterSlot(Entry* e) {
    if (e->gen != hashTable->gen) {
      e->gen = hashTable->gen;
      hashTable->liveCount++;
    }
  }
  // Makes slot entry e a variable, the text value "" when it was not one.
  [[gnu::always_inline]] void createSlot(Entry* e) {
    if (e->gen != hashTable->gen)
      reviveSlot(e);
  }
  // The same for a slot entry e that is not a variable, unless another slot of its name is one
  // (a parameter named twice, the other one filled by the call): that one is the variable of
  // the name, as the one variable of a parameter named twice is on the plain way.
  Entry* createSlotOrTwin(Entry* e);
  // The entry of a call's parameter i named name, for a text value set right after: the entry
  // this pooled frame had for it last time when that is still in the table, else add(name).
  Entry* addParam(U32 i, StringTableEntry name) {
    // Nothing has left the table since the last call recorded its paramKeep entries, so they
    // are still entries of this table (check the serial before touching them).
    if (paramsKept(i + 1)) {
      Entry* e = params[i];
      if (e && e->name == name) {
        reviveParam(e);
        return e;
      }
    }
    return add(name);
  }
  // Makes a parameter entry recorded by the last call (still in the table) a variable again.
  void reviveParam(Entry* e) {
    if (e->gen != hashTable->gen) {
      e->gen = hashTable->gen;
      hashTable->liveCount++;
    }
  }
  // True when the entries the last call recorded for its first n parameters are still this
  // table's (nothing has left it since).
  bool paramsKept(U32 n) const { return paramKeep >= n && hashTable->serial == paramSerial; }
  void remove(Entry* entry);

  const char* getVariable(StringTableEntry name, bool* valid = nullptr);
  void setVariable(StringTableEntry name, const char* value);
  // Binds "$name" ("$" added when missing) to native data of console type typeId.
  void addVariable(const char* name, S32 typeId, void* data);
  bool removeVariable(StringTableEntry name);

  // Writes "name = value;" lines of the globals matching pattern, sorted by name. With a file
  // name the lines go to that file, which cannot be opened for writing on this console; without,
  // each line goes to Con::printf.
  void exportVariables(const char* pattern, const char* fileName, bool append);
  void deleteVariables(const char* pattern);
  const char* tabComplete(const char* prevText, S32 baseLen, bool forward);

  S32 getCount() const { return hashTable ? hashTable->liveCount : 0; }
  S32 getBucketCount() const { return hashTable ? hashTable->size : 0; }

private:
  // The slot entry of name, or null when no slot has that name: the last slot of the name that
  // is a variable, else the last slot of the name.
  Entry* slotOf(StringTableEntry name) const;
  Entry* bindSlotsSlow(const U64* names, U32 count);
  // The name of slot i of the binding (null for an unnamed one).
  StringTableEntry slotName(U32 i) const {
    return reinterpret_cast<StringTableEntry>(uintptr_t(hashTable->slotNames[i]));
  }
  void reviveSlot(Entry* e);
  bool isSlot(const Entry* e) const {
    return hashTable->slotCount && e >= hashTable->slots && e < hashTable->slots + hashTable->slotCount;
  }
  // The slot entries of a frame (slotCapacity of them), kept while it is pooled with the binding
  // of its last call (every entry stops being a variable when the frame is emptied).
  Entry* slotStore = nullptr;
  U32 slotCapacity = 0;

  void clearEntries();
  void createOwnTable();
  void releaseTable();
  // Deletes an entry or, in a table of the evaluation state, keeps it for the next add.
  void dropEntry(Entry* entry);
  Entry* newEntry(StringTableEntry name);
};

class ExprEvalState {
public:
  SimObject* selfObject = nullptr;  // the object of the running native method
  Dictionary::Entry* selectedVariable = nullptr;
  bool tracing = false;
  Dictionary globals;
  Vector<Dictionary*> frames;
  // Emptied frame tables kept for the next call (a call would otherwise allocate a table, its
  // bucket array and its header each time): framePoolCount of them, newest last.
  enum { kFramePoolMax = 64 };
  Dictionary* framePool[kFramePoolMax] = {};
  U32 framePoolCount = 0;
  // Entries of emptied tables kept for the next add (linked through next); at most kEntryPoolMax.
  Dictionary::Entry* entryPool = nullptr;
  U32 entryPoolCount = 0;
  enum { kEntryPoolMax = 4096 };

  ExprEvalState();
  ~ExprEvalState();
  ExprEvalState(const ExprEvalState&) = delete;
  ExprEvalState& operator=(const ExprEvalState&) = delete;

  // The new frame, now the top one.
  Dictionary* pushFrame(StringTableEntry frameName, Namespace* ns) {
    Dictionary* frame;
    if (framePoolCount) {
      frame = framePool[--framePoolCount];
    } else {
      frame = newFrame();
    }
    frame->scopeName = frameName;
    frame->scopeNamespace = ns;
    frames.push_back(frame);
    return frame;
  }
  // A frame sharing the variables of frame index (0 the oldest); out of range does nothing.
  void pushFrameRef(S32 index);
  // Removes the newest frame; on an empty stack nothing happens.
  void popFrame() {
    if (frames.empty())
      return;
    Dictionary* frame = frames.last();
    frames.decrement();
    Dictionary::HashTableData* const table = frame->hashTable;
    if (table && table->owner == frame) {
      // A selected variable of the frame's own table would dangle.
      if (selectedVariable && selectedVariable->table == table)
        selectedVariable = nullptr;
      // The usual end of a call (its own small table) is done here; the rest in releaseFrame.
      if (framePoolCount < kFramePoolMax && frame->emptySmallForPool()) {
        poolFrame(frame);
        return;
      }
    }
    releaseFrame(frame);
  }
  S32 getFrameCount() const { return S32(frames.size()); }
  Dictionary* topFrame() { return frames.size() ? frames.last() : nullptr; }

  void setCurVarName(StringTableEntry name);
  void setCurVarNameCreate(StringTableEntry name);

private:
  Dictionary* newFrame();
  // Back to the pool (emptied) or deleted.
  void releaseFrame(Dictionary* frame);
  // An emptied frame of its own table into the pool (which has room). Only its code is cleared
  // (the debugger reads it): the next pushFrame sets its name and namespace, and a call sets its
  // parameter count and position before reading them.
  void poolFrame(Dictionary* frame) {
    frame->code = nullptr;
    framePool[framePoolCount++] = frame;
  }

public:

  S32 getIntVariable() { return selectedVariable ? S32(selectedVariable->getIntValue()) : 0; }
  F64 getFloatVariable() { return selectedVariable ? selectedVariable->getFloatValue() : 0.0; }
  const char* getStringVariable() {
    return selectedVariable ? selectedVariable->getStringValue() : "";
  }
  void setIntVariable(S32 val) {
    if (selectedVariable)
      selectedVariable->setIntValue(U32(val));
  }
  void setFloatVariable(F64 val) {
    if (selectedVariable)
      selectedVariable->setFloatValue(F32(val));
  }
  void setStringVariable(const char* val) {
    if (selectedVariable)
      selectedVariable->setStringValue(val);
  }
};

// One slot of a code block's variable-selection cache (see CodeBlock::varCache).
struct VarCacheSlot {
  U64 serial;
  Dictionary::Entry* entry;
  bool global;
};

extern ExprEvalState gEvalState;

class Namespace {
public:
  enum { MaxActivePackages = 512 };

  struct Entry {
    enum {
      EntryGroupMarker = -3,
      EntryOverloadMarker = -2,
      EntryInvalid = -1,
      EntryScript = 0,
      EntryStringCallback,
      EntryIntCallback,
      EntryFloatCallback,
      EntryVoidCallback,
      EntryBoolCallback,
    };

    Namespace* nameSpace = nullptr;
    Entry* next = nullptr;
    StringTableEntry functionName = nullptr;
    S32 type = EntryInvalid;
    S32 minArgs = 0;  // counts include the function name (and the object); 0: no limit
    S32 maxArgs = 0;
    const char* usage = nullptr;
    StringTableEntry package = nullptr;
    CodeBlock* code = nullptr;  // a script function's code block, holding one reference
    U32 functionOffset = 0;     // 0: declared without body
    union {
      StringCallback stringCallback;
      IntCallback intCallback;
      FloatCallback floatCallback;
      VoidCallback voidCallback;
      BoolCallback boolCallback;
      const char* groupName;  // markers: the plain function or group name
    } callback = {nullptr};

    // Releases the code block.
    void clear();
    // Runs the entry: a script function through the interpreter; a native one after the
    // argument-count check, its number result formatted ("%d", "%g") into per-call return space.
    const char* execute(S32 argc, const char** argv, ExprEvalState* state);
  };

  StringTableEntry name = nullptr;     // null for the global namespace
  StringTableEntry package = nullptr;  // null outside packages
  Namespace* parent = nullptr;
  Namespace* next = nullptr;           // next in mNamespaceList
  void* classRep = nullptr;            // the class representative of a console class's namespace
  U32 parentLinkCount = 0;             // class links made to the current parent
  Entry* entryList = nullptr;          // own entries, newest first
  // The own entries by name once there are a few (open addressing, a power-of-two size kept at
  // most half full, dMalloc): a definition finds its earlier entry without walking the list.
  // Travels with entryList when a package exchanges the lists.
  Entry** localIndex = nullptr;
  U32 localSize = 0;
  U32 localCount = 0;                  // entries in entryList
  // Every entry visible from here: open addressing, a power-of-two size kept at most three
  // quarters full. Valid while hashSequence equals the cache sequence.
  Entry** hashTable = nullptr;
  U32 hashSize = 0;
  U32 hashCount = 0;
  U32 hashSequence = 0;
  // Whether it has been some namespace's parent (class link or package layer). A namespace that
  // has not, and has never had a lookup table, is on no table's chain, so linking it changes no
  // table: a new object's name namespace is linked without dropping every cache.
  bool wasParent = false;
  const char* groupUsage = nullptr;    // usage of the group marker opened last

  static Namespace* mNamespaceList;
  static Namespace* mGlobalNamespace;

  static void init();
  static void shutdown();
  static Namespace* global();
  // The namespace with exactly these interned pointers; created and listed when new.
  static Namespace* find(StringTableEntry name, StringTableEntry package = nullptr);
  static void trashCache();
  static bool isPackage(StringTableEntry name);
  static void activatePackage(StringTableEntry name);
  static void deactivatePackage(StringTableEntry name);
  static void unlinkPackages();
  static void relinkPackages();
  static U32 getActivePackagesCount() { return mNumActivePackages; }
  static StringTableEntry getActivePackage(U32 i) {
    return i < mNumActivePackages ? mActivePackages[i] : nullptr;
  }

  Entry* lookup(StringTableEntry name);
  Entry* lookupRecursive(StringTableEntry name);
  Entry* createLocalEntry(StringTableEntry name);
  // Every entry visible from here (shadowed ones excluded), sorted by name ignoring case.
  void getEntryList(Vector<Entry*>* list);
  const char* tabComplete(const char* prevText, S32 baseLen, bool forward);

  void addFunction(StringTableEntry name, CodeBlock* code, U32 offset);
  void addCommand(StringTableEntry name, StringCallback cb, const char* usage, S32 minArgs,
                  S32 maxArgs);
  void addCommand(StringTableEntry name, IntCallback cb, const char* usage, S32 minArgs,
                  S32 maxArgs);
  void addCommand(StringTableEntry name, FloatCallback cb, const char* usage, S32 minArgs,
                  S32 maxArgs);
  void addCommand(StringTableEntry name, VoidCallback cb, const char* usage, S32 minArgs,
                  S32 maxArgs);
  void addCommand(StringTableEntry name, BoolCallback cb, const char* usage, S32 minArgs,
                  S32 maxArgs);
  void markGroup(const char* name, const char* usage);
  void addOverload(const char* name, const char* altUsage);

  bool classLinkTo(Namespace* parent);
  bool unlinkClass(Namespace* parent);

  // The documentation dump (consoleDoc.cpp): every class namespace with its methods and fields,
  // and the global functions, as class declarations printed line by line with Con::printf.
  static void dumpClasses();
  static void dumpFunctions();
  static void printNamespaceEntries(Namespace* ns);

private:
  void buildHashTable();
  Entry* newEntry();
  Entry* findLocal(StringTableEntry name) const;
  void indexLocal(Entry* e);
  // A new own entry: this namespace's valid table takes it, when no other table can hold it.
  void tableAdd(Entry* e, bool hadEntries);
  // Exchanges the own entries of a and b (package layering).
  static void swapEntries(Namespace* a, Namespace* b);
  // A new namespace, listed first in mNamespaceList.
  static Namespace* create(StringTableEntry name, StringTableEntry package);

  static U32 mCacheSequence;
  static DataChunker* mCacheAllocator;  // every lookup table
  static DataChunker* mAllocator;       // namespaces and entries
  // The find index over the global namespace and the package layers by (name, package)
  // pointers (a plain name's namespace is in its string-table node's namespace cell): open
  // addressing with the keys in the slots (a lookup reads one slot, not the namespaces of a
  // chain), linear probing, a power-of-two size that doubles past three quarters full.
  // Namespaces are never freed, so slots are never emptied.
  struct FindSlot {
    StringTableEntry name;
    StringTableEntry package;
    Namespace* ns;  // null: free
  };
  // The slot of (name, package) in a table of `size` slots, or the free slot where it goes.
  static FindSlot* findSlot(FindSlot* table, U32 size, StringTableEntry name,
                            StringTableEntry package);
  static FindSlot* mFindTable;
  static U32 mFindSize;
  static U32 mFindCount;
  static StringTableEntry mActivePackages[MaxActivePackages];
  static U32 mNumActivePackages;
  static U32 mOldNumActivePackages;
};

// ---- The console link's entries (consoleEval.cpp) ----------------------------------------------

// Con::evaluate and Con::getReturnBuffer as the console link hands them to the layers below.
const char* consoleEvaluate(const char* string, bool echo, const char* fileName);
char* consoleReturnBuffer(U32 bufferSize);

#endif
