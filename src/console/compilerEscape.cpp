// Script escapes: collapseEscape turns the backslash sequences of a string literal into bytes,
// expandEscape writes a text back in literal form.
//
// Colour codes: \c0..\c9 are the bytes 1..7, 11, 12, 14 (skipping tab, line feed and carriage
// return), \cr 15, \cp 16, \co 17. Byte 1 also marks a tagged string, so a text that would start
// with it gets the byte 2 in front.
#include "console/compiler.h"

namespace {

const U8 kColorBytes[10] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 14};

S32 hexValue(U8 c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

bool collapseEscape(char* buf) {
  U8* src = reinterpret_cast<U8*>(buf);
  U8* dst = src;
  while (*src) {
    if (*src != '\\') {
      *dst++ = *src++;
      continue;
    }
    U8 c = src[1];
    switch (c) {
      case 'n': *dst++ = '\n'; src += 2; break;
      case 'r': *dst++ = '\r'; src += 2; break;
      case 't': *dst++ = '\t'; src += 2; break;
      case 'x': {
        S32 hi = hexValue(src[2]);
        S32 lo = hi < 0 ? -1 : hexValue(src[3]);
        if (hi < 0 || lo < 0)
          return false;
        *dst++ = U8(hi * 16 + lo);
        src += 4;
        break;
      }
      case 'c': {
        U8 d = src[2];
        U8 out;
        if (d >= '0' && d <= '9')
          out = kColorBytes[d - '0'];
        else if (d == 'r')
          out = 15;
        else if (d == 'p')
          out = 16;
        else if (d == 'o')
          out = 17;
        else
          return false;
        // dst still at the start: the text would begin with the tag marker.
        if (out == 1 && dst == reinterpret_cast<U8*>(buf)) {
          // Both bytes fit: the three source bytes "\c0" are consumed for two output bytes.
          *dst++ = 2;
        }
        *dst++ = out;
        src += 3;
        break;
      }
      case 0:
        // A trailing lone backslash stands for itself (nothing follows to escape).
        *dst++ = '\\';
        src += 1;
        break;
      default:
        *dst++ = c;
        src += 2;
        break;
    }
  }
  *dst = 0;
  return true;
}

void expandEscape(char* dst, const char* srcText) {
  const U8* src = reinterpret_cast<const U8*>(srcText);
  static const char kHex[] = "0123456789ABCDEF";
  for (; *src; src++) {
    U8 c = *src;
    switch (c) {
      case '"': *dst++ = '\\'; *dst++ = '"'; continue;
      case '\\': *dst++ = '\\'; *dst++ = '\\'; continue;
      case '\r': *dst++ = '\\'; *dst++ = 'r'; continue;
      case '\n': *dst++ = '\\'; *dst++ = 'n'; continue;
      case '\t': *dst++ = '\\'; *dst++ = 't'; continue;
      case '\'': *dst++ = '\\'; *dst++ = '\''; continue;
      case 15: *dst++ = '\\'; *dst++ = 'c'; *dst++ = 'r'; continue;
      default: break;
    }
    S32 color = -1;
    for (S32 i = 0; i < 10; i++)
      if (kColorBytes[i] == c)
        color = i;
    if (color >= 0) {
      *dst++ = '\\';
      *dst++ = 'c';
      *dst++ = char('0' + color);
    } else if (c < 32) {
      *dst++ = '\\';
      *dst++ = 'x';
      *dst++ = kHex[c >> 4];
      *dst++ = kHex[c & 15];
    } else {
      *dst++ = char(c);
    }
  }
  *dst = 0;
}
