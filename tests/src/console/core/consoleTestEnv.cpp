/*
 * Gives the console tests one started console and a list of fake objects in place of simulation
 * objects. A global test environment creates the string table, enters two variables early, runs
 * Con::init and then installs the hooks. After that the console's questions about objects go to
 * these hooks, which search the list behind fakeObjects() or cast the opaque SimObject pointer
 * back to the FakeObject it came from.
 */
#include "consoleTestEnv.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <strings.h>

#include "core/stringTable.h"

std::vector<FakeObject*>& fakeObjects() {
  static std::vector<FakeObject*> objects;
  return objects;
}

static FakeObject* fake(SimObject* o) { return reinterpret_cast<FakeObject*>(o); }

// The first object in list order wins, by name ignoring case or by id. The id counts when strtoul
// used up the whole text: "2002" can match id 2002, "2002x" cannot.
static SimObject* hookFind(const char* text) {
  char* end = nullptr;
  unsigned long id = strtoul(text, &end, 10);
  for (FakeObject* o : fakeObjects()) {
    if (o->name && strcasecmp(o->name, text) == 0)
      return o->sim();
    if (end != text && *end == 0 && o->id == id)
      return o->sim();
  }
  return nullptr;
}

static const char* hookField(SimObject* o, const char* slot, const char*) {
  auto& f = fake(o)->fields;
  for (auto& kv : f)
    if (strcasecmp(kv.first.c_str(), slot) == 0)
      return kv.second.c_str();
  return nullptr;
}

// canTabComplete judges each field name against the best so far. The result points into the map's
// key, so it lasts as long as that field does.
static const char* hookTab(SimObject* o, const char* prev, S32 baseLen, bool forward) {
  const char* best = nullptr;
  for (auto& kv : fake(o)->fields)
    if (canTabComplete(prev, best, kv.first.c_str(), baseLen, forward))
      best = kv.first.c_str();
  return best;
}

void installFakeSimHooks() {
  Con::SimHooks hooks = {};
  hooks.findObject = hookFind;
  hooks.getId = [](SimObject* o) { return fake(o)->id; };
  hooks.getName = [](SimObject* o) { return fake(o)->name; };
  hooks.getNamespace = [](SimObject* o) { return fake(o)->ns; };
  hooks.getDataField = hookField;
  hooks.tabComplete = hookTab;
  hooks.getClassName = [](SimObject*) { return "FakeObject"; };
  hooks.getFieldName = [](SimObject*, S32) { return "field"; };
  Con::setSimHooks(&hooks);
}

namespace {

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    // Bound and set before the console starts: kept in the pending table and entered by init.
    Con::addVariable("test::boundEarly", TypeS32, &boundEarly);
    Con::setVariable("test::setEarly", "early");
    Con::init();
    installFakeSimHooks();
  }
  static S32 boundEarly;
};
S32 ConsoleEnvironment::boundEarly = 41;

// Registered during static initialisation, so it is in place before the tests run; googletest owns
// and deletes the environment.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

}  // namespace
