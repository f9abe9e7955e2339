// Code generation, expressions. Every expression is compiled for a required type T: it produces
// its natural type and then, when T differs, appends exactly one conversion word (also for T =
// none, which discards the value). Nodes whose type "follows T" never convert.
//
// Jump targets inside an expression (short-circuit operators, ?:) are patched once the operand
// behind them has been written, so no size is stored beyond what the tree already holds.
#include "console/astCompile_local.h"

#include "console/console.h"
#include "core/stringTable.h"

using namespace Compiler;

namespace {

inline U32 convSize(TypeReq natural, TypeReq type) { return natural != type ? 1 : 0; }

inline U32 emitConv(CodeWord* code, U32 ip, TypeReq natural, TypeReq type) {
  if (natural != type)
    code[ip++] = conversionOp(natural, type);
  return ip;
}

inline U32 emitIdent(CodeWord* code, U32 ip, StringTableEntry ident) {
  code[ip] = STEtoU32(ident, ip);
  return ip + 1;
}

// A number compiled as an integer constant: unsigned 32 bits, negatives (and NaN) 0, 2^32 and
// more 4294967295.
U32 numberToU32(F64 value) {
  if (!(value > 0))
    return 0;
  if (value >= 4294967296.0)
    return U32_MAX;
  return U32(value);
}

U32 opcodeOf(S32 op) {
  switch (op) {
    case '+': return OP_FLOAT_ADD;
    case '-': return OP_FLOAT_SUB;
    case '*': return OP_FLOAT_MUL;
    case '/': return OP_FLOAT_DIV;
    case '%': return OP_INT_MOD;
    case '&': return OP_INT_BITAND;
    case '^': return OP_INT_XOR;
    case '|': return OP_INT_BITOR;
    case '<': return OP_FLOAT_LT;
    case '>': return OP_FLOAT_GT;
    case ScriptOp::SHL: return OP_INT_SHL;
    case ScriptOp::SHR: return OP_INT_SHR;
    case ScriptOp::EQ: return OP_FLOAT_EQ;
    case ScriptOp::NE: return OP_FLOAT_NE;
    case ScriptOp::GE: return OP_FLOAT_GE;
    case ScriptOp::LE: return OP_FLOAT_LE;
    case ScriptOp::AND: return OP_INT_AND;
    case ScriptOp::OR: return OP_INT_OR;
    default: return OP_INVALID;
  }
}

TypeReq testTypeOf(ExprNode* test) {
  return test->getPreferredType() == TypeReqUInt ? TypeReqUInt : TypeReqFloat;
}

}  // namespace

// ---- Arithmetic ----------------------------------------------------------------------------------

U32 FloatBinaryExprNode::precompile(TypeReq type) {
  return right->precompile(TypeReqFloat) + left->precompile(TypeReqFloat) + 1 +
         convSize(TypeReqFloat, type);
}

U32 FloatBinaryExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = right->compile(code, ip, TypeReqFloat);
  ip = left->compile(code, ip, TypeReqFloat);
  code[ip++] = opcodeOf(op);
  return emitConv(code, ip, TypeReqFloat, type);
}

U32 IntBinaryExprNode::precompile(TypeReq type) {
  opcode = opcodeOf(op);
  switch (op) {
    case '<':
    case '>':
    case ScriptOp::EQ:
    case ScriptOp::NE:
    case ScriptOp::GE:
    case ScriptOp::LE: subType = TypeReqFloat; break;
    default: subType = TypeReqUInt; break;
  }
  const U32 conv = convSize(TypeReqUInt, type);
  if (op == ScriptOp::AND || op == ScriptOp::OR)
    return left->precompile(TypeReqUInt) + right->precompile(TypeReqUInt) + 2 + conv;
  return right->precompile(subType) + left->precompile(subType) + 1 + conv;
}

