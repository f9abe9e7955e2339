// SEAM: the interpreter's side of the console, until the interpreter, its string stack and the
// code blocks exist. Every function here is replaced by the real one when they land (and this
// file is deleted):
//   - Con::evaluate / Con::evaluatef compile and run script text: here they do nothing and
//     return "".
//   - script function entries run through the code block: here they return "".
//   - Con::getReturnBuffer is the string stack's return space: here a ring of buffers, so a
//     result stays valid while the next kReturnRing - 1 results are produced.
//   - the running script's name (CodeBlock::getCurrentCodeBlockName): here none is running.
//   - code block references: nothing to count.
//   - the two script parsers' registration and the class registry's initialisation at Con::init.
#include <stdarg.h>

#include "console/consoleInternal.h"
#include "console/consoleSeams_local.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr U32 kReturnRing = 64;

struct ReturnSlot {
  char* data = nullptr;
  U32 size = 0;
};
ReturnSlot gReturnSlots[kReturnRing];
U32 gNextReturnSlot = 0;

}  // namespace

char* Con::getReturnBuffer(U32 bufferSize) {
  if (bufferSize == 0)
    bufferSize = 1;
  ReturnSlot& slot = gReturnSlots[gNextReturnSlot];
  gNextReturnSlot = (gNextReturnSlot + 1) % kReturnRing;
  if (slot.size < bufferSize) {
    dFree(slot.data);
    slot.data = static_cast<char*>(dMalloc_r(bufferSize, __FILE__, __LINE__));
    slot.size = bufferSize;
  }
  slot.data[0] = 0;
  return slot.data;
}

const char* Con::evaluate(const char* string, bool echo, const char* fileName) {
  if (echo)
    Con::printf("%s%s", getVariable("$Con::Prompt"), string ? string : "");
  return "";
}

const char* Con::evaluatef(const char* string, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, string);
  dVsprintf(buffer, sizeof(buffer), string, args);
  va_end(args);
  return evaluate(buffer, false, nullptr);
}

const char* consoleRunScriptFunction(Namespace::Entry*, S32, const char**) { return ""; }

void consoleClearCurrentString() {}

const char* consoleCurrentScriptName() { return nullptr; }

void consoleCodeBlockRef(CodeBlock*, S32) {}

void consoleRegisterScriptParsers() {}

void consoleInitClassRegistry() {}
