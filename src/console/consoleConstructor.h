// Static registration records of native script functions and methods.
//
// Every native function or method that scripts call is declared beside its code with one of the
// macros below. The macro defines the callback and one `ConsoleConstructor` record whose
// constructor only links the record into the list headed by `ConsoleConstructor::first` (newest
// first): static construction never allocates or calls out. The console enters every record into
// its namespace when it starts (`ConsoleConstructor::setup`).
//
// Argument counts count the function name as the first argument and, for a method, the object as
// the second; a maximum of 0 means no upper limit.
//
// Naming: the body of script function `getSimTime` is `cgetSimTime`; the body of method `attach`
// of class `ConsoleLogger` is `cConsoleLoggerattach`, reached through `cConsoleLoggerattachcaster`,
// which casts the object.
#ifndef KALVO_CONSOLE_CONSOLECONSTRUCTOR_H
#define KALVO_CONSOLE_CONSOLECONSTRUCTOR_H

#include "platform/types.h"

class SimObject;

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

  // Enters every record into its namespace (run once by Con::init, after Namespace::init): the
  // walk goes newest first and entries are reused by name, so when two records name the same
  // function of the same namespace, the record constructed first is entered last and wins.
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

#endif
