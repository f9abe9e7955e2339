// Script-defined object types on three native classes.
//
// `ScriptObject` and `ScriptGroup` look their script methods up through a chain of namespaces:
// the object's name, its "class" field, its "superClass" field, then the class's own namespace
// ("ScriptObject" or "ScriptGroup") and its parents. Empty names are skipped, and a link that
// the namespace layer refuses (a cycle, or a namespace already linked elsewhere) leaves the
// chain at the previous name. The chain is built in onAdd, before the script's "onAdd" callback
// runs, and (for ScriptObject only) taken apart in onRemove, after the script's "onRemove".
//
// `ScriptClass` files itself into a class library: a group under "ScriptClassGroup" whose
// internal name is the object's "libraryName" (made on first use); no namespace is linked.
#ifndef KALVO_CONSOLE_SCRIPTOBJECT_H
#define KALVO_CONSOLE_SCRIPTOBJECT_H

#include "console/simBase.h"

class ScriptObject : public SimObject {
  typedef SimObject Parent;

public:
  ScriptObject();
  DECLARE_CONOBJECT(ScriptObject);
  ~ScriptObject() override;
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  StringTableEntry className;
  StringTableEntry superClassName;
};

class ScriptGroup : public SimGroup {
  typedef SimGroup Parent;

public:
  ScriptGroup();
  DECLARE_CONOBJECT(ScriptGroup);
  ~ScriptGroup() override;
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  StringTableEntry className;
  StringTableEntry superClassName;
};

class ScriptClass : public SimObject {
  typedef SimObject Parent;

public:
  ScriptClass();
  DECLARE_CONOBJECT(ScriptClass);
  ~ScriptClass() override;
  static void initPersistFields();

  bool onAdd() override;

  StringTableEntry libraryName;
  StringTableEntry className;
};

#endif
