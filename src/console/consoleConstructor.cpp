#include "console/consoleConstructor.h"

#include <strings.h>

ConsoleConstructor* ConsoleConstructor::first = nullptr;

void ConsoleConstructor::init(const char* cName, const char* fName, const char* usg, S32 minArgs,
                              S32 maxArgs) {
  mina = minArgs;
  maxa = maxArgs;
  funcName = fName;
  usage = usg;
  className = cName;
  next = first;
  first = this;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, StringCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  sc = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, IntCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  ic = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, FloatCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  fc = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, VoidCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  vc = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, BoolCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  bc = f;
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
  return strcasecmp(a, b) == 0;
}

ConsoleConstructor* ConsoleConstructor::findEntered(const char* cName, const char* fName) {
  ConsoleConstructor* found = nullptr;
  for (ConsoleConstructor* walk = first; walk; walk = walk->next)
    if (!walk->group && sameName(walk->className, cName) && sameName(walk->funcName, fName))
      found = walk;  // keep walking: the oldest record is the one entered last, so it wins
  return found;
}
