// The interpreter: CodeBlock::exec, its dispatch loop over 64-bit code words, calls, tracing and
// the script watchdog.
//
// The dispatch loop is a switch whose cases, in the threaded build, end with their own fetch and
// jump (see KALVO_NEXT); nothing in it allocates per instruction or makes a virtual call. Every
// pop of a value stack is checked against the stack's bottom, and every string-stack pop
// against the marks there. Operations that leave the loop's control are marked in the margin:
//   [CALLS OUT]  runs native or script code (which may re-enter the interpreter)
//   [MAY RAISE]  may end the run with an error (stack bounds, nesting limit); the checked pops
//                (KALVO_NEED_*) all may, and are not marked one by one
//   [MOVES STR]  may grow (and so move) the string stack's buffer
// After every [CALLS OUT] the loop checks whether a run-ending error is unwinding.
//
// A debugger reaches the loop only through the hook table of debugHooks.h (gScriptDebugHooks):
// call entered after a script function's frame is pushed, call left at `done` before it is
// popped, line reached at OP_BREAKPOINT. Each point is one test of that pointer, null unless a
// debugger is installed.
#include "console/codeBlock.h"

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/debugHooks.h"
#include "console/interpOps_local.h"
#include "console/numberTier.h"
#include "console/opcodes.h"
#include "console/simBase.h"
#include "console/stringStack.h"
#include "console/taggedStrings.h"
#include "platform/memory.h"
#include "platform/platform.h"

F64 floatStack[kValueStackSize];
S64 intStack[kValueStackSize];
U32 FLT = 0;
U32 UINT = 0;

namespace Con {
extern const char* gCurrentFile;
extern const char* gCurrentRoot;
}  // namespace Con

namespace {

using namespace Interp;  // the shared number operations and quick tags (interpOps_local.h)

// The fast paths of the loop (variable-selection cache, text mirror); off in the reference build
// and switchable at run time so one test can run both on the same scripts.
#if defined(KALVO_REFERENCE_PATHS)
bool gFastPaths = false;
#else
bool gFastPaths = true;
#endif
// Whether an instruction's result is taken by the instruction after it without the value stack
// (KALVO_FLOAT_RESULT): the same work as the two steps, so the build's choice, not the run's.
#if defined(KALVO_REFERENCE_PATHS)
constexpr bool kFuseResults = false;
#else
constexpr bool kFuseResults = true;
#endif
// Texts shorter than this are copied as usual (the mirror pays off for long texts only).
constexpr U32 kMirrorMin = 256;

U32 gRunDepth = 0;
bool gAborting = false;
// Set by the interpreter's call of a script function for that one run: its result may be left as
// a pending number on the string stack (see stringStack.h), as the caller reads it from there.
bool gNumberResult = false;
// Steps left of the run budget (Interp::setRunBudget); unbounded is 2^64 - 1 steps, which no run
// reaches, so the checks cost one decrement and never a separate test of "bounded".
U64 gRunBudget = ~U64(0);
// A script function calling itself runs the call in its own dispatch loop (no C++ recursion):
// the callee's run state is the caller's but for its frame, its position and its object state,
// so the call keeps what the caller still needs of those in one record and continues at the
// function's first instruction; the return finds the caller's position, frame and slots again
// from the caller's frame, which is the top one once the callee's is popped. An error unwinds
// level by level to the run's first, which restores the stacks to its marks. The records of
// every run in progress form one stack (an exec level owns those from its base up); each
// stands for a run depth, so the nesting limit bounds it. (Calls of other functions enter exec
// as before: restoring a different caller's state, some fifteen values that the loop keeps in
// registers or on the C stack, costs more than the C++ call saves.)
struct CallRecord {
  // The caller's object being built (the compiler evaluates the calls of an expression before
  // it selects an object or field, so no other object state is live across a call), and
  // whether its result may be left pending. Its position is its frame's: the call
  // instruction's, recorded for the debugger.
  U32 failJump;
  bool numberResult;
  SimObject* objectCreating;
};
CallRecord gCallRecords[CodeBlock::kMaxRunDepth];
U32 gCallTop = 0;
// Number arguments handed to a script function without texts (see OP_STR_PUSH_FRAME): the
// caller's argument values, 1-based, for the run started with the argument vector gNumbersArgv.
// The callee takes them before anything else runs (like the string stack's call mark).
const S32* gNumbersArgs = nullptr;
const char* const* gNumbersArgv = nullptr;
// An open argument frame of numbers: its argument count so far (the values in the running
// level's callNums from index 1); -1 while none is open. Such a frame holds no call and no
// string work, so at most one is open and it closes (or the run ends) before anything else
// runs. Not a local of exec: the loop's registers stay with the loop.
S32 gNumberFrame = -1;

char gTraceBuffer[1024];
char gCurFieldArray[256];

struct WatchdogState {
  bool started = false;
  bool running = false;
  U32 lastCheck = 0;
};
WatchdogState gWatchdog;

// Appends formatted text to the trace line, cut at its buffer.
void traceAppend(U32& used, const char* fmt, const char* a = "", const char* b = "",
                 const char* c = "") {
  if (used >= sizeof(gTraceBuffer) - 1)
    return;
  const S32 n = dSprintf(gTraceBuffer + used, sizeof(gTraceBuffer) - used, fmt, a, b, c);
  if (n > 0)
    used += U32(n);
  if (used > sizeof(gTraceBuffer) - 1)
    used = sizeof(gTraceBuffer) - 1;
}

void traceEnter(const char* pkg, Namespace* ns, const char* fn, U32 argc, const char** argv) {
  U32 used = 0;
  traceAppend(used, "Entering ");
  if (pkg)
    traceAppend(used, "[%s]", pkg);
  if (ns && ns->name)
    traceAppend(used, "%s::%s(", ns->name, fn);
  else
    traceAppend(used, "%s(", fn);
  for (U32 i = 1; i < argc; i++)
    traceAppend(used, i > 1 ? ", %s" : "%s", argv[i]);
  traceAppend(used, ")");
  Con::printf("%s", gTraceBuffer);
}

void traceLeave(const char* pkg, Namespace* ns, const char* fn, const char* result) {
  U32 used = 0;
  traceAppend(used, "Leaving ");
  if (pkg)
    traceAppend(used, "[%s]", pkg);
  if (ns && ns->name)
    traceAppend(used, "%s::%s() - return %s", ns->name, fn, result);
  else
    traceAppend(used, "%s() - return %s", fn, result);
  Con::printf("%s", gTraceBuffer);
}

// The float value of a variable as a read of the selection gives it: 0 for none.
inline F64 floatOf(const Dictionary::Entry* e) { return e ? F64(e->getFloatValue()) : 0.0; }

inline bool isSelect(U64 w) {
  return w == OP_SELECT_VAR || w == OP_SELECT_VAR_CREATE || w == OP_SELECT_LOCAL ||
         w == OP_SELECT_LOCAL_CREATE;
}
inline bool isFloatArith(U64 w) { return w >= OP_FLOAT_ADD && w <= OP_FLOAT_DIV; }

// The store form (kQuickStore*, or 0: pushed) of a float result followed by the words at ip.
U8 quickStoreForm(const CodeWord* w, U32 ip, U32 size) {
  if (ip + 1 < size && w[ip] == OP_SAVE_VAR_FLOAT && w[ip + 1] == OP_FLOAT_TO_NONE)
    return kQuickStoreDirect;
  if (ip + 3 < size && isSelect(w[ip]) && w[ip + 2] == OP_SAVE_VAR_FLOAT &&
      w[ip + 3] == OP_FLOAT_TO_NONE)
    return kQuickStoreSelect;
  return 0;
}

// The form of OP_PUSH_FLOAT_CONST whose next instruction is at ip.
U8 quickFloatConst(const CodeWord* w, U32 ip, U32 size) {
  if (ip + 4 >= size || !isSelect(w[ip]) || w[ip + 2] != OP_LOAD_VAR_FLOAT)
    return kQuickNone;
  const U64 op = w[ip + 3];
  if (isFloatArith(op))
    return kQuickArith | quickStoreForm(w, ip + 4, size);
  if (op >= OP_FLOAT_EQ && op <= OP_FLOAT_NE &&
      (w[ip + 4] == OP_JUMP_IF_INT_ZERO || w[ip + 4] == OP_JUMP_IF_INT_NONZERO))
    return kQuickCompare;
  return kQuickNone;
}

// The form of OP_PUSH_INT_CONST whose next instruction is at ip.
U8 quickIntConst(const CodeWord* w, U32 ip, U32 size) {
  if (ip + 3 >= size || !isSelect(w[ip]) || w[ip + 2] != OP_LOAD_VAR_INT)
    return kQuickNone;
  const U64 op = w[ip + 3];
  return op == OP_INT_MOD || op == OP_INT_BITAND || op == OP_INT_BITOR || op == OP_INT_XOR
             ? kQuickArith
             : kQuickNone;
}

// Instructions that leave the string stack, the variables and the position alone (numbers on
// the value stacks only): what a number argument's expression may hold.
bool isNumberStep(U64 w) {
  switch (w) {
    case OP_LOAD_LOCAL_FLOAT: case OP_LOAD_LOCAL_INT: case OP_LOCAL_FLOAT_OP:
    case OP_LOCAL_FLOAT_OP_CONST: case OP_LOCAL_FLOAT_OP_LOCAL_CONST: case OP_LOCAL_INT_OP_CONST:
    case OP_INT_OP_CONST: case OP_FLOAT_INT_OP_CONST: case OP_FLOAT_ADD: case OP_FLOAT_SUB:
    case OP_FLOAT_MUL: case OP_FLOAT_DIV: case OP_FLOAT_NEG: case OP_INT_XOR: case OP_INT_MOD:
    case OP_INT_BITAND: case OP_INT_BITOR: case OP_INT_SHR: case OP_INT_SHL: case OP_INT_NOT:
    case OP_INT_COMPLEMENT: case OP_INT_TO_FLOAT: case OP_FLOAT_TO_INT:
      return true;
    default:
      return false;
  }
}

// The form of an argument frame opened at ip - 1 that is not all literals: kQuickNumberCall
// when each argument is a number (an integer or float result, or a literal that is an integer's
// "%d" text) made by number steps only, and the frame is closed by a resolved function call;
// 0 (classified again on the next run) while that call is unresolved. strings: the literals'
// table of the code at ip.
__attribute__((noinline)) U8 quickNumberFrame(const CodeWord* w, U32 ip, U32 size, const char* strings) {
  U32 n = 0;
  for (;;) {
    const U32 len = Opcodes::length(w, ip, size);
    if (!len)
      return kQuickNone;
    const U64 op = w[ip];
    if (op == OP_CALL_UNRESOLVED)
      return 0;
    if (op == OP_CALL)
      return w[ip + 3] == FuncCallExprNode::FunctionCall ? kQuickNumberCall : kQuickNone;
    S32 v;
    if (op == OP_INT_TO_STRING || op == OP_FLOAT_TO_STRING ||
        (op == OP_PUSH_STRING_CONST && intArgText(strings + w[ip + 1], &v))) {
      if (ip + len >= size || w[ip + len] != OP_STR_PUSH_ARG || ++n > StringStack::kMaxArgs)
        return kQuickNone;
      ip += len + 1;
      continue;
    }
    if (!isNumberStep(op))
      return kQuickNone;
    ip += len;
  }
}

// The form of OP_STR_PUSH_FRAME (no operand) whose next instruction is at ip - 1 (the position
// after one operand, as the other forms get it): kQuickLiteralCall when the frame holds only
// literal arguments (OP_PUSH_STRING_ARG) closed by a resolved function call, else its number
// form (above); 0 (classified again on the next run) while that call is unresolved. strings:
// the literals' table of the code at ip.
__attribute__((noinline)) U8 quickFrame(const CodeWord* w, U32 ip, U32 size,
                                        const char* strings) {
  ip--;
  const U32 first = ip;
  U32 n = 0;
  while (ip + 1 < size && w[ip] == OP_PUSH_STRING_ARG) {
    if (++n > StringStack::kMaxArgs)
      return kQuickNone;
    ip += 2;
  }
  if (ip + 3 >= size)
    return kQuickNone;
  if (w[ip] == OP_CALL_UNRESOLVED)
    return 0;
  if (w[ip] == OP_CALL && w[ip + 3] == FuncCallExprNode::FunctionCall)
    return kQuickLiteralCall;
  return quickNumberFrame(w, first, size, strings);
}

// Puts the open frame of numbers (values nums[1..gNumberFrame]) on the string stack as the plain
// way would have made it: a frame, each argument a pending number. From here on the frame's
// arguments and its call take the plain way. OP_STR_PUSH_FRAME checked that the frame and its
// marks fit.
__attribute__((noinline)) void openNumberFrame(const S32* nums) {
  STR.pushFrame();
  for (S32 k = 1; k <= gNumberFrame; k++)
    STR.pushNumber(nums[k]);
  gNumberFrame = -1;
}

// A "$" parameter taking a number argument: the global of that name, set to the number's text.
__attribute__((noinline)) void enterGlobalNumber(StringTableEntry paramName, S32 v) {
  gEvalState.setCurVarNameCreate(paramName);
  char digits[16];
  dFormatInt(digits, v);
  gEvalState.setStringVariable(digits);
}

// The form of a variable selection whose next instruction is at ip.
U8 quickSelect(const CodeWord* w, U32 ip, U32 size) {
  if (ip >= size)
    return kQuickNone;
  if (w[ip] == OP_LOAD_VAR_FLOAT) {
    if (ip + 1 < size && isFloatArith(w[ip + 1]))
      return kQuickArith | quickStoreForm(w, ip + 2, size);
    return kQuickLoadFloat;
  }
  return w[ip] == OP_LOAD_VAR_INT ? kQuickLoadInt : kQuickNone;
}

void runWatchdog() {
  if (qvScriptWatchdogRate <= 0 || gWatchdog.running)
    return;
  const U32 now = Platform::getRealMilliseconds();
  if (!gWatchdog.started) {
    gWatchdog.started = true;
    gWatchdog.lastCheck = now;
    return;
  }
  const U32 elapsed = now - gWatchdog.lastCheck;
  if (elapsed <= U32(1000 / qvScriptWatchdogRate))
    return;
  gWatchdog.running = true;
  qvScriptWatchdogElapsed = S32(elapsed);
  if (qvScriptWatchdogCallback && qvScriptWatchdogCallback[0]) {
    // The finishing run's current string survives below the callback's.
    if (STR.push()) {
      Con::evaluate(qvScriptWatchdogCallback, false, nullptr);  // [CALLS OUT]
      STR.rewindTerminate();
    }
  }
  gWatchdog.lastCheck = Platform::getRealMilliseconds();
  gWatchdog.running = false;
}

// "name -> parent -> ..." of a namespace chain, in return space.
const char* namespaceList(Namespace* ns) {
  U32 size = 1;
  for (Namespace* w = ns; w; w = w->parent)
    size += U32(dStrlen(w->name ? w->name : "")) + 4;
  char* buf = Con::getReturnBuffer(size);
  buf[0] = 0;
  U32 used = 0;
  for (Namespace* w = ns; w; w = w->parent) {
    const S32 n = dSprintf(buf + used, size - used, "%s%s", w == ns ? "" : " -> ",
                           w->name ? w->name : "");
    if (n > 0)
      used += U32(n);
  }
  return buf;
}

}  // namespace

