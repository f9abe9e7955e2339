// Compiler memory, the constant tables, identifier words and the shared compilation state.
#include "console/compiler.h"

#include "console/console.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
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
CompilerFloatTable gFunctionFloatTable;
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

// ---- String table ----------------------------------------------------------------------------

U32 CompilerStringTable::add(const char* str, bool caseSens, bool tag) {
  for (Entry* walk = list; walk; walk = walk->next) {
    if (walk->tag != tag)
      continue;
    if (caseSens ? dStrcmp(walk->string, str) == 0 : dStricmp(walk->string, str) == 0)
      return walk->start;
  }
  Entry* e = static_cast<Entry*>(consoleAlloc(sizeof(Entry)));
  e->string = copyString(str);
  e->start = totalLen;
  e->len = U32(dStrlen(str)) + 1;
  if (tag && e->len < 7)
    e->len = 7;
  e->tag = tag;
  e->next = nullptr;
  totalLen += e->len;
  if (tail)
    tail->next = e;
  else
    list = e;
  tail = e;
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
  U32 i = 0;
  for (Entry* walk = list; walk; walk = walk->next, i++)
    if (walk->val == value)
      return i;
  Entry* e = static_cast<Entry*>(consoleAlloc(sizeof(Entry)));
  e->val = value;
  e->next = nullptr;
  if (tail)
    tail->next = e;
  else
    list = e;
  tail = e;
  return count++;
}

void CompilerFloatTable::reset() {
  count = 0;
  list = nullptr;
  tail = nullptr;
}

F64* CompilerFloatTable::build() {
  if (!count)
    return nullptr;
  F64* ret = static_cast<F64*>(dMalloc(count * sizeof(F64)));
  U32 i = 0;
  for (Entry* walk = list; walk; walk = walk->next)
    ret[i++] = walk->val;
  return ret;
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
  for (Entry* walk = list; walk; walk = walk->next) {
    if (walk->offset == offset) {
      // Linked right after the identifier's first position.
      e->nextIdent = walk->nextIdent;
      walk->nextIdent = e;
      return;
    }
  }
  e->next = list;
  list = e;
}

void CompilerIdentTable::reset() { list = nullptr; }

// ---- Table selection -------------------------------------------------------------------------

void resetTables() {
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

bool gSyntaxError = false;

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
