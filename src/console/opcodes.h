// The script byte code: one list of the 100 instructions, from which the opcode enum, the names
// used by the disassembler, the operand formats and the stack effects are all generated.
//
// Word layout. A code stream is an array of 64-bit words (CodeWord). An instruction is one
// opcode word followed by its operand words; ip values are word indices from the start of the
// block's code:
//
//     +--------+---------+---------+-----+
//     | opcode | operand | operand | ... |      one word each, 64 bits
//     +--------+---------+---------+-----+
//
// Operand kinds (the letters of the format strings below):
//   i  ip: a word index into the same stream (jump targets, function end, object fail target)
//   n  ident: an interned string's pointer (Compiler::STEtoU32), 0 for none
//   s  string-table offset: a byte offset into the running table (global or function table)
//   f  float-table index: an index into the running table of 64-bit floats
//   u  a plain unsigned number (counts, flags, call kinds, a 32-bit constant)
//   c  a character
//   e  after resolution the Namespace::Entry pointer, before it an ident (the namespace)
//   D  OP_DECLARE_FUNCTION's own layout: name(n) namespace(n) package(n) hasBody(u) endIp(i)
//      argCount(u), then argCount parameter names (n), then localsIp(i): the position of the
//      function's OP_FUNCTION_LOCALS (0 for none)
//   l  a local slot: an index into the running function's slot table (OP_FUNCTION_LOCALS)
//   L  OP_FUNCTION_LOCALS's own layout: count(u), then count slot names (n); slot k < argCount
//      is parameter k
//   o  an operation: the opcode of a float arithmetic instruction (OP_FLOAT_ADD..DIV), of a
//      float comparison (OP_FLOAT_EQ..NE) or of an integer one (OP_INT_XOR..BITOR, SHR, SHL)
//
// Local slots. Inside a function body every plain `%name` is resolved by the compiler to a slot
// of the function (its parameters first, then each other name in order of first use); the
// function's slot table follows its final OP_RETURN, where no run reaches it. A call's frame
// holds one variable per slot, found by index; the slot table is the frame's name map for
// everything that reaches locals by name (evaluated text, the debugger, indexed names). With the
// fast paths off the slot instructions select by the slot's name, as OP_SELECT_VAR does.
//
// Numbers in local slots. The compiler emits one instruction for the common numeric shapes on
// a slot: a read in a number type, a statement storing a number, an operation with a constant or
// the float stack's top or another slot's operation with a constant, a compound update, and a comparison with a constant that decides a
// conditional jump (also with the loop step before it); likewise an integer operation with a
// constant right operand (also of a float converted to an integer, also stored into a slot by
// the statement it ends), and a call argument that is
// a string literal not starting like a number (OP_PUSH_STRING_ARG). Each does what the plain
// sequence it stands for does (selection, read, operation, store, drop), except that the
// variable left selected afterwards is unspecified (no instruction reads it: every variable read
// or write follows its own selection). "var" is the slot's variable as a selection of it would find it
// (a missing one reads 0), and "made" marks a selection that creates it.
//
// Stack effects: the change of the float stack (FLT) and of the integer stack (UINT) when the
// instruction completes normally; V marks an effect that depends on an operand or on a branch,
// resolved by Opcodes::effects. Only two instructions rewrite the stream: 65 becomes 66 after
// its first run, 68 becomes 69 once its function is found; the debugger's 79 stands in for any
// other instruction and is put back exactly.
//
// What each does, as a formula. Stacks: F floats, I integers, each written "below -- after" with
// the top rightmost (t the top, n the one below it); S is the string stack's current string
// (start..end of its top segment), "S |" closes it and starts an empty one after it. The
// operands are named by their format letters. Compiled binary operators push the right operand
// first, so t is the left operand: FLOAT_SUB is left - right.
//
// A code word of OP_INVALID (100) or more ends a run like OP_RETURN.
#ifndef KALVO_CONSOLE_OPCODES_H
#define KALVO_CONSOLE_OPCODES_H

#include "platform/types.h"

