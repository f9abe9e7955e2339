// Code generation, statements: the two passes over statement lists.
//
// Contract of every node: precompile returns the exact number of code words that compile will
// write for the same arguments, registers its constants and identifiers in the compiler tables
// and computes its jump offsets (relative to its first word, ip0); compile writes those words and
// returns the position after them. The code block checks the totals ("precompile size mismatch").
#include "console/astCompile_local.h"

#include "console/codeBlock.h"
#include "console/console.h"

namespace Compiler {

U32 precompileBlock(StmtNode* block, U32 loopCount) {
  U32 sum = 0;
  for (StmtNode* walk = block; walk; walk = walk->getNext())
    sum += walk->precompileStmt(loopCount);
  return sum;
}

U32 compileBlock(StmtNode* block, CodeWord* codeStream, U32 ip, U32 continueIp, U32 breakIp) {
  for (StmtNode* walk = block; walk; walk = walk->getNext())
    ip = walk->compileStmt(codeStream, ip, continueIp, breakIp);
  return ip;
}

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

void StmtNode::addBreakCount() { CodeBlock::smBreakLineCount++; }

void StmtNode::addBreakLine(U32 ip) {
  const U32 k = CodeBlock::smBreakLineCount++;
  CodeBlock* block = getBreakCodeBlock();
  // The table was sized by the counting pass; a line beyond it is not recorded.
  if (block && block->lineBreakPairs && k < block->lineBreakPairCount) {
    block->lineBreakPairs[2 * k] = CodeWord(U32(lineNumber));
    block->lineBreakPairs[2 * k + 1] = ip;
  }
}

// ---- Plain statements ----------------------------------------------------------------------------

U32 StmtNode::precompileStmt(U32) { return 0; }
U32 StmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }

U32 BreakStmtNode::precompileStmt(U32 loopCount) {
  if (loopCount) {
    addBreakCount();
    return 2;
  }
  Con::warnf(ConsoleLogEntry::General, "%s (%d): break outside of loop... ignoring.",
             fileName ? fileName : "", lineNumber);
  return 0;
}

U32 BreakStmtNode::compileStmt(CodeWord* code, U32 ip, U32, U32 breakIp) {
  if (breakIp) {
    addBreakLine(ip);
    code[ip++] = OP_JUMP;
    code[ip++] = breakIp;
  }
  return ip;
}

U32 ContinueStmtNode::precompileStmt(U32 loopCount) {
  if (loopCount) {
    addBreakCount();
    return 2;
  }
  Con::warnf(ConsoleLogEntry::General, "%s (%d): continue outside of loop... ignoring.",
             fileName ? fileName : "", lineNumber);
  return 0;
}

U32 ContinueStmtNode::compileStmt(CodeWord* code, U32 ip, U32 continueIp, U32) {
  if (continueIp) {
    addBreakLine(ip);
    code[ip++] = OP_JUMP;
    code[ip++] = continueIp;
  }
  return ip;
}

U32 ExprNode::precompileStmt(U32) {
  addBreakCount();
  return precompile(TypeReqNone);
}

U32 ExprNode::compileStmt(CodeWord* code, U32 ip, U32, U32) {
  addBreakLine(ip);
  return compile(code, ip, TypeReqNone);
}

U32 ReturnStmtNode::precompileStmt(U32) {
  addBreakCount();
  return 1 + (expr ? expr->precompile(TypeReqString) : 0);
}

U32 ReturnStmtNode::compileStmt(CodeWord* code, U32 ip, U32, U32) {
  addBreakLine(ip);
  if (expr)
    ip = expr->compile(code, ip, TypeReqString);
  code[ip++] = OP_RETURN;
  return ip;
}

U32 TTagSetStmtNode::precompileStmt(U32) { return 0; }
U32 TTagSetStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }

// ---- If ------------------------------------------------------------------------------------------

U32 IfStmtNode::precompileStmt(U32 loopCount) {
  addBreakCount();
  integerTest = testExpr->getPreferredType() == TypeReqUInt;
  const U32 testSize = testExpr->precompile(integerTest ? TypeReqUInt : TypeReqFloat);
  const U32 thenSize = precompileBlock(thenBlock, loopCount);
  if (elseBlock) {
    elseOffset = testSize + thenSize + 4;
    endOffset = elseOffset + precompileBlock(elseBlock, loopCount);
  } else {
    endOffset = testSize + thenSize + 2;
    elseOffset = endOffset;
  }
  return endOffset;
}

