/* The main script syntax ("cs"): an LALR(1) grammar that builds the syntax tree of ast.h.
 *
 * Each top-level declaration is appended to statementList as soon as it is reduced, so the
 * declarations completed before a syntax error survive it. There are no error-recovery rules: the
 * first token without an action ends the parse with "parse error" (result 1). The state and
 * value stacks start at 200 entries and double up to 10,000; beyond that the parse ends with
 * "parser stack overflow" (result 2).
 *
 * Token numbers are fixed: they double as the operator codes of the tree (ScriptOp). Operator
 * tokens carry their operator code as their value, keywords their line, so actions use values.
 * The grammar is conflict-free: precedence settles the operators, the conditional and the
 * dangling else (see docs/script-grammar.md).
 */
%name-prefix "CMD"
%expect 0

%code requires {
#include "console/ast.h"
}

%{
#include <string.h>

#include "console/ast.h"
#include "console/compiler.h"
#include "core/stringTable.h"
#include "platform/platform.h"

/* The parser's stacks live in engine memory. */
#define YYMALLOC(n) dMalloc(n)
#define YYFREE(p) dFree(p)
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

/* The generated parser's messages, mapped to the engine's texts. */
static const char* cmdMessage(const char* msg) {
  if (!strcmp(msg, "syntax error"))
    return "parse error";
  if (!strcmp(msg, "memory exhausted"))
    return "parser stack overflow";
  return msg;
}
#define YY_(msg) cmdMessage(msg)

int CMDlex();
void CMDerror(const char* format, ...);
%}

%union {
  S32 i;
  F64 f;
  char* str;
  StringTableEntry s;
  StmtNode* stmt;
  ExprNode* expr;
  SlotAssignNode* slist;
  VarNode* var;
  SlotRef slot;
  ObjectBlockRef odcl;
  ObjectDeclNode* od;
  AssignOpRef asn;
  IfStmtNode* ifnode;
}

%token <i> rwDEFINE 258 rwDECLARE 260 rwBREAK 261 rwELSE 262 rwCONTINUE 263 rwIF 265
%token <i> rwRETURN 267 rwWHILE 268 rwDO 269 rwDEFAULT 273 rwFOR 274 rwDATABLOCK 275
%token <i> rwSWITCH 276 rwCASE 277 rwSWITCHSTR 278 rwCASEOR 279 rwPACKAGE 280
%token <i> rwNAMESPACE 281 ILLEGAL_TOKEN 283
%token <i> INTCONST 285
%token <s> TTAG 286 VAR 287 IDENT 288
%token <str> STRATOM 289 TAGATOM 290
%token <f> FLTCONST 291
%token <i> opMINUSMINUS 292 opPLUSPLUS 293 opSHL 295 opSHR 296
%token <i> opPLASN 297 opMIASN 298 opMLASN 299 opDVASN 300 opMODASN 301 opANDASN 302
%token <i> opXORASN 303 opORASN 304 opSLASN 305 opSRASN 306
%token <i> opEQ 308 opNE 309 opGE 310 opLE 311 opAND 312 opOR 313 opSTREQ 314
%token <i> opCOLONCOLON 315 opSTRNE 319
%token <i> UNARY 330 LOWER_THAN_ELSE 331
%token <i> '+' '-' '*' '/' '<' '>' '=' '.' '|' '&' '%' '(' ')' ',' ':' ';' '{' '}' '^' '~' '!'
%token <i> '@' '?' '[' ']'

%type <s> parent_block
%type <ifnode> case_block
%type <stmt> switch_stmt decl decl_list package_decl fn_decl_stmt fn_decl_list statement_list
%type <stmt> stmt if_stmt while_stmt for_stmt stmt_block datablock_decl
%type <od> object_decl object_decl_list
%type <odcl> object_declare_block
%type <expr> expr case_expr class_name_expr stmt_expr funcall_expr object_name object_args
%type <expr> aidx_expr expr_list expr_list_decl
%type <slist> slot_assign slot_assign_list
%type <var> var_list var_list_decl
%type <asn> assign_op_struct
%type <slot> slot_acc

%precedence LOWER_THAN_ELSE
%precedence rwELSE
%precedence '=' opPLASN opMIASN opMLASN opDVASN opMODASN opANDASN opXORASN opORASN opSLASN opSRASN
%left '?' ':'
%left opOR
%left opAND
%left '|'
%left '^'
%left '&'
%left opEQ opNE
%left '<' opLE '>' opGE
%left '@' opSTREQ opSTRNE
%left opSHL opSHR
%left '+' '-'
%left '*' '/' '%'
%precedence '!' '~' UNARY
%precedence '.'

