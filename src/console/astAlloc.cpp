// Construction of syntax-tree nodes: each class's alloc takes compiler memory, constructs the node
// in place (which stamps file and line from the running parser) and stores the parser's values.
// Nodes are released only with the compiler memory as a whole.
#include <new>

#include "console/ast.h"
#include "console/compiler.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

// Takes raw compiler memory and builds a T in it with placement new. The `T()` form matters: it
// zeroes the members of these classes before the StmtNode constructor and the member initialisers
// (depth 1, saveSlot -1) run. The kind is stamped last because only here is the concrete class
// known; without it nodeAs would not recognise the node.
template <class T> T* newNode() {
  T* node = new (Compiler::consoleAlloc(sizeof(T))) T();
  node->kind = T::kKind;
  return node;
}

// A missing child counts as height 0, so optional parts such as an index need no test in the
// callers. The height is read, not computed by recursion, since children are finished before their
// parent.
U32 depthOf(const ExprNode* expr) { return expr ? expr->depth : 0; }

// Height of the tallest expression in a chain: siblings do not nest, so heights 1, 3 and 2 give 3,
// and an empty list gives 0. The cast is unchecked, so the chain must hold expressions only. A
// node chained on after its parent was built is not counted in the parent's height.
U32 listDepth(const StmtNode* list) {
  U32 depth = 0;
  for (const StmtNode* walk = list; walk; walk = walk->next) {
    const U32 d = static_cast<const ExprNode*>(walk)->depth;
    depth = d > depth ? d : depth;
  }
  return depth;
}

// Picks the taller of two children; calls are nested for nodes with three or more.
U32 maxOf(U32 a, U32 b) { return a > b ? a : b; }

// Stamps node with its height over its deepest child; past the bound the parse is told to end.
template <class T> T* withDepth(T* node, U32 childDepth) {
  node->depth = childDepth + 1;
  // The bound itself is allowed: a child of height 2047 gives 2048 and passes, one of 2048 gives
  // 2049 and raises the flag. The node is still returned whole, so the caller goes on with a
  // usable pointer; the flag is only ever raised here, not cleared.
  if (node->depth > ExprNode::kMaxExprDepth)
    Compiler::gExprTooDeep = true;
  return node;
}

}  // namespace

BreakStmtNode* BreakStmtNode::alloc() { return newNode<BreakStmtNode>(); }

// Like a break, it stores no target: emitStmt is handed the labels of the innermost loop.
ContinueStmtNode* ContinueStmtNode::alloc() { return newNode<ContinueStmtNode>(); }

// Statements have no depth of their own; the value's height was already checked when that
// expression was built.
ReturnStmtNode* ReturnStmtNode::alloc(ExprNode* expr) {
  ReturnStmtNode* ret = newNode<ReturnStmtNode>();
  ret->expr = expr;
  return ret;
}

IfStmtNode* IfStmtNode::alloc(S32 lineNumber, ExprNode* testExpr, StmtNode* thenBlock,
                              StmtNode* elseBlock, bool propagate) {
  IfStmtNode* ret = newNode<IfStmtNode>();
  // Replaces the line stamped by the constructor: the blocks are already parsed by now, so the
  // parser's current line may lie well past the keyword.
  ret->lineNumber = lineNumber;
  ret->testExpr = testExpr;
  ret->thenBlock = thenBlock;
  ret->elseBlock = elseBlock;
  ret->integerTest = false;
  ret->propagate = propagate;
  return ret;
}

LoopStmtNode* LoopStmtNode::alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr,
                                  ExprNode* stepExpr, StmtNode* body, bool isDoLoop) {
  LoopStmtNode* ret = newNode<LoopStmtNode>();
  ret->lineNumber = lineNumber;
  // After this testExpr is not null, whereas initExpr and stepExpr are stored as given, null
  // included. The substitute node carries the parser's current line, not lineNumber.
  ret->testExpr = testExpr ? testExpr : IntNode::alloc(1);
  ret->initExpr = initExpr;
  ret->stepExpr = stepExpr;
  ret->body = body;
  ret->isDoLoop = isDoLoop;
  ret->labels = {0, 0};
  ret->integerTest = false;
  return ret;
}

FloatBinaryExprNode* FloatBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right) {
  FloatBinaryExprNode* ret = newNode<FloatBinaryExprNode>();
  ret->op = op;
  ret->left = left;
  ret->right = right;
  // Each operator adds one level, so a left-nested chain of n plain operands has height n: `a + b
  // + c` gives 3.
  return withDepth(ret, maxOf(depthOf(left), depthOf(right)));
}

IntBinaryExprNode* IntBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right) {
  IntBinaryExprNode* ret = newNode<IntBinaryExprNode>();
  ret->op = op;
  ret->left = left;
  ret->right = right;
  // The parser supplies only op; subType and opcode start as neutral values, and saveSlot keeps
  // its initial -1, meaning no store is requested.
  ret->subType = TypeReqNone;
  ret->opcode = 0;
  return withDepth(ret, maxOf(depthOf(left), depthOf(right)));
}

