// Con: the console namespace, the front door of the console for native code.
//
// It starts and stops the console, offers the print functions, keeps the consumer list, the
// in-memory log and the log-file mode, reads and writes script variables (globals "$name",
// locals "%name", object fields through a dotted path "object.field.field"), binds native
// variables to script names through console types, registers native functions, calls script
// functions by name and completes console input. Variables live in the dictionaries of
// consoleInternal.h, functions in namespaces, types in consoleTypes.h.
//
// The print functions, the variable functions, return space, `evaluate` and `executef` are
// declared in platform/consoleLink.h, since every layer calls them: printing does nothing as
// shipped (tests install a tap), and the rest reaches the console through the link table that
// `Con::init` installs.
//
// Names: the variable functions add "$" (globals) or "%" (locals) when missing and intern the
// name case-insensitively, so "$Con::Prompt" and "Con::prompt" are the same variable. A prefixed
// name longer than the 4,096-byte scratch buffer is cut.
//
// Before `Con::init`, `addVariable` and `setVariable` keep their requests in the link's pending
// table that `Con::init` enters (platform code may bind its variables before the console starts);
// reads see the pending texts.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CONSOLE_H
#define KALVO_CONSOLE_CONSOLE_H

#include <stdarg.h>

#include "console/consoleConstructor.h"
#include "console/consoleTypes.h"
#include "platform/consoleLink.h"
#include "platform/types.h"

class Namespace;

typedef void (*ConsumerCallback)(ConsoleLogEntry::Level level, const char* consoleLine);

// True reads of undefined variables warn (bound to "$Con::warnUndefinedVariables").
extern bool gWarnUndefinedScriptVariables;

namespace Con {

// Size of the name scratch buffer and of the completion buffers.
enum : U32 { kScratchSize = 4096 };

void init();
void shutdown();
bool isMainThread();

// ---- Printing and the log ------------------------------------------------------------------------

// Appends (no duplicate check) / removes the first equal entry, keeping the order of the rest.
void addConsumer(ConsumerCallback consumer);
void removeConsumer(ConsumerCallback consumer);
S32 getConsumerCount();
ConsumerCallback getConsumer(S32 i);

// The in-memory log: the reader holds it between the two calls (a flag, not a mutex).
void getLockLog(ConsoleLogEntry*& entries, U32& count);
void unlockLog();
// Appends a line to the in-memory log (its users keep it; the print functions never do).
void addLogEntry(ConsoleLogEntry::Level level, ConsoleLogEntry::Type type, const char* text);
// Empties the in-memory log unless a reader holds it ("cls").
void clearLog();

// Log-file mode, low two bits: 0 off, 1 and 2 on, 2 keeping the file open. The log file can never
// be opened for writing on this console.
void setLogMode(S32 mode);
S32 getLogMode();

// Removes, in place, every byte 1..17 except backspace, tab, line feed and carriage return.
void stripColorChars(char* text);

// ---- Variables -----------------------------------------------------------------------------------

bool removeVariable(const char* name);
void setLocalVariable(const char* name, const char* value);
const char* getLocalVariable(const char* name);

// Element index of native data of a console type (data + index * type size), set from argv or
// formatted as text. An unknown type id does nothing / gives "".
void setData(S32 type, void* data, S32 index, S32 argc, const char** argv,
             const EnumTable* table = nullptr, BitSet32 flag = 0);
const char* getData(S32 type, void* data, S32 index, const EnumTable* table = nullptr,
                    BitSet32 flag = 0);

// ---- Functions and namespaces --------------------------------------------------------------------

void addCommand(const char* nsName, const char* name, StringCallback cb, const char* usage,
                S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, VoidCallback cb, const char* usage,
                S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, IntCallback cb, const char* usage,
                S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, FloatCallback cb, const char* usage,
                S32 minArgs, S32 maxArgs);
void addCommand(const char* nsName, const char* name, BoolCallback cb, const char* usage,
                S32 minArgs, S32 maxArgs);
void addCommand(const char* name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void addCommand(const char* name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs);
void markCommandGroup(const char* nsName, const char* groupName, const char* usage = nullptr);
void beginCommandGroup(const char* nsName, const char* groupName, const char* usage);
void endCommandGroup(const char* nsName, const char* groupName);
void addOverload(const char* nsName, const char* name, const char* altUsage);

// True when the name is interned already and the global namespace has a function of it.
bool isFunction(const char* name);
// Null gives the global namespace; otherwise the namespace of that name (created when new).
Namespace* lookupNamespace(const char* nsName);
bool linkNamespaces(const char* parentName, const char* childName);
bool unlinkNamespaces(const char* parentName, const char* childName);
bool classLinkNamespaces(Namespace* parent, Namespace* child);

// ---- Evaluation and calls ------------------------------------------------------------------------

// Compiles and runs formatted script text (the text cut at 4,096 bytes).
const char* evaluatef(const char* string, ...) __attribute__((format(printf, 1, 2)));

// Calls the global function argv[0]; "" when unknown.
const char* execute(S32 argc, const char* argv[]);
// Calls the method argv[0] of object; argv[1] is overwritten with the object's id (argc >= 2).
const char* execute(SimObject* object, S32 argc, const char* argv[]);
// argc texts (at most 127) become argv[1..argc]: the first is the method name, argv[1] the id.
const char* executef(SimObject* object, S32 argc, ...);

// Expands "~/" (the running script's top folder) and "./" (its folder) in name.
bool expandScriptFilename(char* filename, U32 size, const char* name);

// Completes the word before cursorPos in inputBuffer; returns the new cursor position.
U32 tabComplete(char* inputBuffer, U32 cursorPos, U32 maxResultLength, bool forwardTab);

}  // namespace Con

#endif
