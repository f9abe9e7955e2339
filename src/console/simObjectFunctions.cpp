// Script functions and methods of sim objects, sets and groups: finding objects, scheduling
// calls on the sim clocks, inspecting and changing objects, and managing set membership.
//
// Each is one static registration record; argument counts include the function name (and, for
// methods, the object id), and the namespace layer refuses calls outside the counts before the
// callback runs. Objects that are not found give -1, 0 or false as each entry says; the only
// diagnostics are the printed lines.
#include <stdlib.h>

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleConstructor.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simDatablock.h"
#include "platform/platform.h"

namespace {

// Posts a script call: a function tied to dest (onObject false, argv[0] the function name) or
// a method of dest (argv[0] the method name, argv[1] its id). Delay in milliseconds from now on
// the chosen clock. The event id.
U32 postCall(SimObject* dest, S32 argc, const char** argv, bool onObject, F32 delayMs,
             bool gameTime) {
  SimConsoleEvent* evt = new SimConsoleEvent(argc, argv, onObject);
  evt->isGameTime = gameTime;
  // A negative or NaN delay is 0; one past the 32-bit range saturates instead of converting out
  // of range.
  const U32 delay = !(delayMs > 0) ? 0 : delayMs >= 4294967295.0f ? U32_MAX : U32(delayMs);
  const U32 now = gameTime ? Sim::getCurrentTime() : Sim::getCurrentRealTime();
  // The due time saturates too: a wrapped sum would make a far call due at once.
  return Sim::postEvent(dest, evt, delay > U32_MAX - now ? U32_MAX : now + delay);
}

// Global form: argv = name, time, reference object, function name, arguments ...
S32 scheduleGlobal(S32 argc, const char** argv, bool gameTime) {
  SimObject* ref = Sim::findObject(argv[2]);
  if (!ref) {
    if (argv[2][0] != '0')
      return 0;
    // "0": a call tied to no object, which no object deletion cancels.
    ref = Sim::getRootGroup();
  }
  return S32(postCall(ref, argc - 3, argv + 3, false, dAtof(argv[1]), gameTime));
}

// Method form: argv = method, id, time, method name, arguments ... The event's arguments are
// the method name, the object's id, then the remaining arguments.
S32 scheduleMethod(SimObject* object, S32 argc, const char** argv, bool gameTime) {
  const F32 delay = dAtof(argv[2]);
  argv[2] = argv[3];
  argv[3] = argv[1];
  return S32(postCall(object, argc - 2, argv + 2, true, delay, gameTime));
}

}  // namespace

// ---- Global functions -----------------------------------------------------------------------

ConsoleFunction(nameToID, S32, 2, 2, "") {
  SimObject* obj = Sim::findObject(argv[1]);
  return obj ? S32(obj->getId()) : -1;
}

ConsoleFunction(isObject, bool, 2, 2, "") {
  if (!dStrcmp(argv[1], "0") || !dStrcmp(argv[1], ""))
    return false;
  return Sim::findObject(argv[1]) != nullptr;
}

ConsoleFunction(cancel, void, 2, 2, "") { Sim::cancelEvent(U32(dAtoi(argv[1]))); }

ConsoleFunction(isEventPending, bool, 2, 2, "") { return Sim::isEventPending(U32(dAtoi(argv[1]))); }

ConsoleFunction(getEventTimeLeft, S32, 2, 2, "") {
  return S32(Sim::getEventTimeLeft(U32(dAtoi(argv[1]))));
}

ConsoleFunction(getScheduleDuration, S32, 2, 2, "") {
  return S32(Sim::getScheduleDuration(U32(dAtoi(argv[1]))));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2, "") {
  return S32(Sim::getTimeSinceStart(U32(dAtoi(argv[1]))));
}

ConsoleFunction(schedule, S32, 4, 0, "") { return scheduleGlobal(argc, argv, true); }
ConsoleFunction(postGameEvent, S32, 4, 0, "") { return scheduleGlobal(argc, argv, true); }
ConsoleFunction(postRealTimeEvent, S32, 4, 0, "") { return scheduleGlobal(argc, argv, false); }

ConsoleFunction(deleteDataBlocks, void, 1, 1, "") { SimDataBlock::deleteAll(); }

// ---- Methods of SimObject -------------------------------------------------------------------

ConsoleMethod(SimObject, save, bool, 3, 4, "") {
  return object->save(argv[2], argc > 3 ? dAtob(argv[3]) : false);
}

ConsoleMethod(SimObject, setName, void, 3, 3, "") { object->assignName(argv[2]); }

ConsoleMethod(SimObject, getName, const char*, 2, 2, "") {
  const char* name = object->getName();
  return name ? name : "";
}

