// The number tier's scan and dispatch loop (see numberTier.h).
//
// Every case does what the plain loop's case for the same word does to the numbers (the same
// helpers of interpOps_local.h, the same single-precision stores and 32-bit integer forms of a
// variable), without the variable entries, the string stack or the frames. A string-stack word
// is taken only in the shapes a number call makes of it: an argument frame, a number argument
// (a conversion to text, or an integer literal, then the push), a call's result read as a number,
// stored into a local or passed on as an argument, and `return` of a number or of a local.
// Anything else gives up: the caller then runs the call on the plain path.
#include "console/numberTier.h"

#include "console/ast.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/interpOps_local.h"
#include "console/opcodes.h"
#include "console/stringStack.h"
#include <new>

namespace NumberTier {
namespace {

using namespace Interp;

// Where a local stands, as the plain path's variable entry would: kUnset is no variable (reads
// give 0), kEmpty a variable holding "", kPending the "%d" text of its integer, kInt and kFloat
// an integer or float value (its text made from it), kText a text that is the "%g" text of
// Local::text (its numbers read from that text as a variable reads them), kOpaque a text
// argument of the first call (its numbers read from it; the text itself not kept).
enum LocalKind : U8 { kUnset, kEmpty, kPending, kInt, kFloat, kText, kOpaque };

// A local: the two numbers a variable entry holds (intValue, floatValue), what its text is.
struct Local {
  F64 text;
  U32 i;
  F32 f;
  U8 kind;
};

// A call in progress, one a depth: its function (set when the call starts) and, while its callee
// runs, its own state. A return only steps back a frame: the caller's function is still there.
struct Frame {
  CodeBlock* block;
  U32 fnIp;  // the function's declaration position + 1 (its entry's functionOffset)
  U32 localsTop;  // locals in use in gLocals below the callee's (the callee's first slot)
  const CodeWord* words;
  Local* locals;
  const CodeWord* ip;  // the word after the call instruction
};

// Bounds of the tier's arrays. An argument frame open in the tier is one the plain path would
// hold on the string stack, so the tier runs only while the string stack has room for all of
// them (kMinFreeMarks, kMinFreeFrames): the plain path, which the tier's give-up at a bound
// starts, then reports a string stack overflow where it would have reported it anyway.
constexpr U32 kMaxLocals = 1u << 14;
constexpr U32 kMaxArgValues = 256;
constexpr U32 kMaxArgFrames = 64;
constexpr U32 kMinFreeMarks = 2 * (kMaxArgValues + kMaxArgFrames);
constexpr U32 kMinFreeFrames = 2 * kMaxArgFrames;
static_assert(kMinFreeMarks < StringStack::kMaxMarks && kMinFreeFrames < StringStack::kMaxFrames,
              "the tier's bounds fit the string stack's");

Frame gFrames[CodeBlock::kMaxRunDepth];
U64 gCalls = 0;
U64 gGiveUps = 0;
Local gLocals[kMaxLocals];
Result gArgs[kMaxArgValues];
U32 gArgFrames[kMaxArgFrames];

// True for a whole number below 2^31 in magnitude (the range test first, so the conversion is
// defined): added to or subtracted from a 32-bit integer, it gives an exact double.
[[gnu::always_inline]] inline bool wholeConst(F64 v) {
  return v > -2147483648.0 && v < 2147483648.0 && v == F64(S64(v));
}

// The fused-form tag the scan gives an OP_LOCAL_FLOAT_OP_CONST word that adds or subtracts a
// whole constant (wholeConst) and passes the result as an argument. (The plain loop keeps no
// form at that word.)
constexpr U8 kWholeArgTag = 0x40;

// Whether the function whose body starts at fnIp (its declaration + 1) holds only words the
// tier runs, in their shapes, with every slot operand inside its slot table and every jump
// inside its body. Its integer literal arguments are noted on the way (the block's tags exist).
bool scan(CodeBlock* block, U32 fnIp) {
  const CodeWord* const w = block->code;
  const U32 size = block->codeSize;
  if (fnIp + 6 >= size)
    return false;
  const U32 declared = U32(w[fnIp + 5]);
  if (fnIp + 7 + U64(declared) > size)
    return false;
  for (U32 k = 0; k < declared; k++) {
    if (Compiler::U32toSTE(w[fnIp + 6 + k])[0] == '$')
      return false;  // a global parameter
  }
  const U64 localsIp = w[fnIp + 6 + declared];
  if (!localsIp || localsIp + 1 >= size || w[localsIp] != OP_FUNCTION_LOCALS)
    return false;
  const U64 slotCount = w[localsIp + 1];
  const U32 body = fnIp + 7 + declared;
  if (slotCount > kMaxLocals || slotCount < declared || localsIp + 2 + slotCount > size)
    return false;
  // Two slots of one name (a parameter named twice): a read of the unset one finds the other
  // by name on the plain path.
  for (U32 a = 0; a < slotCount; a++) {
    for (U32 b = a + 1; b < slotCount; b++) {
      if (w[localsIp + 2 + a] == w[localsIp + 2 + b])
        return false;
    }
  }
  for (U32 ip = body; ip < localsIp;) {
    const U32 len = Opcodes::length(w, ip, size);
    if (!len || ip + len > localsIp)
      return false;
    const U64 op = w[ip];
    switch (op) {
      case OP_JUMP_IF_FLOAT_ZERO: case OP_JUMP_IF_INT_ZERO: case OP_JUMP_IF_FLOAT_NONZERO:
      case OP_JUMP_IF_INT_NONZERO: case OP_JUMP_IF_INT_ZERO_KEEP:
      case OP_JUMP_IF_INT_NONZERO_KEEP: case OP_JUMP: case OP_RETURN:
      case OP_FLOAT_EQ: case OP_FLOAT_GT: case OP_FLOAT_GE: case OP_FLOAT_LT: case OP_FLOAT_LE:
      case OP_FLOAT_NE: case OP_INT_XOR: case OP_INT_MOD: case OP_INT_BITAND: case OP_INT_BITOR:
      case OP_INT_NOT: case OP_FLOAT_NOT: case OP_INT_COMPLEMENT: case OP_INT_SHR:
      case OP_INT_SHL: case OP_INT_AND: case OP_INT_OR: case OP_FLOAT_ADD: case OP_FLOAT_SUB:
      case OP_FLOAT_MUL: case OP_FLOAT_DIV: case OP_FLOAT_NEG: case OP_LOAD_VAR_INT:
      case OP_LOAD_VAR_FLOAT: case OP_LOAD_VAR_STRING: case OP_SAVE_VAR_INT:
      case OP_SAVE_VAR_FLOAT: case OP_SAVE_VAR_STRING: case OP_STRING_TO_INT:
      case OP_STRING_TO_FLOAT: case OP_STRING_TO_NONE: case OP_FLOAT_TO_INT:
      case OP_FLOAT_TO_STRING: case OP_FLOAT_TO_NONE: case OP_INT_TO_FLOAT:
      case OP_INT_TO_STRING: case OP_INT_TO_NONE: case OP_PUSH_INT_CONST:
      case OP_PUSH_FLOAT_CONST: case OP_STR_PUSH_ARG: case OP_STR_PUSH_FRAME:
      case OP_SELECT_LOCAL: case OP_SELECT_LOCAL_CREATE: case OP_LOAD_LOCAL_FLOAT:
      case OP_LOAD_LOCAL_INT: case OP_SAVE_LOCAL_FLOAT: case OP_SAVE_LOCAL_INT:
      case OP_LOCAL_FLOAT_OP: case OP_LOCAL_FLOAT_OP_LOCAL_CONST:
      case OP_LOCAL_INT_OP_CONST: case OP_LOCAL_UPDATE_CONST: case OP_LOCAL_UPDATE:
      case OP_INT_OP_CONST: case OP_FLOAT_INT_OP_CONST: case OP_FLOAT_INT_OP_CONST_SAVE:
      case OP_LOCAL_STEP_JUMP_IF: case OP_LOCAL_JUMP_UNLESS: case OP_LOCAL_JUMP_IF:
        break;
      case OP_CALL_UNRESOLVED:
      case OP_CALL: {
        // A function call whose result is read as a number, dropped, passed on as an argument
        // or stored into a local (what the loop's return takes; any other use is text work).
        if (w[ip + 3] != FuncCallExprNode::FunctionCall || ip + len + 2 >= localsIp)
          return false;
        const U64 next = w[ip + len];
        if (!(next == OP_STRING_TO_FLOAT || next == OP_STRING_TO_INT ||
              next == OP_STRING_TO_NONE || next == OP_STR_PUSH_ARG ||
              ((next == OP_SELECT_LOCAL || next == OP_SELECT_LOCAL_CREATE) &&
               w[ip + len + 2] == OP_SAVE_VAR_STRING)))
          return false;
        break;
      }
      case OP_LOCAL_FLOAT_OP_CONST:
        // `f(%n - 1)`: a sum or difference with a whole constant below 2^31 in magnitude, passed
        // as an argument, may run through the integer (noted here, so a run tests one tag).
        if ((w[ip + 3] == OP_FLOAT_ADD || w[ip + 3] == OP_FLOAT_SUB) && ip + 5 < localsIp &&
            w[ip + 4] == OP_FLOAT_TO_STRING && w[ip + 5] == OP_STR_PUSH_ARG &&
            wholeConst(block->functionFloats[w[ip + 2]]))
          block->quickTags[ip] = kWholeArgTag;
        break;
      case OP_PUSH_STRING_CONST: {
        // An integer literal argument, noted as its number in the position's tags as the plain
        // loop notes it (the tier's run reads the note).
        S32 v;
        if (ip + 2 >= localsIp || w[ip + 2] != OP_STR_PUSH_ARG ||
            !intArgText(block->functionStrings + w[ip + 1], &v))
          return false;
        block->varTags[ip] = U32(v);
        block->quickTags[ip] = kQuickIntArg;
        break;
      }
      default:
        return false;  // globals, fields, objects, evaluation, texts, breakpoints
    }
    const char* format = Opcodes::info(op)->format;
    for (U32 k = 0; format[k]; k++) {
      if (format[k] == 'l' && w[ip + 1 + k] >= slotCount)
        return false;
      if (format[k] == 'i' && (w[ip + 1 + k] < body || w[ip + 1 + k] >= localsIp))
        return false;
    }
    ip += len;
  }
  return true;
}

// The sizes of a tier function's frame, kept beside its tier decision in the variable tag of its
// declaration word (a position no selection or literal uses), so a call reads one word for them:
// the slot count in the low 16 bits (the scan bounds it by kMaxLocals), the parameter count
// above. Written by every scan that admits the function; the declaration's words never change.
constexpr U32 kSlotBits = 16;
static_assert(kMaxLocals < (1u << kSlotBits), "a slot count fits its field");

// The tier decision of the function at fnIp of block, made on first use.
inline bool tierFunction(CodeBlock* block, U32 fnIp) {
  if (!block->quickTags)
    block->makeTags();
  U8& tag = block->quickTags[fnIp - 1];
  if (!tag) {
    if (scan(block, fnIp)) {
      const CodeWord* const w = block->code;
      const U32 declared = U32(w[fnIp + 5]);
      const U32 slotCount = U32(w[w[fnIp + 6 + declared] + 1]);
      block->varTags[fnIp - 1] = slotCount | (declared << kSlotBits);
      tag = kTierYes;
    } else {
      tag = kTierNo;
    }
  }
  return tag < kTierNo;
}

// r made the value whose text is v's "%g" text (a pending number where that is the "%d" text),
// or a pending number, in place: only the fields its kind uses are written.
[[gnu::always_inline]] inline void setNumberValue(Result& r, F64 v) {
  if (wholeText(v, &r.number)) {
    r.kind = Result::kPending;
  } else {
    r.kind = Result::kFloat;
    r.value = v;
  }
}
[[gnu::always_inline]] inline void setPendingValue(Result& r, S32 n) {
  r.kind = Result::kPending;
  r.number = n;
}
[[gnu::always_inline]] inline void copyValue(Result& r, const Result& v) { r = v; }
// The same as values.
[[gnu::always_inline]] inline Result numberValue(F64 v) {
  Result r;
  setNumberValue(r, v);
  return r;
}
inline Result pendingValue(S32 n) {
  Result r;
  setPendingValue(r, n);
  return r;
}

// An argument's text as a value: a pending number where it is the "%d" text of one, a float
// where it is the "%g" text of one (the text made again is the same), else the text itself.
Result textValue(const char* text) {
  Result r;
  if (intArgText(text, &r.number)) {
    r.kind = Result::kPending;
    return r;
  }
  if (((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.') &&
      dStrlen(text) < 32) {
    const F64 v = F64(dAtof(text));
    char again[32];
    dFormatFloatG(again, sizeof(again), v);
    if (!dStrcmp(again, text)) {
      r = numberValue(v);
      if (r.kind == Result::kFloat)
        return r;
    }
  }
  r.kind = Result::kText;
  r.text = text;
  return r;
}

// The text a result reads back from as a number (not for kPending, whose number is exact).
const char* readBackText(const Result& r, char (&text)[32]) {
  if (r.kind == Result::kEmpty)
    return "";
  if (r.kind == Result::kText)
    return r.text;
  dFormatFloatG(text, sizeof(text), r.value);
  return text;
}
// What the string stack's number reads give for a result left in the current string.
F64 valueFloat(const Result& r) {
  if (r.kind == Result::kPending) {
    // Below 2^24 in magnitude the single-precision step is exact: one conversion.
    if (r.number > -(1 << 24) && r.number < (1 << 24))
      return F64(r.number);
    return F64(F32(r.number));
  }
  char text[32];
  return F64(dAtof(readBackText(r, text)));
}
U32 valueInt(const Result& r) {
  if (r.kind == Result::kPending)
    return U32(r.number);
  char text[32];
  return U32(dAtoi(readBackText(r, text)));
}

// A local taking the value as a variable takes a text: a pending number, "", or the text,
// whose numbers the variable reads as it would (through an entry of its own, so the reading is
// the variable's).
__attribute__((noinline)) void storeText(Local& l, const Result& r) {
  if (r.kind == Result::kEmpty) {
    l.i = 0;
    l.f = 0.0f;
    l.kind = kEmpty;
    return;
  }
  // Made on first use and never destroyed (its buffer is engine memory, which may be gone when
  // statics are destroyed); it stays reachable.
  alignas(Dictionary::Entry) static unsigned char storage[sizeof(Dictionary::Entry)];
  static Dictionary::Entry* const entry = new (storage) Dictionary::Entry();
  Dictionary::Entry& reader = *entry;
  if (r.kind == Result::kText) {
    reader.setStringValue(r.text);
    l.kind = kOpaque;
  } else {
    char text[32];
    dFormatFloatG(text, sizeof(text), r.value);
    reader.setStringValue(text);
    l.text = r.value;
    l.kind = kText;
  }
  l.i = reader.getIntValue();
  l.f = reader.getFloatValue();
}

[[gnu::always_inline]] inline void storeValue(Local& l, const Result& r) {
  if (__builtin_expect(r.kind == Result::kPending, 1)) {
    l.i = U32(r.number);
    l.f = F32(r.number);
    l.kind = kPending;
    return;
  }
  storeText(l, r);
}

// intOp with the usual statement's operation (`% c`) tested first, as the plain loop does.
[[gnu::always_inline]] inline S64 intResult(U64 op, S64 a, S64 b) {
  return op == OP_INT_MOD ? intMod(a, b) : intOp(op, a, b);
}

inline void setFloat(Local& l, F32 v) {
  l.f = v;
  l.i = Dictionary::Entry::floatToU32(v);
  l.kind = kFloat;
}
inline void setInt(Local& l, U32 v) {
  l.f = F32(v);  // read as unsigned, as the variable does
  l.i = v;
  l.kind = kInt;
}
inline void create(Local& l) {
  if (l.kind == kUnset)
    l.kind = kEmpty;  // made: "" with numbers 0
}

// Enters the function at fnIp of block with the n arguments at a: its slots (taken from
// gLocals at *localsTop) unset, its parameters taking the arguments as variables take texts;
// *ip its first instruction. Null when gLocals is full. (Inline, so the loop's state stays in
// registers.)
[[gnu::always_inline]] inline Local* enterFrame(const CodeBlock* block, U32 fnIp, const Result* a,
                                                U32 n, U32* localsTop, U32* ip) {
  const U32 sizes = block->varTags[fnIp - 1];  // see tierFunction
  const U32 declared = sizes >> kSlotBits;
  const U32 slotCount = sizes & ((1u << kSlotBits) - 1);
  if (*localsTop + slotCount > kMaxLocals)
    return nullptr;
  Local* const locals = gLocals + *localsTop;
  *localsTop += slotCount;
  // The scan checked declared <= slotCount (parameter k is slot k).
  const U32 fill = n < declared ? n : declared;
  for (U32 k = 0; k < fill; k++)
    storeValue(locals[k], a[k]);
  for (U32 k = fill; k < slotCount; k++) {
    locals[k].i = 0;
    locals[k].f = 0.0f;
    locals[k].kind = kUnset;
  }
  *ip = fnIp + 7 + declared;
  return locals;
}

// The local's text as a result.
[[gnu::always_inline]] inline Result localText(const Local* l) {
  Result r;
  if (!l || l->kind == kEmpty) {
    r.kind = Result::kEmpty;
    return r;
  }
  if (l->kind == kPending || l->kind == kInt)
    return pendingValue(S32(l->i));
  return numberValue(l->kind == kFloat ? F64(l->f) : l->text);
}

// What a run of the tier came to.
enum Outcome { kRan, kGaveUp, kGaveUpOnce };

// What a run of the tier is handed besides its function and arguments, and what it hands back:
// kept in memory, not in the loop's parameters, so the loop's registers go to its hot state
// (position, stack tops, locals) rather than to values read once at its start or end.
struct RunIo {
  U64 budget;       // the run budget's steps left at the first call
  const Frame* lastFrame;  // the frame of the deepest call the tier may run: gFrames + the
                           // nesting limit less the runs below it, less 1
  Result result;    // the first call's result (kRan)
  U64 steps;        // the steps the run spent (kRan)
};
RunIo gIo;

// The running call's state that only calls and returns use: in memory for the same reason.
struct RunCold {
  Frame* run;        // the running call's frame in gFrames (gFrames: the first call)
  U32 localsTop;     // locals in use in gLocals
};
RunCold gCold;

Outcome runLoaded(Namespace::Entry* entry, U32 argCount);

// The first call's function after a give-up for a value or a bound (a text read as text, the
// nesting limit): one more try used. A call that keeps giving up so is left to the plain path
// after kTierTries, so it does not pay for the tier and the plain run each time.
void noteGiveUp(Namespace::Entry* entry) {
  U8& tag = entry->code->quickTags[entry->functionOffset - 1];
  if (tag >= kTierYes && tag < kTierNo && ++tag == kTierYes + kTierTries)
    tag = kTierNo;
}

// Runs the tier on entry with its arguments in gArgs; true when the call ran there.
bool runFirst(Namespace::Entry* entry, U32 n, U32 runDepth, U64 budget, Result* out,
              U64* steps) {
  gIo.budget = budget;
  gIo.lastFrame = gFrames + (CodeBlock::kMaxRunDepth - 1 - runDepth);  // runDepth < it: checked
  const Outcome o = runLoaded(entry, n);
  if (o == kGaveUp)
    noteGiveUp(entry);
  if (o != kRan)
    return false;
  *out = gIo.result;
  *steps = gIo.steps;
  return true;
}

}  // namespace

U64 callCount() { return gCalls; }
U64 giveUpCount() { return gGiveUps; }

bool run(Namespace::Entry* entry, U32 argCount, const S32* args, U32 runDepth, U64 budget,
         Result* out, U64* steps) {
  if (runDepth >= CodeBlock::kMaxRunDepth || !tierFunction(entry->code, entry->functionOffset))
    return false;
  const U32 n = argCount < kMaxArgValues ? argCount : kMaxArgValues;
  for (U32 k = 0; k < n; k++)
    gArgs[k] = pendingValue(args[k]);
  return runFirst(entry, n, runDepth, budget, out, steps);
}

bool runArgs(Namespace::Entry* entry, U32 argc, const char* const* argv, U32 runDepth,
             U64 budget, Result* out, U64* steps) {
  if (runDepth >= CodeBlock::kMaxRunDepth || !tierFunction(entry->code, entry->functionOffset))
    return false;
  const U32 n = argc > 0 ? (argc - 1 < kMaxArgValues ? argc - 1 : kMaxArgValues) : 0;
  for (U32 k = 0; k < n; k++) {
    gArgs[k] = STR.callPending(k + 1) ? pendingValue(STR.callValue(k + 1)) : textValue(argv[k + 1]);
  }
  return runFirst(entry, n, runDepth, budget, out, steps);
}

namespace {

// The tier's run of entry with its n arguments in gArgs.
Outcome runLoaded(Namespace::Entry* entry, U32 argCount) {
  if (STR.markCount() + kMinFreeMarks > StringStack::kMaxMarks ||
      STR.frameCount() + kMinFreeFrames > StringStack::kMaxFrames)
    return kGaveUp;
  F64* const fs = floatStack;
  S64* const is = intStack;
  const U32 fltBase = FLT;
  const U32 intBase = UINT;
  U32 ft = FLT;
  U32 it = UINT;
  RunCold& c = gCold;  // the running call's state that calls and returns use (in memory)
  c.run = gFrames;
  c.localsTop = 0;
  U32 argTop = 0;      // argument values in gArgs
  U32 argFrames = 0;   // open argument frames in gArgFrames
  // Steps of the budget left, counted down as the plain path counts gRunBudget down: the step
  // that would bring it to 0 is where the plain run stops, so the tier gives up before it (the
  // plain rerun then stops at that very step).
  U64 left = gIo.budget;
  if (left <= 1) {
    gGiveUps++;
    return kGaveUpOnce;
  }
  left--;  // the first call's run
  bool refuse = false; // whether a give-up refuses the running function for good
  // The callee the last call found to run here. Nothing a run does changes an entry, and a
  // function's tier decision changes only where the run ends (a refusal), so a callee checked
  // once in a run passes again while it lasts.
  const Namespace::Entry* checked = nullptr;

  c.run->block = entry->code;
  c.run->fnIp = entry->functionOffset;
  const CodeWord* words = nullptr;
  const F64* floats = nullptr;
  const U8* quick = nullptr;  // the running block's fused-form tags
  Local* locals = nullptr;
  Local* sel = nullptr;
  const CodeWord* ip = nullptr;  // the next word
  Result result;

  U32 start;
  locals = enterFrame(entry->code, entry->functionOffset, gArgs, argCount, &c.localsTop, &start);
  if (!locals)
    return kGaveUp;
  words = entry->code->code;
  ip = words + start;
  floats = entry->code->functionFloats;
  quick = entry->code->quickTags;

#define TIER_NEED_FLT(n) \
  if (ft < fltBase + (n)) \
    goto giveUp
#define TIER_NEED_INT(n) \
  if (it < intBase + (n)) \
    goto giveUp
#define TIER_PUSH_FLT(v)               \
  do {                                 \
    if (ft >= kValueStackSize - 1)     \
      goto giveUp;                     \
    fs[++ft] = (v);                    \
  } while (0)
#define TIER_PUSH_INT(v)               \
  do {                                 \
    if (it >= kValueStackSize - 1)     \
      goto giveUp;                     \
    is[++it] = S64(v);                 \
  } while (0)
// Threaded dispatch: each case ends with its own fetch and jump. The scan admitted only the
// instructions below, so every word reached here is one; the table still covers every value of
// the word's low 7 bits (those of OP_INVALID and above go to the default, refused), so even a
// word the scan did not see stays inside the table.
// The word is not kept: the few cases that need their own word read it again (ip[-1]), so the
// dispatch holds no register.
#define TIER_NEXT                        \
  do {                                   \
    const U64 instr_ = *ip++;            \
    goto* kDispatch[instr_ & kTableMask]; \
  } while (0)
#define TIER_LABEL_ADDRESS(name, ...) &&L_##name,
#define TIER_DEFAULT4 &&L_default, &&L_default, &&L_default, &&L_default
  constexpr U64 kTableMask = 127;
  static const void* const kDispatch[] = {
      KALVO_OPCODES(TIER_LABEL_ADDRESS) TIER_DEFAULT4, TIER_DEFAULT4, TIER_DEFAULT4,
      TIER_DEFAULT4, TIER_DEFAULT4, TIER_DEFAULT4, TIER_DEFAULT4};
  static_assert(OP_INVALID == 100 && sizeof(kDispatch) / sizeof(kDispatch[0]) == kTableMask + 1,
                "one label per instruction and the default for the rest of the 7-bit values");
#undef TIER_DEFAULT4
#undef TIER_LABEL_ADDRESS
// The next argument of the open frame, made by set(slot, value) (setPendingValue,
// setNumberValue) in place.
#define TIER_ARG_SET(set, v)                           \
  do {                                                 \
    if (!argFrames || argTop >= kMaxArgValues)         \
      goto giveUp;                                     \
    set(gArgs[argTop++], (v));                         \
  } while (0)
#define TIER_ARG(v) TIER_ARG_SET(copyValue, v)

  TIER_NEXT;
  {
      L_OP_JUMP_IF_FLOAT_ZERO:
        TIER_NEED_FLT(1);
        ip = fs[ft--] == 0.0 ? words + *ip : ip + 1;
        TIER_NEXT;
      L_OP_JUMP_IF_INT_ZERO:
        TIER_NEED_INT(1);
        ip = is[it--] == 0 ? words + *ip : ip + 1;
        TIER_NEXT;
      // A taken non-zero jump is a loop-back (a step of the run budget); the keeping jumps
      // (`&&`, `||`) leave the tested value when they jump.
// One step of the run budget: the tier gives up rather than spend the last one.
#define TIER_SPEND_STEP                   \
  if (__builtin_expect(--left == 0, 0)) \
  goto budgetSpent
#define TIER_LOOP_IF(c)          \
  if (c) {                       \
    TIER_SPEND_STEP;             \
    ip = words + *ip;            \
  } else {                       \
    ip++;                        \
  }                              \
  TIER_NEXT
#define TIER_KEEP_IF(c)          \
  if (c) {                       \
    ip = words + *ip;            \
  } else {                       \
    it--;                        \
    ip++;                        \
  }                              \
  TIER_NEXT
      L_OP_JUMP_IF_FLOAT_NONZERO:
        TIER_NEED_FLT(1);
        TIER_LOOP_IF(fs[ft--] != 0.0);
      L_OP_JUMP_IF_INT_NONZERO:
        TIER_NEED_INT(1);
        TIER_LOOP_IF(is[it--] != 0);
      L_OP_JUMP_IF_INT_ZERO_KEEP:
        TIER_NEED_INT(1);
        TIER_KEEP_IF(is[it] == 0);
      L_OP_JUMP_IF_INT_NONZERO_KEEP:
        TIER_NEED_INT(1);
        TIER_KEEP_IF(is[it] != 0);
#undef TIER_LOOP_IF
#undef TIER_KEEP_IF
      L_OP_JUMP: ip = words + *ip; TIER_NEXT;

      // The left operand is on top.
      L_OP_FLOAT_EQ: L_OP_FLOAT_GT: L_OP_FLOAT_GE: L_OP_FLOAT_LT: L_OP_FLOAT_LE:
      L_OP_FLOAT_NE: {
        TIER_NEED_FLT(2);
        const bool r = floatCompare(ip[-1], fs[ft], fs[ft - 1]);
        ft -= 2;
        TIER_PUSH_INT(r ? 1 : 0);
        TIER_NEXT;
      }
      L_OP_INT_XOR: L_OP_INT_MOD: L_OP_INT_BITAND: L_OP_INT_BITOR: L_OP_INT_SHR:
      L_OP_INT_SHL:
        TIER_NEED_INT(2);
        is[it - 1] = intOp(ip[-1], is[it], is[it - 1]);
        it--;
        TIER_NEXT;
      L_OP_INT_NOT:
        TIER_NEED_INT(1);
        is[it] = is[it] == 0 ? 1 : 0;
        TIER_NEXT;
      L_OP_FLOAT_NOT: {
        TIER_NEED_FLT(1);
        const bool zero = fs[ft--] == 0.0;
        TIER_PUSH_INT(zero ? 1 : 0);
        TIER_NEXT;
      }
      L_OP_INT_COMPLEMENT:
        TIER_NEED_INT(1);
        is[it] = ~is[it];
        TIER_NEXT;
      L_OP_INT_AND:
        TIER_NEED_INT(2);
        is[it - 1] = (is[it] && is[it - 1]) ? 1 : 0;
        it--;
        TIER_NEXT;
      L_OP_INT_OR:
        TIER_NEED_INT(2);
        is[it - 1] = (is[it] || is[it - 1]) ? 1 : 0;
        it--;
        TIER_NEXT;
      L_OP_FLOAT_ADD: L_OP_FLOAT_SUB: L_OP_FLOAT_MUL: L_OP_FLOAT_DIV:
        TIER_NEED_FLT(2);
        fs[ft - 1] = floatOp(ip[-1], fs[ft], fs[ft - 1]);
        ft--;
        // The usual next word, `return %a + %b;` or an argument, taken here.
        if (*ip == OP_FLOAT_TO_STRING) {
          ip++;
          goto floatToString;
        }
        TIER_NEXT;
      L_OP_FLOAT_NEG:
        TIER_NEED_FLT(1);
        fs[ft] = -fs[ft];
        TIER_NEXT;

// `return %n;` (the words at ip: SELECT_LOCAL k, LOAD_VAR_STRING, RETURN), taken whole when it
// is there (the read's other shapes at OP_LOAD_VAR_STRING).
#define TIER_IS_RETURN_LOCAL(at) \
  ((at)[0] == OP_SELECT_LOCAL && (at)[2] == OP_LOAD_VAR_STRING && (at)[3] == OP_RETURN)
#define TIER_RETURN_LOCAL(k)                \
  do {                                      \
    sel = locals + (k);                     \
    if (sel->kind == kUnset)                \
      sel = nullptr;                        \
    else if (sel->kind == kOpaque)          \
      goto giveUp;                          \
    result = localText(sel);                \
    goto returned;                          \
  } while (0)
      L_OP_SELECT_LOCAL:
        sel = locals + *ip++;
        if (sel->kind == kUnset)
          sel = nullptr;
        if (*ip == OP_LOAD_VAR_STRING && ip[1] == OP_RETURN) {
          if (sel && sel->kind == kOpaque)
            goto giveUp;
          result = localText(sel);
          goto returned;
        }
        TIER_NEXT;
      L_OP_SELECT_LOCAL_CREATE:
        sel = locals + *ip++;
        create(*sel);
        TIER_NEXT;
      L_OP_LOAD_VAR_INT: TIER_PUSH_INT(sel ? S32(sel->i) : 0); TIER_NEXT;
      L_OP_LOAD_VAR_FLOAT: TIER_PUSH_FLT(sel ? F64(sel->f) : 0.0); TIER_NEXT;
      L_OP_LOAD_VAR_STRING:
        // A local's text passed on as an argument or returned; a text the tier does not know
        // (an argument that came as text) ends the tier's run, any other text work refuses it.
        if (*ip == OP_STR_PUSH_ARG) {
          if (sel && sel->kind == kOpaque)
            goto giveUp;
          ip++;
          TIER_ARG(localText(sel));
          TIER_NEXT;
        }
        if (*ip == OP_SELECT_LOCAL || *ip == OP_SELECT_LOCAL_CREATE) {
          // `%b = %a;`: the store takes the text (of a text argument, its numbers again).
          if (ip[2] != OP_SAVE_VAR_STRING)
            goto refuseRun;
          Local& to = locals[ip[1]];
          const bool made = *ip == OP_SELECT_LOCAL_CREATE || to.kind != kUnset;
          ip += 3;
          if (!made) {
            sel = nullptr;
            TIER_NEXT;
          }
          if (sel && sel->kind == kOpaque)
            to = *sel;
          else
            storeValue(to, localText(sel));
          sel = &to;
          TIER_NEXT;
        }
        if (sel && sel->kind == kOpaque)
          goto giveUp;
        if (*ip != OP_RETURN)
          goto refuseRun;
        result = localText(sel);
        goto returned;
      L_OP_SAVE_VAR_INT:
        TIER_NEED_INT(1);
        if (sel)
          setInt(*sel, U32(is[it]));
        TIER_NEXT;
      L_OP_SAVE_VAR_FLOAT:
        TIER_NEED_FLT(1);
        if (sel)
          setFloat(*sel, F32(fs[ft]));
        TIER_NEXT;

      L_OP_FLOAT_TO_INT: {
        TIER_NEED_FLT(1);
        const S64 v = floatToInt(fs[ft--]);
        TIER_PUSH_INT(v);
        TIER_NEXT;
      }
      // A number's text: an argument of the open frame, or the call's result.
#define TIER_NUMBER_TEXT(set, value)    \
  do {                                  \
    const auto v_ = (value);            \
    if (*ip == OP_RETURN) {             \
      set(result, v_);                  \
      goto returned;                    \
    }                                   \
    if (*ip != OP_STR_PUSH_ARG)         \
      goto refuseRun;                   \
    ip++;                               \
    TIER_ARG_SET(set, v_);              \
    TIER_NEXT;                          \
  } while (0)
      L_OP_FLOAT_TO_STRING:
        TIER_NEED_FLT(1);
      floatToString:
        TIER_NUMBER_TEXT(setNumberValue, fs[ft--]);
      L_OP_FLOAT_TO_NONE:
        TIER_NEED_FLT(1);
        ft--;
        TIER_NEXT;
      L_OP_INT_TO_FLOAT: {
        TIER_NEED_INT(1);
        const F64 v = F64(is[it--]);
        TIER_PUSH_FLT(v);
        TIER_NEXT;
      }
      L_OP_INT_TO_STRING:
        TIER_NEED_INT(1);
        TIER_NUMBER_TEXT(setPendingValue, S32(U32(is[it--])));
#undef TIER_NUMBER_TEXT
      L_OP_INT_TO_NONE:
        TIER_NEED_INT(1);
        it--;
        TIER_NEXT;
      L_OP_PUSH_INT_CONST: TIER_PUSH_INT(S64(U32(*ip++))); TIER_NEXT;
      L_OP_PUSH_FLOAT_CONST: TIER_PUSH_FLT(floats[*ip++]); TIER_NEXT;
      L_OP_PUSH_STRING_CONST: {
        // An integer literal argument (the scan admits no other literal), noted by the scan as
        // its number in the position's variable tag (cleared tags clear the tier's decision too).
        // Literal arguments in a row (`f(%x, 1, 2)`) are taken in one step.
        const U32* const noted = c.run->block->varTags;
        for (;;) {
          const S32 v = S32(noted[U32(ip - words) - 1]);
          ip += 2;  // past the literal and its OP_STR_PUSH_ARG
          TIER_ARG_SET(setPendingValue, v);
          if (*ip != OP_PUSH_STRING_CONST)
            break;
          ip++;
        }
        TIER_NEXT;
      }
      L_OP_STR_PUSH_FRAME:
        if (argFrames >= kMaxArgFrames)
          goto giveUp;
        gArgFrames[argFrames++] = argTop;
        TIER_NEXT;

      L_OP_CALL: {
        // A resolved function call closing the innermost argument frame; the scan checked
        // that the words after it take its result as the return below does.
        Namespace::Entry* const callee = reinterpret_cast<Namespace::Entry*>(uintptr_t(ip[1]));
        if (!argFrames || !callee)
          goto refuseRun;
        // A package layer, a native, a declaration without body or a function the tier does not
        // run takes the plain way (so does the nesting limit, below).
        if (callee != checked) {
          if (callee->type != Namespace::Entry::EntryScript || !callee->code ||
              !callee->functionOffset || (callee->nameSpace && callee->nameSpace->package))
            goto refuseRun;
          if (!tierFunction(callee->code, callee->functionOffset))
            goto refuseRun;
          checked = callee;
        }
        // Runs in progress: the plain path's below the first call, the first, its callers here.
        if (c.run >= gIo.lastFrame)
          goto giveUp;
        const U32 base = gArgFrames[--argFrames];
        if (argTop - base > StringStack::kMaxArgs)
          goto refuseRun;  // the plain path drops the arguments beyond the bound
        Frame& f = *c.run;
        f.words = words;
        f.locals = locals;
        f.localsTop = c.localsTop;
        f.ip = ip + 3;
        Frame& g = *++c.run;
        g.block = callee->code;
        g.fnIp = callee->functionOffset;
        TIER_SPEND_STEP;
        const U32 n = argTop - base;
        argTop = base;
        U32 start;
        locals = enterFrame(g.block, g.fnIp, gArgs + base, n, &c.localsTop, &start);
        if (!locals)
          goto giveUp;
        words = g.block->code;
        ip = words + start;
        floats = g.block->functionFloats;
        quick = g.block->quickTags;
        TIER_NEXT;
      }

      L_OP_LOAD_LOCAL_FLOAT:
        TIER_PUSH_FLT(F64(locals[*ip++].f));
        if (*ip == OP_LOAD_LOCAL_FLOAT) {  // the next operand too (`%a + %b + %c`)
          TIER_PUSH_FLT(F64(locals[ip[1]].f));
          ip += 2;
        }
        TIER_NEXT;
      L_OP_LOAD_LOCAL_INT: TIER_PUSH_INT(S32(locals[*ip++].i)); TIER_NEXT;
      L_OP_SAVE_LOCAL_FLOAT:
        TIER_NEED_FLT(1);
        setFloat(locals[*ip++], F32(fs[ft--]));
        TIER_NEXT;
      L_OP_SAVE_LOCAL_INT:
        TIER_NEED_INT(1);
        setInt(locals[*ip++], U32(is[it--]));
        TIER_NEXT;
      L_OP_LOCAL_FLOAT_OP: {
        TIER_NEED_FLT(1);
        const F64 r = floatOp(ip[1], F64(locals[*ip].f), fs[ft]);
        ip += 2;
        // The result as the left operand of the next float operation (`%a + %b + %c`), taken in
        // place of its store and read, and that result's usual next word as at OP_FLOAT_ADD.
        if (*ip >= OP_FLOAT_ADD && *ip <= OP_FLOAT_DIV && ft >= fltBase + 2) {
          fs[ft - 1] = floatOp(*ip, r, fs[ft - 1]);
          ft--;
          ip++;
          if (*ip == OP_FLOAT_TO_STRING) {
            ip++;
            goto floatToString;
          }
          TIER_NEXT;
        }
        fs[ft] = r;
        TIER_NEXT;
      }
      // A float result that the next word turns into an integer stored in a local
      // (`%s = (%s + %i * 3) % 1000003;`) goes straight into that store, as in the plain loop,
      // where the push would fit (the store is the same work as the push and the next step).
// Likewise a float result passed as an argument (`f(%n - 1)`) goes straight into the frame.
#define TIER_FLOAT_RESULT(r)                                                          \
  do {                                                                                \
    if (*ip == OP_FLOAT_INT_OP_CONST_SAVE && ft < kValueStackSize - 1) {        \
      const S64 v_ = intResult(ip[2], floatToInt(r), S64(U32(ip[1]))); \
      setInt(locals[ip[3]], U32(v_));                                         \
      ip += 4;                                                                        \
      TIER_NEXT;                                                                      \
    }                                                                                 \
    if (*ip == OP_FLOAT_TO_STRING && ip[1] == OP_STR_PUSH_ARG &&        \
        ft < kValueStackSize - 1) {                                                   \
      ip += 2;                                                                        \
      TIER_ARG_SET(setNumberValue, r);                                                \
      TIER_NEXT;                                                                      \
    }                                                                                 \
    TIER_PUSH_FLT(r);                                                                 \
    TIER_NEXT;                                                                        \
  } while (0)
      L_OP_LOCAL_FLOAT_OP_CONST: {
        const Local& l = locals[*ip];
        const F64 cst = floats[ip[1]];
        const U64 op = ip[2];
        // A whole-number argument (`f(%n - 1)`): where the local holds an integer that its
        // float equals (never -0) and the constant is a whole number below 2^31 in magnitude,
        // the float sum or difference is exact, so the integer one is its value, and a value
        // whose text is the "%d" text passes as that number; the result's chain then runs
        // through the integer alone. (The tests only decide the branch; the scan tested the
        // words after it, the operation and the constant: kWholeArgTag.)
        if (quick[ip - 1 - words] == kWholeArgTag && (l.kind == kPending || l.kind == kInt) &&
            F64(l.f) == F64(S32(l.i)) && ft < kValueStackSize - 1) {
          const S64 x = S32(l.i);
          const S64 v = op == OP_FLOAT_ADD ? x + S64(cst) : x - S64(cst);
          if (v > -1000000 && v < 1000000) {
            ip += 5;
            TIER_ARG_SET(setPendingValue, S32(v));
            TIER_NEXT;
          }
        }
        const F64 r = floatOp(op, F64(l.f), cst);
        ip += 3;
        TIER_FLOAT_RESULT(r);
      }
      L_OP_LOCAL_FLOAT_OP_LOCAL_CONST: {
        const F64 r2 = floatOp(ip[4], F64(locals[ip[2]].f), floats[ip[3]]);
        const Local& l = locals[*ip];
        const U64 op = ip[1];
        // A whole-number accumulation stored as an integer (`%s = (%s + %i * 3) % m;`): where
        // the local's float is its integer and r2 a whole number below 2^31 in magnitude, the
        // sum or difference is exact in a double, so the integer sum is the value the float
        // path truncates to. The tests only decide the branch: the result's chain runs through
        // the integer alone, not through the float conversions of every turn.
        if (ip[5] == OP_FLOAT_INT_OP_CONST_SAVE && (op == OP_FLOAT_ADD || op == OP_FLOAT_SUB) &&
            F64(l.f) == F64(l.i) && wholeConst(r2) && ft < kValueStackSize - 1) {
          const S64 y = S64(r2);
          const S64 v = op == OP_FLOAT_ADD ? S64(l.i) + y : S64(l.i) - y;
          const S64 stored = intResult(ip[7], v, S64(U32(ip[6])));
          setInt(locals[ip[8]], U32(stored));
          ip += 9;
          TIER_NEXT;
        }
        const F64 r = floatOp(op, F64(l.f), r2);
        ip += 5;
        TIER_FLOAT_RESULT(r);
      }
#undef TIER_FLOAT_RESULT
      L_OP_LOCAL_INT_OP_CONST: {
        const S64 r = intResult(ip[2], S32(locals[*ip].i), S64(U32(ip[1])));
        ip += 3;
        // An argument (`f(%i % 100)`) goes straight into the frame, where the push would fit.
        if (*ip == OP_INT_TO_STRING && ip[1] == OP_STR_PUSH_ARG &&
            it < kValueStackSize - 1) {
          ip += 2;
          TIER_ARG_SET(setPendingValue, S32(U32(r)));
          TIER_NEXT;
        }
        TIER_PUSH_INT(r);
        TIER_NEXT;
      }
      L_OP_LOCAL_UPDATE_CONST: {
        Local& l = locals[*ip];
        setFloat(l, F32(floatOp(ip[2], F64(l.f), floats[ip[1]])));
        ip += 3;
        TIER_NEXT;
      }
      L_OP_LOCAL_UPDATE: {
        TIER_NEED_FLT(1);
        Local& l = locals[*ip];
        setFloat(l, F32(floatOp(ip[1], F64(l.f), fs[ft--])));
        ip += 2;
        TIER_NEXT;
      }
      L_OP_INT_OP_CONST:
        TIER_NEED_INT(1);
        is[it] = intOp(ip[1], is[it], S64(U32(*ip)));
        ip += 2;
        TIER_NEXT;
      L_OP_FLOAT_INT_OP_CONST: {
        TIER_NEED_FLT(1);
        const S64 r = intOp(ip[1], floatToInt(fs[ft--]), S64(U32(*ip)));
        ip += 2;
        TIER_PUSH_INT(r);
        TIER_NEXT;
      }
      L_OP_FLOAT_INT_OP_CONST_SAVE: {
        TIER_NEED_FLT(1);
        const S64 r = intResult(ip[1], floatToInt(fs[ft--]), S64(U32(*ip)));
        setInt(locals[ip[2]], U32(r));
        ip += 3;
        TIER_NEXT;
      }
      L_OP_LOCAL_STEP_JUMP_IF: {
        Local& l = locals[*ip];
        const F32 v = F32(floatOp(ip[2], F64(l.f), floats[ip[1]]));
        setFloat(l, v);
        if (floatCompare(ip[4], F64(v), floats[ip[3]])) {
          TIER_SPEND_STEP;
          ip = words + ip[5];
        } else {
          ip += 6;
        }
        TIER_NEXT;
      }
      L_OP_LOCAL_JUMP_UNLESS:
        if (floatCompare(ip[2], F64(locals[*ip].f), floats[ip[1]])) {
          ip += 4;
          // `if (%n < 2) return %n;`: the statement the test guards, taken here.
          if (TIER_IS_RETURN_LOCAL(ip))
            TIER_RETURN_LOCAL(ip[1]);
        } else {
          ip = words + ip[3];
        }
        TIER_NEXT;
#undef TIER_IS_RETURN_LOCAL
#undef TIER_RETURN_LOCAL
      L_OP_LOCAL_JUMP_IF:
        if (floatCompare(ip[2], F64(locals[*ip].f), floats[ip[1]])) {
          TIER_SPEND_STEP;
          ip = words + ip[3];
        } else {
          ip += 4;
        }
        TIER_NEXT;

      L_OP_STRING_TO_NONE: TIER_NEXT;  // after a result stored into a local
      L_OP_CALL_UNRESOLVED:
        gGiveUps++;
        return kGaveUpOnce;  // resolved by the plain run, which the give-up starts
      L_OP_DECLARE_FUNCTION: L_OP_NEW_OBJECT: L_OP_REGISTER_OBJECT: L_OP_CLOSE_OBJECT:
      L_OP_RETURN: L_OP_SELECT_VAR: L_OP_SELECT_VAR_CREATE: L_OP_SELECT_VAR_BY_STRING:
      L_OP_SELECT_VAR_BY_STRING_CREATE: L_OP_SAVE_VAR_STRING: L_OP_SELECT_OBJECT:
      L_OP_SELECT_NEW_OBJECT: L_OP_SELECT_FIELD: L_OP_SELECT_FIELD_INDEX: L_OP_LOAD_FIELD_INT:
      L_OP_LOAD_FIELD_FLOAT: L_OP_LOAD_FIELD_STRING: L_OP_SAVE_FIELD_INT: L_OP_SAVE_FIELD_FLOAT:
      L_OP_SAVE_FIELD_STRING: L_OP_STRING_TO_INT: L_OP_STRING_TO_FLOAT: L_OP_PUSH_TAGGED_STRING:
      L_OP_PUSH_IDENT: L_OP_STR_ADVANCE: L_OP_STR_ADVANCE_CHAR: L_OP_STR_ADVANCE_COMMA:
      L_OP_STR_ADVANCE_NUL: L_OP_STR_REWIND: L_OP_STR_TERMINATE_REWIND: L_OP_STR_COMPARE:
      L_OP_STR_PUSH_ARG: L_OP_BREAKPOINT: L_OP_FUNCTION_LOCALS: L_OP_PUSH_STRING_ARG: L_default:
        // A bare return (its result is whatever text is current), a string-stack word outside
        // the shapes above, a breakpoint.
        goto refuseRun;
  }

  returned:
    // result is the running call's; back to its caller, which takes it as the words after the
    // call instruction say.
    if (c.run == gFrames)
      goto finished;
    {
      const Frame& f = *--c.run;
      c.localsTop = f.localsTop;
      words = f.words;
      locals = f.locals;
      ip = f.ip;
      floats = f.block->functionFloats;
      quick = f.block->quickTags;
    }
    switch (__builtin_expect(*ip, U64(OP_STRING_TO_FLOAT))) {  // the usual use first
      case OP_STRING_TO_FLOAT: {
        const F64 v = valueFloat(result);
        // The result as the left operand of float arithmetic (`f(a) + f(b)`), where the push
        // would fit: the operation takes it in place of the push and pop.
        if (ip[1] >= OP_FLOAT_ADD && ip[1] <= OP_FLOAT_DIV && ft >= fltBase + 1 &&
            ft < kValueStackSize - 1) {
          fs[ft] = floatOp(ip[1], v, fs[ft]);
          ip += 2;
          if (*ip == OP_FLOAT_TO_STRING) {
            ip++;
            goto floatToString;
          }
          break;
        }
        ip++;
        TIER_PUSH_FLT(v);
        break;
      }
      case OP_STRING_TO_INT: ip++; TIER_PUSH_INT(valueInt(result)); break;
      case OP_STRING_TO_NONE: ip++; break;
      case OP_STR_PUSH_ARG: ip++; TIER_ARG(result); break;
      default: {
        // A local's selection and the store of the result (the call checked the shape).
        Local& l = locals[ip[1]];
        ip += 3;
        sel = nullptr;
        if (ip[-3] == OP_SELECT_LOCAL_CREATE || l.kind != kUnset) {
          storeValue(l, result);
          sel = &l;
        }
        if (*ip == OP_STRING_TO_NONE)  // the statement's end, which does nothing
          ip++;
        break;
      }
    }
    TIER_NEXT;
finished:
#undef TIER_NEED_FLT
#undef TIER_NEED_INT
#undef TIER_PUSH_FLT
#undef TIER_PUSH_INT
#undef TIER_ARG
#undef TIER_ARG_SET
#undef TIER_SPEND_STEP
#undef TIER_NEXT
  gIo.result = result;
  gIo.steps = gIo.budget - left;
  gCalls += gIo.steps;
  return kRan;

budgetSpent:
  // The run ends at this step on the plain path: a give-up of this call only (the function
  // stays in the tier).
  gGiveUps++;
  return kGaveUpOnce;

refuseRun:
  refuse = true;
giveUp:
  gGiveUps++;
  if (refuse) {
    c.run->block->quickTags[c.run->fnIp - 1] = kTierNo;
    return kGaveUpOnce;
  }
  return kGaveUp;
}

}  // namespace

}  // namespace NumberTier
