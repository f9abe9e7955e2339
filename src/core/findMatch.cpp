// Wildcard matching; see findMatch.h.
#include "core/findMatch.h"

#include "platform/platform.h"

static inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

FindMatch::FindMatch(const char* expr, U32 max) : expression(nullptr), maxMatches(max) {
  expression = dStrdup(expr ? expr : "");
  dStrupr(expression);
  matchList.reserve(max);
}

FindMatch::~FindMatch() {
  dFree(expression);
  expression = nullptr;
  matchList.clear();
}

bool FindMatch::findMatch(const char* text, bool caseSensitive) {
  if (isFull() || text == nullptr) return false;

  // The copy is cut to the scratch size: a longer text is judged by its first 511 characters.
  char scratch[MaxTextLength];
  dSprintf(scratch, sizeof(scratch), "%s", text);
  dStrupr(scratch);

  if (isMatch(expression, scratch, caseSensitive)) {
    matchList.push_back(const_cast<char*>(text));
    return true;
  }
  return false;
}

bool FindMatch::isMatch(const char* exp, const char* str, bool caseSensitive) {
  if (exp == nullptr || str == nullptr) return false;
  const char* e = exp;
  const char* s = str;
  bool match = true;

  while (match && *e && *s) {
    switch (*e) {
      case '*': {
        e++;
        // Try each occurrence of the character after the "*" (its exact case; the terminator
        // when the "*" ends the expression) as the start of the rest of the match.
        for (s = dStrchr(s, *e); s != nullptr; s = *s ? dStrchr(s + 1, *e) : nullptr) {
          if (isMatch(e, s, caseSensitive)) return true;
        }
        return false;
      }
      case '?':
        e++;
        s++;
        break;
      default:
        if (caseSensitive) {
          if (*e != *s) match = false;
        } else if (upperAscii(*e) != upperAscii(*s)) {
          match = false;
        }
        e++;
        s++;
        break;
    }
  }

  if (*e || *s) match = false;
  return match;
}

bool FindMatch::isMatchMultipleExprs(const char* exps, const char* str, bool caseSensitive) {
  if (exps == nullptr || str == nullptr) return false;
  char* copy = dStrdup(exps);
  for (char* p = copy; *p; p++)
    if (*p == '\t') *p = ' ';

  bool result = false;
  char* piece = copy;
  while (*piece && !result) {
    while (*piece == ' ') piece++;
    if (!*piece) break;
    char* end = piece;
    while (*end && *end != ' ') end++;
    const bool last = (*end == '\0');
    *end = '\0';
    result = isMatch(piece, str, caseSensitive);
    if (last) break;
    piece = end + 1;
  }
  dFree(copy);
  return result;
}
