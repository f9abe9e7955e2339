// Code blocks: compilation into a block, reference counts, the list of named blocks, the line
// table with its break list and breakpoints.
#include "console/codeBlock.h"

#include "console/astCompile_local.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleParser.h"
#include "console/debugHooks.h"
#include "core/stringTable.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

// Turns script text into a runnable block and serves the debugger's questions about it.
// Compilation parses the text, emits the tree twice, first to measure and then to store, and packs
// each line pair with the instruction it stands on. The breakpoint and line lookup methods all
// read those packed pairs, so they give sensible answers only after compilation has succeeded. The
// compiler's working state lives in statics and in the Compiler namespace, so one compilation must
// finish before another starts.
CodeBlock* CodeBlock::smCodeBlockList = nullptr;
CodeBlock* CodeBlock::smCurrentCodeBlock = nullptr;
ConsoleParser* CodeBlock::smCurrentParser = nullptr;
bool CodeBlock::smInFunction = false;
U32 CodeBlock::smBreakLineCount = 0;
U32 CodeBlock::smSizeMismatchCount = 0;
const ScriptDebugHooks* gScriptDebugHooks = nullptr;

CodeBlock::CodeBlock() { root = StringTable->insert(""); }

CodeBlock::~CodeBlock() {
  // Unlisting has to come before the frees: it also lifts breakpoints, which writes into code and
  // quickTags.
  if (name)
    removeFromCodeList();
  dFree(code);
  dFree(globalStrings);
  dFree(functionStrings);
  dFree(globalFloats);
  dFree(functionFloats);
  dFree(breakList);
  dFree(varCache);
  dFree(varTags);
  dFree(quickTags);
}

// The pointers are nulled because the destructor frees the same two fields again.
void CodeBlock::freeTopLevelTables() {
  dFree(globalStrings);
  globalStrings = nullptr;
  dFree(globalFloats);
  globalFloats = nullptr;
}

// ---- The list of named blocks --------------------------------------------------------------------

CodeBlock* CodeBlock::find(StringTableEntry fileName) {
  // Names are compared by address, so the caller must pass an interned name; equal text held
  // elsewhere does not match.
  for (CodeBlock* walk = smCodeBlockList; walk; walk = walk->nextFile)
    if (walk->name == fileName)
      return walk;
  return nullptr;
}

const char* CodeBlock::getCurrentCodeBlockName() {
  return smCurrentCodeBlock ? smCurrentCodeBlock->name : nullptr;
}

// Walking by the address of the link lets the head and a middle entry be unlinked the same way.
// The search can stop at the first match because each insertion keeps names unique.
void CodeBlock::addToCodeList() {
  // The older block of the same file leaves the list and lives on while referenced.
  for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile) {
    if ((*walk)->name == name) {
      CodeBlock* older = *walk;
      *walk = older->nextFile;
      if (gScriptDebugHooks)
        gScriptDebugHooks->blockReleased(older);
      break;
    }
  }
  nextFile = smCodeBlockList;
  smCodeBlockList = this;
}

void CodeBlock::removeFromCodeList() {
  for (CodeBlock** walk = &smCodeBlockList; *walk; walk = &(*walk)->nextFile) {
    if (*walk == this) {
      *walk = nextFile;
      break;
    }
  }
  nextFile = nullptr;
  if (gScriptDebugHooks)
    gScriptDebugHooks->blockReleased(this);
  // code is still null when compilation gave up before emitting, and then there are no words to
  // restore.
  if (code)
    clearAllBreaks();
}

// ---- Compilation ---------------------------------------------------------------------------------

bool CodeBlock::compile(const char*, StringTableEntry, const char*) { return false; }

// The block must come from new, since a failed compilation deletes it here. A fresh block has a
// count of 0, so the reference held by the run may be the only one, and the block can be gone once
// exec returns.
const char* CodeBlock::compileExec(StringTableEntry fileName, const char* text, bool noCalls,
                                   S32 setFrame) {
  if (!compileText(fileName, text)) {
    delete this;
    return "";
  }
  return exec(0, fileName, nullptr, 0, nullptr, noCalls, nullptr, setFrame);
}