%%

start
  : decl_list
  ;

decl_list
  : %empty { $$ = nullptr; Compiler::gExprTooDeep = false; }
  | decl_list decl
    {
      if (Compiler::gExprTooDeep) {
        CMDerror("expression too deeply nested");
        YYABORT;
      }
      if (!statementList)
        statementList = $2;
      else
        statementList->append($2);
    }
  ;

decl
  : stmt { $$ = $1; }
  | fn_decl_stmt { $$ = $1; }
  | package_decl { $$ = $1; }
  ;

package_decl
  : rwPACKAGE IDENT '{' fn_decl_list '}' ';'
    {
      $$ = $4;
      for (StmtNode* walk = $4; walk; walk = walk->getNext())
        walk->setPackage($2);
    }
  ;

fn_decl_list
  : fn_decl_stmt { $$ = $1; }
  | fn_decl_list fn_decl_stmt { $$ = $1; $1->append($2); }
  ;

fn_decl_stmt
  : rwDEFINE IDENT '(' var_list_decl ')' '{' statement_list '}'
    { $$ = FunctionDeclStmtNode::alloc($2, nullptr, $4, $7); }
  | rwDEFINE IDENT opCOLONCOLON IDENT '(' var_list_decl ')' '{' statement_list '}'
    { $$ = FunctionDeclStmtNode::alloc($4, $2, $6, $9); }
  ;

var_list_decl
  : %empty { $$ = nullptr; }
  | var_list { $$ = $1; }
  ;

var_list
  : VAR { $$ = VarNode::alloc($1, nullptr); }
  | var_list ',' VAR { $$ = $1; $1->append(VarNode::alloc($3, nullptr)); }
  ;

statement_list
  : %empty { $$ = nullptr; }
  | statement_list stmt
    {
      if (!$1) {
        $$ = $2;
      } else {
        $1->append($2);
        $$ = $1;
      }
    }
  ;

stmt
  : if_stmt
  | while_stmt
  | for_stmt
  | datablock_decl
  | switch_stmt
  | rwBREAK ';' { $$ = BreakStmtNode::alloc(); }
  | rwCONTINUE ';' { $$ = ContinueStmtNode::alloc(); }
  | rwRETURN ';' { $$ = ReturnStmtNode::alloc(nullptr); }
  | rwRETURN expr ';' { $$ = ReturnStmtNode::alloc($2); }
  | stmt_expr ';' { $$ = $1; }
  | TTAG '=' expr ';' { $$ = TTagSetStmtNode::alloc($1, $3, nullptr); }
  | TTAG '=' expr ',' expr ';' { $$ = TTagSetStmtNode::alloc($1, $3, $5); }
  ;

datablock_decl
  : rwDATABLOCK IDENT '(' IDENT parent_block ')' '{' slot_assign_list '}' ';'
    {
      $$ = ObjectDeclNode::alloc(ConstantNode::alloc($2), ConstantNode::alloc($4), nullptr, $5,
                                 $8, nullptr, true);
    }
  ;

object_decl
  : rwDECLARE class_name_expr '(' object_name parent_block object_args ')' '{' object_declare_block '}'
    { $$ = ObjectDeclNode::alloc($2, $4, $6, $5, $9.slots, $9.decls, false); }
  | rwDECLARE class_name_expr '(' object_name parent_block object_args ')'
    { $$ = ObjectDeclNode::alloc($2, $4, $6, $5, nullptr, nullptr, false); }
  ;

parent_block
  : %empty { $$ = nullptr; }
  | ':' IDENT { $$ = $2; }
  ;

object_name
  : %empty { $$ = StrConstNode::alloc("", false); }
  | expr { $$ = $1; }
  ;

object_args
  : %empty { $$ = nullptr; }
  | ',' expr_list { $$ = $2; }
  ;

object_declare_block
  : %empty { $$.slots = nullptr; $$.decls = nullptr; }
  | slot_assign_list { $$.slots = $1; $$.decls = nullptr; }
  | object_decl_list { $$.slots = nullptr; $$.decls = $1; }
  | slot_assign_list object_decl_list { $$.slots = $1; $$.decls = $2; }
  ;

object_decl_list
  : object_decl ';' { $$ = $1; }
  | object_decl_list object_decl ';' { $1->append($2); $$ = $1; }
  ;

