// The console core's narrow view of sim objects.
//
// Inside this library the console core (console.cpp, consoleEval.cpp, consoleTypes.cpp and the
// dictionaries and namespaces) is the layer below the object model (sim*.cpp, the script
// classes) and the interpreter, which calls the object model directly. The core works, and is
// tested, without any sim objects; what it needs of an object (finding one by name or id, its
// id, name and namespace, a field's text, completion of its member names, names for validator
// messages, object-reference stores) it asks through this table, which `Sim::init` installs with
// `Con::setSimHooks` and `Sim::shutdown` removes. Without it (and for any hook left null)
// objects are never found and every query gives the neutral value: null, 0 or "".
#ifndef KALVO_CONSOLE_SIMHOOKS_H
#define KALVO_CONSOLE_SIMHOOKS_H

#include "platform/types.h"

class SimObject;
class Namespace;

namespace Con {

struct SimHooks {
  // The object of that name, or of that decimal id; null when none.
  SimObject* (*findObject)(const char* nameOrId);
  U32 (*getId)(SimObject* obj);
  // The object's interned name, or null when it has none.
  const char* (*getName)(SimObject* obj);
  // The object's namespace (method lookups), or null.
  Namespace* (*getNamespace)(SimObject* obj);
  // The text of a field (static or dynamic) by interned name; null when there is none.
  const char* (*getDataField)(SimObject* obj, const char* slotName, const char* array);
  // Input-line completion of the object's field and method names (same rule as the dictionary).
  const char* (*tabComplete)(SimObject* obj, const char* prevText, S32 baseLen, bool forward);
  // The class name and the name of field fieldIndex of the object's class (validator messages).
  const char* (*getClassName)(SimObject* obj);
  const char* (*getFieldName)(SimObject* obj, S32 fieldIndex);

  // Stores obj into an object-reference field so that deleting obj nulls the field (null: a
  // plain store).
  void (*assignObjectRef)(SimObject** ref, SimObject* obj);
};

// Installs the hooks (copied); null restores the empty set.
void setSimHooks(const SimHooks* hooks);
const SimHooks& simHooks();

// Null-safe helpers over the hooks.
SimObject* findObject(const char* nameOrId);
U32 getObjectId(SimObject* obj);
const char* getObjectName(SimObject* obj);
Namespace* getObjectNamespace(SimObject* obj);
inline void assignObjectRef(SimObject** ref, SimObject* obj) {
  if (simHooks().assignObjectRef)
    simHooks().assignObjectRef(ref, obj);
  else
    *ref = obj;
}

}  // namespace Con

#endif
