// The console link: what every layer may include to declare script functions, console types and
// bound variables beside its code, and to print and use script variables, without including the
// console (which sits above the foundation).
//
// Records. `ConsoleConstructor` (one native function or method) and `ConsoleBaseType` (one
// console data type) are static registration records: their constructors only link the record
// into a list, newest first (static construction never allocates or calls out). The console
// enters both lists when it starts (`ConsoleConstructor::setup`, `ConsoleBaseType::initialize`,
// defined by the console).
//
// Calls. The `Con` functions below are the console's; here they forward through the link table
// that the console installs when it starts (`Con::connect`, from `Con::init`). Before that:
//   - `addVariable` and `setVariable` keep their requests in a pending table (128 names of up to
//     127 bytes, texts cut at 255) that the console enters when it starts (`Con::enterPending`);
//     reads see the pending texts. The same holds between `Con::shutdown` and the next start.
//   - `getReturnBuffer` hands out a buffer of this library (grown as needed), `executef` and
//     `evaluate` do nothing and return "" (also between `Con::shutdown` and the next start),
//     `isActive` is false.
// Printing needs nothing of the console: `printf`, `warnf` and `errorf` do nothing, as shipped,
// unless a tap is installed (`setPrintTap`: tests, or the start-up for KALVO_CONSOLE=stderr).
//
// Main thread only.
#ifndef KALVO_PLATFORM_CONSOLELINK_H
#define KALVO_PLATFORM_CONSOLELINK_H

#include "platform/types.h"

class SimObject;

// ---- Static registration records of native functions and methods -------------------------------
//
// Every native function or method that scripts call is declared beside its code with one of the
// macros below, which define the callback and one `ConsoleConstructor` record.
//
// Argument counts count the function name as the first argument and, for a method, the object as
// the second; a maximum of 0 means no upper limit.
//
// Naming: the body of script function `getSimTime` is `cgetSimTime`; the body of method `attach`
// of class `ConsoleLogger` is `cConsoleLoggerattach`, reached through `cConsoleLoggerattachcaster`,
// which casts the object.

typedef const char* (*StringCallback)(SimObject* obj, S32 argc, const char** argv);
typedef S32 (*IntCallback)(SimObject* obj, S32 argc, const char** argv);
typedef F32 (*FloatCallback)(SimObject* obj, S32 argc, const char** argv);
typedef void (*VoidCallback)(SimObject* obj, S32 argc, const char** argv);
typedef bool (*BoolCallback)(SimObject* obj, S32 argc, const char** argv);

class ConsoleConstructor {
public:
  StringCallback stringCallback = nullptr;  // at most one of the five is set
  IntCallback intCallback = nullptr;
  FloatCallback floatCallback = nullptr;
  VoidCallback voidCallback = nullptr;
  BoolCallback boolCallback = nullptr;
  bool group = false;
  bool overload = false;
  S32 minArgs = 0;
  S32 maxArgs = 0;
  const char* usage = nullptr;
  const char* funcName = nullptr;
  const char* className = nullptr;  // null: the global namespace
  ConsoleConstructor* next = nullptr;

  static ConsoleConstructor* first;

  ConsoleConstructor(const char* className, const char* funcName, StringCallback sfunc,
                     const char* usage, S32 minArgs, S32 maxArgs);
  ConsoleConstructor(const char* className, const char* funcName, IntCallback ifunc,
                     const char* usage, S32 minArgs, S32 maxArgs);
  ConsoleConstructor(const char* className, const char* funcName, FloatCallback ffunc,
                     const char* usage, S32 minArgs, S32 maxArgs);
  ConsoleConstructor(const char* className, const char* funcName, VoidCallback vfunc,
                     const char* usage, S32 minArgs, S32 maxArgs);
  ConsoleConstructor(const char* className, const char* funcName, BoolCallback bfunc,
                     const char* usage, S32 minArgs, S32 maxArgs);
  // A group record: no callback, minArgs -1, maxArgs -2; a null usage repeats the usage of the
  // group record constructed before it.
  ConsoleConstructor(const char* className, const char* groupName, const char* usage);

  // Defined by the console. Enters every record into its namespace (run once by Con::init, after
  // Namespace::init): the walk goes newest first and entries are reused by name, so when two
  // records name the same function of the same namespace, the record constructed first is
  // entered last and wins.
  static void setup();

