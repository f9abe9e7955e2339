// Code generation's shared helpers (inside the console folder only).
#ifndef KALVO_CONSOLE_ASTCOMPILE_LOCAL_H
#define KALVO_CONSOLE_ASTCOMPILE_LOCAL_H

#include "console/ast.h"
#include "console/compiler.h"
#include "console/opcodes.h"

namespace Compiler {

// Sum of precompileStmt over a statement list.
U32 precompileBlock(StmtNode* block, U32 loopCount);
// Compiles each statement in order; the position after the last.
U32 compileBlock(StmtNode* block, CodeWord* codeStream, U32 ip, U32 continueIp, U32 breakIp);
// The one instruction converting a value of type src to dst; OP_INVALID when there is none.
U32 conversionOp(TypeReq src, TypeReq dst);

}  // namespace Compiler

#endif
