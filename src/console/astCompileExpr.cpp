// Code generation, expressions. Every expression is emitted for a required type T: it produces
// its natural type and then, when T differs, appends exactly one conversion word (also for T =
// none, which discards the value). Nodes whose type "follows T" never convert.
//
// Each node's emit runs in both passes of the emitter (astCompile_local.h); what only the sizing
// pass does (tables, sub-types, warnings) is under e.preparing(), in the order the tables must
// see it. Jump targets inside an expression (short-circuit operators, ?:, an object's failure
// target) are holes patched once the code behind them has been emitted.
#include "console/astCompile_local.h"

#include "console/codeBlock.h"

#include "console/console.h"
#include "core/stringTable.h"

using namespace Compiler;

namespace {

inline void emitConv(CodeEmitter& e, TypeReq natural, TypeReq type) {
  if (natural != type)
    e.word(conversionOp(natural, type));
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

// A compound assignment's update of its selected target: load it in the operator's type, apply
// the operator with the value below (the value is the right operand), save (the result stays).
void emitUpdate(CodeEmitter& e, TypeReq subType, U32 opcode, U32 loadFloat, U32 loadInt,
                U32 saveFloat, U32 saveInt) {
  const bool isFloat = subType == TypeReqFloat;
  e.word(isFloat ? loadFloat : loadInt);
  e.word(opcode);
  e.word(isFloat ? saveFloat : saveInt);
}

TypeReq testTypeOf(ExprNode* test) {
  return test->getPreferredType() == TypeReqUInt ? TypeReqUInt : TypeReqFloat;
}

// A plain `%name` inside a function body (no index): it has a local slot once prepared, unless
// the function has run out of slots.
VarNode* plainLocal(ExprNode* n) {
  VarNode* v = slotNumberOps() ? nodeAs<VarNode>(n) : nullptr;
  return v && !v->indexExpr && CodeBlock::smInFunction && v->varName && v->varName[0] == '%'
             ? v
             : nullptr;
}
// The slot of a plain variable for the slot instructions (-1: none, or they are off).
S32 numberSlot(S32 slot) { return slotNumberOps() ? slot : -1; }

// A number literal: its float-table ticket once prepared as a float, and its integer constant.
bool isNumberConst(ExprNode* n) {
  return nodeAs<IntNode>(n) != nullptr || nodeAs<FloatNode>(n) != nullptr;
}
U32 numberConstIndex(ExprNode* n) {
  if (IntNode* i = nodeAs<IntNode>(n))
    return i->index;
  return static_cast<FloatNode*>(n)->index;
}
U32 numberConstU32(ExprNode* n) {
  if (IntNode* i = nodeAs<IntNode>(n))
    return U32(i->value);
  return numberToU32(static_cast<FloatNode*>(n)->value);
}

// Prepares a slot operand and a constant operand (constant first, as the plain sequence emits
// them) and returns form when the slot exists, else the prepared plain form.
LocalForm prepareSlotConst(CodeEmitter& e, VarNode* local, ExprNode* constant, TypeReq type,
                           LocalForm form) {
  e.prepareOnly(constant, type);
  e.prepareOnly(local, type);
  return local->slot >= 0 ? form : LocalForm::PreparedBoth;
}

}  // namespace

void Compiler::emitTestJump(CodeEmitter& e, ExprNode* test, bool integerTest, bool jumpIfTrue,
                            bool prepared) {
  const TypeReq type = integerTest ? TypeReqUInt : TypeReqFloat;
  IntBinaryExprNode* const cmp = integerTest ? nodeAs<IntBinaryExprNode>(test) : nullptr;
  if (cmp && e.preparing() && !prepared) {
    e.prepareOnly(test, type);
    prepared = true;
  }
  if (cmp && cmp->localForm == LocalForm::SlotCompare) {
    e.word(jumpIfTrue ? OP_LOCAL_JUMP_IF : OP_LOCAL_JUMP_UNLESS);
    e.word(CodeWord(static_cast<VarNode*>(cmp->left)->slot));
    e.floatConst(numberConstIndex(cmp->right));
    e.word(cmp->opcode);
    return;
  }
  if (prepared)
    e.replay(test, type);
  else
    test->emit(e, type);
  if (integerTest)
    e.word(jumpIfTrue ? OP_JUMP_IF_INT_NONZERO : OP_JUMP_IF_INT_ZERO);
  else
    e.word(jumpIfTrue ? OP_JUMP_IF_FLOAT_NONZERO : OP_JUMP_IF_FLOAT_ZERO);
}

// ---- Arithmetic ----------------------------------------------------------------------------------

// A local slot as the left operand is one instruction with the right operand: a number
// constant (`%i * 3`) or the value computed below it (`%s + f(%i)`).
void Compiler::emitStepBackJump(CodeEmitter& e, ExprNode* step, ExprNode* test,
                                bool integerTest) {
  if (step && e.preparing())
    e.prepareOnly(step, TypeReqNone);
  AssignOpExprNode* const update = nodeAs<AssignOpExprNode>(step);
  IntBinaryExprNode* const cmp = integerTest ? nodeAs<IntBinaryExprNode>(test) : nullptr;
  if (update && update->exprPrepared && cmp && cmp->localForm == LocalForm::SlotCompare &&
      static_cast<VarNode*>(cmp->left)->slot == update->slot) {
    e.word(OP_LOCAL_STEP_JUMP_IF);
    e.word(CodeWord(update->slot));
    e.floatConst(numberConstIndex(update->expr));
    e.word(update->opcode);
    e.floatConst(numberConstIndex(cmp->right));
    e.word(cmp->opcode);
    return;
  }
  if (step)
    e.replay(step, TypeReqNone);
  emitTestJump(e, test, integerTest, true, true);
}

void FloatBinaryExprNode::emit(CodeEmitter& e, TypeReq type) {
  VarNode* const local = plainLocal(left);
  FloatBinaryExprNode* const inner = local ? nodeAs<FloatBinaryExprNode>(right) : nullptr;
  if (e.preparing() && local && isNumberConst(right)) {
    localForm = prepareSlotConst(e, local, right, TypeReqFloat, LocalForm::SlotConst);
  } else if (e.preparing() && inner && plainLocal(inner->left) && isNumberConst(inner->right)) {
    // `%s + %i * 3`: the right operand (a slot with a constant: leaves only) first, as the
    // plain sequence emits it.
    e.prepareOnly(right, TypeReqFloat);
    e.prepareOnly(left, TypeReqFloat);
    localForm = inner->localForm == LocalForm::SlotConst && local->slot >= 0
                    ? LocalForm::SlotSlotConst
                    : LocalForm::PreparedBoth;
  }
  switch (localForm) {
    case LocalForm::SlotSlotConst:
      e.word(OP_LOCAL_FLOAT_OP_LOCAL_CONST);
      e.word(CodeWord(local->slot));
      e.word(opcodeOf(op));
      e.word(CodeWord(static_cast<VarNode*>(inner->left)->slot));
      e.floatConst(numberConstIndex(inner->right));
      e.word(opcodeOf(inner->op));
      break;
    case LocalForm::SlotConst:
      e.word(OP_LOCAL_FLOAT_OP_CONST);
      e.word(CodeWord(local->slot));
      e.floatConst(numberConstIndex(right));
      e.word(opcodeOf(op));
      break;
    case LocalForm::PreparedBoth:
      e.replay(right, TypeReqFloat);
      e.replay(left, TypeReqFloat);
      e.word(opcodeOf(op));
      break;
    default:
      prefetchBelow(left);
      right->emit(e, TypeReqFloat);
      if (local && e.preparing()) {
        e.prepareOnly(left, TypeReqFloat);
        localForm = local->slot >= 0 ? LocalForm::SlotStack : LocalForm::PreparedLeft;
      }
      if (localForm == LocalForm::SlotStack) {
        e.word(OP_LOCAL_FLOAT_OP);
        e.word(CodeWord(local->slot));
      } else {
        if (localForm == LocalForm::PreparedLeft)
          e.replay(left, TypeReqFloat);
        else
          left->emit(e, TypeReqFloat);
      }
      e.word(opcodeOf(op));
      break;
  }
  emitConv(e, TypeReqFloat, type);
}

void IntBinaryExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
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
    // A local slot with a number constant: one instruction for integer operators; a comparison
    // is one with the conditional jump it decides (emitTestJump), its plain sequence otherwise.
    VarNode* const local = plainLocal(left);
    if (local && isNumberConst(right) && op != ScriptOp::AND && op != ScriptOp::OR)
      localForm = prepareSlotConst(e, local, right, subType,
                                   subType == TypeReqFloat ? LocalForm::SlotCompare
                                                           : LocalForm::SlotConst);
  }
  stored = false;
  if (op == ScriptOp::AND || op == ScriptOp::OR) {
    left->emit(e, TypeReqUInt);
    e.word(op == ScriptOp::AND ? OP_JUMP_IF_INT_ZERO_KEEP : OP_JUMP_IF_INT_NONZERO_KEEP);
    const U32 toEnd = e.hole();
    right->emit(e, TypeReqUInt);
    e.patch(toEnd, e.ip());
  } else if (localForm == LocalForm::SlotConst) {
    e.word(OP_LOCAL_INT_OP_CONST);
    e.word(CodeWord(static_cast<VarNode*>(left)->slot));
    e.word(numberConstU32(right));
    e.word(opcode);
  } else if (localForm != LocalForm::Plain) {
    e.replay(right, subType);
    e.replay(left, subType);
    e.word(opcode);
  } else if (subType == TypeReqUInt && isNumberConst(right) && slotNumberOps() &&
             !nodeAs<VarNode>(left)) {
    // A number constant right operand is the instruction's own (its integer form enters no
    // table); a float operation's result is converted by the instruction too. (A variable by
    // name keeps the plain sequence, which the interpreter runs as one step.)
    const bool fromFloat = nodeAs<FloatBinaryExprNode>(left) != nullptr;
    left->emit(e, fromFloat ? TypeReqFloat : subType);
    stored = fromFloat && saveSlot >= 0;
    e.word(stored ? OP_FLOAT_INT_OP_CONST_SAVE : fromFloat ? OP_FLOAT_INT_OP_CONST : OP_INT_OP_CONST);
    e.word(numberConstU32(right));
    e.word(opcode);
    if (stored) {
      e.word(CodeWord(saveSlot));
      return;
    }
  } else {
    right->emit(e, subType);
    left->emit(e, subType);
    e.word(opcode);
  }
  emitConv(e, TypeReqUInt, type);
}

void IntUnaryExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    const TypeReq pref = expr->getPreferredType();
    integerTest = !(op == '!' && (pref == TypeReqFloat || pref == TypeReqString));
  }
  expr->emit(e, integerTest ? TypeReqUInt : TypeReqFloat);
  if (op == '!')
    e.word(integerTest ? OP_INT_NOT : OP_FLOAT_NOT);
  else
    e.word(OP_INT_COMPLEMENT);
  emitConv(e, TypeReqUInt, type);
}

void FloatUnaryExprNode::emit(CodeEmitter& e, TypeReq type) {
  expr->emit(e, TypeReqFloat);
  e.word(OP_FLOAT_NEG);
  emitConv(e, TypeReqFloat, type);
}

void ConditionalExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing())
    integerTest = testTypeOf(testExpr) == TypeReqUInt;
  testExpr->emit(e, integerTest ? TypeReqUInt : TypeReqFloat);
  e.word(integerTest ? OP_JUMP_IF_INT_ZERO : OP_JUMP_IF_FLOAT_ZERO);
  const U32 toFalse = e.hole();
  trueExpr->emit(e, type);
  e.word(OP_JUMP);
  const U32 toEnd = e.hole();
  e.patch(toFalse, e.ip());
  falseExpr->emit(e, type);
  e.patch(toEnd, e.ip());
}