stmt_block
  : '{' statement_list '}' { $$ = $2; }
  | stmt { $$ = $1; }
  ;

switch_stmt
  : rwSWITCH '(' expr ')' '{' case_block '}'
    { $6->propagateSwitchExpr($3, false); $$ = $6; }
  | rwSWITCHSTR '(' expr ')' '{' case_block '}'
    { $6->propagateSwitchExpr($3, true); $$ = $6; }
  ;

case_block
  : rwCASE case_expr ':' statement_list
    { $$ = IfStmtNode::alloc($1, $2, $4, nullptr, false); }
  | rwCASE case_expr ':' statement_list rwDEFAULT ':' statement_list
    { $$ = IfStmtNode::alloc($1, $2, $4, $7, false); }
  | rwCASE case_expr ':' statement_list case_block
    { $$ = IfStmtNode::alloc($1, $2, $4, $5, true); }
  ;

case_expr
  : expr { $$ = $1; }
  | case_expr rwCASEOR expr { $1->append($3); $$ = $1; }
  ;

if_stmt
  : rwIF '(' expr ')' stmt_block %prec LOWER_THAN_ELSE
    { $$ = IfStmtNode::alloc($1, $3, $5, nullptr, false); }
  | rwIF '(' expr ')' stmt_block rwELSE stmt_block
    { $$ = IfStmtNode::alloc($1, $3, $5, $7, false); }
  ;

while_stmt
  : rwWHILE '(' expr ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, nullptr, $3, nullptr, $5, false); }
  | rwDO stmt_block rwWHILE '(' expr ')'
    { $$ = LoopStmtNode::alloc($3, nullptr, $5, nullptr, $2, true); }
  ;

for_stmt
  : rwFOR '(' expr ';' expr ';' expr ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, $3, $5, $7, $9, false); }
  | rwFOR '(' expr ';' expr ';' ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, $3, $5, nullptr, $8, false); }
  | rwFOR '(' expr ';' ';' expr ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, $3, nullptr, $6, $8, false); }
  | rwFOR '(' expr ';' ';' ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, $3, nullptr, nullptr, $7, false); }
  | rwFOR '(' ';' expr ';' expr ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, nullptr, $4, $6, $8, false); }
  | rwFOR '(' ';' expr ';' ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, nullptr, $4, nullptr, $7, false); }
  | rwFOR '(' ';' ';' expr ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, nullptr, nullptr, $5, $7, false); }
  | rwFOR '(' ';' ';' ')' stmt_block
    { $$ = LoopStmtNode::alloc($1, nullptr, nullptr, nullptr, $6, false); }
  ;

expr
  : stmt_expr { $$ = $1; }
  | '(' expr ')' { $$ = $2; }
  | expr '^' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr '%' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr '&' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr '|' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr '+' expr { $$ = FloatBinaryExprNode::alloc($2, $1, $3); }
  | expr '-' expr { $$ = FloatBinaryExprNode::alloc($2, $1, $3); }
  | expr '*' expr { $$ = FloatBinaryExprNode::alloc($2, $1, $3); }
  | expr '/' expr { $$ = FloatBinaryExprNode::alloc($2, $1, $3); }
  | '-' expr %prec UNARY { $$ = FloatUnaryExprNode::alloc($1, $2); }
  | '*' expr %prec UNARY { $$ = TTagDerefNode::alloc($2); }
  | TTAG { $$ = TTagExprNode::alloc($1); }
  | expr '?' expr ':' expr { $$ = ConditionalExprNode::alloc($1, $3, $5); }
  | expr '<' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr '>' expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opGE expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opLE expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opEQ expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opNE expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opOR expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opSHL expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opSHR expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opAND expr { $$ = IntBinaryExprNode::alloc($2, $1, $3); }
  | expr opSTREQ expr { $$ = StreqExprNode::alloc($1, $3, true); }
  | expr opSTRNE expr { $$ = StreqExprNode::alloc($1, $3, false); }
  | expr '@' expr { $$ = StrcatExprNode::alloc($1, $3, $2); }
  | '!' expr { $$ = IntUnaryExprNode::alloc($1, $2); }
  | '~' expr { $$ = IntUnaryExprNode::alloc($1, $2); }
  | TAGATOM { $$ = StrConstNode::alloc($1, true); }
  | FLTCONST { $$ = FloatNode::alloc($1); }
  | INTCONST { $$ = IntNode::alloc($1); }
  | rwBREAK { $$ = ConstantNode::alloc(StringTable->insert("break")); }
  | slot_acc { $$ = SlotAccessNode::alloc($1.object, $1.index, $1.fieldName); }
  | IDENT { $$ = ConstantNode::alloc($1); }
  | STRATOM { $$ = StrConstNode::alloc($1, false); }
  | VAR { $$ = VarNode::alloc($1, nullptr); }
  | VAR '[' aidx_expr ']' { $$ = VarNode::alloc($1, $3); }
  ;