StreqExprNode* StreqExprNode::alloc(ExprNode* left, ExprNode* right, bool equal) {
  StreqExprNode* ret = newNode<StreqExprNode>();
  // The inherited op is unused as an operator code here; equal tells the two comparisons apart.
  ret->op = 0;
  ret->left = left;
  ret->right = right;
  ret->equal = equal;
  return withDepth(ret, maxOf(depthOf(left), depthOf(right)));
}

StrcatExprNode* StrcatExprNode::alloc(ExprNode* left, ExprNode* right, S32 joinChar) {
  StrcatExprNode* ret = newNode<StrcatExprNode>();
  ret->op = 0;
  ret->left = left;
  ret->right = right;
  ret->joinChar = joinChar;
  return withDepth(ret, maxOf(depthOf(left), depthOf(right)));
}

CommaCatExprNode* CommaCatExprNode::alloc(ExprNode* left, ExprNode* right) {
  CommaCatExprNode* ret = newNode<CommaCatExprNode>();
  ret->op = 0;
  ret->left = left;
  ret->right = right;
  return withDepth(ret, maxOf(depthOf(left), depthOf(right)));
}

ConditionalExprNode* ConditionalExprNode::alloc(ExprNode* testExpr, ExprNode* trueExpr,
                                                ExprNode* falseExpr) {
  ConditionalExprNode* ret = newNode<ConditionalExprNode>();
  ret->testExpr = testExpr;
  ret->trueExpr = trueExpr;
  ret->falseExpr = falseExpr;
  ret->integerTest = false;
  // All three branches count, although only one of the last two supplies the value, because passes
  // over the tree descend into both.
  return withDepth(ret, maxOf(depthOf(testExpr), maxOf(depthOf(trueExpr), depthOf(falseExpr))));
}

IntUnaryExprNode* IntUnaryExprNode::alloc(S32 op, ExprNode* expr) {
  IntUnaryExprNode* ret = newNode<IntUnaryExprNode>();
  ret->op = op;
  ret->expr = expr;
  ret->integerTest = false;
  return withDepth(ret, depthOf(expr));
}

FloatUnaryExprNode* FloatUnaryExprNode::alloc(S32 op, ExprNode* expr) {
  FloatUnaryExprNode* ret = newNode<FloatUnaryExprNode>();
  ret->op = op;
  ret->expr = expr;
  return withDepth(ret, depthOf(expr));
}

VarNode* VarNode::alloc(StringTableEntry varName, ExprNode* indexExpr) {
  VarNode* ret = newNode<VarNode>();
  ret->varName = varName;
  ret->indexExpr = indexExpr;
  // Access is by name until the sizing pass finds a local slot. A plain variable has height 1; one
  // whose index has height 3 has height 4.
  ret->slot = -1;
  return withDepth(ret, depthOf(indexExpr));
}

IntNode* IntNode::alloc(S32 value) {
  IntNode* ret = newNode<IntNode>();
  ret->value = value;
  ret->index = 0;
  // A leaf skips withDepth and keeps the initial depth of 1.
  return ret;
}

FloatNode* FloatNode::alloc(F64 value) {
  FloatNode* ret = newNode<FloatNode>();
  ret->value = value;
  ret->index = 0;
  return ret;
}

StrConstNode* StrConstNode::alloc(const char* text, bool tag) {
  StrConstNode* ret = newNode<StrConstNode>();
  ret->text = text;
  ret->number = 0;
  ret->index = 0;
  ret->tag = tag;
  return ret;
}

ConstantNode* ConstantNode::alloc(StringTableEntry value) {
  ConstantNode* ret = newNode<ConstantNode>();
  ret->value = value;
  ret->number = 0;
  ret->index = 0;
  return ret;
}

AssignExprNode* AssignExprNode::alloc(StringTableEntry varName, ExprNode* indexExpr,
                                      ExprNode* expr) {
  AssignExprNode* ret = newNode<AssignExprNode>();
  ret->varName = varName;
  ret->expr = expr;
  ret->indexExpr = indexExpr;
  ret->subType = TypeReqNone;
  ret->slot = -1;
  // The target's index counts as well as the value, so `x = a + b` has height 3: the sum's 2 plus
  // the assignment.
  return withDepth(ret, maxOf(depthOf(expr), depthOf(indexExpr)));
}

AssignOpExprNode* AssignOpExprNode::alloc(StringTableEntry varName, ExprNode* indexExpr,
                                          ExprNode* expr, S32 op) {
  AssignOpExprNode* ret = newNode<AssignOpExprNode>();
  ret->varName = varName;
  ret->expr = expr;
  ret->indexExpr = indexExpr;
  ret->op = op;
  ret->opcode = 0;
  ret->subType = TypeReqNone;
  ret->slot = -1;
  return withDepth(ret, maxOf(depthOf(expr), depthOf(indexExpr)));
}

TTagSetStmtNode* TTagSetStmtNode::alloc(StringTableEntry tag, ExprNode* valueExpr,
                                        ExprNode* stringExpr) {
  TTagSetStmtNode* ret = newNode<TTagSetStmtNode>();
  ret->tag = tag;
  ret->valueExpr = valueExpr;
  ret->stringExpr = stringExpr;
  return ret;
}

