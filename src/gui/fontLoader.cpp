// The bitmap-font description reader, the fonts' lookup index and the font cache.
#include "gui/fontLoader.h"

#include <string.h>

#include "core/resManager.h"
#include "core/stream.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"

CFontLoaderManager gFontLoaderManager;

namespace {

// A decimal integer at s (an optional sign, then digits up to the first other character), as
// the console's scanf reads one; false when s does not begin like an integer. Values past the
// 32-bit range stop at its ends.
bool readInt(const char* s, S32* out) {
  bool negative = false;
  if (*s == '-' || *s == '+') {
    negative = *s == '-';
    s++;
  }
  if (*s < '0' || *s > '9')
    return false;
  S64 v = 0;
  for (; *s >= '0' && *s <= '9'; s++)
    if (v < (S64(1) << 32))
      v = v * 10 + (*s - '0');
  if (negative)
    v = -v;
  *out = v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -S64(0x80000000) ? S32(0x80000000) : S32(v));
  return true;
}

// The words of a line after its keyword, each handed to `take(word)`; blanks separate words and
// runs of blanks are skipped. The line is cut in place at the blanks.
template <class F> void eachWord(char* line, F take) {
  char* p = line;
  bool first = true;
  while (*p) {
    while (*p == ' ')
      p++;
    if (!*p)
      break;
    char* word = p;
    while (*p && *p != ' ')
      p++;
    if (*p)
      *p++ = 0;
    if (!first)
      take(word);
    first = false;
  }
}

// Reads key=value words: keys[i] (with its "=") set values[i] when it is the first key that
// begins the word and the value reads as an integer.
void readKeys(char* line, const char* const* keys, U32 count, S32* values) {
  eachWord(line, [&](char* word) {
    for (U32 i = 0; i < count; i++) {
      const U32 n = U32(strlen(keys[i]));
      if (strncmp(word, keys[i], n) == 0) {
        readInt(word + n, &values[i]);
        return;
      }
    }
  });
}

S16 low16(S32 v) { return S16(U16(U32(v) & 0xFFFF)); }

}  // namespace

// ---- The font's index ----------------------------------------------------------------------------

void TFontData::buildIndex() {
  for (S32& i : mLow)
    i = -1;
  mHigh.clear();
  for (U32 i = 0; i < chars.size(); i++) {
    const S32 code = chars[i].id;
    if (code >= 0 && code < 256) {
      if (mLow[code] < 0)
        mLow[code] = S32(i);
    } else {
      mHigh.push_back((U64(U32(code) ^ 0x80000000u) << 32) | i);
    }
  }
  // Sorted by code, then index: the first descriptor of a code comes first.
  U64* a = mHigh.address();
  const U32 n = mHigh.size();
  for (U32 gap = n / 2; gap > 0; gap /= 2)  // shell sort: no allocation, n is small
    for (U32 i = gap; i < n; i++)
      for (U32 j = i; j >= gap && a[j - gap] > a[j]; j -= gap) {
        const U64 t = a[j];
        a[j] = a[j - gap];
        a[j - gap] = t;
      }
}

