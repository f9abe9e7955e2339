// The number operations of the interpreter's instructions, shared by the dispatch loop
// (compiledEval.cpp) and the number tier (numberTier.cpp), so both compute every operation the
// same way: one definition each of the integer and float operations, the float-to-integer
// conversion, the test of a literal passed as an integer's number, and the quick tags that say
// what the fused form of an instruction is (the tier reads and makes the literal's tag too).
#ifndef KALVO_CONSOLE_INTERPOPS_LOCAL_H
#define KALVO_CONSOLE_INTERPOPS_LOCAL_H

#include "console/opcodes.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace Interp {

// The operations below are always inlined: a call out of a dispatch loop's case makes the
// compiler save and reload the loop's registers around it.

// a % b; divisor 0 gives 0, and so does -1, whose only trapping case (the minimum value) is 0 too.
[[gnu::always_inline]] inline S64 intMod(S64 a, S64 b) {
  return __builtin_expect(b == 0 || b == -1, 0) ? 0 : a % b;
}

// The float arithmetic instruction op (OP_FLOAT_ADD to OP_FLOAT_DIV) on its left operand x and
// right operand y.
[[gnu::always_inline]] inline F64 floatOp(U64 op, F64 x, F64 y) {
  return op == OP_FLOAT_ADD ? x + y : op == OP_FLOAT_SUB ? x - y : op == OP_FLOAT_MUL ? x * y : x / y;
}

// The float comparison op (OP_FLOAT_EQ to OP_FLOAT_NE) of the left operand x with the right y.
// The loops' usual test first: the others take a jump table, which costs an indirect jump and
// its set-up.
[[gnu::always_inline]] inline bool floatCompare(U64 op, F64 x, F64 y) {
  if (__builtin_expect(op == OP_FLOAT_LT, 1))
    return x < y;
  switch (op) {
    case OP_FLOAT_EQ: return x == y;
    case OP_FLOAT_GT: return x > y;
    case OP_FLOAT_GE: return x >= y;
    case OP_FLOAT_LE: return x <= y;
    default: return x != y;
  }
}

// The integer instruction op (OP_INT_XOR, _MOD, _BITAND, _BITOR, _SHR, _SHL) on its left operand
// a and right operand b, as its own case computes it.
[[gnu::always_inline]] inline S64 intOp(U64 op, S64 a, S64 b) {
  switch (op) {
    case OP_INT_MOD: return intMod(a, b);
    case OP_INT_BITAND: return a & b;
    case OP_INT_BITOR: return a | b;
    case OP_INT_XOR: return a ^ b;
    case OP_INT_SHR: return U32(b) >= 64 ? (a < 0 ? -1 : 0) : a >> U32(b);
    default: return U32(b) >= 64 ? 0 : S64(U64(a) << U32(b));
  }
}

// Float to a signed 64-bit integer: truncation toward zero, saturating at the range, NaN 0.
[[gnu::always_inline]] inline S64 floatToInt(F64 v) {
  if (v > -9223372036854775808.0 && v < 9223372036854775807.0)
    return S64(v);  // the usual case (NaN fails both tests)
  if (v != v)
    return 0;
  if (v >= 9223372036854775807.0)
    return S64(0x7fffffffffffffffLL);
  if (v <= -9223372036854775808.0)
    return S64(-0x7fffffffffffffffLL - 1);
  return S64(v);
}

// True for a literal that an argument passes as its number: the "%d" text of a 32-bit integer
// (no leading zero, no "-0"), whose value *v receives.
inline bool intArgText(const char* text, S32* v) {
  if (!((text[0] >= '0' && text[0] <= '9') || text[0] == '-') || !dParsePlainInt(text, v) ||
      (*v == 0 && text[0] == '-'))
    return false;
  const char* digits = text[0] == '-' ? text + 1 : text;
  return digits[0] != '0' || digits[1] == 0;
}

// True when v's text is the "%d" text of a 32-bit integer, which *n receives: a whole value
// below 10^6 in magnitude, not -0 (whose text is "-0"). Such a value passes between calls and
// variables as its number; any other float passes as its "%g" text. (The range test comes
// first, so the conversion is defined.)
[[gnu::always_inline]] inline bool wholeText(F64 v, S32* n) {
  if (!(v > -1e6 && v < 1e6))
    return false;
  *n = S32(v);
  return F64(*n) == v && !(*n == 0 && __builtin_signbit(v));
}

// Quick tags (CodeBlock::quickTags; classified in compiledEval.cpp): the fused form of the instruction at a position, found
// from the words after it on its first run. Those words change only when a breakpoint is
// planted or lifted, which clears the tags; call resolution and tagged strings rewrite words
// that no form covers.
enum : U8 {
  kQuickNone = 1,       // the plain step
  kQuickArith = 2,      // constant: variable op constant; selection: variable op stack top
  kQuickCompare = 3,    // constant: variable compared with it, and the conditional jump
  kQuickLoadFloat = 4,  // selection: followed by its float read only
  kQuickLoadInt = 5,    // selection: followed by its integer read only
  kQuickIntArg = 6,     // string constant: an argument that is the "%d" text of the number in
                        // the position's selection tag (a word no selection uses)
  kQuickLiteralCall = 7,  // argument frame: literal arguments only, then a resolved function call
  kQuickFormMask = 7,
  kQuickNumberCall = 8,    // argument frame: number arguments only, then a resolved function call
  kQuickStoreDirect = 8,   // an arithmetic result stored back into the variable, then dropped
  kQuickStoreSelect = 16,  // the same after a selection, stored back when that is the variable
};

}  // namespace Interp

#endif
