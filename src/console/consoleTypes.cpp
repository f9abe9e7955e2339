// The type registry, the sixteen basic console types and the range validators.
#include "console/consoleTypes.h"

#include "console/console.h"
#include "console/simHooks.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace {

// The type table, indexed by id; filled by initialize.
Vector<ConsoleBaseType*>& typeTable() {
  // A function-local static is built on first use, so the table does not depend on the order of
  // static construction.
  static Vector<ConsoleBaseType*> table;
  return table;
}

// Return space of the scalar and colour types.
constexpr U32 kScalarReturnSize = 256;

}  // namespace

// Rebuilds the id table from the linked list of type objects. Ids 0 to smConsoleTypeCount get a
// slot and a type with an id outside that range is left out. If two types carried the same id, the
// one later in the list would hold the slot.
void ConsoleBaseType::initialize() {
  Vector<ConsoleBaseType*>& table = typeTable();
  table.setSize(U32(smConsoleTypeCount + 1));
  // Slots are cleared first so that an id no type claims reads as null in getType.
  for (U32 i = 0; i < table.size(); i++)
    table[i] = nullptr;
  for (ConsoleBaseType* walk = smListHead; walk; walk = walk->mListNext)
    if (walk->mTypeID >= 0 && U32(walk->mTypeID) < table.size())
      table[walk->mTypeID] = walk;
}

// Until initialize has run the table is empty and every id gives null, as do negative ids and ids
// past the end.
ConsoleBaseType* ConsoleBaseType::getType(S32 typeID) {
  Vector<ConsoleBaseType*>& table = typeTable();
  if (typeID < 0 || U32(typeID) >= table.size())
    return nullptr;
  return table[typeID];
}

// ---- The basic types ----------------------------------------------------------------------------

// One class per basic type, declared with its fixed id, size and class word.
#define KALVO_BASIC_TYPE(cls, id, size, word)                                                   \
  namespace {                                                                                     \
  class cls final : public ConsoleBaseType {                                                      \
  public:                                                                                         \
    cls() : ConsoleBaseType(S32(size), &::cls, #cls, id) {}                                       \
    void setData(void* data, S32 argc, const char** argv, const EnumTable* table,                 \
                 BitSet32 flag) override;                                                         \
    const char* getData(void* data, const EnumTable* table, BitSet32 flag) override;              \
    const char* getTypeClassName() override { return word; }                                      \
    const char* prepData(const char* data, char* buffer, U32 bufferLen) override;                 \
  };                                                                                              \
  }

// Types keep the base's prepData except the file-name type; each defines it to say so.
#define KALVO_PLAIN_PREP(cls)                                                                   \
  const char* cls::prepData(const char* data, char*, U32) { return data; }

// The objects are declared below the classes; the globals they write share their names, so the
// classes live in an anonymous namespace and the objects are named g<Type>.
KALVO_BASIC_TYPE(TypeString, 0, sizeof(const char*), "string")
KALVO_BASIC_TYPE(TypeCaseString, 1, sizeof(const char*), "caseString")
KALVO_BASIC_TYPE(TypeFilename, 2, sizeof(const char*), "filename")
KALVO_BASIC_TYPE(TypeS8, 3, sizeof(U8), "char")
KALVO_BASIC_TYPE(TypeS32, 4, sizeof(S32), "int")
KALVO_BASIC_TYPE(TypeS32Vector, 5, sizeof(Vector<S32>), "intList")
KALVO_BASIC_TYPE(TypeF32, 6, sizeof(F32), "float")
KALVO_BASIC_TYPE(TypeF32Vector, 7, sizeof(Vector<F32>), "floatList")
KALVO_BASIC_TYPE(TypeBool, 8, sizeof(bool), "bool")
KALVO_BASIC_TYPE(TypeBoolVector, 9, sizeof(Vector<bool>), "boolList")
KALVO_BASIC_TYPE(TypeEnum, 10, sizeof(S32), "enumval")
KALVO_BASIC_TYPE(TypeFlag, 11, sizeof(S32), "flag")
KALVO_BASIC_TYPE(TypeColorF, 12, 4 * sizeof(F32), "ColorF")
KALVO_BASIC_TYPE(TypeColorI, 13, 4 * sizeof(U8), "ColorI")
KALVO_BASIC_TYPE(TypeSimObjectPtr, 14, sizeof(SimObject*), "SimObjectPtr")
KALVO_BASIC_TYPE(TypeSimObjectName, 15, sizeof(SimObject*), "SimObjectPtr")

namespace {

// Callers pass kScalarReturnSize again as the limit for dSprintf, so the space requested and the
// limit have to stay the same constant.
char* scalarReturn() { return Con::getReturnBuffer(kScalarReturnSize); }

// Lets a text field that was never set, and so holds null, read as an empty text.
const char* textOrEmpty(const char* s) { return s ? s : ""; }

// --- texts

void TypeString::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  if (argc == 1)
    *static_cast<const char**>(data) = StringTable->insert(argv[0]);
  else
    Con::printf("(TypeString) Cannot set multiple args to a single string.");
}
const char* TypeString::getData(void* data, const EnumTable*, BitSet32) {
  return textOrEmpty(*static_cast<const char**>(data));
}
KALVO_PLAIN_PREP(TypeString)

void TypeCaseString::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  // The second argument to insert is the one difference from how TypeString stores its text.
  if (argc == 1)
    *static_cast<const char**>(data) = StringTable->insert(argv[0], true);
  else
    Con::printf("(TypeCaseString) Cannot set multiple args to a single string.");
}
const char* TypeCaseString::getData(void* data, const EnumTable*, BitSet32) {
  return textOrEmpty(*static_cast<const char**>(data));
}
KALVO_PLAIN_PREP(TypeCaseString)

