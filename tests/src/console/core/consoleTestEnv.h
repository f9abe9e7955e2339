// Shared set-up of the console core tests: the string table and the console, started once, and
// fake sim objects reached through the console's sim hooks.
#ifndef KALVO_TESTS_CONSOLE_CORE_CONSOLETESTENV_H
#define KALVO_TESTS_CONSOLE_CORE_CONSOLETESTENV_H

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simHooks.h"
#include "../printCapture.h"

// A stand-in object: the console only ever sees it as an opaque SimObject*.
struct FakeObject {
  U32 id = 0;
  const char* name = nullptr;
  Namespace* ns = nullptr;
  std::map<std::string, std::string> fields;
  SimObject* sim() { return reinterpret_cast<SimObject*>(this); }
};

// Objects found by the hooks (by name or decimal id); tests add and clear them.
std::vector<FakeObject*>& fakeObjects();
void installFakeSimHooks();


#endif
