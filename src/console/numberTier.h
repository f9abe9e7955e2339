// The number tier: a second, small dispatch loop for script functions that do number work only.
//
// A function whose body only reads and stores numbers in its own locals, computes with float
// and integer operators, compares, jumps, calls such functions with number arguments and
// returns a number has no effect that anything else can see (no global, field, object, native,
// evaluation, schedule or string work). Its call can therefore run over the same code words in
// a loop of its own: locals in a frame array of the tier (the numbers a variable of the plain
// path would hold, in the same single and 32-bit forms), the value stacks as the plain path
// uses them, nested calls on an explicit stack of number frames (no host recursion). Because
// nothing it does is visible, the tier may stop at any point (an instruction outside its subset,
// a callee that is not such a function, the nesting limit, anything unexpected) and the caller
// then runs the call on the plain path from its start.
//
// Exactness: wherever the plain path passes a number through text (an argument entering a
// parameter, a result, a result stored into a local) the tier uses what reading that text back
// gives: the number itself where the text is the "%d" text of a 32-bit integer (Interp::
// wholeText), otherwise the plain path's own formatter ("%g") and readers on that text.
//
// Whether a function can run here is decided once, by a scan of its code words on its first
// call, and kept in its block's fused-form tags at the position of its declaration (a word no
// fused form uses), which planting or lifting a breakpoint clears and freeing the block drops;
// callees are found through their call instruction's entry on every call, so a redefinition is
// seen on the next call.
#ifndef KALVO_CONSOLE_NUMBERTIER_H
#define KALVO_CONSOLE_NUMBERTIER_H

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "platform/types.h"

namespace NumberTier {

// What a tier call returns, as the plain call would leave it in the current string.
struct Result {
  enum Kind : U8 {
    kEmpty,    // the text ""
    kPending,  // the "%d" text of number
    kFloat,    // the "%g" text of value (as StringStack::setFloatValue writes it)
    kText,     // an argument's text (only the first call's arguments are texts)
  };
  Kind kind = kEmpty;
  S32 number = 0;
  union {
    F64 value = 0.0;   // kFloat
    const char* text;  // kText
  };
};

// Runs the script function `entry` (a resolved script function with code) called with argCount
// number arguments args[0..argCount) (each a number whose text is its "%d" text). True with
// *out when the call ran wholly in the tier; false when it gave up (nothing changed: the call
// must then run on the plain path). runDepth is the interpreter's nesting depth at the call;
// *steps receives the runs and loop turns the call made (what the plain path spends of the run
// budget). budget is the run budget's steps left (gRunBudget: the plain path stops at the step
// that brings it to 0); the tier gives up rather than spend that step, so *steps < budget. The
// caller keeps the tier off while anything observes calls (see compiledEval.cpp).
bool run(Namespace::Entry* entry, U32 argCount, const S32* args, U32 runDepth, U64 budget,
         Result* out, U64* steps);

// Steps run wholly in the tier (calls, nested ones included, and loop turns: what the run
// budget counts) and give-ups, since the start: counters for tests and profiling.
U64 callCount();
U64 giveUpCount();

// The tier decision of a function, kept in its block's fused-form tag of its declaration word
// (0: not made yet): kTierYes plus the count of its calls that gave up for a value or a bound
// (the tier is tried again), kTierNo once the code gave up or that count reaches kTierTries.
enum : U8 { kTierYes = 0x40, kTierTries = 0x20, kTierNo = 0x80 };

// The same for a call whose arguments the string stack's frame held: argv[1..argc) of the
// vector getArgcArgv made last, each a pending number or a text (see StringStack::callPending).
bool runArgs(Namespace::Entry* entry, U32 argc, const char* const* argv, U32 runDepth,
             U64 budget, Result* out, U64* steps);

// True when the function of entry is known not to run in the tier (a quick test before run).
inline bool refused(const Namespace::Entry* entry) {
  return entry->code->quickTags && entry->code->quickTags[entry->functionOffset - 1] == kTierNo;
}

}  // namespace NumberTier

#endif
