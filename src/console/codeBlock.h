// Code blocks: one compiled unit of script (a script file or a text given to Con::evaluate) with
// its code words, constant tables and line table, and the interpreter that runs it.
//
// Life. compileExec parses the text with the parser chosen by the file extension, compiles the
// tree into a new block (one emitter run twice: a sizing pass counts and prepares, a writing
// pass stores exactly that many words; see astCompile_local.h) and runs its top-level code. A
// block is reference-counted: every run in progress holds one reference and every namespace
// entry of a function defined in it holds one. The top-level constant tables are freed when the
// top-level run ends (top-level code runs once); the function tables stay with the block. At
// count 0 the block deletes itself. Named blocks are listed (newest first) so the debugger can
// find them by file name.
//
// Line table. Pairs of words in code order: word 0 = source line << 8 | the code word at the
// pair's position (filled by calcBreakList; the instruction a breakpoint replaces), word 1 = the
// position of the first instruction of a statement on that line. It shares the allocation of
// the code. A breakpoint overwrites one code word with OP_BREAKPOINT and is put back exactly.
//
// Interpreter. exec runs the byte code of opcodes.h with the global value stacks below and the
// string stack STR. Runs nest (calls, natives that call back into the console, the watchdog);
// each nested run restores the string-stack position, the current block and selfObject its
// caller relies on. A run that would overflow a value stack, the string stack's mark or frame
// arrays, or the nesting limit, or pop a value, mark or frame that is not there, ends with an
// error, and so do every run it is nested in (each restores its stacks on the way out); the
// outermost one returns "" and clears the condition. A block compiled for a run that is refused
// (nesting limit, or an error already unwinding) is freed all the same.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CODEBLOCK_H
#define KALVO_CONSOLE_CODEBLOCK_H

#include "console/ast.h"
#include "platform/platformAssert.h"
#include "platform/types.h"

class Namespace;
struct ConsoleParser;
struct VarCacheSlot;

// The interpreter's value stacks: element 0 is never used (pushes pre-increment the top index).
enum : U32 { kValueStackSize = 1024 };
extern F64 floatStack[kValueStackSize];
extern S64 intStack[kValueStackSize];
extern U32 FLT;
extern U32 UINT;

class CodeBlock {
public:
  StringTableEntry name = nullptr;  // interned file name; null for evaluated text
  char* globalStrings = nullptr;
  char* functionStrings = nullptr;
  F64* globalFloats = nullptr;
  F64* functionFloats = nullptr;
  U32 codeSize = 0;
  CodeWord* code = nullptr;  // codeSize words, then the line table
  U32 refCount = 0;
  U32 lineBreakPairCount = 0;
  CodeWord* lineBreakPairs = nullptr;
  U32 breakListSize = 0;
  U32* breakList = nullptr;
  CodeBlock* nextFile = nullptr;
  StringTableEntry root;

  // Nesting limit of runs (script calls, evaluations from natives, the watchdog).
  enum : U32 { kMaxRunDepth = 1000 };

  static CodeBlock* smCodeBlockList;
  static CodeBlock* smCurrentCodeBlock;
  static ConsoleParser* smCurrentParser;
  static bool smInFunction;
  static U32 smBreakLineCount;
  // Compilations whose writing pass disagreed with the sizing pass (each also asserts).
  static U32 smSizeMismatchCount;

  CodeBlock();
  ~CodeBlock();
  CodeBlock(const CodeBlock&) = delete;
  CodeBlock& operator=(const CodeBlock&) = delete;

  void incRefCount() { refCount++; }
  // At 0 the block deletes itself.
  void decRefCount() {
    AssertFatal(refCount > 0, "CodeBlock::decRefCount - reference count below zero");
    if (--refCount == 0)
      delete this;
  }

  // Parses, compiles and runs text (see the file comment). The current string at the end of the
  // top-level run; "" when the text has no statements.
  const char* compileExec(StringTableEntry fileName, const char* text, bool noCalls,
                          S32 setFrame = -1);
  // Parses and compiles text into this block without running it (compileExec's first half; also
  // used by tests to list the code). False when the text has no statements (the block is then
  // empty and not listed).
  bool compileText(StringTableEntry fileName, const char* text);
  // Compiled script files are never written: always false.
  bool compile(const char* codeFileName, StringTableEntry fileName, const char* script);

