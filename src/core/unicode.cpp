// UTF-8 / UTF-16 conversion; see unicode.h.
#include "core/unicode.h"

#include "core/frameAllocator.h"
#include "platform/platform.h"

namespace {

// Length of the sequence a byte begins, indexed by byte >> 1: 1 for ASCII, 0 for continuation
// bytes and 0xFE/0xFF, 2..6 for lead bytes.
const U8 firstByteLUT[128] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 0,
};

// Entry 0 masks a continuation byte, entry n the payload bits of an n-byte lead byte.
const U8 byteMask8LUT[7] = {0x3F, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// Indexed by unit >> 10: 1 high surrogate, 2 low surrogate, 0 otherwise.
inline U8 surrogateKind(U16 unit) {
  const U32 i = unit >> 10;
  if (i == 0x36) return 1;  // 0xD800..0xDBFF
  if (i == 0x37) return 2;  // 0xDC00..0xDFFF
  return 0;
}

const U32 byteMaskLow10 = 0x3FF;

inline bool isBmpScalar(U32 cp) { return cp <= 0xFFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

}  // namespace

U32 oneUTF8toUTF32(const char* text, U32* length) {
  const U8* c = reinterpret_cast<const U8*>(text);
  if (c[0] < 0x80) {
    if (length) *length = 1;
    return c[0];
  }
  const U32 n = firstByteLUT[c[0] >> 1];
  if (n == 0) {
    if (length) *length = 1;
    return kReplacementChar;
  }
  U32 value = c[0] & byteMask8LUT[n];
  for (U32 i = 1; i < n; i++) {
    // Only 10xxxxxx continues a sequence (0xFE and 0xFF do not). Decoding stops at the first
    // other byte, the terminator included, so it never reads past the end of the text.
    if ((c[i] & 0xC0) != 0x80) {
      if (length) *length = 1;
      return kReplacementChar;
    }
    value = (value << 6) | (c[i] & byteMask8LUT[0]);
  }
  if (length) *length = n;
  return isBmpScalar(value) ? value : kReplacementChar;
}

U32 oneUTF16toUTF32(const U16* text, U32* length) {
  const U16 first = text[0];
  const U8 kind = surrogateKind(first);
  if (kind == 0) {
    if (length) *length = 1;
    return first;
  }
  if (kind == 1 && surrogateKind(text[1]) == 2) {
    // A valid pair: a supplementary code point, which this system does not represent.
    if (length) *length = 2;
    const U32 cp = 0x10000 + ((U32(first) & byteMaskLow10) << 10) + (U32(text[1]) & byteMaskLow10);
    return isBmpScalar(cp) ? cp : kReplacementChar;
  }
  if (length) *length = 1;
  return kReplacementChar;
}

U32 oneUTF32toUTF8(U32 codePoint, char* out) {
  if (!isBmpScalar(codePoint)) codePoint = kReplacementChar;
  U8* o = reinterpret_cast<U8*>(out);
  if (codePoint < 0x80) {
    o[0] = U8(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    o[0] = U8(0xC0 | (codePoint >> 6));
    o[1] = U8(0x80 | (codePoint & 0x3F));
    return 2;
  }
  o[0] = U8(0xE0 | (codePoint >> 12));
  o[1] = U8(0x80 | ((codePoint >> 6) & 0x3F));
  o[2] = U8(0x80 | (codePoint & 0x3F));
  return 3;
}

U32 convertUTF8toUTF16(const char* text, U16* out, U32 length) {
  if (out == nullptr) return 0;
  U32 count = 0;
  if (text != nullptr) {
    while (count < length && *text) {
      U32 used = 1;
      const U32 cp = oneUTF8toUTF32(text, &used);
      out[count++] = U16(isBmpScalar(cp) ? cp : kReplacementChar);
      text += used;
    }
  }
  out[count] = 0;
  return count;
}

U32 convertUTF16toUTF8(const U16* text, char* out, U32 length) {
  if (out == nullptr || length == 0) return 0;
  U32 count = 0;
  if (text != nullptr) {
    // 3 bytes at most per character plus the terminator: keep 4 free.
    while (*text && length - count >= 4) {
      U32 used = 1;
      const U32 cp = oneUTF16toUTF32(text, &used);
      count += oneUTF32toUTF8(cp, out + count);
      text += used;
    }
  }
  out[count] = '\0';
  return count;
}

U16* convertUTF8toUTF16(const char* text) {
  const U32 bytes = text ? U32(dStrlen(text)) : 0;
  // At most one unit per byte.
  FrameTemp<U16> scratch(bytes + 1);
  const U32 units = convertUTF8toUTF16(text, ~scratch, bytes);
  U16* result = new U16[units + 1];
  dMemcpy(result, ~scratch, (units + 1) * sizeof(U16));
  return result;
}

char* convertUTF16toUTF8(const U16* text) {
  const U32 units = text ? dStrlen(text) : 0;
  const U32 size = units * 3 + 1;
  FrameTemp<char> scratch(size);
  const U32 bytes = convertUTF16toUTF8(text, ~scratch, size);
  char* result = new char[bytes + 1];
  dMemcpy(result, ~scratch, bytes + 1);
  return result;
}

U32 dStrlen(const U16* text) {
  if (text == nullptr) return 0;
  U32 n = 0;
  while (text[n]) n++;
  return n;
}

const char* getNthCodepoint(const char* text, U32 n) {
  const U8* c = reinterpret_cast<const U8*>(text);
  U32 seen = 0;
  while (*c) {
    if ((*c & 0xC0) != 0x80) {
      if (seen == n) return reinterpret_cast<const char*>(c);
      seen++;
    }
    c++;
  }
  return reinterpret_cast<const char*>(c);
}

U32 utf8CutLength(const char* text, U32 length, U32 maxBytes) {
  if (length <= maxBytes) return length;
  const U8* c = reinterpret_cast<const U8*>(text);
  // c[maxBytes] is the first byte dropped. When it continues a sequence, find that sequence's
  // lead byte among the 3 bytes before the cut and drop it with the rest of its sequence.
  if ((c[maxBytes] & 0xC0) != 0x80) return maxBytes;
  for (U32 back = 1; back <= 3 && back <= maxBytes; back++) {
    const U8 lead = c[maxBytes - back];
    if ((lead & 0xC0) == 0x80) continue;
    // 110xxxxx leads 2 bytes, 1110xxxx 3, 11110xxx 4; any other byte stands alone.
    const U32 n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return n > back ? maxBytes - back : maxBytes;
  }
  return maxBytes;
}
