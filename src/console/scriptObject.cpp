// Namespace chains of script objects and groups, and class libraries of script classes.
#include "console/scriptObject.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platform.h"

// Builds script-visible types whose behaviour is chosen by string fields set before registration.
// For the first two, onAdd lets the base class register first, then linkChain turns those strings
// into a namespace chain, and the script's "onAdd" callback runs last so that it is looked up
// through the finished chain. Removal starts with the script's "onRemove" callback, before the
// base class tears anything down. The third type runs no callback here: its onAdd finds or creates
// a group by internal name under the script class group and adds the object to it.
IMPLEMENT_CONOBJECT(ScriptObject);
IMPLEMENT_CONOBJECT(ScriptGroup);
IMPLEMENT_CONOBJECT(ScriptClass);

namespace {

// Links super class, class and name under root in that order and points the object at the
// bottom of the chain. A refused link keeps the previous name as the parent.
void linkChain(SimObject* obj, const char* root, StringTableEntry className,
               StringTableEntry superClassName) {
  const char* parent = root;
  // With superClass "Base", class "Enemy" and name "boss", the links are root to Base, Base to
  // Enemy, Enemy to boss, and lookups start at boss. If Enemy is refused, boss goes directly under
  // Base.
  if (superClassName && superClassName[0] && Con::linkNamespaces(parent, superClassName))
    parent = superClassName;
  if (className && className[0] && Con::linkNamespaces(parent, className))
    parent = className;
  StringTableEntry name = obj->getName();
  if (name && name[0] && Con::linkNamespaces(parent, name))
    parent = name;
  // Replaces the class namespace that SimObject::onAdd assigned, so linkChain has to run after
  // Parent::onAdd. With no usable names this is the root namespace.
  obj->setNamespace(Con::lookupNamespace(parent));
}

bool isSet(StringTableEntry s) { return s && s[0]; }

}  // namespace

ScriptObject::ScriptObject() {
  className = StringTable->insert("");
  superClassName = StringTable->insert("");
}
ScriptObject::~ScriptObject() = default;

void ScriptObject::initPersistFields() {
  addGroup("Classes",
           "Script objects have the ability to inherit and have class information.");
  addField("class", TypeString, Offset(className, ScriptObject), "Class of object.");
  addField("superClass", TypeString, Offset(superClassName, ScriptObject),
           "Superclass of object.");
  endGroup("Classes");
}

bool ScriptObject::onAdd() {
  if (!Parent::onAdd())
    return false;
  linkChain(this, "ScriptObject", className, superClassName);
  char idText[16];
  // The largest id, 4294967295, needs 10 digits and a terminator, which fits the 16 bytes.
  dSprintf(idText, sizeof(idText), "%u", getId());
  Con::executef(this, 2, "onAdd", idText);
  return true;
}

void ScriptObject::onRemove() {
  char idText[16];
  dSprintf(idText, sizeof(idText), "%u", getId());
  // Runs while the chain is still linked, because the callback itself is found through it.
  Con::executef(this, 2, "onRemove", idText);

  // Undo the links bottom up: the same names linkChain used, each unlinked from its parent.
  StringTableEntry name = getName();
  const char* child = nullptr;
  // Starts from the lowest name that is set; with none set, there is no link to undo.
  if (isSet(name))
    child = name;
  else if (isSet(className))
    child = className;
  else if (isSet(superClassName))
    child = superClassName;
  if (child) {
    // child moves up a level when an unlink succeeds; otherwise the same child is tried against
    // the next parent. For boss, Enemy and Base: boss leaves Enemy, Enemy leaves Base, then Base
    // leaves the class namespace.
    if (child == name && isSet(className) && Con::unlinkNamespaces(className, child))
      child = className;
    if (child != superClassName && isSet(superClassName) &&
        Con::unlinkNamespaces(superClassName, child))
      child = superClassName;
    Con::unlinkNamespaces(getClassName(), child);
  }
  Parent::onRemove();
}

ScriptGroup::ScriptGroup() {
  className = StringTable->insert("");
  superClassName = StringTable->insert("");
}
ScriptGroup::~ScriptGroup() = default;

void ScriptGroup::initPersistFields() {
  addGroup("Classes");
  addField("class", TypeString, Offset(className, ScriptGroup));
  addField("superClass", TypeString, Offset(superClassName, ScriptGroup));
  endGroup("Classes");
}

bool ScriptGroup::onAdd() {
  if (!Parent::onAdd())
    return false;
  linkChain(this, "ScriptGroup", className, superClassName);
  char idText[16];
  dSprintf(idText, sizeof(idText), "%u", getId());
  Con::executef(this, 2, "onAdd", idText);
  return true;
}

void ScriptGroup::onRemove() {
  char idText[16];
  dSprintf(idText, sizeof(idText), "%u", getId());
  Con::executef(this, 2, "onRemove", idText);
  Parent::onRemove();
}

ScriptClass::ScriptClass() {
  libraryName = StringTable->insert("");
  className = StringTable->insert("");
}
ScriptClass::~ScriptClass() = default;

void ScriptClass::initPersistFields() {
  Parent::initPersistFields();
  addGroup("ClassLibrary",
           "Script objects have the ability to inherit and have class information.");
  addField("libraryName", TypeString, Offset(libraryName, ScriptClass),
           "Class Library This Belongs to.");
  addField("className", TypeString, Offset(className, ScriptClass),
           "Script Class Namespace this object defines.");
  endGroup("ClassLibrary");
}

bool ScriptClass::onAdd() {
  SimGroup* classGroup = Sim::getScriptClassGroup();
  // Checked before Parent::onAdd, so a failure here has no base-class work to undo.
  if (!classGroup) {
    Con::errorf("ScriptClass::onAdd - No ScriptClassGroup found!");
    return false;
  }
  if (!Parent::onAdd())
    return false;
  if (!isSet(libraryName)) {
    classGroup->addObject(this);
    return true;
  }
  for (U32 i = 0; i < classGroup->size(); i++) {
    SimObject* member = (*classGroup)[i];
    // Compares pointers, not text, which relies on both names being interned in the string table.
    if (member->getInternalName() == libraryName) {
      if (SimGroup* library = dynamic_cast<SimGroup*>(member)) {
        library->addObject(this);
        return true;
      }
      break;
    }
  }
  SimGroup* library = new SimGroup;
  // A group that fails to register is still owned here and must be deleted; returning false then
  // makes this object's own registration fail too.
  if (!library->registerObject()) {
    Con::errorf("ScriptClass::onAdd - Unable to create non-existent Script ClassLibrary %s!",
                libraryName);
    delete library;
    return false;
  }
  // This name is what later objects with the same libraryName match in the search above.
  library->setInternalName(libraryName);
  classGroup->addObject(library);
  library->addObject(this);
  return true;
}
