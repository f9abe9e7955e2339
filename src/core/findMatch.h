// Wildcard matching with "*" and "?".
//
// `isMatch` walks the expression and the text together: "?" takes any one character, other
// characters must be equal (capitals and small letters equal when not case-sensitive), and "*"
// tries every later occurrence in the text of the character that follows it, searched with its
// exact letter case. Consequences that callers rely on: "*" never matches an empty remainder
// ("*" alone does not match ""; "ab*" does not match "ab"), and "*A" does not match "xa" even
// when matching ignores case. A "*" at the end of the expression matches any non-empty rest.
//
// A `FindMatch` collects up to `maxMatches` texts that match one expression. It keeps the
// caller's pointers (not copies); texts are compared upper-cased, so its matching ignores case.
// Texts longer than 511 characters are matched by their first 511 characters.
#ifndef KALVO_CORE_FINDMATCH_H
#define KALVO_CORE_FINDMATCH_H

#include "core/tVector.h"
#include "platform/types.h"

class FindMatch {
public:
  // The scratch copy of an offered text: 511 characters and the terminator.
  static constexpr U32 MaxTextLength = 512;

  char* expression;  // heap copy of the pattern, upper-cased
  U32 maxMatches;
  Vector<char*> matchList;  // the caller's texts that matched, in the order offered

  FindMatch(const char* expression, U32 maxMatches = 16);
  ~FindMatch();
  FindMatch(const FindMatch&) = delete;
  FindMatch& operator=(const FindMatch&) = delete;

  // False when the list is full; otherwise true (and `text` appended) when it matches.
  bool findMatch(const char* text, bool caseSensitive = false);
  bool isFull() const { return matchList.size() >= maxMatches; }
  U32 numMatches() const { return matchList.size(); }

  static bool isMatch(const char* expression, const char* text, bool caseSensitive = false);
  // Several expressions separated by spaces or tabs: true when any of them matches.
  static bool isMatchMultipleExprs(const char* expressions, const char* text,
                                   bool caseSensitive = false);
};

#endif
