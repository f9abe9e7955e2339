// The class registry: one class representative per console class, and the persistent fields.
//
// Every class that scripts can create, or that travels over the network, has one static
// `ConcreteClassRep<T>` (declared with DECLARE_CONOBJECT inside the class and defined with one of
// the IMPLEMENT_ macros below). Its constructor only stores its values and links itself at the
// head of `AbstractClassRep::classLinkList`: static construction never allocates or calls out.
// `AbstractClassRep::initialize`, run once at the end of `Con::init`, then
//   1. gives every representative the namespace named after its class (and points it back),
//   2. runs each class's `init`: the class namespace is linked under its parent's and
//      `initPersistFields` declares the fields (a class's list holds exactly what its own
//      `initPersistFields` declared; classes that inherit fields call the parent's first),
//   3. numbers the network classes: for every group g (0..3) and type t (0 ghosted objects,
//      1 datablocks, 2 events) the member classes are sorted by name (byte order, case-sensitive)
//      and take the ids 0..n-1; the id is sent in getBinLog2(getNextPow2(n + 1)) bits.
// Both ends of a connection run the same program, so the ids agree without being exchanged.
//
// Field records name a console type (consoleTypes.h) and the byte offset of the value in an
// instance; element i of an array field lives at offset + i * type size. Group markers
// (`FieldKindGroupStart`, `FieldKindGroupEnd`) and deprecated fields carry negative types and are
// never read or written. Class names are compared case-sensitively ("SimObject", not "simobject").
//
// Main thread only; the lists do not change after `initialize`.
#ifndef KALVO_CONSOLE_CONSOLEOBJECT_H
#define KALVO_CONSOLE_CONSOLEOBJECT_H

#include <stddef.h>

#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class Namespace;
class ConsoleObject;

enum NetClassTypes {
  NetClassTypeObject = 0,
  NetClassTypeDataBlock,
  NetClassTypeEvent,
  NetClassTypesCount,
};

enum NetClassGroups {
  NetClassGroupGame = 0,
  NetClassGroupCommunity,
  NetClassGroup3,
  NetClassGroup4,
  NetClassGroupsCount,
};

enum NetClassMasks {
  NetClassGroupGameMask = 1 << NetClassGroupGame,
  NetClassGroupCommunityMask = 1 << NetClassGroupCommunity,
  NetClassGroup3Mask = 1 << NetClassGroup3,
  NetClassGroup4Mask = 1 << NetClassGroup4,
};

// The allowed direction of a network event class (kept for the event layer, not read here).
enum NetEventDir {
  NetEventDirAny = 0,
  NetEventDirServerToClient,
  NetEventDirClientToServer,
};

class AbstractClassRep {
public:
  // Protected-field hooks: the set hook decides whether a text may be stored (true: store it);
  // the get hook may replace the text read. obj is the instance (a ConsoleObject).
  typedef bool (*SetDataNotify)(void* obj, const char* data);
  typedef const char* (*GetDataNotify)(void* obj, const char* data);

  enum ACRFieldTypes {
    FieldKindDeprecated = -1,
    FieldKindGroupEnd = -2,
    FieldKindGroupStart = -3,
  };

  struct Field {
    const char* fieldName;      // interned; markers: "<group>_begingroup" / "<group>_endgroup"
    const char* groupName;      // interned group name (markers only), else null
    const char* pFieldDocs;     // interned documentation text or null
    bool groupExpand;
    S32 type;                   // console type id, or one of ACRFieldTypes
    dsize_t offset;             // byte offset of the value inside an instance
    S32 elementCount;           // 1 for plain fields, 0 for markers
    const EnumTable* table;     // enum and flag types
    BitSet32 flag;
    TypeValidator* validator;
    SetDataNotify setDataFn;
    GetDataNotify getDataFn;
  };
  typedef Vector<Field> FieldList;

  AbstractClassRep() = default;
  virtual ~AbstractClassRep() = default;
  AbstractClassRep(const AbstractClassRep&) = delete;
  AbstractClassRep& operator=(const AbstractClassRep&) = delete;

  virtual ConsoleObject* create() const = 0;

  // ---- Registry --------------------------------------------------------------------------------

