/* The second script syntax ("bas"): keyword blocks closed by `end`, statements ended by any
 * number of `;` (including none). It builds the same syntax tree as the main syntax, with the
 * main syntax's operator codes (the scanner hands them as the operator tokens' values).
 *
 * As in the main grammar: declarations are appended to statementList as they complete, there is
 * no error recovery ("parse error", result 1), and the stacks grow from 200 to 10,000 entries
 * ("parser stack overflow", result 2).
 *
 * Optional statement ends make the grammar ambiguous wherever a statement could end before a
 * token that may also continue it. Bison's defaults settle every case (shift over reduce: the
 * longer statement wins; for reduce/reduce the earlier rule). The counts, 22 shift/reduce and 4
 * reduce/reduce, are pinned by the build (basgramCheck.cmake: bison's %expect refuses any
 * reduce/reduce conflict outside GLR parsers, and %expect-rr applies to GLR only), so a grammar
 * change that adds an ambiguity fails the build. The cases are listed in docs/script-grammar.md.
 */
%name-prefix "BAS"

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
static const char* basMessage(const char* msg) {
  if (!strcmp(msg, "syntax error"))
    return "parse error";
  if (!strcmp(msg, "memory exhausted"))
    return "parser stack overflow";
  return msg;
}
#define YY_(msg) basMessage(msg)

int BASlex();
void BASerror(const char* format, ...);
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
%token <i> rwRETURN 267 rwWHILE 268 rwDEFAULT 272 rwFOR 273 rwDATABLOCK 274 rwSWITCH 275
%token <i> rwCASE 276 rwSWITCHSTR 277 rwCASEOR 278 rwPACKAGE 279 ILLEGAL_TOKEN 280
%token <i> INTCONST 282
%token <s> TTAG 283 VAR 284 IDENT 285
%token <str> STRATOM 286 TAGATOM 287
%token <f> FLTCONST 288
%token <i> opMINUSMINUS 289 opPLUSPLUS 290 opSHL 292 opSHR 293
%token <i> opPLASN 294 opMIASN 295 opMLASN 296 opDVASN 297 opMODASN 298 opANDASN 299
%token <i> opXORASN 300 opORASN 301 opSLASN 302 opSRASN 303
%token <i> opEQ 305 opNE 306 opGE 307 opLE 308 opAND 309 opOR 310 opSTREQ 311
%token <i> opCOLONCOLON 312 opSTRNE 316
%token <i> rwTHEN 318 rwEND 319 rwDO 320 rwCFOR 321 rwTO 322 rwSTEP 323
%token <i> UNARY 330
%token <i> '+' '-' '*' '/' '<' '>' '=' '.' '|' '&' '%' '(' ')' ',' ':' ';' '{' '}' '^' '~' '!'
%token <i> '@' '?' '[' ']'

%type <s> parent_block
%type <ifnode> case_block
%type <stmt> switch_stmt decl decl_list package_decl fn_decl_stmt fn_decl_list statement_list
%type <stmt> stmt if_stmt while_stmt for_stmt datablock_decl
%type <od> object_decl object_decl_list
%type <odcl> object_declare_block
%type <expr> expr case_expr class_name_expr stmt_expr funcall_expr object_name object_args
%type <expr> aidx_expr expr_list expr_list_decl
%type <slist> slot_assign slot_assign_list
%type <var> var_list var_list_decl
%type <asn> assign_op_struct
%type <slot> slot_acc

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
        BASerror("expression too deeply nested");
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
  : rwPACKAGE IDENT fn_decl_list rwEND
    {
      $$ = $3;
      for (StmtNode* walk = $3; walk; walk = walk->getNext())
        walk->setPackage($2);
    }
  ;

fn_decl_list
  : fn_decl_stmt { $$ = $1; }
  | fn_decl_list fn_decl_stmt { $$ = $1; $1->append($2); }
  ;

fn_decl_stmt
  : rwDEFINE IDENT '(' var_list_decl ')' statement_list rwEND
    { $$ = FunctionDeclStmtNode::alloc($2, nullptr, $4, $6); }
  | rwDEFINE IDENT opCOLONCOLON IDENT '(' var_list_decl ')' statement_list rwEND
    { $$ = FunctionDeclStmtNode::alloc($4, $2, $6, $8); }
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
  | rwBREAK end_stmt { $$ = BreakStmtNode::alloc(); }
  | rwCONTINUE end_stmt { $$ = ContinueStmtNode::alloc(); }
  | rwRETURN end_stmt { $$ = ReturnStmtNode::alloc(nullptr); }
  | rwRETURN expr end_stmt { $$ = ReturnStmtNode::alloc($2); }
  | stmt_expr end_stmt { $$ = $1; }
  | TTAG '=' expr end_stmt { $$ = TTagSetStmtNode::alloc($1, $3, nullptr); }
  | TTAG '=' expr ',' expr end_stmt { $$ = TTagSetStmtNode::alloc($1, $3, $5); }
  ;

datablock_decl
  : rwDATABLOCK IDENT '(' IDENT parent_block ')' slot_assign_list rwEND end_stmt
    {
      $$ = ObjectDeclNode::alloc(ConstantNode::alloc($2), ConstantNode::alloc($4), nullptr, $5,
                                 $7, nullptr, true);
    }
  ;

object_decl
  : rwDECLARE class_name_expr '(' object_name parent_block object_args ')' object_declare_block rwEND
    { $$ = ObjectDeclNode::alloc($2, $4, $6, $5, $8.slots, $8.decls, false); }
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
  : object_decl end_stmt { $$ = $1; }
  | object_decl_list object_decl end_stmt { $1->append($2); $$ = $1; }
  ;

switch_stmt
  : rwSWITCH expr case_block rwEND
    { $3->propagateSwitchExpr($2, false); $$ = $3; }
  | rwSWITCHSTR expr case_block rwEND
    { $3->propagateSwitchExpr($2, true); $$ = $3; }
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
  : rwIF expr rwTHEN statement_list rwEND
    { $$ = IfStmtNode::alloc($1, $2, $4, nullptr, false); }
  | rwIF expr rwTHEN statement_list rwELSE statement_list rwEND
    { $$ = IfStmtNode::alloc($1, $2, $4, $6, false); }
  ;

while_stmt
  : rwWHILE expr rwDO statement_list rwEND
    { $$ = LoopStmtNode::alloc($1, nullptr, $2, nullptr, $4, false); }
  ;

for_stmt
  : rwFOR expr ',' expr ',' expr rwDO statement_list rwEND
    { $$ = LoopStmtNode::alloc($1, $2, $4, $6, $8, false); }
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
  : IDENT '=' expr end_stmt { $$ = SlotAssignNode::alloc(nullptr, nullptr, $1, $3); }
  | rwDATABLOCK '=' expr end_stmt
    { $$ = SlotAssignNode::alloc(nullptr, nullptr, StringTable->insert("datablock"), $3); }
  | IDENT '[' aidx_expr ']' '=' expr end_stmt
    { $$ = SlotAssignNode::alloc(nullptr, $3, $1, $6); }
  ;

aidx_expr
  : expr { $$ = $1; }
  | aidx_expr ',' expr { $$ = CommaCatExprNode::alloc($1, $3); }
  ;

/* Any number of ';', including none. Kept last: for the reduce/reduce conflicts between ending a
 * statement here and continuing it as an expression, bison takes the earlier rule, so the
 * expression continues (as shifting does for the shift/reduce ones). */
end_stmt
  : %empty
  | end_stmt ';'
  ;

%%