ConsoleMethod(SimObject, getClassName, const char*, 2, 2, "") {
  const char* name = object->getClassName();
  return name ? name : "";
}

ConsoleMethod(SimObject, getFieldValue, const char*, 3, 3, "") {
  return object->getDataField(StringTable->insert(argv[2]), nullptr);
}

ConsoleMethod(SimObject, setFieldValue, bool, 4, 4, "") {
  object->setDataField(StringTable->insert(argv[2]), nullptr, argv[3]);
  return true;
}

ConsoleMethod(SimObject, setInternalName, void, 3, 3, "") { object->setInternalName(argv[2]); }

// A null result reaches scripts as the empty string.
ConsoleMethod(SimObject, getInternalName, const char*, 2, 2, "") {
  return object->getInternalName();
}

ConsoleMethod(SimObject, dumpClassHierarchy, void, 2, 2, "") { object->dumpClassHierarchy(); }

ConsoleMethod(SimObject, isMemberOfClass, bool, 3, 3, "") {
  for (AbstractClassRep* rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (!dStricmp(rep->getClassName(), argv[2]))
      return true;
  return false;
}

ConsoleMethod(SimObject, getId, S32, 2, 2, "") { return S32(object->getId()); }

ConsoleMethod(SimObject, getGroup, S32, 2, 2, "") {
  SimGroup* group = object->getGroup();
  return group ? S32(group->getId()) : -1;
}

ConsoleMethod(SimObject, delete, void, 2, 2, "") { object->deleteObject(); }

ConsoleMethod(SimObject, schedule, S32, 4, 0, "") {
  return scheduleMethod(object, argc, argv, true);
}
ConsoleMethod(SimObject, postGameEvent, S32, 4, 0, "") {
  return scheduleMethod(object, argc, argv, true);
}
ConsoleMethod(SimObject, postRealTimeEvent, S32, 4, 0, "") {
  return scheduleMethod(object, argc, argv, false);
}

ConsoleMethod(SimObject, getDynamicFieldCount, S32, 2, 2, "") {
  S32 count = 0;
  if (SimFieldDictionary* dict = object->getFieldDictionary())
    for (SimFieldDictionaryIterator it(dict); *it; ++it)
      count++;
  return count;
}

ConsoleMethod(SimObject, getDynamicField, const char*, 3, 3, "") {
  if (SimFieldDictionary* dict = object->getFieldDictionary()) {
    const S32 index = dAtoi(argv[2]);
    S32 i = 0;
    for (SimFieldDictionaryIterator it(dict); *it; ++it, ++i) {
      if (i != index)
        continue;
      char* ret = Con::getReturnBuffer(256);
      dSprintf(ret, 256, "%s\t%s", (*it)->slotName, (*it)->value ? (*it)->value : "");
      return ret;
    }
  }
  Con::warnf("Invalid dynamic field index passed to SimObject::getDynamicField!");
  return nullptr;
}

namespace {

S32 compareFieldNames(const void* a, const void* b) {
  const AbstractClassRep::Field* fa = *static_cast<const AbstractClassRep::Field* const*>(a);
  const AbstractClassRep::Field* fb = *static_cast<const AbstractClassRep::Field* const*>(b);
  return dStricmp(fa->fieldName, fb->fieldName);
}

}  // namespace

ConsoleMethod(SimObject, dump, void, 2, 2, "") {
  Con::printf("Member Fields:");
  const AbstractClassRep::FieldList& list = object->getFieldList();
  Vector<const AbstractClassRep::Field*> fields;
  for (U32 i = 0; i < list.size(); i++)
    fields.push_back(&list[i]);
  if (fields.size() > 1)
    qsort(fields.address(), fields.size(), sizeof(fields[0]), compareFieldNames);

  enum { LineSize = 4096 };
  char* line = static_cast<char*>(dMalloc(LineSize));
  for (const AbstractClassRep::Field* f : fields) {
    if (f->type == AbstractClassRep::FieldKindDeprecated ||
        f->type == AbstractClassRep::FieldKindGroupStart ||
        f->type == AbstractClassRep::FieldKindGroupEnd)
      continue;
    for (S32 j = 0; j < f->elementCount; j++) {
      const char* value = Con::getData(f->type, reinterpret_cast<char*>(object) + f->offset, j,
                                       f->table, f->flag);
      if (!value)
        continue;
      S32 len = f->elementCount == 1 ? dSprintf(line, LineSize, "  %s = \"", f->fieldName)
                                     : dSprintf(line, LineSize, "  %s[%d] = \"", f->fieldName, j);
      if (len < 0 || len >= LineSize - 2)
        len = LineSize - 2;
      // The escaped value may take four bytes per byte; a line that would not fit is cut.
      const U32 escSize = dStrlen(value) * 4 + 1;
      char* escaped = static_cast<char*>(dMalloc(escSize));
      expandEscape(escaped, value);
      dSprintf(line + len, LineSize - U32(len), "%s\"", escaped);
      dFree(escaped);
      Con::printf("%s", line);
    }
  }
  dFree(line);

  Con::printf("Tagged Fields:");
  if (SimFieldDictionary* dict = object->getFieldDictionary())
    dict->printFields(object);

  Con::printf("Methods:");
  if (Namespace* ns = object->getNamespace()) {
    Vector<Namespace::Entry*> entries;
    ns->getEntryList(&entries);
    for (Namespace::Entry* e : entries)
      Con::printf("  %s() - %s", e->functionName, e->usage ? e->usage : "");
  }
}

ConsoleMethod(SimObject, getType, S32, 2, 2, "") { return S32(object->getType()); }

ConsoleMethod(SimObject, isMethod, bool, 3, 3, "") { return object->isMethod(argv[2]); }

ConsoleMethod(SimObject, isChildOfGroup, bool, 3, 3, "") {
  SimGroup* group = dynamic_cast<SimGroup*>(Sim::findObject(U32(dAtoi(argv[2]))));
  return group && object->isChildOfGroup(group);
}

// ---- Methods of SimSet ----------------------------------------------------------------------

ConsoleMethod(SimSet, listObjects, void, 2, 2, "") {
  object->lock();
  for (SimObject* obj : *object) {
    const char* mark = dynamic_cast<SimSet*>(obj) ? "(g)" : "";
    if (obj->getName())
      Con::printf("   %u,\"%s\": %s %s", obj->getId(), obj->getName(), obj->getClassName(), mark);
    else
      Con::printf("   %u: %s %s", obj->getId(), obj->getClassName(), mark);
  }
  object->unlock();
}

ConsoleMethod(SimSet, add, void, 3, 0, "") {
  for (S32 i = 2; i < argc; i++) {
    if (SimObject* obj = Sim::findObject(argv[i]))
      object->addObject(obj);
    else
      Con::printf("Set::add: Object \"%s\" doesn't exist", argv[i]);
  }
}

ConsoleMethod(SimSet, remove, void, 3, 0, "") {
  for (S32 i = 2; i < argc; i++) {
    SimObject* obj = Sim::findObject(argv[i]);
    if (obj && object->isMember(obj))
      object->removeObject(obj);
    else
      Con::printf("Set::remove: Object \"%s\" does not exist in set", argv[i]);
  }
}

ConsoleMethod(SimSet, clear, void, 2, 2, "") {
  while (object->size() > 0)
    object->removeObject((*object)[0]);
}

ConsoleMethod(SimSet, reorderChild, void, 4, 4, "") {
  SimObject* first = Sim::findObject(argv[2]);
  SimObject* second = Sim::findObject(argv[3]);
  if (first && second)
    object->reOrder(first, second);
}

ConsoleMethod(SimSet, reorder, void, 4, 4, "") {
  SimObject* first = Sim::findObject(argv[2]);
  SimObject* second = Sim::findObject(argv[3]);
  if (first && second)
    object->reOrder(first, second);
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "") { return S32(object->size()); }

ConsoleMethod(SimSet, getObject, S32, 3, 3, "") {
  const S32 index = dAtoi(argv[2]);
  if (index < 0 || index >= S32(object->size())) {
    Con::printf("Set::getObject index out of range.");
    return -1;
  }
  return S32((*object)[U32(index)]->getId());
}

ConsoleMethod(SimSet, isMember, bool, 3, 3, "") {
  SimObject* obj = Sim::findObject(argv[2]);
  if (!obj) {
    Con::printf("SimSet::isMember: %s is not an object.", argv[2]);
    return false;
  }
  return object->isMember(obj);
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3, "") {
  if (SimObject* obj = Sim::findObject(argv[2]))
    object->bringObjectToFront(obj);
}

ConsoleMethod(SimSet, pushToBack, void, 3, 3, "") {
  if (SimObject* obj = Sim::findObject(argv[2]))
    object->pushObjectToBack(obj);
}

// ---- Method of SimGroup ---------------------------------------------------------------------

ConsoleMethod(SimGroup, findObjectByInternalName, S32, 3, 4, "") {
  const bool searchChildren = argc > 3 ? dAtob(argv[3]) : false;
  SimObject* obj = object->findObjectByInternalName(StringTable->insert(argv[2]), searchChildren);
  return obj ? S32(obj->getId()) : 0;
}