TTagDerefNode* TTagDerefNode::alloc(ExprNode* expr) {
  TTagDerefNode* ret = newNode<TTagDerefNode>();
  ret->expr = expr;
  return withDepth(ret, depthOf(expr));
}

TTagExprNode* TTagExprNode::alloc(StringTableEntry tag) {
  TTagExprNode* ret = newNode<TTagExprNode>();
  ret->tag = tag;
  return ret;
}

FuncCallExprNode* FuncCallExprNode::alloc(StringTableEntry functionName,
                                          StringTableEntry namespaceName, ExprNode* args,
                                          bool dot) {
  FuncCallExprNode* ret = newNode<FuncCallExprNode>();
  ret->functionName = functionName;
  ret->namespaceName = namespaceName;
  ret->args = args;
  // The dot decides first, whatever the namespace. Otherwise the namespace is tested for null
  // before the comparison, which ignores letter case, so `parent::` also makes a parent call.
  if (dot)
    ret->callKind = MethodCall;
  else if (namespaceName && !dStricmp(namespaceName, "Parent"))
    ret->callKind = ParentCall;
  else
    ret->callKind = FunctionCall;
  // For a method call the object expression heads args, so chained calls grow in height through
  // it. A call without arguments has height 1.
  return withDepth(ret, listDepth(args));
}

SlotAccessNode* SlotAccessNode::alloc(ExprNode* objectExpr, ExprNode* indexExpr,
                                      StringTableEntry fieldName) {
  SlotAccessNode* ret = newNode<SlotAccessNode>();
  ret->objectExpr = objectExpr;
  ret->indexExpr = indexExpr;
  ret->fieldName = fieldName;
  return withDepth(ret, maxOf(depthOf(objectExpr), depthOf(indexExpr)));
}

SlotAssignNode* SlotAssignNode::alloc(ExprNode* objectExpr, ExprNode* indexExpr,
                                      StringTableEntry fieldName, ExprNode* valueExpr) {
  SlotAssignNode* ret = newNode<SlotAssignNode>();
  ret->objectExpr = objectExpr;
  ret->indexExpr = indexExpr;
  ret->fieldName = fieldName;
  ret->valueExpr = valueExpr;
  const U32 target = maxOf(depthOf(objectExpr), depthOf(indexExpr));
  // The value is measured as a list, so expressions chained behind the first count too; a null
  // objectExpr adds nothing.
  return withDepth(ret, maxOf(target, listDepth(valueExpr)));
}

// fieldName comes before indexExpr here, the reverse of SlotAssignNode::alloc. Only the value's
// own height is taken, not that of a chain behind it.
SlotAssignOpNode* SlotAssignOpNode::alloc(ExprNode* objectExpr, StringTableEntry fieldName,
                                          ExprNode* indexExpr, S32 op, ExprNode* valueExpr) {
  SlotAssignOpNode* ret = newNode<SlotAssignOpNode>();
  ret->objectExpr = objectExpr;
  ret->indexExpr = indexExpr;
  ret->fieldName = fieldName;
  ret->op = op;
  ret->valueExpr = valueExpr;
  ret->opcode = 0;
  ret->subType = TypeReqNone;
  return withDepth(ret, maxOf(maxOf(depthOf(objectExpr), depthOf(indexExpr)), depthOf(valueExpr)));
}

ObjectDeclNode* ObjectDeclNode::alloc(ExprNode* classExpr, ExprNode* nameExpr, ExprNode* args,
                                      StringTableEntry parentName, SlotAssignNode* fieldAssigns,
                                      ObjectDeclNode* subObjects, bool isDatablock) {
  ObjectDeclNode* ret = newNode<ObjectDeclNode>();
  ret->classExpr = classExpr;
  ret->nameExpr = nameExpr;
  ret->args = args;
  // Replaces a null parent, so readers of parentName get a text pointer in either case.
  ret->parentName = parentName ? parentName : StringTable->insert("");
  ret->fieldAssigns = fieldAssigns;
  ret->subObjects = subObjects;
  ret->isDatablock = isDatablock;
  const U32 head = maxOf(depthOf(classExpr), depthOf(nameExpr));
  const U32 body = maxOf(listDepth(fieldAssigns), listDepth(subObjects));
  // Nested objects are expressions too and count toward the bound: with fields of height 2 and a
  // sub-object of height 4, the declaration has height 5.
  return withDepth(ret, maxOf(head, maxOf(listDepth(args), body)));
}

FunctionDeclStmtNode* FunctionDeclStmtNode::alloc(StringTableEntry functionName,
                                                  StringTableEntry namespaceName,
                                                  VarNode* params, StmtNode* body) {
  FunctionDeclStmtNode* ret = newNode<FunctionDeclStmtNode>();
  ret->functionName = functionName;
  ret->namespaceName = namespaceName;
  ret->params = params;
  ret->body = body;
  ret->package = nullptr;
  // The params chain is stored but not counted here, so paramCount says nothing about it yet; the
  // slot range likewise stays empty until the sizing pass.
  ret->paramCount = 0;
  ret->slotFirst = 0;
  ret->slotCount = 0;
  return ret;
}