void TypeFilename::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  if (argc != 1) {
    Con::printf("(TypeFilename) Cannot set multiple args to a single filename.");
    return;
  }
  // The expanded name is built in a local buffer, so it has to be interned before the pointer is
  // stored. If the expansion fails, the field keeps its previous value and only a warning is
  // printed.
  char buffer[1024];
  if (Con::expandScriptFilename(buffer, sizeof(buffer), argv[0]))
    *static_cast<const char**>(data) = StringTable->insert(buffer);
  else
    Con::warnf("(TypeFilename) illegal filename detected: %s", argv[0]);
}
const char* TypeFilename::getData(void* data, const EnumTable*, BitSet32) {
  return textOrEmpty(*static_cast<const char**>(data));
}
// The result is the filled buffer on success but the original data pointer on failure, so a caller
// has to use the returned pointer and not assume that buffer was written.
const char* TypeFilename::prepData(const char* data, char* buffer, U32 bufferLen) {
  if (Con::expandScriptFilename(buffer, bufferLen, data))
    return buffer;
  Con::warnf("(TypeFilename) illegal filename detected: %s", data);
  return data;
}

// --- numbers

void TypeS8::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  // The conversion to U8 keeps the low eight bits: "300" is stored as 44, and "-1" reads back as
  // "255".
  if (argc == 1)
    *static_cast<U8*>(data) = U8(dAtoi(argv[0]));
  else
    Con::printf("(TypeU8) Cannot set multiple args to a single S32.");
}
const char* TypeS8::getData(void* data, const EnumTable*, BitSet32) {
  char* ret = scalarReturn();
  dSprintf(ret, kScalarReturnSize, "%d", *static_cast<U8*>(data));
  return ret;
}
KALVO_PLAIN_PREP(TypeS8)

void TypeS32::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  if (argc == 1)
    *static_cast<S32*>(data) = dAtoi(argv[0]);
  else
    Con::printf("(TypeS32) Cannot set multiple args to a single S32.");
}
const char* TypeS32::getData(void* data, const EnumTable*, BitSet32) {
  char* ret = scalarReturn();
  dSprintf(ret, kScalarReturnSize, "%d", *static_cast<S32*>(data));
  return ret;
}
KALVO_PLAIN_PREP(TypeS32)

