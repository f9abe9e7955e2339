// The interpreter's debugger hooks: one table that a script debugger installs while it exists,
// so the interpreter and the code blocks know nothing of any debugger.
//
// Where each hook runs:
//   - callEntered: after a script function's frame is pushed (before its parameters are set);
//   - callLeft: before that frame is popped, on every way out of the call;
//   - lineReached: at an executed breakpoint (OP_BREAKPOINT) whose place has a line, with the
//     place and that line; the debugger may stop there, run scripts and abort the run;
//   - blockLoaded: when a named block's break list is made (the debugger places its breakpoints);
//   - blockReleased: when a block leaves the list of named blocks or is destroyed, so nothing the
//     debugger keeps points at a block that is gone.
//
// Cost: every hook point tests the one table pointer first, a single well-predicted branch when
// no debugger is installed. An installed table also keeps calls out of the number tier, whose
// runs push no frames a debugger could see.
//
// All five entries are set. Main thread only.
#ifndef KALVO_CONSOLE_DEBUGHOOKS_H
#define KALVO_CONSOLE_DEBUGHOOKS_H

#include "platform/types.h"

class CodeBlock;

struct ScriptDebugHooks {
  void (*callEntered)();
  void (*callLeft)();
  void (*lineReached)(CodeBlock* block, U32 ip, U32 line);
  void (*blockLoaded)(CodeBlock* block);
  void (*blockReleased)(CodeBlock* block);
};

// The installed table, or null.
extern const ScriptDebugHooks* gScriptDebugHooks;

namespace Con {
// Installs the table (null: removes it). The table must outlive its installation.
inline void installDebugHooks(const ScriptDebugHooks* hooks) { gScriptDebugHooks = hooks; }
}  // namespace Con

#endif
