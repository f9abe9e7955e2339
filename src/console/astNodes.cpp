// Syntax-tree node behaviour that the parsers rely on: stamping, list chaining, packages, the
// switch rewriting, and each node's preferred type.
#include "console/ast.h"
#include "console/compiler.h"
#include "console/consoleParser.h"

StmtNode* statementList = nullptr;

StmtNode::StmtNode() {
  next = nullptr;
  emitIp = 0;
  listTail = nullptr;
  kind = NodeKind::Unknown;
  ConsoleParser* parser = Compiler::getCurrentParser();
  fileName = parser && parser->getCurrentFile ? parser->getCurrentFile() : nullptr;
  lineNumber = parser && parser->getCurrentLine ? parser->getCurrentLine() : 0;
}

void StmtNode::append(StmtNode* appended) {
  // Every node after the hint is still in the list, so walking on from it finds the end; each
  // node is walked over at most once in the list's life.
  StmtNode* walk = listTail ? listTail : this;
  while (walk->next)
    walk = walk->next;
  walk->next = appended;
  while (walk->next)
    walk = walk->next;
  listTail = walk;
}

void StmtNode::setPackage(StringTableEntry) {}

void FunctionDeclStmtNode::setPackage(StringTableEntry packageName) { package = packageName; }

// ---- Switch rewriting ------------------------------------------------------------------------

void IfStmtNode::propagateSwitchExpr(ExprNode* switchExpr, bool string) {
  // Iterative over the chain of cases, so a switch with thousands of cases needs no deep stack.
  for (IfStmtNode* node = this; node;) {
    node->testExpr = getSwitchOR(switchExpr, node->testExpr, string);
    if (node->propagate && node->elseBlock)
      node = static_cast<IfStmtNode*>(node->elseBlock);
    else
      node = nullptr;
  }
}

ExprNode* IfStmtNode::getSwitchOR(ExprNode* switchExpr, ExprNode* values, bool string) {
  // c(v1) || (c(v2) || (... c(vn))): built from the last value backwards, right-nested, with
  // the values gathered into compiler memory first (no recursion over long value lists).
  U32 count = 0;
  for (StmtNode* walk = values; walk; walk = walk->next)
    count++;
  StmtNode** order = static_cast<StmtNode**>(Compiler::consoleAlloc(count * sizeof(StmtNode*)));
  U32 i = 0;
  for (StmtNode* walk = values; walk; walk = walk->next)
    order[i++] = walk;
  ExprNode* result = nullptr;
  while (i > 0) {
    ExprNode* value = static_cast<ExprNode*>(order[--i]);
    ExprNode* test = string ? static_cast<ExprNode*>(StreqExprNode::alloc(switchExpr, value, true))
                            : IntBinaryExprNode::alloc(ScriptOp::EQ, switchExpr, value);
    result = result ? IntBinaryExprNode::alloc(ScriptOp::OR, test, result) : test;
  }
  return result;
}

// ---- Preferred types -------------------------------------------------------------------------

TypeReq getAssignOpSubType(S32 op) {
  switch (op) {
    case '+':
    case '-':
    case '*':
    case '/':
      return TypeReqFloat;
    default:
      return TypeReqUInt;
  }
}

TypeReq FloatBinaryExprNode::getPreferredType() { return TypeReqFloat; }
TypeReq IntBinaryExprNode::getPreferredType() { return TypeReqUInt; }
TypeReq StreqExprNode::getPreferredType() { return TypeReqUInt; }
TypeReq StrcatExprNode::getPreferredType() { return TypeReqString; }
TypeReq CommaCatExprNode::getPreferredType() { return TypeReqString; }
TypeReq ConditionalExprNode::getPreferredType() { return trueExpr->getPreferredType(); }
TypeReq IntUnaryExprNode::getPreferredType() { return TypeReqUInt; }
TypeReq FloatUnaryExprNode::getPreferredType() { return TypeReqFloat; }
TypeReq VarNode::getPreferredType() { return TypeReqNone; }
TypeReq IntNode::getPreferredType() { return TypeReqUInt; }
TypeReq FloatNode::getPreferredType() { return TypeReqFloat; }
TypeReq StrConstNode::getPreferredType() { return TypeReqString; }
TypeReq ConstantNode::getPreferredType() { return TypeReqString; }
TypeReq AssignExprNode::getPreferredType() { return expr->getPreferredType(); }
TypeReq AssignOpExprNode::getPreferredType() { return getAssignOpSubType(op); }
TypeReq TTagDerefNode::getPreferredType() { return expr->getPreferredType(); }
TypeReq TTagExprNode::getPreferredType() { return TypeReqNone; }
TypeReq FuncCallExprNode::getPreferredType() { return TypeReqString; }
TypeReq SlotAccessNode::getPreferredType() { return TypeReqNone; }
TypeReq SlotAssignNode::getPreferredType() { return TypeReqString; }
TypeReq SlotAssignOpNode::getPreferredType() { return getAssignOpSubType(op); }
TypeReq ObjectDeclNode::getPreferredType() { return TypeReqUInt; }
