// PLACEHOLDER for code generation (to be replaced wholesale by the code-generation work).
//
// The syntax tree declares its code-emitting operations; until code generation exists every
// precompile reports 0 words and every compile emits nothing and returns the start position, so
// the front end links and can be tested on its own. Delete this file when the real passes land.
#include "console/ast.h"

U32 StmtNode::precompileStmt(U32) { return 0; }
U32 StmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
void StmtNode::addBreakCount() {}
void StmtNode::addBreakLine(U32) {}

U32 BreakStmtNode::precompileStmt(U32) { return 0; }
U32 BreakStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 ContinueStmtNode::precompileStmt(U32) { return 0; }
U32 ContinueStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 ExprNode::precompileStmt(U32) { return precompile(TypeReqNone); }
U32 ExprNode::compileStmt(CodeWord* code, U32 ip, U32, U32) { return compile(code, ip, TypeReqNone); }
U32 ReturnStmtNode::precompileStmt(U32) { return 0; }
U32 ReturnStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 IfStmtNode::precompileStmt(U32) { return 0; }
U32 IfStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 LoopStmtNode::precompileStmt(U32) { return 0; }
U32 LoopStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 TTagSetStmtNode::precompileStmt(U32) { return 0; }
U32 TTagSetStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }
U32 FunctionDeclStmtNode::precompileStmt(U32) { return 0; }
U32 FunctionDeclStmtNode::compileStmt(CodeWord*, U32 ip, U32, U32) { return ip; }

#define KALVO_EXPR_STUB(Class)                                             \
  U32 Class::precompile(TypeReq) { return 0; }                             \
  U32 Class::compile(CodeWord*, U32 ip, TypeReq) { return ip; }

KALVO_EXPR_STUB(FloatBinaryExprNode)
KALVO_EXPR_STUB(IntBinaryExprNode)
KALVO_EXPR_STUB(StreqExprNode)
KALVO_EXPR_STUB(StrcatExprNode)
KALVO_EXPR_STUB(CommaCatExprNode)
KALVO_EXPR_STUB(ConditionalExprNode)
KALVO_EXPR_STUB(IntUnaryExprNode)
KALVO_EXPR_STUB(FloatUnaryExprNode)
KALVO_EXPR_STUB(VarNode)
KALVO_EXPR_STUB(IntNode)
KALVO_EXPR_STUB(FloatNode)
KALVO_EXPR_STUB(StrConstNode)
KALVO_EXPR_STUB(ConstantNode)
KALVO_EXPR_STUB(AssignExprNode)
KALVO_EXPR_STUB(AssignOpExprNode)
KALVO_EXPR_STUB(TTagDerefNode)
KALVO_EXPR_STUB(TTagExprNode)
KALVO_EXPR_STUB(FuncCallExprNode)
KALVO_EXPR_STUB(SlotAccessNode)
KALVO_EXPR_STUB(SlotAssignNode)
KALVO_EXPR_STUB(SlotAssignOpNode)
KALVO_EXPR_STUB(ObjectDeclNode)

U32 ObjectDeclNode::precompileSubObject(bool) { return 0; }
U32 ObjectDeclNode::compileSubObject(CodeWord*, U32 ip, bool) { return ip; }