U32 IntBinaryExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  if (op == ScriptOp::AND || op == ScriptOp::OR) {
    ip = left->compile(code, ip, TypeReqUInt);
    code[ip++] = op == ScriptOp::AND ? OP_JUMP_IF_INT_ZERO_KEEP : OP_JUMP_IF_INT_NONZERO_KEEP;
    const U32 patch = ip++;
    ip = right->compile(code, ip, TypeReqUInt);
    code[patch] = ip;
  } else {
    ip = right->compile(code, ip, subType);
    ip = left->compile(code, ip, subType);
    code[ip++] = opcode;
  }
  return emitConv(code, ip, TypeReqUInt, type);
}

U32 IntUnaryExprNode::precompile(TypeReq type) {
  const TypeReq pref = expr->getPreferredType();
  integerTest = !(op == '!' && (pref == TypeReqFloat || pref == TypeReqString));
  return expr->precompile(integerTest ? TypeReqUInt : TypeReqFloat) + 1 +
         convSize(TypeReqUInt, type);
}

U32 IntUnaryExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = expr->compile(code, ip, integerTest ? TypeReqUInt : TypeReqFloat);
  if (op == '!')
    code[ip++] = integerTest ? OP_INT_NOT : OP_FLOAT_NOT;
  else
    code[ip++] = OP_INT_COMPLEMENT;
  return emitConv(code, ip, TypeReqUInt, type);
}

U32 FloatUnaryExprNode::precompile(TypeReq type) {
  return expr->precompile(TypeReqFloat) + 1 + convSize(TypeReqFloat, type);
}

U32 FloatUnaryExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = expr->compile(code, ip, TypeReqFloat);
  code[ip++] = OP_FLOAT_NEG;
  return emitConv(code, ip, TypeReqFloat, type);
}

U32 ConditionalExprNode::precompile(TypeReq type) {
  integerTest = testTypeOf(testExpr) == TypeReqUInt;
  return testExpr->precompile(integerTest ? TypeReqUInt : TypeReqFloat) +
         trueExpr->precompile(type) + falseExpr->precompile(type) + 4;
}

U32 ConditionalExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = testExpr->compile(code, ip, integerTest ? TypeReqUInt : TypeReqFloat);
  code[ip++] = integerTest ? OP_JUMP_IF_INT_ZERO : OP_JUMP_IF_FLOAT_ZERO;
  const U32 toFalse = ip++;
  ip = trueExpr->compile(code, ip, type);
  code[ip++] = OP_JUMP;
  const U32 toEnd = ip++;
  code[toFalse] = ip;
  ip = falseExpr->compile(code, ip, type);
  code[toEnd] = ip;
  return ip;
}

// ---- Strings -------------------------------------------------------------------------------------

U32 StreqExprNode::precompile(TypeReq type) {
  return left->precompile(TypeReqString) + right->precompile(TypeReqString) + 2 +
         (equal ? 0 : 1) + convSize(TypeReqUInt, type);
}

U32 StreqExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = left->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_ADVANCE_NUL;
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_COMPARE;
  if (!equal)
    code[ip++] = OP_INT_NOT;
  return emitConv(code, ip, TypeReqUInt, type);
}

U32 StrcatExprNode::precompile(TypeReq type) {
  return left->precompile(TypeReqString) + right->precompile(TypeReqString) +
         (joinChar ? 3 : 2) + convSize(TypeReqString, type);
}

U32 StrcatExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = left->compile(code, ip, TypeReqString);
  if (joinChar) {
    code[ip++] = OP_STR_ADVANCE_CHAR;
    code[ip++] = CodeWord(U8(joinChar));
  } else {
    code[ip++] = OP_STR_ADVANCE;
  }
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_REWIND;
  return emitConv(code, ip, TypeReqString, type);
}

U32 CommaCatExprNode::precompile(TypeReq type) {
  if (type == TypeReqUInt || type == TypeReqFloat)
    Con::warnf(ConsoleLogEntry::General,
               "%s (%d): converting comma string to a number... probably wrong.",
               fileName ? fileName : "", lineNumber);
  return left->precompile(TypeReqString) + right->precompile(TypeReqString) + 2 +
         convSize(TypeReqString, type);
}

