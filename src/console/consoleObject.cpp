// The class registry and field declaration (see consoleObject.h).
#include "console/consoleObject.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleStartup_local.h"
#include "core/bitStream.h"
#include "core/powerOfTwo.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {
// These two adapt the registry's static getters to the plain functions that initialize hands to
// BitStream. The getters check the range, so an unknown group or type gives 0.
U32 bitSizeSource(U32 group, U32 type) { return AbstractClassRep::getNetClassBitSize(group, type); }
U32 countSource(U32 group, U32 type) { return AbstractClassRep::getNetClassCount(group, type); }
}  // namespace

AbstractClassRep* AbstractClassRep::classLinkList = nullptr;
// Each row is allocated by initialize and stays null when no class has that group and type.
// NetClassCount of the same pair is the row's length, so an index must be checked against it
// first.
AbstractClassRep** AbstractClassRep::classTable[NetClassGroupsCount][NetClassTypesCount] = {};
U32 AbstractClassRep::NetClassCount[NetClassGroupsCount][NetClassTypesCount] = {};
U32 AbstractClassRep::NetClassBitSize[NetClassGroupsCount][NetClassTypesCount] = {};
// Nothing computes these; the connection handshake sends and compares them as they stand.
U32 AbstractClassRep::classCRC[NetClassGroupsCount] = {0xFFFFFFFFu, 0, 0, 0};
bool AbstractClassRep::initialized = false;

namespace {

// Gives getFieldList something to refer to when an object has no class rep; a local list would be
// gone on return.
const AbstractClassRep::FieldList& emptyFieldList() {
  static AbstractClassRep::FieldList list;
  return list;
}

// Builds a field with the defaults that the add functions then adjust. The name is interned
// because findField compares pointers, not text.
AbstractClassRep::Field makeField(const char* name, S32 type, dsize_t offset, S32 count,
                                  const EnumTable* table, const char* docs) {
  AbstractClassRep::Field f;
  f.fieldName = StringTable->insert(name);
  f.groupName = nullptr;
  f.pFieldDocs = docs ? StringTable->insert(docs) : nullptr;
  f.groupExpand = false;
  f.type = type;
  f.offset = offset;
  f.elementCount = count;
  f.table = table;
  f.flag = 0;
  f.validator = nullptr;
  f.setDataFn = defaultProtectedSetFn;
  f.getDataFn = defaultProtectedGetFn;
  return f;
}

// Orders by class type, then by case-sensitive name. initialize sorts members of a single type, so
// there the name decides and the resulting ids do not depend on the order in which classes
// registered.
S32 compareByName(const void* a, const void* b) {
  const AbstractClassRep* ra = *static_cast<AbstractClassRep* const*>(a);
  const AbstractClassRep* rb = *static_cast<AbstractClassRep* const*>(b);
  if (ra->getClassType() != rb->getClassType())
    return ra->getClassType() - rb->getClassType();
  return dStrcmp(ra->getClassName(), rb->getClassName());
}

}  // namespace

bool defaultProtectedSetFn(void*, const char*) { return true; }
const char* defaultProtectedGetFn(void*, const char* data) { return data; }

// The staging list between the static add functions, which are not told the class they work for,
// and initialize, which copies the result into the class being set up. Being a local static, it is
// constructed on first use.
AbstractClassRep::FieldList& AbstractClassRep::sg_tempFieldList() {
  static FieldList list;
  return list;
}

// Links at the head, so walks see the latest registration first. A rep linked after initialize has
// run gets no namespace, fields or network id from it, since a second call returns at once.
void AbstractClassRep::registerClassRep(AbstractClassRep* rep) {
  rep->nextClass = classLinkList;
  classLinkList = rep;
}

