// The bad-word filter (badWordFilter.h) and its console functions.
#include "game/tools/badWordFilter.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platform.h"

// Folds each byte of a text to a letter class and walks a trie of tables from one start position
// after another until a listed word ends. Adding words grows the trie, while filtering and the
// yes/no check share the same matching walk and differ only in what they do with a hit. The
// console functions go through the one global filter; while it is null they answer false or hand
// back the text unchanged. Filtering here does not consult the enable flag.
BadWordFilter* gBadWordFilter = nullptr;
bool BadWordFilter::filteringEnabled = true;

namespace {

// Byte -> letter class. The upper half follows the Windows-1252 code page: each letter with a
// diacritic maps to its base letter, and a few symbols to the letter they resemble.
struct RemapTable {
  U8 t[256];
  constexpr void set(const char* bytes, U8 letter) {
    for (; *bytes; bytes++)
      t[U8(*bytes)] = letter;
  }
  constexpr void range(U32 first, U32 last, U8 letter) {
    // The counter is wider than a byte, so a range ending at 255 still terminates.
    for (U32 b = first; b <= last; b++)
      t[b] = letter;
  }
  constexpr RemapTable() : t{} {
    // This fill must come first: the later entries overwrite it, and whatever they leave out stays
    // a non-letter.
    range(0, 255, '-');
    for (U32 b = 'A'; b <= 'Z'; b++) {
      t[b] = U8(b);
      t[b + 32] = U8(b);
    }
    t[0x30] = 'O';
    t[0x31] = 'I';
    set("\xAA", 'A');
    range(0xC0, 0xC6, 'A');
    range(0xE0, 0xE6, 'A');
    set("\xDF", 'B');
    set("\x80\x8C\x9C\xA2\xA9\xC7\xE7", 'C');
    set("\xD0\xDE\xF0\xFE", 'D');
    range(0xC8, 0xCB, 'E');
    range(0xE8, 0xEB, 'E');
    set("\x83", 'F');
    set("\xB9", 'I');
    range(0xCC, 0xCF, 'I');
    range(0xEC, 0xEF, 'I');
    set("\xA3", 'L');
    set("\xD1\xF1", 'N');
    set("\xA4\xBA\xD8\xF8", 'O');
    range(0xD2, 0xD6, 'O');
    range(0xF2, 0xF6, 'O');
    set("\xB6", 'P');
    set("\xAE", 'R');
    set("\x8A\x9A\xA7", 'S');
    set("\x86\x87\xB3", 'T');
    set("\xB2\xB5", 'U');
    range(0xD9, 0xDC, 'U');
    range(0xF9, 0xFC, 'U');
    set("\xD7", 'X');
    set("\x9F\xA5\xDD\xFD\xFF", 'Y');
    set("\x8E\x9E", 'Z');
  }
};

constexpr RemapTable kRemap;

// The built-in words (docs/decisions-game.md), added by create in this order.
const char* const kBuiltInWords[11] = {"damn",  "crap",   "bloody", "bugger", "arse",   "piss",
                                       "shite", "wanker", "tosser", "bastard", "pillock"};

}  // namespace

const U8* const BadWordFilter::remapTable = kRemap.t;

const U8 BadWordFilter::randomJunk[32] = {3, 5, 7, 2, 1, 4, 6, 8, 5, 3, 2, 7, 1, 6, 4, 9,
                                          2, 8, 3, 5, 7, 1, 4, 6, 9, 2, 5, 3, 8, 1, 7, 4};

BadWordFilter::BadWordFilter() {
  dStrcpy(mDefaultReplaceStr, "knqwrtlzs");
  // The root table must exist before any word is added, since both walks index table 0 unchecked.
  mTables.push_back(new FilterTable);
}

BadWordFilter::~BadWordFilter() {
  for (FilterTable* t : mTables)
    delete t;
  mTables.clear();
}

void BadWordFilter::create() {
  Con::addVariable("pref::enableBadWordFilter", TypeBool, &filteringEnabled);
  gBadWordFilter = new BadWordFilter;
  for (const char* word : kBuiltInWords)
    gBadWordFilter->addBadWord(word);
}

void BadWordFilter::destroy() {
  delete gBadWordFilter;
  gBadWordFilter = nullptr;
}