U32 CommaCatExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = left->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_ADVANCE_COMMA;
  ip = right->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_REWIND;
  return emitConv(code, ip, TypeReqString, type);
}

// ---- Constants -----------------------------------------------------------------------------------

U32 IntNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  if (type == TypeReqString)
    index = getCurrentStringTable()->addIntString(U32(value));
  else if (type == TypeReqFloat)
    index = getCurrentFloatTable()->add(F64(value));
  return 2;
}

// A numeric constant in the form its use asks for: the integer inline, a float or a text through
// the index its precompile entered into the current table.
static U32 emitNumberConst(CodeWord* code, U32 ip, TypeReq type, U32 intValue, U32 index) {
  switch (type) {
    case TypeReqUInt:
      code[ip++] = OP_PUSH_INT_CONST;
      code[ip++] = intValue;
      break;
    case TypeReqFloat:
      code[ip++] = OP_PUSH_FLOAT_CONST;
      code[ip++] = index;
      break;
    case TypeReqString:
      code[ip++] = OP_PUSH_STRING_CONST;
      code[ip++] = index;
      break;
    default: break;
  }
  return ip;
}

U32 IntNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  return emitNumberConst(code, ip, type, U32(value), index);
}

U32 FloatNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  if (type == TypeReqString)
    index = getCurrentStringTable()->addFloatString(value);
  else if (type == TypeReqFloat)
    index = getCurrentFloatTable()->add(value);
  return 2;
}

U32 FloatNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  return emitNumberConst(code, ip, type, numberToU32(value), index);
}

U32 StrConstNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  if (type == TypeReqString) {
    index = getCurrentStringTable()->add(text, true, tag);
    return 2;
  }
  number = consoleStringToNumber(text, fileName, U32(lineNumber));
  if (type == TypeReqFloat)
    index = getCurrentFloatTable()->add(number);
  return 2;
}

U32 StrConstNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  switch (type) {
    case TypeReqString:
      code[ip++] = tag ? OP_PUSH_TAGGED_STRING : OP_PUSH_STRING_CONST;
      code[ip++] = index;
      break;
    case TypeReqUInt:
      code[ip++] = OP_PUSH_INT_CONST;
      code[ip++] = numberToU32(number);
      break;
    case TypeReqFloat:
      code[ip++] = OP_PUSH_FLOAT_CONST;
      code[ip++] = index;
      break;
    default: break;
  }
  return ip;
}

U32 ConstantNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  if (type == TypeReqString) {
    precompileIdent(value);
    return 2;
  }
  number = consoleStringToNumber(value, fileName, U32(lineNumber));
  if (type == TypeReqFloat)
    index = getCurrentFloatTable()->add(number);
  return 2;
}

U32 ConstantNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  switch (type) {
    case TypeReqString:
      code[ip++] = OP_PUSH_IDENT;
      ip = emitIdent(code, ip, value);
      break;
    case TypeReqUInt:
      code[ip++] = OP_PUSH_INT_CONST;
      code[ip++] = numberToU32(number);
      break;
    case TypeReqFloat:
      code[ip++] = OP_PUSH_FLOAT_CONST;
      code[ip++] = index;
      break;
    default: break;
  }
  return ip;
}

// ---- Variables -----------------------------------------------------------------------------------

namespace {

// The selection of an indexed variable: name and index joined into one name.
U32 indexedSelectSize(ExprNode* indexExpr) { return indexExpr->precompile(TypeReqString) + 5; }

U32 emitIndexedSelect(CodeWord* code, U32 ip, StringTableEntry varName, ExprNode* indexExpr,
                      U32 selectOp) {
  code[ip++] = OP_PUSH_IDENT;
  ip = emitIdent(code, ip, varName);
  code[ip++] = OP_STR_ADVANCE;
  ip = indexExpr->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_REWIND;
  code[ip++] = selectOp;
  return ip;
}

U32 loadVarOp(TypeReq type) {
  return type == TypeReqUInt    ? OP_LOAD_VAR_INT
         : type == TypeReqFloat ? OP_LOAD_VAR_FLOAT
                                : OP_LOAD_VAR_STRING;
}

U32 saveVarOp(TypeReq type) {
  return type == TypeReqUInt    ? OP_SAVE_VAR_INT
         : type == TypeReqFloat ? OP_SAVE_VAR_FLOAT
                                : OP_SAVE_VAR_STRING;
}

}  // namespace