U32 IfStmtNode::compileStmt(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) {
  const U32 start = ip;
  addBreakLine(ip);
  ip = testExpr->compile(code, ip, integerTest ? TypeReqUInt : TypeReqFloat);
  code[ip++] = integerTest ? OP_JUMP_IF_INT_ZERO : OP_JUMP_IF_FLOAT_ZERO;
  if (elseBlock) {
    code[ip++] = start + elseOffset;
    ip = compileBlock(thenBlock, code, ip, continueIp, breakIp);
    code[ip++] = OP_JUMP;
    code[ip++] = start + endOffset;
    ip = compileBlock(elseBlock, code, ip, continueIp, breakIp);
  } else {
    code[ip++] = start + endOffset;
    ip = compileBlock(thenBlock, code, ip, continueIp, breakIp);
  }
  return ip;
}

// ---- Loops ---------------------------------------------------------------------------------------

U32 LoopStmtNode::precompileStmt(U32 loopCount) {
  addBreakCount();
  const U32 initSize = initExpr ? initExpr->precompile(TypeReqNone) : 0;
  integerTest = testExpr->getPreferredType() == TypeReqUInt;
  const U32 testSize = testExpr->precompile(integerTest ? TypeReqUInt : TypeReqFloat);
  const U32 bodySize = precompileBlock(body, loopCount + 1);
  const U32 stepSize = stepExpr ? stepExpr->precompile(TypeReqNone) : 0;
  bodyStartOffset = isDoLoop ? initSize : initSize + testSize + 2;
  continueOffset = bodyStartOffset + bodySize;
  breakOffset = continueOffset + stepSize + testSize + 2;
  return breakOffset;
}

U32 LoopStmtNode::compileStmt(CodeWord* code, U32 ip, U32, U32) {
  const U32 start = ip;
  addBreakLine(ip);
  const TypeReq testType = integerTest ? TypeReqUInt : TypeReqFloat;
  if (initExpr)
    ip = initExpr->compile(code, ip, TypeReqNone);
  if (!isDoLoop) {
    ip = testExpr->compile(code, ip, testType);
    code[ip++] = integerTest ? OP_JUMP_IF_INT_ZERO : OP_JUMP_IF_FLOAT_ZERO;
    code[ip++] = start + breakOffset;
  }
  ip = compileBlock(body, code, ip, start + continueOffset, start + breakOffset);
  if (stepExpr)
    ip = stepExpr->compile(code, ip, TypeReqNone);
  ip = testExpr->compile(code, ip, testType);
  code[ip++] = integerTest ? OP_JUMP_IF_INT_NONZERO : OP_JUMP_IF_FLOAT_NONZERO;
  code[ip++] = start + bodyStartOffset;
  return ip;
}

// ---- Function declarations -----------------------------------------------------------------------

U32 FunctionDeclStmtNode::precompileStmt(U32) {
  // The body's constants go to the function tables.
  setCurrentStringTable(&getFunctionStringTable());
  setCurrentFloatTable(&getFunctionFloatTable());
  CodeBlock::smInFunction = true;

  paramCount = 0;
  for (StmtNode* walk = params; walk; walk = walk->getNext()) {
    precompileIdent(static_cast<VarNode*>(walk)->varName);
    paramCount++;
  }
  precompileIdent(functionName);
  precompileIdent(namespaceName);
  precompileIdent(package);
  const U32 bodySize = precompileBlock(body, 0);

  CodeBlock::smInFunction = false;
  setCurrentStringTable(&getGlobalStringTable());
  setCurrentFloatTable(&getGlobalFloatTable());

  addBreakCount();
  endOffset = bodySize + paramCount + 8;
  return endOffset;
}

U32 FunctionDeclStmtNode::compileStmt(CodeWord* code, U32 ip, U32, U32) {
  const U32 start = ip;
  code[ip++] = OP_DECLARE_FUNCTION;
  code[ip] = STEtoU32(functionName, ip);
  ip++;
  code[ip] = STEtoU32(namespaceName, ip);
  ip++;
  code[ip] = STEtoU32(package, ip);
  ip++;
  code[ip++] = body ? 1 : 0;
  code[ip++] = start + endOffset;
  code[ip++] = paramCount;
  for (StmtNode* walk = params; walk; walk = walk->getNext()) {
    code[ip] = STEtoU32(static_cast<VarNode*>(walk)->varName, ip);
    ip++;
  }
  CodeBlock::smInFunction = true;
  ip = compileBlock(body, code, ip, 0, 0);
  CodeBlock::smInFunction = false;
  // The final return carries the declaration's line.
  addBreakLine(ip);
  code[ip++] = OP_RETURN;
  return ip;
}
