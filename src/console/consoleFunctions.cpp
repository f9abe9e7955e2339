// The script library's text functions: comparison and search, trimming, case changes,
// replacement, substrings, single-value formatting, escapes and colour codes.
//
// Every function works on its arguments alone. A result is either a suffix of an argument (a
// pointer into the caller's text), a constant "", or a fresh text in the console's return buffer
// sized for the result. Integer results reach scripts as "%d" text.
//
// The whitespace set of the trim functions is space, tab and newline; carriage return is not in
// it, so a leading or trailing CR survives trimming.
//
// Registered argument counts include the function's own name (a function of one script argument
// registers 2, 2).
#include "console/compiler.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

inline bool isTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

char* copyToReturn(const char* text, U32 len) {
  char* ret = Con::getReturnBuffer(len + 1);
  dMemcpy(ret, text, len);
  ret[len] = 0;
  return ret;
}

// What kind of single value a format may convert.
enum class FormatKind { Int, Float, String };

// Widths and precisions this far past the largest result buffer (4,096) cannot change what fits
// in it, and a huge one makes the C library's float printing allocate gigabytes.
constexpr U32 kMaxFieldNumber = 65536;

// Skips a width or precision; false when it is larger than kMaxFieldNumber.
bool skipFieldNumber(const char*& p) {
  U32 n = 0;
  for (; dIsdigit(*p); p++) {
    n = n * 10 + U32(*p - '0');
    if (n > kMaxFieldNumber)
      return false;
  }
  return true;
}

// True when fmt holds exactly one conversion, of the kind given, with nothing a printf family
// call could use to read a second argument or write through a pointer: no '*', no "%n", no
// positional "$", and only length modifiers that fit the value handed over (none or h/hh for
// the 32-bit integer, none or l for the double, none for the text). "%%" is a literal.
bool isSingleConversion(const char* fmt, FormatKind kind) {
  U32 conversions = 0;
  for (const char* p = fmt; *p; p++) {
    if (*p != '%')
      continue;
    p++;
    if (*p == '%')
      continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
      p++;
    // A width or precision above kMaxFieldNumber refuses the format.
    if (!skipFieldNumber(p))
      return false;
    if (*p == '.') {
      p++;
      if (!skipFieldNumber(p))
        return false;
    }
    U32 hs = 0, ls = 0;
    while (*p == 'h') {
      hs++;
      p++;
    }
    while (*p == 'l') {
      ls++;
      p++;
    }
    const char c = *p;
    if (c == 0)
      return false;  // a dangling '%'
    bool ok = false;
    switch (kind) {
      case FormatKind::Int:
        ok = ls == 0 && hs <= 2 && dStrchr("diouxXc", c) != nullptr;
        break;
      case FormatKind::Float:
        ok = hs == 0 && ls <= 1 && dStrchr("eEfFgGaA", c) != nullptr;
        break;
      case FormatKind::String:
        ok = hs == 0 && ls == 0 && c == 's';
        break;
    }
    if (!ok)
      return false;
    conversions++;
  }
  return conversions == 1;
}

}  // namespace

// The format is checked before it reaches the formatter (see isSingleConversion); anything but
// exactly one matching conversion gives "".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
ConsoleFunction(formatInt, const char*, 3, 3, "") {
  if (!isSingleConversion(argv[1], FormatKind::Int))
    return "";
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, argv[1], dAtoi(argv[2]));
  return ret;
}

ConsoleFunction(formatFloat, const char*, 3, 3, "") {
  if (!isSingleConversion(argv[1], FormatKind::Float))
    return "";
  char* ret = Con::getReturnBuffer(64);
  const F32 value = dAtof(argv[2]);
  dSprintf(ret, 64, argv[1], F64(value));
  return ret;
}

ConsoleFunction(formatString, const char*, 3, 3, "") {
  if (!isSingleConversion(argv[1], FormatKind::String))
    return "";
  char* ret = Con::getReturnBuffer(4096);
  dSprintf(ret, 4096, argv[1], argv[2]);
  return ret;
}
#pragma GCC diagnostic pop

ConsoleFunction(strcmp, S32, 3, 3, "") { return dStrcmp(argv[1], argv[2]); }

ConsoleFunction(stricmp, S32, 3, 3, "") { return dStricmp(argv[1], argv[2]); }

ConsoleFunction(strlen, S32, 2, 2, "") { return S32(dStrlen(argv[1])); }

ConsoleFunction(strstr, S32, 3, 3, "") {
  const char* at = dStrstr(argv[1], argv[2]);
  return at ? S32(at - argv[1]) : -1;
}

// The first occurrence at or after start; an empty part matches at start itself.
ConsoleFunction(strpos, S32, 3, 4, "") {
  const char* text = argv[1];
  const char* part = argv[2];
  const S64 start = argc == 4 ? dAtoi(argv[3]) : 0;
  if (start < 0)
    return -1;
  const S64 textLen = S64(dStrlen(text));
  const S64 partLen = S64(dStrlen(part));
  if (start + partLen > textLen)
    return -1;
  for (S64 i = start; i + partLen <= textLen; i++)
    if (dStrncmp(text + i, part, dsize_t(partLen)) == 0)
      return S32(i);
  return -1;
}