U32 VarNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  precompileIdent(varName);
  return indexExpr ? indexedSelectSize(indexExpr) + 1 : 3;
}

U32 VarNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  if (type == TypeReqNone)
    return ip;
  if (indexExpr) {
    ip = emitIndexedSelect(code, ip, varName, indexExpr, OP_SELECT_VAR_BY_STRING);
  } else {
    code[ip++] = OP_SELECT_VAR;
    ip = emitIdent(code, ip, varName);
  }
  code[ip++] = loadVarOp(type);
  return ip;
}

U32 AssignExprNode::precompile(TypeReq type) {
  subType = expr->getPreferredType();
  if (subType == TypeReqNone)
    subType = type;
  if (subType == TypeReqNone)
    subType = TypeReqString;
  precompileIdent(varName);
  U32 size = expr->precompile(subType);
  if (indexExpr)
    size += indexedSelectSize(indexExpr) + (subType == TypeReqString ? 3 : 1);
  else
    size += 3;
  return size + convSize(subType, type);
}

U32 AssignExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = expr->compile(code, ip, subType);
  if (indexExpr) {
    // The value string is kept below the name being built.
    if (subType == TypeReqString)
      code[ip++] = OP_STR_ADVANCE;
    ip = emitIndexedSelect(code, ip, varName, indexExpr, OP_SELECT_VAR_BY_STRING_CREATE);
    if (subType == TypeReqString)
      code[ip++] = OP_STR_TERMINATE_REWIND;
  } else {
    code[ip++] = OP_SELECT_VAR_CREATE;
    ip = emitIdent(code, ip, varName);
  }
  code[ip++] = saveVarOp(subType);
  return emitConv(code, ip, subType, type);
}

U32 AssignOpExprNode::precompile(TypeReq type) {
  subType = getAssignOpSubType(op);
  opcode = opcodeOf(op);
  precompileIdent(varName);
  U32 size = expr->precompile(subType);
  size += indexExpr ? indexedSelectSize(indexExpr) + 3 : 5;
  return size + convSize(subType, type);
}

U32 AssignOpExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = expr->compile(code, ip, subType);
  if (indexExpr) {
    ip = emitIndexedSelect(code, ip, varName, indexExpr, OP_SELECT_VAR_BY_STRING_CREATE);
  } else {
    code[ip++] = OP_SELECT_VAR_CREATE;
    ip = emitIdent(code, ip, varName);
  }
  code[ip++] = subType == TypeReqFloat ? OP_LOAD_VAR_FLOAT : OP_LOAD_VAR_INT;
  code[ip++] = opcode;
  code[ip++] = subType == TypeReqFloat ? OP_SAVE_VAR_FLOAT : OP_SAVE_VAR_INT;
  return emitConv(code, ip, subType, type);
}

// ---- Tags (compiled to nothing) ------------------------------------------------------------------

U32 TTagDerefNode::precompile(TypeReq) { return 0; }
U32 TTagDerefNode::compile(CodeWord*, U32 ip, TypeReq) { return ip; }
U32 TTagExprNode::precompile(TypeReq) { return 0; }
U32 TTagExprNode::compile(CodeWord*, U32 ip, TypeReq) { return ip; }

// ---- Calls ---------------------------------------------------------------------------------------