void CodeBlock::selectVarSlow(U64 instr, U32 at, const CodeWord* params, U32 paramCount) {
  const U32 op = U32(instr);
  StringTableEntry varName = Compiler::U32toSTE(code[at + 1]);
  if (op == OP_SELECT_VAR)
    gEvalState.setCurVarName(varName);
  else
    gEvalState.setCurVarNameCreate(varName);
  Dictionary::Entry* found = gEvalState.selectedVariable;
  if (!found || !gFastPaths)
    return;
  const bool global = varName[0] == '$';
  const Dictionary* table = global ? &gEvalState.globals : gEvalState.topFrame();
  if (!table)
    return;
  makeTags();
  U32 tag = varTags[at];
  if (tag & kParamTag)
    return;  // a parameter not entered by this call (fewer arguments were passed)
  if (!tag) {
    if (!global && params) {
      const U32 n = paramCount < Dictionary::kMaxParams ? paramCount : U32(Dictionary::kMaxParams);
      for (U32 k = 0; k < n; k++) {
        if (Compiler::U32toSTE(params[k]) == varName) {
          varTags[at] = kParamTag | k;
          return;
        }
      }
    }
    if (varCacheCount >= kMaxVarCacheSlots)
      return;
    if (varCacheCount == varCacheCapacity) {
      const U32 grown = varCacheCapacity ? varCacheCapacity * 2 : 16;
      varCache = static_cast<VarCacheSlot*>(
          dRealloc_r(varCache, sizeof(VarCacheSlot) * grown, __FILE__, __LINE__));
      varCacheCapacity = grown;
    }
    tag = ++varCacheCount;
    varTags[at] = tag;
  }
  VarCacheSlot& slot = varCache[tag - 1];
  slot.serial = table->hashTable->serial;
  slot.entry = found;
  slot.global = global;
}

void CodeBlock::makeTags() {
  if (varTags)
    return;
  varTags = static_cast<U32*>(dMalloc_r(sizeof(U32) * codeSize, __FILE__, __LINE__));
  dMemset(varTags, 0, sizeof(U32) * codeSize);
  quickTags = static_cast<U8*>(dMalloc_r(codeSize, __FILE__, __LINE__));
  dMemset(quickTags, 0, codeSize);
}

void Interp::setFastPaths(bool on) {
  gFastPaths = on;
  STR.setNotes(on);
}
bool Interp::fastPaths() { return gFastPaths; }

U32 Interp::runDepth() { return gRunDepth; }
bool Interp::aborting() { return gAborting; }
void Interp::setRunBudget(U64 steps) { gRunBudget = steps ? steps : ~U64(0); }

void Interp::raiseRunError(const char* message) {
  if (gAborting)
    return;
  Con::errorf(ConsoleLogEntry::Script, "%s", message);
  gAborting = true;
}

// Checked pushes of the value stacks: element 0 is never used and the top stays below the size.
#define KALVO_PUSH_FLT(value)                 \
  do {                                        \
    const F64 pushed_ = (value);              \
    if (FLT >= kValueStackSize - 1)           \
      goto valueStackOverflow;                \
    floatStack[++FLT] = pushed_;              \
  } while (0)
#define KALVO_PUSH_INT(value)                 \
  do {                                        \
    const S64 pushed_ = S64(value);           \
    if (UINT >= kValueStackSize - 1)          \
      goto valueStackOverflow;                \
    intStack[++UINT] = pushed_;               \
  } while (0)
// Checked pops: an instruction that needs n values on a stack finds them there, so byte code
// that pops a value never pushed ends the run with an error instead of reading below the stack
// or wrapping its index. (The bound is the stack's bottom, not the run's own marks: one compare
// with a constant, and a run that takes its caller's values still cannot leave the array.)
#define KALVO_NEED_FLT(n)               \
  do {                                  \
    if (FLT < (n))                      \
      goto valueStackUnderflow;         \
  } while (0)
#define KALVO_NEED_INT(n)               \
  do {                                  \
    if (UINT < (n))                     \
      goto valueStackUnderflow;         \
  } while (0)
// Dispatch. The plain build is one switch whose cases break back to the loop's fetch; the
// threaded build (GCC's label addresses) ends every case with its own fetch and indirect jump to
// the next case's label, so each case's jump is predicted on its own. Words of OP_INVALID and
// above go to the default case either way and end the run (the code words themselves are never
// tagged: the variable caches live in side tables of the block).
#if defined(KALVO_REFERENCE_PATHS) || !defined(__GNUC__)
#define KALVO_CASE(op) case op
#define KALVO_DEFAULT default
#define KALVO_NEXT break
#else
#define KALVO_THREADED 1
#define KALVO_CASE(op) \
  case op:             \
  L_##op
#define KALVO_DEFAULT \
  default:            \
  L_default
#define KALVO_NEXT                                                     \
  {                                                                    \
    instr = words[ip++];                                               \
    goto* kDispatch[instr < U64(OP_INVALID) ? instr : U64(OP_INVALID)]; \
  }
#define KALVO_LABEL_ADDRESS(name, ...) &&L_##name,
#endif
// A taken loop-back jump spends one step of the run budget.
#define KALVO_LOOP_BACK()     \
  do {                        \
    if (--gRunBudget == 0)    \
      goto runBudgetSpent;    \
    ip = U32(words[ip]);      \
  } while (0)
#define KALVO_STR_CHECK(op) \
  do {                      \
    if (!(op))              \
      goto stringStackOverflow; \
  } while (0)
// The string-stack pops (rewinds, compare, closing a frame) refuse when the mark or frame is
// not there.
#define KALVO_STR_POP_CHECK(op)     \
  do {                              \
    if (!(op))                      \
      goto stringStackUnderflow;    \
  } while (0)

static_assert(OP_FLOAT_GT == OP_FLOAT_EQ + 1 && OP_FLOAT_GE == OP_FLOAT_EQ + 2 &&
                  OP_FLOAT_LT == OP_FLOAT_EQ + 3 && OP_FLOAT_LE == OP_FLOAT_EQ + 4 &&
                  OP_FLOAT_NE == OP_FLOAT_EQ + 5 && OP_FLOAT_SUB == OP_FLOAT_ADD + 1 &&
                  OP_FLOAT_MUL == OP_FLOAT_ADD + 2 && OP_FLOAT_DIV == OP_FLOAT_ADD + 3,
              "the fused constant operand tests these instructions by range");
// The result r of an arithmetic step on the variable e, with the push known to fit: a statement
// storing it back into the same variable (`%i++`, `%n += 2`, `$g = $g * 2`; its store form in
// the quick tag q) stores it without the push; otherwise it is pushed. Every way out is
// KALVO_NEXT, so the body is a plain block (in the switch build KALVO_NEXT is a break, which a
// do-while would catch).
#define KALVO_STORE_OR_PUSH(e, r, q)                                                       \
  {                                                                                        \
    if ((q) & kQuickStoreDirect) {                                                         \
      ip += 2;                                                                             \
      (e)->setFloatValue(F32(r));                                                          \
      KALVO_NEXT;                                                                          \
    }                                                                                      \
    if (((q) & kQuickStoreSelect) && cachedSelection(U32(ip)) == (e)) {                    \
      ip += 4;                                                                             \
      (e)->setFloatValue(F32(r));                                                          \
      KALVO_NEXT;                                                                          \
    }                                                                                      \
    floatStack[++FLT] = (r);                                                               \
    KALVO_NEXT;                                                                            \
  }
// The quick tag of the instruction whose opcode word is at `at`, classified by fn on its first
// run (runQuick is not null).
#define KALVO_QUICK(at, fn)                                     \
  (runQuick[at] ? runQuick[at] : (runQuick[at] = fn(words, (at) + 2, codeSize)))
// The integer conditional jump at ip (OP_JUMP_IF_INT_ZERO or _NONZERO, checked by the caller)
// on the comparison result r, which is never pushed.
#define KALVO_JUMP_ON(r)                                           \
  do {                                                             \
    if (words[ip] == OP_JUMP_IF_INT_ZERO) {                        \
      ip = (r) ? ip + 2 : U32(words[ip + 1]);                      \
    } else {                                                       \
      ip++;                                                        \
      if (r)                                                       \
        KALVO_LOOP_BACK();                                         \
      else                                                         \
        ip++;                                                      \
    }                                                              \
  } while (0)

// The call of the native entry `entry` on cargc, cargv (argTop: the first byte past the
// argument texts), from the call instruction at callIp whose operands ip has passed. Natives get
// argv pointers into the string stack or literals; while one runs a growth keeps the old buffer
// alive (see stringStack.h). The current string sits past the argument texts while the native
// runs; its result is then brought down to the frame's start, and the scope's end frees retired
// buffers. The result goes where the next word wants it: to the integer or float stack (the
// conversion word is then skipped), nowhere, or into the current string.
#define KALVO_ROUTE_RESULT(asInt, asFloat, asString) \
  if (next == OP_STRING_TO_INT) {                    \
    ip++;                                            \
    KALVO_PUSH_INT(asInt);                           \
  } else if (next == OP_STRING_TO_FLOAT) {           \
    ip++;                                            \
    KALVO_PUSH_FLT(asFloat);                         \
  } else if (next == OP_STRING_TO_NONE) {            \
    ip++;                                            \
  } else {                                           \
    asString;                                        \
  }