  // Runs code. With argv, ip is the position of a function's name operand inside its
  // OP_DECLARE_FUNCTION and the run is that function's body; without, top-level code from ip.
  // noCalls disables declarations, object creation and calls. setFrame: below 0 a fresh local
  // frame, else the frame that many levels below the newest is shared.
  const char* exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc,
                   const char** argv, bool noCalls, StringTableEntry packageName, S32 setFrame);

  static CodeBlock* find(StringTableEntry name);
  static CodeBlock* getCodeBlockList() { return smCodeBlockList; }
  static CodeBlock* getCurrentBlock() { return smCurrentCodeBlock; }
  static const char* getCurrentCodeBlockName();
  void addToCodeList();
  void removeFromCodeList();

  // Breakpoints (for the debugger).
  bool setBreakpoint(U32 line);
  void clearBreakpoint(U32 line);
  void setAllBreaks();
  void clearAllBreaks();
  U32 findFirstBreakLine(U32 line);
  void findBreakLine(U32 ip, U32& line, U32& instruction);
  // "%s (%d)" of the name ("<input>" for evaluated text) and the line of ip, in a static buffer.
  const char* getFileLine(U32 ip);
  void calcBreakList();

  // For the function declared at ip: "var a, var b" (parameter names without their first
  // character, "JUNK" for an empty one) into buffer, cut to size.
  void getFunctionArgs(char* buffer, U32 size, U32 ip);

  // The instruction listing of code[from, to) (to 0: codeSize), one instruction a line:
  // "ip: NAME operand operand"; identifiers and strings shown as text. Returns the length of the
  // whole text; writes at most outSize bytes, terminator included.
  U32 disassemble(char* out, U32 outSize, U32 from = 0, U32 to = 0) const;

  // Variable-selection cache. varTags holds one tag per code word (made on the first selection
  // run, all 0): the first run of an OP_SELECT_VAR or OP_SELECT_VAR_CREATE word tags its
  // position with a slot number + 1 of varCache, or, for a word in a function body naming one of
  // the function's first parameters, with kParamTag | the parameter's index (the word then
  // selects the frame's entry of that parameter). The code words themselves never change. A slot
  // remembers the entry found and the serial of the table it was found in: while the table's
  // serial is unchanged (no entry removed, not emptied) the entry is still in the table, and it
  // is the variable while its gen is the table's. (The tag of a string-constant word, which no
  // selection uses, holds the number of an integer literal argument; see quickTags.)
  enum : U32 { kMaxVarCacheSlots = 1u << 20, kParamTag = 1u << 31 };
  U32* varTags = nullptr;
  // Fused-form tags, one byte per code word, made with varTags: the form an instruction that
  // can fuse with the words after it takes (0 until its first run; see compiledEval.cpp).
  // Planting or lifting a breakpoint changes those words, so it clears them.
  U8* quickTags = nullptr;
  VarCacheSlot* varCache = nullptr;
  U32 varCacheCount = 0;
  U32 varCacheCapacity = 0;
  // Makes the selection and fused-form tags (all 0) when there are none (also used by the
  // number tier, which keeps its decision for a function in the tag of its declaration word).
  void makeTags();

private:
  void freeTopLevelTables();
  // Forgets the fused forms (the words after them changed).
  void clearQuickTags();
  // Selects the variable of the OP_SELECT_VAR(_CREATE) word at the slow way and tags the
  // position (params: the running function's parameter names, or null at top level).
  void selectVarSlow(U64 instr, U32 at, const CodeWord* params, U32 paramCount);
};

// Interpreter state shared with the compiler's tests and the script runner.
namespace Interp {
// The loop's fast paths (variable-selection cache, long-text mirror, number notes; see
// compiledEval.cpp and stringStack.h): on unless built with KALVO_REFERENCE_PATHS. Off, every
// selection looks its variable up, every text is copied whole and every number is read from its
// text; the results are the same either way.
void setFastPaths(bool on);
bool fastPaths();
// Depth of nested runs in progress.
U32 runDepth();
// True while a run-ending error unwinds the runs in progress.
bool aborting();
// Raises the run-ending error (logged once with the message).
void raiseRunError(const char* message);
// A bound on the work of scripts, for harnesses that run untrusted text (the fuzz targets): every
// run started and every loop turn (the loop-back jump, the only backward jump code contains)
// spends one step; when the steps are spent the current run ends with a run error and every
// later run is refused until the budget is set again. 0 is unbounded, the default.
void setRunBudget(U64 steps);
}  // namespace Interp

#endif