void AbstractClassRep::initialize() {
  if (initialized)
    return;

  // A separate pass, so that every registered class has its namespace, linked both ways, before
  // the first init() of the next pass runs.
  for (AbstractClassRep* walk = classLinkList; walk; walk = walk->nextClass) {
    walk->mNamespace = Con::lookupNamespace(StringTable->insert(walk->mClassName));
    walk->mNamespace->classRep = walk;
  }

  FieldList& temp = sg_tempFieldList();
  for (AbstractClassRep* walk = classLinkList; walk; walk = walk->nextClass) {
    // Emptied before each init(), or the fields of the class handled before would be copied into
    // this one too.
    temp.clear();
    walk->init();
    if (temp.size())
      walk->mFieldList = temp;
  }
  temp.clear();

  // The mask has one bit per group, and a class is entered once for each bit set: mask 5 puts it
  // in groups 0 and 2, with a separate id in each.
  for (U32 group = 0; group < NetClassGroupsCount; group++) {
    for (U32 type = 0; type < NetClassTypesCount; type++) {
      Vector<AbstractClassRep*> members;
      for (AbstractClassRep* walk = classLinkList; walk; walk = walk->nextClass)
        if (walk->mClassType == S32(type) && (walk->mClassGroupMask & (1 << group)))
          members.push_back(walk);
      NetClassCount[group][type] = members.size();
      if (members.empty())
        continue;
      dQsort(members.address(), members.size(), sizeof(AbstractClassRep*), compareByName);
      classTable[group][type] = static_cast<AbstractClassRep**>(
          dMalloc(members.size() * sizeof(AbstractClassRep*)));
      for (U32 i = 0; i < members.size(); i++) {
        classTable[group][type][i] = members[i];
        // The id is the position in the sorted row, which is what create(groupId, typeId, classId)
        // indexes with. Changing one without the other would create objects of the wrong class.
        members[i]->mClassId[group] = S32(i);
      }
      // Works from the count plus one, rounded up to a power of two: 4 members give 5, then 8, so
      // 3 bits, although ids 0 to 3 would fit in 2.
      NetClassBitSize[group][type] = U32(getBinLog2(getNextPow2(members.size() + 1)));
    }
  }

  // The bit stream reads the network class ids' widths and counts from the registry.
  BitStream::setClassIdSource({bitSizeSource, countSource});
  initialized = true;
}

U32 AbstractClassRep::getNetClassCount(U32 group, U32 type) {
  return group < NetClassGroupsCount && type < NetClassTypesCount ? NetClassCount[group][type] : 0;
}

U32 AbstractClassRep::getNetClassBitSize(U32 group, U32 type) {
  return group < NetClassGroupsCount && type < NetClassTypesCount ? NetClassBitSize[group][type]
                                                                   : 0;
}

// A linear, case-sensitive search of the registration list. It needs no table from initialize, so
// it finds classes as soon as they are registered.
AbstractClassRep* AbstractClassRep::findClassRep(const char* className) {
  if (!className)
    return nullptr;
  for (AbstractClassRep* walk = classLinkList; walk; walk = walk->nextClass)
    if (dStrcmp(walk->mClassName, className) == 0)
      return walk;
  return nullptr;
}

ConsoleObject* AbstractClassRep::create(const char* className) {
  AbstractClassRep* rep = findClassRep(className);
  return rep ? rep->create() : nullptr;
}

// The id is checked here as well as by the callers: an id read from a packet must never index
// past the table.
ConsoleObject* AbstractClassRep::create(U32 groupId, U32 typeId, U32 classId) {
  // The group and type tests must come first, as they guard the array reads after them. A pair
  // without classes has count 0, so any id is refused there, as it is before initialize has run.
  if (groupId >= NetClassGroupsCount || typeId >= NetClassTypesCount ||
      classId >= NetClassCount[groupId][typeId] || !classTable[groupId][typeId])
    return nullptr;
  AbstractClassRep* rep = classTable[groupId][typeId][classId];
  return rep ? rep->create() : nullptr;
}

// Compares pointers, so the name must come from the string table; equal text held elsewhere is not
// found. With duplicate names the field added first wins.
const AbstractClassRep::Field* AbstractClassRep::findField(StringTableEntry fieldName) const {
  for (U32 i = 0; i < mFieldList.size(); i++)
    if (mFieldList[i].fieldName == fieldName)
      return &mFieldList[i];
  return nullptr;
}

// A class counts as its own kind, and the walk then climbs the parents. A null rep gives false,
// since the loop ends before comparing null.
bool AbstractClassRep::isClass(const AbstractClassRep* rep) const {
  for (const AbstractClassRep* walk = this; walk; walk = walk->parentClass)
    if (walk == rep)
      return true;
  return false;
}

void AbstractClassRep::dumpClassHierarchy() const {
  for (const AbstractClassRep* walk = this; walk; walk = walk->parentClass)
    Con::warnf("%s ->", walk->mClassName);
}

// Run at the end of Con::init.
void consoleInitClassRegistry() { AbstractClassRep::initialize(); }

// ---- ConsoleObject --------------------------------------------------------------------------------

const AbstractClassRep::Field* ConsoleObject::findField(StringTableEntry fieldName) const {
  AbstractClassRep* rep = getClassRep();
  return rep ? rep->findField(fieldName) : nullptr;
}

const AbstractClassRep::FieldList& ConsoleObject::getFieldList() const {
  AbstractClassRep* rep = getClassRep();
  return rep ? rep->getFieldList() : emptyFieldList();
}

const char* ConsoleObject::getClassName() const {
  AbstractClassRep* rep = getClassRep();
  return rep ? rep->getClassName() : "";
}