  static void registerClassRep(AbstractClassRep* rep);
  // Namespaces, fields and network ids of every representative; runs once (later calls return).
  static void initialize();
  // The first representative of that exact name creates an instance; null when none.
  static ConsoleObject* create(const char* className);
  // classTable[group][type][id] creates an instance; null when that slot is empty or out of range.
  static ConsoleObject* create(U32 groupId, U32 typeId, U32 classId);
  static AbstractClassRep* findClassRep(const char* className);
  static AbstractClassRep* getClassList() { return classLinkList; }
  static U32 getClassCRC(U32 group) { return group < NetClassGroupsCount ? classCRC[group] : 0; }
  static bool isInitialized() { return initialized; }

  // Network classes of a group and type (0 outside the ranges).
  static U32 getNetClassCount(U32 group, U32 type);
  static U32 getNetClassBitSize(U32 group, U32 type);

  // ---- One representative ----------------------------------------------------------------------

  const char* getClassName() const { return mClassName; }
  AbstractClassRep* getNextClass() const { return nextClass; }
  AbstractClassRep* getParentClass() const { return parentClass; }
  Namespace* getNameSpace() const { return mNamespace; }
  S32 getClassId(U32 group) const { return group < NetClassGroupsCount ? mClassId[group] : -1; }
  S32 getClassType() const { return mClassType; }
  S32 getClassGroupMask() const { return mClassGroupMask; }
  S32 getNetEventDir() const { return mNetEventDir; }
  const FieldList& getFieldList() const { return mFieldList; }
  // Linear search by interned-name pointer.
  const Field* findField(StringTableEntry fieldName) const;
  // True when rep is this representative or one of its ancestors.
  bool isClass(const AbstractClassRep* rep) const;

  // Shown as "<name> ->" per class, this one first (warning lines).
  void dumpClassHierarchy() const;

protected:
  // Links the namespace under the parent's, then declares the fields (ConcreteClassRep).
  virtual void init() const = 0;

  S32 mClassGroupMask = 0;
  S32 mClassType = -1;
  S32 mNetEventDir = 0;
  S32 mClassId[NetClassGroupsCount] = {-1, -1, -1, -1};
  const char* mClassName = nullptr;
  AbstractClassRep* nextClass = nullptr;
  AbstractClassRep* parentClass = nullptr;
  Namespace* mNamespace = nullptr;
  FieldList mFieldList;

  static AbstractClassRep* classLinkList;
  static AbstractClassRep** classTable[NetClassGroupsCount][NetClassTypesCount];
  static U32 NetClassCount[NetClassGroupsCount][NetClassTypesCount];
  static U32 NetClassBitSize[NetClassGroupsCount][NetClassTypesCount];
  static U32 classCRC[NetClassGroupsCount];
  static bool initialized;

  // The list that `addField` and friends append to while a class's init runs.
  static FieldList& sg_tempFieldList();

  friend class ConsoleObject;
};

template <class T> class ConcreteClassRep : public AbstractClassRep {
public:
  ConcreteClassRep(const char* name, S32 netClassGroupMask, S32 netClassType, S32 netEventDir,
                   AbstractClassRep* parent) {
    mClassName = name;
    mClassGroupMask = netClassGroupMask;
    mClassType = netClassType;
    mNetEventDir = netEventDir;
    parentClass = parent;
    registerClassRep(this);
  }

  ConsoleObject* create() const override { return new T; }

protected:
  void init() const override;
};

// Hooks that always allow a write and return the text unchanged.
bool defaultProtectedSetFn(void* obj, const char* data);
const char* defaultProtectedGetFn(void* obj, const char* data);

class ConsoleObject {
public:
  ConsoleObject() = default;
  virtual AbstractClassRep* getClassRep() const { return nullptr; }
  virtual ~ConsoleObject() = default;
  ConsoleObject(const ConsoleObject&) = delete;
  ConsoleObject& operator=(const ConsoleObject&) = delete;

  static AbstractClassRep* getStaticClassRep() { return nullptr; }
  static void initPersistFields() {}
  static void consoleInit() {}

  static ConsoleObject* create(const char* className) {
    return AbstractClassRep::create(className);
  }
  static ConsoleObject* create(U32 groupId, U32 typeId, U32 classId) {
    return AbstractClassRep::create(groupId, typeId, classId);
  }