void TypeF32::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  if (argc == 1)
    *static_cast<F32*>(data) = dAtof(argv[0]);
  else
    Con::printf("(TypeF32) Cannot set multiple args to a single F32.");
}
const char* TypeF32::getData(void* data, const EnumTable*, BitSet32) {
  char* ret = scalarReturn();
  // "%g" writes six significant digits, so reading a value as text and setting it again can lose
  // precision: 1234567 becomes "1.23457e+06".
  dSprintf(ret, kScalarReturnSize, "%g", *static_cast<F32*>(data));
  return ret;
}
KALVO_PLAIN_PREP(TypeF32)

void TypeBool::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  if (argc == 1)
    *static_cast<bool*>(data) = dAtob(argv[0]);
  else
    Con::printf("(TypeBool) Cannot set multiple args to a single bool.");
}
const char* TypeBool::getData(void* data, const EnumTable*, BitSet32) {
  // Both results are literals, so no return buffer is used.
  return *static_cast<bool*>(data) ? "1" : "0";
}
KALVO_PLAIN_PREP(TypeBool)

// --- lists

// One text: read a number at the current position (leading blanks skipped by the scan), stop
// when none is read, then continue after the next blank. So "1  2" reads 2 twice, once after
// each blank, and "7 a 9" stops at the letter.
template <class T> void parseList(Vector<T>& vec, const char* text, const char* format) {
  const char* pos = text;
  const char* end = text + dStrlen(text);
  // A trailing blank puts pos at end and finishes the loop, so "1 2 " gives two elements.
  while (pos < end) {
    T value;
    // The format has to match T, because the scan writes through the address of value. A result
    // other than 1, including a negative one at the end of the text, stops the loop before an
    // unset value could be added.
    if (dSscanf(pos, format, &value) != 1)
      break;
    vec.push_back(value);
    // Only a space moves on to the next element: "1,2" reads 1, finds no space and gives a list of
    // one.
    const char* blank = dStrchr(pos, ' ');
    if (!blank)
      break;
    pos = blank + 1;
  }
}

// Each element with "%d " or "%g ", the trailing blank removed; 15 bytes per element plus 16.
template <class T> const char* formatList(const Vector<T>& vec, const char* format) {
  // Fifteen bytes cover the longest element: "-2147483648 " takes 12 and a float such as
  // "-1.23457e+38 " takes 13. The extra 16 leave room for the terminator, also for an empty list.
  const U32 size = vec.size() * 15 + 16;
  char* ret = Con::getReturnBuffer(size);
  U32 len = 0;
  ret[0] = 0;
  for (U32 i = 0; i < vec.size() && len < size; i++) {
    S32 n = dSprintf(ret + len, size - len, format, vec[i]);
    if (n < 0)
      break;
    // The clamp keeps ret + len inside the buffer even if dSprintf reports more characters than it
    // could write.
    len = getMin(len + U32(n), size - 1);
  }
  if (len > 0 && ret[len - 1] == ' ')
    ret[len - 1] = 0;
  return ret;
}

void TypeS32Vector::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  Vector<S32>& vec = *static_cast<Vector<S32>*>(data);
  // The old list is dropped before the arguments are looked at, so a call without arguments leaves
  // it empty as well as printing the message. One argument is parsed as a whole list, while
  // several give one element each: "1 2" and "3" as two arguments store 1 and 3.
  vec.clear();
  if (argc == 1)
    parseList<S32>(vec, argv[0], "%d");
  else if (argc > 1)
    for (S32 i = 0; i < argc; i++)
      vec.push_back(dAtoi(argv[i]));
  else
    Con::printf("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"");
}
const char* TypeS32Vector::getData(void* data, const EnumTable*, BitSet32) {
  return formatList(*static_cast<Vector<S32>*>(data), "%d ");
}
KALVO_PLAIN_PREP(TypeS32Vector)

void TypeF32Vector::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  Vector<F32>& vec = *static_cast<Vector<F32>*>(data);
  // As with the integer list, clearing comes first, so a set always replaces the list and never
  // appends to it.
  vec.clear();
  if (argc == 1)
    parseList<F32>(vec, argv[0], "%g");
  else if (argc > 1)
    for (S32 i = 0; i < argc; i++)
      vec.push_back(dAtof(argv[i]));
  else
    Con::printf("Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"");
}
const char* TypeF32Vector::getData(void* data, const EnumTable*, BitSet32) {
  // Elements are promoted to double for "%g"; formatList passes them through varargs.
  const Vector<F32>& vec = *static_cast<Vector<F32>*>(data);
  // formatList is instantiated for F64 here, which needs a widened copy; the list in the field is
  // only read.
  Vector<F64> wide;
  wide.setSize(vec.size());
  for (U32 i = 0; i < vec.size(); i++)
    wide[i] = vec[i];
  return formatList(wide, "%g ");
}
KALVO_PLAIN_PREP(TypeF32Vector)