#define KALVO_CALL_NATIVE()                                                                      \
  {                                                                                              \
    const U64 next = words[ip];                                                                  \
    SimObject* self = gEvalState.selfObject;                                                     \
    StringStack::NativeCall native(STR, argTop);                                                 \
    switch (entry->type) {                                                                       \
      case Namespace::Entry::EntryStringCallback: {                                              \
        const char* r = entry->callback.stringCallback(self, S32(cargc), cargv); /* [CALLS OUT] [MOVES STR] */ \
        native.leave();                                                                          \
        if (!r)                                                                                  \
          r = "";                                                                                \
        KALVO_ROUTE_RESULT(U32(dAtoi(r)), dAtof(r), STR.setStringValue(r));                      \
        break;                                                                                   \
      }                                                                                          \
      case Namespace::Entry::EntryIntCallback: {                                                 \
        const S32 r = entry->callback.intCallback(self, S32(cargc), cargv); /* [CALLS OUT] */    \
        native.leave();                                                                          \
        KALVO_ROUTE_RESULT(r, F64(r), STR.setIntValue(U32(r)));                                  \
        break;                                                                                   \
      }                                                                                          \
      case Namespace::Entry::EntryFloatCallback: {                                               \
        const F64 r = entry->callback.floatCallback(self, S32(cargc), cargv); /* [CALLS OUT] */  \
        native.leave();                                                                          \
        KALVO_ROUTE_RESULT(floatToInt(r), r, STR.setFloatValue(r));                              \
        break;                                                                                   \
      }                                                                                          \
      case Namespace::Entry::EntryBoolCallback: {                                                \
        const bool r = entry->callback.boolCallback(self, S32(cargc), cargv); /* [CALLS OUT] */  \
        native.leave();                                                                          \
        KALVO_ROUTE_RESULT(r ? 1 : 0, r ? 1.0 : 0.0, STR.setIntValue(r ? 1 : 0));                \
        break;                                                                                   \
      }                                                                                          \
      case Namespace::Entry::EntryVoidCallback: {                                                \
        entry->callback.voidCallback(self, S32(cargc), cargv); /* [CALLS OUT] */                 \
        native.leave();                                                                          \
        if (next != OP_STRING_TO_NONE)                                                           \
          Con::warnf(ConsoleLogEntry::General,                                                   \
                     "%s: Call to %s in %s uses result of void function call.",                  \
                     getFileLine(callIp), fnName, functionName ? functionName : "");             \
        STR.setLen(0);                                                                           \
        break;                                                                                   \
      }                                                                                          \
      default:                                                                                   \
        /* Entries of other kinds (markers) never reach here: lookups skip them. */              \
        KALVO_ASSERT(false, "a callable entry of unknown kind");                                 \
        native.leave();                                                                          \
        STR.setLen(0);                                                                           \
        break;                                                                                   \
    }                                                                                            \
  }

// The call of the script function `entry` in the number tier (see numberTier.h), unless
// something could observe it: the trace, the debugger's stack, the watchdog, warnings of unset
// variables (the plain paths keep keepNumbers off, and so the tier). A bounded run budget is
// handed to the tier, which gives up rather than spend its last step.
// numbersOnly: the arguments are nums[1..cargc); otherwise argv's, from the string stack's
// frame. True when the call ran there, its result left in the current string as a script
// function's run leaves it for the interpreter (a pending number, the text of a float, ""); false
// when the call must run the plain way (nothing has changed). A function of its own, so the
// loop's register use stays as it was.
static __attribute__((noinline)) bool tierCall(Namespace::Entry* entry, bool numbersOnly,
                                               U32 cargc, const char* const* cargv,
                                               const S32* nums) {
  if (!entry->code || !entry->functionOffset || NumberTier::refused(entry) ||
      gEvalState.tracing || gScriptDebugHooks || qvScriptWatchdogRate > 0 || gWarnUndefinedScriptVariables)
    return false;
  NumberTier::Result r;
  U64 steps;
  if (!(numbersOnly ? NumberTier::run(entry, cargc - 1, nums + 1, gRunDepth, gRunBudget, &r, &steps)
                    : NumberTier::runArgs(entry, cargc, cargv, gRunDepth, gRunBudget, &r, &steps)))
    return false;
  gRunBudget -= steps;
  STR.clearFunctionOffset();
  if (r.kind == NumberTier::Result::kPending)
    STR.setPendingNumber(r.number);  // [MOVES STR]
  else if (r.kind == NumberTier::Result::kFloat)
    STR.setFloatValue(r.value);  // [MOVES STR]
  else
    STR.setLen(0);
  return true;
}

// The slow way of KALVO_LOCAL (see exec): slot k of the running call when it is not a variable
// yet (made with create), or any slot when the call has no slot entries (the plain paths), by
// the slot's name. A function of its own, not a lambda of exec: a closure over exec's locals
// would be built on every run and keep those locals out of registers.
static __attribute__((noinline)) Dictionary::Entry* selectLocalSlow(U64 k, bool create, Dictionary* runFrame,
                                                             Dictionary::Entry* runSlots,
                                                             U32 runSlotCount,
                                                             const CodeWord* fnSlotNames,
                                                             U32 fnSlotCount) {
  if (k < runSlotCount) {
    // A slot not assigned in this call: a missing variable, or made now.
    if (create) {
      return runFrame->createSlotOrTwin(runSlots + k);
    }
  } else if (k >= fnSlotCount) {
    gEvalState.selectedVariable = nullptr;
    return nullptr;
  }
  // The plain way: by the slot's name.
  StringTableEntry slotName = Compiler::U32toSTE(fnSlotNames[k]);
  if (create)
    gEvalState.setCurVarNameCreate(slotName);
  else
    gEvalState.setCurVarName(slotName);
  return gEvalState.selectedVariable;
}

