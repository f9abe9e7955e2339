// The word, field and record script functions and their shared unit routines.
//
// Scripts keep lists in plain text: words (separated by space, tab or newline), fields (tab or
// newline) and records (newline). Five routines serve all three families; the set decides the
// family and its first character is the padding that setUnit inserts when the index lies past
// the end. Indices arrive as dAtoi text; getUnit and removeUnit take them as unsigned numbers,
// so a negative index walks off the end (empty result, or the text unchanged).
//
// Padding cap: setUnit inserts at most kMaxUnitPadding padding characters. An index that would
// need more, or a negative index, leaves the text unchanged, so a script cannot ask for a text
// of billions of bytes by accident.
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/stringUnit.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

const char* const kWordSet = " \t\n";
const char* const kFieldSet = "\t\n";
const char* const kRecordSet = "\n";

enum : U32 { kMaxUnitPadding = 65536 };

char* copyOut(const char* text, U32 len) {
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, text, len);
  ret[len] = 0;
  return ret;
}

const char* getUnit(const char* string, U32 index, const char* set) {
  while (index--) {
    if (!*string)
      return "";
    const dsize_t sz = dStrcspn(string, set);
    if (string[sz] == 0)
      return "";
    string += sz + 1;
  }
  const dsize_t sz = dStrcspn(string, set);
  if (sz == 0)
    return "";
  return copyOut(string, U32(sz));
}

const char* getUnits(const char* string, S32 startIndex, S32 endIndex, const char* set) {
  if (endIndex < startIndex)
    return "";
  U32 skip = U32(startIndex);
  while (skip--) {
    if (!*string)
      return "";
    const dsize_t sz = dStrcspn(string, set);
    if (string[sz] == 0)
      return "";
    string += sz + 1;
  }
  const char* startString = string;
  bool atEnd = false;
  for (S64 i = startIndex; i <= endIndex; i++) {
    string += dStrcspn(string, set);
    if (*string == 0) {
      atEnd = true;
      break;
    }
    string++;
  }
  // Stopped at the end: everything up to it, a trailing separator included. Otherwise the
  // separator after the last unit is left out.
  U32 len = U32(string - startString);
  if (!atEnd && *string != 0)
    len--;
  return copyOut(startString, len);
}

U32 getUnitCount(const char* string, const char* set) {
  U32 count = 0;
  char last = 0;
  while (*string) {
    last = *string++;
    if (dStrchr(set, last)) {
      count++;
      last = 0;
    }
  }
  if (last)
    count++;
  return count;
}

const char* setUnit(const char* string, U32 index, const char* replace, const char* set) {
  const char* start = string;
  U32 padCount = 0;
  while (index--) {
    const dsize_t sz = dStrcspn(string, set);
    if (string[sz] == 0) {
      string += sz;
      padCount = index + 1;
      break;
    }
    string += sz + 1;
  }
  if (padCount > kMaxUnitPadding)
    return start;
  const U32 head = U32(string - start);
  // The rest after the replaced unit, starting at its separator (nothing when the unit is last).
  const char* rest = string + dStrcspn(string, set);
  const U32 replaceLen = U32(dStrlen(replace));
  const U32 restLen = U32(dStrlen(rest));
  char* ret = Con::getReturnBuffer(head + padCount + replaceLen + restLen + 1);
  char* out = ret;
  dMemcpy(out, start, head);
  out += head;
  dMemset(out, set[0], padCount);
  out += padCount;
  dMemcpy(out, replace, replaceLen);
  out += replaceLen;
  dMemcpy(out, rest, restLen + 1);
  return ret;
}

const char* removeUnit(const char* string, U32 index, const char* set) {
  const char* start = string;
  while (index--) {
    const dsize_t sz = dStrcspn(string, set);
    if (string[sz] == 0)
      return start;
    string += sz + 1;
  }
  const U32 head = U32(string - start);
  const dsize_t sz = dStrcspn(string, set);
  char* ret = Con::getReturnBuffer(U32(dStrlen(start)) + 1);
  dMemcpy(ret, start, head);
  ret[head] = 0;
  if (string[sz] == 0) {
    // The last unit went: drop the separator before it too.
    if (string != start)
      ret[head - 1] = 0;
    return ret;
  }
  dStrcpy(ret + head, string + sz + 1);
  return ret;
}