void TypeBoolVector::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                             BitSet32) {
  Vector<bool>& vec = *static_cast<Vector<bool>*>(data);
  vec.clear();
  if (argc == 1) {
    // A single text goes through the integer parser, so "1 0 5" gives true, false, true. Words are
    // understood only when passed as separate arguments, which go through dAtob.
    Vector<S32> ints;
    parseList<S32>(ints, argv[0], "%d");
    for (U32 i = 0; i < ints.size(); i++)
      vec.push_back(ints[i] != 0);
  } else if (argc > 1) {
    for (S32 i = 0; i < argc; i++)
      vec.push_back(dAtob(argv[i]));
  } else {
    Con::printf("Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"");
  }
}
const char* TypeBoolVector::getData(void* data, const EnumTable*, BitSet32) {
  // The text is limited to 1,024 bytes; longer lists are cut.
  const Vector<bool>& vec = *static_cast<Vector<bool>*>(data);
  const U32 size = 1024;
  char* ret = Con::getReturnBuffer(size);
  U32 len = 0;
  ret[0] = 0;
  // Each element takes two bytes and the condition leaves room for the terminator. The last pair
  // starts at 1020, so at most 511 elements are written and len ends no higher than 1022.
  for (U32 i = 0; i < vec.size() && len + 2 < size; i++) {
    ret[len++] = vec[i] ? '1' : '0';
    ret[len++] = ' ';
  }
  ret[len] = 0;
  // Overwrites the blank after the last element; an empty list has none and must not index before
  // the buffer.
  if (len > 0)
    ret[len - 1] = 0;
  return ret;
}
KALVO_PLAIN_PREP(TypeBoolVector)

// --- enums and flags

void TypeEnum::setData(void* data, S32 argc, const char** argv, const EnumTable* table,
                       BitSet32) {
  // Several arguments leave the field unchanged, here without a message.
  if (argc != 1)
    return;
  // Zero is stored when there is no table or no label matches, whether or not the table has an
  // entry for 0. Labels are compared ignoring case and the first match wins.
  S32 value = 0;
  if (table)
    for (S32 i = 0; i < table->size; i++)
      if (table->table[i].label && dStricmp(table->table[i].label, argv[0]) == 0) {
        value = table->table[i].index;
        break;
      }
  *static_cast<S32*>(data) = value;
}
const char* TypeEnum::getData(void* data, const EnumTable* table, BitSet32) {
  // The first entry with this index supplies the text, so if two labels share an index, a value
  // set through the second reads back as the first. A number that is not in the table reads as an
  // empty text.
  const S32 value = *static_cast<S32*>(data);
  if (table)
    for (S32 i = 0; i < table->size; i++)
      if (table->table[i].index == value)
        return textOrEmpty(table->table[i].label);
  return "";
}
KALVO_PLAIN_PREP(TypeEnum)

void TypeFlag::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32 flag) {
  // The field is one integer that several flags can share, so only the bits of this flag are
  // touched. With flag 2, a value of 5 becomes 7 when set and returns to 5 when cleared.
  S32& value = *static_cast<S32*>(data);
  bool on = true;
  if (argc == 1)
    on = dAtob(argv[0]);
  else
    Con::printf("flag must be true or false");
  if (on)
    value |= S32(U32(flag));
  else
    value &= ~S32(U32(flag));
}
const char* TypeFlag::getData(void* data, const EnumTable*, BitSet32 flag) {
  // One common bit is enough: a flag of 6 reads "true" for a value of 2.
  return (U32(*static_cast<S32*>(data)) & U32(flag)) ? "true" : "false";
}
KALVO_PLAIN_PREP(TypeFlag)