const char* CodeBlock::exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc,
                            const char** argv, bool noCalls, StringTableEntry packageName,
                            S32 setFrame) {
  // Argument notes are this call's only when the interpreter's call made them for this argv;
  // every run clears the mark first, however it ends.
  bool argsNoted = STR.takeCallArgv(argv) && gFastPaths;
  const bool runFast = gFastPaths;
  bool numberResult = gNumberResult;
  gNumberResult = false;
  // The code words' address, fixed for the run: a local, so no store the loop makes is taken to
  // move it (the words themselves may change: call resolution, breakpoints).
  CodeWord* const words = code;
  STR.ensure();
  if (gAborting || gRunDepth >= kMaxRunDepth) {
    gNumbersArgv = nullptr;  // numbers handed to this run are dropped with it
    if (!gAborting)
      Interp::raiseRunError("Script calls nested too deeply: the run ends here.");
    // A block compiled for this very run is held by nothing else: taking and dropping a
    // reference frees it, as the end of a run would.
    incRefCount();
    decRefCount();
    return "";
  }
  if (gRunBudget == 0 || --gRunBudget == 0) {
    gRunBudget = 0;
    gNumbersArgv = nullptr;
    Interp::raiseRunError("Script run budget spent: the run ends here.");
    if (gRunDepth == 0)
      gAborting = false;  // no run in progress to unwind
    incRefCount();  // frees a block compiled for this run, as above
    decRefCount();
    return "";
  }
  // The running block is the one whose run is in progress below this one (it is set only here
  // and restored on the way out), and that run holds a reference already.
  CodeBlock* const saveCodeBlock = smCurrentCodeBlock;
  if (saveCodeBlock != this)
    incRefCount();
  // Where an error unwinding the run's first level brings the stacks back (a call run in this
  // loop keeps its own in its record).
  const StringStack::Mark strMark = STR.mark();
  const U32 fltMark = FLT;
  const U32 intMark = UINT;
  SimObject* const selfMark = gEvalState.selfObject;
  // The call records below callBase belong to the runs this one is nested in.
  const U32 callBase = gCallTop;
  // The argument vector of this level's calls (a callee run in this loop reads it on entry),
  // and the values of an argument frame of numbers (see OP_STR_PUSH_FRAME; 1-based).
  const char* callArgv[StringStack::kMaxArgs + 1];
  S32 callNums[StringStack::kMaxArgs + 1];

  gRunDepth++;
  STR.clearFunctionOffset();

  bool pushedFrame = false;
  const CodeWord* fnParams = nullptr;  // the running function's parameter names
  U32 fnParamCount = 0;
  // The parameter entries this call entered into its own frame. They stay the variables for the
  // whole run: nothing removes entries from a call frame, and a frame is emptied only when it is
  // popped at the end of its run (nested runs push and pop frames of their own above it).
  Dictionary::Entry* const* ownParams = nullptr;
  U32 ownParamCount = 0;
  const F64* curFloatTable;
  char* curStringTable;
  // The running function's slot table (names of its local slots; none at top level) and, with
  // the fast paths, the call frame's entries for them.
  const CodeWord* fnSlotNames = nullptr;
  U32 fnSlotCount = 0;
  Dictionary::Entry* runSlots = nullptr;
  U32 runSlotCount = 0;
  // The function's declared parameter count, and how many of them this call's arguments fill.
  U32 declared = 0;
  U32 fill = 0;

  // A function call's entry (frame, slots, parameters) and its exit below stay in exec's body:
  // as functions of their own they cost a script call about 40 machine instructions more
  // (prologues, the hand-off of the binding) and save loops and native calls about 2 % at most.
  // Inline, any change here moves the register use of the loop (and its cost by up to 4 %),
  // so measure the loop too after editing this part.
  if (argv) {
    declared = U32(words[ip + 5]);
    {
      // The slot table named by the declaration (code words are made only by the compiler,
      // which writes one for every function).
      const U64 localsIp = words[ip + 6 + declared];
      KALVO_ASSERT(localsIp + 1 < codeSize && words[localsIp] == OP_FUNCTION_LOCALS &&
                       words[localsIp + 1] <= codeSize - localsIp - 2 &&
                       words[localsIp + 1] >= declared,
                   "a function without its slot table");
      fnSlotNames = &words[localsIp + 2];
      fnSlotCount = U32(words[localsIp + 1]);
    }
    fill = argc > 0 ? argc - 1 : 0;
    if (fill > declared)
      fill = declared;
    // A function calling itself in this loop enters here: ip, argc, argv, fill, argsNoted and
    // numberResult are set for the callee, whose function state (parameter names, slot table,
    // tables, names) is the caller's; its caller's record is pushed and its run counted.
  enterSelfCall:
    // Number arguments handed over without texts (argv's texts are then never read): 1-based.
    // Taken here, where a call run in this loop enters too.
    const S32* const directNums = argv == gNumbersArgv ? gNumbersArgs : nullptr;
    gNumbersArgv = nullptr;
    if (gEvalState.tracing) {
      if (argsNoted)
        STR.formatArgs(argc, argv);
      traceEnter(packageName, thisNamespace, functionName, argc, argv);
    }
    Dictionary* const frame = gEvalState.pushFrame(Compiler::U32toSTE(words[ip]), thisNamespace);
    pushedFrame = true;
    if (runFast && fnSlotCount) {
      runSlots = frame->bindSlots(fnSlotNames, fnSlotCount);
      runSlotCount = fnSlotCount;
      if (!varTags)
        makeTags();
    } else {
      frame->unbindSlots();
    }
    if (gScriptDebugHooks)
      gScriptDebugHooks->callEntered();  // [CALLS OUT]
    // Number arguments whose texts the caller left unwritten (see stringStack.h) become
    // parameters holding the number; the text is written only if read. The usual case first:
    // a pooled frame whose last call recorded these parameters' entries, nothing having left
    // its table since (its serial), each argument such a number.
    // A "$" parameter is the global of that name.
    auto enterGlobalParam = [&](U32 i, StringTableEntry paramName) {
      if (argsNoted && STR.callPending(i + 1)) {
        enterGlobalNumber(paramName, STR.callValue(i + 1));
      } else {
        gEvalState.setCurVarNameCreate(paramName);
        gEvalState.setStringVariable(argv[i + 1]);
      }
    };
    auto setParam = [&](Dictionary::Entry* local, U32 i) __attribute__((always_inline)) {
      if (argsNoted && STR.callPending(i + 1))
        local->setIntegerPending(STR.callValue(i + 1));
      else if (argsNoted && STR.callNoted(i + 1))
        local->setIntegerText(argv[i + 1], STR.callValue(i + 1));
      else
        local->setStringValue(argv[i + 1]);
      gEvalState.selectedVariable = local;
    };
    if (runSlots) {
      // Parameter i is slot i. The usual case first: number arguments into "%" parameters.
      U32 i = 0;
      if (directNums) {
        // Every argument a number: the parameters take them all here.
        for (; i < fill; i++) {
          StringTableEntry paramName = Compiler::U32toSTE(words[ip + 6 + i]);
          if (paramName[0] == '$') {
            enterGlobalNumber(paramName, directNums[i + 1]);
            continue;
          }
          Dictionary::Entry* const local = runSlots + i;
          frame->enterSlot(local);
          local->setIntegerPending(directNums[i + 1]);
          gEvalState.selectedVariable = local;
        }
      } else if (argsNoted) {
        // Locals: the stores into the entries are not taken to move the string stack's notes.
        const U8* const kinds = STR.callKinds();
        const S32* const values = STR.callValues();
        for (; i < fill; i++) {
          if (!StringStack::kindPending(kinds[i + 1]) ||
              Compiler::U32toSTE(words[ip + 6 + i])[0] == '$')
            break;
          Dictionary::Entry* const local = runSlots + i;
          frame->enterSlot(local);
          local->setIntegerPending(values[i + 1]);
        }
        if (i)
          gEvalState.selectedVariable = runSlots + i - 1;
      }
      for (; i < fill; i++) {
        StringTableEntry paramName = Compiler::U32toSTE(words[ip + 6 + i]);
        if (paramName[0] == '$') {
          enterGlobalParam(i, paramName);
          continue;
        }
        Dictionary::Entry* const local = runSlots + i;
        frame->enterSlot(local);
        setParam(local, i);
      }
      frame->paramCount = 0;
      frame->paramKeep = 0;  // the parameters are slots, not entries for addParam
    } else {
      KALVO_ASSERT(!directNums || !fill, "number arguments for a function without slots");
      U32 first = 0;
      if (argsNoted && frame->paramsKept(fill)) {
        for (; first < fill; first++) {
          Dictionary::Entry* const e = frame->params[first];
          if (!e || e->name != Compiler::U32toSTE(words[ip + 6 + first]) ||
              !STR.callPending(first + 1))
            break;
          frame->reviveParam(e);
          e->setIntegerPending(STR.callValue(first + 1));
          gEvalState.selectedVariable = e;
        }
      }
      for (U32 i = first; i < fill; i++) {
        StringTableEntry paramName = Compiler::U32toSTE(words[ip + 6 + i]);
        Dictionary::Entry* local = nullptr;
        if (paramName[0] == '$') {
          enterGlobalParam(i, paramName);
        } else {
          local = frame->addParam(i, paramName);
          setParam(local, i);
        }
        if (i < Dictionary::kMaxParams)
          frame->params[i] = local;
      }
      frame->paramCount = fill < Dictionary::kMaxParams ? fill : U32(Dictionary::kMaxParams);
      frame->paramKeep = frame->paramCount;
      frame->paramSerial = frame->hashTable->serial;
      ownParams = frame->params;
      ownParamCount = frame->paramCount;
    }
    fnParams = &words[ip + 6];
    fnParamCount = declared;
    ip = ip + 7 + declared;
    curFloatTable = functionFloats;
    curStringTable = functionStrings;
  } else {
    curFloatTable = globalFloats;
    curStringTable = globalStrings;
    if (setFrame < 0) {
      gEvalState.pushFrame(nullptr, nullptr)->unbindSlots();
      pushedFrame = true;
    } else {
      // Share the caller's frame; with no frame to share (an exec or evaluate at start-up) the
      // run gets a scope of its own, so its locals work instead of reading "" for ever.
      const S32 before = gEvalState.getFrameCount();
      if (before)
        gEvalState.pushFrameRef(before - 1 - setFrame);
      if (gEvalState.getFrameCount() == before)
        gEvalState.pushFrame(nullptr, nullptr)->unbindSlots();
      pushedFrame = true;
    }
  }

  // The variable-selection tags (none on the plain paths) and this run's own frame.
  const U32* runTags = runFast ? varTags : nullptr;
  // The fused-form tags, made with the selection tags (and null with them).
  U8* runQuick = runTags ? quickTags : nullptr;
  // The tables a cached selection is checked against: a dictionary keeps its table record for
  // its whole life, and the run's own frame lives until the run ends.
  Dictionary* runFrame = gEvalState.topFrame();
  const Dictionary::HashTableData* runTable = runFrame->hashTable;
  const Dictionary::HashTableData* const globalTable = gEvalState.globals.hashTable;
  // The variable a tagged OP_SELECT_VAR(_CREATE) word at `at` selects, when its cache still
  // holds; null otherwise (the word must then take the slow way). runTags is not null.
  auto cachedSelection = [&](U32 at) __attribute__((always_inline)) -> Dictionary::Entry* {
    if (words[at] >= OP_SELECT_LOCAL) {
      // A local slot: its entry while it is a variable of this call. (Tags exist only with the
      // fast paths, which bind a function's slots; the compiler numbers slots below its count.)
      const U64 k = words[at + 1];
      KALVO_ASSERT(k < runSlotCount, "a local slot outside the function's slot table");
      Dictionary::Entry* const e = runSlots + k;
      return e->gen == runTable->gen ? e : nullptr;
    }
    const U32 tag = runTags[at];
    if (tag & kParamTag) {
      const U32 k = tag & ~U32(kParamTag);
      return k < ownParamCount ? ownParams[k] : nullptr;
    }
    if (!tag)
      return nullptr;
    const VarCacheSlot& slot = varCache[tag - 1];
    // While this run's instructions execute, the top frame is the one it pushed.
    const Dictionary::HashTableData* table = slot.global ? globalTable : runTable;
    if (table->serial == slot.serial && slot.entry->gen == table->gen)
      return slot.entry;
    return nullptr;
  };
  // The generation of the running call's frame: a frame keeps it until it is popped (a call
  // run in this loop and its return set it again with the frame).
  U64 runGen = runTable->gen;
  // Closes an argument that is the "%d" text of the 32-bit integer v: into the open frame of
  // numbers, or as a pending number of the string stack's frame.
#define KALVO_NUMBER_ARG(v)                                             \
  do {                                                                  \
    if (gNumberFrame >= 0)                                              \
      callNums[++gNumberFrame] = (v);                                   \
    else                                                                \
      KALVO_STR_CHECK(STR.pushNumber(v)); /* [MAY RAISE] [MOVES STR] */ \
  } while (0)
  // The variable of local slot k for the numeric slot instructions, found as OP_SELECT_LOCAL
  // (with create, OP_SELECT_LOCAL_CREATE) finds it; null when missing. The usual case (a slot of
  // this call that is a variable) is this test, which leaves the selection as it was: the
  // compiler puts every variable read or write right after its own selection, so no
  // instruction reads the selection a slot instruction would have left.
#define KALVO_LOCAL(k, create)                                                                \
  (__builtin_expect((k) < runSlotCount && runSlots[k].gen == runGen, 1)                      \
       ? runSlots + (k)                                                                      \
       : selectLocalSlow((k), (create), runFrame, runSlots, runSlotCount, fnSlotNames,       \
                         fnSlotCount))
  // An integer statement ending a float result on a local (`%s = (%s + %i) % 7;`):
  // OP_FLOAT_INT_OP_CONST_SAVE right after an instruction pushing that result takes it without
  // the push, the next fetch and the pop (a breakpoint on it shows as OP_BREAKPOINT: the plain
  // way). Only where the push would fit, so a full stack still fails as it does unfused.
#define KALVO_FLOAT_RESULT(value, k, e)                                             \
  do {                                                                              \
    const F64 result_ = (value);                                                    \
    if (words[ip] == OP_FLOAT_INT_OP_CONST_SAVE && kFuseResults &&                  \
        FLT < kValueStackSize - 1) {                                                \
      const S64 v_ = floatToInt(result_);                                           \
      const U64 op_ = words[ip + 2];                                                \
      const S64 c_ = S64(U32(words[ip + 1]));                                       \
      const S64 r_ = op_ == OP_INT_MOD ? intMod(v_, c_) : intOp(op_, v_, c_);       \
      const U64 k_ = words[ip + 3];                                                 \
      ip += 4;                                                                      \
      /* The operand's variable, when it is the one stored into (found as selecting */ \
      /* it with creation would find it). */                                       \
      Dictionary::Entry* const e_ = k_ == (k) && (e) ? (e) : KALVO_LOCAL(k_, true);  \
      if (e_)                                                                       \
        e_->setIntValue(U32(r_));                                                   \
    } else {                                                                        \
      KALVO_PUSH_FLT(result_);                                                      \
    }                                                                               \
  } while (0)
  smCurrentCodeBlock = this;
  if (name) {
    Con::gCurrentFile = name;
    Con::gCurrentRoot = root;
  }

  SimObject* curObject = nullptr;
  StringTableEntry curField = nullptr;
  SimObject* objectCreating = nullptr;
  U32 failJump = 0;
  gCurFieldArray[0] = 0;

  // The variable of a selection taking the fast way.
  Dictionary::Entry* selected = nullptr;
  // Call state shared by OP_CALL_UNRESOLVED, OP_CALL and a literal native call.
  StringTableEntry fnName = nullptr;
  U32 callKind = 0;
  U32 callIp = 0;
  Namespace::Entry* entry = nullptr;
  U32 cargc = 0;
  const char** const cargv = callArgv;
  U32 argTop = 0;  // the first byte past the argument texts

#if defined(KALVO_THREADED)
  static const void* const kDispatch[] = {KALVO_OPCODES(KALVO_LABEL_ADDRESS) && L_default};
  static_assert(sizeof(kDispatch) / sizeof(kDispatch[0]) == OP_INVALID + 1,
                "one label per instruction and one for the rest");
#endif
  U64 instr;
  for (;;) {
  resume:
    instr = words[ip++];
  dispatch:
    switch (instr) {
      KALVO_CASE(OP_DECLARE_FUNCTION): {
        if (!noCalls) {
          StringTableEntry fn = Compiler::U32toSTE(words[ip]);
          StringTableEntry ns = Compiler::U32toSTE(words[ip + 1]);
          StringTableEntry pkg = Compiler::U32toSTE(words[ip + 2]);
          const bool hasBody = words[ip + 3] != 0;
          Namespace::unlinkPackages();
          Namespace::find(ns, pkg)->addFunction(fn, this, hasBody ? ip : 0);
          Namespace::relinkPackages();
        }
        ip = U32(words[ip + 4]);
        KALVO_NEXT;
      }

      KALVO_CASE(OP_NEW_OBJECT): {
        StringTableEntry parent = Compiler::U32toSTE(words[ip]);
        const bool isDatablock = words[ip + 1] != 0;
        failJump = U32(words[ip + 2]);
        const U32 here = ip - 1;
        ip += 3;
        // The argument frame is closed in every case, so the string stack stays balanced.
        U32 cargc;
        const char* cargv[StringStack::kMaxArgs + 1];
        const U32 argTop = STR.currentStart();
        KALVO_STR_POP_CHECK(STR.getArgcArgv(nullptr, &cargc, cargv));  // [MAY RAISE]
        objectCreating = nullptr;
        if (!noCalls && cargc >= 3) {
          {
            // As for natives: nested work runs past the argument texts.
            StringStack::NativeCall native(STR, argTop);
            objectCreating = Sim::newScriptObject(S32(cargc - 1), cargv + 1, parent ? parent : "",
                                                  isDatablock, getFileLine(here));  // [CALLS OUT]
            native.leave();
            STR.setLen(0);
          }
          if (gAborting)
            goto abortRun;
        }
        if (!objectCreating)
          ip = failJump;
        KALVO_NEXT;
      }

      KALVO_CASE(OP_REGISTER_OBJECT): {
        const bool placeAtRoot = words[ip++] != 0;
        // At the root the id replaces the 0 pushed before the object; nested, the top is the
        // parent's id.
        KALVO_NEED_INT(1);
        const U32 parentId = placeAtRoot ? 0 : U32(intStack[UINT]);
        const bool ok = objectCreating &&
                        Sim::registerScriptObject(objectCreating, placeAtRoot, parentId,
                                                  getFileLine(ip - 2));  // [CALLS OUT]
        if (gAborting)
          goto abortRun;
        if (!ok) {
          objectCreating = nullptr;
          ip = failJump;
          KALVO_NEXT;
        }
        const U32 id = objectCreating->getId();
        if (placeAtRoot)
          intStack[UINT] = S64(id);
        else
          KALVO_PUSH_INT(id);  // [MAY RAISE]
        KALVO_NEXT;
      }

      KALVO_CASE(OP_CLOSE_OBJECT):
        if (words[ip++] == 0) {
          KALVO_NEED_INT(1);
          UINT--;
        }
        KALVO_NEXT;

      KALVO_CASE(OP_JUMP_IF_FLOAT_ZERO):
        KALVO_NEED_FLT(1);
        if (floatStack[FLT--] == 0.0)
          ip = U32(words[ip]);
        else
          ip++;
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP_IF_INT_ZERO):
        KALVO_NEED_INT(1);
        if (intStack[UINT--] == 0)
          ip = U32(words[ip]);
        else
          ip++;
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP_IF_FLOAT_NONZERO):
        KALVO_NEED_FLT(1);
        if (floatStack[FLT--] != 0.0)
          KALVO_LOOP_BACK();
        else
          ip++;
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP_IF_INT_NONZERO):
        KALVO_NEED_INT(1);
        if (intStack[UINT--] != 0)
          KALVO_LOOP_BACK();
        else
          ip++;
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP_IF_INT_ZERO_KEEP):
        KALVO_NEED_INT(1);
        if (intStack[UINT] == 0) {
          ip = U32(words[ip]);
        } else {
          UINT--;
          ip++;
        }
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP_IF_INT_NONZERO_KEEP):
        KALVO_NEED_INT(1);
        if (intStack[UINT] != 0) {
          ip = U32(words[ip]);
        } else {
          UINT--;
          ip++;
        }
        KALVO_NEXT;
      KALVO_CASE(OP_JUMP): ip = U32(words[ip]); KALVO_NEXT;

      KALVO_CASE(OP_RETURN): goto done;

      // Comparisons: the left operand is on top. A conditional jump on the result right after
      // (the loop and if tests) is done here, without pushing the result; a breakpoint on the
      // jump shows as OP_BREAKPOINT and takes the plain way.
