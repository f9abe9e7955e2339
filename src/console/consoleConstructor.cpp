#include "console/consoleConstructor.h"

#include "console/consoleInternal.h"
#include "platform/platform.h"

ConsoleConstructor* ConsoleConstructor::first = nullptr;

void ConsoleConstructor::init(const char* cName, const char* fName, const char* usg, S32 minArgs,
                              S32 maxArgs) {
  this->minArgs = minArgs;
  this->maxArgs = maxArgs;
  funcName = fName;
  usage = usg;
  className = cName;
  next = first;
  first = this;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, StringCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  stringCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, IntCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  intCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, FloatCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  floatCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, VoidCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  voidCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, BoolCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  boolCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* groupName, const char* usg) {
  // Function-static so that a closing group record without usage repeats the opening one's.
  static const char* lastUsage = nullptr;
  if (usg)
    lastUsage = usg;
  init(cName, groupName, lastUsage, -1, -2);
  group = true;
}

static bool sameName(const char* a, const char* b) {
  if (!a || !b)
    return a == b;
  return dStricmp(a, b) == 0;
}

ConsoleConstructor* ConsoleConstructor::findEntered(const char* cName, const char* fName) {
  ConsoleConstructor* found = nullptr;
  for (ConsoleConstructor* walk = first; walk; walk = walk->next)
    if (!walk->group && sameName(walk->className, cName) && sameName(walk->funcName, fName))
      found = walk;  // keep walking: the oldest record is the one entered last, so it wins
  return found;
}

void ConsoleConstructor::setup() {
  for (ConsoleConstructor* walk = first; walk; walk = walk->next) {
    Namespace* ns = walk->className ? Namespace::find(StringTable->insert(walk->className))
                                    : Namespace::global();
    if (walk->stringCallback)
      ns->addCommand(StringTable->insert(walk->funcName), walk->stringCallback, walk->usage,
                     walk->minArgs, walk->maxArgs);
    else if (walk->intCallback)
      ns->addCommand(StringTable->insert(walk->funcName), walk->intCallback, walk->usage,
                     walk->minArgs, walk->maxArgs);
    else if (walk->floatCallback)
      ns->addCommand(StringTable->insert(walk->funcName), walk->floatCallback, walk->usage,
                     walk->minArgs, walk->maxArgs);
    else if (walk->voidCallback)
      ns->addCommand(StringTable->insert(walk->funcName), walk->voidCallback, walk->usage,
                     walk->minArgs, walk->maxArgs);
    else if (walk->boolCallback)
      ns->addCommand(StringTable->insert(walk->funcName), walk->boolCallback, walk->usage,
                     walk->minArgs, walk->maxArgs);
    else if (walk->group)
      ns->markGroup(walk->funcName, walk->usage);
    else if (walk->overload)
      ns->addOverload(walk->funcName, walk->usage);
  }
}