  const AbstractClassRep::Field* findField(StringTableEntry fieldName) const;
  // The class's fields; an empty list for an object without a representative.
  const AbstractClassRep::FieldList& getFieldList() const;
  const char* getClassName() const;
  S32 getClassId(U32 group) const;

  // ---- Field declaration: from a class's initPersistFields only --------------------------------

  static void addField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                       const char* fieldDocs = nullptr);
  static void addField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                       S32 elementCount, const EnumTable* table, const char* fieldDocs = nullptr);
  static void addFieldV(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                        TypeValidator* validator, const char* fieldDocs = nullptr);
  static void addProtectedField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                                AbstractClassRep::SetDataNotify setDataFn,
                                AbstractClassRep::GetDataNotify getDataFn = defaultProtectedGetFn,
                                const char* fieldDocs = nullptr);
  static void addProtectedField(const char* fieldName, S32 fieldType, dsize_t fieldOffset,
                                AbstractClassRep::SetDataNotify setDataFn,
                                AbstractClassRep::GetDataNotify getDataFn, S32 elementCount,
                                const EnumTable* table, const char* fieldDocs = nullptr);
  // Group markers; a blank in the group name becomes "_" in the marker's field name (a marker
  // name longer than 1,023 bytes is cut).
  static void addGroup(const char* groupName, const char* groupDocs = nullptr);
  static void endGroup(const char* groupName);
  static void addDepricatedField(const char* fieldName);
  // Removes the first field of that name (ignoring case) declared so far; false when none.
  static bool removeField(const char* fieldName);
};

namespace Con {
bool classLinkNamespaces(Namespace* parent, Namespace* child);
}

template <class T> void ConcreteClassRep<T>::init() const {
  AbstractClassRep* parent = getParentClass();
  if (parent && parent->getNameSpace() && getNameSpace())
    Con::classLinkNamespaces(parent->getNameSpace(), getNameSpace());
  T::initPersistFields();
  T::consoleInit();
}

// Byte offset of member x in class T. Console classes are not standard-layout (they have virtual
// operations), for which offsetof is only conditionally supported; the compilers used here give
// the plain member offset, so the warning about it is silenced at this one place.
#define Offset(x, T)                                                                             \
  ([]() -> dsize_t {                                                                            \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")     \
    return offsetof(T, x);                                                                      \
    _Pragma("GCC diagnostic pop")                                                               \
  }())

// Inside the class body: the representative and the class's virtual getClassRep. The class must
// declare `typedef <base> Parent;`.
#define DECLARE_CONOBJECT(className)                                                             \
  static ConcreteClassRep<className> dynClassRep;                                               \
  static AbstractClassRep* getParentStaticClassRep();                                           \
  static AbstractClassRep* getStaticClassRep();                                                 \
  AbstractClassRep* getClassRep() const override

#define KALVO_IMPLEMENT_CLASSREP(className, groupMask, netType, eventDir)                       \
  AbstractClassRep* className::getClassRep() const { return &className::dynClassRep; }        \
  AbstractClassRep* className::getStaticClassRep() { return &dynClassRep; }                   \
  AbstractClassRep* className::getParentStaticClassRep() { return Parent::getStaticClassRep(); } \
  ConcreteClassRep<className> className::dynClassRep(#className, groupMask, netType, eventDir, \
                                                     className::getParentStaticClassRep())

// A creatable class that never travels.
#define IMPLEMENT_CONOBJECT(className) KALVO_IMPLEMENT_CLASSREP(className, 0, -1, 0)
// A ghosted object class, a datablock class and network event classes of the game group.
#define IMPLEMENT_CO_NETOBJECT_V1(className)                                                     \
  KALVO_IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeObject, 0)
#define IMPLEMENT_CO_DATABLOCK_V1(className)                                                     \
  KALVO_IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeDataBlock, 0)
#define IMPLEMENT_CO_NETEVENT_V1(className)                                                      \
  KALVO_IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent, NetEventDirAny)
#define IMPLEMENT_CO_CLIENTEVENT_V1(className)                                                   \
  KALVO_IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent,                \
                           NetEventDirServerToClient)
#define IMPLEMENT_CO_SERVEREVENT_V1(className)                                                   \
  KALVO_IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent,                \
                           NetEventDirClientToServer)

#endif
