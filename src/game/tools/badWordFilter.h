// BadWordFilter: finds listed words in text (chat lines) and overwrites their letters with junk.
//
// Words are matched as sequences of letter classes: every byte maps through `remapTable` to one
// of the classes 'A'..'Z' or to '-' (not a letter), so case, the accented letters of the
// Windows-1252 upper half and the digits 0 and 1 count as the letters they resemble, and
// non-letters between the letters of a word are stepped over. The words live in a letter trie of
// `FilterTable`s, 26 U16 entries each: 0xFFFE no word continues with this letter, 0xFFFF a listed
// word ends with it, anything else the index of the next table. Table 0 is the root.
//
// At a start position the walk stops at the first word end, so the shortest listed word there
// wins. Replacement keeps the text's length and its non-letters; the junk index runs on across
// calls and is never reset, so the same word generally gets different junk each time.
//
// One filter, `gBadWordFilter`, exists from the game's set-up (`create`, with the built-in words)
// to its shutdown (`destroy`). Main thread only.
#ifndef KALVO_GAME_TOOLS_BADWORDFILTER_H
#define KALVO_GAME_TOOLS_BADWORDFILTER_H

#include "core/tVector.h"
#include "platform/types.h"

class BadWordFilter {
public:
  enum : U32 {
    MaxBadWordLength = 32,
    TerminateNotFound = 0xFFFE,
    TerminateFound = 0xFFFF,
    MaxTables = 0xFFFE,  // indices stay below the two terminators
    DefaultReplaceSize = 32,
  };

  struct FilterTable {
    U16 nextState[26];
    FilterTable() {
      for (U16& e : nextState)
        e = TerminateNotFound;
    }
  };

  BadWordFilter();
  ~BadWordFilter();
  BadWordFilter(const BadWordFilter&) = delete;
  BadWordFilter& operator=(const BadWordFilter&) = delete;

  // False for a word over 32 characters, with a non-letter, or already covered by a shorter
  // listed word. A proper prefix of a listed word is marked as a word of its own (it then covers
  // the longer one). The empty word is accepted and changes nothing.
  bool addBadWord(const char* word);
  // False for a text shorter than 2 or longer than 31 characters.
  bool setDefaultReplaceStr(const char* text);
  // Overwrites the letters of every listed word found in text, in place. A null or empty
  // replacement uses the default one ("knqwrtlzs" after construction).
  void filterString(char* text, const char* replacement = nullptr);
  bool containsBadWords(const char* text) const;

  U32 getTableCount() const { return mTables.size(); }
  U32 getJunkIndex() const { return mJunkIndex; }

  static void create();
  static void destroy();

  static const U8* const remapTable;  // 256 entries: 'A'..'Z', or '-' for a non-letter
  static const U8 randomJunk[32];     // steps of the junk index
  static bool filteringEnabled;       // "pref::enableBadWordFilter"; scripts read it

private:
  // Walks from text[start]; on a found word, the positions of its letters and true.
  bool matchAt(const U8* text, U32 start, U32 length, U32* letters, U32* letterCount) const;

  Vector<FilterTable*> mTables;
  char mDefaultReplaceStr[DefaultReplaceSize];
  U32 mJunkIndex = 0;
};

extern BadWordFilter* gBadWordFilter;

#endif
