// The syntax-tree printer: a compact S-expression form of a statement list, used by tests to see
// precedence, associativity and the switch rewriting, and for debugging.
//
// Format (one top-level statement per line; `_` for an absent part):
//   statements   {s1 s2 ...}                       lists inside other statements
//   constants    7   2.5f (float)   "text" 'tagged' (escapes expanded)   Name (identifier)
//   variables    %a   (index %a i)
//   operators    (+ l r)  (== l r)  (@ l r) (NL l r) (TAB l r) (SPC l r)  ($= l r) (!$= l r)
//                (, l r) (? t a b)  (! e) (~ e) (neg e) (deref e) (tag t)
//   assignment   (= %a e)  (+= %a e) ...  (.= obj field [i] e)  (.+= obj field [i] e)
//   access       (. obj field [i])
//   calls        (call f args...) (call ns::f ...) (method f obj args...) (parent ns::f ...)
//   objects      (new Class name (args...) [:Parent] {fields} {objects}), (datablock ...)
//   statements   (if t {then} [{else}]) (while t {body}) (do t {body}) (for i t s {body})
//                (break) (continue) (return [e]) (function [ns::]f (params) {body} [pkg=P])
#include <stdarg.h>

#include "console/ast.h"
#include "console/compiler.h"
#include "platform/platform.h"

namespace {

struct Printer {
  char* out;
  U32 size;
  U32 len = 0;

  void put(const char* text) {
    for (; *text; text++) {
      if (len + 1 < size)
        out[len] = *text;
      len++;
    }
  }
  void putf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    dVsprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    put(buf);
  }
  void putQuoted(const char* text, char quote) {
    char one[2] = {quote, 0};
    put(one);
    // Escaped a piece at a time so that long texts need no large buffer.
    char piece[64 * 4 + 1];
    char chunk[65];
    U32 n = U32(dStrlen(text));
    for (U32 i = 0; i < n; i += 64) {
      U32 take = n - i < 64 ? n - i : 64;
      dMemcpy(chunk, text + i, take);
      chunk[take] = 0;
      expandEscape(piece, chunk);
      put(piece);
    }
    put(one);
  }
  void name(StringTableEntry ste) { put(ste ? ste : "_"); }

  void opName(S32 op) {
    switch (op) {
      case ScriptOp::SHL: put("<<"); return;
      case ScriptOp::SHR: put(">>"); return;
      case ScriptOp::EQ: put("=="); return;
      case ScriptOp::NE: put("!="); return;
      case ScriptOp::GE: put(">="); return;
      case ScriptOp::LE: put("<="); return;
      case ScriptOp::AND: put("&&"); return;
      case ScriptOp::OR: put("||"); return;
      default: {
        char one[2] = {char(op), 0};
        if (op > 32 && op < 127)
          put(one);
        else
          putf("op%d", op);
      }
    }
  }

  void exprList(const StmtNode* list) {
    for (; list; list = list->next) {
      put(" ");
      expr(static_cast<const ExprNode*>(list));
    }
  }

  void optExpr(const ExprNode* e) {
    if (e)
      expr(e);
    else
      put("_");
  }

  void block(const StmtNode* list) {
    put("{");
    for (bool first = true; list; list = list->next, first = false) {
      if (!first)
        put(" ");
      stmt(list);
    }
    put("}");
  }

  // Expressions of a list divided by spaces.
  void spacedList(const StmtNode* list) {
    for (const StmtNode* e = list; e; e = e->next) {
      if (e != list)
        put(" ");
      expr(static_cast<const ExprNode*>(e));
    }
  }
  // A space and the expression.
  void spaced(const ExprNode* e) {
    put(" ");
    expr(e);
  }
  // The two operands of a form and its closing parenthesis.
  void operands(const ExprNode* left, const ExprNode* right) {
    expr(left);
    spaced(right);
    put(")");
  }
  // "(" and the operator, then `after`.
  void opHead(S32 op, const char* after) {
    put("(");
    opName(op);
    put(after);
  }
  // A variable: its name, or "(index name i)" when indexed.
  void variable(StringTableEntry varName, const ExprNode* indexExpr) {
    if (!indexExpr) {
      name(varName);
      return;
    }
    put("(index ");
    name(varName);
    spaced(indexExpr);
    put(")");
  }
  // A field of an object: the object, the field name and the index when there is one.
  void slot(const ExprNode* objectExpr, StringTableEntry fieldName, const ExprNode* indexExpr) {
    optExpr(objectExpr);
    put(" ");
    name(fieldName);
    if (indexExpr)
      spaced(indexExpr);
  }
  void qualifiedName(StringTableEntry namespaceName, StringTableEntry functionName) {
    if (namespaceName) {
      name(namespaceName);
      put("::");
    }
    name(functionName);
  }

  void expr(const ExprNode* e);
  void stmt(const StmtNode* s);
};