// ---- Strings -------------------------------------------------------------------------------------

void StreqExprNode::emit(CodeEmitter& e, TypeReq type) {
  left->emit(e, TypeReqString);
  e.word(OP_STR_ADVANCE_NUL);
  right->emit(e, TypeReqString);
  e.word(OP_STR_COMPARE);
  if (!equal)
    e.word(OP_INT_NOT);
  emitConv(e, TypeReqUInt, type);
}

void StrcatExprNode::emit(CodeEmitter& e, TypeReq type) {
  prefetchBelow(left);
  left->emit(e, TypeReqString);
  if (joinChar) {
    e.word(OP_STR_ADVANCE_CHAR);
    e.word(CodeWord(U8(joinChar)));
  } else {
    e.word(OP_STR_ADVANCE);
  }
  right->emit(e, TypeReqString);
  e.word(OP_STR_REWIND);
  emitConv(e, TypeReqString, type);
}

void CommaCatExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing() && (type == TypeReqUInt || type == TypeReqFloat))
    Con::warnf(ConsoleLogEntry::General,
               "%s (%d): converting comma string to a number... probably wrong.",
               fileName ? fileName : "", lineNumber);
  left->emit(e, TypeReqString);
  e.word(OP_STR_ADVANCE_COMMA);
  right->emit(e, TypeReqString);
  e.word(OP_STR_REWIND);
  emitConv(e, TypeReqString, type);
}