slot_acc
  : expr '.' IDENT { $$.object = $1; $$.fieldName = $3; $$.index = nullptr; }
  | expr '.' IDENT '[' aidx_expr ']' { $$.object = $1; $$.fieldName = $3; $$.index = $5; }
  ;

class_name_expr
  : IDENT { $$ = ConstantNode::alloc($1); }
  | '(' expr ')' { $$ = $2; }
  ;

assign_op_struct
  : opPLUSPLUS { $$.token = '+'; $$.expr = FloatNode::alloc(1); }
  | opMINUSMINUS { $$.token = '-'; $$.expr = FloatNode::alloc(1); }
  | opPLASN expr { $$.token = '+'; $$.expr = $2; }
  | opMIASN expr { $$.token = '-'; $$.expr = $2; }
  | opMLASN expr { $$.token = '*'; $$.expr = $2; }
  | opDVASN expr { $$.token = '/'; $$.expr = $2; }
  | opMODASN expr { $$.token = '%'; $$.expr = $2; }
  | opANDASN expr { $$.token = '&'; $$.expr = $2; }
  | opXORASN expr { $$.token = '^'; $$.expr = $2; }
  | opORASN expr { $$.token = '|'; $$.expr = $2; }
  | opSLASN expr { $$.token = ScriptOp::SHL; $$.expr = $2; }
  | opSRASN expr { $$.token = ScriptOp::SHR; $$.expr = $2; }
  ;

stmt_expr
  : funcall_expr { $$ = $1; }
  | object_decl { $$ = $1; }
  | VAR '=' expr { $$ = AssignExprNode::alloc($1, nullptr, $3); }
  | VAR '[' aidx_expr ']' '=' expr { $$ = AssignExprNode::alloc($1, $3, $6); }
  | VAR assign_op_struct { $$ = AssignOpExprNode::alloc($1, nullptr, $2.expr, $2.token); }
  | VAR '[' aidx_expr ']' assign_op_struct
    { $$ = AssignOpExprNode::alloc($1, $3, $5.expr, $5.token); }
  | slot_acc assign_op_struct
    { $$ = SlotAssignOpNode::alloc($1.object, $1.fieldName, $1.index, $2.token, $2.expr); }
  | slot_acc '=' expr { $$ = SlotAssignNode::alloc($1.object, $1.index, $1.fieldName, $3); }
  | slot_acc '=' '{' expr_list '}'
    { $$ = SlotAssignNode::alloc($1.object, $1.index, $1.fieldName, $4); }
  ;

funcall_expr
  : IDENT '(' expr_list_decl ')' { $$ = FuncCallExprNode::alloc($1, nullptr, $3, false); }
  | IDENT opCOLONCOLON IDENT '(' expr_list_decl ')'
    { $$ = FuncCallExprNode::alloc($3, $1, $5, false); }
  | expr '.' IDENT '(' expr_list_decl ')'
    {
      $1->append($5);
      $$ = FuncCallExprNode::alloc($3, nullptr, $1, true);
    }
  ;

expr_list_decl
  : %empty { $$ = nullptr; }
  | expr_list { $$ = $1; }
  ;

expr_list
  : expr { $$ = $1; }
  | expr_list ',' expr { $1->append($3); $$ = $1; }
  ;

slot_assign_list
  : slot_assign { $$ = $1; }
  | slot_assign_list slot_assign { $1->append($2); $$ = $1; }
  ;

slot_assign
  : IDENT '=' expr ';' { $$ = SlotAssignNode::alloc(nullptr, nullptr, $1, $3); }
  | rwDATABLOCK '=' expr ';'
    { $$ = SlotAssignNode::alloc(nullptr, nullptr, StringTable->insert("datablock"), $3); }
  | IDENT '[' aidx_expr ']' '=' expr ';' { $$ = SlotAssignNode::alloc(nullptr, $3, $1, $6); }
  ;

aidx_expr
  : expr { $$ = $1; }
  | aidx_expr ',' expr { $$ = CommaCatExprNode::alloc($1, $3); }
  ;

%%
