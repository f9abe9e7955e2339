// The script syntax tree: the one tree that both script syntaxes build and that code generation
// walks twice (once to size and prepare, once to emit).
//
// Rules:
// - Every node lives in the compiler's block allocator (Compiler::consoleAlloc) and is released
//   wholesale by Compiler::consoleAllocReset; nodes are never deleted one by one, and they have no
//   destructors that matter. Build nodes only through the static `alloc` of their class.
// - Lists of statements (and of expressions: arguments, case values, parameters) are chained
//   through StmtNode::next in source order.
// - Every node is stamped at construction with the file name and line of the running parser
//   (Compiler::getCurrentParser); `if`, loops and cases carry the line of their keyword instead.
// - Operator codes (BinaryExprNode::op and friends) are the character for one-character operators
//   and the main syntax's token numbers for the others (ScriptOp below); both syntaxes hand the
//   same codes, so both build identical trees.
// - Names (variables, functions, fields, namespaces) are interned case-insensitively.
//
// The code-emitting operations (emitStmt, emit) belong to code generation (astCompile*.cpp): one
// operation per node, run once by the sizing pass and once by the writing pass of a CodeEmitter.
#ifndef KALVO_CONSOLE_AST_H
#define KALVO_CONSOLE_AST_H

#include "platform/types.h"

typedef const char* StringTableEntry;

// The type a script value is required in during code generation and conversion.
enum TypeReq {
  TypeReqNone = 0,
  TypeReqUInt = 1,
  TypeReqFloat = 2,
  TypeReqString = 3,
};

// Operator codes of the multi-character operators (the main syntax's token numbers).
namespace ScriptOp {
enum : S32 {
  SHL = 295,
  SHR = 296,
  EQ = 308,
  NE = 309,
  GE = 310,
  LE = 311,
  AND = 312,
  OR = 313,
};
}

// Byte-code words are 64-bit on this host.
typedef U64 CodeWord;

class CodeEmitter;

// The concrete class of a node, stored in the node itself so that the passes test a node's class
// by reading the node (one byte beside its links) rather than its vtable and type info. Every
// class's `alloc` stamps it; a node made any other way (a test's own class) is Unknown. Expression
// kinds follow the statement kinds, and the binary operators sit together inside them, so
// ExprNode and BinaryExprNode are ranges.
enum class NodeKind : U8 {
  Unknown,
  BreakStmtNode,
  ContinueStmtNode,
  ReturnStmtNode,
  IfStmtNode,
  LoopStmtNode,
  TTagSetStmtNode,
  FunctionDeclStmtNode,
  FloatBinaryExprNode,
  IntBinaryExprNode,
  StreqExprNode,
  StrcatExprNode,
  CommaCatExprNode,
  ConditionalExprNode,
  IntUnaryExprNode,
  FloatUnaryExprNode,
  VarNode,
  IntNode,
  FloatNode,
  StrConstNode,
  ConstantNode,
  AssignExprNode,
  AssignOpExprNode,
  TTagDerefNode,
  TTagExprNode,
  FuncCallExprNode,
  SlotAccessNode,
  SlotAssignNode,
  SlotAssignOpNode,
  ObjectDeclNode,
};


// The jump targets of the innermost loop, as the sizing pass recorded them.
struct LoopLabels {
  U32 continueIp;
  U32 breakIp;
};

struct StmtNode {
  StmtNode* next;
  StringTableEntry fileName;  // may be null (evaluated text)
  S32 lineNumber;
  // Code position of the statement's first word: recorded by the sizing pass, checked by the
  // writing pass (statements in lists only).
  U32 emitIp;
  // The last node of the list this node heads, as far as append has seen it (append is O(1)
  // amortised); lists only ever grow at the end.
  StmtNode* listTail;
  NodeKind kind;  // Unknown until the class's alloc stamps it

  StmtNode();
  virtual ~StmtNode() = default;

  // Emits the statement; loop is the innermost enclosing loop's targets (null outside a loop).
  virtual void emitStmt(CodeEmitter& e, const LoopLabels* loop);
  virtual void setPackage(StringTableEntry packageName);

  // Links `next` behind the last node of this list.
  void append(StmtNode* next);
  StmtNode* getNext() const { return next; }

  // Writes the line-table entry of the statement starting at ip (the writing pass).
  void addBreakLine(U32 ip);

  static bool hasKind(NodeKind) { return true; }
};