#define KALVO_FLOAT_COMPARE(opcode, test)                          \
  KALVO_CASE(opcode): {                                            \
    KALVO_NEED_FLT(2);                                             \
    const F64 top = floatStack[FLT];                               \
    const F64 next = floatStack[FLT - 1];                          \
    FLT -= 2;                                                      \
    const bool r = (test);                                         \
    if (gFastPaths &&                                              \
        (words[ip] == OP_JUMP_IF_INT_ZERO || words[ip] == OP_JUMP_IF_INT_NONZERO)) { \
      KALVO_JUMP_ON(r);                                            \
      KALVO_NEXT;                                                  \
    }                                                              \
    KALVO_PUSH_INT(r ? 1 : 0); /* [MAY RAISE] */                   \
    KALVO_NEXT;                                                    \
  }
      KALVO_FLOAT_COMPARE(OP_FLOAT_EQ, top == next)
      KALVO_FLOAT_COMPARE(OP_FLOAT_GT, top > next)
      KALVO_FLOAT_COMPARE(OP_FLOAT_GE, top >= next)
      KALVO_FLOAT_COMPARE(OP_FLOAT_LT, top < next)
      KALVO_FLOAT_COMPARE(OP_FLOAT_LE, top <= next)
      KALVO_FLOAT_COMPARE(OP_FLOAT_NE, top != next)