// ---- Constants -----------------------------------------------------------------------------------

// A numeric constant in the form its use asks for: the integer inline, a float through the ticket
// its preparation took from the current float table, a text through its string-table offset.
static void emitNumberConst(CodeEmitter& e, TypeReq type, U32 intValue, U32 index) {
  switch (type) {
    case TypeReqUInt:
      e.word(OP_PUSH_INT_CONST);
      e.word(intValue);
      break;
    case TypeReqFloat:
      e.word(OP_PUSH_FLOAT_CONST);
      e.floatConst(index);
      break;
    case TypeReqString:
      e.word(OP_PUSH_STRING_CONST);
      e.word(index);
      break;
    default: break;
  }
}

void IntNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    if (type == TypeReqString)
      index = getCurrentStringTable()->addIntString(U32(value));
    else if (type == TypeReqFloat)
      index = getCurrentFloatTable()->add(F64(value));
  }
  emitNumberConst(e, type, U32(value), index);
}

void FloatNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    if (type == TypeReqString)
      index = getCurrentStringTable()->addFloatString(value);
    else if (type == TypeReqFloat)
      index = getCurrentFloatTable()->add(value);
  }
  emitNumberConst(e, type, numberToU32(value), index);
}

void StrConstNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing() && type != TypeReqNone) {
    if (type == TypeReqString) {
      index = getCurrentStringTable()->add(text, true, tag);
    } else {
      number = consoleStringToNumber(text, fileName, U32(lineNumber));
      if (type == TypeReqFloat)
        index = getCurrentFloatTable()->add(number);
    }
  }
  if (type == TypeReqString) {
    e.word(argument ? OP_PUSH_STRING_ARG : tag ? OP_PUSH_TAGGED_STRING : OP_PUSH_STRING_CONST);
    e.word(index);
    return;
  }
  emitNumberConst(e, type, numberToU32(number), index);
}

void ConstantNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing() && type != TypeReqNone) {
    if (type == TypeReqString) {
      precompileIdent(value);
    } else {
      number = consoleStringToNumber(value, fileName, U32(lineNumber));
      if (type == TypeReqFloat)
        index = getCurrentFloatTable()->add(number);
    }
  }
  if (type == TypeReqString) {
    e.word(OP_PUSH_IDENT);
    e.ident(value);
    return;
  }
  emitNumberConst(e, type, numberToU32(number), index);
}

// ---- Variables -----------------------------------------------------------------------------------

namespace {

// The selection of an indexed variable: name and index joined into one name.
void emitIndexedSelect(CodeEmitter& e, StringTableEntry varName, ExprNode* indexExpr,
                       U32 selectOp) {
  e.word(OP_PUSH_IDENT);
  e.ident(varName);
  e.word(OP_STR_ADVANCE);
  indexExpr->emit(e, TypeReqString);
  e.word(OP_STR_REWIND);
  e.word(selectOp);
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

// The selection of a plain variable: its function's local slot, or by name.
static void emitSelect(CodeEmitter& e, StringTableEntry varName, S32 slot, bool create) {
  if (slot >= 0) {
    e.word(create ? OP_SELECT_LOCAL_CREATE : OP_SELECT_LOCAL);
    e.word(CodeWord(slot));
  } else {
    e.word(create ? OP_SELECT_VAR_CREATE : OP_SELECT_VAR);
    e.ident(varName);
  }
}

void VarNode::emit(CodeEmitter& e, TypeReq type) {
  if (type == TypeReqNone)
    return;
  if (e.preparing()) {
    precompileIdent(varName);
    if (!indexExpr)
      slot = localSlot(varName);
  }
  if (indexExpr) {
    emitIndexedSelect(e, varName, indexExpr, OP_SELECT_VAR_BY_STRING);
  } else if (numberSlot(slot) >= 0 && type != TypeReqString) {
    // A number read of a local slot.
    e.word(type == TypeReqFloat ? OP_LOAD_LOCAL_FLOAT : OP_LOAD_LOCAL_INT);
    e.word(CodeWord(slot));
    return;
  } else {
    emitSelect(e, varName, slot, false);
  }
  e.word(loadVarOp(type));
}

void AssignExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    subType = expr->getPreferredType();
    if (subType == TypeReqNone)
      subType = type;
    if (subType == TypeReqNone)
      subType = TypeReqString;
    precompileIdent(varName);
    if (!indexExpr)
      slot = localSlot(varName);
  }
  IntBinaryExprNode* const intOp = nodeAs<IntBinaryExprNode>(expr);
  const bool slotStatement =
      !indexExpr && numberSlot(slot) >= 0 && type == TypeReqNone && subType != TypeReqString;
  if (intOp && slotStatement && subType == TypeReqUInt) {
    // The operation may store its result itself (see IntBinaryExprNode::emit).
    intOp->saveSlot = slot;
    intOp->emit(e, TypeReqUInt);
    intOp->saveSlot = -1;
    if (intOp->stored)
      return;
    e.word(OP_SAVE_LOCAL_INT);
    e.word(CodeWord(slot));
    return;
  }
  expr->emit(e, subType);
  if (slotStatement) {
    // A statement storing a number into a local slot.
    e.word(subType == TypeReqFloat ? OP_SAVE_LOCAL_FLOAT : OP_SAVE_LOCAL_INT);
    e.word(CodeWord(slot));
    return;
  }
  if (indexExpr) {
    // The value string is kept below the name being built.
    if (subType == TypeReqString)
      e.word(OP_STR_ADVANCE);
    emitIndexedSelect(e, varName, indexExpr, OP_SELECT_VAR_BY_STRING_CREATE);
    if (subType == TypeReqString)
      e.word(OP_STR_TERMINATE_REWIND);
  } else {
    emitSelect(e, varName, slot, true);
  }
  e.word(saveVarOp(subType));
  emitConv(e, subType, type);
}

void AssignOpExprNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    subType = getAssignOpSubType(op);
    opcode = opcodeOf(op);
    precompileIdent(varName);
    if (!indexExpr)
      slot = localSlot(varName);
    exprPrepared = false;
    if (!indexExpr && numberSlot(slot) >= 0 && subType == TypeReqFloat && isNumberConst(expr)) {
      e.prepareOnly(expr, subType);
      exprPrepared = true;
    }
  }
  if (exprPrepared && type == TypeReqNone) {
    // A statement updating a local slot by a number constant (`%i++`, `%x *= 2`).
    e.word(OP_LOCAL_UPDATE_CONST);
    e.word(CodeWord(slot));
    e.floatConst(numberConstIndex(expr));
    e.word(opcode);
    return;
  }
  if (exprPrepared)
    e.replay(expr, subType);
  else
    expr->emit(e, subType);
  if (!indexExpr && numberSlot(slot) >= 0 && type == TypeReqNone && subType == TypeReqFloat) {
    // A statement updating a local slot by a computed number (`%n += f()`).
    e.word(OP_LOCAL_UPDATE);
    e.word(CodeWord(slot));
    e.word(opcode);
    return;
  }
  if (indexExpr)
    emitIndexedSelect(e, varName, indexExpr, OP_SELECT_VAR_BY_STRING_CREATE);
  else
    emitSelect(e, varName, slot, true);
  emitUpdate(e, subType, opcode, OP_LOAD_VAR_FLOAT, OP_LOAD_VAR_INT, OP_SAVE_VAR_FLOAT,
             OP_SAVE_VAR_INT);
  emitConv(e, subType, type);
}

// ---- Tags ---------------------------------------------------------------------------------------

// `*expr` is the operand's value in the type asked for: there is no tag table to look a tag up
// in, and the operator that consumes the value must find it on its stack.
void TTagDerefNode::emit(CodeEmitter& e, TypeReq type) { expr->emit(e, type); }
// The scanners never produce a tag token; the node has nothing to emit.
void TTagExprNode::emit(CodeEmitter&, TypeReq) {}

// ---- Calls ---------------------------------------------------------------------------------------

void FuncCallExprNode::emit(CodeEmitter& e, TypeReq type) {
  e.word(OP_STR_PUSH_FRAME);
  for (StmtNode* walk = args; walk; walk = walk->getNext()) {
    // A plain literal that cannot be a number's text is pushed and closed in one instruction
    // (the interpreter passes a number's text as its number).
    StrConstNode* const literal = nodeAs<StrConstNode>(walk);
    if (literal && e.preparing())
      literal->argument = slotNumberOps() && !literal->tag && literal->text &&
                          !(literal->text[0] >= '0' && literal->text[0] <= '9') &&
                          literal->text[0] != '-';
    static_cast<ExprNode*>(walk)->emit(e, TypeReqString);
    if (!literal || !literal->argument)
      e.word(OP_STR_PUSH_ARG);
  }
  if (e.preparing()) {
    precompileIdent(functionName);
    precompileIdent(namespaceName);
  }
  e.word(callKind == FunctionCall ? OP_CALL_UNRESOLVED : OP_CALL);
  e.ident(functionName);
  e.ident(namespaceName);
  e.word(callKind);
  emitConv(e, TypeReqString, type);
}

// ---- Fields --------------------------------------------------------------------------------------

