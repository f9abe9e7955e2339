// The documentation dump: the script-visible interface of the running program printed as class
// declarations with documentation comments, the form that source documentation generators read,
// one Con::printf call per line (so the lines reach a log only where the print functions deliver).
//
// The walk itself is Namespace::dumpClasses / dumpFunctions / printNamespaceEntries
// (consoleInternal.h); the line printers below form every line. Texts longer than the print
// functions' line buffer are cut there.
//
// Group state: one flag, kept across namespaces and across dumps, remembers whether a group
// comment is open; each group marker of an entry list toggles it.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CONSOLEDOC_H
#define KALVO_CONSOLE_CONSOLEDOC_H

#include "platform/types.h"

namespace ConsoleDoc {

// The type word of an entry kind: 0 "Script", 1 "string", 2 "int", 3 "float", 4 "void",
// 5 "bool", 6 and 7 "", 8 (an overload whose target is missing) "unknown_overload"; "" outside.
enum { KindUnknownOverload = 8 };
const char* typeWord(S32 kind);

// A null or empty name prints "namespace Global {"; a class with a superclass "class  A : public
// B {"; the stub flag adds the four stub lines first.
void printClassHeader(const char* className, const char* superclassName, bool stub);
// arguments and documentation are spans (pointer and length) of a usage text; a documentation
// span that is empty or begins with ";" prints no comment line.
void printClassMethod(bool isVirtual, const char* typeWord, const char* name, const char* arguments,
                      U32 argumentsLength, const char* documentation, U32 documentationLength);
void printGroupStart(const char* name, const char* documentation);
void printGroupEnd();
void printClassMember(bool isDeprecated, const char* typeName, const char* name,
                      const char* documentation);
void printClassFooter();

// Whether a group comment is open (the state the next group marker toggles).
bool groupOpen();
void setGroupOpen(bool open);

}  // namespace ConsoleDoc

#endif
