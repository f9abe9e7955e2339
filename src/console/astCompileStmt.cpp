// Code generation, statements, and the emitter's bookkeeping (see astCompile_local.h).
#include <stdio.h>

#include <typeinfo>

#include "console/astCompile_local.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

// ---- Emitter ------------------------------------------------------------------------------------

void CodeEmitter::label(const StmtNode* node, U32& slot) {
  // Sizing records the position; writing reaches the same node again and must arrive at the same
  // word. During a replay neither branch runs, so a recorded label is never overwritten.
  if (mode == Sizing)
    slot = pos;
  else if (mode == Writing && slot != pos)
    Compiler::emitMismatch(node, slot, pos);
}

void CodeEmitter::breakLine(StmtNode* node) {
  // Both passes step the same counter: here it counts, while addBreakLine uses it as the index of
  // the next pair.
  if (mode == Sizing)
    CodeBlock::smBreakLineCount++;
  else if (mode == Writing)
    node->addBreakLine(pos);
}

void CodeEmitter::replay(ExprNode* expr, TypeReq type) {
  // A replay while sizing still advances the position but prepares nothing again, so tables and
  // warnings see each operand once. While writing, the mode stays as it is and the words are
  // really emitted.
  const Mode saved = mode;
  if (mode == Sizing)
    mode = Replay;
  expr->emit(*this, type);
  mode = saved;
}

void CodeEmitter::prepareOnly(ExprNode* expr, TypeReq type) {
  // Only sizing prepares; what the nodes stored then is reused by the writing pass.
  if (mode != Sizing)
    return;
  const U32 saved = pos;
  expr->emit(*this, type);
  // Only the position is rolled back. Table entries, slots and chosen forms stay, ready for a
  // later replay or a combined instruction.
  pos = saved;
}

namespace Compiler {

void emitMismatch(const StmtNode* node, U32 recorded, U32 reached) {
  CodeBlock::smSizeMismatchCount++;
  // The mangled class name starts with its length.
  const char* kind = typeid(*node).name();
  while (*kind >= '0' && *kind <= '9')
    kind++;
  char msg[256];
  dSprintf(msg, sizeof(msg),
           "code generation: %s at %s line %d sized to start at %u, written at %u", kind,
           node->fileName ? node->fileName : "<input>", node->lineNumber, recorded, reached);
  AssertFatal(false, msg);
}

void emitBlock(StmtNode* block, CodeEmitter& e, const LoopLabels* loop) {
  for (StmtNode* walk = block; walk; walk = walk->getNext()) {
    // The next statement and the line below it (its last operand, built just before it) are
    // fetched while this one is emitted.
    if (walk->next) {
      __builtin_prefetch(walk->next);
      prefetchBelow(walk->next, 64);
    }
    // The label comes before the statement's first word, so a size difference in one statement
    // shows up at the next one in the block.
    e.label(walk, walk->emitIp);
    walk->emitStmt(e, loop);
  }
}

// Equal types, or a source of none, give OP_INVALID, so callers compare the types first, as
// emitConv does.
U32 conversionOp(TypeReq src, TypeReq dst) {
  switch (src) {
    case TypeReqString:
      switch (dst) {
        case TypeReqUInt: return OP_STRING_TO_INT;
        case TypeReqFloat: return OP_STRING_TO_FLOAT;
        case TypeReqNone: return OP_STRING_TO_NONE;
        default: break;
      }
      break;
    case TypeReqFloat:
      switch (dst) {
        case TypeReqUInt: return OP_FLOAT_TO_INT;
        case TypeReqString: return OP_FLOAT_TO_STRING;
        case TypeReqNone: return OP_FLOAT_TO_NONE;
        default: break;
      }
      break;
    case TypeReqUInt:
      switch (dst) {
        case TypeReqFloat: return OP_INT_TO_FLOAT;
        case TypeReqString: return OP_INT_TO_STRING;
        case TypeReqNone: return OP_INT_TO_NONE;
        default: break;
      }
      break;
    default: break;
  }
  return OP_INVALID;
}

}  // namespace Compiler

using namespace Compiler;

// ---- Break lines ---------------------------------------------------------------------------------

void StmtNode::addBreakLine(U32 ip) {
  // The index is taken even when the pair is not stored, so the count stays complete.
  const U32 k = CodeBlock::smBreakLineCount++;
  CodeBlock* block = getBreakCodeBlock();
  // The table was sized by the counting pass; a line beyond it is not recorded.
  if (block && block->lineBreakPairs && k < block->lineBreakPairCount) {
    // Pairs lie flat as line, then position: k = 3 fills entries 6 and 7.
    block->lineBreakPairs[2 * k] = CodeWord(U32(lineNumber));
    block->lineBreakPairs[2 * k + 1] = ip;
  }
}

// ---- Plain statements ----------------------------------------------------------------------------

void StmtNode::emitStmt(CodeEmitter&, const LoopLabels*) {}

// A jump to the loop's target; outside a loop nothing (with a warning once).
static void emitLoopJump(StmtNode* node, CodeEmitter& e, const LoopLabels* loop, bool isBreak) {
  // Leaving before breakLine keeps an ignored statement out of the break table in both passes.
  if (!loop) {
    if (e.preparing())
      Con::warnf(ConsoleLogEntry::General, "%s (%d): %s outside of loop... ignoring.",
                 node->fileName ? node->fileName : "", node->lineNumber,
                 isBreak ? "break" : "continue");
    return;
  }
  e.breakLine(node);
  e.word(OP_JUMP);
  // While sizing, breakIp is not yet known, but only the word's presence counts; by the writing
  // pass the loop's labels have been recorded.
  e.word(isBreak ? loop->breakIp : loop->continueIp);
}