bool CodeBlock::compileText(StringTableEntry fileName, const char* text) {
  Compiler::STEtoU32 = Compiler::evalSTEtoU32;
  Compiler::consoleAllocReset();

  name = fileName;
  // The block is listed before parsing, so the early failure exits below have to take it off the
  // list again.
  if (name)
    addToCodeList();

  ConsoleParser* parser = Compiler::getParserForFile(fileName);
  AssertFatal(parser, "CodeBlock::compile - no parser available!");
  if (!parser) {
    if (name)
      removeFromCodeList();
    return false;
  }
  smCurrentParser = parser;
  Compiler::setCurrentParser(parser);
  // Cleared first so that a parse that produces nothing is seen as null and not as the tree of an
  // earlier parse.
  statementList = nullptr;
  parser->setScanBuffer(text ? text : "", fileName);
  parser->restart(nullptr);
  parser->parse();
  StmtNode* statements = statementList;
  statementList = nullptr;

  if (!statements) {
    Compiler::setCurrentParser(nullptr);
    Compiler::consoleAllocReset();
    if (name)
      removeFromCodeList();
    // With the name gone, the destructor does not unlist the block a second time.
    name = nullptr;
    return false;
  }

  Compiler::resetTables();
  smInFunction = false;
  smBreakLineCount = 0;
  Compiler::setBreakCodeBlock(this);
  CodeEmitter sizer;
  Compiler::emitBlock(statements, sizer, nullptr);
  codeSize = sizer.ip() + 1;  // and the final return
  lineBreakPairCount = smBreakLineCount;

  globalStrings = Compiler::getGlobalStringTable().build();
  functionStrings = Compiler::getFunctionStringTable().build();
  globalFloats = Compiler::getGlobalFloatTable().build();
  functionFloats = Compiler::getFunctionFloatTable().build();

  // Two extra words for each line pair follow the code. With 41 code words and 5 pairs, 51 words
  // are allocated and the pairs start at word 41, so freeing code frees them too.
  const U32 words = codeSize + 2 * lineBreakPairCount;
  code = static_cast<CodeWord*>(dMalloc_r(words * sizeof(CodeWord), __FILE__, __LINE__));
  dMemset(code, 0, words * sizeof(CodeWord));
  lineBreakPairs = lineBreakPairCount ? code + codeSize : nullptr;

  // The writing pass must count its lines from the same start as the sizing pass did.
  smBreakLineCount = 0;
  CodeEmitter writer(code, codeSize);
  Compiler::emitBlock(statements, writer, nullptr);
  writer.word(OP_RETURN);
  Compiler::releaseFunctionSlots();
  const U32 written = writer.ip();
  const bool intact = written == codeSize && writer.overflow() == 0;
  Compiler::setBreakCodeBlock(nullptr);
  Compiler::setCurrentParser(nullptr);
  // The reset waits until here because both passes walk the same statement tree.
  Compiler::consoleAllocReset();

  if (!intact) {
    // The passes disagree on the total (a node emitted a different number of words in each).
    smSizeMismatchCount++;
    Con::warnf(ConsoleLogEntry::General, "precompile size mismatch");
    AssertFatal(false, "CodeBlock::compileText - the writing pass emitted a different size");
    return false;
  }

  // Every block's pairs carry the instruction they stand on, so breakpoints can be planted and
  // cleared in any block; the break list for the debugger is made for named blocks only.
  if (lineBreakPairCount)
    calcBreakList();
  return true;
}

// ---- Line table ----------------------------------------------------------------------------------

void CodeBlock::calcBreakList() {
  // For every block, named or not: combine each pair's line with the instruction at its place.
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    CodeWord& w0 = lineBreakPairs[2 * i];
    const U32 pos = U32(lineBreakPairs[2 * i + 1]);
    // During compilation word 0 holds the line alone.
    const U32 line = U32(w0);
    const CodeWord instr = pos < codeSize ? (code[pos] & 0xFF) : CodeWord(OP_RETURN);
    w0 = (CodeWord(line) << 8) | instr;
  }
  if (!name)
    return;

  // Alternating skip and run entries; a skip entry is the number of lines since the previous run.
  auto walk = [&](U32* out) -> U32 {
    U32 count = 0;
    S32 prev = -1;
    U32 run = 0;
    for (U32 i = 0; i < lineBreakPairCount; i++) {
      const S32 line = S32(lineBreakPairs[2 * i] >> 8);
      if (line == prev + 1 && run) {
        run++;
      } else {
        if (run) {
          if (out)
            out[count] = run;
          count++;
        }
        const S32 base = prev > 0 ? prev : 0;
        if (out)
          out[count] = U32(line - base - 1);
        count++;
        run = 1;
      }
      prev = line;
    }
    if (run) {
      if (out)
        out[count] = run;
      count++;
    }
    return count;
  };
  dFree(breakList);
  // The first walk has no output and only counts, so the second fills an array of exactly that
  // size.
  breakListSize = walk(nullptr);
  breakList = static_cast<U32*>(dMalloc_r(breakListSize * sizeof(U32), __FILE__, __LINE__));
  walk(breakList);
  if (gScriptDebugHooks)
    gScriptDebugHooks->blockLoaded(this);
}