namespace {

U32 loadFieldOp(TypeReq type) {
  return type == TypeReqUInt    ? OP_LOAD_FIELD_INT
         : type == TypeReqFloat ? OP_LOAD_FIELD_FLOAT
                                : OP_LOAD_FIELD_STRING;
}

// The object and field selection shared by field reads and writes: [index, advance,] object (or
// the object being built), select object, select field [, terminate, select index]. The object's
// constants enter the tables before the index's, as they read in the source.
void emitFieldSelect(CodeEmitter& e, ExprNode* objectExpr, ExprNode* indexExpr,
                     StringTableEntry fieldName) {
  if (indexExpr) {
    if (objectExpr)
      e.prepareOnly(objectExpr, TypeReqString);
    indexExpr->emit(e, TypeReqString);
    e.word(OP_STR_ADVANCE);
  }
  if (objectExpr) {
    if (indexExpr)
      e.replay(objectExpr, TypeReqString);
    else
      objectExpr->emit(e, TypeReqString);
    e.word(OP_SELECT_OBJECT);
  } else {
    e.word(OP_SELECT_NEW_OBJECT);
  }
  e.word(OP_SELECT_FIELD);
  e.ident(fieldName);
  if (indexExpr) {
    e.word(OP_STR_TERMINATE_REWIND);
    e.word(OP_SELECT_FIELD_INDEX);
  }
}

}  // namespace

void SlotAccessNode::emit(CodeEmitter& e, TypeReq type) {
  if (type == TypeReqNone)
    return;
  if (e.preparing())
    precompileIdent(fieldName);
  emitFieldSelect(e, objectExpr, indexExpr, fieldName);
  e.word(loadFieldOp(type));
}

void SlotAssignNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing())
    precompileIdent(fieldName);
  valueExpr->emit(e, TypeReqString);
  e.word(OP_STR_ADVANCE);
  emitFieldSelect(e, objectExpr, indexExpr, fieldName);
  e.word(OP_STR_TERMINATE_REWIND);
  e.word(OP_SAVE_FIELD_STRING);
  emitConv(e, TypeReqString, type);
}

void SlotAssignOpNode::emit(CodeEmitter& e, TypeReq type) {
  if (e.preparing()) {
    subType = getAssignOpSubType(op);
    opcode = opcodeOf(op);
    precompileIdent(fieldName);
  }
  valueExpr->emit(e, subType);
  emitFieldSelect(e, objectExpr, indexExpr, fieldName);
  emitUpdate(e, subType, opcode, OP_LOAD_FIELD_FLOAT, OP_LOAD_FIELD_INT, OP_SAVE_FIELD_FLOAT,
             OP_SAVE_FIELD_INT);
  emitConv(e, subType, type);
}

// ---- Object declarations -------------------------------------------------------------------------

void ObjectDeclNode::emitSubObject(CodeEmitter& e, bool root) {
  if (e.preparing())
    precompileIdent(parentName);
  e.word(OP_STR_PUSH_FRAME);
  classExpr->emit(e, TypeReqString);
  e.word(OP_STR_PUSH_ARG);
  nameExpr->emit(e, TypeReqString);
  e.word(OP_STR_PUSH_ARG);
  for (StmtNode* walk = args; walk; walk = walk->getNext()) {
    static_cast<ExprNode*>(walk)->emit(e, TypeReqString);
    e.word(OP_STR_PUSH_ARG);
  }
  e.word(OP_NEW_OBJECT);
  e.ident(parentName);
  e.word(isDatablock ? 1 : 0);
  // Where a failed creation goes on: past this object's code.
  const U32 toEnd = e.hole();
  for (StmtNode* walk = fieldAssigns; walk; walk = walk->getNext())
    static_cast<ExprNode*>(walk)->emit(e, TypeReqNone);
  e.word(OP_REGISTER_OBJECT);
  e.word(root ? 1 : 0);
  for (StmtNode* walk = subObjects; walk; walk = walk->getNext())
    static_cast<ObjectDeclNode*>(walk)->emitSubObject(e, false);
  // Only the outermost object's id stays as the expression's value; a nested object's id
  // (datablocks included) is dropped, so the integer stack stays balanced.
  e.word(OP_CLOSE_OBJECT);
  e.word(root ? 1 : 0);
  e.patch(toEnd, e.ip());
}

void ObjectDeclNode::emit(CodeEmitter& e, TypeReq type) {
  e.word(OP_PUSH_INT_CONST);
  e.word(0);
  emitSubObject(e, true);
  emitConv(e, TypeReqUInt, type);
}
