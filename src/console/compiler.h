// Compiler: the state one script compilation shares across scanner, parser, syntax tree and code
// generation.
//
// - Compiler memory: every node, copied string literal and table entry comes from one block
//   allocator, emptied as a whole (consoleAllocReset) before and after each compilation and reused
//   from one compilation to the next. Pieces are 8-byte aligned (nodes hold pointers and doubles);
//   a piece larger than a block gets a block of its own.
// - Constant tables: a string table and a float table for top-level code and another pair for
//   function bodies; the "current" pointers name the pair in use. Among entries that match, the
//   first one entered wins. String offsets and float tickets handed out stay valid until the
//   table is reset; build() copies the table into a new array that the caller owns.
// - Identifier words: STEtoU32 turns an interned identifier into the code word written for it.
//   For scripts compiled to run at once (the only kind here) the word is the identifier's pointer
//   (code words are 64-bit on this host); the compiled-file form records the position instead.
// - The syntax-error flag is set by the scanners' error reports.
//
// Main thread only; nothing here takes a lock.
#ifndef KALVO_CONSOLE_COMPILER_H
#define KALVO_CONSOLE_COMPILER_H

#include "console/ast.h"
#include "platform/types.h"

class CodeBlock;
class Stream;

namespace Compiler {

// ---- Compiler memory -------------------------------------------------------------------------

// size bytes of compiler memory, 8-byte aligned; never null.
void* consoleAlloc(U32 size);
// Releases all compiler memory at once.
void consoleAllocReset();

// ---- Constant tables -------------------------------------------------------------------------

// The string and identifier tables look texts up through chained hash tables in compiler memory
// (bucket arrays doubling when the entries outnumber the buckets); the float table defers its
// lookups to one sort. Entering n constants costs O(n) expected time.
struct CompilerStringTable {
  struct Entry {
    char* string;  // own copy
    U32 start;     // offset in the built table
    U32 len;       // bytes taken in the built table: text length + 1, at least 7 when tagged
    bool tag;
    Entry* next;      // next entry in insertion order
    Entry* hashNext;  // next entry of the same bucket (texts equal ignoring case share one)
  };

  U32 totalLen = 0;
  Entry* list = nullptr;
  Entry* tail = nullptr;  // last entry, for appending in order
  Entry** buckets = nullptr;
  U32 bucketCount = 0;
  U32 count = 0;
  char buf[256];          // scratch for formatting numbers

  // The offset of the first entry with this text and tag flag (exact text when caseSens,
  // ignoring ASCII case otherwise), appending a new one when there is none. A tagged entry
  // reserves room for the marker byte, up to five digits and the terminator that the
  // tagged-string instruction writes.
  U32 add(const char* str, bool caseSens = true, bool tag = false);
  U32 addIntString(U32 value);  // "%d", case-sensitive
  U32 addFloatString(F64 value);  // "%g", case-sensitive
  void reset();
  // A new array of totalLen bytes (dMalloc; the caller frees it with dFree) with each entry's
  // text at its offset and the padding of tagged entries zero. Null when the table is empty.
  char* build();
  // Serialised form: total length (32-bit), then each entry's full bytes in order.
  void write(Stream& st);
};

// Entering a value takes a ticket: the use is only recorded (in order, one value per ticket), so
// preparing n constants touches no hash table. The first index query, build or write resolves
// every ticket at once: the uses are split by hash into parts small enough for the first-level
// cache (keeping ticket order), equal values within a part share their first use's entry, and
// the entries are numbered in first-use order. A table of n distinct values thus costs one
// scatter and a few sequential passes over n records rather than one cache miss per lookup.
struct CompilerFloatTable {
  // Tickets of the function table carry this bit, so a ticket names its table.
  enum : U32 { kFunctionTicket = 0x80000000u, kTicketMask = 0x7fffffffu };

  explicit CompilerFloatTable(U32 ticketTag = 0) : ticketTag(ticketTag) {}

  // A ticket for value's entry. Equal values (0 and -0 too) resolve to one entry, the value of
  // their first use; a NaN equals nothing and has an entry of its own for each use.
  U32 add(F64 value);
  // The entry index of a ticket this table handed out since its last reset.
  U32 indexOf(U32 ticket) {
    if (!resolved)
      resolve();
    return indices[ticket & kTicketMask];
  }
  // Entries (distinct values) after resolution.
  U32 size() {
    if (!resolved)
      resolve();
    return count;
  }
  void reset();
  // A new array of the entries in index order (dMalloc; caller frees); null when empty.
  F64* build();
  // Serialised form: count (32-bit), then each value as a 64-bit float.
  void write(Stream& st);

private:
  void resolve();

  U32 ticketTag;
  F64* uses = nullptr;  // useCount values in ticket order, useCapacity room (compiler memory)
  U32 useCount = 0;
  U32 useCapacity = 0;
  bool resolved = true;  // indices, values and count describe every use
  U32* indices = nullptr;  // per ticket, its entry (compiler memory)
  F64* values = nullptr;   // count entries in index order (compiler memory)
  U32 count = 0;
};

// The entry index of a float constant's ticket, from whichever float table issued it.
U32 floatConstIndex(U32 ticket);

struct CompilerIdentTable {
  struct Entry {
    StringTableEntry label;
    U32 offset;  // in the global string table
    U32 ip;
    Entry* next;        // next identifier
    Entry* nextIdent;   // next position of the same identifier
    Entry* hashNext;    // next identifier of the same bucket
  };