// --- colours

void TypeColorF::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  F32* c = static_cast<F32*>(data);
  if (argc == 1) {
    // Opaque black is stored first, so components missing from the text keep these defaults: "0.5
    // 0.25" gives 0.5 0.25 0 1.
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
    F32 v[4];
    // Only the first n entries of v are set. The loop and the test for 4 stay within n, also when
    // the scan finds nothing and n is zero or negative.
    S32 n = dSscanf(argv[0], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
    for (S32 i = 0; i < n && i < 3; i++)
      c[i] = v[i];
    if (n == 4)
      c[3] = v[3];
  } else if (argc == 3 || argc == 4) {
    for (S32 i = 0; i < 3; i++)
      c[i] = dAtof(argv[i]);
    // Three arguments mean an opaque colour, matching the default of the single-text form.
    c[3] = argc == 4 ? dAtof(argv[3]) : 1.0f;
  } else {
    Con::printf("Color must be set as { r, g, b [,a] }");
  }
}
const char* TypeColorF::getData(void* data, const EnumTable*, BitSet32) {
  const F32* c = static_cast<F32*>(data);
  char* ret = scalarReturn();
  dSprintf(ret, kScalarReturnSize, "%g %g %g %g", c[0], c[1], c[2], c[3]);
  return ret;
}
KALVO_PLAIN_PREP(TypeColorF)

void TypeColorI::setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) {
  U8* c = static_cast<U8*>(data);
  if (argc == 1) {
    c[0] = c[1] = c[2] = 0;
    c[3] = 255;
    // The scan writes full integers, so it needs S32 space and not the colour bytes themselves.
    // Narrowing then keeps the low eight bits: "300 0 0" is stored as 44 0 0 255.
    S32 v[4];
    S32 n = dSscanf(argv[0], "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
    for (S32 i = 0; i < n && i < 3; i++)
      c[i] = U8(v[i]);
    if (n == 4)
      c[3] = U8(v[3]);
  } else if (argc == 3 || argc == 4) {
    for (S32 i = 0; i < 3; i++)
      c[i] = U8(dAtoi(argv[i]));
    // Alpha defaults to 255 here, the byte counterpart of 1.0 in TypeColorF.
    c[3] = argc == 4 ? U8(dAtoi(argv[3])) : 255;
  } else {
    Con::printf("Color must be set as { r, g, b [,a] }");
  }
}
const char* TypeColorI::getData(void* data, const EnumTable*, BitSet32) {
  const U8* c = static_cast<U8*>(data);
  char* ret = scalarReturn();
  dSprintf(ret, kScalarReturnSize, "%d %d %d %d", c[0], c[1], c[2], c[3]);
  return ret;
}
KALVO_PLAIN_PREP(TypeColorI)

// --- object references

void TypeSimObjectPtr::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                               BitSet32) {
  // The object found is handed to Con::assignObjectRef with the address of the field; this type
  // does not write the pointer itself.
  if (argc == 1)
    Con::assignObjectRef(static_cast<SimObject**>(data), Con::findObject(argv[0]));
  else
    Con::printf("(TypeSimObjectPtr) Cannot set multiple args to a single S32.");
}
const char* TypeSimObjectPtr::getData(void* data, const EnumTable*, BitSet32) {
  // A null reference reads as an empty text. Otherwise the name is preferred and the numeric id is
  // the fallback, so an unnamed object can still be told from no object.
  SimObject* obj = *static_cast<SimObject**>(data);
  if (!obj)
    return "";
  char* ret = scalarReturn();
  if (const char* name = Con::getObjectName(obj))
    dSprintf(ret, kScalarReturnSize, "%s", name);
  else
    dSprintf(ret, kScalarReturnSize, "%u", Con::getObjectId(obj));
  return ret;
}
KALVO_PLAIN_PREP(TypeSimObjectPtr)