ConsoleFunction(ltrim, const char*, 2, 2, "") {
  const char* p = argv[1];
  while (isTrimSpace(*p))
    p++;
  return p;
}

static const char* rtrimCopy(const char* text) {
  U32 keep = 0;
  for (U32 i = 0; text[i]; i++)
    if (!isTrimSpace(text[i]))
      keep = i + 1;
  return copyToReturn(text, keep);
}

ConsoleFunction(rtrim, const char*, 2, 2, "") { return rtrimCopy(argv[1]); }

ConsoleFunction(trim, const char*, 2, 2, "") {
  const char* p = argv[1];
  while (isTrimSpace(*p))
    p++;
  return rtrimCopy(p);
}

ConsoleFunction(stripChars, const char*, 3, 3, "") {
  const U32 len = U32(dStrlen(argv[1]));
  char* ret = copyToReturn(argv[1], len);
  if (!argv[2][0])
    return ret;
  // One pass that keeps the bytes not in the set: the same result as repeatedly moving the rest
  // of the copy down over each hit, in linear time.
  char* out = ret;
  for (const char* in = ret; *in; in++)
    if (!dStrchr(argv[2], *in))
      *out++ = *in;
  *out = 0;
  return ret;
}

ConsoleFunction(stripColorCodes, const char*, 2, 2, "") {
  char* ret = copyToReturn(argv[1], U32(dStrlen(argv[1])));
  Con::stripColorChars(ret);
  return ret;
}

ConsoleFunction(strlwr, const char*, 2, 2, "") {
  return dStrlwr(copyToReturn(argv[1], U32(dStrlen(argv[1]))));
}

ConsoleFunction(strupr, const char*, 2, 2, "") {
  return dStrupr(copyToReturn(argv[1], U32(dStrlen(argv[1]))));
}

ConsoleFunction(strchr, const char*, 3, 3, "") {
  if (!argv[2][0])
    return "";
  const char* at = dStrchr(argv[1], argv[2][0]);
  return at ? at : "";
}

// Occurrences never overlap and replacements are never searched again.
ConsoleFunction(strreplace, const char*, 4, 4, "") {
  const char* text = argv[1];
  const char* from = argv[2];
  const char* to = argv[3];
  const U64 fromLen = dStrlen(from);
  if (fromLen == 0)
    return text;
  const U64 toLen = dStrlen(to);
  const U64 textLen = dStrlen(text);
  U64 count = 0;
  for (const char* p = dStrstr(text, from); p; p = dStrstr(p + fromLen, from))
    count++;
  const U64 size = textLen + count * toLen - count * fromLen + 1;
  if (size > U32_MAX)
    return "";
  char* ret = Con::getReturnBuffer(U32(size));
  char* out = ret;
  const char* in = text;
  for (const char* p = dStrstr(in, from); p; p = dStrstr(in, from)) {
    dMemcpy(out, in, dsize_t(p - in));
    out += p - in;
    dMemcpy(out, to, dsize_t(toLen));
    out += toLen;
    in = p + fromLen;
  }
  dStrcpy(out, in);
  return ret;
}

ConsoleFunction(getSubStr, const char*, 4, 4, "") {
  const S32 start = dAtoi(argv[2]);
  S32 count = dAtoi(argv[3]);
  if (start < 0 || count < 0) {
    Con::errorf(ConsoleLogEntry::Script,
                "getSubStr(...): error, starting position and desired length must be >= 0: "
                "(%d, %d)",
                start, count);
    return "";
  }
  const U32 len = U32(dStrlen(argv[1]));
  if (U32(start) > len)
    return "";
  if (U32(count) > len - U32(start))
    count = S32(len - U32(start));
  return copyToReturn(argv[1] + start, U32(count));
}

ConsoleFunction(stripTrailingSpaces, const char*, 2, 2, "") {
  U32 len = U32(dStrlen(argv[1]));
  while (len > 0 && (argv[1][len - 1] == ' ' || argv[1][len - 1] == '_'))
    len--;
  if (len == 0)
    return "";
  return copyToReturn(argv[1], len);
}

ConsoleFunction(expandEscape, const char*, 2, 2, "") {
  // Each source byte becomes at most four (a "\xNN" sequence).
  const U64 size = U64(dStrlen(argv[1])) * 4 + 1;
  if (size > U32_MAX)
    return "";
  char* ret = Con::getReturnBuffer(U32(size));
  expandEscape(ret, argv[1]);
  return ret;
}

ConsoleFunction(collapseEscape, const char*, 2, 2, "") {
  char* ret = copyToReturn(argv[1], U32(dStrlen(argv[1])));
  collapseEscape(ret);
  return ret;
}