const char* cut(const char* text) {
  dStrncpy(StringUnit::_returnBuffer, text, StringUnit::ReturnBufferSize - 1);
  StringUnit::_returnBuffer[StringUnit::ReturnBufferSize - 1] = 0;
  return StringUnit::_returnBuffer;
}

// setUnit's index from script text: a negative index is refused (text unchanged) by mapping it
// past the padding cap.
U32 setIndex(const char* text) {
  const S32 index = dAtoi(text);
  return index < 0 ? U32_MAX : U32(index);
}

}  // namespace

char StringUnit::_returnBuffer[StringUnit::ReturnBufferSize];

const char* StringUnit::getUnit(const char* string, U32 index, const char* set) {
  return cut(::getUnit(string, index, set));
}
const char* StringUnit::getUnits(const char* string, S32 startIndex, S32 endIndex,
                                 const char* set) {
  return cut(::getUnits(string, startIndex, endIndex, set));
}
U32 StringUnit::getUnitCount(const char* string, const char* set) {
  return ::getUnitCount(string, set);
}
const char* StringUnit::setUnit(const char* string, U32 index, const char* replace,
                                const char* set) {
  return cut(::setUnit(string, index, replace, set));
}
const char* StringUnit::removeUnit(const char* string, U32 index, const char* set) {
  return cut(::removeUnit(string, index, set));
}

#define KALVO_UNIT_FAMILY(Unit, Units, sep)                                                   \
  ConsoleFunction(get##Unit, const char*, 3, 3, "") {                                         \
    return getUnit(argv[1], U32(dAtoi(argv[2])), sep);                                        \
  }                                                                                           \
  ConsoleFunction(get##Units, const char*, 3, 4, "") {                                        \
    return getUnits(argv[1], dAtoi(argv[2]), argc == 4 ? dAtoi(argv[3]) : 1000000, sep);      \
  }                                                                                           \
  ConsoleFunction(set##Unit, const char*, 4, 4, "") {                                         \
    return setUnit(argv[1], setIndex(argv[2]), argv[3], sep);                                 \
  }                                                                                           \
  ConsoleFunction(remove##Unit, const char*, 3, 3, "") {                                      \
    return removeUnit(argv[1], U32(dAtoi(argv[2])), sep);                                     \
  }                                                                                           \
  ConsoleFunction(get##Unit##Count, S32, 2, 2, "") { return S32(getUnitCount(argv[1], sep)); }

KALVO_UNIT_FAMILY(Word, Words, kWordSet)
KALVO_UNIT_FAMILY(Field, Fields, kFieldSet)
KALVO_UNIT_FAMILY(Record, Records, kRecordSet)

#undef KALVO_UNIT_FAMILY

// Only the space character separates here, unlike getWord.
ConsoleFunction(firstWord, const char*, 2, 2, "") {
  const char* space = dStrchr(argv[1], ' ');
  const U32 len = space ? U32(space - argv[1]) : U32(dStrlen(argv[1]));
  return copyOut(argv[1], len);
}

ConsoleFunction(restWords, const char*, 2, 2, "") {
  const char* space = dStrchr(argv[1], ' ');
  if (!space)
    return "";
  return copyOut(space + 1, U32(dStrlen(space + 1)));
}

// Splits a token off the front of text into the variable called name (a local inside a script
// function, else a global) and returns the rest after the delimiters that follow it. The token
// is copied out rather than cut off by writing a terminator into the argument text, which native
// callers may hand over read-only.
ConsoleFunction(NextToken, const char*, 4, 4, "") {
  const char* str = argv[1];
  const char* token = argv[2];
  const char* delim = argv[3];
  while (*str && dStrchr(delim, *str))
    str++;
  const char* tokStart = str;
  while (*str && !dStrchr(delim, *str))
    str++;
  const U32 tokLen = U32(str - tokStart);
  char* tok = static_cast<char*>(dMalloc(tokLen + 1));
  dMemcpy(tok, tokStart, tokLen);
  tok[tokLen] = 0;
  Dictionary* frame = gEvalState.topFrame();
  if (frame && frame->scopeName)
    Con::setLocalVariable(token, tok);
  else
    Con::setVariable(token, tok);
  dFree(tok);
  while (*str && dStrchr(delim, *str))
    str++;
  return str;
}