bool BadWordFilter::addBadWord(const char* word) {
  const U32 length = U32(dStrlen(word));
  if (length > MaxBadWordLength)
    return false;
  // The whole word is checked before the trie is touched, so a refusal leaves no half-built path
  // and every class below indexes 0 to 25.
  for (U32 i = 0; i < length; i++)
    if (remapTable[U8(word[i])] == '-')
      return false;
  if (length == 0)
    return true;
  // Refused before anything changes when the new tables would not all get an index.
  if (mTables.size() + length > MaxTables)
    return false;
  U32 table = 0;
  for (U32 i = 0; i < length; i++) {
    // The reference points into a separately allocated table, so it survives the vector growing in
    // the push_back below. Words share tables: after "bloody", "bugger" reuses the table behind B
    // and branches at U.
    U16& entry = mTables[table]->nextState[remapTable[U8(word[i])] - 'A'];
    const bool last = i + 1 == length;
    if (entry == TerminateFound)
      return false;
    if (entry == TerminateNotFound) {
      if (last) {
        entry = TerminateFound;
      } else {
        // The size before the push is the index the new table gets.
        entry = U16(mTables.size());
        mTables.push_back(new FilterTable);
      }
    } else if (last) {
      // A proper prefix of a listed word: it ends here now, and covers the longer word.
      entry = TerminateFound;
    }
    // After the last letter this holds the end marker, but the loop stops before using it as an
    // index.
    table = entry;
  }
  return true;
}

bool BadWordFilter::setDefaultReplaceStr(const char* text) {
  const U32 length = U32(dStrlen(text));
  if (length < 2 || length >= DefaultReplaceSize)
    return false;
  dStrcpy(mDefaultReplaceStr, text);
  return true;
}

// The outputs count only if this returns true. For "d-a.m n" with "damn" listed, the positions are
// 0, 2, 4 and 6.
bool BadWordFilter::matchAt(const U8* text, U32 start, U32 length, U32* letters,
                            U32* letterCount) const {
  U32 table = 0;
  U32 count = 0;
  for (U32 pos = start; pos < length; pos++) {
    const U8 cls = remapTable[text[pos]];
    if (cls == '-')
      continue;
    // A walk takes at most one letter per trie level, and words have at most 32 letters.
    letters[count++] = pos;
    const U16 entry = mTables[table]->nextState[cls - 'A'];
    if (entry == TerminateNotFound)
      return false;
    if (entry == TerminateFound) {
      *letterCount = count;
      return true;
    }
    table = entry;
  }
  return false;
}

void BadWordFilter::filterString(char* text, const char* replacement) {
  if (!replacement || !replacement[0])
    replacement = mDefaultReplaceStr;
  const U32 replaceLength = U32(dStrlen(replacement));
  U8* bytes = reinterpret_cast<U8*>(text);
  const U32 length = U32(dStrlen(text));
  U32 letters[MaxBadWordLength];
  U32 count;
  U32 start = 0;
  while (start < length) {
    if (!matchAt(bytes, start, length, letters, &count)) {
      // Advances by one byte only, because a word may begin inside the stretch the failed walk
      // covered, as in "dadamn".
      start++;
      continue;
    }
    for (U32 i = 0; i < count; i++) {
      // On a fresh filter with the default replacement, "damn" takes indices 0, 3, 5 and 9 (9
      // wraps to 0), giving "kwtk" and leaving the junk index at 12.
      text[letters[i]] = replacement[mJunkIndex % replaceLength];
      mJunkIndex += randomJunk[mJunkIndex % 32];
    }
    // Resumes behind the word's last letter, so junk just written is never matched again.
    start = letters[count - 1] + 1;
  }
}

bool BadWordFilter::containsBadWords(const char* text) const {
  const U8* bytes = reinterpret_cast<const U8*>(text);
  const U32 length = U32(dStrlen(text));
  U32 letters[MaxBadWordLength];
  U32 count;
  for (U32 start = 0; start < length; start++)
    if (matchAt(bytes, start, length, letters, &count))
      return true;
  return false;
}

// ---- Console functions -------------------------------------------------------------------------

ConsoleFunction(addBadWord, bool, 2, 2, "") {
  return gBadWordFilter && gBadWordFilter->addBadWord(argv[1]);
}

ConsoleFunction(filterString, const char*, 2, 3, "") {
  const U32 size = U32(dStrlen(argv[1])) + 1;
  char* buffer = Con::getReturnBuffer(size);
  // Filtering writes in place, so it works on a copy, terminator included, and the argument stays
  // intact.
  dMemcpy(buffer, argv[1], size);
  if (gBadWordFilter)
    gBadWordFilter->filterString(buffer, argc > 2 ? argv[2] : nullptr);
  return buffer;
}

ConsoleFunction(containsBadWords, bool, 2, 2, "") {
  return gBadWordFilter && gBadWordFilter->containsBadWords(argv[1]);
}
