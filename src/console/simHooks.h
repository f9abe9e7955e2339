// The console's narrow view of sim objects.
//
// The console is built before sim objects exist and must not depend on them; what it needs of an
// object (finding one by name or id, its id, name and namespace, a field's text, completion of
// its member names, names for validator messages) it asks through this table of functions, which
// the sim layer installs at its start-up with `Con::setSimHooks`. Until then (and for any hook
// left null) objects are never found and every query gives the neutral value: null, 0 or "".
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

  // The interpreter's object instructions (OP_SAVE_FIELD_*, OP_NEW_OBJECT, OP_REGISTER_OBJECT).
  // Left null, fields are not written and every object declaration fails (its value is 0).
  //
  // Sets a field (static or dynamic) by interned name; array is the index text ("" for none).
  void (*setDataField)(SimObject* obj, const char* slotName, const char* array, const char* value);
  // Creates the object under construction: argv[0] the class name, argv[1] the object name
  // ("" for none), argv[2..argc-1] the constructor arguments; parentName "" for none; fileLine
  // "file (line)" for messages. Null on failure (after logging; nothing left behind).
  SimObject* (*newObject)(S32 argc, const char** argv, const char* parentName, bool isDatablock,
                          const char* fileLine);
  // Registers the object under construction (not yet registered), preloads a datablock and adds
  // it to its group: with placeAtRoot the "instantGroup" or the root group, otherwise the object
  // of id parentId (a group or set). False on failure, after deleting the object.
  bool (*registerObject)(SimObject* obj, bool placeAtRoot, U32 parentId, const char* fileLine);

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
