// Entering the static function records into their namespaces (the records themselves live in
// platform/consoleLink.cpp).
#include "console/consoleConstructor.h"

#include "console/consoleInternal.h"
#include "platform/platform.h"

// Walks the linked list of static records from `first` and enters each one into a namespace,
// letting the record's own fields choose both the namespace and the kind of entry.
void ConsoleConstructor::setup() {
  for (ConsoleConstructor* walk = first; walk; walk = walk->next) {
    // A null className puts the record in the global namespace.
    Namespace* ns = walk->className ? Namespace::find(StringTable->insert(walk->className))
                                    : Namespace::global();
    // The first non-null callback wins, and its type selects the addCommand overload. The group
    // and overload flags count only when all five callbacks are null, and a record with nothing
    // set adds no entry.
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