void CodeBlock::findBreakLine(U32 ip, U32& line, U32& instruction) {
  line = 0;
  instruction = OP_INVALID;
  if (!lineBreakPairCount)
    return;
  auto pos = [&](U32 i) { return U32(lineBreakPairs[2 * i + 1]); };
  U32 min = 0;
  U32 max = lineBreakPairCount - 1;
  if (ip < pos(min) || ip > pos(max))
    return;
  U32 found;
  if (ip == pos(min)) {
    found = min;
  } else if (ip == pos(max)) {
    found = max;
  } else {
    // Between two statements the earlier one is the answer.
    for (;;) {
      // Here pos(min) < ip < pos(max) holds. With positions 0, 8 and 20 and ip 12, the middle pair
      // at 8 becomes min, the bounds are then neighbours, and the statement at 8 is found.
      if (min + 1 >= max) {
        found = min;
        break;
      }
      const U32 mid = (min + max) / 2;
      if (pos(mid) == ip) {
        found = mid;
        break;
      }
      if (pos(mid) > ip)
        max = mid;
      else
        min = mid;
    }
  }
  line = U32(lineBreakPairs[2 * found] >> 8);
  instruction = U32(lineBreakPairs[2 * found] & 0xFF);
}

const char* CodeBlock::getFileLine(U32 ip) {
  static char buffer[256];
  U32 line, instruction;
  findBreakLine(ip, line, instruction);
  dSprintf(buffer, sizeof(buffer), "%s (%d)", name ? name : "<input>", S32(line));
  return buffer;
}

// ---- Breakpoints ---------------------------------------------------------------------------------

bool CodeBlock::setBreakpoint(U32 line) {
  // Only the first pair of a line is used, so a line with several statements stops at the first
  // one in code order.
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    if (U32(lineBreakPairs[2 * i] >> 8) == line) {
      const U32 p = U32(lineBreakPairs[2 * i + 1]);
      if (p < codeSize)
        code[p] = OP_BREAKPOINT;
      clearQuickTags();
      return true;
    }
  }
  return false;
}

// Picks the same first pair as setBreakpoint and puts back the instruction saved in the low byte
// of its word 0. Without a breakpoint there, this rewrites the instruction already in place.
void CodeBlock::clearBreakpoint(U32 line) {
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    if (U32(lineBreakPairs[2 * i] >> 8) == line) {
      const U32 p = U32(lineBreakPairs[2 * i + 1]);
      if (p < codeSize)
        code[p] = lineBreakPairs[2 * i] & 0xFF;
      clearQuickTags();
      return;
    }
  }
}

void CodeBlock::setAllBreaks() {
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    const U32 p = U32(lineBreakPairs[2 * i + 1]);
    if (p < codeSize)
      code[p] = OP_BREAKPOINT;
  }
  clearQuickTags();
}

void CodeBlock::clearAllBreaks() {
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    const U32 p = U32(lineBreakPairs[2 * i + 1]);
    if (p < codeSize)
      code[p] = lineBreakPairs[2 * i] & 0xFF;
  }
  clearQuickTags();
}

void CodeBlock::clearQuickTags() {
  // The tags take one byte per code word, so codeSize is also their size in bytes.
  if (quickTags)
    dMemset(quickTags, 0, codeSize);
}

U32 CodeBlock::findFirstBreakLine(U32 line) {
  for (U32 i = 0; i < lineBreakPairCount; i++) {
    const U32 l = U32(lineBreakPairs[2 * i] >> 8);
    if (l >= line)
      return l;
  }
  return 0;
}

// ---- Function arguments --------------------------------------------------------------------------

void CodeBlock::getFunctionArgs(char* buffer, U32 size, U32 ip) {
  if (!buffer || !size)
    return;
  // Emptied before the checks, so a caller reads an empty string when ip is not a function
  // declaration.
  buffer[0] = 0;
  if (ip + 6 > codeSize || code[ip] != OP_DECLARE_FUNCTION)
    return;
  const U32 count = U32(code[ip + 6]);
  U32 used = 0;
  for (U32 i = 0; i < count && ip + 7 + i < codeSize; i++) {
    const char* arg = Compiler::U32toSTE(code[ip + 7 + i]);
    const char* shown = arg && arg[0] ? arg + 1 : "JUNK";
    const S32 n = dSprintf(buffer + used, size - used, "%svar %s", i ? ", " : "", shown);
    // A negative result or one that does not fit ends the list, which keeps used below size and
    // the remaining space above zero.
    if (n < 0 || used + U32(n) >= size)
      break;
    used += U32(n);
  }
}
