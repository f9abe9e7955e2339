// Units of a text: words, fields and records, for native code.
//
// A unit text is split by a separator set; every single separator ends a unit, so two adjacent
// separators enclose an empty unit, a leading separator makes unit 0 empty, and a trailing
// separator is followed by an empty last unit that is not counted. Units are numbered from 0.
// The script functions getWord/getField/getRecord and their families use the same routines with
// the sets " \t\n", "\t\n" and "\n"; the padding character of setUnit is the set's first.
//
// These results go to one shared static buffer of 1,024 bytes, overwritten by each call; longer
// results are cut to 1,023 bytes. Main thread only.
#ifndef KALVO_CONSOLE_STRINGUNIT_H
#define KALVO_CONSOLE_STRINGUNIT_H

#include "platform/types.h"

namespace StringUnit {

enum : U32 { ReturnBufferSize = 1024 };
extern char _returnBuffer[ReturnBufferSize];

const char* getUnit(const char* string, U32 index, const char* set);
// Units first..last with the separators between them; "" when last < first.
const char* getUnits(const char* string, S32 startIndex, S32 endIndex, const char* set);
U32 getUnitCount(const char* string, const char* set);
// Pads with set[0] when index is past the end; see consoleWordFunctions.cpp for the cap.
const char* setUnit(const char* string, U32 index, const char* replace, const char* set);
const char* removeUnit(const char* string, U32 index, const char* set);

}  // namespace StringUnit

#endif