U32 FuncCallExprNode::precompile(TypeReq type) {
  U32 size = 0;
  for (StmtNode* walk = args; walk; walk = walk->getNext())
    size += static_cast<ExprNode*>(walk)->precompile(TypeReqString) + 1;
  precompileIdent(functionName);
  precompileIdent(namespaceName);
  return size + 5 + convSize(TypeReqString, type);
}

U32 FuncCallExprNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  code[ip++] = OP_STR_PUSH_FRAME;
  for (StmtNode* walk = args; walk; walk = walk->getNext()) {
    ip = static_cast<ExprNode*>(walk)->compile(code, ip, TypeReqString);
    code[ip++] = OP_STR_PUSH_ARG;
  }
  code[ip++] = callKind == FunctionCall ? OP_CALL_UNRESOLVED : OP_CALL;
  ip = emitIdent(code, ip, functionName);
  ip = emitIdent(code, ip, namespaceName);
  code[ip++] = callKind;
  return emitConv(code, ip, TypeReqString, type);
}

// ---- Fields --------------------------------------------------------------------------------------

namespace {

U32 loadFieldOp(TypeReq type) {
  return type == TypeReqUInt    ? OP_LOAD_FIELD_INT
         : type == TypeReqFloat ? OP_LOAD_FIELD_FLOAT
                                : OP_LOAD_FIELD_STRING;
}

}  // namespace

U32 SlotAccessNode::precompile(TypeReq type) {
  if (type == TypeReqNone)
    return 0;
  precompileIdent(fieldName);
  U32 size = objectExpr->precompile(TypeReqString) + 4;
  if (indexExpr)
    size += indexExpr->precompile(TypeReqString) + 3;
  return size;
}

U32 SlotAccessNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  if (type == TypeReqNone)
    return ip;
  if (indexExpr) {
    ip = indexExpr->compile(code, ip, TypeReqString);
    code[ip++] = OP_STR_ADVANCE;
  }
  ip = objectExpr->compile(code, ip, TypeReqString);
  code[ip++] = OP_SELECT_OBJECT;
  code[ip++] = OP_SELECT_FIELD;
  ip = emitIdent(code, ip, fieldName);
  if (indexExpr) {
    code[ip++] = OP_STR_TERMINATE_REWIND;
    code[ip++] = OP_SELECT_FIELD_INDEX;
  }
  code[ip++] = loadFieldOp(type);
  return ip;
}

U32 SlotAssignNode::precompile(TypeReq type) {
  precompileIdent(fieldName);
  U32 size = valueExpr->precompile(TypeReqString) + 6;
  if (objectExpr)
    size += objectExpr->precompile(TypeReqString);
  if (indexExpr)
    size += indexExpr->precompile(TypeReqString) + 3;
  return size + convSize(TypeReqString, type);
}

U32 SlotAssignNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = valueExpr->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_ADVANCE;
  if (indexExpr) {
    ip = indexExpr->compile(code, ip, TypeReqString);
    code[ip++] = OP_STR_ADVANCE;
  }
  if (objectExpr) {
    ip = objectExpr->compile(code, ip, TypeReqString);
    code[ip++] = OP_SELECT_OBJECT;
  } else {
    code[ip++] = OP_SELECT_NEW_OBJECT;
  }
  code[ip++] = OP_SELECT_FIELD;
  ip = emitIdent(code, ip, fieldName);
  if (indexExpr) {
    code[ip++] = OP_STR_TERMINATE_REWIND;
    code[ip++] = OP_SELECT_FIELD_INDEX;
  }
  code[ip++] = OP_STR_TERMINATE_REWIND;
  code[ip++] = OP_SAVE_FIELD_STRING;
  return emitConv(code, ip, TypeReqString, type);
}

U32 SlotAssignOpNode::precompile(TypeReq type) {
  subType = getAssignOpSubType(op);
  opcode = opcodeOf(op);
  precompileIdent(fieldName);
  U32 size = valueExpr->precompile(subType) + 6;
  if (objectExpr)
    size += objectExpr->precompile(TypeReqString);
  if (indexExpr)
    size += indexExpr->precompile(TypeReqString) + 3;
  return size + convSize(subType, type);
}

