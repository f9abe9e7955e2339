// Code generation's emitter and shared helpers (inside the console folder only).
//
// One emitter, two passes. Every node has one emitting operation (StmtNode::emitStmt,
// ExprNode::emit) that both passes run, so an instruction's size is stated once, by the words
// it emits:
//
// - Sizing: nothing is stored; the emitter counts words from position 0 and the nodes prepare
//   (enter their constants and identifiers into the compiler tables, choose sub-types, warn).
//   The positions that a jump needs before the code there exists (a loop's continue and break
//   targets) and the first word of each listed statement are recorded in the nodes.
// - Writing: the same walk stores each word into a buffer of the counted size. Every store is
//   checked against that capacity before it is made. A recorded position that the writing pass
//   reaches at a different place is a broken invariant: it asserts, naming the node's kind and
//   line.
// - Replay: a sizing pass over a subtree emitted a second time (a loop's test); it counts
//   without preparing again, so tables, warnings and types are made once.
//
// Forward jumps inside one node write a hole and patch it once the target is reached, so no
// offset is computed by hand.
#ifndef KALVO_CONSOLE_ASTCOMPILE_LOCAL_H
#define KALVO_CONSOLE_ASTCOMPILE_LOCAL_H

#include "console/ast.h"
#include "console/compiler.h"
#include "console/opcodes.h"

class CodeEmitter {
public:
  enum Mode { Sizing, Replay, Writing };

  // A sizing emitter.
  CodeEmitter() = default;
  // A writing emitter over code[0, capacity).
  CodeEmitter(CodeWord* code, U32 capacity) : mode(Writing), code(code), capacity(capacity) {}

  // True in the sizing pass proper: nodes prepare their tables, types and warnings.
  bool preparing() const { return mode == Sizing; }
  bool writing() const { return mode == Writing; }
  U32 ip() const { return pos; }
  // Words the writing pass could not store (the buffer was full); 0 when all went in.
  U32 overflow() const { return lost; }

  void word(CodeWord w) {
    if (mode == Writing) {
      if (pos < capacity)
        code[pos] = w;
      else
        lost++;
    }
    pos++;
  }
  // An identifier's word (the conversion in force may record its position).
  void ident(StringTableEntry ste) {
    if (mode == Writing)
      word(Compiler::STEtoU32(ste, pos));
    else
      pos++;
  }
  // A float constant's word: the index of the table entry that ticket (from
  // CompilerFloatTable::add) resolved to.
  void floatConst(U32 ticket) {
    if (mode == Writing)
      word(Compiler::floatConstIndex(ticket));
    else
      pos++;
  }
  // Writes a placeholder for a forward target and returns its position for patch.
  U32 hole() {
    const U32 at = pos;
    word(0);
    return at;
  }
  void patch(U32 at, U32 target) {
    if (mode == Writing && at < capacity)
      code[at] = target;
  }
  // Sizing: records the current position in slot. Writing: asserts that it is still there.
  void label(const StmtNode* node, U32& slot);
  // The line-table entry of a statement starting here: counted when sizing, written when writing.
  void breakLine(StmtNode* node);

  // Emits expr once more in a sizing pass without preparing it again (see Replay).
  void replay(ExprNode* expr, TypeReq type);
  // Prepares expr now without counting its words, for a node whose code comes later but whose
  // constants must enter the tables first (the table order follows the source); the later
  // emission goes through replay. Does nothing outside the sizing pass proper.
  void prepareOnly(ExprNode* expr, TypeReq type);

private:
  Mode mode = Sizing;
  CodeWord* code = nullptr;
  U32 capacity = 0;
  U32 pos = 0;
  U32 lost = 0;
};

namespace Compiler {

// Nodes come from compiler memory in parse order, so the nodes that a descent down a
// left-leaning chain visits next (an operator's left operand is built before its right one) lie
// a few hundred bytes below the current one. Fetching those lines ahead of the walk hides the
// latency of a tree larger than the caches, where each step down would otherwise wait for the
// node it is about to call. A prefetch never faults: an address outside compiler memory (at the
// start of a block) costs nothing.
inline void prefetchBelow(const void* node, uintptr_t distance = 384) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(node) - distance;
  __builtin_prefetch(reinterpret_cast<const void*>(at));
  __builtin_prefetch(reinterpret_cast<const void*>(at - 64));
}

// Emits each statement of the list in order (recording or checking its first word).
void emitBlock(StmtNode* block, CodeEmitter& e, const LoopLabels* loop);
// The one instruction converting a value of type src to dst; OP_INVALID when there is none.
U32 conversionOp(TypeReq src, TypeReq dst);
// Emits test (an integer value when integerTest, else a float) and the conditional jump on it,
// up to the target word, which the caller writes next: with jumpIfTrue the jump is taken when
// the test holds (a loop's back jump), otherwise when it fails. A comparison of a local slot
// with a number constant is one instruction. prepared: the test was prepared before (emitted
// or prepareOnly), so this emission replays it.
void emitTestJump(CodeEmitter& e, ExprNode* test, bool integerTest, bool jumpIfTrue,
                  bool prepared);
// Emits a loop's step (step may be null) and its back jump on test (prepared before), up to the
// target word: a step updating a local slot by a constant and a test comparing that slot with a
// constant are one instruction.
void emitStepBackJump(CodeEmitter& e, ExprNode* step, ExprNode* test, bool integerTest);
// Reports a recorded position that the writing pass reached elsewhere (asserts).
void emitMismatch(const StmtNode* node, U32 recorded, U32 reached);

}  // namespace Compiler

#endif