const SCharDescr* TFontData::find(S32 code) const {
  if (code >= 0 && code < 256)
    return mLow[code] >= 0 ? &chars[U32(mLow[code])] : nullptr;
  const U64 key = U64(U32(code) ^ 0x80000000u) << 32;
  U32 lo = 0, hi = mHigh.size();
  while (lo < hi) {
    const U32 mid = (lo + hi) / 2;
    if (mHigh[mid] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < mHigh.size() && (mHigh[lo] >> 32) == (key >> 32))
    return &chars[U32(mHigh[lo] & 0xFFFFFFFFu)];
  return nullptr;
}

S32 TFontData::kerning(S32 first, S32 second) const {
  const SCharDescr* d = find(first);
  if (!d)
    return 0;
  for (U32 k = 0; k + 1 < d->kerningCount; k += 2)
    if (d->kerning[k] == second)
      return d->kerning[k + 1];
  return 0;
}

// ---- The reader ----------------------------------------------------------------------------------

void CFontLoaderTextFormat::SetCommonInfo(S32 lineHeight, S32 base, S32 scaleW, S32 scaleH,
                                          S32, S32) {
  mFont->lineHeight = low16(lineHeight);
  mFont->base = low16(base);
  mFont->scaleW = low16(scaleW);
  mFont->scaleH = low16(scaleH);
}

void CFontLoaderTextFormat::AddChar(S32 id, S32 x, S32 y, S32 width, S32 height, S32 xoffset,
                                    S32 yoffset, S32 xadvance, S32 page, S32) {
  if (id < 0 && id != -1)
    return;
  SCharDescr d;
  d.id = id;
  d.x = low16(x);
  d.y = low16(y);
  d.width = low16(width);
  d.height = low16(height);
  d.xoffset = low16(xoffset);
  d.yoffset = low16(yoffset);
  d.xadvance = low16(xadvance);
  d.page = low16(page);
  if (id == -1) {
    mFont->defaultChar = d;
    return;
  }
  if (id < 256 && mFirstOfCode[id] < 0)
    mFirstOfCode[id] = S32(mFont->chars.size());
  mFont->chars.push_back(d);
}

void CFontLoaderTextFormat::AddKerningPair(S32 first, S32 second, S32 amount) {
  if (U32(first) > 255 || mFirstOfCode[first] < 0)
    return;
  SCharDescr& d = mFont->chars[U32(mFirstOfCode[first])];
  if (d.kerningCount >= 2 * SCharDescr::kMaxKerningPairs)
    return;
  d.kerning[d.kerningCount++] = low16(second);
  d.kerning[d.kerningCount++] = low16(amount);
}

void CFontLoaderTextFormat::InterpretInfo(char* line) {
  static const char* const keys[] = {"outline="};
  S32 v[1] = {0};
  readKeys(line, keys, 1, v);
  SetFontInfo(v[0]);
}

void CFontLoaderTextFormat::InterpretCommon(char* line) {
  static const char* const keys[] = {"lineHeight=", "base=", "scaleW=", "scaleH=", "pages=",
                                     "packed="};
  S32 v[6] = {0, 0, 1, 1, 0, 0};
  readKeys(line, keys, 6, v);
  SetCommonInfo(v[0], v[1], v[2], v[3], v[4], v[5]);
}

void CFontLoaderTextFormat::InterpretPage(char* line, const char* path) {
  // "id=" is read and has no effect; the file word runs from its quote to the word's end.
  const char* file = nullptr;
  eachWord(line, [&](char* word) {
    if (strncmp(word, "id=", 3) == 0)
      return;
    if (strncmp(word, "file=", 5) == 0)
      file = word + 5;
  });
  if (!file || file[0] != '"')
    return;  // no file word, or its value lacks the quote: the line is ignored
  char name[kMaxPageName + 1];
  dStrncpy(name, file + 1, kMaxPageName);
  name[kMaxPageName] = 0;
  const U32 len = U32(strlen(file + 1));
  // The closing quote is the word's last character (within the name when it was not cut).
  if (len > 0 && len <= kMaxPageName)
    name[len - 1] = 0;
  char joined[kMaxPagePath + 1];
  const char* slash = strrchr(path, '/');
  const U32 dirLen = slash ? U32(slash - path + 1) : 0;
  dSprintf(joined, sizeof joined, "%.*s%s", S32(dirLen), path, name);
  mFont->pageImage = StringTable->insert(joined, true);
}

void CFontLoaderTextFormat::InterpretChar(char* line) {
  static const char* const keys[] = {"id=",      "x=",       "y=",        "width=", "height=",
                                     "xoffset=", "yoffset=", "xadvance=", "page=",  "chnl="};
  S32 v[10] = {};
  readKeys(line, keys, 10, v);
  AddChar(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void CFontLoaderTextFormat::InterpretKerning(char* line) {
  static const char* const keys[] = {"first=", "second=", "amount="};
  S32 v[3] = {};
  readKeys(line, keys, 3, v);
  AddKerningPair(v[0], v[1], v[2]);
}

void CFontLoaderTextFormat::LoadText(TFontData* font, const char* text, const char* path) {
  mFont = font;
  for (S32& i : mFirstOfCode)
    i = -1;
  font->chars.clear();
  char line[kMaxLine + 1];
  U32 n = 0;
  for (const char* p = text; *p; p++) {
    if (*p != '\n') {
      if (n < kMaxLine)
        line[n++] = *p;  // past kMaxLine the rest of the line is ignored
      continue;
    }
    line[n] = 0;
    if (strncmp(line, "info ", 5) == 0)
      InterpretInfo(line);
    else if (strncmp(line, "common ", 7) == 0)
      InterpretCommon(line);
    else if (strncmp(line, "page ", 5) == 0)
      InterpretPage(line, path);
    else if (strncmp(line, "char ", 5) == 0)
      InterpretChar(line);
    else if (strncmp(line, "kerning ", 8) == 0)
      InterpretKerning(line);
    n = 0;
  }
  font->buildIndex();
}

S32 CFontLoaderTextFormat::Load(TFontData* font, const char* path) {
  if (!path || !path[0] || !ResourceManager)
    return 0;
  Stream* stream = ResourceManager->openStream(path);
  if (!stream) {
    Con::warnf("CFontLoaderTextFormat::Load - %s cannot be opened", path);
    return 0;
  }
  const U32 size = stream->getStreamSize();
  char* text = static_cast<char*>(dMalloc(size + 1));
  const U32 got = stream->read(size, text) ? size : 0;
  text[got] = 0;  // a zero byte inside the file ends the text there
  ResourceManager->closeStream(stream);
  LoadText(font, text, path);
  dFree(text);
  // A description that gives nothing to draw is damaged: said once, as the cache keeps the font.
  if (font->chars.empty())
    Con::warnf("CFontLoaderTextFormat::Load - %s describes no characters", path);
  else if (!font->pageImage || !font->pageImage[0])
    Con::warnf("CFontLoaderTextFormat::Load - %s names no page image", path);
  return 0;
}

// ---- The cache -----------------------------------------------------------------------------------

CFontLoaderManager::~CFontLoaderManager() { clear(); }

void CFontLoaderManager::clear() {
  for (TFontData* f : mFonts)
    delete f;
  mFonts.clear();
}

TFontData* CFontLoaderManager::GetFontData(const char* path) {
  if (!path)
    path = "";
  for (TFontData* f : mFonts)
    if (strcmp(f->name, path) == 0)
      return f;
  TFontData* font = new TFontData;
  font->name = StringTable->insert(path, true);
  font->pageImage = StringTable->insert("", true);
  font->buildIndex();
  CFontLoaderTextFormat reader;
  reader.Load(font, path);
  mFonts.push_back(font);
  return font;
}