// A concrete class's kind tag and its test (the abstract classes test a range).
#define KALVO_NODE_KIND(Name)                      \
  static constexpr NodeKind kKind = NodeKind::Name; \
  static bool hasKind(NodeKind k) { return k == kKind; }

// node as a T when its kind says it is one, else null (a null node gives null).
template <class T, class N> T* nodeAs(N* node) {
  return node && T::hasKind(node->kind) ? static_cast<T*>(node) : nullptr;
}

struct BreakStmtNode : StmtNode {
  KALVO_NODE_KIND(BreakStmtNode)
  static BreakStmtNode* alloc();
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct ContinueStmtNode : StmtNode {
  KALVO_NODE_KIND(ContinueStmtNode)
  static ContinueStmtNode* alloc();
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct ExprNode : StmtNode {
  // Height of the expression tree below and including this node (1 for a leaf), set by alloc.
  // The parsers refuse a statement holding an expression deeper than kMaxExprDepth, so every
  // recursive pass over an expression (code generation, the tree printer) has a bounded depth.
  enum : U32 { kMaxExprDepth = 2048 };
  U32 depth = 1;

  static bool hasKind(NodeKind k) {
    return k >= NodeKind::FloatBinaryExprNode;
  }

  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;

  // Emits the expression's value in the required type (see astCompileExpr.cpp).
  virtual void emit(CodeEmitter& e, TypeReq type) = 0;
  virtual TypeReq getPreferredType() = 0;
};

struct ReturnStmtNode : StmtNode {
  KALVO_NODE_KIND(ReturnStmtNode)
  ExprNode* expr;  // value or null

  static ReturnStmtNode* alloc(ExprNode* expr);
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct IfStmtNode : StmtNode {
  KALVO_NODE_KIND(IfStmtNode)
  ExprNode* testExpr;
  StmtNode* thenBlock;
  StmtNode* elseBlock;  // null when none; for a switch case, the next case (propagate set)
  bool integerTest;
  bool propagate;

  static IfStmtNode* alloc(S32 lineNumber, ExprNode* testExpr, StmtNode* thenBlock,
                           StmtNode* elseBlock, bool propagate);
  // Switch rewriting: testExpr (the case's value list) becomes the OR of comparisons of
  // switchExpr with each value; repeated down the chain of cases while propagate is set.
  void propagateSwitchExpr(ExprNode* switchExpr, bool string);
  static ExprNode* getSwitchOR(ExprNode* switchExpr, ExprNode* values, bool string);

  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct LoopStmtNode : StmtNode {
  KALVO_NODE_KIND(LoopStmtNode)
  ExprNode* testExpr;
  ExprNode* initExpr;
  ExprNode* stepExpr;
  StmtNode* body;
  bool isDoLoop;
  LoopLabels labels;  // recorded by the sizing pass
  bool integerTest;

  // A missing test becomes IntNode 1.
  static LoopStmtNode* alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr,
                             ExprNode* stepExpr, StmtNode* body, bool isDoLoop);
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct BinaryExprNode : ExprNode {
  static bool hasKind(NodeKind k) {
    return k >= NodeKind::FloatBinaryExprNode && k <= NodeKind::CommaCatExprNode;
  }

  S32 op;
  ExprNode* left;
  ExprNode* right;
};

// How a binary operator on a local slot was compiled (chosen by the sizing pass): the plain
// sequence, or one slot instruction; "prepared" forms emit the plain sequence of operands that
// were prepared already (they are replayed).
enum class LocalForm : U8 {
  Plain,
  SlotConst,       // the slot (left) with a number constant (right)
  SlotStack,       // the slot (left) with the value below it (right)
  SlotSlotConst,   // the slot (left) with a SlotConst operation (right)
  SlotCompare,     // a comparison of the slot (left) with a number constant: the test of a jump
  PreparedBoth,    // both operands prepared
  PreparedLeft,    // the left operand prepared after the right was emitted
};

struct FloatBinaryExprNode : BinaryExprNode {
  KALVO_NODE_KIND(FloatBinaryExprNode)
  LocalForm localForm = LocalForm::Plain;

  static FloatBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct IntBinaryExprNode : BinaryExprNode {
  KALVO_NODE_KIND(IntBinaryExprNode)
  TypeReq subType;
  U32 opcode;
  LocalForm localForm = LocalForm::Plain;
  // Set by a statement storing the value into local slot saveSlot (-1: none) before the
  // emission; the emission sets stored when its instruction made the store itself.
  S32 saveSlot = -1;
  bool stored = false;

  static IntBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StreqExprNode : BinaryExprNode {
  KALVO_NODE_KIND(StreqExprNode)
  bool equal;

  static StreqExprNode* alloc(ExprNode* left, ExprNode* right, bool equal);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StrcatExprNode : BinaryExprNode {
  KALVO_NODE_KIND(StrcatExprNode)
  S32 joinChar;  // 0 for none

  static StrcatExprNode* alloc(ExprNode* left, ExprNode* right, S32 joinChar);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct CommaCatExprNode : BinaryExprNode {
  KALVO_NODE_KIND(CommaCatExprNode)
  static CommaCatExprNode* alloc(ExprNode* left, ExprNode* right);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct ConditionalExprNode : ExprNode {
  KALVO_NODE_KIND(ConditionalExprNode)
  ExprNode* testExpr;
  ExprNode* trueExpr;
  ExprNode* falseExpr;
  bool integerTest;

  static ConditionalExprNode* alloc(ExprNode* testExpr, ExprNode* trueExpr, ExprNode* falseExpr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct IntUnaryExprNode : ExprNode {
  KALVO_NODE_KIND(IntUnaryExprNode)
  S32 op;
  ExprNode* expr;
  bool integerTest;

  static IntUnaryExprNode* alloc(S32 op, ExprNode* expr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FloatUnaryExprNode : ExprNode {
  KALVO_NODE_KIND(FloatUnaryExprNode)
  S32 op;
  ExprNode* expr;

  static FloatUnaryExprNode* alloc(S32 op, ExprNode* expr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct VarNode : ExprNode {
  KALVO_NODE_KIND(VarNode)
  StringTableEntry varName;
  ExprNode* indexExpr;  // null when not indexed
  S32 slot;             // the function's local slot (set by the sizing pass), or -1: by name

  static VarNode* alloc(StringTableEntry varName, ExprNode* indexExpr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct IntNode : ExprNode {
  KALVO_NODE_KIND(IntNode)
  S32 value;
  U32 index;  // string-table offset or float-table ticket, set by code generation

  static IntNode* alloc(S32 value);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FloatNode : ExprNode {
  KALVO_NODE_KIND(FloatNode)
  F64 value;
  U32 index;

  static FloatNode* alloc(F64 value);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StrConstNode : ExprNode {
  KALVO_NODE_KIND(StrConstNode)
  // The scanner's unescaped copy in compiler memory, or a text of static storage; never written,
  // and it lives as long as the node.
  const char* text;
  F64 number;  // the text's number, set by code generation
  U32 index;
  bool tag;
  bool argument = false;  // a call argument: emitted with the argument's closing (see emit)

  // Keeps text itself (no copy): it must live as long as the tree.
  static StrConstNode* alloc(const char* text, bool tag);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct ConstantNode : ExprNode {
  KALVO_NODE_KIND(ConstantNode)
  StringTableEntry value;
  F64 number;
  U32 index;

  static ConstantNode* alloc(StringTableEntry value);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct AssignExprNode : ExprNode {
  KALVO_NODE_KIND(AssignExprNode)
  StringTableEntry varName;
  ExprNode* expr;
  ExprNode* indexExpr;
  TypeReq subType;
  S32 slot;  // as VarNode::slot

  static AssignExprNode* alloc(StringTableEntry varName, ExprNode* indexExpr, ExprNode* expr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

// The sub-type and instruction of a compound assignment's operator: `+ - * /` work on floats,
// `% & ^ |` and the shifts on integers.
TypeReq getAssignOpSubType(S32 op);

struct AssignOpExprNode : ExprNode {
  KALVO_NODE_KIND(AssignOpExprNode)
  StringTableEntry varName;
  ExprNode* expr;
  ExprNode* indexExpr;
  S32 op;
  U32 opcode;
  TypeReq subType;
  S32 slot;  // as VarNode::slot
  bool exprPrepared = false;  // a number constant operand prepared before its emission

  static AssignOpExprNode* alloc(StringTableEntry varName, ExprNode* indexExpr, ExprNode* expr,
                                 S32 op);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct TTagSetStmtNode : StmtNode {
  KALVO_NODE_KIND(TTagSetStmtNode)
  StringTableEntry tag;
  ExprNode* valueExpr;
  ExprNode* stringExpr;

  static TTagSetStmtNode* alloc(StringTableEntry tag, ExprNode* valueExpr, ExprNode* stringExpr);
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
};

struct TTagDerefNode : ExprNode {
  KALVO_NODE_KIND(TTagDerefNode)
  ExprNode* expr;

  static TTagDerefNode* alloc(ExprNode* expr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct TTagExprNode : ExprNode {
  KALVO_NODE_KIND(TTagExprNode)
  StringTableEntry tag;

  static TTagExprNode* alloc(StringTableEntry tag);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FuncCallExprNode : ExprNode {
  KALVO_NODE_KIND(FuncCallExprNode)
  enum { FunctionCall = 0, MethodCall = 1, ParentCall = 2 };

  StringTableEntry functionName;
  StringTableEntry namespaceName;  // null for none
  ExprNode* args;                  // for a method call, the object expression comes first
  U32 callKind;

  static FuncCallExprNode* alloc(StringTableEntry functionName, StringTableEntry namespaceName,
                                 ExprNode* args, bool dot);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct SlotAccessNode : ExprNode {
  KALVO_NODE_KIND(SlotAccessNode)
  ExprNode* objectExpr;
  ExprNode* indexExpr;  // null when not indexed
  StringTableEntry fieldName;

  static SlotAccessNode* alloc(ExprNode* objectExpr, ExprNode* indexExpr,
                               StringTableEntry fieldName);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct SlotAssignNode : ExprNode {
  KALVO_NODE_KIND(SlotAssignNode)
  ExprNode* objectExpr;  // null inside an object block
  ExprNode* indexExpr;
  StringTableEntry fieldName;
  ExprNode* valueExpr;

  static SlotAssignNode* alloc(ExprNode* objectExpr, ExprNode* indexExpr,
                               StringTableEntry fieldName, ExprNode* valueExpr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct SlotAssignOpNode : ExprNode {
  KALVO_NODE_KIND(SlotAssignOpNode)
  ExprNode* objectExpr;
  ExprNode* indexExpr;
  StringTableEntry fieldName;
  S32 op;
  ExprNode* valueExpr;
  U32 opcode;
  TypeReq subType;

  static SlotAssignOpNode* alloc(ExprNode* objectExpr, StringTableEntry fieldName,
                                 ExprNode* indexExpr, S32 op, ExprNode* valueExpr);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct ObjectDeclNode : ExprNode {
  KALVO_NODE_KIND(ObjectDeclNode)
  ExprNode* classExpr;
  StringTableEntry parentName;  // the interned empty text when none
  ExprNode* nameExpr;
  ExprNode* args;
  SlotAssignNode* fieldAssigns;
  ObjectDeclNode* subObjects;
  bool isDatablock;

  static ObjectDeclNode* alloc(ExprNode* classExpr, ExprNode* nameExpr, ExprNode* args,
                               StringTableEntry parentName, SlotAssignNode* fieldAssigns,
                               ObjectDeclNode* subObjects, bool isDatablock);
  void emit(CodeEmitter& e, TypeReq type) override;
  TypeReq getPreferredType() override;
  void emitSubObject(CodeEmitter& e, bool root);
};

struct FunctionDeclStmtNode : StmtNode {
  KALVO_NODE_KIND(FunctionDeclStmtNode)
  StringTableEntry functionName;
  VarNode* params;
  StmtNode* body;  // null for an empty body
  StringTableEntry namespaceName;
  StringTableEntry package;
  U32 paramCount;
  U32 slotFirst;  // the function's local slots in the compiler's list (set by the sizing pass)
  U32 slotCount;

  static FunctionDeclStmtNode* alloc(StringTableEntry functionName,
                                     StringTableEntry namespaceName, VarNode* params,
                                     StmtNode* body);
  void emitStmt(CodeEmitter& e, const LoopLabels* loop) override;
  void setPackage(StringTableEntry packageName) override;
};

// The statement list of the script being parsed: every top-level declaration completed so far,
// in source order. The caller sets it to null before a parse and takes it afterwards.
extern StmtNode* statementList;

// Composite values on the parsers' value stacks (plain data: the stacks are copied raw).
struct SlotRef {
  ExprNode* object;
  StringTableEntry fieldName;
  ExprNode* index;  // null when not indexed
};
struct AssignOpRef {
  S32 token;  // operator code
  ExprNode* expr;
};
struct ObjectBlockRef {
  SlotAssignNode* slots;
  ObjectDeclNode* decls;
};

// The tree printer used by tests and for debugging: the list from `list` on as S-expressions,
// one top-level statement per line (format in astPrint.cpp). Writes at most outSize bytes,
// terminator included (text that does not fit is cut), and returns the length of the whole text.
U32 astPrint(const StmtNode* list, char* out, U32 outSize);

#endif
