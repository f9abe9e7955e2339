// Con: the console namespace (printing, console variables, evaluation, consumers).
//
// Printing: `Con::printf`, `Con::warnf` and `Con::errorf` do nothing in this system, as shipped;
// the consumer list and the in-memory log exist for their users. Tests that must see a message
// install a tap with `Con::setPrintTap` (the shipped program never does).
//
// Until the console proper starts (`Con::init`), `addVariable` and `setVariable` keep their
// requests in a pending table that the console enters when it starts, so platform code can bind
// its variables from its own init functions.
#ifndef KALVO_CONSOLE_CONSOLE_H
#define KALVO_CONSOLE_CONSOLE_H

#include <stdarg.h>

#include "console/consoleConstructor.h"
#include "platform/types.h"

struct ConsoleLogEntry {
  enum Level { Normal = 0, Warning, Error, NUM_CLASS };
  enum Type { General = 0, Assert, Script, GUI, Network, NUM_TYPE };
  Level mLevel;
  Type mType;
  const char* mString;
};

typedef void (*ConsumerCallback)(ConsoleLogEntry::Level level, const char* consoleLine);

// Console type ids of the basic field and variable types.
enum ConsoleBasicType : S32 {
  TypeString = 0,
  TypeCaseString,
  TypeS8,
  TypeS32,
  TypeS32Vector,
  TypeBool,
  TypeBoolVector,
  TypeF32,
  TypeF32Vector,
  TypeU8,
};

namespace Con {

void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warnf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warnf(ConsoleLogEntry::Type type, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void errorf(ConsoleLogEntry::Type type, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// Test hook: when set, the three print functions hand their formatted line to it.
typedef void (*PrintTap)(ConsoleLogEntry::Level level, const char* line);
void setPrintTap(PrintTap tap);

void addConsumer(ConsumerCallback consumer);
void removeConsumer(ConsumerCallback consumer);
// Number of registered consumers and the i-th one (tests, the console log).
S32 getConsumerCount();
ConsumerCallback getConsumer(S32 i);

// Binds a console variable to native data of a console type ("$" added when missing).
bool addVariable(const char* name, S32 type, void* dataPtr);
void setVariable(const char* name, const char* value);
void setIntVariable(const char* name, S32 value);
void setFloatVariable(const char* name, F32 value);
void setBoolVariable(const char* name, bool value);
// The text of a variable ("" when it does not exist).
const char* getVariable(const char* name);
S32 getIntVariable(const char* name, S32 def = 0);
bool getBoolVariable(const char* name, bool def = false);

}  // namespace Con

#endif