  // Finds the record of `funcName` in `className` (null: the global namespace), names compared
  // ignoring case: the one that setup enters last (the record constructed first).
  static ConsoleConstructor* findEntered(const char* className, const char* funcName);

private:
  void init(const char* className, const char* funcName, const char* usage, S32 minArgs,
            S32 maxArgs);
};

// Return-type mapping of the macros: const char* -> text, S32 -> integer, F32 -> float,
// void -> nothing, bool -> boolean.
#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage1)                               \
  static returnType c##name(SimObject*, S32, const char** argv);                                 \
  static ConsoleConstructor g##name##obj(nullptr, #name, c##name, usage1, minArgs, maxArgs);     \
  static returnType c##name(SimObject*, S32 argc, const char** argv)

#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage1)                      \
  static inline returnType c##className##name(className*, S32, const char** argv);               \
  static returnType c##className##name##caster(SimObject* object, S32 argc, const char** argv) { \
    return c##className##name(static_cast<className*>(object), argc, argv);                      \
  }                                                                                               \
  static ConsoleConstructor className##name##obj(#className, #name,                              \
                                                 c##className##name##caster, usage1, minArgs,    \
                                                 maxArgs);                                        \
  static inline returnType c##className##name(className* object, S32 argc, const char** argv)

// ---- Static registration records of console data types -----------------------------------------
//
// Each type is one static object derived from `ConsoleBaseType`. Id rule: the sixteen basic types
// of the console have the fixed ids 0 to 15 (their globals below are constant-initialised, so they
// hold the right value even before static construction runs); every other type takes the next id
// from 16 up in its construction order, so the basic ids do not depend on the order in which the
// linker runs static initialisers.
//
// Element sizes are the host's `sizeof` of the native value (a text pointer is 8 bytes here, a
// `Vector` 16), since fields are addressed as data + index * size in host memory.

// A set of 32 flag bits (the flag of a persistent field; the bits a `TypeFlag` field controls).
class BitSet32 {
public:
  constexpr BitSet32(U32 bits = 0) : mBits(bits) {}
  constexpr operator U32() const { return mBits; }
  bool test(U32 mask) const { return (mBits & mask) != 0; }
  void set(U32 mask) { mBits |= mask; }
  void clear(U32 mask) { mBits &= ~mask; }

private:
  U32 mBits;
};

// An enumeration of (value, name) pairs for the enum and flag types.
struct EnumTable {
  struct Enums {
    S32 index;
    const char* label;
  };
  S32 size;
  const Enums* table;

  EnumTable(S32 sSize, const Enums* sTable) : size(sSize), table(sTable) {}
};

class ConsoleBaseType {
public:
  // Takes the next free id (16 and up), stores it through idPtr and links the type into the list.
  ConsoleBaseType(S32 size, S32* idPtr, const char* typeName);
  virtual ~ConsoleBaseType() = default;

  // Parses argv into the native value at data.
  virtual void setData(void* data, S32 argc, const char** argv, const EnumTable* table,
                       BitSet32 flag) = 0;
  // The text form of the native value at data (never null).
  virtual const char* getData(void* data, const EnumTable* table, BitSet32 flag) = 0;
  // A short class word for the documentation dump.
  virtual const char* getTypeClassName() = 0;
  virtual bool isDatablock() { return false; }
  // A transformation applied to a text before a field is set; the base returns it unchanged.
  virtual const char* prepData(const char* data, char* buffer, U32 bufferLen) { return data; }

  // Defined by the console: sizes the type table to the type count plus one and enters every
  // listed type at its id.
  static void initialize();
  // Defined by the console: the type of id, or null for an id that no type holds (a caller
  // error, refused quietly).
  static ConsoleBaseType* getType(S32 typeID);
  static ConsoleBaseType* getListHead() { return smListHead; }
  static S32 getTypeCount() { return smConsoleTypeCount; }

  ConsoleBaseType* getListNext() const { return mListNext; }
  S32 getTypeID() const { return mTypeID; }
  S32 getTypeSize() const { return mTypeSize; }
  const char* getTypeName() const { return mTypeName; }

protected:
  // The console's basic types only: a fixed id below 16.
  ConsoleBaseType(S32 size, S32* idPtr, const char* typeName, S32 fixedId);

private:
  void link(S32 size, S32* idPtr, const char* typeName, S32 id);

  ConsoleBaseType* mListNext;
  S32 mTypeID;
  S32 mTypeSize;
  const char* mTypeName;