void Printer::expr(const ExprNode* e) {
  if (!e) {
    put("_");
    return;
  }
  if (auto n = nodeAs<const IntNode>(e)) {
    putf("%d", n->value);
  } else if (auto n = nodeAs<const FloatNode>(e)) {
    putf("%.17gf", n->value);
  } else if (auto n = nodeAs<const StrConstNode>(e)) {
    putQuoted(n->text, n->tag ? '\'' : '"');
  } else if (auto n = nodeAs<const ConstantNode>(e)) {
    name(n->value);
  } else if (auto n = nodeAs<const VarNode>(e)) {
    variable(n->varName, n->indexExpr);
  } else if (auto n = nodeAs<const StreqExprNode>(e)) {
    put(n->equal ? "($= " : "(!$= ");
    operands(n->left, n->right);
  } else if (auto n = nodeAs<const StrcatExprNode>(e)) {
    switch (n->joinChar) {
      case 0: put("(@ "); break;
      case '\n': put("(NL "); break;
      case '\t': put("(TAB "); break;
      case ' ': put("(SPC "); break;
      default: putf("(@%d ", n->joinChar); break;
    }
    operands(n->left, n->right);
  } else if (auto n = nodeAs<const CommaCatExprNode>(e)) {
    put("(, ");
    operands(n->left, n->right);
  } else if (auto n = nodeAs<const BinaryExprNode>(e)) {
    opHead(n->op, " ");
    operands(n->left, n->right);
  } else if (auto n = nodeAs<const ConditionalExprNode>(e)) {
    put("(? ");
    expr(n->testExpr);
    put(" ");
    operands(n->trueExpr, n->falseExpr);
  } else if (auto n = nodeAs<const IntUnaryExprNode>(e)) {
    opHead(n->op, " ");
    expr(n->expr);
    put(")");
  } else if (auto n = nodeAs<const FloatUnaryExprNode>(e)) {
    put("(neg ");
    expr(n->expr);
    put(")");
  } else if (auto n = nodeAs<const AssignExprNode>(e)) {
    put("(= ");
    variable(n->varName, n->indexExpr);
    spaced(n->expr);
    put(")");
  } else if (auto n = nodeAs<const AssignOpExprNode>(e)) {
    opHead(n->op, "= ");
    variable(n->varName, n->indexExpr);
    spaced(n->expr);
    put(")");
  } else if (auto n = nodeAs<const TTagDerefNode>(e)) {
    put("(deref ");
    expr(n->expr);
    put(")");
  } else if (auto n = nodeAs<const TTagExprNode>(e)) {
    put("(tag ");
    name(n->tag);
    put(")");
  } else if (auto n = nodeAs<const FuncCallExprNode>(e)) {
    const char* kind = n->callKind == FuncCallExprNode::MethodCall   ? "(method "
                       : n->callKind == FuncCallExprNode::ParentCall ? "(parent "
                                                                      : "(call ";
    put(kind);
    qualifiedName(n->namespaceName, n->functionName);
    exprList(n->args);
    put(")");
  } else if (auto n = nodeAs<const SlotAccessNode>(e)) {
    put("(. ");
    slot(n->objectExpr, n->fieldName, n->indexExpr);
    put(")");
  } else if (auto n = nodeAs<const SlotAssignNode>(e)) {
    put("(.= ");
    slot(n->objectExpr, n->fieldName, n->indexExpr);
    spaced(n->valueExpr);
    put(")");
  } else if (auto n = nodeAs<const SlotAssignOpNode>(e)) {
    put("(.");
    opName(n->op);
    put("= ");
    slot(n->objectExpr, n->fieldName, n->indexExpr);
    spaced(n->valueExpr);
    put(")");
  } else if (auto n = nodeAs<const ObjectDeclNode>(e)) {
    put(n->isDatablock ? "(datablock " : "(new ");
    expr(n->classExpr);
    spaced(n->nameExpr);
    put(" (");
    spacedList(n->args);
    put(")");
    if (n->parentName && n->parentName[0]) {
      put(" :");
      put(n->parentName);
    }
    put(" ");
    block(n->fieldAssigns);
    put(" ");
    block(n->subObjects);
    put(")");
  } else {
    put("(?node)");
  }
}

void Printer::stmt(const StmtNode* s) {
  if (auto e = nodeAs<const ExprNode>(s)) {
    expr(e);
  } else if (nodeAs<const BreakStmtNode>(s)) {
    put("(break)");
  } else if (nodeAs<const ContinueStmtNode>(s)) {
    put("(continue)");
  } else if (auto n = nodeAs<const ReturnStmtNode>(s)) {
    put("(return");
    if (n->expr)
      spaced(n->expr);
    put(")");
  } else if (auto n = nodeAs<const IfStmtNode>(s)) {
    put("(if ");
    expr(n->testExpr);
    put(" ");
    block(n->thenBlock);
    if (n->elseBlock) {
      put(" ");
      block(n->elseBlock);
    }
    put(")");
  } else if (auto n = nodeAs<const LoopStmtNode>(s)) {
    if (n->isDoLoop) {
      put("(do ");
      expr(n->testExpr);
    } else if (n->initExpr || n->stepExpr) {
      put("(for ");
      optExpr(n->initExpr);
      spaced(n->testExpr);
      put(" ");
      optExpr(n->stepExpr);
    } else {
      put("(while ");
      expr(n->testExpr);
    }
    put(" ");
    block(n->body);
    put(")");
  } else if (auto n = nodeAs<const FunctionDeclStmtNode>(s)) {
    put("(function ");
    qualifiedName(n->namespaceName, n->functionName);
    put(" (");
    spacedList(n->params);
    put(") ");
    block(n->body);
    if (n->package) {
      put(" pkg=");
      put(n->package);
    }
    put(")");
  } else if (auto n = nodeAs<const TTagSetStmtNode>(s)) {
    put("(tagset ");
    name(n->tag);
    spaced(n->valueExpr);
    put(" ");
    optExpr(n->stringExpr);
    put(")");
  } else {
    put("(?stmt)");
  }
}

}  // namespace

U32 astPrint(const StmtNode* list, char* out, U32 outSize) {
  Printer p{out, outSize};
  for (bool first = true; list; list = list->next, first = false) {
    if (!first)
      p.put("\n");
    p.stmt(list);
  }
  if (outSize)
    out[p.len < outSize ? p.len : outSize - 1] = 0;
  return p.len;
}