// Returns -1 without a class rep, because 0 is a valid id. The group is passed on unchecked here.
S32 ConsoleObject::getClassId(U32 group) const {
  AbstractClassRep* rep = getClassRep();
  return rep ? rep->getClassId(group) : -1;
}

void ConsoleObject::addField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                             const char* fieldDocs) {
  addField(fieldName, fieldType, fieldOffset, 1, nullptr, fieldDocs);
}

void ConsoleObject::addField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                             S32 elementCount, const EnumTable* table, const char* fieldDocs) {
  AbstractClassRep::sg_tempFieldList().push_back(
      makeField(fieldName, fieldType, fieldOffset, elementCount, table, fieldDocs));
}

void ConsoleObject::addFieldV(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                              TypeValidator* validator, const char* fieldDocs) {
  AbstractClassRep::FieldList& list = AbstractClassRep::sg_tempFieldList();
  AbstractClassRep::Field f = makeField(fieldName, fieldType, fieldOffset, 1, nullptr, fieldDocs);
  f.validator = validator;
  // The size is read before the push, so it is the index this field is about to get: with two
  // fields already staged, it is 2. A validator holds a single index, so sharing one between
  // fields would leave it with the last.
  if (validator)
    validator->fieldIndex = S32(list.size());
  list.push_back(f);
}

void ConsoleObject::addProtectedField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                                      AbstractClassRep::SetDataNotify setDataFn,
                                      AbstractClassRep::GetDataNotify getDataFn,
                                      const char* fieldDocs) {
  addProtectedField(fieldName, fieldType, fieldOffset, setDataFn, getDataFn, 1, nullptr,
                    fieldDocs);
}

void ConsoleObject::addProtectedField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                                      AbstractClassRep::SetDataNotify setDataFn,
                                      AbstractClassRep::GetDataNotify getDataFn,
                                      S32 elementCount, const EnumTable* table,
                                      const char* fieldDocs) {
  AbstractClassRep::Field f =
      makeField(fieldName, fieldType, fieldOffset, elementCount, table, fieldDocs);
  // Either function may be null; the default then takes its place, so a field can override reading
  // or writing alone.
  f.setDataFn = setDataFn ? setDataFn : defaultProtectedSetFn;
  f.getDataFn = getDataFn ? getDataFn : defaultProtectedGetFn;
  AbstractClassRep::sg_tempFieldList().push_back(f);
}

namespace {

// "<group with blanks as _><suffix>" in the 1,024-byte marker buffer (cut when longer).
const char* markerName(const char* groupName, const char* suffix) {
  // One static buffer serves every call, so the result lasts until the next one. The callers pass
  // it straight to makeField, which interns it. "Video Options" with "_begingroup" becomes
  // "Video_Options_begingroup".
  static char buffer[1024];
  dSprintf(buffer, sizeof(buffer), "%s%s", groupName ? groupName : "", suffix);
  for (char* c = buffer; *c; c++)
    if (*c == ' ')
      *c = '_';
  return buffer;
}

}  // namespace

// A group is not a container but a pair of marker entries in the field list, so the order of calls
// decides which fields lie inside. The marker has no data, hence offset and count 0, and groupName
// keeps the blanks that the marker's own name loses.
void ConsoleObject::addGroup(const char* groupName, const char* groupDocs) {
  AbstractClassRep::Field f =
      makeField(markerName(groupName, "_begingroup"), AbstractClassRep::FieldKindGroupStart, 0, 0,
                nullptr, groupDocs);
  f.groupName = StringTable->insert(groupName ? groupName : "");
  AbstractClassRep::sg_tempFieldList().push_back(f);
}

void ConsoleObject::endGroup(const char* groupName) {
  AbstractClassRep::Field f = makeField(markerName(groupName, "_endgroup"),
                                        AbstractClassRep::FieldKindGroupEnd, 0, 0, nullptr, nullptr);
  f.groupName = StringTable->insert(groupName ? groupName : "");
  AbstractClassRep::sg_tempFieldList().push_back(f);
}

// Keeps the name in the list without storage behind it, so findField still finds it and the type
// tells it apart from a live field.
void ConsoleObject::addDepricatedField(const char* fieldName) {
  AbstractClassRep::sg_tempFieldList().push_back(
      makeField(fieldName, AbstractClassRep::FieldKindDeprecated, 0, 0, nullptr, nullptr));
}

// Works on the staging list, so it has to be called while a class is adding its fields; lists
// already copied into a class are not touched. Case is ignored, and the first match alone is
// removed.
bool ConsoleObject::removeField(const char* fieldName) {
  AbstractClassRep::FieldList& list = AbstractClassRep::sg_tempFieldList();
  for (U32 i = 0; i < list.size(); i++)
    if (dStricmp(list[i].fieldName, fieldName) == 0) {
      list.erase(i);
      return true;
    }
  return false;
}