  Entry* list = nullptr;
  Entry** buckets = nullptr;
  U32 bucketCount = 0;
  U32 count = 0;

  // Records that the code word at ip holds identifier ste.
  void add(StringTableEntry ste, U32 ip);
  void reset();
  // Serialised form: identifier count (32-bit), then per identifier its string-table offset, its
  // position count and each position (all 32-bit).
  void write(Stream& st);
};

void resetTables();

// Local slots of the function being compiled (the sizing pass fills them, the writing pass reads
// them; resetTables empties them). A function's slots are its parameters, in order, then each
// other `%name` its body names, in order of first use.
enum : U32 { kMaxFunctionSlots = 4096 };
// Opens the slots of a function; returns the index of its first slot in the list.
U32 beginFunctionSlots();
// Adds parameter name as the next slot.
void addParamSlot(StringTableEntry name);
// The slot of local name in the open function (made when new); -1 when no function is open, for
// a global, or once the function has kMaxFunctionSlots (the name is then looked up by name).
S32 localSlot(StringTableEntry name);
// Closes the open function; returns its slot count.
U32 endFunctionSlots();
// Whether numeric work on local slots compiles to the slot instructions (OP_LOAD_LOCAL_FLOAT and
// after; on by default). Off, the compiler emits the selection sequences they stand for, so a
// test can run the same program compiled both ways.
void setSlotNumberOps(bool on);
bool slotNumberOps();
// Slot i of the list (i from beginFunctionSlots on).
StringTableEntry functionSlotName(U32 i);
// Frees the list (after the writing pass).
void releaseFunctionSlots();

CompilerStringTable* getCurrentStringTable();
void setCurrentStringTable(CompilerStringTable* table);
CompilerStringTable& getGlobalStringTable();
CompilerStringTable& getFunctionStringTable();

CompilerFloatTable* getCurrentFloatTable();
void setCurrentFloatTable(CompilerFloatTable* table);
CompilerFloatTable& getGlobalFloatTable();
CompilerFloatTable& getFunctionFloatTable();

CompilerIdentTable& getIdentTable();

// Enters a non-null identifier in the global string table (case-sensitively) and returns its
// offset; 0 for null. Every identifier the code generator writes passes through it in the
// sizing pass.
U32 precompileIdent(StringTableEntry ident);

// ---- Identifier words ------------------------------------------------------------------------

typedef CodeWord (*STEtoCodeWordFn)(StringTableEntry ste, U32 ip);
// The conversion in force; the code block installs evalSTEtoU32 before each compilation.
extern STEtoCodeWordFn STEtoU32;
// The identifier's pointer as the word.
CodeWord evalSTEtoU32(StringTableEntry ste, U32 ip);
// Records (ste, ip) in the identifier table and returns 0 (the compiled-file form).
CodeWord compileSTEtoU32(StringTableEntry ste, U32 ip);
inline StringTableEntry U32toSTE(CodeWord word) {
  return reinterpret_cast<StringTableEntry>(uintptr_t(word));
}

// ---- Compilation state -----------------------------------------------------------------------

CodeBlock* getBreakCodeBlock();
void setBreakCodeBlock(CodeBlock* block);

// The scanners' input. scanReadLine copies the next line of text from text[index] into buf (at
// most maxSize bytes, its line break included, stopping before the terminating NUL), advances
// index and returns the bytes copied (0 at the end or for a null text). scanBufferSize is the
// scanner buffer size that holds text's longest line in one refill: at least flex's default.
S32 scanReadLine(const char* text, S32& index, char* buf, S32 maxSize);
U32 scanBufferSize(const char* text);

// Set by the scanners' syntax error reports.
extern bool gSyntaxError;
// Set when a node deeper than ExprNode::kMaxExprDepth is built; the parsers clear it when a parse
// starts and end the parse with "expression too deeply nested" once a declaration holds one.
extern bool gExprTooDeep;

// The number of a text constant: its float value, or for a text whose value is 0, 1 for "true"
// and 0 for "false" (ignoring case); any other such text gives 0 and, when file is known, the
// warning "%s (%d): string always evaluates to 0.".
F64 consoleStringToNumber(const char* str, StringTableEntry file, U32 line);

}  // namespace Compiler

// Script escapes (the string-literal form of special characters).
//
// collapseEscape rewrites buf in place, turning each backslash sequence into one byte; it returns
// false on a malformed \x or \c sequence (buf is then partly rewritten). A \c0 at the very start
// is stored as the bytes 2 and 1, so that a text never starts with the tagged-string marker 1.
bool collapseEscape(char* buf);
// Writes the escaped form of src into dst, which must hold 4 bytes per source byte plus one.
void expandEscape(char* dst, const char* src);

#endif