#undef KALVO_FLOAT_COMPARE

      KALVO_CASE(OP_INT_XOR):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = intStack[UINT] ^ intStack[UINT - 1];
        UINT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_MOD):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = intMod(intStack[UINT], intStack[UINT - 1]);
        UINT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_BITAND):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = intStack[UINT] & intStack[UINT - 1];
        UINT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_BITOR):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = intStack[UINT] | intStack[UINT - 1];
        UINT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_NOT):
        KALVO_NEED_INT(1);
        intStack[UINT] = intStack[UINT] == 0 ? 1 : 0;
        KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_NOT): {
        KALVO_NEED_FLT(1);
        const bool zero = floatStack[FLT--] == 0.0;
        KALVO_PUSH_INT(zero ? 1 : 0);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_INT_COMPLEMENT):
        KALVO_NEED_INT(1);
        intStack[UINT] = ~intStack[UINT];
        KALVO_NEXT;
      KALVO_CASE(OP_INT_SHR): {
        KALVO_NEED_INT(2);
        // Counts of 64 and more fill with the sign.
        const U32 count = U32(intStack[UINT - 1]);
        const S64 v = intStack[UINT];
        intStack[UINT - 1] = count >= 64 ? (v < 0 ? -1 : 0) : v >> count;
        UINT--;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_INT_SHL): {
        KALVO_NEED_INT(2);
        // Counts of 64 and more give 0.
        const U32 count = U32(intStack[UINT - 1]);
        const U64 v = U64(intStack[UINT]);
        intStack[UINT - 1] = count >= 64 ? 0 : S64(v << count);
        UINT--;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_INT_AND):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = (intStack[UINT] && intStack[UINT - 1]) ? 1 : 0;
        UINT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_OR):
        KALVO_NEED_INT(2);
        intStack[UINT - 1] = (intStack[UINT] || intStack[UINT - 1]) ? 1 : 0;
        UINT--;
        KALVO_NEXT;

      KALVO_CASE(OP_FLOAT_ADD):
        KALVO_NEED_FLT(2);
        floatStack[FLT - 1] = floatStack[FLT] + floatStack[FLT - 1];
        FLT--;
        KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_SUB):
        KALVO_NEED_FLT(2);
        floatStack[FLT - 1] = floatStack[FLT] - floatStack[FLT - 1];
        FLT--;
        KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_MUL):
        KALVO_NEED_FLT(2);
        floatStack[FLT - 1] = floatStack[FLT] * floatStack[FLT - 1];
        FLT--;
        KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_DIV):
        KALVO_NEED_FLT(2);
        floatStack[FLT - 1] = floatStack[FLT] / floatStack[FLT - 1];
        FLT--;
        KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_NEG):
        KALVO_NEED_FLT(1);
        floatStack[FLT] = -floatStack[FLT];
        KALVO_NEXT;

      // Untagged words take the slow way once and get a cache slot; tagged ones arrive at
      // default below.
      // The word's cache tag (see codeBlock.h) says where its variable was found.
      KALVO_CASE(OP_SELECT_LOCAL):
      KALVO_CASE(OP_SELECT_LOCAL_CREATE): {
        const U64 k = words[ip];
        if (k >= runSlotCount) {
          // The plain way (or a slot the table does not have): by the slot's name.
          ip++;
          if (k >= fnSlotCount) {
            gEvalState.selectedVariable = nullptr;
            KALVO_NEXT;
          }
          StringTableEntry slotName = Compiler::U32toSTE(fnSlotNames[k]);
          if (instr == OP_SELECT_LOCAL)
            gEvalState.setCurVarName(slotName);
          else
            gEvalState.setCurVarNameCreate(slotName);
          KALVO_NEXT;
        }
        selected = runSlots + k;
        if (selected->gen != runTable->gen) {
          if (instr == OP_SELECT_LOCAL) {
            // Not assigned in this call: reads as a missing variable.
            ip++;
            gEvalState.setCurVarName(Compiler::U32toSTE(fnSlotNames[k]));
            KALVO_NEXT;
          }
          selected = runFrame->createSlotOrTwin(selected);
        } else if (selected->textPending && words[ip + 1] == OP_LOAD_VAR_STRING &&
                   words[ip + 2] == OP_RETURN && numberResult) {
          // `return %n;` of a local holding a number whose text is unwritten: the result is
          // that number, left to the caller as OP_LOAD_VAR_STRING leaves it.
          gEvalState.selectedVariable = selected;
          STR.setPendingNumber(S32(selected->intValue));  // [MOVES STR]
          goto done;
        }
        goto haveSelection;
      }
      KALVO_CASE(OP_SELECT_VAR):
      KALVO_CASE(OP_SELECT_VAR_CREATE): {
        selected = runTags ? cachedSelection(U32(ip - 1)) : nullptr;
        if (!selected) {
          selectVarSlow(instr, ip - 1, fnParams, fnParamCount);
          // Made by the first slow selection. A run started on the plain paths stays on them
          // (its function's slots are not bound).
          runTags = runFast && gFastPaths ? varTags : nullptr;
          runQuick = runTags ? quickTags : nullptr;
          ip++;
          KALVO_NEXT;
        }
      haveSelection:
        gEvalState.selectedVariable = selected;
        // A number read of the variable right after its selection is done here, and so is an
        // arithmetic operation of which the variable is the left operand and the value on the
        // stack the right one (`%a + %b`, `%n += f()`), where the plain push would fit.
        const U8 q = KALVO_QUICK(ip - 1, quickSelect);
        ip++;
        switch (q & kQuickFormMask) {
          case kQuickArith:
            if (FLT - 1 < U32(kValueStackSize - 2)) {  // 1 <= FLT < kValueStackSize - 1
              const U64 op = words[ip + 1];
              ip += 2;
              const F64 r = floatOp(op, selected->getFloatValue(), floatStack[FLT--]);
              KALVO_STORE_OR_PUSH(selected, r, q);
            }
            [[fallthrough]];
          case kQuickLoadFloat:
            ip++;
            KALVO_PUSH_FLT(selected->getFloatValue());  // [MAY RAISE]
            break;
          case kQuickLoadInt:
            ip++;
            KALVO_PUSH_INT(S32(selected->getIntValue()));  // [MAY RAISE]
            break;
          default:
            break;
        }
        KALVO_NEXT;
      }
      KALVO_CASE(OP_SELECT_VAR_BY_STRING): gEvalState.setCurVarName(STR.getSTValue()); KALVO_NEXT;
      KALVO_CASE(OP_SELECT_VAR_BY_STRING_CREATE):
        gEvalState.setCurVarNameCreate(STR.getSTValue());
        KALVO_NEXT;

      // Reads and writes of variables bound to native data go through console types.
      KALVO_CASE(OP_LOAD_VAR_INT): KALVO_PUSH_INT(gEvalState.getIntVariable()); KALVO_NEXT;  // [MAY RAISE]
      KALVO_CASE(OP_LOAD_VAR_FLOAT): KALVO_PUSH_FLT(gEvalState.getFloatVariable()); KALVO_NEXT;  // [MAY RAISE]
      KALVO_CASE(OP_LOAD_VAR_STRING): {  // [MOVES STR]
        const Dictionary::Entry* e = gEvalState.selectedVariable;
        if (gFastPaths && e && e->textPending) {
          // The variable's text is its number's: written here, not in the variable, or, as the
          // result of a call, left to the caller.
          if (words[ip] == OP_RETURN && numberResult) {
            STR.setPendingNumber(S32(e->intValue));  // [MOVES STR]
            goto done;
          }
          STR.setIntValue(e->intValue);
          KALVO_NEXT;
        }
        if (gFastPaths && e && e->type == Dictionary::Entry::ValueTypeString &&
            e->valueLen >= kMirrorMin) {
          // A long text read again where it was last read or saved is still there.
          if (STR.mirrors(e, e->textVersion, e->valueLen)) {
            STR.keepLen(e->valueLen);
          } else {
            // A note still holding for a text below this one (the left side of a
            // concatenation in progress) is kept.
            const bool keepNote = STR.mirrorHoldsBelow();
            STR.setStringValue(e->stringValue, e->valueLen);
            if (!keepNote)
              STR.setMirror(e, e->textVersion);
          }
          KALVO_NEXT;
        }
        STR.setStringValue(gEvalState.getStringVariable());
        KALVO_NEXT;
      }
      // An assignment statement drops the value it kept right after: done here.
      KALVO_CASE(OP_SAVE_VAR_INT):
        KALVO_NEED_INT(1);
        gEvalState.setIntVariable(S32(U32(intStack[UINT])));
        if (words[ip] == OP_INT_TO_NONE && gFastPaths) {
          ip++;
          UINT--;
        }
        KALVO_NEXT;
      KALVO_CASE(OP_SAVE_VAR_FLOAT):
        KALVO_NEED_FLT(1);
        gEvalState.setFloatVariable(floatStack[FLT]);
        if (words[ip] == OP_FLOAT_TO_NONE && gFastPaths) {
          ip++;
          FLT--;
        }
        KALVO_NEXT;
      KALVO_CASE(OP_SAVE_VAR_STRING): {
        Dictionary::Entry* e = gEvalState.selectedVariable;
        S32 number;
        if (gFastPaths && e && e->type == Dictionary::Entry::ValueTypeString &&
            STR.canonicalNumber(&number)) {
          // The text is the number's own: the variable keeps the number and writes the text
          // only if it is read as text.
          e->setIntegerPending(number);
          KALVO_NEXT;
        }
        if (gFastPaths && e && e->type == Dictionary::Entry::ValueTypeString &&
            STR.currentLen() >= kMirrorMin) {
          if (e->valueLen >= kMirrorMin && STR.mirrors(e, e->textVersion, e->valueLen) &&
              STR.currentLen() >= e->valueLen) {
            // The variable's own text with more after it: append only the rest (up to a
            // terminator inside it, as a whole copy would stop there).
            const char* tail = STR.getStringValue() + e->valueLen;
            e->appendText(tail, U32(strnlen(tail, STR.currentLen() - e->valueLen)));
          } else {
            e->setStringValue(STR.getStringValue());
          }
          if (e->valueLen == STR.currentLen())
            STR.setMirror(e, e->textVersion);
          KALVO_NEXT;
        }
        gEvalState.setStringVariable(STR.getStringValue());
        KALVO_NEXT;
      }

      KALVO_CASE(OP_SELECT_OBJECT): curObject = Sim::findObject(STR.getStringValue()); KALVO_NEXT;
      KALVO_CASE(OP_SELECT_NEW_OBJECT): curObject = objectCreating; KALVO_NEXT;
      KALVO_CASE(OP_SELECT_FIELD):
        curField = Compiler::U32toSTE(words[ip++]);
        gCurFieldArray[0] = 0;
        KALVO_NEXT;
      KALVO_CASE(OP_SELECT_FIELD_INDEX):
        // Cut to the 256-byte index text.
        dSprintf(gCurFieldArray, sizeof(gCurFieldArray), "%s", STR.getStringValue());
        KALVO_NEXT;

      KALVO_CASE(OP_LOAD_FIELD_INT): {
        const char* text = curObject && curField
                               ? curObject->getDataField(curField, gCurFieldArray)
                               : nullptr;
        KALVO_PUSH_INT(U32(dAtoi(text ? text : "")));  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOAD_FIELD_FLOAT): {
        const char* text = curObject && curField
                               ? curObject->getDataField(curField, gCurFieldArray)
                               : nullptr;
        KALVO_PUSH_FLT(dAtof(text ? text : ""));  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOAD_FIELD_STRING): {
        const char* text = curObject && curField
                               ? curObject->getDataField(curField, gCurFieldArray)
                               : nullptr;
        STR.setStringValue(text ? text : "");  // [MOVES STR]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_SAVE_FIELD_INT):
        KALVO_NEED_INT(1);
        STR.setIntValue(U32(intStack[UINT]));
        if (curObject && curField)
          curObject->setDataField(curField, gCurFieldArray, STR.getStringValue());
        KALVO_NEXT;
      KALVO_CASE(OP_SAVE_FIELD_FLOAT):
        KALVO_NEED_FLT(1);
        STR.setFloatValue(floatStack[FLT]);
        if (curObject && curField)
          curObject->setDataField(curField, gCurFieldArray, STR.getStringValue());
        KALVO_NEXT;
      KALVO_CASE(OP_SAVE_FIELD_STRING):
        if (curObject && curField)
          curObject->setDataField(curField, gCurFieldArray, STR.getStringValue());
        KALVO_NEXT;

      KALVO_CASE(OP_STRING_TO_INT): KALVO_PUSH_INT(STR.getIntValue()); KALVO_NEXT;      // [MAY RAISE]
      KALVO_CASE(OP_STRING_TO_FLOAT): KALVO_PUSH_FLT(STR.getFloatValue()); KALVO_NEXT;  // [MAY RAISE]
      KALVO_CASE(OP_STRING_TO_NONE): KALVO_NEXT;
      KALVO_CASE(OP_FLOAT_TO_INT): {
        KALVO_NEED_FLT(1);
        const S64 v = floatToInt(floatStack[FLT--]);
        KALVO_PUSH_INT(v);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_FLOAT_TO_STRING): {
        KALVO_NEED_FLT(1);
        const F64 v = floatStack[FLT--];
        // An argument or a result that prints as an integer is passed as its number (see
        // stringStack.h).
        // (-0 keeps its text "-0"; the range test comes first, so the conversion is defined.)
        const U64 next = words[ip];
        S32 n;
        if ((next == OP_STR_PUSH_ARG || (next == OP_RETURN && numberResult)) && gFastPaths) {
          if (Interp::wholeText(v, &n)) {
            ip++;
            if (next == OP_RETURN) {
              STR.setPendingNumber(n);  // [MOVES STR]
              goto done;
            }
            KALVO_NUMBER_ARG(n);
            KALVO_NEXT;
          }
        }
        // A number frame's argument that needs its text: the frame goes on the string stack.
        if (gNumberFrame >= 0)
          openNumberFrame(callNums);
        STR.setFloatValue(v);
        KALVO_NEXT;
      }
      KALVO_CASE(OP_FLOAT_TO_NONE):
        KALVO_NEED_FLT(1);
        FLT--;
        KALVO_NEXT;
      KALVO_CASE(OP_INT_TO_FLOAT): {
        KALVO_NEED_INT(1);
        const F64 v = F64(intStack[UINT--]);
        KALVO_PUSH_FLT(v);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_INT_TO_STRING):
        KALVO_NEED_INT(1);
        if (words[ip] == OP_STR_PUSH_ARG && gFastPaths) {
          ip++;
          KALVO_NUMBER_ARG(S32(U32(intStack[UINT--])));
          KALVO_NEXT;
        }
        if (words[ip] == OP_RETURN && numberResult) {
          STR.setPendingNumber(S32(U32(intStack[UINT--])));  // [MOVES STR]
          goto done;
        }
        STR.setIntValue(U32(intStack[UINT--]));
        KALVO_NEXT;
      KALVO_CASE(OP_INT_TO_NONE):
        KALVO_NEED_INT(1);
        UINT--;
        KALVO_NEXT;

      KALVO_CASE(OP_PUSH_INT_CONST): {
        const S64 c = S64(U32(words[ip++]));
        // As for float constants: `%i % 100`, `%f & 4` in one step.
        if (runQuick && UINT < kValueStackSize - 2 &&
            KALVO_QUICK(ip - 2, quickIntConst) == kQuickArith) {
          const U64 op = words[ip + 3];
          Dictionary::Entry* const e = cachedSelection(U32(ip));
          if (e) {
            gEvalState.selectedVariable = e;
            const S64 a = S32(e->getIntValue());  // the left operand
            ip += 4;
            intStack[++UINT] = op == OP_INT_MOD      ? intMod(a, c)
                               : op == OP_INT_BITAND ? a & c
                               : op == OP_INT_BITOR  ? a | c
                                                     : a ^ c;
            KALVO_NEXT;
          }
        }
        KALVO_PUSH_INT(c);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_PUSH_FLOAT_CONST): {
        const F64 c = curFloatTable[words[ip++]];
        // A constant right operand of an arithmetic operation or a comparison on a variable
        // (`%i + 1`, `%n < 2`: the constant, the variable's selection and number read, and the
        // operation, with a comparison's conditional jump) is done here in one step when the
        // selection's cache holds. The plain sequence would push two values, so the fused one
        // runs only where both pushes fit, and a breakpoint on any of its words (shown as
        // OP_BREAKPOINT) takes the plain way.
        const U8 q = runQuick && FLT < kValueStackSize - 2 ? KALVO_QUICK(ip - 2, quickFloatConst)
                                                           : U8(kQuickNone);
        if (q != kQuickNone) {
          const U64 op = words[ip + 3];
          Dictionary::Entry* const e = cachedSelection(U32(ip));
          if (e) {
            gEvalState.selectedVariable = e;
            const F64 x = e->getFloatValue();  // the left operand
            ip += 4;
            if ((q & kQuickFormMask) == kQuickArith) {
              const F64 r = floatOp(op, x, c);
              KALVO_STORE_OR_PUSH(e, r, q);
            }
            bool r;
            switch (op) {
              case OP_FLOAT_EQ: r = x == c; break;
              case OP_FLOAT_GT: r = x > c; break;
              case OP_FLOAT_GE: r = x >= c; break;
              case OP_FLOAT_LT: r = x < c; break;
              case OP_FLOAT_LE: r = x <= c; break;
              default: r = x != c; break;
            }
            KALVO_JUMP_ON(r);
            KALVO_NEXT;
          }
        }
        KALVO_PUSH_FLT(c);  // [MAY RAISE]
        KALVO_NEXT;
      }

      KALVO_CASE(OP_PUSH_TAGGED_STRING): {
        char* slot = curStringTable + words[ip];
        if (U8(slot[0]) != 1) {
          // The slot holds the text plus its terminator, at least 7 bytes (marker, five
          // digits, terminator). An id whose text does not fit is refused, not cut.
          U32 room = U32(dStrlen(slot)) + 1;
          if (room < 7)
            room = 7;
          const U32 id = GameAddTaggedString(slot);  // [CALLS OUT]
          if (id == 0) {
            // No tagged-string table (a program without the networking layer): the tag of no
            // string, and the literal stays untagged for a table installed later.
            STR.setStringValue("\x01" "0");
            ip++;
            KALVO_NEXT;
          }
          char digits[16];
          const S32 n = dSprintf(digits, sizeof(digits), "%u", id);
          if (U32(n) + 2 > room) {
            Con::errorf(ConsoleLogEntry::Script,
                        "%s: tagged string id %u does not fit its literal; refused.",
                        getFileLine(ip - 1), id);
            STR.setStringValue("");
            ip++;
            KALVO_NEXT;
          }
          slot[0] = 1;
          dMemcpy(slot + 1, digits, U32(n) + 1);
        }
        // A breakpoint planted here keeps its saved instruction; the marker makes it harmless.
        if (words[ip - 1] == OP_PUSH_TAGGED_STRING)
          words[ip - 1] = OP_PUSH_STRING_CONST;
        STR.setStringValue(slot);
        ip++;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_PUSH_STRING_CONST): {  // [MOVES STR]
        const U32 at = ip - 1;
        if (runQuick && runQuick[at] == kQuickIntArg) {
          ip += 2;
          KALVO_NUMBER_ARG(S32(runTags[at]));
          KALVO_NEXT;
        }
        const char* text = curStringTable + words[ip++];
        // A plain integer literal (an argument, mostly) is noted as its number; an argument
        // whose text is the number's own "%d" text (no leading zero, not "-0") is passed as the
        // number (see stringStack.h).
        S32 v;
        if (STR.notesOn() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-') &&
            dParsePlainInt(text, &v) && !(v == 0 && text[0] == '-')) {
          const char* digits = text[0] == '-' ? text + 1 : text;
          if (words[ip] == OP_STR_PUSH_ARG && (digits[0] != '0' || digits[1] == 0)) {
            ip++;
            if (runQuick) {
              // The literal and the word after it stay as they are: parsed once.
              varTags[at] = U32(v);
              runQuick[at] = kQuickIntArg;
            }
            KALVO_NUMBER_ARG(v);
            KALVO_NEXT;
          }
          STR.setStringValue(text);
          STR.noteNumber(v);
          KALVO_NEXT;
        }
        // Any other literal argument is handed to the callee in place: the block's string
        // table outlives the call, and nothing writes a plain literal.
        if (words[ip] == OP_STR_PUSH_ARG && gFastPaths) {
          ip++;
          KALVO_STR_CHECK(STR.pushConstArg(text));  // [MAY RAISE] [MOVES STR]
          KALVO_NEXT;
        }
        STR.setStringValue(text);
        KALVO_NEXT;
      }
      KALVO_CASE(OP_PUSH_STRING_ARG): {  // [MAY RAISE] [MOVES STR]
        // A literal argument (never a number's text): handed over in place, as above.
        const char* text = curStringTable + words[ip++];
        if (gFastPaths) {
          KALVO_STR_CHECK(STR.pushConstArg(text));
          KALVO_NEXT;
        }
        STR.setStringValue(text);
        KALVO_STR_CHECK(STR.push());
        KALVO_NEXT;
      }
      KALVO_CASE(OP_PUSH_IDENT): {
        const char* ident = Compiler::U32toSTE(words[ip++]);
        // An interned name lives for the whole run: an argument takes it in place, as above.
        if (words[ip] == OP_STR_PUSH_ARG && gFastPaths) {
          ip++;
          KALVO_STR_CHECK(STR.pushConstArg(ident ? ident : ""));  // [MAY RAISE] [MOVES STR]
          KALVO_NEXT;
        }
        STR.setStringValue(ident ? ident : "");  // [MOVES STR]
        KALVO_NEXT;
      }

      KALVO_CASE(OP_CALL_UNRESOLVED): {
        callIp = ip - 1;
        fnName = Compiler::U32toSTE(words[ip]);
        StringTableEntry nsName = Compiler::U32toSTE(words[ip + 1]);
        callKind = U32(words[ip + 2]);
        Namespace* ns = nsName ? Namespace::find(nsName) : Namespace::global();
        entry = ns->lookup(fnName);
        if (!entry) {
          Con::warnf(ConsoleLogEntry::General, "%s: Unable to find function %s%s%s",
                     getFileLine(callIp), nsName ? nsName : "", nsName ? "::" : "", fnName);
          U32 cargc;
          const char* cargv[StringStack::kMaxArgs + 1];
          if (gNumberFrame >= 0)
            openNumberFrame(callNums);
          KALVO_STR_POP_CHECK(STR.getArgcArgv(fnName, &cargc, cargv));  // [MAY RAISE]
          ip += 3;
          KALVO_NEXT;
        }
        // Resolved once: the entry replaces the namespace operand. Under a breakpoint the
        // saved instruction stays unresolved, so the operand is left alone too.
        if (words[callIp] == OP_CALL_UNRESOLVED) {
          words[ip + 1] = CodeWord(uintptr_t(entry));
          words[callIp] = OP_CALL;
        }
        ip += 3;
        goto doCall;
      }

      KALVO_CASE(OP_CALL): {
        callIp = ip - 1;
        fnName = Compiler::U32toSTE(words[ip]);
        callKind = U32(words[ip + 2]);
        entry = nullptr;
        if (callKind == FuncCallExprNode::FunctionCall) {
          entry = reinterpret_cast<Namespace::Entry*>(uintptr_t(words[ip + 1]));
          KALVO_ASSERT(entry, "a resolved call without its entry");
          // A package activated or deactivated since resolution moves entries between a base
          // namespace and its package layers; an entry that now sits in a layer is stale.
          if (entry->nameSpace && entry->nameSpace->package) {
            Namespace* base = Namespace::find(entry->nameSpace->name);
            entry = base->lookup(fnName);
            if (entry && words[callIp] == OP_CALL)
              words[ip + 1] = CodeWord(uintptr_t(entry));
            if (!entry) {
              Con::warnf(ConsoleLogEntry::General, "%s: Unable to find function %s%s%s",
                         getFileLine(callIp), base->name ? base->name : "",
                         base->name ? "::" : "", fnName);
              U32 cargc;
              const char* cargv[StringStack::kMaxArgs + 1];
              if (gNumberFrame >= 0)
                openNumberFrame(callNums);
              KALVO_STR_POP_CHECK(STR.getArgcArgv(fnName, &cargc, cargv));  // [MAY RAISE]
              ip += 3;
              KALVO_NEXT;
            }
          }
        }
        ip += 3;
        goto doCall;
      }

      KALVO_CASE(OP_STR_ADVANCE): KALVO_STR_CHECK(STR.advance()); KALVO_NEXT;                // [MAY RAISE]
      KALVO_CASE(OP_STR_ADVANCE_CHAR): KALVO_STR_CHECK(STR.advanceChar(char(words[ip++]))); KALVO_NEXT;  // [MAY RAISE] [MOVES STR]
      KALVO_CASE(OP_STR_ADVANCE_COMMA): KALVO_STR_CHECK(STR.advanceChar('_')); KALVO_NEXT;   // [MAY RAISE] [MOVES STR]
      KALVO_CASE(OP_STR_ADVANCE_NUL): KALVO_STR_CHECK(STR.advanceChar(0)); KALVO_NEXT;       // [MAY RAISE] [MOVES STR]
      KALVO_CASE(OP_STR_REWIND): KALVO_STR_POP_CHECK(STR.rewind()); KALVO_NEXT;  // [MAY RAISE]
      KALVO_CASE(OP_STR_TERMINATE_REWIND):  // [MAY RAISE]
        KALVO_STR_POP_CHECK(STR.rewindTerminate());
        KALVO_NEXT;
      KALVO_CASE(OP_STR_COMPARE): {
        bool equal;
        KALVO_STR_POP_CHECK(STR.compare(&equal));
        KALVO_PUSH_INT(equal ? 1 : 0);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_STR_PUSH_ARG): KALVO_STR_CHECK(STR.push()); KALVO_NEXT;         // [MAY RAISE] [MOVES STR]
      KALVO_CASE(OP_STR_PUSH_FRAME): {  // [MAY RAISE] [MOVES STR] [CALLS OUT]
        // A native called with literal arguments only (`strlen("abc")`) takes them in place:
        // no frame is opened, argv points at the literals, and the call runs as OP_CALL would
        // run it. Anything else about the call (a script function, a package, a count the
        // native refuses, a breakpoint on its words) takes the plain way. A frame of number
        // arguments (below) opens no frame either.
        U8 frameForm = 0;
        if (runQuick && !noCalls) {
          frameForm = runQuick[ip - 1];
          if (!frameForm)
            frameForm = runQuick[ip - 1] = quickFrame(words, ip + 1, codeSize, curStringTable);
        }
        if (frameForm == kQuickLiteralCall) {
          U32 at = ip;
          cargc = 1;
          while (words[at] == OP_PUSH_STRING_ARG) {
            cargv[cargc++] = curStringTable + words[at + 1];
            at += 2;
          }
          entry = reinterpret_cast<Namespace::Entry*>(uintptr_t(words[at + 2]));
          if (words[at] == OP_CALL && entry->type > Namespace::Entry::EntryScript &&
              !(entry->nameSpace && entry->nameSpace->package) &&
              !(entry->minArgs && S32(cargc) < entry->minArgs) &&
              !(entry->maxArgs && S32(cargc) > entry->maxArgs)) {
            callIp = at;
            fnName = Compiler::U32toSTE(words[at + 1]);
            cargv[0] = fnName;
            ip = at + 4;
            runFrame->code = this;
            runFrame->ip = callIp;
            // The result's place: the current string, emptied as closing a frame empties it,
            // with the frame's return space above it.
            STR.setLen(0);
            argTop = STR.currentStart() + StringStack::kReturnSpace;
            STR.validateBufferSize(argTop + 1);
            KALVO_CALL_NATIVE();
            if (gAborting)
              goto abortRun;
            KALVO_NEXT;
          }
        }
        // (A call without arguments of a script function, classified as a literal call, is
        // such a frame too.)
        if ((frameForm == kQuickNumberCall ||
             (frameForm == kQuickLiteralCall && words[ip] == OP_CALL)) &&
            !gEvalState.tracing && STR.notesOn() &&
            STR.frameCount() < StringStack::kMaxFrames &&
            STR.markCount() + 1 + StringStack::kMaxArgs <= StringStack::kMaxMarks) {
          // Number arguments only, for a function call: the values are kept here and a script
          // function's parameters take them with no frame on the string stack. Anything else
          // (a native, an argument needing its text) puts the frame there after all (as the
          // plain way would have made it; hence the room checked here).
          gNumberFrame = 0;
          KALVO_NEXT;
        }
        KALVO_STR_CHECK(STR.pushFrame());
        KALVO_NEXT;
      }

      KALVO_CASE(OP_BREAKPOINT): {
        if (Dictionary* frame = gEvalState.topFrame()) {
          frame->code = this;
          frame->ip = ip - 1;
        }
        U32 line, covered;
        findBreakLine(ip - 1, line, covered);
        if (line && gScriptDebugHooks) {
          gScriptDebugHooks->lineReached(this, ip - 1, line);  // [CALLS OUT]
          if (gAborting)
            goto abortRun;
        }
        KALVO_ASSERT(covered != OP_BREAKPOINT, "a breakpoint covering a breakpoint");
        instr = covered;
        goto dispatch;
      }

      KALVO_CASE(OP_FUNCTION_LOCALS): goto done;  // a slot table is never run

      // Numbers in local slots: each case is the plain sequence it stands for (see opcodes.h);
      // a missing variable reads 0, as a read of no selection does.
      KALVO_CASE(OP_LOAD_LOCAL_FLOAT): {
        const U64 k = words[ip++];
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        KALVO_PUSH_FLT(floatOf(e));  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOAD_LOCAL_INT): {
        const U64 k = words[ip++];
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        KALVO_PUSH_INT(e ? S32(e->getIntValue()) : 0);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_SAVE_LOCAL_FLOAT): {
        KALVO_NEED_FLT(1);
        const U64 k = words[ip++];
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        if (e)
          e->setFloatValue(F32(floatStack[FLT]));
        FLT--;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_SAVE_LOCAL_INT): {
        KALVO_NEED_INT(1);
        const U64 k = words[ip++];
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        if (e)
          e->setIntValue(U32(intStack[UINT]));
        UINT--;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_FLOAT_OP): {
        KALVO_NEED_FLT(1);
        const U64 k = words[ip];
        const U64 op = words[ip + 1];
        ip += 2;
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        floatStack[FLT] = floatOp(op, floatOf(e), floatStack[FLT]);
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_FLOAT_OP_CONST): {
        const U64 k = words[ip];
        const F64 c = curFloatTable[words[ip + 1]];
        const U64 op = words[ip + 2];
        ip += 3;
        Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        KALVO_FLOAT_RESULT(floatOp(op, floatOf(e), c), k, e);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_FLOAT_OP_LOCAL_CONST): {
        const Dictionary::Entry* const e2 = KALVO_LOCAL(words[ip + 2], false);
        const F64 r = floatOp(words[ip + 4], floatOf(e2), curFloatTable[words[ip + 3]]);
        const U64 k = words[ip];
        Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        const U64 op = words[ip + 1];
        ip += 5;
        KALVO_FLOAT_RESULT(floatOp(op, floatOf(e), r), k, e);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_INT_OP_CONST): {
        const U64 k = words[ip];
        const S64 c = S64(U32(words[ip + 1]));
        const U64 op = words[ip + 2];
        ip += 3;
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        KALVO_PUSH_INT(intOp(op, e ? S32(e->getIntValue()) : 0, c));  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_UPDATE_CONST): {
        const U64 k = words[ip];
        const F64 c = curFloatTable[words[ip + 1]];
        const U64 op = words[ip + 2];
        ip += 3;
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        if (e)
          e->setFloatValue(F32(floatOp(op, F64(e->getFloatValue()), c)));
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_UPDATE): {
        KALVO_NEED_FLT(1);
        const U64 k = words[ip];
        const U64 op = words[ip + 1];
        ip += 2;
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        if (e)
          e->setFloatValue(F32(floatOp(op, F64(e->getFloatValue()), floatStack[FLT])));
        FLT--;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_INT_OP_CONST): {
        KALVO_NEED_INT(1);
        intStack[UINT] = intOp(words[ip + 1], intStack[UINT], S64(U32(words[ip])));
        ip += 2;
        KALVO_NEXT;
      }
      KALVO_CASE(OP_FLOAT_INT_OP_CONST): {
        KALVO_NEED_FLT(1);
        const S64 v = floatToInt(floatStack[FLT--]);
        const S64 r = intOp(words[ip + 1], v, S64(U32(words[ip])));
        ip += 2;
        KALVO_PUSH_INT(r);  // [MAY RAISE]
        KALVO_NEXT;
      }
      KALVO_CASE(OP_FLOAT_INT_OP_CONST_SAVE): {
        KALVO_NEED_FLT(1);
        const S64 v = floatToInt(floatStack[FLT--]);
        const U64 op = words[ip + 1];
        const S64 c = S64(U32(words[ip]));
        const S64 r = op == OP_INT_MOD ? intMod(v, c) : intOp(op, v, c);
        const U64 k = words[ip + 2];
        ip += 3;
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        if (e)
          e->setIntValue(U32(r));
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_STEP_JUMP_IF): {
        // The step's selection makes the variable, so the test's finds the same one.
        const U64 k = words[ip];
        Dictionary::Entry* const e = KALVO_LOCAL(k, true);
        F64 x = 0.0;
        if (__builtin_expect(e && e->type == Dictionary::Entry::ValueTypeFloat, 1)) {
          // A number variable (its numbers are its value): the stored float is what a read
          // of it gives back.
          const F32 v =
              F32(floatOp(words[ip + 2], F64(e->floatValue), curFloatTable[words[ip + 1]]));
          e->floatValue = v;
          e->intValue = Dictionary::Entry::floatToU32(v);
          x = F64(v);
        } else if (e) {
          e->setFloatValue(F32(floatOp(words[ip + 2], F64(e->getFloatValue()),
                                       curFloatTable[words[ip + 1]])));
          x = F64(e->getFloatValue());
        }
        if (floatCompare(words[ip + 4], x, curFloatTable[words[ip + 3]])) {
          ip += 5;
          KALVO_LOOP_BACK();
        } else {
          ip += 6;
        }
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_JUMP_UNLESS): {
        const U64 k = words[ip];
        const F64 c = curFloatTable[words[ip + 1]];
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        if (floatCompare(words[ip + 2], floatOf(e), c))
          ip += 4;
        else
          ip = U32(words[ip + 3]);
        KALVO_NEXT;
      }
      KALVO_CASE(OP_LOCAL_JUMP_IF): {
        const U64 k = words[ip];
        const F64 c = curFloatTable[words[ip + 1]];
        const Dictionary::Entry* const e = KALVO_LOCAL(k, false);
        if (floatCompare(words[ip + 2], floatOf(e), c)) {
          ip += 3;
          KALVO_LOOP_BACK();
        } else {
          ip += 4;
        }
        KALVO_NEXT;
      }
#undef KALVO_FLOAT_RESULT
#undef KALVO_LOCAL

      KALVO_DEFAULT: {
        goto done;  // OP_INVALID and above end the run
      }
    }
    continue;

  doCall : {
    // Shared tail of the two call instructions: fnName, callKind, callIp and (for function
    // calls) entry are set; ip is past the operands. The top frame is the run's own.
    runFrame->code = this;
    runFrame->ip = callIp;
    // The first byte past the argument texts: a native runs its nested work from there.
    argTop = STR.currentStart();
    // Only a script function's parameters take number arguments without their texts.
    const bool keepNumbers = gFastPaths && callKind == FuncCallExprNode::FunctionCall && entry &&
                             entry->type == Namespace::Entry::EntryScript && !noCalls;
    // A frame of numbers for a script function: no texts at all. argv[1..] are left unset:
    // the callee takes its parameters from the numbers, and the trace, the one other reader of
    // a script function's argv, is off.
    const bool numbersOnly = gNumberFrame >= 0 && keepNumbers && entry->code &&
                             entry->functionOffset && !gEvalState.tracing;
    if (numbersOnly) {
      cargc = U32(gNumberFrame) + 1;
      cargv[0] = fnName;
      gNumberFrame = -1;
      STR.setLen(0);  // the current string as closing the frame leaves it
    } else {
      if (gNumberFrame >= 0) {
        openNumberFrame(callNums);
        argTop = STR.currentStart();
      }
      KALVO_STR_POP_CHECK(STR.getArgcArgv(fnName, &cargc, cargv, keepNumbers));  // [MAY RAISE]
    }

    SimObject* const saveSelf = gEvalState.selfObject;
    bool restoreSelf = false;
    SimObject* target = nullptr;
    if (callKind == FuncCallExprNode::MethodCall) {
      target = cargc > 1 ? Sim::findObject(cargv[1]) : nullptr;
      if (!target) {
        gEvalState.selfObject = nullptr;
        Con::warnf(ConsoleLogEntry::General,
                   "%s: Unable to find object: '%s' attempting to call function '%s'",
                   getFileLine(callIp), cargc > 1 ? cargv[1] : "", fnName);
        STR.setLen(0);
        continue;
      }
      gEvalState.selfObject = target;
      restoreSelf = true;
      Namespace* objNs = target->getNamespace();
      entry = objNs ? objNs->lookup(fnName) : nullptr;
    } else if (callKind == FuncCallExprNode::ParentCall) {
      entry = thisNamespace && thisNamespace->parent ? thisNamespace->parent->lookup(fnName)
                                                     : nullptr;
    }

    if (!entry || noCalls) {
      if (!noCalls) {
        Con::warnf(ConsoleLogEntry::General, "%s: Unknown command %s.", getFileLine(callIp),
                   fnName);
        if (target) {
          const char* objName = target->getName();
          Con::warnf(ConsoleLogEntry::General, "  Object %s(%d) %s", objName ? objName : "",
                     S32(target->getId()), namespaceList(target->getNamespace()));
        }
      }
      STR.setLen(0);
      if (restoreSelf)
        gEvalState.selfObject = saveSelf;
      continue;
    }

    if (entry->type == Namespace::Entry::EntryScript) {
      // A number-only function runs in the number tier (see tierCall); a give-up runs the
      // call here from its start.
      if (keepNumbers && tierCall(entry, numbersOnly, cargc, cargv, callNums))
        continue;
      if (__builtin_expect(keepNumbers && fnName == functionName &&
                               &words[entry->functionOffset + 6] == fnParams &&
                               entry->code == this && entry->nameSpace == thisNamespace &&
                               entry->package == packageName,
                           0)) {
        // The running function calls itself. The checks a new run makes first end the
        // caller's run too, as the callee's empty result would.
        if (gRunDepth >= kMaxRunDepth) {
          Interp::raiseRunError("Script calls nested too deeply: the run ends here.");
          goto abortRun;
        }
        if (gRunBudget == 0 || --gRunBudget == 0) {
          gRunBudget = 0;
          Interp::raiseRunError("Script run budget spent: the run ends here.");
          goto abortRun;
        }
        KALVO_ASSERT(gCallTop < kMaxRunDepth, "more call records than runs");
        CallRecord& r = gCallRecords[gCallTop++];
        r.failJump = failJump;
        r.numberResult = numberResult;
        r.objectCreating = objectCreating;
        gRunDepth++;
        STR.clearFunctionOffset();
        ip = entry->functionOffset;
        argc = cargc;
        argv = cargv;
        // cargc >= 1 (the name); the parameter count is the caller's, the same function's.
        fill = cargc - 1 < fnParamCount ? cargc - 1 : fnParamCount;
        // The notes getArgcArgv just made, or the numbers of the frame, are this call's.
        argsNoted = !numbersOnly;
        if (numbersOnly) {
          gNumbersArgs = callNums;
          gNumbersArgv = cargv;
        }
        numberResult = true;  // the caller reads the result from the string stack
        goto enterSelfCall;
      }
      if (entry->code && entry->functionOffset) {
        // The callee's result is its current string, which starts where the frame began.
        if (numbersOnly) {
          gNumbersArgs = callNums;
          gNumbersArgv = cargv;
        } else {
          STR.setCallArgv(cargv);
        }
        gNumberResult = gFastPaths;
        entry->code->exec(entry->functionOffset, fnName, entry->nameSpace, cargc, cargv, false,
                          entry->package, -1);  // [CALLS OUT] [MOVES STR]
      } else {
        STR.setLen(0);
      }
    } else if ((entry->minArgs && S32(cargc) < entry->minArgs) ||
               (entry->maxArgs && S32(cargc) > entry->maxArgs)) {
      const char* nsName = entry->nameSpace && entry->nameSpace->name ? entry->nameSpace->name : "";
      Con::warnf(ConsoleLogEntry::Script, "%s: %s::%s - wrong number of arguments.",
                 getFileLine(callIp), nsName, fnName);
      Con::warnf(ConsoleLogEntry::Script, "%s: usage: %s", getFileLine(callIp),
                 entry->usage ? entry->usage : "");
      STR.setLen(0);
    } else {
      KALVO_CALL_NATIVE();
    }
    if (restoreSelf)
      gEvalState.selfObject = saveSelf;
    if (gAborting)
      goto abortRun;
    continue;
  }
  }