  static ConsoleBaseType* smListHead;
  static S32 smConsoleTypeCount;
};

// Ids of the basic types, fixed as listed.
enum : S32 { kConsoleBasicTypeCount = 16 };
extern S32 TypeString;          // 0  const char*, interned case-insensitively
extern S32 TypeCaseString;      // 1  const char*, interned case-sensitively
extern S32 TypeFilename;        // 2  const char*, script-relative name expanded, then interned
extern S32 TypeS8;              // 3  one byte, read back unsigned
extern S32 TypeS32;             // 4
extern S32 TypeS32Vector;       // 5  Vector<S32>
extern S32 TypeF32;             // 6
extern S32 TypeF32Vector;       // 7  Vector<F32>
extern S32 TypeBool;            // 8
extern S32 TypeBoolVector;      // 9  Vector<bool>
extern S32 TypeEnum;            // 10 S32 named through an EnumTable
extern S32 TypeFlag;            // 11 S32 whose bits of the field's flag are set or cleared
extern S32 TypeColorF;          // 12 four F32: red, green, blue, alpha
extern S32 TypeColorI;          // 13 four U8: red, green, blue, alpha
extern S32 TypeSimObjectPtr;    // 14 SimObject*, shown by name or id
extern S32 TypeSimObjectName;   // 15 SimObject*, shown by name only
// Not a type of its own: the byte type above, whose text is the byte read as unsigned.
extern S32 TypeU8;

// ---- Printing, variables and calls ---------------------------------------------------------------

struct ConsoleLogEntry {
  enum Level { Normal = 0, Warning, Error, NUM_CLASS };
  enum Type { General = 0, Assert, Script, GUI, Network, NUM_TYPE };
  Level mLevel;
  Type mType;
  const char* mString;
};

// What the console provides to the layers below it; installed by the console when it starts.
struct ConsoleLink {
  char* (*getReturnBuffer)(U32 bufferSize);
  void (*addVariable)(const char* name, S32 type, void* dataPtr);
  void (*setVariable)(const char* name, const char* value);
  const char* (*getVariable)(const char* name);
  const char* (*execute)(S32 argc, const char** argv);
  const char* (*evaluate)(const char* string, bool echo, const char* fileName);
};

namespace Con {

// The console's side of the link. `connect` installs the table (kept for good: return space and
// calls keep working after a shutdown) and marks the console active; `disconnect` marks it
// inactive, so variable requests wait in the pending table again. `enterPending` hands every
// pending request to the installed table in the order made and empties the table.
void connect(const ConsoleLink* link);
void disconnect();
void enterPending();

// True between the console's start and its shutdown.
bool isActive();

// Printing. These do nothing as shipped (without a tap): no consumer is called and nothing
// reaches the in-memory log or the log file.
void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warnf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warnf(ConsoleLogEntry::Type type, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void errorf(ConsoleLogEntry::Type type, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// When set, the print functions hand their formatted line (cut at 4,096 bytes) to it: tests, and
// the start-up when the host setting KALVO_CONSOLE asks for the log on standard error.
typedef void (*PrintTap)(ConsoleLogEntry::Level level, const char* line);
void setPrintTap(PrintTap tap);
PrintTap getPrintTap();

// Variables. Names get "$" when missing and are interned case-insensitively, so "$Con::Prompt"
// and "Con::prompt" are the same variable.
// Binds a global to native data of a console type; true always.
bool addVariable(const char* name, S32 type, void* dataPtr);
void setVariable(const char* name, const char* value);
void setIntVariable(const char* name, S32 value);
void setFloatVariable(const char* name, F32 value);
void setBoolVariable(const char* name, bool value);
// The text of a global or of an object field path ("" when it does not exist).
const char* getVariable(const char* name);
S32 getIntVariable(const char* name, S32 def = 0);
F32 getFloatVariable(const char* name, F32 def = 0.0f);
bool getBoolVariable(const char* name, bool def = false);

// Return space for texts built by native functions and console types, valid until the next
// console operation.
char* getReturnBuffer(U32 bufferSize);

// Compiles and runs script text.
const char* evaluate(const char* string, bool echo = false, const char* fileName = nullptr);
// Calls the global function named by the first of argc texts (at most 128); "" when unknown.
const char* executef(S32 argc, ...);

}  // namespace Con

#endif