// X(name, format, float-stack effect, integer-stack effect, formula)
#define KALVO_OPCODES(X)                                                                           \
  X(OP_DECLARE_FUNCTION, "D", 0, 0, "defines the function (with a body); ip = endIp")              \
  X(OP_NEW_OBJECT, "nui", 0, 0, "S: frame args -- ; new object from parent n, or ip = i")          \
  X(OP_REGISTER_OBJECT, "u", 0, V, "u: I: 0 -- id; not u: I: -- id (in I.t); fails: ip = fail")    \
  X(OP_CLOSE_OBJECT, "u", 0, V, "u (root): no change; not u: I: id --")                            \
  X(OP_JUMP_IF_FLOAT_ZERO, "i", -1, 0, "F: t -- ; ip = i when t == 0")                             \
  X(OP_JUMP_IF_INT_ZERO, "i", 0, -1, "I: t -- ; ip = i when t == 0")                               \
  X(OP_JUMP_IF_FLOAT_NONZERO, "i", -1, 0, "F: t -- ; ip = i when t != 0")                          \
  X(OP_JUMP_IF_INT_NONZERO, "i", 0, -1, "I: t -- ; ip = i when t != 0")                            \
  X(OP_JUMP_IF_INT_ZERO_KEEP, "i", 0, V, "t == 0: I: t -- t, ip = i; else I: t --")                \
  X(OP_JUMP_IF_INT_NONZERO_KEEP, "i", 0, V, "t != 0: I: t -- t, ip = i; else I: t --")             \
  X(OP_JUMP, "i", 0, 0, "ip = i")                                                                  \
  X(OP_RETURN, "", 0, 0, "ends the run; its result is S")                                          \
  X(OP_FLOAT_EQ, "", -2, 1, "F: n t -- ; I: -- t == n")                                            \
  X(OP_FLOAT_GT, "", -2, 1, "F: n t -- ; I: -- t > n")                                             \
  X(OP_FLOAT_GE, "", -2, 1, "F: n t -- ; I: -- t >= n")                                            \
  X(OP_FLOAT_LT, "", -2, 1, "F: n t -- ; I: -- t < n")                                             \
  X(OP_FLOAT_LE, "", -2, 1, "F: n t -- ; I: -- t <= n")                                            \
  X(OP_FLOAT_NE, "", -2, 1, "F: n t -- ; I: -- t != n")                                            \
  X(OP_INT_XOR, "", 0, -1, "I: n t -- t ^ n")                                                      \
  X(OP_INT_MOD, "", 0, -1, "I: n t -- t % n (0 when n is 0 or -1)")                                \
  X(OP_INT_BITAND, "", 0, -1, "I: n t -- t & n")                                                   \
  X(OP_INT_BITOR, "", 0, -1, "I: n t -- t | n")                                                    \
  X(OP_INT_NOT, "", 0, 0, "I: t -- t == 0")                                                        \
  X(OP_FLOAT_NOT, "", -1, 1, "F: t -- ; I: -- t == 0")                                             \
  X(OP_INT_COMPLEMENT, "", 0, 0, "I: t -- ~t")                                                     \
  X(OP_INT_SHR, "", 0, -1, "I: n t -- t >> n (sign fill from 64 on)")                              \
  X(OP_INT_SHL, "", 0, -1, "I: n t -- t << n (0 from 64 on)")                                      \
  X(OP_INT_AND, "", 0, -1, "I: n t -- t && n")                                                     \
  X(OP_INT_OR, "", 0, -1, "I: n t -- t || n")                                                      \
  X(OP_FLOAT_ADD, "", -1, 0, "F: n t -- t + n")                                                    \
  X(OP_FLOAT_SUB, "", -1, 0, "F: n t -- t - n")                                                    \
  X(OP_FLOAT_MUL, "", -1, 0, "F: n t -- t * n")                                                    \
  X(OP_FLOAT_DIV, "", -1, 0, "F: n t -- t / n")                                                    \
  X(OP_FLOAT_NEG, "", 0, 0, "F: t -- -t")                                                          \
  X(OP_SELECT_VAR, "n", 0, 0, "selects variable n")                                                \
  X(OP_SELECT_VAR_CREATE, "n", 0, 0, "selects variable n, made when missing")                      \
  X(OP_SELECT_VAR_BY_STRING, "", 0, 0, "selects the variable named S")                             \
  X(OP_SELECT_VAR_BY_STRING_CREATE, "", 0, 0, "selects the variable named S, made if missing")     \
  X(OP_LOAD_VAR_INT, "", 0, 1, "I: -- var")                                                        \
  X(OP_LOAD_VAR_FLOAT, "", 1, 0, "F: -- var")                                                      \
  X(OP_LOAD_VAR_STRING, "", 0, 0, "S = var")                                                       \
  X(OP_SAVE_VAR_INT, "", 0, 0, "var = I.t (kept)")                                                 \
  X(OP_SAVE_VAR_FLOAT, "", 0, 0, "var = F.t (kept)")                                               \
  X(OP_SAVE_VAR_STRING, "", 0, 0, "var = S")                                                       \
  X(OP_SELECT_OBJECT, "", 0, 0, "selects the object named S")                                      \
  X(OP_SELECT_NEW_OBJECT, "", 0, 0, "selects the object being created")                            \
  X(OP_SELECT_FIELD, "n", 0, 0, "selects field n, no index")                                       \
  X(OP_SELECT_FIELD_INDEX, "", 0, 0, "the field's index = S (cut to 255 bytes)")                   \
  X(OP_LOAD_FIELD_INT, "", 0, 1, "I: -- field")                                                    \
  X(OP_LOAD_FIELD_FLOAT, "", 1, 0, "F: -- field")                                                  \
  X(OP_LOAD_FIELD_STRING, "", 0, 0, "S = field")                                                   \
  X(OP_SAVE_FIELD_INT, "", 0, 0, "S = text of I.t (kept); field = S")                              \
  X(OP_SAVE_FIELD_FLOAT, "", 0, 0, "S = text of F.t (kept); field = S")                            \
  X(OP_SAVE_FIELD_STRING, "", 0, 0, "field = S")                                                   \
  X(OP_STRING_TO_INT, "", 0, 1, "I: -- int(S)")                                                    \
  X(OP_STRING_TO_FLOAT, "", 1, 0, "F: -- float(S)")                                                \
  X(OP_STRING_TO_NONE, "", 0, 0, "nothing (S is left to be overwritten)")                          \
  X(OP_FLOAT_TO_INT, "", -1, 1, "F: t -- ; I: -- int(t)")                                          \
  X(OP_FLOAT_TO_STRING, "", -1, 0, "F: t -- ; S = text of t")                                      \
  X(OP_FLOAT_TO_NONE, "", -1, 0, "F: t --")                                                        \
  X(OP_INT_TO_FLOAT, "", 1, -1, "I: t -- ; F: -- t")                                               \
  X(OP_INT_TO_STRING, "", 0, -1, "I: t -- ; S = text of t")                                        \
  X(OP_INT_TO_NONE, "", 0, -1, "I: t --")                                                          \
  X(OP_PUSH_INT_CONST, "u", 0, 1, "I: -- u")                                                       \
  X(OP_PUSH_FLOAT_CONST, "f", 1, 0, "F: -- floats[f]")                                             \
  X(OP_PUSH_TAGGED_STRING, "s", 0, 0, "S = strings[s] with its tag (made on the first run)")       \
  X(OP_PUSH_STRING_CONST, "s", 0, 0, "S = strings[s]")                                             \
  X(OP_PUSH_IDENT, "n", 0, 0, "S = n")                                                             \
  X(OP_CALL_UNRESOLVED, "nnu", 0, 0, "S: frame args -- result of n::n; becomes OP_CALL")           \
  X(OP_CALL, "neu", 0, 0, "S: frame args -- result (u: function, method or parent call)")          \
  X(OP_STR_ADVANCE, "", 0, 0, "S |")                                                               \
  X(OP_STR_ADVANCE_CHAR, "c", 0, 0, "S = S c |")                                                   \
  X(OP_STR_ADVANCE_COMMA, "", 0, 0, "S = S '_' |")                                                 \
  X(OP_STR_ADVANCE_NUL, "", 0, 0, "S = S 0 |")                                                     \
  X(OP_STR_REWIND, "", 0, 0, "S: a | b -- ab")                                                     \
  X(OP_STR_TERMINATE_REWIND, "", 0, 0, "S: a | b -- a (b kept readable past a's end)")             \
  X(OP_STR_COMPARE, "", 0, 1, "S: a | b -- a; I: -- a == b ignoring case")                         \
  X(OP_STR_PUSH_ARG, "", 0, 0, "S: frame args s -- frame args s |")                                \
  X(OP_STR_PUSH_FRAME, "", 0, 0, "S: -- frame | (an empty argument frame)")                        \
  X(OP_BREAKPOINT, "", 0, 0, "reports the line, then does what the covered instruction does")    \
  X(OP_SELECT_LOCAL, "l", 0, 0, "selects local slot l")                                            \
  X(OP_SELECT_LOCAL_CREATE, "l", 0, 0, "selects local slot l, made when missing")                  \
  X(OP_FUNCTION_LOCALS, "L", 0, 0, "the function's slot table; never run (ends a run reaching it)") \
  X(OP_LOAD_LOCAL_FLOAT, "l", 1, 0, "F: -- var")                                                   \
  X(OP_LOAD_LOCAL_INT, "l", 0, 1, "I: -- var")                                                     \
  X(OP_SAVE_LOCAL_FLOAT, "l", -1, 0, "F: t -- ; var (made) = t")                                   \
  X(OP_SAVE_LOCAL_INT, "l", 0, -1, "I: t -- ; var (made) = t")                                     \
  X(OP_LOCAL_FLOAT_OP, "lo", 0, 0, "F: n -- var o n")                                              \
  X(OP_LOCAL_FLOAT_OP_CONST, "lfo", 1, 0, "F: -- var o floats[f]")                                 \
  X(OP_LOCAL_FLOAT_OP_LOCAL_CONST, "lolfo", 1, 0,                                                  \
    "F: -- var o (var2 o2 floats[f]), var2 (the second l) read first")                            \
  X(OP_LOCAL_INT_OP_CONST, "luo", 0, 1, "I: -- var o u")                                           \
  X(OP_LOCAL_UPDATE_CONST, "lfo", 0, 0, "var (made) = var o floats[f]")                            \
  X(OP_LOCAL_UPDATE, "lo", -1, 0, "F: t -- ; var (made) = var o t")                                \
  X(OP_INT_OP_CONST, "uo", 0, 0, "I: t -- t o u")                                                  \
  X(OP_FLOAT_INT_OP_CONST, "uo", -1, 1, "F: t -- ; I: -- int(t) o u")                              \
  X(OP_FLOAT_INT_OP_CONST_SAVE, "uol", -1, 0, "F: t -- ; var (made) = int(t) o u")                 \
  X(OP_PUSH_STRING_ARG, "s", 0, 0, "S: frame args -- frame args strings[s] |")                    \
  X(OP_LOCAL_STEP_JUMP_IF, "lfofoi", 0, 0,                                                         \
    "var (made) = var o floats[f]; then ip = i when var o floats[f] (a loop-back)")               \
  X(OP_LOCAL_JUMP_UNLESS, "lfoi", 0, 0, "ip = i unless var o floats[f]")                           \
  X(OP_LOCAL_JUMP_IF, "lfoi", 0, 0, "ip = i when var o floats[f] (a loop-back: spends budget)")