void TypeSimObjectName::setData(void* data, S32 argc, const char** argv, const EnumTable*,
                                BitSet32) {
  if (argc == 1)
    Con::assignObjectRef(static_cast<SimObject**>(data), Con::findObject(argv[0]));
  else
    Con::printf("(TypeSimObjectName) Cannot set multiple args to a single S32.");
}
const char* TypeSimObjectName::getData(void* data, const EnumTable*, BitSet32) {
  SimObject* obj = *static_cast<SimObject**>(data);
  // Unlike TypeSimObjectPtr there is no fallback to the id: an unnamed object and a null reference
  // both read as an empty text.
  const char* name = obj ? Con::getObjectName(obj) : nullptr;
  if (!name)
    return "";
  // The copy holds at most 127 characters of the name.
  char* ret = Con::getReturnBuffer(128);
  dSprintf(ret, 128, "%s", name);
  return ret;
}
KALVO_PLAIN_PREP(TypeSimObjectName)

// The objects, in id order (the ids are fixed, so the order only keeps the list tidy).
TypeString gTypeString;
// Code elsewhere in this namespace does not name these objects; getType hands them out once
// initialize has found them on the type list.
TypeCaseString gTypeCaseString;
TypeFilename gTypeFilename;
TypeS8 gTypeS8;
TypeS32 gTypeS32;
TypeS32Vector gTypeS32Vector;
TypeF32 gTypeF32;
TypeF32Vector gTypeF32Vector;
TypeBool gTypeBool;
TypeBoolVector gTypeBoolVector;
TypeEnum gTypeEnum;
TypeFlag gTypeFlag;
TypeColorF gTypeColorF;
TypeColorI gTypeColorI;
TypeSimObjectPtr gTypeSimObjectPtr;
TypeSimObjectName gTypeSimObjectName;

}  // namespace

// ---- Validators ---------------------------------------------------------------------------------

void TypeValidator::consoleError(SimObject* object, const char* format, ...) {
  // The caller's message is formatted first and then placed at the end of the full warning, for
  // example "Foo - unnamed(12) - invalid value for speed: Must be between 0 and 1".
  char buffer[1024];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);

  const Con::SimHooks& hooks = Con::simHooks();
  // The hooks are optional, so each is tested before the call. A missing class or field name is
  // printed as an empty text.
  const char* className = object && hooks.getClassName ? hooks.getClassName(object) : nullptr;
  const char* objectName = object ? Con::getObjectName(object) : nullptr;
  const char* fieldName =
      object && hooks.getFieldName ? hooks.getFieldName(object, fieldIndex) : nullptr;
  Con::warnf("%s - %s(%d) - invalid value for %s: %s", textOrEmpty(className),
             objectName ? objectName : "unnamed", S32(Con::getObjectId(object)),
             textOrEmpty(fieldName), buffer);
}

// Works on the value already stored in the field and corrects it in place. Both limits are allowed
// values; with limits 0 and 1, a stored 1.5 is reported and becomes 1.
void FRangeValidator::validateType(SimObject* object, void* data) {
  F32& v = *static_cast<F32*>(data);
  if (v < minV || v > maxV) {
    consoleError(object, "Must be between %g and %g", minV, maxV);
    v = v < minV ? minV : maxV;
  }
}

// The integer form of the same check: a value outside the inclusive limits is reported, then moved
// to the nearer one.
void IRangeValidator::validateType(SimObject* object, void* data) {
  S32& v = *static_cast<S32*>(data);
  if (v < minV || v > maxV) {
    consoleError(object, "Must be between %d and %d", minV, maxV);
    v = v < minV ? minV : maxV;
  }
}

void IRangeValidatorScaled::validateType(SimObject* object, void* data) {
  S32& v = *static_cast<S32*>(data);
  // A factor of 0 (or -1 with the smallest integer) cannot divide; the value is then only checked.
  if (factor != 0 && !(factor == -1 && v == S32_MIN))
    v /= factor;
  // The limits apply to the value after division. With factor 32 and limits 0 to 255, 6400 becomes
  // 200, while 9600 becomes 300 and is cut to 255. The division drops the remainder, and because
  // it changes the field, a second call on the same value would scale it again: 200 would become
  // 6.
  if (v < minV || v > maxV) {
    consoleError(object, "Scaled value must be between %d and %d", minV, maxV);
    v = v < minV ? minV : maxV;
  }
}

#undef KALVO_BASIC_TYPE
#undef KALVO_PLAIN_PREP