void BreakStmtNode::emitStmt(CodeEmitter& e, const LoopLabels* loop) {
  emitLoopJump(this, e, loop, true);
}

void ContinueStmtNode::emitStmt(CodeEmitter& e, const LoopLabels* loop) {
  emitLoopJump(this, e, loop, false);
}

void ExprNode::emitStmt(CodeEmitter& e, const LoopLabels*) {
  e.breakLine(this);
  // Asking for type none makes the expression drop its value, so a statement leaves nothing on the
  // stacks.
  emit(e, TypeReqNone);
}

void ReturnStmtNode::emitStmt(CodeEmitter& e, const LoopLabels*) {
  e.breakLine(this);
  if (expr)
    expr->emit(e, TypeReqString);
  e.word(OP_RETURN);
}

void TTagSetStmtNode::emitStmt(CodeEmitter&, const LoopLabels*) {}

// ---- If ------------------------------------------------------------------------------------------

void IfStmtNode::emitStmt(CodeEmitter& e, const LoopLabels* loop) {
  e.breakLine(this);
  if (e.preparing())
    integerTest = testExpr->getPreferredType() == TypeReqUInt;
  emitTestJump(e, testExpr, integerTest, false, false);
  const U32 toElse = e.hole();
  emitBlock(thenBlock, e, loop);
  // If the test's hole is word 11 and the then block fills 12 to 19, the jump is 20, its hole 21,
  // and word 11 is patched to 22, where the else block starts.
  if (elseBlock) {
    e.word(OP_JUMP);
    const U32 toEnd = e.hole();
    e.patch(toElse, e.ip());
    emitBlock(elseBlock, e, loop);
    e.patch(toEnd, e.ip());
  } else {
    e.patch(toElse, e.ip());
  }
}

// ---- Loops ---------------------------------------------------------------------------------------

void LoopStmtNode::emitStmt(CodeEmitter& e, const LoopLabels*) {
  e.breakLine(this);
  if (initExpr)
    initExpr->emit(e, TypeReqNone);
  if (e.preparing())
    integerTest = testExpr->getPreferredType() == TypeReqUInt;
  const TypeReq testType = integerTest ? TypeReqUInt : TypeReqFloat;
  // The test's constants enter the tables before the body's, as it reads in the source.
  if (isDoLoop) {
    // A do loop has no test at the top, yet emitStepBackJump expects one already prepared, so it
    // is prepared here without taking up words.
    e.prepareOnly(testExpr, testType);
  } else {
    emitTestJump(e, testExpr, integerTest, false, false);
    e.word(labels.breakIp);
  }
  // The backward jump lands here, below the top test, because the test is emitted again after the
  // step.
  const U32 bodyStart = e.ip();
  emitBlock(body, e, &labels);
  // Continue lands on the step, so a skipped iteration still advances the loop before testing.
  e.label(this, labels.continueIp);
  emitStepBackJump(e, stepExpr, testExpr, integerTest);
  // emitStepBackJump ends with a jump instruction that still lacks its target; this word supplies
  // it.
  e.word(bodyStart);
  e.label(this, labels.breakIp);
}

// ---- Function declarations -----------------------------------------------------------------------

void FunctionDeclStmtNode::emitStmt(CodeEmitter& e, const LoopLabels*) {
  if (e.preparing()) {
    // The body's constants go to the function tables.
    setCurrentStringTable(&getFunctionStringTable());
    setCurrentFloatTable(&getFunctionFloatTable());
    paramCount = 0;
    slotFirst = beginFunctionSlots();
    for (StmtNode* walk = params; walk; walk = walk->getNext()) {
      precompileIdent(static_cast<VarNode*>(walk)->varName);
      addParamSlot(static_cast<VarNode*>(walk)->varName);
      paramCount++;
    }
    precompileIdent(functionName);
    precompileIdent(namespaceName);
    precompileIdent(package);
  }
  e.word(OP_DECLARE_FUNCTION);
  e.ident(functionName);
  e.ident(namespaceName);
  e.ident(package);
  e.word(body ? 1 : 0);
  const U32 toEnd = e.hole();
  e.word(paramCount);
  for (StmtNode* walk = params; walk; walk = walk->getNext())
    e.ident(static_cast<VarNode*>(walk)->varName);
  const U32 toLocals = e.hole();
  // Set in both passes, because plainLocal reads it while writing too and must give the same
  // answer as while sizing.
  CodeBlock::smInFunction = true;
  // No loop labels are passed in, so a break in the body cannot jump to a loop around the
  // declaration.
  emitBlock(body, e, nullptr);
  CodeBlock::smInFunction = false;
  if (e.preparing()) {
    setCurrentStringTable(&getGlobalStringTable());
    setCurrentFloatTable(&getGlobalFloatTable());
    // Read only after the body, since its variables ask for their slots while it is being
    // prepared.
    slotCount = endFunctionSlots();
  }
  // The final return carries the declaration's line.
  e.breakLine(this);
  e.word(OP_RETURN);
  // The slot table, past the return (no run reaches it).
  e.patch(toLocals, e.ip());
  e.word(OP_FUNCTION_LOCALS);
  e.word(slotCount);
  // With slotFirst 10 and slotCount 3, the names of slots 10, 11 and 12 are written.
  for (U32 i = 0; i < slotCount; i++)
    e.ident(functionSlotName(slotFirst + i));
  e.patch(toEnd, e.ip());
}