enum Opcode : U32 {
#define KALVO_OPCODE_ENUM(name, ...) name,
  KALVO_OPCODES(KALVO_OPCODE_ENUM)
#undef KALVO_OPCODE_ENUM
  OP_INVALID,  // 100: the conversion chooser's answer for an impossible conversion
};

static_assert(OP_STR_PUSH_FRAME == 78 && OP_BREAKPOINT == 79 && OP_SELECT_LOCAL == 80 &&
                  OP_FUNCTION_LOCALS == 82 && OP_LOAD_LOCAL_FLOAT == 83 &&
                  OP_LOCAL_JUMP_IF == 99 && OP_INVALID == 100,
              "instruction numbers are fixed");

namespace Opcodes {

// A stack effect that depends on an operand or a branch.
constexpr S32 V = 127;

struct Info {
  const char* name;
  const char* format;  // operand kinds, one letter per operand word (see above)
  S32 floatEffect;
  S32 intEffect;
  const char* formula;
};

// The record of an opcode; null for OP_INVALID and above.
const Info* info(U64 opcode);

// The number of words of the instruction at code[ip] (opcode and operands); 0 when it does not
// fit before codeSize or is not an instruction.
U32 length(const CodeWord* code, U32 ip, U32 codeSize);

// The stack effects of the instruction at code[ip] on one of its paths: jumped is the path to its
// jump target (a conditional jump taken, a failed object creation or registration), otherwise
// the path to the next instruction. V effects are resolved from the operands.
void effects(const CodeWord* code, U32 ip, bool jumped, S32* floatEffect, S32* intEffect);

}  // namespace Opcodes

#endif