U32 SlotAssignOpNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  ip = valueExpr->compile(code, ip, subType);
  if (indexExpr) {
    ip = indexExpr->compile(code, ip, TypeReqString);
    code[ip++] = OP_STR_ADVANCE;
  }
  if (objectExpr) {
    ip = objectExpr->compile(code, ip, TypeReqString);
    code[ip++] = OP_SELECT_OBJECT;
  } else {
    code[ip++] = OP_SELECT_NEW_OBJECT;
  }
  code[ip++] = OP_SELECT_FIELD;
  ip = emitIdent(code, ip, fieldName);
  if (indexExpr) {
    code[ip++] = OP_STR_TERMINATE_REWIND;
    code[ip++] = OP_SELECT_FIELD_INDEX;
  }
  code[ip++] = subType == TypeReqFloat ? OP_LOAD_FIELD_FLOAT : OP_LOAD_FIELD_INT;
  code[ip++] = opcode;
  code[ip++] = subType == TypeReqFloat ? OP_SAVE_FIELD_FLOAT : OP_SAVE_FIELD_INT;
  return emitConv(code, ip, subType, type);
}

// ---- Object declarations -------------------------------------------------------------------------

U32 ObjectDeclNode::precompileSubObject(bool) {
  precompileIdent(parentName);
  U32 size = classExpr->precompile(TypeReqString) + nameExpr->precompile(TypeReqString);
  for (StmtNode* walk = args; walk; walk = walk->getNext())
    size += static_cast<ExprNode*>(walk)->precompile(TypeReqString) + 1;
  for (StmtNode* walk = fieldAssigns; walk; walk = walk->getNext())
    size += static_cast<ExprNode*>(walk)->precompile(TypeReqNone);
  for (StmtNode* walk = subObjects; walk; walk = walk->getNext())
    size += static_cast<ObjectDeclNode*>(walk)->precompileSubObject(false);
  skipOffset = size + 11;
  return skipOffset;
}

U32 ObjectDeclNode::compileSubObject(CodeWord* code, U32 ip, bool root) {
  const U32 start = ip;
  code[ip++] = OP_STR_PUSH_FRAME;
  ip = classExpr->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_PUSH_ARG;
  ip = nameExpr->compile(code, ip, TypeReqString);
  code[ip++] = OP_STR_PUSH_ARG;
  for (StmtNode* walk = args; walk; walk = walk->getNext()) {
    ip = static_cast<ExprNode*>(walk)->compile(code, ip, TypeReqString);
    code[ip++] = OP_STR_PUSH_ARG;
  }
  code[ip++] = OP_NEW_OBJECT;
  ip = emitIdent(code, ip, parentName);
  code[ip++] = isDatablock ? 1 : 0;
  code[ip++] = start + skipOffset;
  for (StmtNode* walk = fieldAssigns; walk; walk = walk->getNext())
    ip = static_cast<ExprNode*>(walk)->compile(code, ip, TypeReqNone);
  code[ip++] = OP_REGISTER_OBJECT;
  code[ip++] = root ? 1 : 0;
  for (StmtNode* walk = subObjects; walk; walk = walk->getNext())
    ip = static_cast<ObjectDeclNode*>(walk)->compileSubObject(code, ip, false);
  // Only the outermost object's id stays as the expression's value; a nested object's id
  // (datablocks included) is dropped, so the integer stack stays balanced.
  code[ip++] = OP_CLOSE_OBJECT;
  code[ip++] = root ? 1 : 0;
  return ip;
}

U32 ObjectDeclNode::precompile(TypeReq type) {
  return precompileSubObject(true) + 2 + convSize(TypeReqUInt, type);
}

U32 ObjectDeclNode::compile(CodeWord* code, U32 ip, TypeReq type) {
  code[ip++] = OP_PUSH_INT_CONST;
  code[ip++] = 0;
  ip = compileSubObject(code, ip, true);
  return emitConv(code, ip, TypeReqUInt, type);
}