runBudgetSpent:
  Interp::raiseRunError("Script run budget spent: the run ends here.");
  goto abortRun;
valueStackOverflow:
  Interp::raiseRunError("Script value stack overflow: the run ends here.");
  goto abortRun;
valueStackUnderflow:
  Interp::raiseRunError("Script value stack underflow: the run ends here.");
  goto abortRun;
stringStackUnderflow:
  Interp::raiseRunError("Script string stack underflow: the run ends here.");
  goto abortRun;
stringStackOverflow:
  Interp::raiseRunError("Script string stack overflow: the run ends here.");
abortRun:
  // Every run in progress unwinds to where it started; the outermost one returns "".
  gNumberFrame = -1;
  if (STR.nativeDepth() == 0)
    STR.releaseRetired();
  if (gCallTop > callBase) {
    // A level run in this loop: the first level's marks, restored when the unwinding reaches
    // it, are below its own, so only the current string is emptied here (what an unwinding
    // run's trace shows as its result).
    STR.setLen(0);
  } else {
    STR.restore(strMark);
    FLT = fltMark;
    UINT = intMark;
    gEvalState.selfObject = selfMark;
  }

done:
  if (argv && gEvalState.tracing)
    traceLeave(packageName, thisNamespace, functionName, STR.getStringValue());
  if (argv && gScriptDebugHooks)
    gScriptDebugHooks->callLeft();  // [CALLS OUT]
  if (pushedFrame)
    gEvalState.popFrame();
  if (__builtin_expect(gCallTop > callBase, 0)) {
    // The end of a call run in this loop: back to its caller, after the call instruction
    // (the caller's frame is the top one again). Its result is the current string.
    if (!gAborting && qvScriptWatchdogRate > 0)
      runWatchdog();  // [CALLS OUT]
    gRunDepth--;  // the outer run still counts: never 0 here
    const CallRecord& r = gCallRecords[--gCallTop];
    failJump = r.failJump;
    numberResult = r.numberResult;
    objectCreating = r.objectCreating;
    // The caller's frame and its slot entries (read only below runSlotCount). A function
    // whose call can run here has no parameter entries outside its slots (ownParamCount 0
    // in caller and callee alike).
    runFrame = gEvalState.frames.last();  // the caller's frame: never an empty stack here
    runTable = runFrame->hashTable;
    runGen = runTable->gen;
    runSlots = runTable->slots;
    KALVO_ASSERT(ownParamCount == 0, "parameter entries in a function called in the loop");
    ip = runFrame->ip + 4;  // past the call instruction's three operands
    if (gAborting)
      goto abortRun;
    goto resume;
  }
  // Top-level code runs once; functions keep their own tables.
  if (!argv)
    freeTopLevelTables();
  smCurrentCodeBlock = saveCodeBlock;
  if (saveCodeBlock && saveCodeBlock->name) {
    Con::gCurrentFile = saveCodeBlock->name;
    Con::gCurrentRoot = saveCodeBlock->root;
  }
  if (!gAborting && qvScriptWatchdogRate > 0)
    runWatchdog();  // [CALLS OUT]
  if (--gRunDepth == 0)
    gAborting = false;
  if (saveCodeBlock != this)
    decRefCount();
  // The interpreter's own call reads the result from the string stack, perhaps still pending.
  return numberResult ? "" : STR.getStringValue();
}
